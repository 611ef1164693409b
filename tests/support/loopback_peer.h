// A scripted TCP peer on 127.0.0.1 for tests: it accepts connections in
// order and runs one script per connection (see support/peer_script.h) on
// a thread of its own. Every wait of its own is bounded, and the
// destructor stops and joins its thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/peer_script.h"
#include "support/peer_socket.h"

namespace zorapi::test {

class LoopbackPeer {
 public:
  // One script per accepted connection, in order; a connection whose script
  // ends without Close or Reset is closed. Connections after the last
  // script are accepted and closed.
  explicit LoopbackPeer(std::vector<PeerScript> AScripts,
                        std::chrono::milliseconds AStepTimeout = std::chrono::milliseconds(10000));
  ~LoopbackPeer();
  LoopbackPeer(const LoopbackPeer&) = delete;
  LoopbackPeer& operator=(const LoopbackPeer&) = delete;

  std::uint16_t Port() const { return FPort; }
  // Lets every Hold step of the scripts, waiting or to come, go on.
  void Release();
  // Waits (at most ATimeout) until every script has run; true when done.
  bool WaitDone(std::chrono::milliseconds ATimeout = std::chrono::milliseconds(10000));
  std::size_t Accepted() const;
  // Every byte connection AIndex received, and the pieces in which each
  // receive returned them.
  std::string Received(std::size_t AIndex) const;
  std::vector<std::string> Pieces(std::size_t AIndex) const;
  // Steps that failed or timed out, as text, for test messages.
  std::vector<std::string> Errors() const;

 private:
  struct Connection {
    bool Accepted = false;
    std::string Received;
    std::vector<std::string> Pieces;
  };

  void Run();
  void Serve(PeerSocket ASocket, std::size_t AIndex);
  void MarkDone();
  // A Hold step: waits (at most the step time-out) for Release.
  bool WaitForRelease();

  std::vector<PeerScript> FScripts;
  std::chrono::milliseconds FStepTimeout;
  StopSignal FStop;  // raised by the destructor to end every wait
  std::uint16_t FPort = 0;
  PeerSocket FListener = NoSocket;
  mutable std::mutex FLock;
  std::condition_variable FChanged;
  std::vector<Connection> FConnections;
  std::vector<std::string> FErrors;
  std::size_t FExtraAccepted = 0;
  bool FDone = false;
  bool FReleased = false;
  std::thread FThread;
};

// A listening socket on 127.0.0.1 that never accepts, whose accept queue
// is already full: a further connect to Port() gets no answer at all.
class BacklogFullListener {
 public:
  BacklogFullListener();
  ~BacklogFullListener();
  BacklogFullListener(const BacklogFullListener&) = delete;
  BacklogFullListener& operator=(const BacklogFullListener&) = delete;
  std::uint16_t Port() const { return FPort; }

 private:
  std::uint16_t FPort = 0;
  PeerSocket FListener = NoSocket;
  PeerSocket FQueued = NoSocket;
};

}  // namespace zorapi::test
