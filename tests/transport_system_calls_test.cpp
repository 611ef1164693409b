// What the transport and the HTTP client ask of the system, counted through
// the table of POSIX socket calls: which calls a request makes, and which it
// leaves out because their answer is known or the next call gives it.
#include <errno.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "api/new_httpcli.h"
#include "core/string_list.h"
#include "core/text_encoding.h"
#include "support/helpers.h"
#include "support/http_replies.h"
#include "support/loopback_peer.h"
#include "support/socket_faults.h"
#include "support/transport_client.h"
#include "transport/socket_handle.h"

namespace zorapi {
namespace {

using test::LoopbackPeer;
using test::PeerScript;
using test::SocketFaults;
using test::SocketOp;

// After a connect the local address is asked of the platform only when it
// is wanted, and once; a read-back that fails raises nothing and leaves the
// address as it was known before the connect.
TEST(TcpConnect, ReadsTheLocalAddressBackOnlyWhenAskedFor) {
  LoopbackPeer peer({PeerScript().ReadUntilClose(), PeerScript().ReadUntilClose()});
  {
    SocketFaults plan;
    auto client = test::ConnectedClient(peer.Port());
    TIdSocketHandle* binding = client->Socket()->Binding();
    EXPECT_EQ(plan.Count(SocketOp::GetSockName), 0);
    EXPECT_EQ(binding->IP(), u"127.0.0.1");
    EXPECT_NE(binding->Port(), 0);
    EXPECT_EQ(binding->IP(), u"127.0.0.1");
    EXPECT_EQ(plan.Count(SocketOp::GetSockName), 1);
    client->Disconnect();
  }
  {
    SocketFaults plan;
    auto client = test::ConnectedClient(peer.Port());
    plan.FailNth(SocketOp::GetSockName, 1, ENOBUFS);
    TIdSocketHandle* binding = client->Socket()->Binding();
    EXPECT_EQ(binding->IP(), u"");
    EXPECT_EQ(binding->Port(), 0);
    EXPECT_TRUE(plan.Fired());
    EXPECT_TRUE(client->Connected());
    client->Disconnect();
  }
  EXPECT_TRUE(peer.WaitDone());
}

// A line written without write buffering leaves with its line break in one
// send.
TEST(TcpWrite, LineGoesOutInOneSend) {
  LoopbackPeer peer({PeerScript().ReadUntil("line\r\n").ReadUntilClose()});
  auto client = test::ConnectedClient(peer.Port());
  SocketFaults plan;
  client->IOHandler()->WriteLn(u"line");
  EXPECT_EQ(plan.Count(SocketOp::Send), 1);
  client->Disconnect();
  ASSERT_TRUE(peer.WaitDone());
  EXPECT_EQ(peer.Received(0), "line\r\n");
}

// A POST whose reply does not keep the connection: a socket made ready for
// the connect, one look at a connect that ended at once, the socket made
// blocking, the head and the body, the reply waited for by the receive
// itself, and the close. Nothing reads back the local address, the outcome
// of a connect that poll reported, or the peer's close before closing.
TEST(HttpSystemCalls, PostWithAClosingReplyMakesOnlyTheCallsItNeeds) {
  const std::string reply = test::LengthReply("HTTP/1.1 200 OK", "<output>x</output>", {"Connection: close"});
  PeerScript script;
  script.ReadUntil("text=a").Send(reply).ReadUntilClose();
  LoopbackPeer peer({script});
  const std::unique_ptr<TNewHttpcli> client(TNewHttpcli::Create(nullptr));
  SocketFaults plan;
  TStringList fields;
  fields.Add(u"text=a");
  TMemoryStream response;
  client->Post(test::PeerURL(peer.Port()), &fields, &response, &UTF8Encoding());
  EXPECT_EQ(test::BytesOf(response), "<output>x</output>");
  struct Expected {
    SocketOp Op;
    int Calls;
  };
  for (const Expected e : {Expected{SocketOp::Socket, 1}, Expected{SocketOp::Connect, 1}, Expected{SocketOp::Poll, 1},
                           Expected{SocketOp::Ioctl, 1}, Expected{SocketOp::GetSockOpt, 0},
                           Expected{SocketOp::GetSockName, 0}, Expected{SocketOp::GetPeerName, 0},
                           Expected{SocketOp::Send, 2}, Expected{SocketOp::Shutdown, 1}, Expected{SocketOp::Close, 1},
                           Expected{SocketOp::StartThread, 0}})
    EXPECT_EQ(plan.Count(e.Op), e.Calls) << test::SocketOpName(e.Op);
  // However the reply's bytes arrive, no receive waits for the peer's close.
  EXPECT_GE(plan.Count(SocketOp::Recv), 1);
  EXPECT_LE(plan.Count(SocketOp::Recv), static_cast<int>(reply.size()));
  EXPECT_TRUE(plan.OpenDescriptors().empty());
  ASSERT_TRUE(peer.WaitDone());
}

}  // namespace
}  // namespace zorapi
