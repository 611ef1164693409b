/*
 * Measures how the library's internal pieces scale with input size. It times building a Cookie
 * header from a growing store, decoding and matching login replies of several MiB, and parsing
 * reply heads of many lines from an in-memory buffer. It also times whole POSTs with such heads
 * against libcurl. Each function builds its input once per size, times the operation through the
 * stats helpers and returns one SizedCost per size. The first four functions leave a size's time
 * absent when any timed call gave a wrong result; HeadReading alone talks to the running server.
 */
#include "bench/growth.h"

#include <memory>
#include <string>

#include "api/login_reply_matcher.h"
#include "api/service_operations.h"
#include "bench/curl_client.h"
#include "bench/ours_internal.h"
#include "bench/stats.h"
#include "bench/wire.h"
#include "core/component.h"
#include "core/datetime.h"
#include "core/text.h"
#include "core/string_list.h"
#include "core/utf8.h"
#include "http/cookie_manager.h"
#include "http/header_records.h"
#include "http/uri.h"
#include "transport/io_handler.h"

namespace bench {
namespace {

// What GenerateClientCookies writes into; only the "Cookie" line matters.
struct CookieLine {
  // Each AddValue call overwrites the previous pair rather than appending, so the line keeps only
  // the last pair written.
  std::u16string name, value;
  void AddValue(std::u16string_view n, std::u16string_view v) {
    name.assign(n);
    value.assign(v);
  }
};

// Fills a fresh manager's store with count host-only cookies for the target's host and path "/",
// so each of them goes with a request to target; cookie 7 is "pref7" with value "v7x7".
std::unique_ptr<zorapi::TIdCookieManager> ManagerWith(int count, bool distinctTimes, const zorapi::TIdURI& target) {
  std::unique_ptr<zorapi::TIdCookieManager> manager(
      zorapi::ComponentFactory::Build<zorapi::TIdCookieManager>(nullptr));
  zorapi::TIdCookies& store = *manager->CookieCollection();
  // A fixed base time, so every run builds the same creation times.
  zorapi::TDateTime base = 0;
  zorapi::TryEncodeDate(2026, 12, 10, base);
  for (int i = 0; i < count; ++i) {
    const std::u16string n = zorapi::IntToText(i);
    zorapi::TIdCookie* cookie = store.Add();
    cookie->SetCookieName(u"pref" + n);
    cookie->SetValue(u"v" + n + u"x" + n);
    cookie->SetDomain(target.Host());
    cookie->SetHostOnly(true);
    cookie->SetPath(u"/");
    // One millisecond apart, in order of arrival.
    const zorapi::TDateTime created = distinctTimes ? base + i / 86400000.0 : base;
    cookie->SetCreatedAt(created);
    cookie->SetLastAccessed(created);
    store.AddCookie(cookie, &target, false);
  }
  return manager;
}

// A login reply of about `bytes` bytes with the match at its end.
std::string LoginReply(std::size_t bytes, bool nearMisses) {
  // The reply grows by whole pieces while it plus the closing piece stays short of bytes, so it
  // ends less than one piece over; the reserve covers that overshoot.
  static constexpr std::string_view kFiller = "<item lang=\"en\">r\xC3\xA9sum\xC3\xA9 of the quick brown fox</item>\n";
  // Each near miss carries the session with an extra "-", so only the closing piece has exactly
  // the value LoginMatching checks for.
  static constexpr std::string_view kNearMiss = "<success>true</success><session>a1b2c3d4e5f6-</session>\n";
  static constexpr std::string_view kEnd = "<success>true</success><session>a1b2c3d4e5f6</session></response>\n";
  const std::string_view piece = nearMisses ? kNearMiss : kFiller;
  std::string reply = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<response>\n";
  reply.reserve(bytes + piece.size() + kEnd.size());
  while (reply.size() + kEnd.size() < bytes) reply += piece;
  reply += kEnd;
  return reply;
}

// Fractions truncate to whole bytes; 1.25 MiB gives 1310720 bytes.
std::size_t MiBBytes(double mib) { return static_cast<std::size_t>(mib * 1024 * 1024); }

}  // namespace

std::vector<SizedCost> CookieGeneration(const std::vector<int>& counts, bool distinctTimes, double budget) {
  const zorapi::TIdURI target(u"http://127.0.0.1:8080/api.php");
  std::vector<SizedCost> costs;
  for (int n : counts) {
    const auto manager = ManagerWith(n, distinctTimes, target);
    CookieLine line;
    bool complete = true;
    const double seconds = SecondsPerCall(
        [&] {
          manager->GenerateClientCookies(target, false, line);
          // One empty cookie value in any timed call voids the time for this size.
          complete = complete && !line.value.empty();
        },
        budget, distinctTimes ? 9 : 3);
    costs.push_back({static_cast<double>(n), complete ? std::optional(seconds) : std::nullopt, {}});
  }
  return costs;
}

std::vector<SizedCost> LoginDecoding(const std::vector<double>& mib, int reps) {
  std::vector<SizedCost> costs;
  for (double m : mib) {
    const std::string reply = LoginReply(MiBBytes(m), false);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(reply.data());
    bool ok = true;
    const double seconds =
        ColdSecondsPerCall([&] { ok = ok && zorapi::DecodeUtf8Strict(bytes, reply.size()).has_value(); }, reps);
    costs.push_back({m, ok ? std::optional(seconds) : std::nullopt, {}});
  }
  return costs;
}

std::vector<SizedCost> LoginMatching(const std::vector<double>& mib, bool nearMisses, int reps) {
  std::vector<SizedCost> costs;
  // One matcher serves every size and every rep.
  zorapi::TLoginReplyMatcher matcher;
  for (double m : mib) {
    const std::string reply = LoginReply(MiBBytes(m), nearMisses);
    // Decoded once, outside the timing, so only the match is measured.
    const std::u16string text = *zorapi::DecodeUtf8Strict(reinterpret_cast<const std::uint8_t*>(reply.data()),
                                                          reply.size());
    bool ok = true;
    const double seconds =
        ColdSecondsPerCall([&] { ok = ok && zorapi::SessionFromReply(matcher, text) == u"a1b2c3d4e5f6"; }, reps);
    costs.push_back({m, ok ? std::optional(seconds) : std::nullopt, {}});
  }
  return costs;
}

std::vector<SizedCost> HeadParsing(const std::vector<int>& lines, double budget) {
  // The same limit the client keeps; lines beyond it stay in the buffer.
  constexpr int kMaxHeaderLines = 255;
  const std::unique_ptr<zorapi::TIdIOHandler> io(zorapi::TIdIOHandler::MakeDefaultIOHandler(nullptr));
  zorapi::TIdResponseHeaderInfo response(nullptr);
  std::vector<SizedCost> costs;
  for (int n : lines) {
    const std::string all = HeadOfLines(n, 0);
    const std::string head = all.substr(all.find("\r\n") + 2);  // the status line is read before
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(head.data());
    bool ok = true;
    const double seconds = SecondsPerCall(
        [&] {
          // Each timed call refills the buffer with the same head and clears it at the end, so
          // every call parses from the same start.
          io->InputBuffer()->Write(bytes, static_cast<std::int32_t>(head.size()));
          zorapi::TIdHeaderList& raw = response.RawHeaders();
          raw.Clear();
          int count = 0;
          // Reading stops at the empty line that ends the head or at the limit, whichever comes
          // first.
          for (std::u16string line = io->ReadLn(); !line.empty() && count < kMaxHeaderLines; line = io->ReadLn()) {
            raw.Add(std::move(line));
            ++count;
          }
          response.ReadHeaders();
          zorapi::TStringList cookies;
          raw.Extract(u"Set-Cookie", &cookies);
          io->InputBuffer()->Clear();
          // With the limit reached, the later lines (Content-Length among them) stay unread.
          ok = ok && (n + 3 > kMaxHeaderLines || response.ContentLength() == 0);
        },
        budget);
    costs.push_back({static_cast<double>(n), ok ? std::optional(seconds) : std::nullopt, {}});
  }
  return costs;
}

std::vector<SizedCost> HeadReading(int port, const std::vector<int>& lines, int rounds) {
  OursInternal ours(port);
  CurlClient curl(port);
  zorapi::TMemoryStream probe;
  // One probe POST decides whether the library's client works; without it, only libcurl is timed.
  bool oursWorks = ours.Post("/head/0", probe);

  std::vector<std::vector<double>> oursTimes(lines.size()), curlTimes(lines.size());
  auto target = [](int n) { return "/head/" + std::to_string(n); };
  for (int r = 0; r < rounds; ++r) {
    for (std::size_t k = 0; k < lines.size(); ++k) {
      // Each round starts at a different size; with three sizes, round 1 visits 1, 2, 0.
      const std::size_t i = (k + static_cast<std::size_t>(r)) % lines.size();
      if (oursWorks) {
        zorapi::TMemoryStream stream;
        const auto start = Clock::now();
        // A failed post adds no sample, so the median covers successful posts only.
        if (ours.Post(target(lines[i]), stream)) oursTimes[i].push_back(SecondsSince(start));
      }
      const auto start = Clock::now();
      if (curl.Post(target(lines[i]), "format=xml")) curlTimes[i].push_back(SecondsSince(start));
    }
  }
  std::vector<SizedCost> costs;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SizedCost c{static_cast<double>(lines[i]), {}, {}};
    // A size with no successful post keeps its time absent.
    if (oursWorks && !oursTimes[i].empty()) c.seconds = Median(oursTimes[i]);
    if (!curlTimes[i].empty()) c.curlSeconds = Median(curlTimes[i]);
    costs.push_back(c);
  }
  return costs;
}

}  // namespace bench
