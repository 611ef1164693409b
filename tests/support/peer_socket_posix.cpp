// The socket calls of the test peers over POSIX sockets. The stop signal
// is a pipe that is written once and never read, so that every poll that
// includes it returns from then on.
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>

#include "support/peer_socket.h"

namespace zorapi::test {
namespace {

using Clock = std::chrono::steady_clock;

int Fd(PeerSocket ASocket) { return static_cast<int>(ASocket); }

sockaddr_in LoopbackAddress(std::uint16_t APort) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(APort);
  return a;
}

// The port a socket is bound to; 0 when it cannot be read.
std::uint16_t BoundPort(int AFd) {
  sockaddr_in a{};
  socklen_t length = sizeof a;
  if (::getsockname(AFd, reinterpret_cast<sockaddr*>(&a), &length) != 0) return 0;
  return ntohs(a.sin_port);
}

// Milliseconds to wait in one poll before ADeadline, at most a second;
// -1 when the deadline has passed.
int Slice(Clock::time_point ADeadline) {
  // Example: 2500 ms left gives polls of at most 1000, 1000 and 500 ms. The cap bounds each poll
  // even under a Forever deadline.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(ADeadline - Clock::now()).count();
  if (left <= 0) return -1;
  return static_cast<int>(std::min<long long>(left, 1000));
}

Clock::time_point DeadlineAfter(std::chrono::milliseconds ATimeout) {
  // Forever maps to the latest time_point instead of being added, since now plus the largest
  // duration would overflow.
  return ATimeout == Forever ? Clock::time_point::max() : Clock::now() + ATimeout;
}

}  // namespace

struct StopSignal::State {
  int Pipe[2] = {-1, -1};
  std::atomic<bool> Raised{false};
};

StopSignal::StopSignal() : FState(std::make_unique<State>()) {
  if (::pipe2(FState->Pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
}

StopSignal::~StopSignal() {
  ::close(FState->Pipe[0]);
  ::close(FState->Pipe[1]);
}

void StopSignal::Raise() {
  // exchange lets only the first Raise write, so the pipe holds at most one byte and never fills.
  if (FState->Raised.exchange(true)) return;
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(FState->Pipe[1], &byte, 1);
}

bool StopSignal::Raised() const { return FState->Raised.load(); }

PeerSocket ListenOnLoopback(int ABacklog, std::uint16_t& VPort) {
  // The listener is non-blocking, so an accept after another thread took the connection returns at
  // once. SOCK_CLOEXEC keeps it out of child processes.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  const sockaddr_in a = LoopbackAddress(0);
  // Port 0 lets the system choose; BoundPort reads the choice back, and a 0 from it counts as
  // failure.
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, ABacklog) != 0 ||
      (VPort = BoundPort(fd)) == 0) {
    ::close(fd);
    throw std::runtime_error("listen failed");
  }
  return fd;
}

PeerSocket ConnectToLoopback(std::uint16_t APort) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  const sockaddr_in a = LoopbackAddress(APort);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    throw std::runtime_error("connect failed");
  }
  return fd;
}

std::uint16_t UnusedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in a = LoopbackAddress(0);
  const std::uint16_t port =
      fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0 ? BoundPort(fd) : 0;
  if (fd >= 0) ::close(fd);
  return port;
}

PeerSocket AcceptWaiting(PeerSocket AListener) {
  // SOCK_NONBLOCK is not passed, so the accepted socket blocks even though the listener does not.
  const int fd = ::accept4(Fd(AListener), nullptr, nullptr, SOCK_CLOEXEC);
  return fd < 0 ? NoSocket : fd;
}

Readiness WaitReadable(PeerSocket ASocket, const StopSignal& AStop, std::chrono::milliseconds ATimeout) {
  const Clock::time_point deadline = DeadlineAfter(ATimeout);
  for (;;) {
    const int slice = Slice(deadline);
    if (slice < 0) return Readiness::TimedOut;
    // The stop pipe is polled next to the socket, so a Raise from another thread wakes the wait at
    // once.
    pollfd fds[2] = {{Fd(ASocket), POLLIN, 0}, {AStop.Platform().Pipe[0], POLLIN, 0}};
    // An interrupted poll just retries; any other poll error is reported as TimedOut.
    if (::poll(fds, 2, slice) < 0 && errno != EINTR) return Readiness::TimedOut;
    // Stop is checked first, so when both are ready the wait reports Stopped.
    if (fds[1].revents != 0) return Readiness::Stopped;
    if (fds[0].revents != 0) return Readiness::Readable;
  }
}

void SleepUnlessStopped(const StopSignal& AStop, std::chrono::milliseconds ADelay) {
  const Clock::time_point deadline = DeadlineAfter(ADelay);
  // A slice ends the sleep early only when the stop pipe is readable. Once raised, the pipe stays
  // readable, so later sleeps return at once.
  for (int slice; (slice = Slice(deadline)) >= 0;) {
    pollfd stop{AStop.Platform().Pipe[0], POLLIN, 0};
    if (::poll(&stop, 1, slice) > 0) return;
  }
}

std::ptrdiff_t ReceiveSome(PeerSocket ASocket, char* ABuffer, std::size_t ALength) {
  for (;;) {
    const ssize_t n = ::recv(Fd(ASocket), ABuffer, ALength, 0);
    if (n >= 0) return n;
    // EINTR retries; other errors, such as a reset, give -1.
    if (errno != EINTR) return -1;
  }
}

bool SendAll(PeerSocket ASocket, const char* AData, std::size_t ALength) {
  while (ALength > 0) {
    // MSG_NOSIGNAL turns a send to a closed peer into an error instead of SIGPIPE.
    const ssize_t n = ::send(Fd(ASocket), AData, ALength, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // send may take only part of the buffer; the loop sends the rest.
    AData += n;
    ALength -= static_cast<std::size_t>(n);
  }
  return true;
}

void LimitSendTime(PeerSocket ASocket, std::chrono::milliseconds ALimit) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(ALimit);
  // SO_SNDTIMEO takes whole seconds here, and 0 would mean no limit. So 1500 ms becomes 1 s, and
  // 200 ms is raised to 1 s.
  const timeval limit{static_cast<time_t>(std::max<long long>(seconds.count(), 1)), 0};
  ::setsockopt(Fd(ASocket), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

void ShutdownSending(PeerSocket ASocket) { ::shutdown(Fd(ASocket), SHUT_WR); }

void ResetAndClose(PeerSocket ASocket) {
  // Linger on with zero seconds makes close drop unsent data and send a reset.
  const linger hard{1, 0};
  ::setsockopt(Fd(ASocket), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  ::close(Fd(ASocket));
}

void CloseSocket(PeerSocket ASocket) { ::close(Fd(ASocket)); }

}  // namespace zorapi::test
