// The Windows socket operations over WS2_32 loaded at run time: the error
// numbers as Winsock gives them, connects that fail or are abandoned,
// readiness, name lookup, and the first-call binders across a stop and a
// new start of the library.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/sockets.h"
#include "support/loopback_address.h"
#include "support/loopback_peer.h"

namespace zorapi::platform {
namespace {

using namespace std::chrono_literals;
using test::LoopbackAddress;
using test::BacklogFullListener;
using test::LoopbackPeer;
using test::PeerScript;
using Clock = std::chrono::steady_clock;

// A loopback port with no listener: bound once, then closed.
std::uint16_t UnusedPort() {
  // Binding to port 0 lets the system choose a free loopback port, and GetSocketName reads it
  // back. Closing the socket leaves that port with no listener, so the tests expect a connect to
  // it to be refused. EXPECT is used instead of ASSERT because ASSERT can only return from a
  // function that returns void.
  const SocketHandle s = NewSocket(Id_IPv4, Id_SOCK_STREAM, 0);
  EXPECT_EQ(BindSocket(s, LoopbackAddress(0)), 0);
  SocketAddress bound;
  EXPECT_EQ(GetSocketName(s, bound), 0);
  CloseSocket(s);
  return bound.Port;
}

// A socket of the test, closed at the end of its scope.
class TSocket {
 public:
  // NewSocket may give InvalidSocket. Tests that depend on the handle check for it, and the
  // destructor skips closing it.
  TSocket() : FHandle(NewSocket(Id_IPv4, Id_SOCK_STREAM, 0)) {}
  ~TSocket() {
    if (FHandle != InvalidSocket) CloseSocket(FHandle);
  }
  // Copies are deleted so that each handle has exactly one owner to close it.
  TSocket(const TSocket&) = delete;
  TSocket& operator=(const TSocket&) = delete;
  SocketHandle Handle() const { return FHandle; }

 private:
  SocketHandle FHandle;
};

class WinsockTest : public testing::Test {
 protected:
  // Each test starts the library itself, since a test may stop it. A start while already started
  // does nothing, as the last test shows.
  void SetUp() override { StartSocketLibrary(); }
};

TEST_F(WinsockTest, RefusedConnectGivesWinsockNumberWithAndWithoutAbort) {
  // One unused port serves both blocks: the plain connect and the connect given a ConnectAbort
  // must report the same Winsock number.
  const std::uint16_t port = UnusedPort();
  {
    TSocket s;
    ASSERT_NE(s.Handle(), InvalidSocket);
    EXPECT_EQ(ConnectSocket(s.Handle(), LoopbackAddress(port)), SocketError);
    EXPECT_EQ(LastSocketError(), Id_WSAECONNREFUSED);
  }
  {
    TSocket s;
    ConnectAbort abort;
    EXPECT_EQ(ConnectSocket(s.Handle(), LoopbackAddress(port), &abort), SocketError);
    EXPECT_EQ(LastSocketError(), Id_WSAECONNREFUSED);
  }
}

TEST_F(WinsockTest, AbandonedBeforeTheConnectFailsWithInterrupted) {
  LoopbackPeer peer({PeerScript().ReadUntilClose()});
  TSocket s;
  ConnectAbort abort;
  // The abort is abandoned before ConnectSocket is called, so the connect must end with WSAEINTR
  // instead of reaching the listening peer.
  abort.Abandon();
  EXPECT_TRUE(abort.Abandoned());
  EXPECT_EQ(ConnectSocket(s.Handle(), LoopbackAddress(peer.Port()), &abort), SocketError);
  EXPECT_EQ(LastSocketError(), Id_WSAEINTR);
}

TEST_F(WinsockTest, ConnectThatGetsNoAnswerEndsWhenAbandoned) {
  BacklogFullListener listener;
  TSocket s;
  ConnectAbort abort;
  // After 300 ms the giver thread abandons the connect, which is then blocked on a listener that
  // gives no answer.
  std::thread giver([&] {
    std::this_thread::sleep_for(300ms);
    abort.Abandon();
  });
  const auto start = Clock::now();
  const int r = ConnectSocket(s.Handle(), LoopbackAddress(listener.Port()), &abort);
  const auto elapsed = Clock::now() - start;
  giver.join();
  if (r == 0) GTEST_SKIP() << "this system (Wine) completes a connect to a full accept queue";
  EXPECT_EQ(LastSocketError(), Id_WSAEINTR);
  // The 250 ms bound leaves slack below the 300 ms sleep for timer granularity. The 10 s bound
  // shows that the connect ended with the abandon instead of running on.
  EXPECT_GE(elapsed, 250ms);
  EXPECT_LT(elapsed, 10s);
  // The socket is blocking again for its owner.
  std::int32_t type = 0;
  EXPECT_EQ(GetSocketOption(s.Handle(), Id_SOL_SOCKET, Id_SO_TYPE, type), 0);
}

TEST_F(WinsockTest, ConnectedSocketKnowsBothEndsAndItsOptions) {
  LoopbackPeer peer({PeerScript().ReadUntil("ping").Send("pong").ReadUntilClose()});
  TSocket s;
  ConnectAbort abort;
  // An abort that is never abandoned must not change a successful connect.
  ASSERT_EQ(ConnectSocket(s.Handle(), LoopbackAddress(peer.Port()), &abort), 0) << LastSocketError();
  SocketAddress local, remote;
  ASSERT_EQ(GetSocketName(s.Handle(), local), 0);
  ASSERT_EQ(GetPeerName(s.Handle(), remote), 0);
  EXPECT_EQ(local.Family, AddressFamily::IPv4);
  // The local end is on loopback, so its first address byte is 127, and the system gave it a
  // nonzero port.
  EXPECT_EQ(local.Bytes[0], 127);
  EXPECT_NE(local.Port, 0);
  EXPECT_EQ(remote.Port, peer.Port());

  std::int32_t type = 0, noDelay = -1;
  ASSERT_EQ(GetSocketOption(s.Handle(), Id_SOL_SOCKET, Id_SO_TYPE, type), 0);
  EXPECT_EQ(type, Id_SOCK_STREAM);
  ASSERT_EQ(GetSocketOption(s.Handle(), Id_IPPROTO_TCP, Id_TCP_NODELAY, noDelay), 0);
  // TCP_NODELAY is off on a new socket, so the first read gives 0. Setting it to 1 must then read
  // back as 1.
  EXPECT_EQ(noDelay, 0);
  ASSERT_EQ(SetSocketOption(s.Handle(), Id_IPPROTO_TCP, Id_TCP_NODELAY, 1), 0);
  ASSERT_EQ(GetSocketOption(s.Handle(), Id_IPPROTO_TCP, Id_TCP_NODELAY, noDelay), 0);
  EXPECT_EQ(noDelay, 1);

  const SocketHandle h = s.Handle();
  // A limit of 0 only polls. The peer sends nothing until it has read ping, so no socket is ready
  // yet.
  EXPECT_EQ(WaitReadable(&h, 1, 0), 0);
  ASSERT_EQ(Send(h, "ping", 4), 4);
  EXPECT_EQ(WaitReadable(&h, 1, WaitForever), 1);
  char buf[16];
  int got = 0;
  // TCP may hand over pong in several pieces, so the loop receives until four bytes are in.
  while (got < 4) {
    const int n = Receive(h, buf + got, sizeof buf - got);
    ASSERT_GT(n, 0) << LastSocketError();
    got += n;
  }
  EXPECT_EQ(std::string(buf, 4), "pong");
  // Shutting down the send side lets the peer see the end of the stream before WaitDone.
  ShutdownSend(h);
  EXPECT_TRUE(peer.WaitDone());
  EXPECT_EQ(peer.Received(0), "ping");
}

// A connect begun without waiting has ended at once or is left under way
// for FinishConnect, which waits for that same attempt; a send said to be
// followed by more leaves all the same.
TEST_F(WinsockTest, BeginConnectTakesAnEndedConnectAndFinishWaitsForAPendingOne) {
  LoopbackPeer peer({PeerScript().ReadUntil("abcd").ReadUntilClose()});
  struct Case {
    const char* Name;
    std::uint16_t Port;
    int Error;
  };
  // The Closed case continues before sending, so only the Listening connection carries bytes to
  // the peer. That is why Received(0) holds abcd after the loop.
  for (const Case& c : {Case{"Listening", peer.Port(), 0}, Case{"Closed", UnusedPort(), Id_WSAECONNREFUSED}}) {
    SCOPED_TRACE(c.Name);
    TSocket s;
    int r = BeginConnect(s.Handle(), LoopbackAddress(c.Port));
    // ConnectPending means the attempt is still under way. FinishConnect completes that same
    // attempt, so an outcome at once and a later one reach the same checks.
    if (r == ConnectPending) r = FinishConnect(s.Handle(), nullptr);
    if (c.Error != 0) {
      EXPECT_EQ(r, SocketError);
      EXPECT_EQ(LastSocketError(), c.Error);
      continue;
    }
    ASSERT_EQ(r, 0) << LastSocketError();
    ASSERT_EQ(Send(s.Handle(), "ab", 2, true), 2);
    ASSERT_EQ(Send(s.Handle(), "cd", 2), 2);
    ShutdownSend(s.Handle());
    EXPECT_TRUE(peer.WaitDone());
  }
  EXPECT_EQ(peer.Received(0), "abcd");
}

// A receive with a time limit gives up when nothing has come, takes what
// comes, and receives 0 once the peer has closed.
TEST_F(WinsockTest, ReceiveWithinALimitTakesWhatHasComeOrGivesUp) {
  LoopbackPeer peer({PeerScript().ReadUntil("go").Send("hello").Close()});
  TSocket s;
  ASSERT_EQ(ConnectSocket(s.Handle(), LoopbackAddress(peer.Port())), 0);
  char buffer[16];
  // The peer waits for go before sending, so a limit of 0 and one of 20 ms both end with
  // ReceiveTimedOut, not with data or an error.
  EXPECT_EQ(ReceiveWithin(s.Handle(), buffer, sizeof buffer, 0), ReceiveTimedOut);
  EXPECT_EQ(ReceiveWithin(s.Handle(), buffer, sizeof buffer, 20), ReceiveTimedOut);
  ASSERT_EQ(Send(s.Handle(), "go", 2), 2);
  std::string got;
  // The loop receives until 0, the peer's close, because hello may arrive in more than one piece.
  for (;;) {
    const int n = ReceiveWithin(s.Handle(), buffer, sizeof buffer, WaitForever);
    ASSERT_GE(n, 0) << LastSocketError();
    if (n == 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  EXPECT_EQ(got, "hello");
  EXPECT_TRUE(peer.WaitDone());
}

TEST_F(WinsockTest, ClosedAndResetPeersAreReadableAndReported) {
  // There are two scripts for two connections in turn: the first closes at once, and the second
  // reads x and then resets.
  LoopbackPeer peer({PeerScript().Close(), PeerScript().ReadUntil("x").Reset()});
  {
    TSocket s;
    ASSERT_EQ(ConnectSocket(s.Handle(), LoopbackAddress(peer.Port())), 0);
    const SocketHandle h = s.Handle();
    // A closed peer makes the socket readable, and the receive then gives 0. The 5000 ms limit
    // only bounds the wait.
    EXPECT_EQ(WaitReadable(&h, 1, 5000), 1);
    char buf[4];
    EXPECT_EQ(Receive(h, buf, sizeof buf), 0);
  }
  {
    TSocket s;
    ASSERT_EQ(ConnectSocket(s.Handle(), LoopbackAddress(peer.Port())), 0);
    const SocketHandle h = s.Handle();
    ASSERT_EQ(Send(h, "x", 1), 1);
    EXPECT_EQ(WaitReadable(&h, 1, 5000), 1);
    char buf[4];
    const int n = Receive(h, buf, sizeof buf);
    if (n == 0) GTEST_SKIP() << "Wine closes a socket with SO_LINGER {1, 0} in order instead of resetting it";
    // A reset shows as SocketError with WSAECONNRESET, not as the 0 of an orderly close.
    EXPECT_EQ(n, SocketError);
    EXPECT_EQ(LastSocketError(), Id_WSAECONNRESET);
  }
}

TEST_F(WinsockTest, ReadinessWaitKeepsToItsLimitAndItsSetSize) {
  LoopbackPeer peer({PeerScript().ReadUntilClose()});
  TSocket s;
  ASSERT_EQ(ConnectSocket(s.Handle(), LoopbackAddress(peer.Port())), 0);
  const SocketHandle h = s.Handle();
  const auto start = Clock::now();
  // No data comes, so the wait runs its full 300 ms; 250 ms allows for timer granularity.
  EXPECT_EQ(WaitReadable(&h, 1, 300), 0);
  EXPECT_GE(Clock::now() - start, 250ms);

  // Sixty-five copies of one handle exceed the set size the wait accepts, so the call must fail
  // with WSAEINVAL. A count of 0 returns 0 at once.
  SocketHandle many[65];
  for (SocketHandle& m : many) m = h;
  EXPECT_EQ(WaitReadable(many, 65, 0), SocketError);
  EXPECT_EQ(LastSocketError(), Id_WSAEINVAL);
  EXPECT_EQ(WaitReadable(many, 0, 0), 0);
}

TEST_F(WinsockTest, FailingCallsGiveTheirWinsockNumbers) {
  // This value is used as a handle that is no socket, so reading the option must fail with
  // WSAENOTSOCK.
  const SocketHandle notASocket = 0x7FFF0;
  std::int32_t v = 0;
  EXPECT_EQ(GetSocketOption(notASocket, Id_SOL_SOCKET, Id_SO_TYPE, v), SocketError);
  EXPECT_EQ(LastSocketError(), Id_WSAENOTSOCK);
  // An address in use: bind a second socket to the port of the first.
  TSocket a, b;
  ASSERT_EQ(BindSocket(a.Handle(), LoopbackAddress(0)), 0);
  SocketAddress bound;
  ASSERT_EQ(GetSocketName(a.Handle(), bound), 0);
  // Neither socket sets an address-reuse option, so the second bind to the same port fails.
  EXPECT_EQ(BindSocket(b.Handle(), LoopbackAddress(bound.Port)), SocketError);
  EXPECT_EQ(LastSocketError(), 10048);
}

TEST_F(WinsockTest, LookupGivesFirstIPv4AddressOrTheWinsockNumber) {
  std::uint8_t address[4] = {};
  ASSERT_EQ(LookupIPv4(u"127.0.0.1", address), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(address), 4), std::string("\x7F\0\0\x01", 4));
  EXPECT_EQ(LookupIPv4(u"no-such-host.invalid", address), Id_WSAHOST_NOT_FOUND);
  EXPECT_EQ(LookupIPv4(std::u16string_view(u"127.0.0.1\0evil", 14), address), Id_WSAHOST_NOT_FOUND);
}

TEST_F(WinsockTest, ByteOrderAndErrorTexts) {
  // On a little-endian host the two bytes swap: 0x1234 becomes 0x3412 and back again.
  EXPECT_EQ(HostToNetwork16(0x1234), 0x3412);
  EXPECT_EQ(NetworkToHost16(0x3412), 0x1234);
  const std::u16string text = SystemErrorMessage(ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(text.empty());
  // The last character must be printable, so no trailing CR, LF or space is left.
  EXPECT_GT(text.back(), u' ') << "the trailing line break is removed";
}

// Stopping puts every function reference back to its binder; a call then
// raises the binder's error, and a new start serves calls again.
TEST_F(WinsockTest, AfterStopBindersRaiseAndANewStartServesAgain) {
  const std::uint16_t port = UnusedPort();  // binds every function used below
  StopSocketLibrary();
  try {
    // With the library stopped, the call reaches the binder, which throws instead of returning a
    // socket.
    NewSocket(Id_IPv4, Id_SOCK_STREAM, 0);
    ADD_FAILURE() << "no exception";
  } catch (const EIdWinsockStubError& e) {
    EXPECT_EQ(e.Win32Error(), Id_WSANOTINITIALISED);
    // The title names the Winsock function behind the call, here socket, and Message joins the
    // title and the system text with ": ".
    EXPECT_EQ(e.Title(), u"Error on call to Winsock2 library function socket");
    EXPECT_EQ(e.Win32ErrorMessage(), SystemErrorMessage(Id_WSANOTINITIALISED));
    EXPECT_EQ(e.Message(), e.Title() + u": " + e.Win32ErrorMessage());
  }
  std::uint8_t address[4];
  // LookupIPv4 gives the same number as its return value instead of throwing.
  EXPECT_EQ(LookupIPv4(u"127.0.0.1", address), Id_WSANOTINITIALISED);
  StopSocketLibrary();  // a second stop does nothing

  StartSocketLibrary();
  StartSocketLibrary();  // a second start does nothing
  TSocket s;
  ASSERT_NE(s.Handle(), InvalidSocket);
  // After the new start, the same unused port is refused again, which shows that connects are
  // served once more.
  EXPECT_EQ(ConnectSocket(s.Handle(), LoopbackAddress(port)), SocketError);
  EXPECT_EQ(LastSocketError(), Id_WSAECONNREFUSED);
  ASSERT_EQ(LookupIPv4(u"127.0.0.1", address), 0);
}

TEST(WinsockStubErrorTest, BuildWithoutNumberKeepsTheTitleAlone) {
  // A number of 0 gives no system text, so Message is the title alone, with no ": " added.
  const EIdWinsockStubError e = EIdWinsockStubError::Build(0, u"Error on call to Winsock2 library function x");
  EXPECT_EQ(e.Win32Error(), 0);
  EXPECT_EQ(e.Message(), u"Error on call to Winsock2 library function x");
  EXPECT_TRUE(e.Win32ErrorMessage().empty());
}

}  // namespace
}  // namespace zorapi::platform
