// The allocator of the fault executable: every allocation of the process
// goes through it, and while it counts it can fail the Nth allocation once.
// It replaces the global operator new and delete and, where the C
// allocation functions can be replaced, malloc and its family too: not
// under a sanitizer, which must keep them to do its work, and not on
// Windows, whose C run time a program cannot stand in for.
#pragma once

#include <cstdint>

namespace zorapi::fault {

// Whether malloc, calloc, realloc, free and the aligned forms are counted
// and can be failed, or only the C++ allocation functions.
bool CountsCAllocations();

// How an armed failure fails: the one allocation, or that one and every
// later one until counting stops (memory that has run out).
enum class FailureKind { Once, Onward };

// Counts allocations (of every thread) from now on, from zero; with
// AFailAt > 0 the allocation of that number fails (and with Onward every
// one after it).
void StartCounting(std::uint64_t AFailAt = 0, FailureKind AKind = FailureKind::Once);
// The calling thread's allocations are never counted nor failed from now
// on: for test equipment that runs beside the calls under test.
void ExcludeThisThread();

// Stops counting (and failing); the counts stay readable.
void StopCounting();
// Counting again, with the counts and the armed failure kept.
void ResumeCounting();

// Allocations counted (the failed one included).
std::uint64_t AllocationsMade();
// Counted allocations less counted frees: what the counted stretch left.
std::int64_t AllocationsLeft();
// Whether the armed failure has happened (at least once).
bool FailureInjected();

}  // namespace zorapi::fault
