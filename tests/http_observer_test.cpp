// The HTTP client's observer: what it is told matches what crossed the
// wire, and a client with one sends exactly the bytes of a client without.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "api/new_httpcli.h"
#include "api/service_operations.h"
#include "core/text.h"
#include "core/utf8.h"
#include "http/http_exceptions.h"
#include "http/http_observer.h"
#include "support/http_replies.h"
#include "support/loopback_peer.h"
#include "transport/transport_exceptions.h"

namespace zorapi {
namespace {

using test::LengthReply;
using test::LoopbackPeer;
using test::PeerScript;
using test::PeerURL;

std::string Ascii(std::u16string_view AText) { return TextToAscii(AText); }

// Every notification, as text: the head and body as they would be on the
// wire, the reply heads and body sizes.
class TRecordingObserver : public TIdHTTPObserver {
 public:
  std::vector<std::string> Events;
  std::string Sent;  // request head and body, as written

  void Connecting(const std::u16string& AHost, TIdPort APort) override {
    Events.push_back("connecting " + Ascii(AHost) + ":" + std::to_string(APort));
  }
  void Connected() override { Events.push_back("connected"); }
  void RequestHeadSent(const std::u16string& ARequestLine, const TIdHeaderList& AHeaderLines) override {
    Events.push_back("head");
    Sent += Ascii(ARequestLine) + "\r\n";
    for (int i = 0; i < AHeaderLines.Count(); ++i)
      if (!AHeaderLines[i].empty()) Sent += Ascii(AHeaderLines[i]) + "\r\n";
    Sent += "\r\n";
  }
  void RequestBodySent(TStream& ABody) override {
    Events.push_back("body");
    const std::int64_t position = ABody.Position();
    ABody.SetPosition(0);
    char block[256];
    for (std::size_t n; (n = ABody.Read(block, sizeof block)) != 0;) Sent.append(block, n);
    ABody.SetPosition(position);
  }
  void ResponseHeadRead(TIdHTTPResponse& AResponse) override {
    std::string head = "reply " + Ascii(AResponse.ResponseText());
    for (int i = 0; i < AResponse.RawHeaders().Count(); ++i) head += " | " + Ascii(AResponse.RawHeaders()[i]);
    Events.push_back(head);
  }
  void ResponseBodyRead(TIdHTTPResponse&, std::int64_t AByteCount) override {
    Events.push_back("reply body " + std::to_string(AByteCount));
  }
};

const std::string kLoginBody = "action=authenticate&format=xml&username=demo&password=s%C3%A9same";
const std::string kSessionXml = "<success>true</success><session>S1</session>";

PeerScript Answer(std::string AReply) {
  PeerScript s;
  s.ReadUntil().ReadCount(kLoginBody.size()).Send(std::move(AReply)).Close();
  return s;
}

// One login through a client of its own, with or without an observer.
TOperationOutcome LoginWith(std::uint16_t APort, TIdHTTPObserver* AObserver) {
  const std::unique_ptr<TNewHttpcli> client(TNewHttpcli::Create(nullptr));
  client->SetObserver(AObserver);
  TLoginReplyMatcher matcher;
  const FormPost post = [&](const std::u16string& AURL, TStringList& ASource, TMemoryStream& AResponse) {
    PostForm(*client, AURL, ASource, AResponse);
  };
  return LoginOutcome(post, PeerURL(APort), matcher, u"demo", u"s\u00E9same");
}

TEST(HttpObserverTest, AnObservedRequestIsTheSameOnTheWireAndItsStepsAreReported) {
  const std::string reply = "HTTP/1.1 100 Continue\r\nX-Interim: 1\r\n\r\n" +
                            LengthReply("HTTP/1.1 200 OK", kSessionXml, {"Content-Type: text/xml"});
  LoopbackPeer peer({Answer(reply), Answer(reply)});
  TRecordingObserver observer;
  const TOperationOutcome unobserved = LoginWith(peer.Port(), nullptr);
  const TOperationOutcome observed = LoginWith(peer.Port(), &observer);
  ASSERT_TRUE(peer.WaitDone());

  EXPECT_EQ(unobserved.Result, u"S1");
  EXPECT_EQ(observed.Result, u"S1");
  ASSERT_FALSE(peer.Received(0).empty());
  EXPECT_EQ(peer.Received(1), peer.Received(0)) << "the observer changed the bytes on the wire";
  EXPECT_EQ(observer.Sent, peer.Received(1)) << "what the observer was told differs from what was sent";
  const std::string port = std::to_string(peer.Port());
  EXPECT_EQ(observer.Events, (std::vector<std::string>{
                                 "connecting 127.0.0.1:" + port,
                                 "connected",
                                 "head",
                                 "body",
                                 "reply HTTP/1.1 100 Continue | X-Interim: 1",
                                 "reply HTTP/1.1 200 OK | Content-Type: text/xml | Content-Length: 44",
                                 "reply body 44",
                             }));
}

TEST(HttpObserverTest, TellsTheBodyOfAnErrorReplyAndOfOneCutShort) {
  const std::string cut = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n<success>tr";
  LoopbackPeer peer({Answer(LengthReply("HTTP/1.1 500 Oops", "went wrong")), Answer(cut)});
  TRecordingObserver failed, shortened;
  const TOperationOutcome error = LoginWith(peer.Port(), &failed);
  const TOperationOutcome partial = LoginWith(peer.Port(), &shortened);
  ASSERT_TRUE(peer.WaitDone());

  ASSERT_EQ(error.Failure, TOperationFailure::Raised);
  EXPECT_THROW(std::rethrow_exception(error.Raised), EIdHTTPProtocolException);
  EXPECT_EQ(failed.Events.back(), "reply body 10");
  // A body that stops short of its length is taken as whole: no exception,
  // and only the observer can tell.
  EXPECT_EQ(partial.Failure, TOperationFailure::NoLoginPair);
  EXPECT_EQ(shortened.Events.back(), "reply body 11");
}

TEST(HttpObserverTest, AFailedConnectIsNeverReportedAsOpen) {
  // Nothing listens on port 1 of the loopback address.
  const std::uint16_t closedPort = 1;
  TRecordingObserver observer;
  const TOperationOutcome outcome = LoginWith(closedPort, &observer);
  ASSERT_EQ(outcome.Failure, TOperationFailure::Raised);
  EXPECT_THROW(std::rethrow_exception(outcome.Raised), EIdSocketError);
  EXPECT_EQ(observer.Events, (std::vector<std::string>{"connecting 127.0.0.1:" + std::to_string(closedPort)}));
}

}  // namespace
}  // namespace zorapi
