// The reply peer over Windows Sockets, linked directly (test equipment,
// independent of the library's own binding of WS2_32), in a thread whose
// allocations the fault executable does not count. Its waits are select
// calls of at most 50 ms that look at the stop flag between them.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "fault/failing_allocator.h"
#include "fault/reply_peer.h"

namespace zorapi::fault {
namespace {

using namespace std::chrono_literals;

// Bound on every wait of the peer: a client that stalls this long has failed.
constexpr auto kWait = 10s;
constexpr long kSliceMicroseconds = 50000;

// Windows Sockets started for the program's life; WSAStartup counts its
// callers, so the library's own start and stop are not disturbed.
void StartWinsock() {
  static const bool started = [] {
    WSADATA data{};
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  if (!started) throw std::runtime_error("WSAStartup failed");
}

bool ReadableWithinSlice(SOCKET s) {
  fd_set set{};
  set.fd_count = 1;
  set.fd_array[0] = s;
  timeval limit{0, kSliceMicroseconds};
  return ::select(0, &set, nullptr, nullptr, &limit) == 1;
}

}  // namespace

struct ReplyPeer::Server {
  SOCKET Listener = INVALID_SOCKET;
  std::string Reply;
  std::atomic<bool> Stop{false};
  std::mutex Lock;
  std::condition_variable Changed;
  bool Started = false;
  std::thread Thread;

  // Waits (in slices, watching Stop) until s is readable; false on stop or
  // after kWait.
  bool WaitReadable(SOCKET s) {
    const auto end = std::chrono::steady_clock::now() + kWait;
    while (!Stop.load()) {
      if (ReadableWithinSlice(s)) return true;
      if (std::chrono::steady_clock::now() > end) return false;
    }
    return false;
  }

  // The value of "Content-Length" in a request head, 0 when there is none.
  static std::size_t ContentLength(const std::string& AHead) {
    static constexpr char kName[] = "\r\ncontent-length:";
    for (std::size_t i = 0; i + sizeof kName - 1 <= AHead.size(); ++i) {
      if (_strnicmp(AHead.c_str() + i, kName, sizeof kName - 1) != 0) continue;
      std::size_t value = 0;
      for (std::size_t j = i + sizeof kName - 1; j < AHead.size(); ++j) {
        if (AHead[j] == ' ') continue;
        if (AHead[j] < '0' || AHead[j] > '9') break;
        value = value * 10 + static_cast<std::size_t>(AHead[j] - '0');
      }
      return value;
    }
    return 0;
  }

  bool ReadRequest(SOCKET s) {
    std::string got;
    char buffer[4096];
    for (;;) {
      const std::size_t end = got.find("\r\n\r\n");
      if (end != std::string::npos && got.size() >= end + 4 + ContentLength(got.substr(0, end + 4))) return true;
      if (!WaitReadable(s)) return false;
      const int n = ::recv(s, buffer, sizeof buffer, 0);
      if (n <= 0) return false;
      got.append(buffer, static_cast<std::size_t>(n));
    }
  }

  void ServeOne(SOCKET s) {
    if (ReadRequest(s)) {
      for (std::size_t sent = 0; sent < Reply.size();) {
        const int n = ::send(s, Reply.data() + sent, static_cast<int>(Reply.size() - sent), 0);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
      }
      ::shutdown(s, SD_SEND);
      char sink[4096];
      while (WaitReadable(s) && ::recv(s, sink, sizeof sink, 0) > 0) {
      }
    }
    ::closesocket(s);
  }

  void Run() {
    ExcludeThisThread();
    {
      std::lock_guard lock(Lock);
      Started = true;
    }
    Changed.notify_all();
    while (!Stop.load()) {
      if (!ReadableWithinSlice(Listener)) continue;
      const SOCKET s = ::accept(Listener, nullptr, nullptr);
      if (s != INVALID_SOCKET) ServeOne(s);
    }
  }
};

ReplyPeer::ReplyPeer(std::string AReply) : FServer(std::make_unique<Server>()) {
  StartWinsock();
  Server& server = *FServer;
  server.Reply = std::move(AReply);
  server.Listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int len = sizeof addr;
  if (server.Listener == INVALID_SOCKET || ::bind(server.Listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(server.Listener, 16) != 0 || ::getsockname(server.Listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    if (server.Listener != INVALID_SOCKET) ::closesocket(server.Listener);
    throw std::runtime_error("listen failed");
  }
  FPort = ntohs(addr.sin_port);
  server.Thread = std::thread([&server] { server.Run(); });
  // Counting may start once the thread no longer counts.
  std::unique_lock lock(server.Lock);
  server.Changed.wait(lock, [&server] { return server.Started; });
}

ReplyPeer::~ReplyPeer() {
  FServer->Stop.store(true);
  FServer->Thread.join();
  ::closesocket(FServer->Listener);
}

}  // namespace zorapi::fault
