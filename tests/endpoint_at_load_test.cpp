// A loaded library whose ZORAPI_ENDPOINT breaks the endpoint rules makes no
// connection at all; one that keeps them posts to it in any of its forms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/http_replies.h"
#include "support/loaded_library.h"
#include "support/loopback_peer.h"

namespace zorapi {
namespace {

using test::LengthReply;
using test::LoopbackPeer;
using test::PeerScript;

// "http://127.0.0.1:<port>" followed by ARest.
std::string At(std::uint16_t APort, const std::string& ARest) {
  return "http://127.0.0.1:" + std::to_string(APort) + ARest;
}

std::u16string LoginThrough(const std::string& AEndpoint) {
  test::LibraryExports exports;
  std::string whyNot;
  EXPECT_TRUE(test::LoadLibraryExports(AEndpoint, exports, whyNot)) << whyNot;
  if (!exports.zorlogin) return u"(not loaded)";
  return exports.zorlogin(u"u", u"p");
}

const std::string kLoginBody = "action=authenticate&format=xml&username=u&password=p";
const std::string kSession = LengthReply("HTTP/1.1 200 OK", "<success>true</success><session>S1</session>");

// Each invalid endpoint names the peer, so a call that went ahead would be
// the first connection the peer accepts. After them, one valid call: it
// must be that first connection, and the only one.
TEST(EndpointAtLoadTest, AnInvalidEndpointMakesEveryCallEmptyWithoutAConnection) {
  PeerScript valid;
  valid.ReadUntil().ReadCount(kLoginBody.size()).Send(kSession).Close();
  LoopbackPeer peer({valid});
  const std::uint16_t port = peer.Port();
  const std::vector<std::string> invalid = {
      "ftp://127.0.0.1:" + std::to_string(port) + "/api.php",
      "https://127.0.0.1:" + std::to_string(port) + "/api.php",
      At(port, "/api.php\r\nX-Injected: yes"),
      At(port, "/api.php\nX-Injected: yes"),
      At(port, "/a b.php"),
      At(port, "/a\tb.php"),
      At(port, "/api\x01.php"),
      At(port, "/caf\xC3\xA9.php"),
      At(port, "/api.php#top"),
      At(port, ""),
      "http://user:pass@127.0.0.1:" + std::to_string(port) + "/api.php",
      "http://127.0.0.1:0/api.php",
      "http://127.0.0.1:65536/api.php",
      "http://127.0.0.1:8o/api.php",
      "http://:" + std::to_string(port) + "/api.php",
  };
  for (const std::string& endpoint : invalid) {
    SCOPED_TRACE(endpoint);
    test::LibraryExports exports;
    std::string whyNot;
    ASSERT_TRUE(test::LoadLibraryExports(endpoint, exports, whyNot)) << whyNot;
    EXPECT_EQ(std::u16string(exports.zorlogin(u"u", u"p")), u"");
    EXPECT_EQ(std::u16string(exports.identifySynonyms(u"S", u"t", 1)), u"");
    EXPECT_EQ(std::u16string(exports.replaceEveryonesFavorites(u"S", u"t", 1, 1)), u"");
  }
  EXPECT_EQ(LoginThrough(At(port, "/api.php")), u"S1");
  ASSERT_TRUE(peer.WaitDone());
  EXPECT_EQ(peer.Accepted(), 1u);
  EXPECT_EQ(peer.Received(0).substr(0, 24), "POST /api.php HTTP/1.0\r\n");
}

TEST(EndpointAtLoadTest, AValidEndpointInAnyOfItsFormsIsPostedTo) {
  struct Case {
    std::string endpoint;     // %P stands for the peer's port
    std::string requestLine;  // as the peer receives it
  };
  const std::vector<Case> cases = {
      {"HTTP://127.0.0.1:%P/api.php", "POST /api.php HTTP/1.0"},
      {"Http://127.0.0.1:%P/x/y.php?q=1", "POST /x/y.php?q=1 HTTP/1.0"},
      {"http://127.0.0.1:%P/", "POST / HTTP/1.0"},
      {"http://localhost:%P/api.php", "POST /api.php HTTP/1.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.endpoint);
    PeerScript script;
    script.ReadUntil().ReadCount(kLoginBody.size()).Send(kSession).Close();
    LoopbackPeer peer({script});
    std::string endpoint = c.endpoint;
    endpoint.replace(endpoint.find("%P"), 2, std::to_string(peer.Port()));
    EXPECT_EQ(LoginThrough(endpoint), u"S1");
    ASSERT_TRUE(peer.WaitDone());
    EXPECT_EQ(peer.Received(0).substr(0, c.requestLine.size() + 2), c.requestLine + "\r\n");
  }
}

}  // namespace
}  // namespace zorapi
