// The endpoint rules: which URLs the library posts to, and why it refuses
// the others.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/endpoint.h"
#include "core/utf8.h"

namespace zorapi {
namespace {

std::u16string Text(const std::string& AUtf8) {
  return DecodeUtf8Lenient(reinterpret_cast<const std::uint8_t*>(AUtf8.data()), AUtf8.size());
}

TEST(EndpointRulesTest, AcceptsEveryFormTheRulesAllow) {
  for (const char* url : {
           "http://api.zorapi.example/api.php",
           "HTTP://api.zorapi.example/api.php",
           "Http://api.zorapi.example/api.php",
           "http://localhost/",
           "http://my_host-1.example./api.php",
           "http://127.0.0.1/api.php",
           "http://10.0.0.255:8080/a/b/c.php",
           "http://[::1]/api.php",
           "http://[::1]:8080/api.php",
           "http://[2001:db8::8a2e:370:7334]/api.php",
           "http://[1:2:3:4:5:6:7:8]/api.php",
           "http://[::ffff:192.0.2.1]/api.php",
           "http://[::]/api.php",
           "http://host:1/api.php",
           "http://host:65535/api.php",
           "http://host:080/api.php",
           "http://host/api.php?key=value&x=%20",
           "http://host/~user/a\\b;c=d,e'f(g)*+$!@:.php",
       }) {
    EXPECT_EQ(EncodeUtf8(EndpointProblem(Text(url))), "") << url;
  }
  EXPECT_EQ(EndpointProblem(DefaultEndpoint()), u"");
}

TEST(EndpointRulesTest, RefusesEveryOtherFormAndSaysWhy) {
  struct Case {
    std::string url;
    const char* why;  // words of the problem
  };
  const std::vector<Case> cases = {
      {"", "no scheme"},
      {"api.zorapi.example/api.php", "no scheme"},
      {"ftp://host/api.php", "the scheme 'ftp' is not http"},
      {"https://host/api.php", "the scheme 'https' is not http"},
      {"httpx://host/api.php", "the scheme 'httpx' is not http"},
      {"http:/host/api.php", "no scheme"},
      {"http://host/api.php\r\nX-Injected: yes", "a control character (U+000D) at position 20"},
      {"http://host/api.php\nX: y", "a control character (U+000A) at position 20"},
      {"http://ho st/api.php", "a space at position 10"},
      {"http://host/a b.php", "a space at position 14"},
      {"http://host/a\tb.php", "a control character (U+0009)"},
      {std::string("http://host/a\x01.php"), "a control character (U+0001)"},
      {"http://host/a\x7F.php", "a control character (U+007F)"},
      {"http://host/caf\xC3\xA9.php", "a character outside ASCII (U+00E9)"},
      {"http://user:pass@host/api.php", "a user name or password"},
      {"http://user@host/api.php", "a user name or password"},
      {"http://host:0/api.php", "the port '0' is not a number from 1 to 65535"},
      {"http://host:65536/api.php", "the port '65536'"},
      {"http://host:99999999999/api.php", "the port '99999999999'"},
      {"http://host:8o/api.php", "the port '8o'"},
      {"http://host:-1/api.php", "the port '-1'"},
      {"http://host:/api.php", "a ':' without a port"},
      {"http://host:80:81/api.php", "the port '80:81'"},
      {"http:///api.php", "no host"},
      {"http://:8080/api.php", "no host"},
      {"http://[]/api.php", "no host"},
      {"http://host", "no path"},
      {"http://host:8080", "no path"},
      {"http://host?x=1", "no path"},
      {"http://host#top", "no path"},
      {"http://host/api.php#top", "a fragment"},
      {"http://ho%73t/api.php", "the host 'ho%73t' is not a name"},
      {"http://a..b/api.php", "the host 'a..b'"},
      {"http://.host/api.php", "the host '.host'"},
      {"http://256.1.1.1/api.php", "the host '256.1.1.1'"},
      {"http://1.2.3/api.php", "the host '1.2.3'"},
      {"http://::1/api.php", "no host"},
      {"http://[::1/api.php", "has no closing ']'"},
      {"http://[::1]x/api.php", "text after its ']'"},
      {"http://[::1]:0/api.php", "the port '0'"},
      {"http://[1:2:3:4:5:6:7:8:9]/api.php", "the host '[1:2:3:4:5:6:7:8:9]'"},
      {"http://[1:2:3:4:5:6:7]/api.php", "the host"},
      {"http://[1::2::3]/api.php", "the host"},
      {"http://[12345::1]/api.php", "the host"},
      {"http://[::g]/api.php", "the host"},
      {"http://[fe80::1%25eth0]/api.php", "the host"},
      {"http://[::1.2.3.256]/api.php", "the host"},
      {"http://[1:2:3:4:5:6:7:1.2.3.4]/api.php", "the host"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const std::string problem = EncodeUtf8(EndpointProblem(Text(c.url)));
    EXPECT_NE(problem.find(c.why), std::string::npos) << "problem: " << problem;
  }
}

}  // namespace
}  // namespace zorapi
