// Heap allocations and socket system calls, counted per thread. The bench
// executable defines the C library's allocation functions and its socket
// and descriptor functions itself, forwarding each to the C library's own,
// so every call made in this process is counted: by the bench, by libcurl
// and by the loaded libzorapi.so alike (a shared library's calls of these
// functions reach the executable's definitions first). Each wrapper makes
// exactly the one system call of the function it forwards to, so a count
// of calls is a count of system calls; system calls made by other means
// (memory mapping inside malloc, futexes of contended locks, the clock) are
// not counted.
#pragma once

#include <cstdint>
#include <string>

#include "bench/call_tally.h"

namespace bench {

const char* SysCallName(SysCall ACall);

struct CallCounts {
  std::uint64_t allocations = 0;  // malloc, calloc, realloc and the aligned ones
  std::uint64_t calls[kSysCallKinds] = {};

  std::uint64_t SystemCalls() const;
  CallCounts operator-(const CallCounts& AEarlier) const;
  // The calls made, in the enumeration's order: "socket, connect, poll,
  // send x2, recv, shutdown, close"; "none" for none.
  std::string CallList() const;
};

// What the calling thread has called since it started.
CallCounts ThisThreadCounts();
// The calling thread's system calls since ASince (taken from
// ThisThreadCounts), in the order they were made: "socket, connect, poll";
// "none" for none; the last ones only when there were very many.
std::string ThisThreadCallsSince(const CallCounts& ASince);
// What every thread of the process has called since it started.
CallCounts ProcessCounts();

}  // namespace bench
