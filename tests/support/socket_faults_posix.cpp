/*
 * Installs a table of static entries in SocketFaults::Call that reach the live plan through one
 * atomic pointer. Each entry consults the plan under its mutex, then either fails with a chosen
 * error or forwards to the table that was installed before. Call::Next counts every call per
 * operation and picks its fault or interruption. Use, Opened and Closing keep the open and closed
 * descriptor sets and note misuse. The pointer is published before the table is installed and
 * cleared after it is removed, so an entry never runs without a plan.
 */
#include "support/socket_faults.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>

#include <algorithm>
#include <atomic>
#include <system_error>

namespace zorapi::test {
namespace {

// constinit makes the pointer null before any dynamic initialisation runs.
constinit std::atomic<SocketFaults*> gPlan{nullptr};

// Dereferenced without a check: callers are the table's entries, which run only while a plan is
// installed.
SocketFaults& Plan() { return *gPlan.load(std::memory_order_acquire); }

// Follows the POSIX convention: errno set, -1 returned.
int Fail(int AErrno) {
  errno = AErrno;
  return -1;
}

int Index(SocketOp AOp) { return static_cast<int>(AOp); }

bool NonBlocking(int AFd) {
  const int flags = ::fcntl(AFd, F_GETFL);
  // A failing fcntl counts as blocking.
  return flags >= 0 && (flags & O_NONBLOCK) != 0;
}

}  // namespace

const char* SocketOpName(SocketOp AOp) {
  // Indexed by SocketOp, so the order must follow the enumerators.
  static constexpr const char* kNames[kSocketOpCount] = {
      "socket", "bind",     "connect", "getsockname", "getpeername", "getsockopt", "setsockopt", "ioctl",      "poll",
      "recv",   "send",     "shutdown", "close",      "getaddrinfo", "eventfd",    "write",      "thread start"};
  return kNames[Index(AOp)];
}

std::string ErrorName(SocketOp AOp, int AError) {
  // getaddrinfo results are a separate code space from errno, so they are named only for
  // GetAddrInfo.
  if (AOp == SocketOp::GetAddrInfo) {
    switch (AError) {
      case EAI_AGAIN: return "EAI_AGAIN";
      case EAI_FAIL: return "EAI_FAIL";
      case EAI_MEMORY: return "EAI_MEMORY";
      case EAI_NONAME: return "EAI_NONAME";
      case EAI_SYSTEM: return "EAI_SYSTEM";
      default: return "EAI " + std::to_string(AError);
    }
  }
  switch (AError) {
    case EINTR: return "EINTR";
    case EAGAIN: return "EAGAIN";
    case ECONNRESET: return "ECONNRESET";
    case EPIPE: return "EPIPE";
    case ENOBUFS: return "ENOBUFS";
    case ENOMEM: return "ENOMEM";
    case EMFILE: return "EMFILE";
    case ENFILE: return "ENFILE";
    case EIO: return "EIO";
    case EINVAL: return "EINVAL";
    case EBADF: return "EBADF";
    case EACCES: return "EACCES";
    case ENOTCONN: return "ENOTCONN";
    case ETIMEDOUT: return "ETIMEDOUT";
    case ECONNREFUSED: return "ECONNREFUSED";
    case ENETUNREACH: return "ENETUNREACH";
    case EADDRNOTAVAIL: return "EADDRNOTAVAIL";
    case EHOSTUNREACH: return "EHOSTUNREACH";
    case ECONNABORTED: return "ECONNABORTED";
    default: return "errno " + std::to_string(AError);
  }
}

// The plan's side of each call: what to do to it, and the book-keeping of
// descriptors.
struct SocketFaults::Call {
  struct Decision {
    // 0 lets the call through; SystemErrno matters only with EAI_SYSTEM.
    int Error = 0;
    int SystemErrno = 0;
  };

  static Decision Next(SocketOp AOp) {
    SocketFaults& plan = Plan();
    std::lock_guard lock(plan.FLock);
    // The count rises before the match, so n is the 1-based position of this call; a fault's Nth
    // is absolute.
    const int n = ++plan.FCounts[Index(AOp)];
    const auto due = std::find_if(plan.FFaults.begin(), plan.FFaults.end(),
                                  [&](const Fault& f) { return f.Op == AOp && f.Nth == n; });
    if (due != plan.FFaults.end()) {
      const Decision d{due->Error, due->SystemErrno};
      // Erased so that it fires once; set faults take precedence over interruption mode.
      plan.FFaults.erase(due);
      plan.FFired = true;
      return d;
    }
    if (!plan.FInterruptEveryCall || AOp == SocketOp::StartThread) return {};
    // Neither is made again after EINTR, so each is interrupted every time.
    if (AOp == SocketOp::Connect || AOp == SocketOp::Close) return {EINTR};
    // Toggles per operation, across all descriptors and threads: call 1 gets EINTR, its retry goes
    // through, and call 3 gets EINTR again.
    bool& interrupt = plan.FInterruptNext[Index(AOp)];
    interrupt = !interrupt;
    if (!interrupt) return {};
    // getaddrinfo reports an interruption as EAI_SYSTEM with errno EINTR.
    if (AOp == SocketOp::GetAddrInfo) return {EAI_SYSTEM, EINTR};
    return {EINTR};
  }

  static void Use(int AFd, SocketOp AOp) {
    SocketFaults& plan = Plan();
    std::lock_guard lock(plan.FLock);
    // Only notes the misuse; the call still goes ahead.
    if (plan.FClosed.count(AFd) != 0)
      plan.FMisuses.push_back(std::string(SocketOpName(AOp)) + " on descriptor " + std::to_string(AFd) +
                              " after its close");
  }

  static void Opened(int AFd) {
    SocketFaults& plan = Plan();
    std::lock_guard lock(plan.FLock);
    // A reused descriptor number loses the closed and connect history of its earlier holder.
    plan.FOpen.insert(AFd);
    plan.FClosed.erase(AFd);
    plan.FInterruptedConnects.erase(AFd);
    plan.FPendingConnects.erase(AFd);
  }

  // False for a descriptor this plan has already seen closed.
  static bool Closing(int AFd) {
    SocketFaults& plan = Plan();
    std::lock_guard lock(plan.FLock);
    if (plan.FClosed.count(AFd) != 0) {
      plan.FMisuses.push_back("descriptor " + std::to_string(AFd) + " closed twice");
      return false;
    }
    plan.FOpen.erase(AFd);
    plan.FClosed.insert(AFd);
    return true;
  }

  // A member pointer lets one helper serve both descriptor sets; Take reports whether the
  // descriptor was there and removes it.
  static void Mark(std::set<int> SocketFaults::*ASet, int AFd) {
    SocketFaults& plan = Plan();
    std::lock_guard lock(plan.FLock);
    (plan.*ASet).insert(AFd);
  }

  static bool Take(std::set<int> SocketFaults::*ASet, int AFd) {
    SocketFaults& plan = Plan();
    std::lock_guard lock(plan.FLock);
    return (plan.*ASet).erase(AFd) != 0;
  }

  // Notes a real call's interruption by a signal; errno stays as it was.
  template <class R>
  static R Noted(R AResult) {
    // Injected errors return through Fail and never reach here, so only real signals are counted.
    if (AResult == -1 && errno == EINTR) ++Plan().FSignalInterruptions;
    return AResult;
  }

  // The entries of the table.

  static int Socket(int ADomain, int AType, int AProtocol) {
    // A fault means no real socket is made.
    if (const Decision d = Next(SocketOp::Socket); d.Error) return Fail(d.Error);
    const int fd = Plan().FUnder.Socket(ADomain, AType, AProtocol);
    if (fd >= 0) Opened(fd);
    return fd;
  }

  static int Bind(int AFd, const sockaddr* AAddress, socklen_t ALength) {
    Use(AFd, SocketOp::Bind);
    if (const Decision d = Next(SocketOp::Bind); d.Error) return Fail(d.Error);
    return Plan().FUnder.Bind(AFd, AAddress, ALength);
  }

  static int Connect(int AFd, const sockaddr* AAddress, socklen_t ALength) {
    SocketFaults& plan = Plan();
    Use(AFd, SocketOp::Connect);
    // routed lives until the function returns, so the replaced address stays valid for the real
    // connect.
    sockaddr_in routed{};
    if (plan.FRoutePort != 0) {
      routed.sin_family = AF_INET;
      routed.sin_port = htons(plan.FRoutePort);
      routed.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      AAddress = reinterpret_cast<const sockaddr*>(&routed);
      ALength = sizeof routed;
    }
    // Noted as misuse, but the connect still proceeds.
    if (Take(&SocketFaults::FInterruptedConnects, AFd)) {
      std::lock_guard lock(plan.FLock);
      plan.FMisuses.push_back("connect made again on descriptor " + std::to_string(AFd) +
                              " after an interrupted one");
    }
    const Decision d = Next(SocketOp::Connect);
    if (d.Error == EINTR) {
      // The signal came after the attempt had started; it goes on.
      plan.FUnder.Connect(AFd, AAddress, ALength);
      Mark(&SocketFaults::FInterruptedConnects, AFd);
      if (plan.FPending) Mark(&SocketFaults::FPendingConnects, AFd);
      return Fail(EINTR);
    }
    if (d.Error) return Fail(d.Error);
    const int r = Noted(plan.FUnder.Connect(AFd, AAddress, ALength));
    // On a non-blocking socket, even an immediate success (r == 0) is reported as EINPROGRESS, so
    // the caller must take its waiting path. errno is only looked at when r is not 0.
    if (plan.FPending && NonBlocking(AFd) && (r == 0 || errno == EINPROGRESS)) {
      Mark(&SocketFaults::FPendingConnects, AFd);
      return Fail(EINPROGRESS);
    }
    return r;
  }

  static int GetSockName(int AFd, sockaddr* VAddress, socklen_t* VLength) {
    Use(AFd, SocketOp::GetSockName);
    if (const Decision d = Next(SocketOp::GetSockName); d.Error) return Fail(d.Error);
    return Plan().FUnder.GetSockName(AFd, VAddress, VLength);
  }

  static int GetPeerName(int AFd, sockaddr* VAddress, socklen_t* VLength) {
    Use(AFd, SocketOp::GetPeerName);
    if (const Decision d = Next(SocketOp::GetPeerName); d.Error) return Fail(d.Error);
    return Plan().FUnder.GetPeerName(AFd, VAddress, VLength);
  }

  static int GetSockOpt(int AFd, int ALevel, int AName, void* VValue, socklen_t* VLength) {
    Use(AFd, SocketOp::GetSockOpt);
    if (const Decision d = Next(SocketOp::GetSockOpt); d.Error) return Fail(d.Error);
    return Plan().FUnder.GetSockOpt(AFd, ALevel, AName, VValue, VLength);
  }

  static int SetSockOpt(int AFd, int ALevel, int AName, const void* AValue, socklen_t ALength) {
    Use(AFd, SocketOp::SetSockOpt);
    if (const Decision d = Next(SocketOp::SetSockOpt); d.Error) return Fail(d.Error);
    return Plan().FUnder.SetSockOpt(AFd, ALevel, AName, AValue, ALength);
  }

  static int Ioctl(int AFd, unsigned long ARequest, int* AValue) {
    Use(AFd, SocketOp::Ioctl);
    if (const Decision d = Next(SocketOp::Ioctl); d.Error) return Fail(d.Error);
    return Plan().FUnder.Ioctl(AFd, ARequest, AValue);
  }

  static int Poll(pollfd* AFds, nfds_t ACount, int ATimeoutMs) {
    for (nfds_t i = 0; i < ACount; ++i) Use(AFds[i].fd, SocketOp::Poll);
    if (const Decision d = Next(SocketOp::Poll); d.Error) return Fail(d.Error);
    // Only a single-descriptor, zero-time poll for writability on a pending descriptor is answered
    // as showing nothing. Take clears the mark, so the next poll is real.
    if (ACount == 1 && ATimeoutMs == 0 && (AFds[0].events & POLLOUT) != 0 &&
        Take(&SocketFaults::FPendingConnects, AFds[0].fd)) {
      AFds[0].revents = 0;
      return 0;
    }
    return Noted(Plan().FUnder.Poll(AFds, ACount, ATimeoutMs));
  }

  static ssize_t Recv(int AFd, void* ABuffer, size_t ALength, int AFlags) {
    Use(AFd, SocketOp::Recv);
    if (const Decision d = Next(SocketOp::Recv); d.Error) return Fail(d.Error);
    // Clamping to one byte leaves the caller to loop; a zero length stays zero.
    if (Plan().FOneByte) ALength = std::min<size_t>(ALength, 1);
    return Noted(Plan().FUnder.Recv(AFd, ABuffer, ALength, AFlags));
  }

  static ssize_t Send(int AFd, const void* ABuffer, size_t ALength, int AFlags) {
    Use(AFd, SocketOp::Send);
    if (const Decision d = Next(SocketOp::Send); d.Error) return Fail(d.Error);
    if (Plan().FOneByte) ALength = std::min<size_t>(ALength, 1);
    return Noted(Plan().FUnder.Send(AFd, ABuffer, ALength, AFlags));
  }

  static int Shutdown(int AFd, int AHow) {
    Use(AFd, SocketOp::Shutdown);
    if (const Decision d = Next(SocketOp::Shutdown); d.Error) return Fail(d.Error);
    return Plan().FUnder.Shutdown(AFd, AHow);
  }

  // A close that fails has freed the descriptor all the same, as Linux's does.
  static int Close(int AFd) {
    // Counted even when the close is refused.
    const Decision d = Next(SocketOp::Close);
    // A descriptor already seen closed is not passed to the real close.
    if (!Closing(AFd)) return Fail(EBADF);  // the real close could hit a descriptor opened since
    // The real close runs even when a fault is due, so the descriptor is freed before the fault's
    // error is returned.
    const int r = Plan().FUnder.Close(AFd);
    if (d.Error) return Fail(d.Error);
    return r;
  }

  static int GetAddrInfo(const char* ANode, const char* AService, const addrinfo* AHints, addrinfo** VResult) {
    SocketFaults& plan = Plan();
    if (const Decision d = Next(SocketOp::GetAddrInfo); d.Error) {
      // getaddrinfo returns its code directly; errno carries SystemErrno for EAI_SYSTEM.
      errno = d.SystemErrno;
      return d.Error;
    }
    if (plan.FRoutePort == 0) return plan.FUnder.GetAddrInfo(ANode, AService, AHints, VResult);
    addrinfo hints = AHints ? *AHints : addrinfo{};
    // AI_NUMERICHOST parses the literal address without the resolver; the caller's service and
    // other hints are kept.
    hints.ai_flags |= AI_NUMERICHOST;
    return plan.FUnder.GetAddrInfo("127.0.0.1", AService, &hints, VResult);
  }

  // Neither counted nor faulted, and the list goes back to the table that made it.
  static void FreeAddrInfo(addrinfo* AList) { Plan().FUnder.FreeAddrInfo(AList); }

  static int EventFd(unsigned int AInitial, int AFlags) {
    if (const Decision d = Next(SocketOp::EventFd); d.Error) return Fail(d.Error);
    const int fd = Plan().FUnder.EventFd(AInitial, AFlags);
    // eventfd descriptors are tracked like sockets, so a leak shows in OpenDescriptors.
    if (fd >= 0) Opened(fd);
    return fd;
  }

  static ssize_t Write(int AFd, const void* ABuffer, size_t ALength) {
    Use(AFd, SocketOp::Write);
    if (const Decision d = Next(SocketOp::Write); d.Error) return Fail(d.Error);
    return Plan().FUnder.Write(AFd, ABuffer, ALength);
  }

  static std::thread StartThread(std::function<void()> ABody) {
    if (const Decision d = Next(SocketOp::StartThread); d.Error)
      throw std::system_error(d.Error, std::generic_category(), "thread start failed");
    return Plan().FUnder.StartThread(std::move(ABody));
  }
};

// FUnder keeps the table current before this one is installed; every entry forwards to it.
SocketFaults::SocketFaults() : FUnder(platform::Calls()) {
  // static gives the table a lifetime longer than the plan.
  static constexpr platform::SocketCalls kPlanned = {
      .Socket = Call::Socket,
      .Bind = Call::Bind,
      .Connect = Call::Connect,
      .GetSockName = Call::GetSockName,
      .GetPeerName = Call::GetPeerName,
      .GetSockOpt = Call::GetSockOpt,
      .SetSockOpt = Call::SetSockOpt,
      .Ioctl = Call::Ioctl,
      .Poll = Call::Poll,
      .Recv = Call::Recv,
      .Send = Call::Send,
      .Shutdown = Call::Shutdown,
      .Close = Call::Close,
      .GetAddrInfo = Call::GetAddrInfo,
      .FreeAddrInfo = Call::FreeAddrInfo,
      .EventFd = Call::EventFd,
      .Write = Call::Write,
      .StartThread = Call::StartThread,
  };
  // Published before installing, so the first entry call finds the plan.
  gPlan.store(this, std::memory_order_release);
  FInstalled = std::make_unique<platform::ScopedSocketCalls>(kPlanned);
}

SocketFaults::~SocketFaults() {
  // The previous table is restored before the pointer is cleared.
  FInstalled.reset();
  gPlan.store(nullptr, std::memory_order_release);
}

void SocketFaults::FailNth(SocketOp AOp, int ANth, int AError, int ASystemErrno) {
  std::lock_guard lock(FLock);
  // Stored as the current count plus ANth: after 3 recvs, ANth 2 fails the 5th.
  FFaults.push_back({AOp, FCounts[Index(AOp)] + ANth, AError, ASystemErrno});
}

void SocketFaults::ClearFaults() {
  std::lock_guard lock(FLock);
  FFaults.clear();
  // Fired is reset as well, so a later check sees only new faults.
  FFired = false;
}

bool SocketFaults::Fired() const {
  std::lock_guard lock(FLock);
  return FFired;
}

void SocketFaults::InterruptEveryCall(bool AOn) {
  std::lock_guard lock(FLock);
  FInterruptEveryCall = AOn;
}

void SocketFaults::OneByteTransfers(bool AOn) {
  std::lock_guard lock(FLock);
  // Written under the lock for ordering with the other settings, but read by the entries without
  // it.
  FOneByte = AOn;
}

void SocketFaults::ConnectsStayPending(bool AOn) {
  std::lock_guard lock(FLock);
  FPending = AOn;
}

void SocketFaults::RouteTo(std::uint16_t APort) {
  std::lock_guard lock(FLock);
  FRoutePort = APort;
}

int SocketFaults::Count(SocketOp AOp) const {
  std::lock_guard lock(FLock);
  return FCounts[Index(AOp)];
}

void SocketFaults::ResetCounts() {
  std::lock_guard lock(FLock);
  std::fill(std::begin(FCounts), std::end(FCounts), 0);
  // Pending faults are dropped too, since their absolute Nth would no longer match the restarted
  // count.
  FFaults.clear();
}

std::set<int> SocketFaults::OpenDescriptors() const {
  std::lock_guard lock(FLock);
  return FOpen;
}

std::vector<std::string> SocketFaults::Misuses() const {
  std::lock_guard lock(FLock);
  return FMisuses;
}

}  // namespace zorapi::test
