#include "fault/torture.h"

#include <cstdlib>
#include <cstring>

#include "fault/failing_allocator.h"

namespace zorapi::fault {
namespace {

constexpr std::size_t kProblemsKept = 8;

const char* Name(Outcome AOutcome) {
  switch (AOutcome) {
    case Outcome::Right:
      return "right";
    case Outcome::Failed:
      return "failed";
    case Outcome::Wrong:
      return "wrong";
  }
  return "?";
}

// One counted call; with AFailAt > 0 that allocation of it fails (and with
// Onward every later one).
Outcome CountedCall(const Call& ACall, std::uint64_t AFailAt = 0, FailureKind AKind = FailureKind::Once) {
  StartCounting(AFailAt, AKind);
  const Outcome outcome = ACall();
  StopCounting();
  return outcome;
}

// A further call added to the counts of the one before.
Outcome ContinuedCall(const Call& ACall) {
  ResumeCounting();
  const Outcome outcome = ACall();
  StopCounting();
  return outcome;
}

}  // namespace

std::vector<std::uint64_t> FaultPoints(std::uint64_t AAllocations, std::uint64_t AStride) {
  std::vector<std::uint64_t> points;
  if (AStride == 0) AStride = 1;
  for (std::uint64_t n = 1; n <= AAllocations; n += AStride) points.push_back(n);
  if (!points.empty() && points.back() != AAllocations) points.push_back(AAllocations);
  return points;
}

SweepPlan PlanOfRun(std::uint64_t AFastStride) {
  const char* mode = std::getenv("ZORAPI_TORTURE");
  if (mode && std::strcmp(mode, "full") == 0) return {1, {FailureKind::Once, FailureKind::Onward}};
  return {AFastStride, {FailureKind::Once}};
}

namespace {

// The faulted call and the two after it; what the three left allocated.
struct FaultedRun {
  bool Injected = false;
  Outcome Faulted = Outcome::Wrong, Next = Outcome::Wrong, After = Outcome::Wrong;
  std::int64_t Left = 0;
};

FaultedRun RunFaulted(const Call& ACall, std::uint64_t AFailAt, FailureKind AKind) {
  FaultedRun run;
  run.Faulted = CountedCall(ACall, AFailAt, AKind);
  run.Injected = FailureInjected();
  if (!run.Injected) return run;  // this time the call made fewer allocations
  run.Next = ContinuedCall(ACall);
  run.After = ContinuedCall(ACall);
  run.Left = AllocationsLeft();
  return run;
}

// One faulted call and the two after it, judged: the faulted call may fail,
// the others must be right, ALeftExpected allocations may be left over, and
// the state must check out. Allocations left over once may be what a path
// taken for the first time makes once for the process (a static object, a
// cache of the C library); a leak leaves them every time, so the fault is
// made again to tell.
void Judge(TortureResult& AResult, FailureKind AKind, std::uint64_t AFailAt, const Call& ACall,
           const StateCheck& ACheck, std::int64_t ALeftExpected) {
  FaultedRun run = RunFaulted(ACall, AFailAt, AKind);
  if (!run.Injected) return;
  ++AResult.Injected;
  if (run.Left != ALeftExpected) {
    const FaultedRun again = RunFaulted(ACall, AFailAt, AKind);
    if (again.Injected) run = again;
  }
  const Outcome faulted = run.Faulted, next = run.Next, after = run.After;
  const std::int64_t left = run.Left - ALeftExpected;
  const std::string state = ACheck ? ACheck() : std::string();
  if (left != 0) ++AResult.Leaked;
  if (faulted != Outcome::Wrong && next == Outcome::Right && after == Outcome::Right && left == 0 &&
      state.empty()) {
    ++AResult.Survived;
    return;
  }
  std::string text = std::string(AKind == FailureKind::Once ? "allocation " : "allocations from ") +
                     std::to_string(AFailAt) + ": faulted call " + Name(faulted) + ", next calls " + Name(next) +
                     " and " + Name(after);
  if (left != 0) text += ", " + std::to_string(left) + " allocations left over";
  if (!state.empty()) text += ", " + state;
  if (AResult.Problems.size() < kProblemsKept) AResult.Problems.push_back(std::move(text));
}

}  // namespace

TortureResult Torture(const Call& ACall, const SweepPlan& APlan, const StateCheck& ACheck) {
  TortureResult result;
  auto problem = [&](std::string AText) {
    if (result.Problems.size() < kProblemsKept) result.Problems.push_back(std::move(AText));
  };
  for (int i = 0; i < 2; ++i) {
    if (const Outcome o = ACall(); o != Outcome::Right) problem(std::string("warm-up call: ") + Name(o));
  }
  const Outcome clean = CountedCall(ACall);
  result.AllocationsPerCall = AllocationsMade();
  if (clean != Outcome::Right) problem(std::string("call without a fault: ") + Name(clean));
  if (AllocationsLeft() != 0)
    problem("a call without a fault left " + std::to_string(AllocationsLeft()) + " allocations");
  if (!result.Problems.empty()) return result;

  for (const FailureKind kind : APlan.Kinds)
    for (const std::uint64_t n : FaultPoints(result.AllocationsPerCall, APlan.Stride))
      Judge(result, kind, n, ACall, ACheck, 0);
  return result;
}

TortureResult TortureFirstCalls(const NewCallSite& ANewSite, const SweepPlan& APlan) {
  TortureResult result;
  // Once for what the process makes once, then counted.
  for (int pass = 0; pass < 2; ++pass) {
    const std::unique_ptr<CallSite> site = ANewSite();
    const Call call = [&] { return site->Run(); };
    const Outcome first = CountedCall(call);
    result.AllocationsPerCall = AllocationsMade();
    const Outcome next = ContinuedCall(call);
    const Outcome after = ContinuedCall(call);
    if (first != Outcome::Right || next != Outcome::Right || after != Outcome::Right) {
      result.Problems.push_back(std::string("calls without a fault: ") + Name(first) + ", " + Name(next) + ", " +
                                Name(after));
      return result;
    }
  }
  const std::int64_t leftByFirstCalls = AllocationsLeft();

  for (const FailureKind kind : APlan.Kinds) {
    for (const std::uint64_t n : FaultPoints(result.AllocationsPerCall, APlan.Stride)) {
      const std::unique_ptr<CallSite> site = ANewSite();
      Judge(result, kind, n, [&] { return site->Run(); }, [&] { return site->Check(); }, leftByFirstCalls);
    }
  }
  return result;
}

}  // namespace zorapi::fault
