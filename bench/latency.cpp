/*
 * Runs the first table's comparison. The library's export, libcurl and a bare socket client each
 * send the same identifySynonyms request to the bench server, and the server's record of the last
 * request lets each client's bytes be checked against the library's. RunLatency records those wire
 * notes, warms up, then measures every contender once per iteration in an order that steps through
 * all permutations. MeasureCall reads the clocks and call counters around one call and appends the
 * results to the contender's samples. CountOperations then measures each of the library's
 * operations alone.
 */
#include "bench/latency.h"

#include <time.h>

#include <algorithm>
#include <array>
#include <functional>
#include <sstream>

#include "bench/call_counts.h"
#include "bench/curl_client.h"
#include "bench/floor_client.h"
#include "bench/server_process.h"
#include "bench/stats.h"
#include "bench/wire.h"

namespace bench {
namespace {

// One client of the comparison: a call, timed, that reports success.
struct Contender {
  // Points into the LatencyResult being filled, which outlives every Contender.
  LatencySamples* samples;
  std::function<bool()> call;
};

bool HasExpectedOutput(std::string_view reply) {
  // The expected output must appear inside an output element anywhere in the reply.
  return reply.find(std::string("<output>") + kExpectedOutput + "</output>") != std::string::npos;
}

std::vector<std::string> Lines(const std::string& request) {
  std::vector<std::string> lines;
  // Without a blank line the whole text counts as head; the request line is kept as a line too.
  std::istringstream in(request.substr(0, request.find("\r\n\r\n")));
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::string BodyOf(const std::string& message) {
  const std::size_t end = message.find("\r\n\r\n");
  // A message without a blank line has no body, so the result is empty.
  return end == std::string::npos ? std::string() : message.substr(end + 4);
}

// The last request the server took for "/api.php".
std::string LastRequest(int port) {
  FloorClient floor(port);
  return BodyOf(floor.Exchange("GET /last HTTP/1.0\r\n\r\n"));
}

// How a client's request compares with the library's bytes.
std::string CompareWire(const std::string& who, const std::string& got, const std::string& wanted) {
  // Identical bytes end the check early; otherwise the head lines are compared as sorted lists, so
  // reordering alone is reported as such.
  if (got == wanted) return who + ": the same " + std::to_string(got.size()) + " bytes as the library's request";
  std::vector<std::string> a = Lines(got), b = Lines(wanted);
  std::string text = who + ": ";
  text += BodyOf(got) == BodyOf(wanted) ? "same body" : "DIFFERENT body";
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  std::vector<std::string> extra, missing;
  // Repeats count: a line sent twice against once shows as extra once.
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(extra));
  std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::back_inserter(missing));
  if (extra.empty() && missing.empty()) return text + ", same head lines in another order";
  for (const std::string& l : extra) text += "; extra \"" + l + "\"";
  for (const std::string& l : missing) text += "; missing \"" + l + "\"";
  return text;
}

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  // 1 s and 500000000 ns give 1.5 seconds.
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// One call, measured: the clocks are read outside the counted stretch, and
// the counts outside the timed one.
void MeasureCall(Contender& c) {
  const double cpuStart = ThreadCpuSeconds();
  const CallCounts countsStart = ThisThreadCounts(), processStart = ProcessCounts();
  const auto start = Clock::now();
  const bool ok = c.call();
  const double took = SecondsSince(start);
  // The process figure includes this thread's calls, which the otherThreadCalls sample subtracts
  // back out.
  const CallCounts counts = ThisThreadCounts() - countsStart, process = ProcessCounts() - processStart;
  const double cpu = ThreadCpuSeconds() - cpuStart;
  LatencySamples& s = *c.samples;
  // A failed call only adds to failures; none of its figures enter the samples.
  if (!ok) {
    ++s.failures;
    return;
  }
  s.seconds.push_back(took);
  s.cpuSeconds.push_back(cpu);
  s.allocations.push_back(static_cast<double>(counts.allocations));
  s.systemCalls.push_back(static_cast<double>(counts.SystemCalls()));
  s.otherThreadCalls.push_back(static_cast<double>(process.SystemCalls() - counts.SystemCalls()));
  // Overwritten on each success, so it ends as the list of the last successful call.
  s.lastCalls = ThisThreadCallsSince(countsStart);
}

// Each of the library's operations alone, after a few calls to warm up.
std::vector<OperationCounts> CountOperations(const OursExports& ours, int calls) {
  struct Operation {
    const char* name;
    std::function<bool()> call;
  };
  const std::vector<Operation> operations = {
      {"zorlogin", [&] { return ResultIs(ours.Login(), kLoginSession); }},
      {"identifySynonyms", [&] { return ResultIs(ours.IdentifySynonyms(), kExpectedOutput); }},
      {"replaceEveryonesFavorites", [&] { return ResultIs(ours.ReplaceEveryonesFavorites(), kExpectedOutput); }},
  };
  std::vector<OperationCounts> counted;
  for (const Operation& o : operations) {
    OperationCounts& r = counted.emplace_back();
    r.name = o.name;
    // Ten unmeasured calls first; their results are ignored.
    for (int i = 0; i < 10; ++i) o.call();
    Contender c{&r.samples, o.call};
    for (int i = 0; i < calls; ++i) MeasureCall(c);
    // A right result needs no failures and at least one success, so calls of 0 gives false.
    r.resultRight = r.samples.failures == 0 && !r.samples.seconds.empty();
  }
  return counted;
}

}  // namespace

LatencyResult RunLatency(const ServerProcess& server, const OursExports& ours, int calls, int warmup) {
  LatencyResult result;
  const int port = server.Port();
  const std::string body = SynonymsBody();
  const std::string request = LibraryRequest(port, "/api.php", body);
  FloorClient floor(port);
  CurlClient curl(port);

  // The wire first: each client's request is read back from the server and
  // compared with the bytes the library is meant to send.
  floor.Exchange(request);
  // Each LastRequest read must follow that client's own exchange and come before the next client
  // sends, or it would read another client's request.
  result.wireNotes.push_back(CompareWire("floor", LastRequest(port), request));
  // The library joins the contenders only if one call gives the expected output; otherwise its
  // samples stay absent and its notes say n/a.
  if (ours.Loaded() && ResultIs(ours.IdentifySynonyms(), kExpectedOutput)) {
    result.ours.emplace();
    result.wireNotes.push_back(CompareWire("ours", LastRequest(port), request));
  } else {
    result.wireNotes.push_back("ours: no result from identifySynonyms, the library's side is n/a");
  }
  curl.Post("/api.php", body);
  result.wireNotes.push_back(CompareWire("libcurl", LastRequest(port), request));

  std::vector<Contender> contenders;
  if (result.ours)
    contenders.push_back({&*result.ours, [&] { return ResultIs(ours.IdentifySynonyms(), kExpectedOutput); }});
  contenders.push_back({&result.curl, [&] { return curl.Post("/api.php", body) && HasExpectedOutput(curl.Body().View()); }});
  contenders.push_back({&result.floor, [&] { return HasExpectedOutput(floor.Exchange(request)); }});

  // Warmup results are ignored and nothing is measured.
  for (int i = 0; i < warmup; ++i)
    for (Contender& c : contenders) c.call();

  // Every permutation of the contenders in turn, so none is always first
  // after the server's idle time or last before it.
  std::vector<std::size_t> order(contenders.size());
  // Starting sorted, next_permutation walks every order and wraps back to sorted after the last;
  // with three contenders that cycle is six iterations.
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  for (Contender& c : contenders) {
    LatencySamples& s = *c.samples;
    // Reserving up front means appending a sample never reallocates during the loop.
    for (auto* v : {&s.seconds, &s.cpuSeconds, &s.allocations, &s.systemCalls, &s.otherThreadCalls})
      v->reserve(static_cast<std::size_t>(calls));
  }
  // The server CPU share spans only the measured loop, leaving out the wire checks, the warmup and
  // the per-operation counts.
  const CpuShare cpu(server);
  const auto begin = Clock::now();
  for (int i = 0; i < calls; ++i) {
    for (std::size_t k : order) MeasureCall(contenders[k]);
    std::next_permutation(order.begin(), order.end());
  }
  result.wallSeconds = SecondsSince(begin);
  result.serverCpuPercent = cpu.Percent();
  // Runs after the interleaved loop and after the CPU share is read, so it affects neither.
  if (ours.Loaded()) result.operations = CountOperations(ours, 50);
  return result;
}

}  // namespace bench
