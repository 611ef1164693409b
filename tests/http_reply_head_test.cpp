// The head of a reply, on a scripted stream: the status line and what the
// response record makes of it, the header lines and their limit, interim
// 100 heads, and whether the connection stays open after the reply.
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

class HttpReplyHeadTest : public test::StreamClientTest {};

TEST(HttpResponseTest, StatusLineGivesCodeAndVersion) {
  struct Row {
    std::u16string Line;
    std::int32_t Code;
    TIdHTTPProtocolVersion Version;
  };
  const Row rows[] = {
      {u"HTTP/1.1 200 OK", 200, pv1_1},       {u"HTTP/1.0 404 Not Found", 404, pv1_0},
      {u"HTTP/1.1 200", 200, pv1_1},          {u"HTTP/1.1  302  Found", 302, pv1_1},
      {u"HTTP/1.1", -1, pv1_1},               {u"HTTP/1.1 OK", -1, pv1_1},
      {u"", -1, pv1_0},                       {u"HTTP/2 200", 200, pv1_0},
      {u"XXXXX1.1 200 OK", 200, pv1_1},       {u"http/1.1 0x1F x", 31, pv1_1},
  };
  auto client = NewComponent<TIdHTTP>();
  for (const Row& r : rows) {
    SCOPED_TRACE(TextToAscii(r.Line));
    client->Response().SetResponseText(r.Line);
    EXPECT_EQ(client->Response().ResponseCode(), r.Code);
    EXPECT_EQ(client->Response().ResponseVersion(), r.Version);
  }
}

// The headers' part of the keep-alive decision, on the record alone: the
// client's version decides, and the values are compared whole.
TEST(HttpResponseTest, HeadersKeepAliveByTheClientsVersion) {
  struct Row {
    TIdHTTPProtocolVersion Version;
    std::u16string Connection, ProxyConnection;
    bool Keep;
  };
  const Row rows[] = {
      {pv1_0, u"Keep-Alive", u"", true},         {pv1_0, u" keep-alive ", u"", true},
      {pv1_0, u"", u"", false},                  {pv1_0, u"close", u"", false},
      {pv1_0, u"keep-alive, Upgrade", u"", false}, {pv1_0, u"", u"keep-alive", true},
      {pv1_1, u"", u"", true},                   {pv1_1, u"Close", u"", false},
      {pv1_1, u"", u"close", false},             {pv1_1, u"close, Upgrade", u"", true},
  };
  auto client = NewComponent<TIdHTTP>();
  TIdHTTPResponse& response = client->Response();
  for (const Row& r : rows) {
    SCOPED_TRACE("version 1." + std::to_string(r.Version) + ", Connection \"" + TextToAscii(r.Connection) +
                 "\", Proxy-Connection \"" + TextToAscii(r.ProxyConnection) + "\"");
    response.SetConnection(r.Connection);
    response.SetProxyConnection(r.ProxyConnection);
    EXPECT_EQ(response.HeadersKeepAlive(r.Version), r.Keep);
  }
}

// The whole decision at the end of a call, with a peer that keeps its end
// open, so that only the headers decide.
struct KeepAliveCase {
  const char* Name;
  TIdHTTPProtocolVersion Version;
  std::vector<std::string> Headers;
  bool Keep;
};

class KeepAliveTest : public HttpReplyHeadTest, public ::testing::WithParamInterface<KeepAliveCase> {};

TEST_P(KeepAliveTest, ConnectionStaysOnlyWhenTheHeadersSaySo) {
  const KeepAliveCase& c = GetParam();
  std::vector<std::string> headers = c.Headers;
  headers.push_back("Content-Length: 0");
  Script({{Reply("HTTP/1.1 200 OK", headers, ""), StreamEnd::Hold}});
  // The verbs other than POST run the cycle at the client's own version.
  FClient->SetProtocolVersion(c.Version);
  TMemoryStream response;
  FClient->PerformRequest(u"POST", kServiceURL, nullptr, &response, {});
  EXPECT_EQ(FClient->Response().KeepAlive(), c.Keep);
  EXPECT_EQ(FStream->ConnectionOpen(), c.Keep);
  EXPECT_EQ(FClient->Connected(), c.Keep);
}

INSTANTIATE_TEST_SUITE_P(
    Headers, KeepAliveTest,
    ::testing::Values(KeepAliveCase{"v10KeepAlive", pv1_0, {"Connection: Keep-Alive"}, true},
                      KeepAliveCase{"v10NoHeader", pv1_0, {}, false},
                      KeepAliveCase{"v10Close", pv1_0, {"Connection: close"}, false},
                      KeepAliveCase{"v10KeepAliveInAList", pv1_0, {"Connection: keep-alive, Upgrade"}, false},
                      KeepAliveCase{"v10ProxyKeepAlive", pv1_0, {"Proxy-Connection: keep-alive"}, true},
                      KeepAliveCase{"v11NoHeader", pv1_1, {}, true},
                      KeepAliveCase{"v11Close", pv1_1, {"Connection: Close"}, false},
                      KeepAliveCase{"v11ProxyClose", pv1_1, {"Proxy-Connection: close"}, false}),
    [](const auto& info) { return std::string(info.param.Name); });

// A peer that has closed after its reply is not kept, whatever the reply
// said; the close is noticed at the end of the call, without raising.
TEST_F(HttpReplyHeadTest, PeerThatClosedAfterTheReplyIsNotKeptWhateverItsHeaders) {
  for (const StreamEnd end : {StreamEnd::Close, StreamEnd::Reset}) {
    SCOPED_TRACE(end == StreamEnd::Close ? "closed" : "reset");
    auto stream = NewComponent<test::ScriptedStream>(std::vector<StreamReply>{
        {Reply("HTTP/1.1 200 OK", {"Connection: keep-alive", "Content-Length: 2"}, "ok"), end}});
    auto client = NewComponent<TIdHTTP>();
    client->SetIOHandler(stream.get());
    client->SetProtocolVersion(pv1_0);
    TMemoryStream response;
    client->PerformRequest(u"POST", kServiceURL, nullptr, &response, {});
    EXPECT_EQ(BytesOf(response), "ok");
    EXPECT_FALSE(client->Response().KeepAlive());
    EXPECT_FALSE(stream->ConnectionOpen());
    EXPECT_FALSE(client->Connected());
  }
}

// A reply whose headers do not keep the connection is not looked at for a
// close at all: the decision costs no receive.
TEST_F(HttpReplyHeadTest, HeadersThatCloseCostNoLookAtTheConnection) {
  Script({{LengthReply("HTTP/1.1 200 OK", "ok", {"Connection: close"}), StreamEnd::Hold}});
  PostFields();
  const int receives = FStream->Count(test::StreamOp::Receive);
  EXPECT_EQ(receives, 1) << "the reply came in one receive, and nothing more was asked";
  EXPECT_FALSE(FStream->ConnectionOpen());
}

// A reply that keeps the connection leaves it open after the call; the
// next POST still closes it before writing anything, and goes out on a new
// connection.
TEST_F(HttpReplyHeadTest, KeepAliveReplyStillGivesEachPostItsOwnConnection) {
  const std::string reply = LengthReply("HTTP/1.1 200 OK", "ok", {"Connection: keep-alive"});
  Script({{reply, StreamEnd::Hold}, {reply, StreamEnd::Hold}});
  PostFields();
  EXPECT_TRUE(FClient->Response().KeepAlive());
  EXPECT_TRUE(FStream->ConnectionOpen()) << "a keep-alive reply leaves the connection open";
  EXPECT_EQ(PostFields(), "ok");
  const auto& connections = FStream->Connections();
  ASSERT_EQ(connections.size(), 2u);
  EXPECT_TRUE(connections[0].ClosedByClient);
  EXPECT_EQ(connections[0].Received, test::FieldsRequest()) << "nothing of the second request went to the first";
  EXPECT_EQ(connections[1].Received, test::FieldsRequest());
}

// A reply that does not keep the connection closes it at the end of the
// call, and the client is told so once per call.
TEST_F(HttpReplyHeadTest, ClosingAfterAReplyNotifiesOncePerCall) {
  const std::string reply = LengthReply("HTTP/1.1 200 OK", "ok", {"Connection: close"});
  Script({{reply, StreamEnd::Hold}, {reply}});
  int notified = 0;
  FClient->SetOnDisconnected([&](TIdComponent*) { ++notified; });
  for (int call = 1; call <= 2; ++call) {
    SCOPED_TRACE("call " + std::to_string(call));
    PostFields();
    EXPECT_FALSE(FStream->ConnectionOpen());
    EXPECT_EQ(notified, call);
  }
}

// The head of a reply replaces every line and field of the head before,
// whatever that one held.
TEST_F(HttpReplyHeadTest, SecondReplyHeadHoldsOnlyItsOwnLines) {
  Script({{Reply("HTTP/1.0 200 A long status text",
                 {"Location: http://elsewhere.example/x", "Server: first-server/1.0",
                  "X-Trace: a-long-trace-value-0123456789", "Content-Type: text/plain; charset=utf-8",
                  "Content-Length: 2"},
                 "ok")},
          {Reply("HTTP/1.0 200 OK", {"X-B: 2", "Content-Length: 1"}, "k")}});
  PostFields();
  EXPECT_EQ(FClient->Response().Location(), u"http://elsewhere.example/x");
  EXPECT_EQ(PostFields(), "k");
  const TIdHTTPResponse& response = FClient->Response();
  EXPECT_EQ(response.ResponseText(), u"HTTP/1.0 200 OK");
  EXPECT_EQ(response.RawHeaders().Lines(), (std::vector<std::u16string>{u"X-B: 2", u"Content-Length: 1"}));
  EXPECT_EQ(response.Location(), u"");
  EXPECT_EQ(response.Server(), u"");
  EXPECT_EQ(response.ContentType(), u"");
  EXPECT_EQ(response.ContentLength(), 1);
}

TEST_F(HttpReplyHeadTest, AtMost255HeaderLinesAreStored) {
  std::vector<std::string> headers;
  for (int i = 1; i <= 300; ++i) headers.push_back("X-H" + std::to_string(i) + ": " + std::to_string(i));
  Script({{Reply("HTTP/1.1 200 OK", headers, "body")}});
  const std::string body = PostFields();
  const TIdHeaderList& raw = FClient->Response().RawHeaders();
  EXPECT_EQ(raw.Count(), 255);
  EXPECT_EQ(raw.ValueOfName(u"X-H255"), u"255");
  EXPECT_EQ(raw.ValueOfName(u"X-H256"), u"");
  // No length and no chunking: what followed the dropped line is the body.
  std::string rest;
  for (int i = 257; i <= 300; ++i) rest += "X-H" + std::to_string(i) + ": " + std::to_string(i) + "\r\n";
  EXPECT_EQ(body, rest + "\r\nbody");
}

TEST_F(HttpReplyHeadTest, CloseAtALineBoundaryEndsTheHead) {
  Script({{"HTTP/1.1 200 OK\r\nX-A: 1\r\n"}});
  PostFields();
  EXPECT_EQ(FClient->Response().RawHeaders().ValueOfName(u"X-A"), u"1");
  EXPECT_EQ(FClient->ResponseCode(), 200);
  EXPECT_FALSE(FStream->ConnectionOpen());
}

TEST_F(HttpReplyHeadTest, CloseBeforeTheStatusLineRaises) {
  Script({{""}, {"HTTP/1.1 200"}});
  TMemoryStream response;
  EXPECT_THROW(PostFields(response), EIdConnClosedGracefully);
  // A status line cut by the close raises the same.
  EXPECT_THROW(PostFields(response), EIdConnClosedGracefully);
  EXPECT_FALSE(FStream->ConnectionOpen());
  EXPECT_EQ(FClient->ProtocolVersion(), pv1_1);
}

// The reply's lines may arrive a few bytes at a time: the head is the same.
TEST_F(HttpReplyHeadTest, HeadInSmallPiecesReadsTheSame) {
  const std::string reply = LengthReply("HTTP/1.1 200 OK", "<output>x</output>",
                                        {"Content-Type: text/xml", "X-Long: " + std::string(3000, 'v')});
  for (std::size_t piece : {1u, 2u, 7u, 4096u}) {
    SCOPED_TRACE("pieces of " + std::to_string(piece));
    auto stream = NewComponent<test::ScriptedStream>(std::vector<StreamReply>{{reply, StreamEnd::Close, piece}});
    const std::unique_ptr<TNewHttpcli> client(TNewHttpcli::Create(nullptr));
    client->SetIOHandler(stream.get());
    TStringList none;
    TMemoryStream response;
    client->Post(kServiceURL, &none, &response, &UTF8Encoding());
    EXPECT_EQ(BytesOf(response), "<output>x</output>");
    EXPECT_EQ(client->Response().RawHeaders().Count(), 3);
    EXPECT_EQ(client->Response().ContentType(), u"text/xml");
  }
}

TEST_F(HttpReplyHeadTest, InterimHeadGivesItsCookiesButNotItsHeaders) {
  Script({{Reply("HTTP/1.1 100 Continue", {"Set-Cookie: early=1", "X-Interim: 1"}) +
           LengthReply("HTTP/1.1 200 OK", "done", {"Set-Cookie: late=2", "X-Final: 2"})},
          {LengthReply("HTTP/1.1 200 OK", "")}});
  EXPECT_EQ(PostFields(), "done");
  EXPECT_EQ(FClient->ResponseText(), u"HTTP/1.1 200 OK");
  EXPECT_EQ(FClient->Response().RawHeaders().ValueOfName(u"X-Interim"), u"");
  EXPECT_EQ(FClient->Response().RawHeaders().ValueOfName(u"X-Final"), u"2");
  PostFields();
  EXPECT_NE(Sent(1).find("early=1"), std::string::npos) << Sent(1);
  EXPECT_NE(Sent(1).find("late=2"), std::string::npos) << Sent(1);
}

}  // namespace
}  // namespace zorapi
