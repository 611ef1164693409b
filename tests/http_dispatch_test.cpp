// The status dispatch on a scripted stream: what each status does with the
// body and the caller's stream, the text of an error reply in its charset,
// redirections, challenges, the ignore list and replies to HEAD.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "api/new_httpcli.h"
#include "core/text.h"
#include "http/http_exceptions.h"
#include "support/http_replies.h"
#include "support/stream_client.h"
#include "transport/transport_exceptions.h"

namespace zorapi {
namespace {

using test::BytesOf;
using test::kServiceURL;
using test::LengthReply;
using test::Reply;
using test::StreamEnd;
using test::StreamReply;

// Tests what the HTTP client does with each reply status, using the StreamClientTest fixture,
// whose Script queues replies on a scripted stream (FStream) that FClient reads. PostFields and
// PerformRequest send a request; the tests then check the exception code, the caller's stream and
// the error text. The error text is decoded by the charset taken from the header, a byte-order
// mark, an XML declaration or the content type. Further tests check the bounded wait for a
// redirection body, the ignore list, replies to HEAD, and the authorization header that a 401 or
// 407 challenge attaches to later requests.
class HttpDispatchTest : public test::StreamClientTest {};

// One reply and what the client makes of it.
struct StatusCase {
  // Also used as the generated test name, so it must be a valid identifier.
  const char* Name;
  std::string Reply;
  int ErrorCode;            // 0: no exception expected
  std::string Body;         // what the caller's stream holds
  // The error reply's body, decoded to text by its charset; empty when no exception is expected or
  // the status has no body.
  std::u16string ErrorMessage;
};

class StatusDispatchTest : public HttpDispatchTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(StatusDispatchTest, ReplyIsDispatchedByItsStatus) {
  const StatusCase& c = GetParam();
  // The peer keeps its end open: only the reply's own framing ends its body.
  Script({{c.Reply, StreamEnd::Hold}});
  TMemoryStream response;
  // Stays 0 when nothing is raised, which is what ErrorCode 0 expects.
  int code = 0;
  std::u16string errorMessage, message;
  try {
    PostFields(response);
  } catch (const EIdHTTPProtocolException& e) {
    code = e.ErrorCode();
    errorMessage = e.ErrorMessage();
    message = e.Message();
  }
  EXPECT_EQ(code, c.ErrorCode);
  EXPECT_EQ(BytesOf(response), c.Body);
  EXPECT_EQ(errorMessage, c.ErrorMessage);
  if (code) {
    // The status line of the final head.
    const std::size_t last = c.Reply.rfind("HTTP/1.1");
    // Takes the text from that "HTTP/1.1" up to its CRLF, e.g. "HTTP/1.1 500 Oops" after a 100
    // Continue, so an interim head never supplies the message.
    EXPECT_EQ(message, AsciiToText(c.Reply.substr(last, c.Reply.find("\r\n", last) - last)));
  }
  // No reply here changes the protocol version the client reports.
  EXPECT_EQ(FClient->ProtocolVersion(), pv1_1);
  // Every scripted peer holds its end open, so a closed connection can only come from the client
  // itself.
  EXPECT_FALSE(FStream->ConnectionOpen()) << "the reply did not ask to keep the connection";
  EXPECT_TRUE(FStream->Waits().empty()) << "the client waited for a body no status of these has";
}

// One byte that must be read as ISO-8859-1 to become U+00E9, as the expected message shows.
const std::string kHtml500 = "<html>caf\xE9</html>";

// 2xx bodies reach the caller's stream. 204, 304 and a final 1xx read no body despite
// Content-Length. Other non-2xx statuses raise their code, with the body only in ErrorMessage. 100
// Continue is skipped, and a status line with no number raises -1. A header charset, a byte-order
// mark, an XML declaration that overrides the header, and text/html without a parameter select the
// decoding.
INSTANTIATE_TEST_SUITE_P(
    Statuses, StatusDispatchTest,
    ::testing::Values(
        StatusCase{"ok", LengthReply("HTTP/1.1 200 OK", "hello"), 0, "hello", u""},
        StatusCase{"created", LengthReply("HTTP/1.1 201 Created", "made"), 0, "made", u""},
        StatusCase{"upper2xx", LengthReply("HTTP/1.1 299 Odd", "odd"), 0, "odd", u""},
        StatusCase{"noContent", Reply("HTTP/1.1 204 No Content", {"Content-Length: 5"}, "junk!"), 0, "", u""},
        StatusCase{"continueThenOk",
                   Reply("HTTP/1.1 100 Continue", {}) + LengthReply("HTTP/1.1 200 OK", "after"), 0, "after", u""},
        StatusCase{"continueThenError",
                   Reply("HTTP/1.1 100 Continue", {}) + LengthReply("HTTP/1.1 500 Oops", "bad"), 500, "", u"bad"},
        StatusCase{"switching", Reply("HTTP/1.1 101 Switching Protocols", {}), 101, "", u""},
        StatusCase{"movedNoLocation", LengthReply("HTTP/1.1 301 Moved", "m"), 301, "", u"m"},
        StatusCase{"found", LengthReply("HTTP/1.1 302 Found", "moved", {"Location: /x"}), 302, "", u"moved"},
        StatusCase{"foundNoLocation", LengthReply("HTTP/1.1 302 Found", "where?"), 302, "", u"where?"},
        StatusCase{"seeOther", LengthReply("HTTP/1.1 303 See Other", "s", {"Location: /y"}), 303, "", u"s"},
        StatusCase{"temporaryRedirect", LengthReply("HTTP/1.1 307 Temporary Redirect", "t", {"Location: /z"}), 307,
                   "", u"t"},
        StatusCase{"notModified", Reply("HTTP/1.1 304 Not Modified", {"Content-Length: 4"}, "body"), 304, "", u""},
        StatusCase{"finalInterimCode", Reply("HTTP/1.1 199 Odd", {"Content-Length: 3"}, "abc"), 199, "", u""},
        StatusCase{"unauthorizedBasic",
                   LengthReply("HTTP/1.1 401 Unauthorized", "who?", {"WWW-Authenticate: Basic realm=x"}), 401, "",
                   u"who?"},
        StatusCase{"unauthorizedUnknownScheme",
                   LengthReply("HTTP/1.1 401 Unauthorized", "no", {"WWW-Authenticate: Bearer x"}), 401, "", u"no"},
        StatusCase{"proxyAuth", LengthReply("HTTP/1.1 407 Proxy", "p", {"Proxy-Authenticate: Basic realm=p"}), 407,
                   "", u"p"},
        StatusCase{"serverErrorLatin1",
                   LengthReply("HTTP/1.1 500 Internal Server Error", kHtml500,
                               {"Content-Type: text/html; charset=iso-8859-1"}),
                   500, "", u"<html>caf\u00E9</html>"},
        StatusCase{"notFoundXmlWithBom",
                   LengthReply("HTTP/1.1 404 Not Found", "\xEF\xBB\xBF<e>\xC3\xA9</e>",
                               {"Content-Type: application/xml"}),
                   404, "", u"<e>\u00E9</e>"},
        StatusCase{"xmlDeclaresItsCharset",
                   LengthReply("HTTP/1.1 500 Oops", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><e>\xE9</e>",
                               {"Content-Type: application/xml; charset=utf-8"}),
                   500, "", u"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><e>\u00E9</e>"},
        // An HTML reply without a charset parameter is ISO-8859-1 by its type.
        StatusCase{"htmlWithoutCharsetReadsAsLatin1",
                   LengthReply("HTTP/1.1 500 Oops", "<p>\xC3\xA9</p>", {"Content-Type: text/html"}), 500, "",
                   u"<p>\u00C3\u00A9</p>"},
        StatusCase{"noStatusNumber", LengthReply("HTTP/1.1 OK", "?"), -1, "", u"?"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(HttpDispatchTest, CharsetOfAnXmlReplyWithoutAStreamIsEmpty) {
  // With no content stream there is no body to look into.
  Script({{LengthReply("HTTP/1.1 200 OK", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r/>",
                       {"Content-Type: application/xml"})}});
  // No source and no response stream are given, so the reply body goes nowhere.
  FClient->PerformRequest(u"POST", kServiceURL, nullptr, nullptr, {});
  // The XML declaration names UTF-8, but with no stream to look into, no charset is found.
  EXPECT_EQ(FClient->ResponseTextCharset(), u"");
}

// The 302 raises, the redirect is counted once, and only one connection is made, so Location is
// never visited.
TEST_F(HttpDispatchTest, RedirectIsNotFollowedButCounted) {
  Script({{LengthReply("HTTP/1.1 302 Found", "", {"Location: http://elsewhere/"})}});
  TMemoryStream response;
  EXPECT_THROW(PostFields(response), EIdHTTPProtocolException);
  EXPECT_EQ(FClient->RedirectCount(), 1);
  EXPECT_EQ(FStream->Connections().size(), 1u);
}

// A 3xx reply without a length may still send a body: the client waits up
// to 5000 ms for it to begin, and reads none when nothing comes.
TEST_F(HttpDispatchTest, RedirectionWaitsBoundedForABodyToBegin) {
  // Waits lists the timeouts, in milliseconds, that the stream saw the client wait for.
  struct Row {
    const char* Name;
    StreamReply Script;
    std::u16string ErrorMessage;
    std::vector<std::int32_t> Waits;
  };
  // A body already sent is read without waiting, whether the peer then closes or not. A held
  // connection with nothing more costs one 5000 ms wait. A closed one or Content-Length: 0 costs
  // none.
  const Row rows[] = {
      {"bodyThenClose", {"HTTP/1.1 302 Found\r\n\r\nlate", StreamEnd::Close}, u"late", {}},
      {"bodyInItsOwnReceive", {"HTTP/1.1 302 Found\r\n\r\nlate", StreamEnd::Close, 22}, u"late", {}},
      {"noBody", {"HTTP/1.1 301 Moved\r\nLocation: /x\r\n\r\n", StreamEnd::Hold}, u"", {5000}},
      {"noBodyAndClosed", {"HTTP/1.1 301 Moved\r\nLocation: /x\r\n\r\n", StreamEnd::Close}, u"", {}},
      {"lengthZeroWaitsForNothing",
       {"HTTP/1.1 302 Found\r\nContent-Length: 0\r\n\r\n", StreamEnd::Hold}, u"", {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    // A fresh stream for each row, so waits and connection state do not carry from one row to the
    // next.
    auto stream = NewComponent<test::ScriptedStream>(std::vector<StreamReply>{r.Script});
    FClient->SetIOHandler(stream.get());
    TMemoryStream response;
    std::u16string errorMessage = u"(none)";
    try {
      PostFields(response);
    } catch (const EIdHTTPProtocolException& e) {
      errorMessage = e.ErrorMessage();
    }
    EXPECT_EQ(errorMessage, r.ErrorMessage);
    EXPECT_EQ(stream->Waits(), r.Waits);
    EXPECT_FALSE(stream->ConnectionOpen());
    // Detaches the stream before it is destroyed at the end of the iteration.
    FClient->SetIOHandler(nullptr);
  }
}

// Each reply says Connection: close, so each request needs its own scripted connection.
TEST_F(HttpDispatchTest, IgnoredStatusRaisesNothingAndKeepsTheStreamEmpty) {
  Script({{LengthReply("HTTP/1.1 404 Not Found", "missing", {"Connection: close"})},
          {LengthReply("HTTP/1.1 404 Not Found", "missing", {"Connection: close"})}});
  TMemoryStream response;
  // The last argument lists statuses to accept silently: 404 raises nothing and sets ResponseCode,
  // yet its body is still kept out of the caller's stream.
  FClient->PerformRequest(u"POST", kServiceURL, nullptr, &response, {500, 404});
  EXPECT_EQ(BytesOf(response), "");
  EXPECT_EQ(FClient->ResponseCode(), 404);
  // Without 404 in the list, the same reply raises again.
  EXPECT_THROW(FClient->PerformRequest(u"POST", kServiceURL, nullptr, &response, {500}), EIdHTTPProtocolException);
  EXPECT_EQ(BytesOf(response), "");
}

// Content-Length, chunked and close-delimited bodies must all be left unread after HEAD, with no
// wait for them.
TEST_F(HttpDispatchTest, ReplyToHeadHasNoBodyWhateverItsFraming) {
  for (const std::string& reply : {Reply("HTTP/1.1 200 OK", {"Content-Length: 5"}, "hello"),
                                   Reply("HTTP/1.1 200 OK", {"Transfer-Encoding: chunked"}, "5\r\nhello\r\n0\r\n\r\n"),
                                   Reply("HTTP/1.1 200 OK", {}, "until close")}) {
    SCOPED_TRACE(reply);
    FStream->Add({reply, StreamEnd::Hold});
    TMemoryStream response;
    FClient->PerformRequest(u"HEAD", kServiceURL, nullptr, &response, {});
    EXPECT_EQ(BytesOf(response), "");
    EXPECT_EQ(FClient->ResponseCode(), 200);
    EXPECT_TRUE(FStream->Waits().empty());
    // The first 24 received bytes are exactly the HEAD request line and its CRLF.
    EXPECT_EQ(FStream->Connections().back().Received.substr(0, 24), "HEAD /api.php HTTP/1.1\r\n");
    // Forces a new connection, so the next framing is read from a fresh scripted reply.
    FClient->Disconnect(true);
  }
}

// A challenge and the header that every later request carries for it.
struct ChallengeCase {
  const char* Name;
  std::string Reply;
  // The retry counters expected after the single challenge.
  int AuthRetries, AuthProxyRetries;
  std::string LaterHeader;  // empty: no authorization header at all
};

class ChallengeTest : public HttpDispatchTest, public ::testing::WithParamInterface<ChallengeCase> {};

// One challenge reply, then two successful ones. The first request has no Authorization header;
// whatever the challenge set up must appear on both later requests.
TEST_P(ChallengeTest, LaterRequestsCarryWhatTheChallengeAttached) {
  const ChallengeCase& c = GetParam();
  Script({{c.Reply}, {LengthReply("HTTP/1.1 200 OK", "")}, {LengthReply("HTTP/1.1 200 OK", "")}});
  TMemoryStream response;
  EXPECT_THROW(PostFields(response), EIdHTTPProtocolException);
  EXPECT_EQ(FClient->AuthRetries(), c.AuthRetries);
  EXPECT_EQ(FClient->AuthProxyRetries(), c.AuthProxyRetries);
  PostFields(response);
  PostFields(response);
  EXPECT_EQ(Sent(0).find("Authorization"), std::string::npos);
  // Indices 1 and 2 are the second and third requests; the trace uses 1-based numbers.
  for (std::size_t i : {1u, 2u}) {
    SCOPED_TRACE("request " + std::to_string(i + 1));
    const std::string& request = Sent(i);
    if (c.LaterHeader.empty()) {
      EXPECT_EQ(request.find("Authorization"), std::string::npos) << request;
    } else {
      // The header is searched with a CRLF on each side, so it must be a whole line of the
      // request.
      EXPECT_NE(request.find("\r\n" + c.LaterHeader + "\r\n"), std::string::npos) << request;
    }
  }
}

// Basic is found even after an unknown scheme and in capitals. An unknown scheme or no challenge
// still counts a retry but attaches nothing. 407 counts proxy retries and uses
// Proxy-Authorization.
INSTANTIATE_TEST_SUITE_P(
    Challenges, ChallengeTest,
    ::testing::Values(
        ChallengeCase{"basic", LengthReply("HTTP/1.1 401 Unauthorized", "", {"WWW-Authenticate: Basic realm=x"}), 1,
                      0, "Authorization: Basic Og=="},
        ChallengeCase{"basicAfterUnknown",
                      LengthReply("HTTP/1.1 401 Unauthorized", "",
                                  {"WWW-Authenticate: Bearer x", "WWW-Authenticate: BASIC realm=x"}),
                      1, 0, "Authorization: Basic Og=="},
        ChallengeCase{"unknownScheme", LengthReply("HTTP/1.1 401 Unauthorized", "", {"WWW-Authenticate: Bearer x"}),
                      1, 0, ""},
        ChallengeCase{"noChallenge", LengthReply("HTTP/1.1 401 Unauthorized", ""), 1, 0, ""},
        ChallengeCase{"proxyBasic",
                      LengthReply("HTTP/1.1 407 Proxy Authentication Required", "",
                                  {"Proxy-Authenticate: Basic realm=p"}),
                      0, 1, "Proxy-Authorization: Basic Og=="},
        ChallengeCase{"proxyUnknownScheme",
                      LengthReply("HTTP/1.1 407 Proxy Authentication Required", "", {"Proxy-Authenticate: Bearer p"}),
                      0, 1, ""}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace zorapi
