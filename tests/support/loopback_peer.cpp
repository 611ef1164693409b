/*
 * Runs the scripted peer. The constructor listens on loopback and starts a thread that accepts
 * connections one at a time. That thread serves each connection with its script before it accepts
 * the next, so connections are handled strictly in order. The received bytes, the accept counts,
 * the errors and the done and released flags sit under one lock and one condition variable, shared
 * by the test thread and the peer thread. The destructor raises the stop signal, wakes any waiter,
 * joins the thread and only then closes the listener.
 */
#include "support/loopback_peer.h"

#include "support/peer_connection.h"

namespace zorapi::test {

LoopbackPeer::LoopbackPeer(std::vector<PeerScript> AScripts, std::chrono::milliseconds AStepTimeout)
    : FScripts(std::move(AScripts)), FStepTimeout(AStepTimeout) {
  FListener = ListenOnLoopback(16, FPort);
  // Sized before the thread starts, so Serve can index a connection by its script number without
  // the vector growing.
  FConnections.resize(FScripts.size());
  FThread = std::thread([this] { Run(); });
}

LoopbackPeer::~LoopbackPeer() {
  // Ends Run's wait on the listener, which otherwise has no time limit, and any Hold step still
  // waiting.
  FStop.Raise();
  {
    // Under the lock, so that a Hold step cannot miss the stop.
    std::lock_guard lock(FLock);
    FChanged.notify_all();
  }
  FThread.join();
  // Closed only after the join, so the peer thread never waits on a closed socket.
  CloseSocket(FListener);
}

std::vector<std::string> LoopbackPeer::Errors() const {
  std::lock_guard lock(FLock);
  return FErrors;
}

std::size_t LoopbackPeer::Accepted() const {
  std::lock_guard lock(FLock);
  std::size_t n = 0;
  for (const Connection& c : FConnections) n += c.Accepted ? 1 : 0;
  // Connections beyond the last script count as accepted too.
  return n + FExtraAccepted;
}

std::string LoopbackPeer::Received(std::size_t AIndex) const {
  std::lock_guard lock(FLock);
  // An index with no script gives an empty result rather than failing.
  return AIndex < FConnections.size() ? FConnections[AIndex].Received : std::string();
}

std::vector<std::string> LoopbackPeer::Pieces(std::size_t AIndex) const {
  std::lock_guard lock(FLock);
  return AIndex < FConnections.size() ? FConnections[AIndex].Pieces : std::vector<std::string>();
}

bool LoopbackPeer::WaitDone(std::chrono::milliseconds ATimeout) {
  std::unique_lock lock(FLock);
  return FChanged.wait_for(lock, ATimeout, [this] { return FDone; });
}

void LoopbackPeer::Release() {
  std::lock_guard lock(FLock);
  FReleased = true;
  FChanged.notify_all();
}

bool LoopbackPeer::WaitForRelease() {
  std::unique_lock lock(FLock);
  // True only when released; a stop or a time-out gives false.
  return FChanged.wait_for(lock, FStepTimeout, [this] { return FReleased || FStop.Raised(); }) && FReleased;
}

void LoopbackPeer::MarkDone() {
  std::lock_guard lock(FLock);
  FDone = true;
  FChanged.notify_all();
}

void LoopbackPeer::Serve(PeerSocket ASocket, std::size_t AIndex) {
  {
    std::lock_guard lock(FLock);
    // Set before the script runs, so Accepted counts a connection while it is still being served.
    FConnections[AIndex].Accepted = true;
  }
  // Each piece is recorded under the lock as it arrives, so a test can read Received in the middle
  // of a script.
  PeerConnection connection(ASocket, FStop, FStepTimeout, [this, AIndex](std::string_view APiece) {
    std::lock_guard lock(FLock);
    FConnections[AIndex].Received.append(APiece);
    FConnections[AIndex].Pieces.emplace_back(APiece);
  });
  const std::string where = "connection " + std::to_string(AIndex) + ": ";
  // Errors carry their connection number, as in "connection 1: ...".
  connection.Run(FScripts[AIndex], [&](const std::string& AWhy) {
    std::lock_guard lock(FLock);
    FErrors.push_back(where + AWhy);
  }, [this] { return WaitForRelease(); });
}

void LoopbackPeer::Run() {
  std::size_t next = 0;
  // With no scripts the loop never calls MarkDone, so the peer is done at once.
  if (FScripts.empty()) MarkDone();
  // The loop ends when the wait gives anything but Readable, as it does after the stop.
  while (WaitReadable(FListener, FStop, Forever) == Readiness::Readable) {
    const PeerSocket s = AcceptWaiting(FListener);
    // A failed accept is skipped, and the next script waits for the next connection.
    if (s == NoSocket) continue;
    if (next < FScripts.size()) {
      Serve(s, next++);
      // Marked only after the last script's Serve returns.
      if (next == FScripts.size()) MarkDone();
    } else {
      {
        std::lock_guard lock(FLock);
        ++FExtraAccepted;
      }
      CloseSocket(s);
    }
  }
}

// A listener that accepts nothing, its one-place backlog taken by a client.

BacklogFullListener::BacklogFullListener() {
  FListener = ListenOnLoopback(0, FPort);
  try {
    // Fill the accept queue; a second client is then left waiting.
    FQueued = ConnectToLoopback(FPort);
  } catch (...) {
    // A throwing constructor runs no destructor, so the listener must be closed here.
    CloseSocket(FListener);
    throw;
  }
}

BacklogFullListener::~BacklogFullListener() {
  // The queued client is closed before the listener.
  CloseSocket(FQueued);
  CloseSocket(FListener);
}

}  // namespace zorapi::test
