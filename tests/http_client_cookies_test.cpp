// Cookies through the HTTP client, on a scripted stream and a held cookie
// clock: what a reply sets goes back in the "Cookie" line of later
// requests, a cookie deleted or expired does not, and the cookie manager
// belongs to whoever made it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "api/new_httpcli.h"
#include "http/cookie_dates.h"
#include "http/cookie_manager.h"
#include "http/http_exceptions.h"
#include "support/held_clock.h"
#include "support/http_replies.h"
#include "support/stream_client.h"

namespace zorapi {
namespace {

using test::FieldsRequest;
using test::HeldClock;
using test::LengthReply;
using test::Reply;
using test::StreamReply;

class HttpClientCookiesTest : public test::StreamClientTest {
 protected:
  // Gives the client a cookie manager of the test's own, on the held clock.
  TIdCookieManager& HeldManager() {
    FManager = NewComponent<TIdCookieManager>();
    FClock.Hold(*FManager->CookieCollection());
    FClient->SetCookieManager(FManager.get());
    return *FManager;
  }

  // The "Cookie" line of request AIndex, or "" without one.
  std::string CookieLine(std::size_t AIndex) const {
    const std::string& request = Sent(AIndex);
    const std::size_t at = request.find("\r\nCookie: ");
    if (at == std::string::npos) return {};
    return request.substr(at + 2, request.find("\r\n", at + 2) - at - 2);
  }

  HeldClock FClock;
  std::unique_ptr<TIdCookieManager> FManager;
};

const std::string kOk = LengthReply("HTTP/1.1 200 OK", "");

TEST_F(HttpClientCookiesTest, FirstRequestCarriesNoCookieAndCreatesTheStore) {
  Script({{kOk}});
  EXPECT_EQ(FClient->CookieManager(), nullptr);
  PostFields();
  EXPECT_EQ(Sent(0), FieldsRequest());
  EXPECT_NE(FClient->CookieManager(), nullptr) << "the first reply creates the store";
}

TEST_F(HttpClientCookiesTest, CookieOfTheFirstReplyGoesLastInTheSecondRequest) {
  Script({{LengthReply("HTTP/1.1 200 OK", "a", {"Set-Cookie: lang=en; Path=/"})}, {kOk}});
  PostFields();
  PostFields();
  EXPECT_EQ(Sent(1), FieldsRequest("lang=en"));
}

TEST_F(HttpClientCookiesTest, CookieWithAControlCharacterIsNotSentBack) {
  Script({{LengthReply("HTTP/1.1 200 OK", "", {"Set-Cookie: a=b\rX-Injected: 1", "Set-Cookie: ok=1"})}, {kOk}});
  PostFields();
  PostFields();
  EXPECT_EQ(Sent(1), FieldsRequest("ok=1"));
}

TEST_F(HttpClientCookiesTest, CookiesAreTakenFromTheInterimHeadAndFromAnErrorReply) {
  Script({{Reply("HTTP/1.1 100 Continue", {"Set-Cookie: early=1"}) +
           LengthReply("HTTP/1.1 500 Oops", "", {"Set-Cookie: late=2"})},
          {kOk}});
  TMemoryStream response;
  EXPECT_THROW(PostFields(response), EIdHTTPProtocolException);
  PostFields();
  const std::string line = CookieLine(1);
  EXPECT_NE(line.find("early=1"), std::string::npos) << line;
  EXPECT_NE(line.find("late=2"), std::string::npos) << line;
}

// Two cookies of one reply are created at one moment; the one accepted
// later goes first.
TEST_F(HttpClientCookiesTest, TwoCookiesOfOneReplyGoLaterAcceptedFirst) {
  HeldManager();
  Script({{LengthReply("HTTP/1.1 200 OK", "", {"Set-Cookie: first=1", "Set-Cookie: second=2"})}, {kOk}});
  PostFields();
  PostFields();
  EXPECT_EQ(CookieLine(1), "Cookie: second=2; first=1");
}

// The way a service deletes a cookie (PHP's setcookie with a past time):
// Max-Age=0 with a past Expires. The request that follows, at the very
// moment of the deletion, does not send it back.
TEST_F(HttpClientCookiesTest, CookieDeletedWithMaxAgeZeroIsNotSentByTheNextRequest) {
  HeldManager();
  const std::string deleting = "Set-Cookie: sid=deleted; expires=Thu, 01-Jan-1970 00:00:01 GMT; Max-Age=0; path=/";
  constexpr int kRounds = 3;
  for (int i = 0; i < kRounds; ++i) {
    FStream->Add({LengthReply("HTTP/1.1 200 OK", "", {"Set-Cookie: sid=v" + std::to_string(i)})});
    FStream->Add({LengthReply("HTTP/1.1 200 OK", "", {deleting})});
  }
  FStream->Add({kOk});
  for (int i = 0; i <= 2 * kRounds; ++i) PostFields();
  for (int i = 0; i < kRounds; ++i) {
    SCOPED_TRACE("round " + std::to_string(i));
    EXPECT_EQ(Sent(2 * i + 1), FieldsRequest("sid=v" + std::to_string(i)));
    EXPECT_EQ(CookieLine(2 * i + 2), "");
  }
  EXPECT_EQ(FManager->CookieCollection()->Count(), 0);
}

// A cookie with a Max-Age goes with every request until that many seconds
// have passed, and with none after.
TEST_F(HttpClientCookiesTest, CookieWithMaxAgeGoesUntilItExpires) {
  HeldManager();
  Script({{LengthReply("HTTP/1.1 200 OK", "", {"Set-Cookie: sid=1; Max-Age=60", "Set-Cookie: keep=1"})},
          {kOk},
          {kOk},
          {kOk}});
  PostFields();
  FClock.AdvanceSeconds(60);
  PostFields();  // at the expiry itself: still sent
  FClock.AdvanceSeconds(0.001);
  PostFields();
  FClock.AdvanceSeconds(86400 * 365);
  PostFields();  // a cookie without expiry lives as long as the store
  EXPECT_EQ(CookieLine(1), "Cookie: keep=1; sid=1");
  EXPECT_EQ(CookieLine(2), "Cookie: keep=1");
  EXPECT_EQ(CookieLine(3), "Cookie: keep=1");
  EXPECT_EQ(FManager->CookieCollection()->Count(), 1);
}

// A reply that moves an Expires date into the past deletes the cookie; one
// that moves it forward keeps it going.
TEST_F(HttpClientCookiesTest, ExpiresDateDecidesAgainstTheHeldClock) {
  HeldManager();
  Script({{LengthReply("HTTP/1.1 200 OK", "", {"Set-Cookie: a=1; Expires=Sat, 15 Jun 2030 13:00:00 GMT",
                                               "Set-Cookie: b=1; Expires=Sat, 15 Jun 2030 11:00:00 GMT"})},
          {kOk}});
  // The clock stands at noon local time; the offset from UTC moves both
  // dates alike, so read them as the store does.
  const TDateTime a = CookieDateToLocal(u"Sat, 15 Jun 2030 13:00:00 GMT");
  const TDateTime b = CookieDateToLocal(u"Sat, 15 Jun 2030 11:00:00 GMT");
  FClock.Set((a + b) / 2);
  PostFields();
  PostFields();
  EXPECT_EQ(CookieLine(1), "Cookie: a=1");
}

TEST_F(HttpClientCookiesTest, SentCookiesAreStampedWithTheHeldTime) {
  TIdCookieManager& manager = HeldManager();
  Script({{LengthReply("HTTP/1.1 200 OK", "", {"Set-Cookie: sid=1"})}, {kOk}});
  PostFields();
  const TDateTime created = FClock.Now();
  FClock.AdvanceSeconds(30);
  PostFields();
  TIdCookies& store = *manager.CookieCollection();
  ASSERT_EQ(store.Count(), 1);
  EXPECT_EQ(store.Cookies(0)->CreatedAt(), created);
  EXPECT_EQ(store.Cookies(0)->LastAccessed(), FClock.Now());
}

TEST_F(HttpClientCookiesTest, AssignedCookieManagerOutlivesTheClientThatUsedIt) {
  auto manager = NewComponent<TIdCookieManager>();
  {
    auto client = std::unique_ptr<TNewHttpcli>(TNewHttpcli::Create(nullptr));
    client->SetCookieManager(manager.get());
    client->SetIOHandler(FStream.get());
    Script({{LengthReply("HTTP/1.1 200 OK", "", {"Set-Cookie: k=v"})}});
    TStringList fields;
    fields.Add(u"format=xml");
    TMemoryStream response;
    client->Post(test::kServiceURL, &fields, &response, &UTF8Encoding());
    EXPECT_EQ(client->CookieManager(), manager.get());
  }
  // The client is gone; the manager it was given is alive and holds the cookie.
  EXPECT_EQ(manager->CookieCollection()->Count(), 1);
}

TEST_F(HttpClientCookiesTest, ImplicitCookieManagerIsFreedWhenReplacedAndWithTheClient) {
  Script({{kOk}, {LengthReply("HTTP/1.1 200 OK", "", {"Set-Cookie: k=v"})}, {kOk}});
  PostFields();
  TIdCookieManager* implicit = FClient->CookieManager();
  ASSERT_NE(implicit, nullptr);
  bool implicitFreed = false;
  implicit->OnDestroy = [&](TIdCookieManager*, TIdCookies*) { implicitFreed = true; };

  auto assigned = NewComponent<TIdCookieManager>();
  FClient->SetCookieManager(assigned.get());
  EXPECT_TRUE(implicitFreed);
  EXPECT_EQ(FClient->CookieManager(), assigned.get());
  PostFields();
  EXPECT_EQ(assigned->CookieCollection()->Count(), 1);

  // Given back: the assigned manager stays alive, and a reply makes a new one.
  FClient->SetCookieManager(nullptr);
  EXPECT_EQ(assigned->CookieCollection()->Count(), 1);
  PostFields();
  TIdCookieManager* second = FClient->CookieManager();
  ASSERT_NE(second, nullptr);
  ASSERT_NE(second, assigned.get());
  bool secondFreed = false;
  second->OnDestroy = [&](TIdCookieManager*, TIdCookies*) { secondFreed = true; };
  FClient.reset();
  EXPECT_TRUE(secondFreed);
  assigned.reset();  // no notification may reach the client that is gone
}

TEST_F(HttpClientCookiesTest, FreeingTheAssignedManagerLetsTheNextReplyCreateOne) {
  auto manager = NewComponent<TIdCookieManager>();
  FClient->SetCookieManager(manager.get());
  manager.reset();
  EXPECT_EQ(FClient->CookieManager(), nullptr);
  Script({{kOk}});
  PostFields();
  ASSERT_NE(FClient->CookieManager(), nullptr);
  // Destroying the fixture's client frees the implicit manager with it.
}

}  // namespace
}  // namespace zorapi
