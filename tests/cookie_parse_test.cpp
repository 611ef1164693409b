// One "Set-Cookie" value read into a cookie: the name-value pair, each
// attribute, host-only and domain cookies, and the expiry with Max-Age
// before Expires.
#include <gtest/gtest.h>

#include <string>

#include "core/datetime.h"
#include "http/cookie.h"
#include "http/cookie_dates.h"
#include "http/cookie_store.h"
#include "http/uri.h"
#include "support/held_clock.h"

namespace zorapi {
namespace {

// One row of the table: the "Set-Cookie" text, the target URL, whether parsing accepts it, and the
// fields the cookie must then hold. Refused rows give only the first four fields; the rest keep
// their defaults and go unchecked, since the test stops before reading them.
struct ParseCase {
  const char* name;
  std::u16string text, url;
  bool accepted = false;
  std::u16string cookieName{}, value{}, domain{};
  bool hostOnly = false;
  std::u16string path{};
  bool secure = false, httpOnly = false;
};

// Each row of every suite below runs once through FillsTheCookie.
class CookieParseTest : public testing::TestWithParam<ParseCase> {};

// The cookie stands alone, in no store. Acceptance is checked with an ASSERT so that a row whose
// acceptance differs stops there, instead of going on to check the fields of a cookie that was
// never filled.
TEST_P(CookieParseTest, FillsTheCookie) {
  const ParseCase& c = GetParam();
  TIdCookie cookie;
  ASSERT_EQ(cookie.ParseServerCookie(c.text, TIdURI(c.url)), c.accepted);
  if (!c.accepted) return;
  EXPECT_EQ(cookie.CookieName(), c.cookieName);
  EXPECT_EQ(cookie.Value(), c.value);
  EXPECT_EQ(cookie.Domain(), c.domain);
  EXPECT_EQ(cookie.HostOnly(), c.hostOnly);
  EXPECT_EQ(cookie.Path(), c.path);
  EXPECT_EQ(cookie.Secure(), c.secure);
  EXPECT_EQ(cookie.HttpOnly(), c.httpOnly);
  // The text sent back is rebuilt from the name and value alone, so the QuotedValue row must give
  // "sid=a b", with neither the quotes nor the text after them.
  EXPECT_EQ(cookie.ClientCookie(), c.cookieName + u"=" + c.value);
}

// The target most rows use; its path "/api.php" has its only slash first, so the default path is
// "/".
constexpr char16_t kApi[] = u"http://api.zorapi.example/api.php";
constexpr char16_t kHost[] = u"api.zorapi.example";

// Name and value: blanks and tabs around each are cut, and only the first '=' splits, so "a=b"
// stays the value. A quoted value keeps what lies inside the quotes, and an unclosed quote yields
// the rest. An empty value is accepted, but a missing '=' or an empty or blank name refuses the
// whole text. The last argument names each generated test after the row's name field.
INSTANTIATE_TEST_SUITE_P(
    Pair, CookieParseTest,
    testing::Values(
        ParseCase{"PathRoot", u"sid=abc; Path=/", kApi, true, u"sid", u"abc", kHost, true, u"/"},
        ParseCase{"Trimmed", u"  sid \t=  abc  ;Path=/", kApi, true, u"sid", u"abc", kHost, true, u"/"},
        ParseCase{"QuotedValue", u"sid=\"a b\"tail; Path=/", kApi, true, u"sid", u"a b", kHost, true, u"/"},
        ParseCase{"UnclosedQuote", u"sid=\"abc", kApi, true, u"sid", u"abc", kHost, true, u"/"},
        ParseCase{"EqualsInValue", u"sid=a=b", kApi, true, u"sid", u"a=b", kHost, true, u"/"},
        ParseCase{"EmptyValue", u"sid=", kApi, true, u"sid", u"", kHost, true, u"/"},
        ParseCase{"NoEquals", u"sid", kApi, false}, ParseCase{"NoEqualsBeforeSemicolon", u"sid; a=b", kApi, false},
        ParseCase{"EmptyName", u"=abc", kApi, false}, ParseCase{"BlankName", u" \t=abc", kApi, false},
        ParseCase{"Empty", u"", kApi, false}),
    [](const testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

// Without Domain the cookie is host-only, with the URL's host as written, capitals kept. A given
// Domain loses one leading dot, its port and its quotes, and is lowered. It must equal the host or
// end it just after a dot, so "rapi.example" and a subdomain of the host are refused. "Domain=" is
// ignored and leaves an earlier one, while "Domain=." sets the cookie back to host-only; of
// several, the last counts. An IPv4 host takes only its whole address, not a dotted tail such as
// "0.0.1".
INSTANTIATE_TEST_SUITE_P(
    Domain, CookieParseTest,
    testing::Values(
        ParseCase{"HostAsWritten", u"sid=abc", u"http://API.Zorapi.Example/", true, u"sid", u"abc",
                  u"API.Zorapi.Example", true, u"/"},
        ParseCase{"DotAndCapitals", u"sid=abc; Domain=.ZORAPI.Example", kApi, true, u"sid", u"abc",
                  u"zorapi.example", false, u"/"},
        ParseCase{"WholeHost", u"sid=abc; domain=api.zorapi.example", kApi, true, u"sid", u"abc", kHost, false,
                  u"/"},
        ParseCase{"PortCut", u"sid=abc; Domain=zorapi.example:8080", kApi, true, u"sid", u"abc",
                  u"zorapi.example", false, u"/"},
        ParseCase{"Quoted", u"sid=abc; Domain=\"zorapi.example\"", kApi, true, u"sid", u"abc", u"zorapi.example",
                  false, u"/"},
        ParseCase{"NotASuffix", u"sid=abc; Domain=other.example", kApi, false},
        ParseCase{"SuffixNotAtADot", u"sid=abc; Domain=rapi.example", kApi, false},
        ParseCase{"Subdomain", u"sid=abc; Domain=x.api.zorapi.example", kApi, false},
        ParseCase{"LoneDot", u"sid=abc; Domain=.", kApi, true, u"sid", u"abc", kHost, true, u"/"},
        ParseCase{"EmptyNotesNothing", u"sid=abc; Domain=zorapi.example; Domain=", kApi, true, u"sid", u"abc",
                  u"zorapi.example", false, u"/"},
        ParseCase{"LastCounts", u"sid=abc; Domain=zorapi.example; Domain=.", kApi, true, u"sid", u"abc", kHost,
                  true, u"/"},
        ParseCase{"IPv4HostOnly", u"sid=abc", u"http://127.0.0.1:8080/api.php", true, u"sid", u"abc",
                  u"127.0.0.1", true, u"/"},
        ParseCase{"IPv4Suffix", u"sid=abc; Domain=0.0.1", u"http://127.0.0.1:8080/api.php", false},
        ParseCase{"IPv4Whole", u"sid=abc; Domain=127.0.0.1", u"http://127.0.0.1:8080/api.php", true, u"sid",
                  u"abc", u"127.0.0.1", false, u"/"}),
    [](const testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

// The default path is the target path up to its last slash, so "/x/y/" gives "/x/y". A Path that
// is empty or does not start with '/' falls back to it, and the last Path counts. Secure is set by
// its name whatever its value, attribute names match in any case with blanks around them, and
// unknown, empty or nameless parts are skipped. HttpOnly from a target that is neither http nor
// https refuses the whole cookie, though a plain cookie from that target is taken.
INSTANTIATE_TEST_SUITE_P(
    Attributes, CookieParseTest,
    testing::Values(
        ParseCase{"DefaultPath", u"sid=abc", u"http://h.example/x/y/", true, u"sid", u"abc", u"h.example", true,
                  u"/x/y"},
        ParseCase{"RelativePath", u"sid=abc; Path=q", u"http://h.example/x/y/", true, u"sid", u"abc",
                  u"h.example", true, u"/x/y"},
        ParseCase{"EmptyPath", u"sid=abc; Path=", u"http://h.example/x/y/", true, u"sid", u"abc", u"h.example",
                  true, u"/x/y"},
        ParseCase{"LastPath", u"sid=abc; Path=/a; Path=/b/c", kApi, true, u"sid", u"abc", kHost, true, u"/b/c"},
        ParseCase{"Secure", u"sid=abc; Secure", kApi, true, u"sid", u"abc", kHost, true, u"/", true, false},
        ParseCase{"SecureWithValue", u"sid=abc; secure=no", kApi, true, u"sid", u"abc", kHost, true, u"/", true,
                  false},
        ParseCase{"HttpOnly", u"sid=abc;  HTTPONLY ", kApi, true, u"sid", u"abc", kHost, true, u"/", false, true},
        ParseCase{"HttpOnlyOverHttps", u"sid=abc; HttpOnly", u"https://h.example/", true, u"sid", u"abc",
                  u"h.example", true, u"/", false, true},
        ParseCase{"HttpOnlyFromOtherProtocol", u"sid=abc; HttpOnly", u"ftp://h.example/", false},
        ParseCase{"PlainFromOtherProtocol", u"sid=abc", u"ftp://h.example/", true, u"sid", u"abc", u"h.example",
                  true, u"/"},
        ParseCase{"UnknownAndEmpty", u"sid=abc; Version=1;; ; =x;", kApi, true, u"sid", u"abc", kHost, true,
                  u"/"}),
    [](const testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

// A control character would be written back into the "Cookie" line of later
// requests, where a bare CR or LF ends the line early; such a value is
// dropped whole. A tab is no control character here.
INSTANTIATE_TEST_SUITE_P(
    Controls, CookieParseTest,
    testing::Values(
        ParseCase{"CarriageReturnInValue", u"sid=a\rX-Injected: 1", kApi, false},
        ParseCase{"LineFeedInValue", u"sid=a\nb", kApi, false},
        ParseCase{"NulInName", std::u16string(u"s\0id=abc", 8), kApi, false},
        ParseCase{"SohInValue", u"sid=a\x01" u"b", kApi, false},
        ParseCase{"DeleteInValue", u"sid=a\x7F" u"b", kApi, false},
        ParseCase{"UnitSeparatorInAttribute", u"sid=abc; Path=/\x1F", kApi, false},
        ParseCase{"CarriageReturnInIgnoredAttribute", u"sid=abc; Comment=\r", kApi, false},
        ParseCase{"TabInValue", u"sid=a\tb", kApi, true, u"sid", u"a\tb", kHost, true, u"/"},
        ParseCase{"TabsAroundValue", u"sid=\tabc\t; Path=/", kApi, true, u"sid", u"abc", kHost, true, u"/"}),
    [](const testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

// Expiry: what Expires and Max-Age give, relative to the moment of parsing,
// on a store whose clock is held.
enum class TExpiry { Session, LongAgo, SecondsFromNow, Date };

// One row of the expiry table; kind picks the branch of the test's switch, and seconds and date
// are read only by their own kinds.
struct ExpiryCase {
  const char* name;
  std::u16string text;
  TExpiry kind;
  double seconds = 0;      // for SecondsFromNow
  std::u16string date{};   // for Date, read by the cookie date reader
};

class CookieExpiryTest : public testing::TestWithParam<ExpiryCase> {};

// The cookie comes from the store's Add, so its times come from the clock held on that store.
// CreatedAt and LastAccessed both equal the held moment, and every kind but Session makes the
// cookie persistent.
TEST_P(CookieExpiryTest, TakesMaxAgeBeforeExpires) {
  const ExpiryCase& c = GetParam();
  test::HeldClock clock;
  TIdCookies store;
  clock.Hold(store);
  TIdCookie& cookie = *store.Add();
  ASSERT_TRUE(cookie.ParseServerCookie(c.text, TIdURI(kApi)));
  EXPECT_EQ(cookie.CreatedAt(), clock.Now());
  EXPECT_EQ(cookie.LastAccessed(), cookie.CreatedAt());
  EXPECT_EQ(cookie.Persistent(), c.kind != TExpiry::Session);
  switch (c.kind) {
    // A session cookie's expiry is the last millisecond of 9999-12-31, so no clock the tests set
    // reaches it.
    case TExpiry::Session: {
      TDateTime date = 0, time = 0;
      TryEncodeDate(9999, 12, 31, date);
      TryEncodeTime(23, 59, 59, 999, time);
      EXPECT_EQ(cookie.Expires(), date + time);
      EXPECT_FALSE(cookie.IsExpired());
      break;
    }
    // Zero and negative lifetimes give 1 January of year 1, not a time counted from now.
    case TExpiry::LongAgo: {
      TDateTime date = 0;
      TryEncodeDate(1, 1, 1, date);
      EXPECT_EQ(cookie.Expires(), date);
      // Expired already at the moment of parsing, whatever the clock shows.
      EXPECT_TRUE(cookie.IsExpiredAt(cookie.CreatedAt()));
      EXPECT_TRUE(cookie.IsExpired());
      break;
    }
    // Max-Age=60 parsed at moment T gives T plus 60 seconds. The expiry test is strict, so the
    // cookie lives through that moment itself.
    case TExpiry::SecondsFromNow:
      EXPECT_EQ(cookie.Expires(), IncSeconds(cookie.CreatedAt(), c.seconds));
      EXPECT_FALSE(cookie.IsExpired());
      // The clock held at the expiry itself: not yet expired, since only a
      // later moment expires it; one millisecond on, expired.
      clock.Set(cookie.Expires());
      EXPECT_FALSE(cookie.IsExpired());
      clock.AdvanceSeconds(0.001);
      EXPECT_TRUE(cookie.IsExpired());
      break;
    case TExpiry::Date:
      // Compared within 1e-9 of a day, about 86 microseconds, because the expiry is a
      // floating-point count of days.
      EXPECT_NEAR(cookie.Expires(), CookieDateToLocal(c.date), 1e-9);
      EXPECT_NE(cookie.Expires(), 0);
      break;
  }
}

// The far date shared by the rows that expect Expires to be kept as a date.
constexpr char16_t kFuture[] = u"Wed, 09 Jun 2100 10:18:14 GMT";

// Max-Age wins over Expires in either order, and of several Max-Age the last counts. Zero, "+0"
// and any negative value, down to the most negative 64-bit one, mean long ago. A Max-Age that is
// not a number is ignored and leaves Expires in force. A bare number in Expires is read like
// Max-Age, as seconds from now. An unreadable date, or an Expires with no value, is ignored and
// keeps any earlier one. A readable past date is kept as that date.
INSTANTIATE_TEST_SUITE_P(
    Table, CookieExpiryTest,
    testing::Values(
        ExpiryCase{"None", u"sid=abc", TExpiry::Session},
        ExpiryCase{"MaxAge", u"sid=abc; Max-Age=60", TExpiry::SecondsFromNow, 60},
        ExpiryCase{"MaxAgeOne", u"sid=abc; Max-Age=1", TExpiry::SecondsFromNow, 1},
        ExpiryCase{"MaxAgeLarge", u"sid=abc; Max-Age=31536000", TExpiry::SecondsFromNow, 31536000},
        ExpiryCase{"MaxAgeZero", u"sid=abc; Max-Age=0", TExpiry::LongAgo},
        ExpiryCase{"MaxAgeSignedZero", u"sid=abc; Max-Age=+0", TExpiry::LongAgo},
        ExpiryCase{"MaxAgeNegative", u"sid=abc; Max-Age=-1", TExpiry::LongAgo},
        ExpiryCase{"MaxAgeMostNegative", u"sid=abc; Max-Age=-9223372036854775808", TExpiry::LongAgo},
        ExpiryCase{"MaxAgeZeroBeforeLaterExpires", u"sid=abc; Max-Age=0; Expires=Wed, 09 Jun 2100 10:18:14 GMT",
                   TExpiry::LongAgo},
        ExpiryCase{"MaxAgeBeforeLaterExpires", u"sid=abc; Max-Age=60; Expires=Wed, 09 Jun 2100 10:18:14 GMT",
                   TExpiry::SecondsFromNow, 60},
        ExpiryCase{"MaxAgeAfterExpires", u"sid=abc; Expires=Wed, 09 Jun 2100 10:18:14 GMT; max-age=60",
                   TExpiry::SecondsFromNow, 60},
        ExpiryCase{"LastMaxAge", u"sid=abc; Max-Age=60; Max-Age=120", TExpiry::SecondsFromNow, 120},
        ExpiryCase{"BadMaxAgeIgnored", u"sid=abc; Max-Age=soon", TExpiry::Session},
        ExpiryCase{"BadMaxAgeLeavesExpires", u"sid=abc; Max-Age=soon; Expires=Wed, 09 Jun 2100 10:18:14 GMT",
                   TExpiry::Date, 0, kFuture},
        ExpiryCase{"ExpiresDate", u"sid=abc; Expires=Wed, 09 Jun 2100 10:18:14 GMT", TExpiry::Date, 0, kFuture},
        ExpiryCase{"ExpiresPastDate", u"sid=abc; expires=Thu, 01 Jan 1970 00:00:00 GMT", TExpiry::Date, 0,
                   u"Thu, 01 Jan 1970 00:00:00 GMT"},
        ExpiryCase{"ExpiresNumeric", u"sid=abc; Expires=120", TExpiry::SecondsFromNow, 120},
        ExpiryCase{"ExpiresNumericOne", u"sid=abc; Expires=1", TExpiry::SecondsFromNow, 1},
        ExpiryCase{"ExpiresZero", u"sid=abc; Expires=0", TExpiry::LongAgo},
        ExpiryCase{"ExpiresNegative", u"sid=abc; Expires=-1", TExpiry::LongAgo},
        ExpiryCase{"ExpiresUnreadable", u"sid=abc; Expires=2100-06-09 10:18:14", TExpiry::Session},
        ExpiryCase{"UnreadableKeepsEarlier",
                   u"sid=abc; Expires=Wed, 09 Jun 2100 10:18:14 GMT; Expires=garbage", TExpiry::Date, 0, kFuture},
        ExpiryCase{"ExpiresEmpty", u"sid=abc; Expires", TExpiry::Session}),
    [](const testing::TestParamInfo<ExpiryCase>& info) { return std::string(info.param.name); });

// The largest 64-bit Max-Age is still accepted as persistent, and moving the clock on by 1e9
// seconds, about 31.7 years, does not expire it.
TEST(CookieExpiryHugeTest, AVeryLongMaxAgeNeverExpires) {
  test::HeldClock clock;
  TIdCookies store;
  clock.Hold(store);
  TIdCookie& cookie = *store.Add();
  ASSERT_TRUE(cookie.ParseServerCookie(u"sid=abc; Max-Age=9223372036854775807", TIdURI(kApi)));
  EXPECT_TRUE(cookie.Persistent());
  clock.AdvanceSeconds(1e9);
  EXPECT_FALSE(cookie.IsExpired());
}

// A cookie of no store tells the time by the platform's clock.
TEST(CookieExpiryHugeTest, ACookieOfNoStoreReadsThePlatformClock) {
  // Outside any store the times come from the real clock, so CreatedAt lies after the start of
  // 2025.
  TIdCookie cookie;
  ASSERT_TRUE(cookie.ParseServerCookie(u"sid=abc; Max-Age=3600", TIdURI(kApi)));
  EXPECT_FALSE(cookie.IsExpired());
  EXPECT_GT(cookie.CreatedAt(), CookieDateToLocal(u"Wed, 01 Jan 2025 00:00:00 GMT"));
}

}  // namespace
}  // namespace zorapi
