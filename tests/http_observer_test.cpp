// The HTTP client's observer, on a scripted stream: what it is told matches
// what crossed the wire, and a client with one sends exactly the bytes of a
// client without.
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
#include "support/scripted_stream.h"
#include "transport/transport_exceptions.h"

namespace zorapi {
namespace {

using test::LengthReply;
using test::ScriptedStream;
using test::StreamReply;

// Tests the observer of the HTTP client on a scripted stream. TRecordingObserver turns each
// notification into a text event and rebuilds the sent request from the head and body it is shown.
// LoginWith runs one login through a new client on the shared stream, and each login uses the next
// scripted connection. The tests compare observed and unobserved wire bytes, check the order of
// events, the body sizes reported for an error reply and for a reply cut short, and check that a
// refused connect reports no open connection.
std::string Ascii(std::u16string_view AText) { return TextToAscii(AText); }

// Every notification, as text: the head and body as they would be on the
// wire, the reply heads and body sizes.
class TRecordingObserver : public TIdHTTPObserver {
 public:
  // One entry per notification, in the order received.
  std::vector<std::string> Events;
  std::string Sent;  // request head and body, as written

  // Records the host and port as they are passed, e.g. "connecting service.test:8080".
  void Connecting(const std::u16string& AHost, TIdPort APort) override {
    Events.push_back("connecting " + Ascii(AHost) + ":" + std::to_string(APort));
  }
  void Connected() override { Events.push_back("connected"); }
  // Rebuilds the head as on the wire: request line, non-empty header lines, then the blank line
  // that ends the head.
  void RequestHeadSent(const std::u16string& ARequestLine, const TIdHeaderList& AHeaderLines) override {
    Events.push_back("head");
    Sent += Ascii(ARequestLine) + "\r\n";
    for (int i = 0; i < AHeaderLines.Count(); ++i)
      if (!AHeaderLines[i].empty()) Sent += Ascii(AHeaderLines[i]) + "\r\n";
    Sent += "\r\n";
  }
  // Copies the whole body from position 0, then restores the position so the client's own use of
  // the stream is not disturbed.
  void RequestBodySent(TStream& ABody) override {
    Events.push_back("body");
    const std::int64_t position = ABody.Position();
    ABody.SetPosition(0);
    char block[256];
    // Reads 256-byte blocks until Read returns 0.
    for (std::size_t n; (n = ABody.Read(block, sizeof block)) != 0;) Sent.append(block, n);
    ABody.SetPosition(position);
  }
  // The status line and every raw header, joined by " | ", so interim heads are told apart from
  // final ones.
  void ResponseHeadRead(TIdHTTPResponse& AResponse) override {
    std::string head = "reply " + Ascii(AResponse.ResponseText());
    for (int i = 0; i < AResponse.RawHeaders().Count(); ++i) head += " | " + Ascii(AResponse.RawHeaders()[i]);
    Events.push_back(head);
  }
  // AByteCount is what was actually read, which can be less than Content-Length, as the cut reply
  // shows.
  void ResponseBodyRead(TIdHTTPResponse&, std::int64_t AByteCount) override {
    Events.push_back("reply body " + std::to_string(AByteCount));
  }
};

// The form body the login must end with; the password appears percent-encoded as UTF-8.
const std::string kLoginBody = "action=authenticate&format=xml&username=demo&password=s%C3%A9same";
// 44 bytes long, the Content-Length that LengthReply adds below.
const std::string kSessionXml = "<success>true</success><session>S1</session>";

// One login through a client of its own, with or without an observer, over
// the next connection of AStream.
TOperationOutcome LoginWith(ScriptedStream& AStream, TIdHTTPObserver* AObserver) {
  const std::unique_ptr<TNewHttpcli> client(TNewHttpcli::Create(nullptr));
  client->SetIOHandler(&AStream);
  client->SetObserver(AObserver);
  TLoginReplyMatcher matcher;
  // Adapts PostForm on this client to the FormPost signature that LoginOutcome calls.
  const FormPost post = [&](const std::u16string& AURL, TStringList& ASource, TMemoryStream& AResponse) {
    PostForm(*client, AURL, ASource, AResponse);
  };
  return LoginOutcome(post, u"http://service.test:8080/api.php", matcher, u"demo", u"s\u00E9same");
}

TEST(HttpObserverTest, AnObservedRequestIsTheSameOnTheWireAndItsStepsAreReported) {
  // Each reply starts with a 100 Continue interim head, so the observer sees two reply heads but
  // only one body.
  const std::string reply = "HTTP/1.1 100 Continue\r\nX-Interim: 1\r\n\r\n" +
                            LengthReply("HTTP/1.1 200 OK", kSessionXml, {"Content-Type: text/xml"});
  const auto stream = NewComponent<ScriptedStream>(std::vector<StreamReply>{{reply}, {reply}});
  TRecordingObserver observer;
  const TOperationOutcome unobserved = LoginWith(*stream, nullptr);
  // Unobserved first, then observed, on connections 0 and 1 of the same stream.
  const TOperationOutcome observed = LoginWith(*stream, &observer);

  EXPECT_EQ(unobserved.Result, u"S1");
  EXPECT_EQ(observed.Result, u"S1");
  const auto& connections = stream->Connections();
  ASSERT_EQ(connections.size(), 2u);
  ASSERT_GT(connections[0].Received.size(), kLoginBody.size());
  // The request must end with the encoded form body.
  EXPECT_EQ(connections[0].Received.substr(connections[0].Received.size() - kLoginBody.size()), kLoginBody);
  EXPECT_EQ(connections[1].Received, connections[0].Received) << "the observer changed the bytes on the wire";
  EXPECT_EQ(connections[1].Sends, connections[0].Sends);
  // The head and body rebuilt by the observer must equal the bytes received on the wire.
  EXPECT_EQ(observer.Sent, connections[1].Received) << "what the observer was told differs from what was sent";
  EXPECT_EQ(observer.Events, (std::vector<std::string>{
                                 "connecting service.test:8080",
                                 "connected",
                                 "head",
                                 "body",
                                 "reply HTTP/1.1 100 Continue | X-Interim: 1",
                                 "reply HTTP/1.1 200 OK | Content-Type: text/xml | Content-Length: 44",
                                 "reply body 44",
                             }));
}

// The first connection gets a 500 with a 10-byte body; the second gets a 200 that claims 100 bytes
// but sends 11, "<success>tr".
TEST(HttpObserverTest, TellsTheBodyOfAnErrorReplyAndOfOneCutShort) {
  const std::string cut = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n<success>tr";
  const auto stream =
      NewComponent<ScriptedStream>(std::vector<StreamReply>{{LengthReply("HTTP/1.1 500 Oops", "went wrong")}, {cut}});
  TRecordingObserver failed, shortened;
  const TOperationOutcome error = LoginWith(*stream, &failed);
  const TOperationOutcome partial = LoginWith(*stream, &shortened);

  ASSERT_EQ(error.Failure, TOperationFailure::Raised);
  EXPECT_THROW(std::rethrow_exception(error.Raised), EIdHTTPProtocolException);
  // The error reply's body is still read and reported: "went wrong" is 10 bytes.
  EXPECT_EQ(failed.Events.back(), "reply body 10");
  // A body that stops short of its length is taken as whole: no exception,
  // and only the observer can tell.
  EXPECT_EQ(partial.Failure, TOperationFailure::NoLoginPair);
  EXPECT_EQ(shortened.Events.back(), "reply body 11");
}

TEST(HttpObserverTest, AFailedConnectIsNeverReportedAsOpen) {
  // No connection is scripted: the connect is refused.
  const auto stream = NewComponent<ScriptedStream>();
  TRecordingObserver observer;
  const TOperationOutcome outcome = LoginWith(*stream, &observer);
  ASSERT_EQ(outcome.Failure, TOperationFailure::Raised);
  try {
    std::rethrow_exception(outcome.Raised);
  } catch (const EIdSocketError& e) {
    // The error number the scripted refusal reports.
    EXPECT_EQ(e.LastError(), 10061);
  }
  // Only the attempt is told: no "connected" and no later step follows a refused connect.
  EXPECT_EQ(observer.Events, (std::vector<std::string>{"connecting service.test:8080"}));
}

}  // namespace
}  // namespace zorapi
