// The socket calls of the test peers over Windows Sockets, linked directly.
// Windows can wait on sockets only, so the stop signal is a flag that the
// waits look at between select calls of at most 50 ms.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <thread>

#include "support/peer_socket.h"

namespace zorapi::test {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The longest single select or sleep, which bounds how late a raised stop is noticed.
constexpr auto kSlice = 50ms;

// Windows Sockets started for the program's life. WSAStartup counts its
// callers, so the library's own start and stop are not disturbed.
class TWinsockUse {
 public:
  TWinsockUse() {
    WSADATA data{};
    // Requests Winsock 2.2; a failure throws out of whichever socket function made the first call.
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("WSAStartup failed");
  }
  ~TWinsockUse() { WSACleanup(); }
  TWinsockUse(const TWinsockUse&) = delete;
  TWinsockUse& operator=(const TWinsockUse&) = delete;
};

// A function-local static: the first call starts Winsock, later calls do nothing, and the cleanup
// runs at program exit. The listen, connect and unused-port functions call it before their first
// socket call.
void StartWinsock() { static TWinsockUse use; }

SOCKET Sock(PeerSocket ASocket) { return static_cast<SOCKET>(ASocket); }
PeerSocket Peer(SOCKET s) { return static_cast<PeerSocket>(s); }

sockaddr_in LoopbackAddress(std::uint16_t APort) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(APort);
  return a;
}

// The port a socket is bound to; 0 when it cannot be read.
std::uint16_t BoundPort(SOCKET s) {
  sockaddr_in a{};
  int length = sizeof a;
  if (::getsockname(s, reinterpret_cast<sockaddr*>(&a), &length) != 0) return 0;
  return ntohs(a.sin_port);
}

bool SetBlocking(SOCKET s, bool ABlocking) {
  u_long nonBlocking = ABlocking ? 0 : 1;
  return ::ioctlsocket(s, FIONBIO, &nonBlocking) == 0;
}

// One select on one socket for at most ASlice; true when readable.
bool ReadableWithin(SOCKET s, std::chrono::milliseconds ASlice) {
  fd_set set{};
  // Fills the set by hand with its one socket, matching the layout of Winsock's fd_set.
  set.fd_count = 1;
  set.fd_array[0] = s;
  // Example: a 50 ms slice becomes 50000 microseconds.
  timeval limit{0, static_cast<long>(ASlice.count() * 1000)};
  // Winsock ignores select's first argument. A timeout (0) and an error (SOCKET_ERROR) both read
  // as not readable.
  return ::select(0, &set, nullptr, nullptr, &limit) == 1;
}

Clock::time_point DeadlineAfter(std::chrono::milliseconds ATimeout) {
  return ATimeout == Forever ? Clock::time_point::max() : Clock::now() + ATimeout;
}

std::chrono::milliseconds Left(Clock::time_point ADeadline) {
  // With no deadline, every wait gets a full slice and never times out.
  if (ADeadline == Clock::time_point::max()) return kSlice;
  // May be zero or negative once the deadline has passed; the callers treat that as the end.
  return std::chrono::duration_cast<std::chrono::milliseconds>(ADeadline - Clock::now());
}

}  // namespace

struct StopSignal::State {
  std::atomic<bool> Raised{false};
};

StopSignal::StopSignal() : FState(std::make_unique<State>()) {}
StopSignal::~StopSignal() = default;
void StopSignal::Raise() { FState->Raised.store(true); }
bool StopSignal::Raised() const { return FState->Raised.load(); }

PeerSocket ListenOnLoopback(int ABacklog, std::uint16_t& VPort) {
  StartWinsock();
  const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) throw std::runtime_error("socket failed");
  const sockaddr_in a = LoopbackAddress(0);
  // socket takes no non-blocking flag here, so FIONBIO is set after listen.
  if (::bind(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 || ::listen(s, ABacklog) != 0 ||
      (VPort = BoundPort(s)) == 0 || !SetBlocking(s, false)) {
    ::closesocket(s);
    throw std::runtime_error("listen failed");
  }
  return Peer(s);
}

PeerSocket ConnectToLoopback(std::uint16_t APort) {
  StartWinsock();
  const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) throw std::runtime_error("socket failed");
  const sockaddr_in a = LoopbackAddress(APort);
  if (::connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
    ::closesocket(s);
    throw std::runtime_error("connect failed");
  }
  return Peer(s);
}

std::uint16_t UnusedPort() {
  StartWinsock();
  const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return 0;
  const sockaddr_in a = LoopbackAddress(0);
  const std::uint16_t port = ::bind(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0 ? BoundPort(s) : 0;
  ::closesocket(s);
  return port;
}

// An accepted socket takes the listener's non-blocking mode; the peers
// want it blocking.
PeerSocket AcceptWaiting(PeerSocket AListener) {
  const SOCKET s = ::accept(Sock(AListener), nullptr, nullptr);
  if (s == INVALID_SOCKET) return NoSocket;
  if (!SetBlocking(s, true)) {
    ::closesocket(s);
    return NoSocket;
  }
  return Peer(s);
}

Readiness WaitReadable(PeerSocket ASocket, const StopSignal& AStop, std::chrono::milliseconds ATimeout) {
  const Clock::time_point deadline = DeadlineAfter(ATimeout);
  for (;;) {
    // The flag is checked before each slice, so a Raise is seen within kSlice. A 120 ms timeout
    // runs selects of 50, 50 and 20 ms unless stopped between them.
    if (AStop.Raised()) return Readiness::Stopped;
    const std::chrono::milliseconds left = Left(deadline);
    if (left.count() <= 0) return Readiness::TimedOut;
    if (ReadableWithin(Sock(ASocket), std::min(left, std::chrono::milliseconds(kSlice)))) return Readiness::Readable;
  }
}

void SleepUnlessStopped(const StopSignal& AStop, std::chrono::milliseconds ADelay) {
  const Clock::time_point deadline = DeadlineAfter(ADelay);
  while (!AStop.Raised()) {
    const std::chrono::milliseconds left = Left(deadline);
    if (left.count() <= 0) return;
    // Sleeps in slices so that a raised stop ends the sleep within 50 ms.
    std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(kSlice)));
  }
}

std::ptrdiff_t ReceiveSome(PeerSocket ASocket, char* ABuffer, std::size_t ALength) {
  // The length is capped at 1 MiB to fit recv's int; ReceiveOnce's 64 KiB buffer is below the cap.
  const int n = ::recv(Sock(ASocket), ABuffer, static_cast<int>(std::min<std::size_t>(ALength, 1 << 20)), 0);
  // 0 passes through as the other side's close; any error becomes -1.
  return n == SOCKET_ERROR ? -1 : n;
}

bool SendAll(PeerSocket ASocket, const char* AData, std::size_t ALength) {
  while (ALength > 0) {
    // Sends at most 1 MiB per call to fit the int length, then advances by what each send took.
    const int n = ::send(Sock(ASocket), AData, static_cast<int>(std::min<std::size_t>(ALength, 1 << 20)), 0);
    if (n == SOCKET_ERROR) return false;
    AData += n;
    ALength -= static_cast<std::size_t>(n);
  }
  return true;
}

void LimitSendTime(PeerSocket ASocket, std::chrono::milliseconds ALimit) {
  // Winsock's SO_SNDTIMEO is a DWORD of milliseconds, where 0 would mean no limit. The floor of 1
  // keeps a 0 ms request from turning the time-out off.
  const DWORD limit = static_cast<DWORD>(std::max<long long>(ALimit.count(), 1));
  ::setsockopt(Sock(ASocket), SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&limit), sizeof limit);
}

void ShutdownSending(PeerSocket ASocket) { ::shutdown(Sock(ASocket), SD_SEND); }

void ResetAndClose(PeerSocket ASocket) {
  // Linger on with zero seconds: closesocket drops unsent data, and the other side sees a reset.
  const linger hard{1, 0};
  ::setsockopt(Sock(ASocket), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&hard), sizeof hard);
  ::closesocket(Sock(ASocket));
}

void CloseSocket(PeerSocket ASocket) { ::closesocket(Sock(ASocket)); }

}  // namespace zorapi::test
