// The HTTP client over real loopback sockets: how a request reaches the
// peer (the head in one segment, sends held for the body), connections kept
// and refused, and a close that reaches the client after its reply. The
// request cycle itself is tested without sockets, on a scripted stream
// (http_request_test.cpp and the other http_*_test.cpp files).
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "api/new_httpcli.h"
#include "core/exceptions.h"
#include "core/text.h"
#include "http/http_exceptions.h"
#include "support/helpers.h"
#include "support/http_replies.h"
#include "support/loopback_peer.h"
#include "support/transport_client.h"
#include "transport/io_handler_stack.h"
#include "transport/transport_exceptions.h"

namespace zorapi {
namespace {

using namespace std::chrono_literals;
using test::BytesOf;
using test::LengthReply;
using test::LoopbackPeer;
using test::PeerScript;
using test::PeerURL;
using test::PostHead;
using test::Reply;

// A peer connection that takes a request with a body of ABodyLength bytes
// and answers with AReply.
PeerScript Answer(std::size_t ABodyLength, std::string AReply) {
  PeerScript s;
  s.ReadUntil();
  if (ABodyLength) s.ReadCount(ABodyLength);
  s.Send(std::move(AReply)).Close();
  return s;
}

// A socket handler that connects to the loopback peer whatever host and port
// the client names, and that records the length of every send and whether
// it was said to be followed by more.
class TLoopbackIOHandler : public TIdIOHandlerStack {
 public:
  TLoopbackIOHandler(TComponent* AOwner, std::uint16_t APeerPort) : TIdIOHandlerStack(AOwner), FPeerPort(APeerPort) {}

  std::vector<std::int32_t> Sends;
  std::vector<bool> Held;

 protected:
  void EstablishConnection() override {
    FHost = u"127.0.0.1";
    FPort = FPeerPort;
    FIPVersion = Id_IPv4;
    TIdIOHandlerStack::EstablishConnection();
  }
  std::int32_t SendToSocket(const std::uint8_t* ABuffer, std::int32_t ALength) override {
    Sends.push_back(ALength);
    Held.push_back(MoreFollows());
    return TIdIOHandlerStack::SendToSocket(ABuffer, ALength);
  }

 private:
  std::uint16_t FPeerPort;
};

class HttpClientTest : public ::testing::Test {
 protected:
  HttpClientTest() : FClient(TNewHttpcli::Create(nullptr)) {}

  // POSTs the two worked-example fields and returns the body received.
  void PostFields(const std::u16string& AURL, TMemoryStream& AResponse) {
    TStringList fields;
    fields.Add(u"format=xml");
    fields.Add(u"text=hello world");
    FClient->Post(AURL, &fields, &AResponse, &UTF8Encoding());
  }

  static constexpr std::size_t kFieldsLength = 27;  // "format=xml&text=hello+world"
  std::unique_ptr<TNewHttpcli> FClient;
};

TEST_F(HttpClientTest, FreshClientHasTheFixedSettings) {
  EXPECT_EQ(FClient->ConnectTimeout(), 30000);
  EXPECT_EQ(FClient->ReadTimeout(), -1);
  EXPECT_EQ(FClient->ProtocolVersion(), pv1_1);
  EXPECT_EQ(FClient->HTTPOptions().Bits(), TIdHTTPOptions({hoForceEncodeParams}).Bits());
  EXPECT_FALSE(FClient->HandleRedirects());
  EXPECT_EQ(FClient->RedirectMaximum(), 15);
  EXPECT_EQ(FClient->MaxAuthRetries(), 3);
  EXPECT_EQ(FClient->MaxHeaderLines(), 255);
  EXPECT_TRUE(FClient->AllowCookies());
  EXPECT_EQ(FClient->CookieManager(), nullptr);
  EXPECT_EQ(FClient->IOHandler(), nullptr);
  EXPECT_EQ(FClient->Response().ResponseCode(), -1);
}

TEST_F(HttpClientTest, FirstPostSendsTheExactHeadInOneWriteThenTheBody) {
  LoopbackPeer peer({Answer(kFieldsLength, LengthReply("HTTP/1.1 200 OK", "<output>x</output>"))});
  TMemoryStream response;
  PostFields(PeerURL(peer.Port()), response);
  ASSERT_TRUE(peer.WaitDone());

  const std::string head = PostHead("127.0.0.1:" + std::to_string(peer.Port()), kFieldsLength);
  EXPECT_EQ(peer.Received(0), head + "format=xml&text=hello+world");
  const std::vector<std::string> pieces = peer.Pieces(0);
  ASSERT_FALSE(pieces.empty());
  EXPECT_GE(pieces[0].size(), head.size()) << "the head arrived split";
  EXPECT_EQ(BytesOf(response), "<output>x</output>");
  EXPECT_EQ(FClient->ProtocolVersion(), pv1_1);
}

// The head of a request with a body is said to be followed, so that the
// platform can send both together; the body's sends, and a head without
// body, are not. The sends are the same either way.
struct HeldCase {
  const char* Name;
  std::size_t BodyLength;
  std::vector<bool> Held;
};

class HttpClientHeldSends : public ::testing::TestWithParam<HeldCase> {};

TEST_P(HttpClientHeldSends, OnlyTheHeadBeforeABodyIsHeld) {
  const HeldCase& c = GetParam();
  LoopbackPeer peer({Answer(c.BodyLength, LengthReply("HTTP/1.1 200 OK", "ok"))});
  const std::unique_ptr<TNewHttpcli> client(TNewHttpcli::Create(nullptr));
  const auto handler = NewComponent<TLoopbackIOHandler>(peer.Port());
  client->SetIOHandler(handler.get());
  TMemoryStream source, response;
  const std::string body(c.BodyLength, 'b');
  source.Write(body.data(), body.size());
  client->Post(u"http://192.0.2.1/api.php", &source, &response);
  ASSERT_TRUE(peer.WaitDone());
  EXPECT_EQ(handler->Held, c.Held);
  EXPECT_EQ(handler->Sends.size(), c.Held.size());
  EXPECT_FALSE(handler->MoreFollows());
  EXPECT_EQ(peer.Received(0).substr(peer.Received(0).size() - body.size()), body);
  EXPECT_EQ(BytesOf(response), "ok");
}

INSTANTIATE_TEST_SUITE_P(Bodies, HttpClientHeldSends,
                         ::testing::Values(HeldCase{"Small", 27, {true, false}}, HeldCase{"Empty", 0, {false}},
                                           HeldCase{"ThreeBlocks", 70000, {true, false, false, false}}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(HttpClientTest, KeepAliveReplyStillGivesEachPostItsOwnConnection) {
  const std::string reply = LengthReply("HTTP/1.1 200 OK", "ok", {"Connection: keep-alive"});
  PeerScript keepOpen;
  keepOpen.ReadUntil().ReadCount(kFieldsLength).Send(reply).ReadUntilClose();
  LoopbackPeer peer({keepOpen, Answer(kFieldsLength, reply)});
  TMemoryStream first, second;
  PostFields(PeerURL(peer.Port()), first);
  EXPECT_TRUE(FClient->Connected()) << "a keep-alive reply leaves the connection open";
  PostFields(PeerURL(peer.Port()), second);
  ASSERT_TRUE(peer.WaitDone());
  EXPECT_EQ(peer.Accepted(), 2u);
  EXPECT_EQ(peer.Received(1), PostHead("127.0.0.1:" + std::to_string(peer.Port()), kFieldsLength) + "format=xml&text=hello+world")
      << "Connection and Accept-Encoding are written once each";
  EXPECT_EQ(BytesOf(second), "ok");
}

TEST_F(HttpClientTest, RefusedConnectionReachesTheCallerAndTheNextPostWorks) {
  std::uint16_t closedPort;
  {
    LoopbackPeer probe({});
    closedPort = probe.Port();
  }
  TMemoryStream response;
  try {
    PostFields(PeerURL(closedPort), response);
    FAIL() << "connect to a closed port succeeded";
  } catch (const EIdSocketError& e) {
    EXPECT_EQ(e.LastError(), 10061);
  }
  EXPECT_EQ(FClient->ProtocolVersion(), pv1_1);
  LoopbackPeer peer({Answer(kFieldsLength, LengthReply("HTTP/1.1 200 OK", "fine"))});
  PostFields(PeerURL(peer.Port()), response);
  EXPECT_EQ(BytesOf(response), "fine");
}

TEST(HttpClientSocketTest, PeerThatClosedAfterAKeptReplyIsFoundClosed) {
  PeerScript s;
  s.ReadUntil().Send(Reply("HTTP/1.1 200 OK", {"Connection: keep-alive", "Content-Length: 2"}, "ok")).Close();
  LoopbackPeer peer({s});
  auto client = NewComponent<TIdHTTP>();
  client->SetProtocolVersion(pv1_0);
  TMemoryStream response;
  client->PerformRequest(u"POST", PeerURL(peer.Port()), nullptr, &response, {});
  ASSERT_TRUE(peer.WaitDone());
  // The close may reach the client after its cycle ended, which then kept
  // the connection for the reply's keep-alive; once the close has come, the
  // connection is found closed.
  EXPECT_TRUE(test::Eventually([&] { return !client->Connected(); }));
  EXPECT_FALSE(client->IOHandler()->Opened());
}

}  // namespace
}  // namespace zorapi
