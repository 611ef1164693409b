// The table of socket calls: the C library's functions unless a table is
// installed, installers that nest and put back what they replaced, and a
// wrapper that counts the calls of a request and forwards them, the way a
// benchmark counts system calls.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/socket_calls.h"
#include "platform/sockets.h"
#include "support/loopback_address.h"
#include "support/loopback_peer.h"

namespace zorapi::platform {
namespace {

// Counts sockets made and closes, and forwards to the table it wraps.
class CountingCalls {
 public:
  CountingCalls() : FInstalled(Wrapped(Calls())) {}
  static int Sockets() { return gSockets.load(); }
  static int Closes() { return gCloses.load(); }

 private:
  static SocketCalls Wrapped(const SocketCalls& AUnder) {
    gUnder = AUnder;
    gSockets = 0;
    gCloses = 0;
    SocketCalls calls = AUnder;
    calls.Socket = [](int ADomain, int AType, int AProtocol) {
      ++gSockets;
      return gUnder.Socket(ADomain, AType, AProtocol);
    };
    calls.Close = [](int AFd) {
      ++gCloses;
      return gUnder.Close(AFd);
    };
    return calls;
  }

  static inline SocketCalls gUnder{};
  static inline std::atomic<int> gSockets{0};
  static inline std::atomic<int> gCloses{0};
  ScopedSocketCalls FInstalled;
};

TEST(SocketCalls, DefaultIsTheCLibraryAndInstallersPutBackWhatTheyReplaced) {
  EXPECT_EQ(&Calls(), &SystemSocketCalls());
  SocketCalls outer = SystemSocketCalls();
  {
    const ScopedSocketCalls first(outer);
    const SocketCalls* installed = &Calls();
    EXPECT_NE(installed, &SystemSocketCalls());
    {
      const ScopedSocketCalls second(outer);
      EXPECT_NE(&Calls(), installed);
    }
    EXPECT_EQ(&Calls(), installed);
  }
  EXPECT_EQ(&Calls(), &SystemSocketCalls());
}

TEST(SocketCalls, WrapperSeesEveryCallAndTheCallsStillWork) {
  test::LoopbackPeer peer({test::PeerScript().ReadUntil("ping").Send("pong").Close()});
  const CountingCalls counting;
  const SocketHandle s = NewSocket(Id_IPv4, Id_SOCK_STREAM, 0);
  ASSERT_NE(s, InvalidSocket);
  ASSERT_EQ(ConnectSocket(s, test::LoopbackAddress(peer.Port())), 0);
  ASSERT_EQ(Send(s, "ping", 4), 4);
  char reply[8] = {};
  int got = 0;
  for (int n; got < 4 && (n = Receive(s, reply + got, static_cast<int>(sizeof reply) - got)) > 0;) got += n;
  EXPECT_EQ(std::string(reply, static_cast<std::size_t>(got)), "pong");
  CloseSocket(s);
  EXPECT_EQ(CountingCalls::Sockets(), 1);
  EXPECT_EQ(CountingCalls::Closes(), 1);
}

}  // namespace
}  // namespace zorapi::platform
