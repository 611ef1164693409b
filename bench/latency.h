// The benchmark's first table: one call through the library's export, through
// libcurl and through the bare socket floor, called in turn so that machine
// noise hits all three alike: its wall time, the CPU time of the calling
// thread, and the heap allocations and system calls it makes. Then each of
// the library's three operations alone, for its allocations and calls.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "bench/ours_exports.h"
#include "bench/server_process.h"

namespace bench {

struct LatencySamples {
  // One of each per successful call.
  std::vector<double> seconds;     // wall time
  std::vector<double> cpuSeconds;  // CPU time of the calling thread
  std::vector<double> allocations;
  std::vector<double> systemCalls;  // on the calling thread
  std::vector<double> otherThreadCalls;  // on other threads during the call (a connect worker)
  std::string lastCalls;  // the calling thread's system calls of the last call, in order
  int failures = 0;
};

// The counts of one of the library's operations, each call alone.
struct OperationCounts {
  std::string name;
  bool resultRight = false;  // every call gave the expected result
  LatencySamples samples;
};

struct LatencyResult {
  std::optional<LatencySamples> ours;  // absent when the library returned nothing
  LatencySamples curl, floor;
  std::vector<OperationCounts> operations;  // the library's three, when it is loaded
  double serverCpuPercent = 0;
  double wallSeconds = 0;
  std::vector<std::string> wireNotes;  // how the requests on the wire compare
};

LatencyResult RunLatency(const ServerProcess& server, const OursExports& ours, int calls, int warmup);

}  // namespace bench
