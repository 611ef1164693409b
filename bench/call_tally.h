// The counters behind call_counts.h, kept apart from every C library
// header: the file that defines the counted functions must not see the
// library's own declarations of them.
#pragma once

#include <cstdint>

namespace bench {

// The counted functions. A function the C library implements with another
// system call is counted under its own name (send is the sendto call).
enum class SysCall : std::uint8_t {
  socket,
  connect,
  bind,
  getsockname,
  getpeername,
  getsockopt,
  setsockopt,
  ioctl,
  fcntl,
  poll,
  ppoll,
  select,
  send,
  sendto,
  sendmsg,
  write,
  writev,
  recv,
  recvfrom,
  recvmsg,
  read,
  shutdown,
  close,
  eventfd,
  pthread_create,
  count
};
inline constexpr int kSysCallKinds = static_cast<int>(SysCall::count);

namespace tally {

// Copies out the counters of the calling thread, or of the whole process.
void ReadThread(std::uint64_t& VAllocations, std::uint64_t (&VCalls)[kSysCallKinds]);
void ReadProcess(std::uint64_t& VAllocations, std::uint64_t (&VCalls)[kSysCallKinds]);

// The calling thread keeps the order of its last kLogLength counted calls.
inline constexpr int kLogLength = 64;
// The ANth counted call of the calling thread (counting from 0), if it is
// still in the log.
bool LoggedCall(std::uint64_t ANth, SysCall& VCall);

}  // namespace tally
}  // namespace bench
