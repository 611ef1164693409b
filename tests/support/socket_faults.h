// A fault plan for the library's system calls: while a SocketFaults lives,
// every socket call of the library goes through it (the socket calls table
// of platform/socket_calls.h). It can fail the Nth call of an operation
// with an error number, interrupt every call once with EINTR, let recv and
// send move at most one byte, leave connects under way at their first look
// so that the connect worker waits for them, and route every host name and
// connect to a loopback port. It also counts the calls, keeps track of the
// descriptors the library opened through it, and notes misuse: a
// descriptor closed twice or used after its close, a connect made again
// after an interrupted one.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/socket_calls.h"

namespace zorapi::test {

enum class SocketOp {
  Socket,
  Bind,
  Connect,
  GetSockName,
  GetPeerName,
  GetSockOpt,
  SetSockOpt,
  Ioctl,
  Poll,
  Recv,
  Send,
  Shutdown,
  Close,
  GetAddrInfo,
  EventFd,
  Write,
  StartThread,
};
inline constexpr int kSocketOpCount = static_cast<int>(SocketOp::StartThread) + 1;

const char* SocketOpName(SocketOp AOp);
// "ECONNRESET" for ECONNRESET, "EAI_AGAIN" for a lookup result.
std::string ErrorName(SocketOp AOp, int AError);

class SocketFaults {
 public:
  SocketFaults();
  ~SocketFaults();
  SocketFaults(const SocketFaults&) = delete;
  SocketFaults& operator=(const SocketFaults&) = delete;

  // The ANth call of AOp from now on (1: the next one) fails with AError:
  // an errno value; for GetAddrInfo a getaddrinfo result, where EAI_SYSTEM
  // comes with ASystemErrno. An interrupted connect goes on, as the kernel's
  // does; a failed close has freed its descriptor all the same; a failed
  // thread start throws std::system_error.
  void FailNth(SocketOp AOp, int ANth, int AError, int ASystemErrno = 0);
  // Drops the faults that have not fired.
  void ClearFaults();
  // Whether a fault set by FailNth has fired.
  bool Fired() const;

  // Every call is first interrupted by EINTR once; every connect and every
  // close is interrupted (the connect after it has started, the close after
  // it has freed the descriptor).
  void InterruptEveryCall(bool AOn);
  // recv and send move at most one byte per call.
  void OneByteTransfers(bool AOn);
  // Non-blocking connects are reported as under way, and the zero-time
  // poll that looks at them right after as showing nothing yet.
  void ConnectsStayPending(bool AOn);
  // Every host name resolves to 127.0.0.1 without asking the resolver, and
  // every connect goes to 127.0.0.1:APort.
  void RouteTo(std::uint16_t APort);

  // Waits, receives, sends and connects that a real signal interrupted.
  int SignalInterruptions() const { return FSignalInterruptions.load(); }

  // Calls of AOp since the plan was installed or the counts were reset.
  int Count(SocketOp AOp) const;
  void ResetCounts();
  // Descriptors the library opened through the plan and has not closed.
  std::set<int> OpenDescriptors() const;
  std::vector<std::string> Misuses() const;

  // For the table's entries.
  struct Call;

 private:
  friend struct Call;
  struct Fault {
    SocketOp Op;
    int Nth;
    int Error;
    int SystemErrno;
  };

  mutable std::mutex FLock;
  platform::SocketCalls FUnder;  // the table that was installed before
  int FCounts[kSocketOpCount] = {};
  bool FInterruptNext[kSocketOpCount] = {};
  std::vector<Fault> FFaults;
  bool FFired = false;
  bool FInterruptEveryCall = false;
  // Read by the calls without the lock.
  std::atomic<bool> FOneByte{false};
  std::atomic<bool> FPending{false};
  std::atomic<std::uint16_t> FRoutePort{0};
  std::atomic<int> FSignalInterruptions{0};
  std::set<int> FOpen;
  std::set<int> FClosed;
  std::set<int> FInterruptedConnects;
  std::set<int> FPendingConnects;
  std::vector<std::string> FMisuses;
  std::unique_ptr<platform::ScopedSocketCalls> FInstalled;  // last: installed once the rest is ready
};

}  // namespace zorapi::test
