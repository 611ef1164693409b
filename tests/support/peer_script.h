// What a scripted peer does on one connection, step by step: read until a
// delimiter, read a count, read one HTTP request, read until the other
// side closes, send exact bytes (optionally a few at a time), sleep, shut
// down sending, hold until the test lets it go on, reset, close.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace zorapi::test {

using namespace std::chrono_literals;

class PeerScript {
 public:
  enum class Kind { ReadUntil, ReadCount, ReadRequest, ReadUntilClose, Send, Sleep, Hold, ShutdownWrite, Reset, Close };
  struct Step {
    Kind What;
    std::string Bytes;       // delimiter for ReadUntil, data for Send
    std::size_t Count = 0;   // ReadCount; piece size of a trickled Send
    std::chrono::milliseconds Delay{0};  // Sleep; pause between trickled pieces
  };

  // Reads until ADelimiter has been received (it stays in the record).
  PeerScript& ReadUntil(std::string ADelimiter = "\r\n\r\n");
  PeerScript& ReadCount(std::size_t ACount);
  // Reads one HTTP request: the head up to its empty line, then as many
  // bytes of body as its "Content-Length" says.
  PeerScript& ReadRequest();
  // Reads until the other side closes or resets.
  PeerScript& ReadUntilClose();
  // Sends ABytes; with APiece > 0 in pieces of that size, ADelay apart.
  PeerScript& Send(std::string ABytes, std::size_t APiece = 0, std::chrono::milliseconds ADelay = 0ms);
  PeerScript& Sleep(std::chrono::milliseconds ADelay);
  // Waits until the test releases the peer (LoopbackPeer::Release): the
  // steps after it happen only once the test has seen what it waits for.
  PeerScript& Hold();
  PeerScript& ShutdownWrite();
  // SO_LINGER {1, 0} then close: the other side sees a reset.
  PeerScript& Reset();
  PeerScript& Close();

  const std::vector<Step>& Steps() const { return FSteps; }

 private:
  PeerScript& Add(Kind AWhat, std::string ABytes = {}, std::size_t ACount = 0,
                  std::chrono::milliseconds ADelay = 0ms);

  std::vector<Step> FSteps;
};

}  // namespace zorapi::test
