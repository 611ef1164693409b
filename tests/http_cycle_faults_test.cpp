// The request cycle with each operation of its connection failed in turn by
// a reset, on a scripted stream: a POST either raises the socket error or
// ends as it would have (a reset noticed only while deciding whether to keep
// the connection), and either way leaves the client ready for the next
// POST, which goes out whole on a new connection.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "api/new_httpcli.h"
#include "http/http_exceptions.h"
#include "support/http_replies.h"
#include "support/stream_client.h"
#include "transport/transport_exceptions.h"

namespace zorapi {
namespace {

using test::BytesOf;
using test::FieldsRequest;
using test::LengthReply;
using test::Reply;
using test::ScriptedStream;
using test::StreamEnd;
using test::StreamReply;

// A reply, and how a call that it answers ends when nothing fails.
struct ReplyKind {
  const char* Name;
  StreamReply Script;
  std::string Body;  // of a 2xx reply
  int ErrorCode;     // of an error reply; 0 for a 2xx reply
};

const ReplyKind kKinds[] = {
    {"lengthKeptAlive",
     {LengthReply("HTTP/1.1 200 OK", "<output>x</output>", {"Connection: keep-alive"}), StreamEnd::Hold},
     "<output>x</output>", 0},
    {"chunkedInPieces",
     {Reply("HTTP/1.1 200 OK", {"Transfer-Encoding: chunked"}, "3;x=1\r\nabc\r\n2\r\nde\r\n0\r\nT: 1\r\n\r\n"),
      StreamEnd::Close, 5},
     "abcde", 0},
    {"untilClose", {Reply("HTTP/1.0 200 OK", {}, "all of it"), StreamEnd::Close}, "all of it", 0},
    {"interimThenError",
     {Reply("HTTP/1.1 100 Continue", {"Set-Cookie: a=1"}) +
          LengthReply("HTTP/1.1 500 Oops", "bad", {"Content-Type: text/plain; charset=utf-8"}),
      StreamEnd::Close},
     "", 500},
};

// What one POST came to: "body <bytes>", "error <code>", or the class of
// what it raised.
std::string Outcome(const std::function<std::string()>& APost) {
  try {
    return "body " + APost();
  } catch (const EIdHTTPProtocolException& e) {
    return "error " + std::to_string(e.ErrorCode());
  } catch (const EIdSocketError& e) {
    return "socket error " + std::to_string(e.LastError());
  } catch (const EIdConnClosedGracefully&) {
    return "closed";
  }
}

std::string PostFieldsWith(TNewHttpcli& AClient) {
  TStringList fields;
  fields.Add(u"format=xml");
  fields.Add(u"text=hello world");
  TMemoryStream response;
  AClient.Post(test::kServiceURL, &fields, &response, &UTF8Encoding());
  return BytesOf(response);
}

class HttpCycleFaultsTest : public ::testing::TestWithParam<ReplyKind> {};

TEST_P(HttpCycleFaultsTest, EveryOperationFailedInTurnLeavesTheClientReady) {
  const ReplyKind& kind = GetParam();
  const std::string expected = kind.ErrorCode ? "error " + std::to_string(kind.ErrorCode) : "body " + kind.Body;
  int operations;
  {
    // A run without failure: its outcome, and how many operations it takes.
    const std::unique_ptr<TNewHttpcli> client(TNewHttpcli::Create(nullptr));
    const auto stream = NewComponent<ScriptedStream>(std::vector<StreamReply>{kind.Script});
    client->SetIOHandler(stream.get());
    ASSERT_EQ(Outcome([&] { return PostFieldsWith(*client); }), expected);
    operations = stream->Operations();
    ASSERT_GE(operations, 4);  // connect, head, body, a receive at least
  }
  for (int n = 1; n <= operations; ++n) {
    SCOPED_TRACE("reset at operation " + std::to_string(n) + " of " + std::to_string(operations));
    const std::unique_ptr<TNewHttpcli> client(TNewHttpcli::Create(nullptr));
    const auto stream = NewComponent<ScriptedStream>(
        std::vector<StreamReply>{kind.Script, {LengthReply("HTTP/1.1 200 OK", "next")}});
    client->SetIOHandler(stream.get());
    stream->FailNthOperation(n, test::SocketError(10054));

    const std::string outcome = Outcome([&] { return PostFieldsWith(*client); });
    EXPECT_TRUE(stream->AllFailed());
    EXPECT_TRUE(outcome == expected || outcome == "socket error 10054") << outcome;
    EXPECT_EQ(client->ProtocolVersion(), pv1_1);
    EXPECT_FALSE(stream->WriteBufferingActive()) << "a head left buffered would go out with the next request";
    EXPECT_FALSE(stream->MoreFollows());
    EXPECT_FALSE(stream->ConnectionOpen() && outcome != expected) << "a failed call keeps no connection";

    // The next POST goes out whole, on a connection of its own; after a
    // refused connect it is the first to reach the peer, and gets its reply.
    const bool reached = !stream->Connections().empty();
    EXPECT_EQ(Outcome([&] { return PostFieldsWith(*client); }), reached ? "body next" : expected);
    ASSERT_FALSE(stream->Connections().empty());
    const std::string& last = stream->Connections().back().Received;
    // With the cookie of the interim head when that head was read.
    EXPECT_TRUE(last == FieldsRequest() || last == FieldsRequest("a=1")) << last;
  }
}

INSTANTIATE_TEST_SUITE_P(Replies, HttpCycleFaultsTest, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace zorapi
