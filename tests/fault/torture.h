// The allocation torture of one kind of call: count the allocations of the
// call, then fail each of them in turn (or every so many of them), and check
// what the host would see: the faulted call gives the empty result or the
// whole right one, the process goes on, the next two calls are right, and
// after them nothing the faulted call allocated is left over. A failure is
// of the one allocation, or (in the full sweep) of that one and every later
// one of the call, as when memory has run out: then the cleanup after the
// first failure runs without memory too.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fault/failing_allocator.h"

namespace zorapi::fault {

// What one call gave: the whole right result, a failure as the host sees
// one (the empty result, or an exception from the HTTP client), or
// anything else.
enum class Outcome { Right, Failed, Wrong };

// One call. It runs while allocations are counted, so it must allocate
// nothing of its own that outlives it.
using Call = std::function<Outcome()>;
// Checks the state the calls leave (outside the counting); empty when it is
// as after calls without faults, else what differs.
using StateCheck = std::function<std::string()>;

struct TortureResult {
  std::uint64_t AllocationsPerCall = 0;
  std::uint64_t Injected = 0;  // faulted calls in which the failure happened
  std::uint64_t Survived = 0;  // ... after which everything was right
  std::uint64_t Leaked = 0;    // ... after which allocations were left over
  std::vector<std::string> Problems;  // the first few, for the test's message
};

// Which allocations of a call are failed, and how.
struct SweepPlan {
  std::uint64_t Stride = 1;  // every Stride-th from the first on, the last always included
  std::vector<FailureKind> Kinds;
};

// The plan of this run: under ZORAPI_TORTURE=full every allocation, failed
// once and failed onward; else every AFastStride-th, failed once.
SweepPlan PlanOfRun(std::uint64_t AFastStride);

// The allocations a plan fails in a call of AAllocations.
std::vector<std::uint64_t> FaultPoints(std::uint64_t AAllocations, std::uint64_t AStride);

// Runs ACall twice to reach the state every later call leaves, counts its
// allocations, then fails each allocation the plan picks, in each way.
TortureResult Torture(const Call& ACall, const SweepPlan& APlan, const StateCheck& ACheck = {});

// The state that calls run in (a client, a calling thread) with its call:
// made anew for each faulted call, to torture the first call made in it,
// which also makes what later calls reuse.
class CallSite {
 public:
  virtual ~CallSite() = default;
  virtual Outcome Run() = 0;
  virtual std::string Check() { return {}; }
};
using NewCallSite = std::function<std::unique_ptr<CallSite>()>;

// The same sweep over the first call in a new call site. What is left over
// is compared with what the first three calls of a site leave without a
// fault (the objects a first call makes for the later ones).
TortureResult TortureFirstCalls(const NewCallSite& ANewSite, const SweepPlan& APlan);

}  // namespace zorapi::fault
