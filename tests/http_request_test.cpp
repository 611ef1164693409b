// The request the HTTP client writes, on a scripted stream: the exact bytes
// and sends of a POST, the target and "Host" taken from the URL, what the
// request object keeps from one POST to the next, and what is refused
// before anything is connected.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "api/new_httpcli.h"
#include "core/exceptions.h"
#include "core/text.h"
#include "http/http_exceptions.h"
#include "support/http_replies.h"
#include "support/stream_client.h"
#include "transport/transport_exceptions.h"

namespace zorapi {
namespace {

using test::BytesOf;
using test::FieldsRequest;
using test::kFieldsBody;
using test::kFieldsLength;
using test::kServiceURL;
using test::LengthReply;
using test::PostHead;
using test::StreamEnd;
using test::StreamOp;
using test::StreamReply;

// Adds nothing to test::StreamClientTest; FClient, FStream, Script, PostFields and Sent, used
// throughout, all come from that base.
class HttpRequestTest : public test::StreamClientTest {};

// The two fields posted as the first request of a client to
// http://192.0.2.1/api.php, then again after the reply set a cookie: the
// head leaves in one send, the body in one send after it, and the cookie
// line comes last.
TEST_F(HttpRequestTest, WorkedExampleLeavesAsTheExactBytes) {
  // The lines add up to 239 bytes: 24 for the request line, then 24, 49, 20, 17, 24, 27 and 52 for
  // the header lines, and 2 for the blank line. The request says HTTP/1.0 yet still asks for
  // keep-alive.
  const std::string head =
      "POST /api.php HTTP/1.0\r\n"
      "Connection: keep-alive\r\n"
      "Content-Type: application/x-www-form-urlencoded\r\n"
      "Content-Length: 27\r\n"
      "Host: 192.0.2.1\r\n"
      "Accept: text/html, */*\r\n"
      "Accept-Encoding: identity\r\n"
      "User-Agent: Mozilla/3.0 (compatible; Zora Library)\r\n"
      "\r\n";
  // Checks the arithmetic the later assertions rely on: 239 is the first send, and 239 + 27 = 266
  // is everything the first connection receives.
  ASSERT_EQ(head.size(), 239u);
  // The body must match the "Content-Length: 27" written into the head.
  ASSERT_EQ(kFieldsBody.size(), kFieldsLength);
  // One reply per connection. The first sets a cookie with a Path attribute, and only its name and
  // value should come back in the second request.
  Script({{LengthReply("HTTP/1.1 200 OK", "a", {"Set-Cookie: lang=en; Path=/"})},
          {LengthReply("HTTP/1.1 200 OK", "b")}});

  // The URL has no port, so Host gives the address alone and Port falls back to 80.
  EXPECT_EQ(PostFields(u"http://192.0.2.1/api.php"), "a");
  EXPECT_EQ(FClient->Host(), u"192.0.2.1");
  EXPECT_EQ(FClient->Port(), 80);
  EXPECT_EQ(PostFields(u"http://192.0.2.1/api.php"), "b");

  // Each POST gets its own connection even though the first reply did not ask to close, as both
  // ClosedByClient checks confirm.
  const auto& connections = FStream->Connections();
  ASSERT_EQ(connections.size(), 2u);
  EXPECT_EQ(connections[0].Host, u"192.0.2.1");
  EXPECT_EQ(connections[0].Port, 80);
  EXPECT_EQ(connections[0].Received, head + kFieldsBody);
  EXPECT_EQ(connections[0].Received.size(), 266u);
  // The head and the body go out as separate sends, in that order.
  EXPECT_EQ(connections[0].Sends, (std::vector<std::int32_t>{239, 27}));
  // Drops the final blank "\r\n" and appends the 17-byte "Cookie: lang=en\r\n" and a new blank
  // line: 239 - 2 + 17 + 2 = 256, which is the first send on the second connection.
  const std::string withCookie = head.substr(0, head.size() - 2) + "Cookie: lang=en\r\n\r\n";
  EXPECT_EQ(connections[1].Received, withCookie + kFieldsBody);
  EXPECT_EQ(connections[1].Sends, (std::vector<std::int32_t>{256, 27}));
  EXPECT_TRUE(connections[0].ClosedByClient);
  EXPECT_TRUE(connections[1].ClosedByClient);
}

// 70000 bytes split into 32768 + 32768 + 4464, so the last block is partial.
TEST_F(HttpRequestTest, BodyLeavesFromItsStartInBlocksOf32768Bytes) {
  std::string body(70000, 'b');
  // Distinct first and last bytes expose any shift or truncation of the body.
  body.front() = 'F';
  body.back() = 'L';
  Script({{LengthReply("HTTP/1.1 200 OK", "ok")}});
  TMemoryStream source, response;
  // The source is left positioned at its end, yet the whole body must still be sent from offset 0.
  source.Write(body.data(), body.size());  // left at its end
  FClient->Post(kServiceURL, &source, &response);
  const std::string& sent = Sent(0);
  // Finds the offset of the blank line and adds 4 to cover the "\r\n\r\n" itself.
  const std::size_t headLength = sent.find("\r\n\r\n") + 4;
  EXPECT_NE(sent.find("\r\nContent-Length: 70000\r\n"), std::string::npos);
  EXPECT_EQ(sent.substr(headLength), body);
  // 70000 - 2 * 32768 = 4464 is the size of the final send.
  EXPECT_EQ(FStream->Connections()[0].Sends,
            (std::vector<std::int32_t>{static_cast<std::int32_t>(headLength), 32768, 32768, 70000 - 2 * 32768}));
  EXPECT_EQ(BytesOf(response), "ok");
}

// An empty field list still writes a head with "Content-Length: 0".
TEST_F(HttpRequestTest, EmptyFieldListSendsContentLengthZeroAndNoBody) {
  Script({{LengthReply("HTTP/1.0 200 OK", "z")}});
  TStringList none;
  TMemoryStream response;
  FClient->Post(kServiceURL, &none, &response, &UTF8Encoding());
  EXPECT_EQ(Sent(0), PostHead("service.test", 0));
  // Only the head is sent, with no second send of zero bytes.
  EXPECT_EQ(FStream->Connections()[0].Sends.size(), 1u) << "an empty body is not sent";
}

// A head whose send fails leaves nothing said to be followed for later
// sends, and the client able to post again.
TEST_F(HttpRequestTest, FailedHeadLeavesLaterSendsUnheld) {
  // The first connection has no reply because its head never gets out; the second entry serves the
  // retry.
  Script({{"", StreamEnd::Hold}, {LengthReply("HTTP/1.1 200 OK", "again")}});
  // Makes the first send on the stream fail with socket error 10054.
  FStream->FailNth(StreamOp::Send, 1, test::SocketError(10054));
  try {
    PostFields();
    FAIL() << "the head's send did not fail";
  } catch (const EIdSocketError& e) {
    EXPECT_EQ(e.LastError(), 10054);
  }
  // After the failure, no send may be marked as having more to follow, and write buffering must be
  // off.
  EXPECT_FALSE(FStream->MoreFollows());
  EXPECT_FALSE(FStream->WriteBufferingActive()) << "a head left buffered would go out with the next request";
  // The failed send is not recorded, and the client closes the broken connection itself.
  EXPECT_TRUE(FStream->Connections()[0].Sends.empty());
  EXPECT_TRUE(FStream->Connections()[0].ClosedByClient);
  EXPECT_EQ(PostFields(), "again");
  // The retry's bytes equal a fresh request, so nothing from the failed head leaked into it.
  EXPECT_EQ(Sent(1), FieldsRequest());
}

// One URL and what the request for it carries; no URL here reaches the
// network.
struct TargetCase {
  // Gives each instantiated case its test name, through the generator at the end of
  // INSTANTIATE_TEST_SUITE_P.
  const char* Name;
  std::u16string URL;
  std::string RequestLine;
  std::string Host;
  std::uint16_t Port;  // the port the client connects to
  // Expected for both the request and the client, and decided by whether the host is written in
  // brackets.
  TIdIPVersion IPVersion;
};

class RequestTargetTest : public HttpRequestTest, public ::testing::WithParamInterface<TargetCase> {};

// The reply is empty, so only the request and the resulting connection are checked.
TEST_P(RequestTargetTest, TargetAndHostComeFromTheURL) {
  const TargetCase& c = GetParam();
  Script({{LengthReply("HTTP/1.1 200 OK", "")}});
  TStringList none;
  TMemoryStream response;
  FClient->Post(c.URL, &none, &response, &UTF8Encoding());
  const std::string& sent = Sent(0);
  // Takes the request line, which is everything up to the first CRLF.
  EXPECT_EQ(sent.substr(0, sent.find("\r\n")), c.RequestLine);
  EXPECT_NE(sent.find("\r\nHost: " + c.Host + "\r\n"), std::string::npos) << sent;
  // No Authorization header is expected, even for the case with credentials in the URL.
  EXPECT_EQ(sent.find("Authorization"), std::string::npos);
  EXPECT_EQ(FClient->Port(), c.Port);
  EXPECT_EQ(FStream->Connections()[0].Port, c.Port);
  EXPECT_EQ(FClient->Request().IPVersion(), c.IPVersion);
  EXPECT_EQ(FClient->IPVersion(), c.IPVersion);
}

// Port text that is not exactly "80" is kept in Host as written, while the connection goes to the
// parsed port or to 80. An IPv6 host loses its brackets in Host.
INSTANTIATE_TEST_SUITE_P(
    URLs, RequestTargetTest,
    ::testing::Values(
        TargetCase{"noPort", u"http://192.0.2.1/api.php", "POST /api.php HTTP/1.0", "192.0.2.1", 80, Id_IPv4},
        TargetCase{"port80Written", u"http://192.0.2.1:80/api.php", "POST /api.php HTTP/1.0", "192.0.2.1", 80,
                   Id_IPv4},
        // The text differs from "80", so it shows; the connection still goes to 80.
        TargetCase{"port080", u"http://192.0.2.1:080/api.php", "POST /api.php HTTP/1.0", "192.0.2.1:080", 80,
                   Id_IPv4},
        TargetCase{"portInHexadecimal", u"http://192.0.2.1:0x50/api.php", "POST /api.php HTTP/1.0",
                   "192.0.2.1:0x50", 80, Id_IPv4},
        // A port beyond 16 bits is no port at all, not the port of its low bits.
        TargetCase{"portOutOfRange", u"http://192.0.2.1:65616/api.php", "POST /api.php HTTP/1.0",
                   "192.0.2.1:65616", 80, Id_IPv4},
        TargetCase{"otherPortAndFragment", u"http://192.0.2.1:8080/a/b.php#frag", "POST /a/b.php HTTP/1.0",
                   "192.0.2.1:8080", 8080, Id_IPv4},
        TargetCase{"queryTakesTheFragment", u"http://192.0.2.1:8080/a/b.php?q=1#frag",
                   "POST /a/b.php?q=1#frag HTTP/1.0", "192.0.2.1:8080", 8080, Id_IPv4},
        TargetCase{"schemeAndPortIgnoringCase", u"HTTP://Service.Example:80/api.php", "POST /api.php HTTP/1.0",
                   "Service.Example", 80, Id_IPv4},
        TargetCase{"bracketedIPv6", u"http://[2001:db8::1]/x", "POST /x HTTP/1.0", "2001:db8::1", 80, Id_IPv6},
        TargetCase{"bracketedIPv6WithPort", u"http://[2001:db8::1]:8080/x", "POST /x HTTP/1.0", "2001:db8::1:8080",
                   8080, Id_IPv6},
        TargetCase{"backslashesOfThePath", u"http://192.0.2.1\\dir\\api.php", "POST /dir/api.php HTTP/1.0",
                   "192.0.2.1", 80, Id_IPv4},
        // Sent as written, except that what ASCII cannot hold becomes "?".
        TargetCase{"unencodedPath", u"http://192.0.2.1/a%20b c/\u00E9.php", "POST /a%20b c/?.php HTTP/1.0",
                   "192.0.2.1", 80, Id_IPv4},
        // Credentials go into the request but nothing is sent for them.
        TargetCase{"credentials", u"http://u:p@192.0.2.1/api.php", "POST /api.php HTTP/1.0", "192.0.2.1", 80,
                   Id_IPv4}),
    [](const auto& info) { return std::string(info.param.Name); });

// The user and password from the URL land in both the request object and the parsed URL.
TEST_F(HttpRequestTest, CredentialsOfTheURLGoIntoTheRequest) {
  Script({{LengthReply("HTTP/1.1 200 OK", "")}});
  TStringList none;
  TMemoryStream response;
  FClient->Post(u"http://u:p@192.0.2.1/api.php", &none, &response, &UTF8Encoding());
  EXPECT_EQ(FClient->Request().Username(), u"u");
  EXPECT_EQ(FClient->Request().Password(), u"p");
  EXPECT_EQ(FClient->URL().Username(), u"u");
}

// Each request goes to its own URL, also when the one before went
// elsewhere, and back; the first connection is not taken for the third.
TEST_F(HttpRequestTest, CallsToOtherURLsGoWhereEachSays) {
  // Three replies, one for each of the three connections.
  Script({{LengthReply("HTTP/1.0 200 OK", "a1")},
          {LengthReply("HTTP/1.0 200 OK", "b")},
          {LengthReply("HTTP/1.0 200 OK", "a2")}});
  // The middle URL differs in both host and port, and the third returns to the first.
  const std::u16string urls[] = {kServiceURL, u"http://other.test:8080/other/b.php", kServiceURL};
  std::string bodies;
  // The space after each body keeps the order visible and would show an empty body.
  for (const std::u16string& url : urls) bodies += PostFields(url) + " ";
  EXPECT_EQ(bodies, "a1 b a2 ");
  const auto& connections = FStream->Connections();
  ASSERT_EQ(connections.size(), 3u);
  EXPECT_EQ(connections[1].Host, u"other.test");
  EXPECT_EQ(connections[1].Port, 8080);
  // 31 bytes cover the 28-byte request line plus "Con", so the Connection header has to follow it
  // directly.
  EXPECT_EQ(connections[1].Received.substr(0, 31), "POST /other/b.php HTTP/1.0\r\nCon");
  EXPECT_NE(connections[1].Received.find("\r\nHost: other.test:8080\r\n"), std::string::npos);
  EXPECT_EQ(connections[2].Host, u"service.test");
  // The third request is byte-for-byte the standard one, with nothing carried over from
  // other.test.
  EXPECT_EQ(connections[2].Received, FieldsRequest());
}

// The query takes everything after "?", the fragment included; a port
// written with a leading zero differs from the plain text and shows in
// "Host".
TEST_F(HttpRequestTest, UrlTargetAndHostValue) {
  // Two POSTs, each on its own connection.
  Script({{LengthReply("HTTP/1.0 200 OK", "")}, {LengthReply("HTTP/1.0 200 OK", "")}});
  TMemoryStream r1, r2;
  TStringList none;
  FClient->Post(u"http://service.test:8080/a/b.php#frag", &none, &r1, &UTF8Encoding());
  FClient->Post(u"http://service.test:08080/a/b.php?q=1#frag", &none, &r2, &UTF8Encoding());
  // 24 is the length of "POST /a/b.php HTTP/1.0\r\n"; the fragment is dropped when there is no
  // query.
  EXPECT_EQ(Sent(0).substr(0, 24), "POST /a/b.php HTTP/1.0\r\n");
  EXPECT_NE(Sent(0).find("\r\nHost: service.test:8080\r\n"), std::string::npos);
  // 33 is the length of that request line, with "#frag" kept as part of the query.
  EXPECT_EQ(Sent(1).substr(0, 33), "POST /a/b.php?q=1#frag HTTP/1.0\r\n");
  EXPECT_NE(Sent(1).find("\r\nHost: service.test:08080\r\n"), std::string::npos);
  // "08080" is kept as text in Host but is still parsed as port 8080 for the connection.
  EXPECT_EQ(FStream->Connections()[1].Port, 8080);
}

// Both heads equal the standard request, so the second POST does not repeat Connection or
// Accept-Encoding lines left on the request object.
TEST_F(HttpRequestTest, SecondPostWritesConnectionAndAcceptEncodingOnce) {
  Script({{LengthReply("HTTP/1.1 200 OK", "1")}, {LengthReply("HTTP/1.1 200 OK", "2")}});
  PostFields();
  PostFields();
  EXPECT_EQ(Sent(0), FieldsRequest());
  EXPECT_EQ(Sent(1), FieldsRequest());
}

TEST(HttpClientFormTest, FormPostReplacesOnlyAnEmptyOrHtmlContentType) {
  struct Row {
    std::u16string Before, After;
  };
  // An empty type, an HTML type in any case or with parameters, and even a type that only starts
  // with "text/html" are all replaced; any other type is kept.
  const Row rows[] = {{u"", u"application/x-www-form-urlencoded"},
                      {u"TEXT/HTML; level=1", u"application/x-www-form-urlencoded"},
                      {u"text/html-sandboxed", u"application/x-www-form-urlencoded"},
                      {u"application/json", u"application/json"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(TextToAscii(r.Before));
    // A fresh client for each row keeps one row's content type from carrying into the next.
    const std::unique_ptr<TNewHttpcli> client(TNewHttpcli::Create(nullptr));
    const auto stream = NewComponent<test::ScriptedStream>(
        std::vector<StreamReply>{{LengthReply("HTTP/1.1 200 OK", "")}});
    client->SetIOHandler(stream.get());
    client->Request().SetContentType(r.Before);
    TStringList fields;
    fields.Add(u"a=b");
    TMemoryStream response;
    client->Post(kServiceURL, &fields, &response, &UTF8Encoding());
    EXPECT_EQ(client->Request().ContentType(), r.After);
    const std::string& sent = stream->Connections().at(0).Received;
    // The header actually sent matches the type stored on the request.
    EXPECT_NE(sent.find("\r\nContent-Type: " + TextToAscii(r.After)), std::string::npos) << sent;
  }
}

// The lone U+DC00 makes UTF-8 encoding fail, and that error escapes Post unchanged.
TEST_F(HttpRequestTest, LoneSurrogateFailsTheCallBeforeAnyConnect) {
  TStringList fields;
  fields.Add(u"format=xml");
  fields.Add(u"text=ab\xDC00");
  TMemoryStream response;
  try {
    FClient->Post(kServiceURL, &fields, &response, &UTF8Encoding());
    FAIL() << "a lone low surrogate was encoded";
  } catch (const EArgumentException& e) {
    EXPECT_EQ(e.Message(),
              u"Low surrogate char without a preceding high surrogate char at index: 3. "
              u"Check that the string is encoded properly");
  }
  // Encoding happens before connecting, so the stream saw no operation at all.
  EXPECT_EQ(FStream->Operations(), 0) << "nothing was to be connected";
  // The failed call leaves the client's protocol version as it was, at pv1_1.
  EXPECT_EQ(FClient->ProtocolVersion(), pv1_1);
}

TEST_F(HttpRequestTest, RefusedSchemesAndPortsRaiseBeforeAnyConnect) {
  TMemoryStream response;
  TStringList none;
  try {
    // https is refused on the client that has the scripted handler.
    FClient->Post(u"https://service.test/api.php", &none, &response, &UTF8Encoding());
    FAIL() << "https was accepted";
  } catch (const EIdIOHandlerPropInvalid& e) {
    EXPECT_EQ(e.Message(), u"IOHandler value is not valid");
  }
  auto fresh = std::unique_ptr<TNewHttpcli>(TNewHttpcli::Create(nullptr));
  try {
    // A client with no handler is used for ftp, which has no default port here.
    fresh->Post(u"ftp://service.test/api.php", &none, &response, &UTF8Encoding());
    FAIL() << "ftp without a port was accepted";
  } catch (const EIdUnknownProtocol& e) {
    EXPECT_EQ(e.Message(), u"Unknown Protocol");
  }
  EXPECT_EQ(FStream->Operations(), 0);
  // Refusing ftp did not create a handler on the fresh client.
  EXPECT_EQ(fresh->IOHandler(), nullptr) << "nothing was to be connected";
  EXPECT_EQ(FClient->ProtocolVersion(), pv1_1);
  EXPECT_EQ(fresh->ProtocolVersion(), pv1_1);
}

}  // namespace
}  // namespace zorapi
