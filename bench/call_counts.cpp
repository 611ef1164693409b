/*
 * Turns the raw per-thread and per-process tallies into CallCounts snapshots, which callers
 * subtract to get the cost of a stretch of code. It also renders the calling thread's recent calls
 * as readable text. ThisThreadCounts and ProcessCounts copy the counters. ThisThreadCallsSince
 * replays the thread's call log between a snapshot and now, merging runs of the same call.
 */
#include "bench/call_counts.h"

namespace bench {

const char* SysCallName(SysCall ACall) {
  // The names must stay in the enumeration's order, because a call's enumerator value indexes this
  // table; SysCall::count and anything beyond it map to "?".
  static constexpr const char* kNames[kSysCallKinds] = {
      "socket", "connect", "bind",     "getsockname", "getpeername", "getsockopt", "setsockopt",
      "ioctl",  "fcntl",   "poll",     "ppoll",       "select",      "send",       "sendto",
      "sendmsg", "write",  "writev",   "recv",        "recvfrom",    "recvmsg",    "read",
      "shutdown", "close", "eventfd",  "pthread_create"};
  const auto k = static_cast<int>(ACall);
  return k >= 0 && k < kSysCallKinds ? kNames[k] : "?";
}

std::uint64_t CallCounts::SystemCalls() const {
  std::uint64_t total = 0;
  for (std::uint64_t n : calls) total += n;
  return total;
}

CallCounts CallCounts::operator-(const CallCounts& AEarlier) const {
  CallCounts d;
  d.allocations = allocations - AEarlier.allocations;
  for (int k = 0; k < kSysCallKinds; ++k) d.calls[k] = calls[k] - AEarlier.calls[k];
  return d;
}

CallCounts ThisThreadCounts() {
  CallCounts c;
  tally::ReadThread(c.allocations, c.calls);
  return c;
}

CallCounts ProcessCounts() {
  CallCounts c;
  tally::ReadProcess(c.allocations, c.calls);
  return c;
}

std::string ThisThreadCallsSince(const CallCounts& ASince) {
  // Each counted call adds one to a per-kind count and one to the thread's log position together,
  // so these two totals are positions in the thread's log.
  const std::uint64_t from = ASince.SystemCalls(), to = ThisThreadCounts().SystemCalls();
  std::string text;
  std::string previous;
  int repeats = 0;
  auto flush = [&] {
    if (previous.empty()) return;
    if (!text.empty()) text += ", ";
    text += previous;
    if (repeats > 1) text += " x" + std::to_string(repeats);
  };
  bool cut = false;
  for (std::uint64_t n = from; n < to; ++n) {
    SysCall call;
    // Calls older than the last kLogLength have been overwritten in the ring; they are skipped,
    // and the text gets a leading "..., " to show it is cut.
    if (!tally::LoggedCall(n, call)) {
      cut = true;
      continue;
    }
    const std::string name = SysCallName(call);
    // Consecutive calls of one kind merge: send, send, send becomes "send x3", and an interruption
    // starts a new run.
    if (name == previous) {
      ++repeats;
      continue;
    }
    flush();
    previous = name;
    repeats = 1;
  }
  flush();
  if (text.empty()) return "none";
  return cut ? "..., " + text : text;
}

}  // namespace bench
