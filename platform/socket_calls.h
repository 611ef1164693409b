// The system calls beneath the POSIX socket operations, as one table of
// function pointers. The socket operations make every call through the
// table that is installed, which by default holds the C library's own
// functions; a test installs its own for a while to fail a call on cue, and
// a benchmark to count calls (copy SystemSocketCalls(), wrap the entries it
// wants to see, forward to the copied ones). One indirect call per system
// call is the whole cost. POSIX only: Windows binds its sockets at run time.
#pragma once

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <atomic>
#include <functional>
#include <thread>

namespace zorapi::platform {

struct SocketCalls {
  int (*Socket)(int ADomain, int AType, int AProtocol);
  int (*Bind)(int AFd, const sockaddr* AAddress, socklen_t ALength);
  int (*Connect)(int AFd, const sockaddr* AAddress, socklen_t ALength);
  int (*GetSockName)(int AFd, sockaddr* VAddress, socklen_t* VLength);
  int (*GetPeerName)(int AFd, sockaddr* VAddress, socklen_t* VLength);
  int (*GetSockOpt)(int AFd, int ALevel, int AName, void* VValue, socklen_t* VLength);
  int (*SetSockOpt)(int AFd, int ALevel, int AName, const void* AValue, socklen_t ALength);
  // ioctl with an int argument (FIONBIO).
  int (*Ioctl)(int AFd, unsigned long ARequest, int* AValue);
  int (*Poll)(pollfd* AFds, nfds_t ACount, int ATimeoutMs);
  ssize_t (*Recv)(int AFd, void* ABuffer, size_t ALength, int AFlags);
  ssize_t (*Send)(int AFd, const void* ABuffer, size_t ALength, int AFlags);
  int (*Shutdown)(int AFd, int AHow);
  int (*Close)(int AFd);
  int (*GetAddrInfo)(const char* ANode, const char* AService, const addrinfo* AHints, addrinfo** VResult);
  void (*FreeAddrInfo)(addrinfo* AList);
  int (*EventFd)(unsigned int AInitial, int AFlags);
  // write, used to signal an eventfd.
  ssize_t (*Write)(int AFd, const void* ABuffer, size_t ALength);
  // Starts the worker thread of a timed connect, as std::thread's
  // constructor does; a failure is std::system_error.
  std::thread (*StartThread)(std::function<void()> ABody);
};

// The C library's functions.
const SocketCalls& SystemSocketCalls();

// The table installed now; set only by ScopedSocketCalls.
extern constinit std::atomic<const SocketCalls*> gInstalledSocketCalls;

// The table the socket operations call through now.
inline const SocketCalls& Calls() { return *gInstalledSocketCalls.load(std::memory_order_acquire); }

// Installs a copy of ACalls for its own lifetime and puts back the table it
// replaced. Install and remove it while no socket operation is running.
class ScopedSocketCalls {
 public:
  explicit ScopedSocketCalls(const SocketCalls& ACalls);
  ~ScopedSocketCalls();
  ScopedSocketCalls(const ScopedSocketCalls&) = delete;
  ScopedSocketCalls& operator=(const ScopedSocketCalls&) = delete;

 private:
  SocketCalls FCalls;
  const SocketCalls* FPrevious;
};

}  // namespace zorapi::platform
