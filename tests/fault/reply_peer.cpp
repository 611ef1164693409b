#include "fault/reply_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace zorapi::fault {
namespace {

// Bound on every wait of the peer: a client that stalls this long has failed.
constexpr int kWaitMs = 10000;

bool WaitReadable(int AFd) {
  pollfd p{AFd, POLLIN, 0};
  return ::poll(&p, 1, kWaitMs) == 1;
}

// The value of "Content-Length" in a request head, 0 when there is none.
std::size_t ContentLength(const char* AHead, std::size_t ALength) {
  static constexpr char kName[] = "\r\ncontent-length:";
  const std::size_t n = sizeof kName - 1;
  for (std::size_t i = 0; i + n <= ALength; ++i) {
    if (::strncasecmp(AHead + i, kName, n) != 0) continue;
    std::size_t value = 0;
    for (std::size_t j = i + n; j < ALength; ++j) {
      if (AHead[j] == ' ') continue;
      if (AHead[j] < '0' || AHead[j] > '9') break;
      value = value * 10 + static_cast<std::size_t>(AHead[j] - '0');
    }
    return value;
  }
  return 0;
}

// Reads one request (the requests here are small); false when the client
// closed or stalled before it was whole.
bool ReadRequest(int AFd) {
  static char buffer[1 << 16];
  std::size_t have = 0;
  for (;;) {
    if (const void* end = ::memmem(buffer, have, "\r\n\r\n", 4)) {
      const std::size_t head = static_cast<std::size_t>(static_cast<const char*>(end) - buffer) + 4;
      if (have >= head + ContentLength(buffer, head)) return true;
    }
    if (have == sizeof buffer || !WaitReadable(AFd)) return false;
    const ssize_t n = ::recv(AFd, buffer + have, sizeof buffer - have, 0);
    if (n <= 0) return false;
    have += static_cast<std::size_t>(n);
  }
}

void SendAll(int AFd, const std::string& AReply) {
  for (std::size_t sent = 0; sent < AReply.size();) {
    const ssize_t n = ::send(AFd, AReply.data() + sent, AReply.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

void WaitForClose(int AFd) {
  char sink[4096];
  while (WaitReadable(AFd) && ::recv(AFd, sink, sizeof sink, 0) > 0) {
  }
}

[[noreturn]] void Serve(int AListener, const std::string& AReply) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  for (;;) {
    const int fd = ::accept(AListener, nullptr, nullptr);
    if (fd < 0) continue;
    if (ReadRequest(fd)) {
      SendAll(fd, AReply);
      ::shutdown(fd, SHUT_WR);
      WaitForClose(fd);
    }
    ::close(fd);
  }
}

}  // namespace

struct ReplyPeer::Server {
  int Listener = -1;
  pid_t Child = -1;
};

ReplyPeer::ReplyPeer(std::string AReply) : FServer(std::make_unique<Server>()) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) throw std::runtime_error("socket failed");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener, 16) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(listener);
    throw std::runtime_error("listen failed");
  }
  FPort = ntohs(addr.sin_port);
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(listener);
    throw std::runtime_error("fork failed");
  }
  if (child == 0) Serve(listener, AReply);
  FServer->Listener = listener;
  FServer->Child = child;
}

ReplyPeer::~ReplyPeer() {
  ::kill(FServer->Child, SIGKILL);
  ::waitpid(FServer->Child, nullptr, 0);
  ::close(FServer->Listener);
}

}  // namespace zorapi::fault
