// The socket calls of the test peers, over the platform's sockets linked
// directly: test equipment, independent of the library's own binding of
// them. A loopback listener, accept, a wait that a stop signal ends,
// receive, send, shutdown, reset and close; one file per platform holds
// them, and no other test source names a platform socket call.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace zorapi::test {

// A socket of the platform; NoSocket for none.
using PeerSocket = std::intptr_t;
inline constexpr PeerSocket NoSocket = -1;

// Ends the waits of a peer from another thread: once raised it stays
// raised, and every wait on it returns.
class StopSignal {
 public:
  StopSignal();
  ~StopSignal();
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;

  void Raise();
  bool Raised() const;

  struct State;  // per platform
  State& Platform() const { return *FState; }

 private:
  std::unique_ptr<State> FState;
};

// A listener on 127.0.0.1 with a port the system chooses, and room for
// ABacklog connections waiting to be accepted. It does not block: accept
// only after a wait has found it readable. Throws std::runtime_error
// when it cannot be made.
PeerSocket ListenOnLoopback(int ABacklog, std::uint16_t& VPort);
// A client socket connected to 127.0.0.1:APort; throws when it cannot.
PeerSocket ConnectToLoopback(std::uint16_t APort);
// A loopback port on which nothing listens: bound once, then closed.
std::uint16_t UnusedPort();

// The next waiting connection of a listener, blocking; NoSocket when none
// was waiting (another thread took it, or it was reset before).
PeerSocket AcceptWaiting(PeerSocket AListener);

// A wait without limit (the stop signal still ends it).
inline constexpr std::chrono::milliseconds Forever = std::chrono::milliseconds::max();

enum class Readiness { Readable, Stopped, TimedOut };
// Waits until ASocket is readable (data, or the other side's close or
// reset), AStop is raised, or ATimeout has passed.
Readiness WaitReadable(PeerSocket ASocket, const StopSignal& AStop, std::chrono::milliseconds ATimeout);
// Sleeps ADelay, or less once AStop is raised.
void SleepUnlessStopped(const StopSignal& AStop, std::chrono::milliseconds ADelay);

// One receive of at most ALength bytes: the count, 0 when the other side
// has closed, -1 when the receive failed (a reset).
std::ptrdiff_t ReceiveSome(PeerSocket ASocket, char* ABuffer, std::size_t ALength);
// Sends every byte; false when the other side is gone. Never raises a
// signal.
bool SendAll(PeerSocket ASocket, const char* AData, std::size_t ALength);
// A send that makes no progress for ALimit fails: a client that stops
// reading cannot hold the peer for ever.
void LimitSendTime(PeerSocket ASocket, std::chrono::milliseconds ALimit);
void ShutdownSending(PeerSocket ASocket);
// Closes so that the other side sees a reset (SO_LINGER {1, 0}).
void ResetAndClose(PeerSocket ASocket);
void CloseSocket(PeerSocket ASocket);

}  // namespace zorapi::test
