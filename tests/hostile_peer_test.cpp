// Hostile servers and hostile host arguments. Whatever the peer sends and
// whatever the host passes in, a call returns (the empty result where it
// fails), the process lives on, the next call on the same client works, and
// no descriptor or thread is left behind. Each row of the table says what
// the call gives and why; the table runs once through the operations on a
// client of their own, row by row, and once through the exports of one
// loaded library, all rows in order on its one shared client.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/login_reply_matcher.h"
#include "api/new_httpcli.h"
#include "api/service_operations.h"
#include "core/text_encoding.h"
#include "support/http_replies.h"
#include "support/loaded_library.h"
#include "support/loopback_peer.h"
#include "support/transport_client.h"

namespace zorapi {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using test::LengthReply;
using test::LoopbackPeer;
using test::PeerScript;
using test::PeerURL;
using test::Reply;

enum class Op { Login, Identify, Replace };

// One call as the host makes it.
struct HostCall {
  Op Operation;
  std::u16string First;   // the user, or the session
  std::u16string Second;  // the password, or the text
};

constexpr std::int32_t kMaxSyns = 3;
constexpr std::int32_t kQuality = 5;
constexpr std::int32_t kShortConnectTimeout = 300;
constexpr std::size_t kTenMiB = 10 * 1024 * 1024;

HostCall LoginCall(std::u16string AUser) { return {Op::Login, std::move(AUser), u"pw"}; }
HostCall IdentifyCall(std::u16string AText) { return {Op::Identify, u"S1", std::move(AText)}; }
HostCall ReplaceCall(std::u16string AText) { return {Op::Replace, u"S1", std::move(AText)}; }

// The last field of each request: once the peer has read it, it has read
// the whole request.
std::string EndOfRequest(Op AOperation) {
  switch (AOperation) {
    case Op::Login:
      return "&password=pw";
    case Op::Identify:
      return "&maxsyns=" + std::to_string(kMaxSyns);
    case Op::Replace:
      return "&quality=" + std::to_string(kQuality);
  }
  return {};
}

// Reads the whole request, then sends AReply (in pieces of APiece bytes,
// ADelay apart, when APiece > 0) and closes.
PeerScript Answer(Op AOperation, std::string AReply, std::size_t APiece = 0, std::chrono::milliseconds ADelay = 0ms) {
  PeerScript s;
  s.ReadUntil(EndOfRequest(AOperation)).Send(std::move(AReply), APiece, ADelay).Close();
  return s;
}

// Reads the whole request, sends APart and resets the connection.
PeerScript AnswerThenReset(Op AOperation, std::string APart) {
  PeerScript s;
  s.ReadUntil(EndOfRequest(AOperation)).Send(std::move(APart)).Reset();
  return s;
}

std::string Ok(std::string_view ABody, const std::vector<std::string>& AExtraHeaders = {}) {
  return LengthReply("HTTP/1.0 200 OK", ABody, AExtraHeaders);
}

std::string Chunked(std::string_view AChunks) {
  return Reply("HTTP/1.1 200 OK", {"Transfer-Encoding: chunked"}, AChunks);
}

// A run of word characters of exactly ALength bytes.
std::string WordRun(std::size_t ALength) {
  static constexpr std::string_view pattern = "abcXYZ0189_";
  std::string run;
  run.reserve(ALength);
  while (run.size() < ALength) run += pattern.substr(0, std::min(pattern.size(), ALength - run.size()));
  return run;
}

using test::Wide;

// What a row sets up: the call, the connections it makes and what it gives.
struct RowSetup {
  HostCall Call = {};
  std::vector<PeerScript> Scripts = {};  // one per connection the call makes, none when it makes none
  std::u16string Expected = {};          // the operation's result; the host reads it up to its first NUL
  std::string RequestHas = {};           // part of the request the operation sends, when checked
  std::string HostRequestHas = {};       // part of the request the export sends, when checked
  bool PeerMayFail = false;              // the client hangs up while the peer still sends
  bool FullBacklog = false;              // the call goes to a listener that never answers
  bool Slow = false;                     // slow under the sanitizers: left out of the exports run
};

struct HostileCase {
  const char* Name;
  const char* Outcome;  // what the call gives, and why
  RowSetup (*Make)();
};

const std::vector<HostileCase>& HostileCases() {
  static const std::vector<HostileCase> cases = {
      {"TrickledReply", "the reply comes whole, one byte every 10 ms: its output",
       [] {
         return RowSetup{.Call = IdentifyCall(u"w"),
                         .Scripts = {Answer(Op::Identify, Ok("<output>slow</output>"), 1, 10ms)},
                         .Expected = u"slow"};
       }},
      {"ClosesWithoutReply", "no status line: \"Connection Closed Gracefully.\", empty",
       [] { return RowSetup{.Call = IdentifyCall(u"w"), .Scripts = {Answer(Op::Identify, "")}, .Expected = u""}; }},
      {"ResetDuringHead", "the read fails with a socket error: empty",
       [] {
         return RowSetup{.Call = IdentifyCall(u"w"),
                         .Scripts = {AnswerThenReset(Op::Identify, "HTTP/1.1 200 OK\r\nContent-Le")},
                         .Expected = u""};
       }},
      {"ResetDuringLengthBody", "the body read fails (and the part read has no whole output): empty",
       [] {
         return RowSetup{
             .Call = IdentifyCall(u"w"),
             .Scripts = {AnswerThenReset(Op::Identify, "HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n<output>part")},
             .Expected = u""};
       }},
      {"ResetAfterWholeReply", "the reply was read whole before the reset: its output",
       [] {
         return RowSetup{.Call = IdentifyCall(u"w"),
                         .Scripts = {AnswerThenReset(Op::Identify, Ok("<output>whole</output>"))},
                         .Expected = u"whole"};
       }},
      {"ResetDuringChunkedBody", "a whole first chunk, then a reset before the last chunk: empty",
       [] {
         return RowSetup{.Call = IdentifyCall(u"w"),
                         .Scripts = {AnswerThenReset(Op::Identify, Chunked("13\r\n<output>ok</output>\r\n"))},
                         .Expected = u""};
       }},
      {"CloseMidChunk", "a chunk cut short by a close is not complete: empty",
       [] {
         return RowSetup{.Call = IdentifyCall(u"w"),
                         .Scripts = {Answer(Op::Identify, Chunked("13\r\n<output>ok"))},
                         .Expected = u""};
       }},
      {"ContentLengthOf9000000000000",
       "nothing is allocated up front for the announced length, and a length body cut short by a close "
       "counts as complete: its output",
       [] {
         return RowSetup{.Call = IdentifyCall(u"w"),
                         .Scripts = {Answer(Op::Identify, Reply("HTTP/1.0 200 OK", {"Content-Length: 9000000000000"},
                                                                "<output>ok</output>"))},
                         .Expected = u"ok"};
       }},
      {"ChunkSizeFfffffff", "a size of 2 GiB or more is refused: \"Chunk size too large: ffffffff\", empty",
       [] {
         return RowSetup{.Call = IdentifyCall(u"w"),
                         .Scripts = {Answer(Op::Identify, Chunked("ffffffff\r\n<output>ok</output>\r\n0\r\n\r\n"))},
                         .Expected = u""};
       }},
      {"ChunkSize7fffffffWithShortBody", "no 2 GiB allocation; the chunk is cut short by the close: empty",
       [] {
         return RowSetup{.Call = IdentifyCall(u"w"),
                         .Scripts = {Answer(Op::Identify, Chunked("7fffffff\r\n<output>ok</output>\r\n"))},
                         .Expected = u""};
       }},
      {"HundredThousandHeaderLines",
       "255 lines are stored, the 256th is dropped, the rest stay on the connection and are read as the "
       "body (no length was among the stored ones): the output after them is found",
       [] {
         std::vector<std::string> headers;
         headers.reserve(100000);
         for (int i = 0; i < 100000; ++i) headers.push_back("X-Filler-" + std::to_string(i) + ": v");
         return RowSetup{.Call = IdentifyCall(u"w"),
                         .Scripts = {Answer(Op::Identify, Reply("HTTP/1.0 200 OK", headers, "<output>ok</output>"))},
                         .Expected = u"ok"};
       }},
      {"MegabyteHeaderLine",
       "\"Max line length exceeded.\" once the line passes 16384 bytes, without buffering the rest: empty",
       [] {
         return RowSetup{
             .Call = IdentifyCall(u"w"),
             .Scripts = {Answer(Op::Identify, Ok("<output>ok</output>", {"X-Long: " + std::string(1024 * 1024, 'a')}))},
             .Expected = u"",
             .PeerMayFail = true};
       }},
      {"TenMiBWordRunAsSession", "the matcher scans once, without recursion: the whole run is the session",
       [] {
         const std::string run = WordRun(kTenMiB);
         return RowSetup{.Call = LoginCall(u"demo"),
                         .Scripts = {Answer(Op::Login, Ok("<success>true</success><session>" + run + "</session>"))},
                         .Expected = Wide(run)};
       }},
      {"TenMiBWordRunUnterminated", "the session never closes: no match, empty",
       [] {
         return RowSetup{.Call = LoginCall(u"demo"),
                         .Scripts = {Answer(Op::Login, Ok("<success>true</success><session>" + WordRun(kTenMiB)))},
                         .Expected = u"",
                         .Slow = true};
       }},
      {"NulInOutput", "the NUL is kept: the output is \"a\\0b\", which the host reads as \"a\"",
       [] {
         return RowSetup{.Call = IdentifyCall(u"w"),
                         .Scripts = {Answer(Op::Identify, Ok("<output>a\0b</output>"s))},
                         .Expected = u"a\0b"s};
       }},
      {"NulBeforeLoginElements", "the matcher reads up to the first NUL: empty",
       [] {
         return RowSetup{.Call = LoginCall(u"demo"),
                         .Scripts = {Answer(Op::Login, Ok("\0<success>true</success><session>S2</session>"s))},
                         .Expected = u""};
       }},
      {"NulInHeaderLine", "a header value with NULs is kept as text and harms nothing: the output",
       [] {
         return RowSetup{.Call = IdentifyCall(u"w"),
                         .Scripts = {Answer(Op::Identify, Ok("<output>ok</output>", {"X-Junk: a\0\0b"s}))},
                         .Expected = u"ok"};
       }},
      {"TruncatedUtf8Sequence", "strict decoding refuses the reply: empty",
       [] {
         return RowSetup{.Call = IdentifyCall(u"w"),
                         .Scripts = {Answer(Op::Identify, Ok("<output>bad \xC3(</output>"))},
                         .Expected = u""};
       }},
      {"EncodedSurrogateInUtf8", "an encoded surrogate is not UTF-8: empty",
       [] {
         return RowSetup{.Call = ReplaceCall(u"w"),
                         .Scripts = {Answer(Op::Replace, Ok("<output>\xED\xA0\x80</output>"))},
                         .Expected = u""};
       }},
      {"LoneHighSurrogateInText", "the form encoding refuses it before any connection: empty",
       [] {
         return RowSetup{.Call = IdentifyCall(u"a\xD800"
                                              u"b"),
                         .Scripts = {},
                         .Expected = u""};
       }},
      {"LoneLowSurrogateInUser", "the form encoding refuses it before any connection: empty",
       [] {
         return RowSetup{.Call = LoginCall(u"\xDC00"
                                           u"x"),
                         .Scripts = {},
                         .Expected = u""};
       }},
      {"EmbeddedNulInText",
       "the operation escapes the NUL as %00; the export reads its argument up to the NUL: the output",
       [] {
         return RowSetup{.Call = IdentifyCall(u"ab\0cd"s),
                         .Scripts = {Answer(Op::Identify, Ok("<output>ok</output>"))},
                         .Expected = u"ok",
                         .RequestHas = "&text=ab%00cd&",
                         .HostRequestHas = "&text=ab&"};
       }},
      {"TenMiBRequestToPeerThatClosesAfterTheHead",
       "sending fails with a reset, or the reply is missing: empty, and no SIGPIPE",
       [] {
         PeerScript s;
         s.ReadUntil("\r\n\r\n").Close();
         return RowSetup{
             .Call = IdentifyCall(std::u16string(kTenMiB, u'a')), .Scripts = {s}, .Expected = u"", .Slow = true};
       }},
      {"TenMiBRequestToPeerThatShutsDownThenCloses",
       "a FIN and then a reset while the body is being sent: empty, and no SIGPIPE",
       [] {
         PeerScript s;
         s.ReadUntil("\r\n\r\n").ReadCount(65536).ShutdownWrite().Sleep(20ms).Close();
         return RowSetup{.Call = ReplaceCall(std::u16string(kTenMiB, u'a')), .Scripts = {s}, .Expected = u""};
       }},
      {"FullAcceptBacklog",
       "\"Connect timed out.\" after the client's short ConnectTimeout: empty (the operations only)",
       [] { return RowSetup{.Call = LoginCall(u"demo"), .Scripts = {}, .Expected = u"", .FullBacklog = true}; }},
  };
  return cases;
}

// The call after each row, on the same client: it must work.
HostCall NextCall() { return IdentifyCall(u"next"); }
PeerScript NextAnswer() { return Answer(Op::Identify, Ok("<output>next</output>")); }
constexpr std::u16string_view kNextResult = u"next";

std::u16string CallOperation(const HostCall& ACall, const FormPost& APost, const std::u16string& AURL,
                             TLoginReplyMatcher& AMatcher) {
  switch (ACall.Operation) {
    case Op::Login:
      return Login(APost, AURL, AMatcher, ACall.First, ACall.Second);
    case Op::Identify:
      return IdentifySynonyms(APost, AURL, ACall.First, ACall.Second, kMaxSyns);
    case Op::Replace:
      return ReplaceEveryonesFavorites(APost, AURL, ACall.First, ACall.Second, kMaxSyns, kQuality);
  }
  return {};
}

// The export's result as the host reads it: up to the first NUL.
std::optional<std::u16string> CallExport(const HostCall& ACall, const test::LibraryExports& AExports) {
  const char16_t* result = nullptr;
  switch (ACall.Operation) {
    case Op::Login:
      result = AExports.zorlogin(ACall.First.c_str(), ACall.Second.c_str());
      break;
    case Op::Identify:
      result = AExports.identifySynonyms(ACall.First.c_str(), ACall.Second.c_str(), kMaxSyns);
      break;
    case Op::Replace:
      result = AExports.replaceEveryonesFavorites(ACall.First.c_str(), ACall.Second.c_str(), kMaxSyns, kQuality);
      break;
  }
  if (result == nullptr) return std::nullopt;
  return std::u16string(result);
}

std::u16string UpToNul(const std::u16string& AText) { return AText.substr(0, AText.find(u'\0')); }

using test::Joined;
using test::Preview;

class HostilePeerTest : public testing::TestWithParam<std::size_t> {};

TEST_P(HostilePeerTest, CallReturnsNextCallWorksNothingLeftOpen) {
  const HostileCase& row = HostileCases()[GetParam()];
  SCOPED_TRACE(row.Outcome);
  const RowSetup setup = row.Make();
  std::vector<PeerScript> scripts = setup.Scripts;
  scripts.push_back(NextAnswer());
  LoopbackPeer peer(std::move(scripts));
  std::optional<test::BacklogFullListener> silent;
  if (setup.FullBacklog) silent.emplace();
  const std::unique_ptr<TNewHttpcli> client(TNewHttpcli::Create(nullptr));
  if (setup.FullBacklog) client->SetConnectTimeout(kShortConnectTimeout);
  TLoginReplyMatcher matcher;
  const FormPost post = [&](const std::u16string& AURL, TStringList& ASource, TMemoryStream& AResponse) {
    client->Post(AURL, &ASource, &AResponse, &UTF8Encoding());
  };
  const int descriptors = test::OpenDescriptors();
  const int threads = test::ThreadCount();

  const std::u16string url = PeerURL(setup.FullBacklog ? silent->Port() : peer.Port());
  const std::u16string result = CallOperation(setup.Call, post, url, matcher);
  EXPECT_TRUE(result == setup.Expected) << Preview(result) << ", expected " << Preview(setup.Expected);
  EXPECT_FALSE(client->IOHandler() && client->IOHandler()->Opened()) << "the call left its connection open";

  // Still alive; the same client goes on working.
  EXPECT_EQ(CallOperation(NextCall(), post, PeerURL(peer.Port()), matcher), kNextResult);
  ASSERT_TRUE(peer.WaitDone());
  EXPECT_EQ(peer.Accepted(), setup.Scripts.size() + 1) << "connections made";
  if (!setup.RequestHas.empty()) {
    EXPECT_NE(peer.Received(0).find(setup.RequestHas), std::string::npos) << peer.Received(0).substr(0, 400);
  }
  if (!setup.PeerMayFail) {
    EXPECT_TRUE(peer.Errors().empty()) << Joined(peer.Errors());
  }
  EXPECT_TRUE(test::Eventually([&] { return test::OpenDescriptors() == descriptors; }))
      << test::OpenDescriptors() << " descriptors open, " << descriptors << " before";
  EXPECT_TRUE(test::Eventually([&] { return test::ThreadCount() == threads; }))
      << test::ThreadCount() << " threads, " << threads << " before";
}

INSTANTIATE_TEST_SUITE_P(Matrix, HostilePeerTest, testing::Range<std::size_t>(0, HostileCases().size()),
                         [](const testing::TestParamInfo<std::size_t>& AInfo) {
                           return std::string(HostileCases()[AInfo.param].Name);
                         });

// The same rows through the exports of the loaded library, in order, on its
// one shared client: what a failed row leaves in the client must not harm
// the rows after it. The full-backlog row is left out (the library's
// endpoint and connect limit are fixed at load), and so are the slow rows
// whose twin stays in (the other 10 MiB request, the other 10 MiB run).
TEST(HostilePeerExportsTest, EveryRowThroughTheExportsOfOneLoadedLibrary) {
  std::vector<RowSetup> setups;
  std::vector<const char*> names;
  std::vector<std::size_t> firstConnection;
  std::vector<PeerScript> scripts;
  for (const HostileCase& row : HostileCases()) {
    RowSetup setup = row.Make();
    if (setup.FullBacklog || setup.Slow) continue;
    firstConnection.push_back(scripts.size());
    scripts.insert(scripts.end(), setup.Scripts.begin(), setup.Scripts.end());
    scripts.push_back(NextAnswer());
    names.push_back(row.Name);
    setups.push_back(std::move(setup));
  }
  const std::size_t connections = scripts.size();
  LoopbackPeer peer(std::move(scripts));
  test::LibraryExports exports;
  std::string whyNot;
  ASSERT_TRUE(test::LoadLibraryExports(test::LoopbackEndpoint(peer.Port()), exports, whyNot)) << whyNot;
  const int descriptors = test::OpenDescriptors();
  const int threads = test::ThreadCount();

  for (std::size_t i = 0; i < setups.size(); ++i) {
    const RowSetup& setup = setups[i];
    SCOPED_TRACE(names[i]);
    const std::optional<std::u16string> result = CallExport(setup.Call, exports);
    ASSERT_TRUE(result.has_value()) << "a null result";
    EXPECT_TRUE(*result == UpToNul(setup.Expected)) << Preview(*result);
    const std::optional<std::u16string> next = CallExport(NextCall(), exports);
    ASSERT_TRUE(next.has_value()) << "a null result";
    EXPECT_EQ(*next, kNextResult) << "the call after the row";
    if (!setup.HostRequestHas.empty()) {
      EXPECT_NE(peer.Received(firstConnection[i]).find(setup.HostRequestHas), std::string::npos);
    }
    EXPECT_TRUE(test::Eventually([&] { return test::OpenDescriptors() == descriptors; }))
        << test::OpenDescriptors() << " descriptors open, " << descriptors << " before";
    EXPECT_TRUE(test::Eventually([&] { return test::ThreadCount() == threads; }));
  }
  ASSERT_TRUE(peer.WaitDone());
  EXPECT_EQ(peer.Accepted(), connections);
}

// One client of the operations' own, kept across the calls of a test.
class HostilePeerKeepAliveTest : public testing::Test {
 protected:
  std::u16string Call(const HostCall& ACall, const LoopbackPeer& APeer) {
    return CallOperation(ACall, FPost, PeerURL(APeer.Port()), FMatcher);
  }
  bool ConnectionOpen() const { return FClient->IOHandler() && FClient->IOHandler()->Opened(); }
  // Waits (bounded) until the kept connection has something to read: data,
  // or the peer's close or reset.
  bool KeptConnectionReadable() const { return ConnectionOpen() && FClient->IOHandler()->Readable(10000); }

 private:
  const std::unique_ptr<TNewHttpcli> FClient{TNewHttpcli::Create(nullptr)};
  TLoginReplyMatcher FMatcher;
  const FormPost FPost = [this](const std::u16string& AURL, TStringList& ASource, TMemoryStream& AResponse) {
    FClient->Post(AURL, &ASource, &AResponse, &UTF8Encoding());
  };
};

// A reply whose head fails to read must not be kept: its own headers were
// never read, and the "keep-alive" of the reply before it must not keep the
// connection open with the rest of the bad head unread.
TEST_F(HostilePeerKeepAliveTest, FailedHeadAfterAKeepAliveReplyClosesItsConnection) {
  PeerScript kept;
  kept.ReadUntil(EndOfRequest(Op::Identify))
      .Send(Ok("<output>kept</output>", {"Connection: keep-alive"}))
      .ReadUntilClose();
  PeerScript bad;
  bad.ReadUntil(EndOfRequest(Op::Identify))
      .Send("HTTP/1.0 200 OK\r\nX-Long: " + std::string(100000, 'a') + "\r\n\r\n")
      .ReadUntilClose();
  LoopbackPeer peer({kept, bad});
  const int descriptors = test::OpenDescriptors();
  EXPECT_EQ(Call(IdentifyCall(u"w"), peer), u"kept");
  EXPECT_EQ(Call(IdentifyCall(u"w"), peer), u"");
  EXPECT_FALSE(ConnectionOpen()) << "the failed reply's connection is kept";
  EXPECT_TRUE(peer.WaitDone()) << "the peer still waits for the client to close";
  EXPECT_TRUE(test::Eventually([&] { return test::OpenDescriptors() == descriptors; }));
}

// A kept connection that the service later resets (an idle keep-alive
// connection dropped hard) is closed by the next POST; its reset must not
// fail that POST, which goes out on a new connection. The peer resets only
// once the first call has returned with its connection kept: a reset that
// came before the keep-alive decision would drop the connection there.
TEST_F(HostilePeerKeepAliveTest, KeptConnectionResetByThePeerDoesNotFailTheNextCall) {
  PeerScript kept;
  kept.ReadUntil(EndOfRequest(Op::Identify))
      .Send(Ok("<output>kept</output>", {"Connection: keep-alive"}))
      .Hold()
      .Reset();
  LoopbackPeer peer({kept, NextAnswer()});
  const int descriptors = test::OpenDescriptors();
  EXPECT_EQ(Call(IdentifyCall(u"w"), peer), u"kept");
  ASSERT_TRUE(ConnectionOpen()) << "the keep-alive reply's connection was not kept";
  peer.Release();
  ASSERT_TRUE(KeptConnectionReadable()) << "the reset never reached the kept connection";
  EXPECT_EQ(peer.Errors(), std::vector<std::string>{});
  EXPECT_EQ(Call(NextCall(), peer), kNextResult);
  EXPECT_FALSE(ConnectionOpen());
  EXPECT_TRUE(peer.WaitDone());
  EXPECT_EQ(peer.Accepted(), 2u);
  EXPECT_TRUE(test::Eventually([&] { return test::OpenDescriptors() == descriptors; }));
}

}  // namespace
}  // namespace zorapi
