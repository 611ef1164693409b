// Opening and closing TCP connections against real loopback peers.
#include <sys/resource.h>
#include <unistd.h>
#include <fcntl.h>

#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/loopback_peer.h"
#include "support/transport_client.h"
#include "transport/connect_thread.h"
#include "transport/io_handler_stack.h"
#include "transport/socket_handle.h"
#include "transport/stack.h"
#include "transport/transport_exceptions.h"

namespace zorapi {
namespace {

using namespace std::chrono_literals;
using test::LoopbackPeer;
using test::PeerScript;

using Clock = std::chrono::steady_clock;

// ConnectedClient returns a client that is already connected, and its handler is the socket object
// itself. The peer only reads until the client closes, so WaitDone can succeed only after
// Disconnect has shut the connection. The local port must be nonzero because the platform picks
// one when no port is asked for.
TEST(TcpConnect, ConnectsAndLearnsBothAddresses) {
  LoopbackPeer peer({PeerScript().ReadUntilClose()});
  auto client = test::ConnectedClient(peer.Port());
  ASSERT_TRUE(client->Connected());
  auto* socket = client->Socket();
  ASSERT_NE(socket, nullptr);
  EXPECT_EQ(client->IOHandler(), socket);
  EXPECT_TRUE(client->ManagedIOHandler());
  EXPECT_EQ(socket->Binding()->PeerIP(), u"127.0.0.1");
  EXPECT_EQ(socket->Binding()->PeerPort(), peer.Port());
  EXPECT_EQ(socket->Binding()->IP(), u"127.0.0.1");
  EXPECT_NE(socket->Binding()->Port(), 0);
  EXPECT_TRUE(socket->Binding()->UseNagle());
  client->Disconnect();
  EXPECT_FALSE(client->Connected());
  EXPECT_TRUE(peer.WaitDone());
}

// Connect, everything until the peer closes, disconnect: the count is what
// this connection's peer sent, and the client can do it again.
TEST(TcpConnect, ConnectAndGetAllCountsWhatComesUntilTheClose) {
  // There are two scripts, one for each ConnectAndGetAll. Getting 70000 and then 2 shows that each
  // call counts only its own connection's bytes and does not carry over what came before. After
  // each call the client is disconnected again, because the peer's close ended the connection.
  LoopbackPeer peer({PeerScript().Send(std::string(70000, 'x')).Close(), PeerScript().Send("ab").Close()});
  auto client = test::NewClient(peer.Port());
  EXPECT_EQ(client->ConnectAndGetAll(), 70000);
  EXPECT_FALSE(client->Connected());
  EXPECT_EQ(client->ConnectAndGetAll(), 2);
  EXPECT_FALSE(client->Connected());
  EXPECT_TRUE(peer.WaitDone());
}

// However the address was written, the socket object reports both ends as
// the platform reads them back, and a new socket has Nagle on; the same
// for a connect on the calling thread and a timed one.
struct PeerTextCase {
  // The parameter name comes from this field, through the lambda at the instantiation, so it must
  // be unique and usable as an identifier.
  const char* Name;
  // This text goes to NewClient as the host, written in a way the client has to resolve.
  const char16_t* Host;
};

class TcpConnectEnds : public testing::TestWithParam<PeerTextCase> {};

// The loop connects twice, so the peer holds two scripts. Each end the binding reports is compared
// with what getsockname and getpeername read back from the same handle.
TEST_P(TcpConnectEnds, ReportsBothEndsAsThePlatformReadsThemBack) {
  LoopbackPeer peer({PeerScript().ReadUntilClose(), PeerScript().ReadUntilClose()});
  // A timeout of 5000 takes the timed connect and 0 takes the connect on the calling thread;
  // SCOPED_TRACE tags each failure with the timeout it came from.
  for (const std::int32_t timeout : {5000, 0}) {
    SCOPED_TRACE(timeout);
    auto client = test::NewClient(peer.Port(), timeout, GetParam().Host);
    client->Connect();
    TIdSocketHandle* binding = client->Socket()->Binding();
    platform::SocketAddress local, remote;
    ASSERT_EQ(platform::GetSocketName(binding->Handle(), local), 0);
    ASSERT_EQ(platform::GetPeerName(binding->Handle(), remote), 0);
    EXPECT_EQ(binding->PeerIP(), u"127.0.0.1");
    EXPECT_EQ(binding->PeerPort(), peer.Port());
    EXPECT_EQ(remote.Port, peer.Port());
    EXPECT_EQ(binding->IP(), u"127.0.0.1");
    EXPECT_EQ(binding->Port(), local.Port);
    EXPECT_NE(binding->Port(), 0);
    EXPECT_EQ(binding->IPVersion(), Id_IPv4);
    EXPECT_EQ(binding->SocketType(), Id_SOCK_STREAM);
    EXPECT_TRUE(binding->UseNagle());
    // The variable starts at -1 so that a GetSockOpt that writes nothing cannot pass as 0; an
    // option of 0 means Nagle is really on at the socket, matching UseNagle.
    std::int32_t noDelay = -1;
    binding->GetSockOpt(Id_IPPROTO_TCP, Id_TCP_NODELAY, noDelay);
    EXPECT_EQ(noDelay, 0);
    client->Disconnect();
  }
  EXPECT_TRUE(peer.WaitDone());
}

INSTANTIATE_TEST_SUITE_P(Hosts, TcpConnectEnds,
                         testing::Values(PeerTextCase{"Dotted", u"127.0.0.1"},
                                         PeerTextCase{"LeadingZeros", u"127.000.000.001"},
                                         PeerTextCase{"HexPart", u"0x7F.0.0.1"},
                                         PeerTextCase{"Localhost", u"LocalHost"}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A local address, port or port range asked for is bound before the
// connect; a handler told of the bind finds the bound address as before.
struct LocalEndCase {
  // The test name is taken from this field by the lambda at the instantiation.
  const char* Name;
  const char16_t* BoundIP;  // empty: none asked for
  bool FixedPort;           // BoundPort: a free port
  bool PortRange;           // BoundPortMin and BoundPortMax: just that port
  const char16_t* SeenAfterBind;  // the local address OnAfterBind finds; null: no handler
};

class TcpConnectLocalEnd : public testing::TestWithParam<LocalEndCase> {};

// The one free port serves both as the fixed port and as a range whose minimum and maximum are
// equal, so either way exactly that port must be bound.
TEST_P(TcpConnectLocalEnd, BindsWhatIsAskedFor) {
  const LocalEndCase& c = GetParam();
  LoopbackPeer peer({PeerScript().ReadUntilClose()});
  const std::uint16_t port = test::UnusedPort();
  auto client = test::NewClient(peer.Port());
  // An empty text is passed for the cases that ask for no local address.
  client->SetBoundIP(c.BoundIP);
  if (c.FixedPort) client->SetBoundPort(port);
  if (c.PortRange) {
    client->SetBoundPortMin(port);
    client->SetBoundPortMax(port);
  }
  std::u16string seenIP;
  TIdPort seenPort = 0;
  if (c.SeenAfterBind) {
    // The handler captures the two locals and the client by reference; it runs inside Connect, so
    // they are still alive when it fires.
    client->SetOnAfterBind([&](TIdComponent*) {
      seenIP = client->Socket()->Binding()->IP();
      seenPort = client->Socket()->Binding()->Port();
    });
  }
  client->Connect();
  TIdSocketHandle* binding = client->Socket()->Binding();
  EXPECT_EQ(binding->IP(), u"127.0.0.1");
  if (c.FixedPort || c.PortRange)
    EXPECT_EQ(binding->Port(), port);
  else
    EXPECT_NE(binding->Port(), 0);
  // A nonzero port at bind time shows the port was already chosen by the bind. Equality with the
  // final port shows the connect kept that bind.
  if (c.SeenAfterBind) {
    EXPECT_EQ(seenIP, c.SeenAfterBind);
    EXPECT_NE(seenPort, 0);
    EXPECT_EQ(seenPort, binding->Port());
  }
  client->Disconnect();
  EXPECT_TRUE(peer.WaitDone());
}

INSTANTIATE_TEST_SUITE_P(Settings, TcpConnectLocalEnd,
                         testing::Values(LocalEndCase{"NothingAsked", u"", false, false, nullptr},
                                         LocalEndCase{"Address", u"127.0.0.1", false, false, nullptr},
                                         LocalEndCase{"Port", u"", true, false, nullptr},
                                         LocalEndCase{"PortRange", u"", false, true, nullptr},
                                         LocalEndCase{"AfterBindHandler", u"", false, false, u"0.0.0.0"},
                                         LocalEndCase{"AfterBindHandlerWithAddress", u"127.0.0.1", false, false,
                                                      u"127.0.0.1"}),
                         [](const auto& info) { return std::string(info.param.Name); });

// The timed wait ends when the worker does, not at the end of a slice.
TEST(TcpConnect, TimedConnectReturnsAsSoonAsConnected) {
  // Three scripts serve three connects. The best of the three is taken, so a single scheduling
  // delay on a loaded machine does not fail the test, while a wait that runs a fixed slice of 60
  // ms or more on every connect still does.
  LoopbackPeer peer({PeerScript().ReadUntilClose(), PeerScript().ReadUntilClose(), PeerScript().ReadUntilClose()});
  auto best = Clock::duration::max();
  for (int i = 0; i < 3; ++i) {
    auto client = test::NewClient(peer.Port(), 30000);
    const auto start = Clock::now();
    client->Connect();
    best = std::min(best, Clock::now() - start);
    client->Disconnect();
  }
  EXPECT_LT(best, 60ms);
}

// ConnectTimeout 5000 uses the worker, -1 waits without limit, and 0 connects on the calling
// thread, as the instantiation names say.
struct RefusedCase {
  const char* Name;
  std::int32_t ConnectTimeout;
};

class TcpConnectRefused : public testing::TestWithParam<RefusedCase> {};

// Nothing listens on the unused port, so every mode must fail with error 10061. The failure must
// leave no handler, no descriptor and no thread behind.
TEST_P(TcpConnectRefused, RaisesConnectionRefusedAndLeavesNoHandler) {
  std::thread([] {}).join();  // see TimesOutOnSilentHostWithoutLeavingThreadOrDescriptor
  const int fdsBefore = test::OpenDescriptors();
  const int threadsBefore = test::ThreadCount();
  auto client = test::NewClient(test::UnusedPort(), GetParam().ConnectTimeout);
  try {
    client->Connect();
    FAIL() << "connected to a closed port";
  } catch (const EIdSocketError& e) {
    EXPECT_EQ(e.LastError(), 10061);
    EXPECT_EQ(e.Message(), u"Socket Error # 10061\r\nConnection refused.");
  }
  // A failed connect drops the handler it created, so the client is back in its unconnected state.
  EXPECT_EQ(client->IOHandler(), nullptr);
  EXPECT_FALSE(client->Connected());
  EXPECT_EQ(test::OpenDescriptors(), fdsBefore);
  EXPECT_EQ(test::ThreadCount(), threadsBefore);
  // The client stays usable: the next Connect starts from scratch.
  LoopbackPeer peer({PeerScript().ReadUntilClose()});
  // Only the port changes; the host and the timeout from the failed attempt are kept.
  client->SetPort(peer.Port());
  client->Connect();
  EXPECT_TRUE(client->Connected());
}

INSTANTIATE_TEST_SUITE_P(Waits, TcpConnectRefused,
                         testing::Values(RefusedCase{"OnWorker", 5000}, RefusedCase{"WithoutLimit", -1},
                                         RefusedCase{"OnCallingThread", 0}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A name under .invalid never resolves, so the connect fails at resolution and port 80 is never
// tried. The unchanged descriptor count shows no socket was left open.
TEST(TcpConnect, UnresolvableNameRaisesHostNotFound) {
  const int before = test::OpenDescriptors();
  auto client = test::NewClient(80, 5000, u"no-such-host.invalid");
  try {
    client->Connect();
    FAIL() << "resolved a name under .invalid";
  } catch (const EIdSocketError& e) {
    EXPECT_EQ(e.LastError(), 11001);
    EXPECT_EQ(e.Message(), u"Socket Error # 11001\r\nHost not found.");
  }
  EXPECT_EQ(client->IOHandler(), nullptr);
  EXPECT_EQ(test::OpenDescriptors(), before);
}

TEST(TcpConnect, TimesOutOnSilentHostWithoutLeavingThreadOrDescriptor) {
  // The listener is created before the baseline counts, so its own descriptors are part of them.
  test::BacklogFullListener silent;
  // A thread started and joined first, so that a helper thread the runtime or a
  // sanitizer starts along with the first thread is already counted.
  std::thread([] {}).join();
  const int fdsBefore = test::OpenDescriptors();
  const int threadsBefore = test::ThreadCount();
  auto client = test::NewClient(silent.Port(), 300);
  const auto start = Clock::now();
  try {
    client->Connect();
    FAIL() << "connected to a full accept queue";
  } catch (const EIdConnectTimeout& e) {
    EXPECT_EQ(e.Message(), u"Connect timed out.");
  }
  const auto elapsed = Clock::now() - start;
  // The lower bound leaves 50 ms of timer slack below the 300 ms limit, and the upper bound
  // catches a wait far beyond it.
  EXPECT_GE(elapsed, 250ms);
  EXPECT_LT(elapsed, 5s);
  EXPECT_EQ(client->IOHandler(), nullptr);
  // Equal thread counts show the worker had ended by the time Connect raised.
  EXPECT_EQ(test::ThreadCount(), threadsBefore);
  EXPECT_EQ(test::OpenDescriptors(), fdsBefore);
  // A second attempt starts from scratch and ends the same way.
  EXPECT_THROW(client->Connect(), EIdConnectTimeout);
  EXPECT_EQ(test::OpenDescriptors(), fdsBefore);
}

// A socket object whose connect fails with one socket error.
class FailingSocketHandle : public TIdSocketHandle {
 public:
  // The constructor keeps the error code that every Connect raises.
  explicit FailingSocketHandle(int AError) : FError(AError) {}
  // The abort object is ignored, so the error is raised on the first try, with no thread closing
  // the socket.
  void Connect(platform::ConnectAbort*) override { GSocketStack()->RaiseSocketError(FError); }

 private:
  int FError;
};

// No thread closes the socket under a connect that was not given up, so
// every error of such a connect is a real failure and must not read as a
// success.
TEST(TcpConnectThread, ReportsEveryErrorOfAnAttemptNotGivenUp) {
  // The binding is declared before the worker, so it outlives the worker. WaitFor blocks until the
  // thread ends, and the worker must then hold both the code and the stack's translated message
  // for it.
  for (int error : {10009, 10038, 10061}) {
    SCOPED_TRACE(error);
    FailingSocketHandle binding(error);
    TIdConnectThread worker(&binding);
    worker.WaitFor();
    EXPECT_TRUE(worker.Terminated());
    EXPECT_EQ(worker.LastSocketError(), error);
    EXPECT_EQ(worker.ExceptionMessage(), GSocketStack()->WSTranslateSocketErrorMsg(error));
  }
}

// The status handler records each text in order, and an exact vector match rules out any extra
// step. The name is shown as written, but the connect goes to 127.0.0.1.
TEST(TcpConnect, NamesLocalhostInAnyCaseWithoutTheResolver) {
  LoopbackPeer peer({PeerScript().ReadUntilClose()});
  auto client = test::NewClient(peer.Port(), 5000, u"LocalHost");
  std::vector<std::u16string> statuses;
  client->SetOnStatus([&](TIdComponent*, TIdStatus, const std::u16string& AText) { statuses.push_back(AText); });
  client->Connect();
  client->Disconnect();
  const std::vector<std::u16string> expected = {u"Resolving hostname LocalHost.", u"Connecting to 127.0.0.1.",
                                                u"Connected.", u"Disconnecting.", u"Disconnected."};
  EXPECT_EQ(statuses, expected);
}

// Each of these is rejected before any connect is tried: a connect on a client already connected,
// an empty host, and port 0.
TEST(TcpConnect, RefusesSecondConnectAndMissingHostOrPort) {
  LoopbackPeer peer({PeerScript().ReadUntilClose()});
  auto client = test::ConnectedClient(peer.Port());
  try {
    client->Connect();
    FAIL();
  } catch (const EIdAlreadyConnected& e) {
    EXPECT_EQ(e.Message(), u"Already connected.");
  }
  auto noHost = test::NewClient(peer.Port(), 1000, u"");
  EXPECT_THROW(noHost->Connect(), EIdHostRequired);
  auto noPort = test::NewClient(0);
  EXPECT_THROW(noPort->Connect(), EIdPortRequired);
}

// A second Disconnect finds nothing to close, so OnDisconnected fires once. A client that never
// connected takes Disconnect quietly and raises "Not Connected" only when
// CheckForGracefulDisconnect is asked to.
TEST(TcpConnect, DisconnectClosesOnceAndIsHarmlessWithoutHandler) {
  LoopbackPeer peer({PeerScript().ReadUntilClose()});
  auto client = test::ConnectedClient(peer.Port());
  int disconnected = 0;
  client->SetOnDisconnected([&](TIdComponent*) { ++disconnected; });
  client->Disconnect();
  client->Disconnect();
  EXPECT_EQ(disconnected, 1);
  auto fresh = test::NewClient(peer.Port());
  fresh->Disconnect();
  fresh->CheckForGracefulDisconnect(false);
  try {
    fresh->CheckForGracefulDisconnect(true);
    FAIL();
  } catch (const EIdException& e) {
    EXPECT_EQ(e.Message(), u"Not Connected");
  }
  EXPECT_TRUE(peer.WaitDone());
}

// A handler set from outside takes the client's host, port and connect timeout when it is
// attached. Later read timeouts are passed on to it, and ManagedIOHandler stays false. Deleting it
// must clear both IOHandler and Socket on the client.
TEST(TcpConnect, SettingsReachTheHandler) {
  auto client = test::NewClient(8080, 1234);
  EXPECT_EQ(client->ReadTimeout(), -1);
  EXPECT_TRUE(client->UseNagle());
  auto* handler = TIdIOHandler::MakeDefaultIOHandler(client.get());
  client->SetIOHandler(handler);
  EXPECT_EQ(handler->Host(), u"127.0.0.1");
  EXPECT_EQ(handler->Port(), 8080);
  EXPECT_EQ(handler->ConnectTimeout(), 1234);
  client->SetReadTimeout(500);
  EXPECT_EQ(handler->ReadTimeout(), 500);
  EXPECT_EQ(client->ReadTimeout(), 500);
  EXPECT_FALSE(client->ManagedIOHandler());
  EXPECT_EQ(handler->WorkTarget(), client.get());
  // A handler freed elsewhere is dropped by the client.
  delete handler;
  EXPECT_EQ(client->IOHandler(), nullptr);
  EXPECT_EQ(client->Socket(), nullptr);
}

// The soft limit is raised to 2200 when the hard limit allows it; otherwise the test is skipped.
// Holding 2000 open descriptors fills the lowest numbers, so the socket gets a number of at least
// 1024, past the default fd_set capacity used with select, and the client's waits must still work.
TEST(TcpConnect, WorksInProcessWithThousandsOfOpenDescriptors) {
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
  const rlimit saved = limit;
  if (limit.rlim_cur < 2200) {
    if (limit.rlim_max < 2200) GTEST_SKIP() << "descriptor limit too low";
    limit.rlim_cur = 2200;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
  }
  std::vector<int> held;
  while (held.size() < 2000) {
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    held.push_back(fd);
  }
  {
    // The client writes "ping" and the peer replies "pong\r\n". ReadLn returns it without the line
    // ending.
    LoopbackPeer peer({PeerScript().ReadUntil("\n").Send("pong\r\n").ReadUntilClose()});
    auto client = test::ConnectedClient(peer.Port());
    EXPECT_GE(static_cast<int>(client->Socket()->Binding()->Handle()), 1024);
    client->IOHandler()->WriteLn(u"ping");
    EXPECT_EQ(client->IOHandler()->ReadLn(), u"pong");
    client->Disconnect();
    EXPECT_TRUE(peer.WaitDone());
    EXPECT_EQ(peer.Received(0), "ping\r\n");
  }
  // The inner block has already destroyed the peer and the client, so only the held descriptors
  // remain to close before the limit is restored.
  for (int fd : held) ::close(fd);
  ::setrlimit(RLIMIT_NOFILE, &saved);
}

// The baseline is taken after the peer and client exist, so only what a cycle leaves open shows
// up. The client keeps its handler across Disconnect, as the Clear call shows, and each cycle
// empties its input buffer. The peer accepts in the background, so both checks poll with
// Eventually.
TEST(TcpConnect, ThousandCyclesLeaveNoDescriptorBehind) {
  LoopbackPeer peer({});  // accepts and closes every connection
  auto client = test::NewClient(peer.Port(), 10000);
  const int before = test::OpenDescriptors();
  constexpr std::size_t kCycles = 1000;
  for (std::size_t i = 0; i < kCycles; ++i) {
    client->Connect();
    client->Disconnect();
    client->IOHandler()->InputBuffer()->Clear();
  }
  EXPECT_TRUE(test::Eventually([&] { return peer.Accepted() == kCycles; }, 10s));
  EXPECT_TRUE(test::Eventually([&] { return test::OpenDescriptors() == before; }))
      << test::OpenDescriptors() << " open, " << before << " before";
}

// While a client exists the registered stack user count is higher and GSocketStack is set;
// destroying the client brings the count back to its earlier value.
TEST(TcpConnect, ComponentsRegisterStackUsers) {
  const std::int32_t before = StackUserCount();
  {
    auto client = test::NewClient(80);
    EXPECT_GT(StackUserCount(), before);
    EXPECT_NE(GSocketStack(), nullptr);
  }
  EXPECT_EQ(StackUserCount(), before);
}

}  // namespace
}  // namespace zorapi
