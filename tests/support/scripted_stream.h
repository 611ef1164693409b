// An I/O handler without a socket, for testing the HTTP client in memory:
// each connect opens the next scripted connection, whose peer sends exact
// bytes (optionally a few per receive) and then closes, resets or holds the
// connection open; every send is recorded with its length, and any
// operation can be made to fail on cue. Time does not pass: a wait for data
// that will never come ends at once, as its time-out would, and is noted.
// Installed into a client with SetIOHandler, as a socket handler would be.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "transport/io_handler.h"

namespace zorapi::test {

// What the peer does once its bytes have all been taken.
enum class StreamEnd {
  Close,  // closes its end: a receive gives 0
  Reset,  // resets: a receive fails with socket error 10054
  Hold,   // stays open and silent: a wait for data times out
};

// One connection's script.
struct StreamReply {
  // A constructor rather than an aggregate: GCC 12 at -O3 reports tables of
  // aggregates holding a string as maybe uninitialised.
  StreamReply() = default;
  StreamReply(std::string ABytes, StreamEnd AEnd = StreamEnd::Close, std::size_t APiece = 0)
      : Bytes(std::move(ABytes)), End(AEnd), Piece(APiece) {}

  std::string Bytes;
  StreamEnd End = StreamEnd::Close;
  std::size_t Piece = 0;  // most bytes one receive gives; 0: as many as asked
};

enum class StreamOp { Connect, Send, Receive };

// What the client did on one connection.
struct StreamConnection {
  std::u16string Host;
  std::int32_t Port = 0;
  std::string Received;              // every byte sent, in order
  std::vector<std::int32_t> Sends;   // the length of each send
  std::vector<bool> Held;            // whether each send was said to be followed by more
  bool ClosedByClient = false;
};

// A read that would wait without limit for data that never comes: the
// client under test would hang on a real connection.
class StreamStalled : public std::logic_error {
 public:
  StreamStalled() : std::logic_error("the client waited without limit on a connection that sends nothing more") {}
};

class ScriptedStream : public TIdIOHandler {
 public:
  explicit ScriptedStream(TComponent* AOwner, std::vector<StreamReply> AReplies = {});

  // One more connection, after those given so far. A connect beyond the
  // last is refused (socket error 10061).
  void Add(StreamReply AReply) { FReplies.push_back(std::move(AReply)); }

  // The ANth operation of kind AOp from now on (counting from 1) fails with
  // what ARaise throws, instead of taking place.
  void FailNth(StreamOp AOp, int ANth, std::function<void()> ARaise);
  // The same for the ANth operation of any kind.
  void FailNthOperation(int ANth, std::function<void()> ARaise);
  // Whether every failure asked for has taken place.
  bool AllFailed() const;

  const std::vector<StreamConnection>& Connections() const { return FConnections; }
  // Operations of a kind so far, failed ones included.
  int Count(StreamOp AOp) const { return FCounts[static_cast<int>(AOp)]; }
  int Operations() const { return FCounts[0] + FCounts[1] + FCounts[2]; }
  // Every limited wait for data that did not come, in ms, in order.
  const std::vector<std::int32_t>& Waits() const { return FWaits; }
  // Whether a scripted connection is open.
  bool ConnectionOpen() const { return FOpen; }

  void Open() override;
  void Close() override;
  bool Connected() override;
  void CheckForDisconnect(TIdDisconnectReaction AIfDisconnected = drRaise,
                          TIdBufferCheck ABufferCheck = bcUnlessBuffered) override;
  bool Readable(std::int32_t AMSec = IdTimeoutDefault) override;

 protected:
  std::int32_t ReceiveFromSocket(void* ABuffer, std::int32_t ALength) override;
  std::int32_t ReceiveFromSocketWithin(void* ABuffer, std::int32_t ALength, std::int32_t ATimeout) override;
  std::int32_t SendToSocket(const std::uint8_t* ABuffer, std::int32_t ALength) override;
  bool SocketAvailable() override { return FOpen; }

 private:
  struct Fault {
    std::optional<StreamOp> Op;
    int Left;
    std::function<void()> Raise;
  };

  // Counts an operation, and raises when a failure is due at it.
  void Operation(StreamOp AOp);
  const StreamReply& Script() const { return FReplies[FConnections.size() - 1]; }

  std::vector<StreamReply> FReplies;
  std::vector<StreamConnection> FConnections;  // one per connect that succeeded
  std::vector<Fault> FFaults;
  std::vector<std::int32_t> FWaits;
  int FCounts[3] = {0, 0, 0};
  bool FOpen = false;
  std::size_t FTaken = 0;  // bytes of the current script received
};

// A raiser for FailNth: the socket error ACode with the platform's text, as
// a failing socket call raises it.
std::function<void()> SocketError(int ACode);

}  // namespace zorapi::test
