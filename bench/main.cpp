// The benchmark harness of scripts/bench. Starts the bench server, measures
// the library against libcurl and a bare socket client, and prints one table.
//
//   zorapi_bench [--calls N] [--warmup N] [--body-mib N] [--runs N]
//                [--library PATH] [--server PATH] [--only latency,transfers,cookies,login,heads] [--head-rounds N]
//
// Also re-executes itself for each large transfer (--throughput-child), so
// that each run's peak resident memory is its own.
#include <curl/curl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/growth.h"
#include "bench/latency.h"
#include "bench/ours_exports.h"
#include "bench/report.h"
#include "bench/server_process.h"
#include "bench/stats.h"
#include "bench/throughput.h"

namespace bench {
namespace {

// Defaults for absent flags; the library and server paths come from build-time definitions.
struct Options {
  int calls = 2000;
  int warmup = 100;
  // Shifted left by 20 for the transfers, so 256 becomes 268435456 bytes.
  std::size_t bodyMiB = 256;
  int runs = 3;
  std::string library = ZORAPI_BENCH_LIBRARY;
  std::string server = ZORAPI_BENCH_SERVER;
  int headRounds = 400;
  // Empty means every section runs.
  std::string only;  // comma-separated sections; empty for all

  // Both lists are wrapped in commas, so a section matches only as a whole item: with
  // "login,heads", "heads" matches and "head" does not.
  bool Wants(const std::string& section) const {
    return only.empty() || ("," + only + ",").find("," + section + ",") != std::string::npos;
  }
};

// Every flag takes exactly one value, so a trailing flag without one, or any unknown flag, fails
// the parse.
bool ParseOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) return false;
    const char* v = argv[++i];
    // atoi and strtoull read a non-numeric value as 0; the final check rejects that for calls,
    // runs and body size, but not for warmup or head rounds.
    if (a == "--calls") o.calls = std::atoi(v);
    else if (a == "--warmup") o.warmup = std::atoi(v);
    else if (a == "--body-mib") o.bodyMiB = std::strtoull(v, nullptr, 10);
    else if (a == "--runs") o.runs = std::atoi(v);
    else if (a == "--library") o.library = v;
    else if (a == "--server") o.server = v;
    else if (a == "--only") o.only = v;
    else if (a == "--head-rounds") o.headRounds = std::atoi(v);
    else return false;
  }
  return o.calls > 0 && o.runs > 0 && o.bodyMiB > 0;
}

// Absent when either side is absent or the divisor is zero, so a missing measurement never becomes
// a ratio.
std::optional<double> Ratio(std::optional<double> a, std::optional<double> b) {
  if (!a || !b || *b == 0) return std::nullopt;
  return *a / *b;
}

std::optional<double> MedianMicros(const LatencySamples& s) {
  if (s.seconds.empty()) return std::nullopt;
  return Median(s.seconds) * 1e6;
}

// The 0.99 quantile of wall time, in microseconds.
std::optional<double> P99Micros(const LatencySamples& s) {
  if (s.seconds.empty()) return std::nullopt;
  return Quantile(s.seconds, 0.99) * 1e6;
}

std::optional<double> MedianOf(const std::vector<double>& v, double scale = 1) {
  if (v.empty()) return std::nullopt;
  return Median(v) * scale;
}

// An absent value gives an absent verdict rather than a pass or a fail.
std::optional<bool> AtMost(std::optional<double> value, double limit) {
  if (!value) return std::nullopt;
  return *value <= limit;
}

void LatencyRows(Report& report, const LatencyResult& r, int calls) {
  report.Section("1. identifySynonyms per call, fresh connection each (" + std::to_string(calls) +
                 " calls each, interleaved)");
  // With the library's side absent, an empty sample set makes each of its figures absent.
  const LatencySamples none;
  const LatencySamples& ours = r.ours ? *r.ours : none;
  const auto oursMedian = MedianMicros(ours), curlMedian = MedianMicros(r.curl), floorMedian = MedianMicros(r.floor);
  const auto vsCurl = Ratio(oursMedian, curlMedian), vsFloor = Ratio(oursMedian, floorMedian);
  // Goal: the library's median is at most 0.90 of libcurl's; 90 us against 100 us gives 0.90x and
  // passes.
  report.Add({"median (us)", Fixed(oursMedian, 1), Fixed(curlMedian, 1), Fixed(floorMedian, 1),
              "ours/curl " + Times(vsCurl), "<= 0.90x libcurl", Verdict(AtMost(vsCurl, 0.9))});
  // Rows with an empty label add another ratio to the row above.
  report.Add({"", "", "", "", "ours/floor " + Times(vsFloor), "<= 1.25x floor", Verdict(AtMost(vsFloor, 1.25))});
  report.Add({"", "", "", "", "curl/floor " + Times(Ratio(curlMedian, floorMedian)), "", ""});
  const auto oursP99 = P99Micros(ours), curlP99 = P99Micros(r.curl), floorP99 = P99Micros(r.floor);
  report.Add({"p99 (us)", Fixed(oursP99, 1), Fixed(curlP99, 1), Fixed(floorP99, 1),
              "ours/curl " + Times(Ratio(oursP99, curlP99)), "", ""});
  const auto oursCpu = MedianOf(ours.cpuSeconds, 1e6), curlCpu = MedianOf(r.curl.cpuSeconds, 1e6),
             floorCpu = MedianOf(r.floor.cpuSeconds, 1e6);
  const auto cpuVsFloor = Ratio(oursCpu, floorCpu);
  // The CPU goal compares against the floor: 15 us against 10 us gives 1.50x, which still passes.
  report.Add({"CPU of the calling thread, median (us)", Fixed(oursCpu, 1), Fixed(curlCpu, 1), Fixed(floorCpu, 1),
              "ours/floor " + Times(cpuVsFloor), "<= 1.50x floor", Verdict(AtMost(cpuVsFloor, 1.5))});
  report.Add({"", "", "", "", "ours/curl " + Times(Ratio(oursCpu, curlCpu)), "", ""});
  // Counts are whole numbers, so they print without decimals.
  report.Add({"heap allocations per call, median", Fixed(MedianOf(ours.allocations), 0),
              Fixed(MedianOf(r.curl.allocations), 0), Fixed(MedianOf(r.floor.allocations), 0), "", "", ""});
  report.Add({"system calls per call, calling thread, median", Fixed(MedianOf(ours.systemCalls), 0),
              Fixed(MedianOf(r.curl.systemCalls), 0), Fixed(MedianOf(r.floor.systemCalls), 0), "", "", ""});
  report.Add({"  on other threads during a call, median", Fixed(MedianOf(ours.otherThreadCalls), 0),
              Fixed(MedianOf(r.curl.otherThreadCalls), 0), Fixed(MedianOf(r.floor.otherThreadCalls), 0), "", "", ""});
  // n/a when the library's side never joined, as distinct from a count of 0.
  report.Add({"failed calls", r.ours ? std::to_string(ours.failures) : "n/a", std::to_string(r.curl.failures),
              std::to_string(r.floor.failures), "", "", ""});
  for (const OperationCounts& o : r.operations) {
    const auto allocations = MedianOf(o.samples.allocations), systemCalls = MedianOf(o.samples.systemCalls);
    // An operation that ever gave a wrong result misses, whatever its counts.
    report.Add({o.name + ": allocations per call", Fixed(allocations, 0), "", "", "", "<= 30",
                o.resultRight ? Verdict(AtMost(allocations, 30)) : "MISS (wrong result)"});
    report.Add({o.name + ": system calls per call", Fixed(systemCalls, 0), "", "", "", "<= 10",
                o.resultRight ? Verdict(AtMost(systemCalls, 10)) : "MISS (wrong result)"});
  }
}

// The system calls of one call, in order, for each side.
void CallNotes(Report& report, const LatencyResult& r) {
  report.Note("system calls of one call on the calling thread, in order (counted by the bench's own definitions");
  report.Note("of the C library's socket and descriptor functions, which every library in the process reaches):");
  if (r.ours) report.Note("   ours (identifySynonyms): " + r.ours->lastCalls);
  for (const OperationCounts& o : r.operations)
    if (o.name != "identifySynonyms") report.Note("   ours (" + o.name + "): " + o.samples.lastCalls);
  report.Note("   libcurl: " + r.curl.lastCalls);
  report.Note("   floor: " + r.floor.lastCalls);
}

void ThroughputRows(Report& report, const ThroughputResult& r, std::size_t bodyMiB) {
  report.Section("2. reply body of " + std::to_string(bodyMiB) + " MiB into memory (best run; each run a fresh process)");
  // Peak resident memory may exceed the body by 32 MiB, so a 256 MiB body allows 288.
  const double limitMiB = static_cast<double>(bodyMiB) + 32;
  for (const FramingResult& f : r.framings) {
    // A side is absent when its run failed; its error, if any, goes into a note below.
    const std::optional<double> ours = f.ours ? std::optional(f.ours->mbPerSecond) : std::nullopt;
    const std::optional<double> curl = f.curl ? std::optional(f.curl->mbPerSecond) : std::nullopt;
    const std::optional<double> floor = f.floor ? std::optional(f.floor->mbPerSecond) : std::nullopt;
    const auto ratio = Ratio(ours, curl);
    report.Add({std::string(FramingName(f.framing)) + ": MB/s", Fixed(ours, 0), Fixed(curl, 0), Fixed(floor, 0),
                "ours/curl " + Times(ratio), ">= 1.10x libcurl",
                Verdict(ratio ? std::optional(*ratio >= 1.1) : std::nullopt)});
    const std::optional<double> oursPeak = f.ours ? std::optional(f.ours->peakMiB) : std::nullopt;
    const std::optional<double> curlPeak = f.curl ? std::optional(f.curl->peakMiB) : std::nullopt;
    const std::optional<double> floorPeak = f.floor ? std::optional(f.floor->peakMiB) : std::nullopt;
    report.Add({std::string(FramingName(f.framing)) + ": peak RSS (MiB)", Fixed(oursPeak, 1), Fixed(curlPeak, 1),
                Fixed(floorPeak, 1),
                "ours/curl " + Times(Ratio(oursPeak, curlPeak)), "<= " + Fixed(limitMiB, 0) + " MiB",
                Verdict(oursPeak ? std::optional(*oursPeak <= limitMiB) : std::nullopt)});
    if (!f.ours && !f.oursError.empty()) report.Note("   " + std::string(FramingName(f.framing)) + ", ours: " + f.oursError);
    if (!f.curl && !f.curlError.empty()) report.Note("   " + std::string(FramingName(f.framing)) + ", libcurl: " + f.curlError);
    if (!f.floor && !f.floorError.empty()) report.Note("   " + std::string(FramingName(f.framing)) + ", floor: " + f.floorError);
  }
  // The memory that libcurl's run in the first framing held before its transfer stands for the
  // process's starting size.
  if (!r.framings.empty() && r.framings.front().curl)
    report.Note("   a run's process holds " + Fixed(r.framings.front().curl->startMiB, 1) +
                " MiB before its transfer (program and libraries)");
}

// Rows of a growth measurement: the figure per size and the step ratio next
// to the bound the goal allows for it.
void GrowthRows(Report& report, const std::string& what, const std::string& unit, double scale,
                const std::vector<SizedCost>& costs, double (*model)(double), const std::string& modelName,
                bool judged, bool withCurl = false) {
  // A step may exceed the model's step by half again: from 10 to 100 cookies, n log n predicts
  // 100·log2 100 / (10·log2 10) = 20x, so up to 30x passes.
  constexpr double kSlack = 1.5;
  for (std::size_t i = 0; i < costs.size(); ++i) {
    const SizedCost& c = costs[i];
    // Whole sizes print without decimals and fractional ones with two, as in 10 and 1.25.
    Row row{what + " " + Fixed(c.size, c.size == std::floor(c.size) ? 0 : 2) + " (" + unit + ")",
            Fixed(c.seconds ? std::optional(*c.seconds * scale) : std::nullopt, 2),
            withCurl ? Fixed(c.curlSeconds ? std::optional(*c.curlSeconds * scale) : std::nullopt, 2) : "",
            "", "", "", ""};
    // The first size has no predecessor and so no step.
    if (i > 0) {
      const SizedCost& p = costs[i - 1];
      const double bound = model(c.size) / model(p.size);
      const auto step = Ratio(c.seconds, p.seconds);
      row.ratio = "step " + Times(step) + " (" + modelName + " " + Times(bound) + ")";
      // Series that are not judged show the step and the model's bound but no goal or verdict.
      if (judged) {
        row.goal = "<= " + Fixed(kSlack, 1) + " x " + modelName + " step";
        row.result = Verdict(step ? std::optional(*step <= kSlack * bound) : std::nullopt);
      }
    }
    report.Add(row);
  }
}

// The models enter only as ratios between consecutive sizes.
double NLogN(double n) { return n * std::log2(n); }
double Linear(double n) { return n; }

// Prints the machine, the libcurl version, the server's port and the library path ahead of the
// table.
void Header(const Options& o, int port) {
  utsname u{};
  uname(&u);
  std::printf("zorapi bench: Release build, %ld cores online, %s %s, %s\n", sysconf(_SC_NPROCESSORS_ONLN), u.sysname,
              u.release, curl_version());
  std::printf("server: bench_server on 127.0.0.1:%d (epoll, one thread, pre-built replies)\n", port);
  std::printf("library: %s\n\n", o.library.c_str());
}

void CookieRows(Report& report) {
  // Only the series with distinct creation times is judged; equal times are shown beside it for
  // comparison.
  GrowthRows(report, "GenerateClientCookies, cookies", "us", 1e6,
             CookieGeneration({10, 100, 1000, 10000}, true, 0.25), NLogN, "n log n", true);
  GrowthRows(report, "  same, equal creation times, cookies", "us", 1e6,
             CookieGeneration({10, 100, 1000, 10000}, false, 0.25), NLogN, "n log n", false);
}

void LoginRows(Report& report) {
  const std::vector<double> mib{1.25, 2.5, 5, 10};
  // Both matching series are judged against linear growth; the decoding that precedes them is
  // shown but not judged.
  GrowthRows(report, "login match (cold cache), MiB", "ms", 1e3, LoginMatching(mib, false, 15), Linear, "linear",
             true);
  GrowthRows(report, "  same, near misses all through, MiB", "ms", 1e3, LoginMatching(mib, true, 15), Linear,
             "linear", true);
  GrowthRows(report, "  strict UTF-8 decoding before it, MiB", "ms", 1e3, LoginDecoding(mib, 15), Linear,
             "linear", false);
}

void HeadRows(Report& report, const ServerProcess& server, int rounds, std::vector<std::string>& cpuNotes) {
  // The server share covers the live POSTs only, because it is read before the in-memory parsing
  // runs.
  const CpuShare cpu(server);
  // A head of 0 extra lines gives the baseline, and 255 reaches the client's header-line limit.
  const std::vector<SizedCost> heads = HeadReading(server.Port(), {0, 32, 64, 128, 255}, rounds);
  cpuNotes.push_back("heads " + Fixed(cpu.Percent(), 0) + "%");
  GrowthRows(report, "head reading, in memory, lines", "us", 1e6, HeadParsing({32, 64, 128, 255}, 0.25), Linear,
             "linear", true);
  for (const SizedCost& c : heads) {
    const auto ours = c.seconds ? std::optional(*c.seconds * 1e6) : std::nullopt;
    const auto curl = c.curlSeconds ? std::optional(*c.curlSeconds * 1e6) : std::nullopt;
    report.Add({"  whole POST, head of " + Fixed(c.size, 0) + " extra lines (us)", Fixed(ours, 1), Fixed(curl, 1), "",
                "ours/curl " + Times(Ratio(ours, curl)), "", ""});
  }
}

int RunAll(const Options& o) {
  // libcurl's global setup comes before any client is made.
  curl_global_init(CURL_GLOBAL_DEFAULT);
  const auto begin = Clock::now();
  // The server runs for the whole function, and every section uses its port.
  ServerProcess server(o.server, o.bodyMiB);
  Header(o, server.Port());
  Report report;
  std::vector<std::string> cpuNotes, wireNotes;
  std::optional<LatencyResult> latency;

  if (o.Wants("latency")) {
    // The library is loaded only for this section; if it fails to load, libcurl and the floor are
    // still measured.
    const OursExports ours(o.library, server.Port());
    if (!ours.Loaded()) report.Note("ours: cannot load the library: " + ours.LoadError());
    latency = RunLatency(server, ours, o.calls, o.warmup);
    LatencyRows(report, *latency, o.calls);
    cpuNotes.push_back("latency " + Fixed(latency->serverCpuPercent, 0) + "%");
    wireNotes = latency->wireNotes;
  }
  if (o.Wants("transfers")) {
    // Each transfer runs in a fresh process started from this executable; the body size goes in as
    // bytes.
    const ThroughputResult throughput = RunThroughput("/proc/self/exe", server, o.bodyMiB << 20, o.runs);
    ThroughputRows(report, throughput, o.bodyMiB);
    cpuNotes.push_back("transfers " + Fixed(throughput.serverCpuPercent, 0) + "%");
  }
  // One heading covers the three growth parts and appears if any of them is wanted.
  if (o.Wants("cookies") || o.Wants("login") || o.Wants("heads")) report.Section("3. cost growth (time per call)");
  if (o.Wants("cookies")) CookieRows(report);
  if (o.Wants("login")) LoginRows(report);
  if (o.Wants("heads")) HeadRows(report, server, o.headRounds, cpuNotes);

  std::string cpu = "server CPU (share of one core):";
  for (const std::string& n : cpuNotes) cpu += " " + n;
  report.Note(cpu);
  if (!wireNotes.empty()) report.Note("wire check:");
  for (const std::string& n : wireNotes) report.Note("   " + n);
  // The call lists come last, and only when latency ran.
  if (latency) CallNotes(report, *latency);
  report.Note("total " + Fixed(SecondsSince(begin), 1) + " s");
  report.Print();
  curl_global_cleanup();
  return 0;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  using namespace bench;
  // A child started for one transfer: a side, a framing, then an int and an unsigned number passed
  // to ThroughputChild; a bad side or framing exits with 2.
  if (argc == 6 && std::string(argv[1]) == "--throughput-child") {
    Side side;
    Framing framing;
    if (!ParseSide(argv[2], side) || !ParseFraming(argv[3], framing)) return 2;
    curl_global_init(CURL_GLOBAL_DEFAULT);
    return ThroughputChild(side, framing, std::atoi(argv[4]), std::strtoull(argv[5], nullptr, 10));
  }
  Options options;
  // Bad options print the usage and exit with 2.
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: zorapi_bench [--calls N] [--warmup N] [--body-mib N] [--runs N] [--library PATH] "
                 "[--server PATH] [--only latency,transfers,cookies,login,heads] [--head-rounds N]\n");
    return 2;
  }
  // An exception escaping any section ends the run with status 1 and its message.
  try {
    return RunAll(options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zorapi_bench: %s\n", e.what());
    return 1;
  }
}
