// The header records: defaults after construction, the content-type rule,
// the order of request header lines, reading reply heads, copying, proxy
// settings, ranges and the authentication schemes.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "core/text.h"
#include "http/authentication.h"
#include "http/header_records.h"
#include "platform/clock.h"
#include "support/helpers.h"
#include "support/param_names.h"
#include "support/time_zone_guard.h"

namespace zorapi {
namespace {

using Lines = std::vector<std::u16string>;
using test::At;
using test::TimeZoneGuard;

// One second in TDateTime units, where 1.0 is a whole day. The tests use a hundredth of it as the
// tolerance for parsed dates and a whole one as the margin around clock reads, and multiply it by
// 3600 to get an hour.
constexpr double kOneSecond = 1.0 / 86400.0;


// Collects the header names of a list in their stored order, so a test can check the order of
// lines without repeating every value. An empty list gives an empty vector.
std::vector<std::u16string> NamesOf(const TIdHeaderList& AList) {
  std::vector<std::u16string> names;
  for (int i = 0; i < AList.Count(); ++i) names.push_back(AList.NameAt(i));
  return names;
}

// Stands in for receiving a head. The raw list is emptied first so lines from an earlier call
// cannot linger, each given line is added unchanged, and ReadHeaders then fills the fields from
// the list. A continuation such as "  realm=y" is passed as its own entry, and ReadHeaders must
// fold it.
void Receive(TIdEntityHeaderInfo& ARecord, const Lines& ALines) {
  ARecord.RawHeaders().Clear();
  for (const auto& line : ALines) ARecord.RawHeaders().Add(line);
  ARecord.ReadHeaders();
}

// --- construction ------------------------------------------------------------

TEST(HeaderRecordDefaultsTest, EachRecordStartsFromItsClear) {
  // A plain entity record starts with no length (-1 with the flag off), no range, an empty type
  // and charset, and a zero date. Its raw list folds at 1024 characters, while the custom list
  // folds at 78.
  TIdEntityHeaderInfo entity(nullptr);
  EXPECT_EQ(entity.ContentLength(), -1);
  EXPECT_FALSE(entity.HasContentLength());
  EXPECT_FALSE(entity.HasContentRange());
  EXPECT_FALSE(entity.HasContentRangeInstance());
  EXPECT_EQ(entity.ContentType(), u"");
  EXPECT_EQ(entity.CharSet(), u"");
  EXPECT_EQ(entity.Date(), 0);
  EXPECT_EQ(entity.RawHeaders().FoldLength(), 1024);
  EXPECT_EQ(entity.CustomHeaders().FoldLength(), 78);
  EXPECT_EQ(entity.RawHeaders().QuoteType(), QuoteHTTP);

  // The request record adds default Accept and User-Agent values. WriteHeaders emits these even on
  // a fresh record.
  TIdRequestHeaderInfo request(nullptr);
  EXPECT_EQ(request.Accept(), u"text/html, */*");
  EXPECT_EQ(request.UserAgent(), u"Mozilla/3.0 (compatible; Zora Library)");
  EXPECT_EQ(request.AcceptEncoding(), u"");
  EXPECT_FALSE(request.BasicAuthentication());
  EXPECT_EQ(request.Authentication(), nullptr);
  EXPECT_EQ(request.ContentLength(), -1);

  // Unlike the entity record, a response record starts with a type and charset already filled.
  // They are the same pair the content-type rule gives for text/html.
  TIdResponseHeaderInfo response(nullptr);
  EXPECT_EQ(response.ContentType(), u"text/html");
  EXPECT_EQ(response.CharSet(), u"ISO-8859-1");
  EXPECT_EQ(response.ContentLength(), -1);
}

TEST(HeaderRecordDefaultsTest, ClearKeepsWhatItDoesNotName) {
  TIdRequestHeaderInfo request(nullptr);
  request.SetAccept(u"x");
  request.SetAcceptEncoding(u"gzip");
  request.SetHost(u"h");
  request.SetPragma(u"no-cache");
  request.SetContentLength(5);
  request.CustomHeaders().Add(u"X-A: 1");
  request.SetBasicAuthentication(true);
  request.Clear();
  EXPECT_EQ(request.Accept(), u"text/html, */*");
  EXPECT_EQ(request.AcceptEncoding(), u"gzip");
  EXPECT_EQ(request.Host(), u"h");
  EXPECT_EQ(request.Pragma(), u"no-cache");
  EXPECT_EQ(request.ContentLength(), -1);
  EXPECT_TRUE(request.HasContentLength());  // Clear sets the length, not the flag
  EXPECT_EQ(request.CustomHeaders().Count(), 1);
  EXPECT_FALSE(request.BasicAuthentication());
}

// --- content-type rule -------------------------------------------------------

struct ContentTypeCase {
  // The full Content-Type value handed to SetContentType.
  std::u16string value;
  // The media type the record keeps once any charset parameter is split off.
  std::u16string contentType;
  // The expected charset afterwards. "previous" means the value seeded before SetContentType was
  // left in place.
  std::u16string charSet;
};

// gtest calls PrintTo to show a failing parameter. Only the input value is printed, converted to
// ASCII.
void PrintTo(const ContentTypeCase& c, std::ostream* os) { *os << '"' << TextToAscii(c.value) << '"'; }

class ContentTypeRuleTest : public testing::TestWithParam<ContentTypeCase> {};

// Seeding the charset with "previous" shows which types keep an earlier charset and which
// overwrite it with a default.
TEST_P(ContentTypeRuleTest, SplitsOffTheCharset) {
  TIdEntityHeaderInfo record(nullptr);
  record.SetCharSet(u"previous");
  record.SetContentType(GetParam().value);
  EXPECT_EQ(record.ContentType(), GetParam().contentType);
  EXPECT_EQ(record.CharSet(), GetParam().charSet);
}

// Rules the table encodes. text/html without a parameter takes ISO-8859-1. text/xml, the external
// parsed entity type (matched without regard to case) and text types ending in +xml take us-ascii.
// Non-text types without a charset keep the previous value. An explicit charset parameter wins for
// any type: it is matched without case and stripped of quotes, while other parameters stay in the
// type. An empty value clears both fields.
INSTANTIATE_TEST_SUITE_P(
    Table, ContentTypeRuleTest,
    testing::Values(ContentTypeCase{u"text/html", u"text/html", u"ISO-8859-1"},
                    ContentTypeCase{u"text/xml", u"text/xml", u"us-ascii"},
                    ContentTypeCase{u"text/XML-External-Parsed-Entity", u"text/XML-External-Parsed-Entity",
                                    u"us-ascii"},
                    ContentTypeCase{u"text/vnd.a+xml", u"text/vnd.a+xml", u"us-ascii"},
                    ContentTypeCase{u"text/xml; charset=UTF-8", u"text/xml", u"UTF-8"},
                    ContentTypeCase{u"application/x-www-form-urlencoded", u"application/x-www-form-urlencoded",
                                    u"previous"},
                    ContentTypeCase{u"image/svg+xml", u"image/svg+xml", u"previous"},
                    ContentTypeCase{u"TEXT/HTML; Charset=\"utf-8\"", u"TEXT/HTML", u"utf-8"},
                    ContentTypeCase{u"text/plain; format=flowed; charset=utf-8", u"text/plain; format=flowed",
                                    u"utf-8"},
                    ContentTypeCase{u"application/json; charset=utf-16", u"application/json", u"utf-16"},
                    ContentTypeCase{u"", u"", u""}),
    test::NamedBy(&ContentTypeCase::value));

// --- writing request headers -------------------------------------------------

TEST(RequestWriteHeadersTest, FreshRecordWritesAcceptAndUserAgentOnly) {
  // Every other field is empty and the length is -1, so only the two defaulted lines come out.
  TIdRequestHeaderInfo request(nullptr);
  request.WriteHeaders();
  EXPECT_EQ(request.RawHeaders().Lines(),
            (Lines{u"Accept: text/html, */*", u"User-Agent: Mozilla/3.0 (compatible; Zora Library)"}));
}

// A length of 0 is still written, so only -1 counts as absent. The line order is fixed by
// WriteHeaders, not by the order of the setters: Connection and the content lines come before
// Host, then the Accept lines, with User-Agent last here.
TEST(RequestWriteHeadersTest, FormPostLinesComeInTheirOrder) {
  TIdRequestHeaderInfo request(nullptr);
  request.SetHost(u"api.example");
  request.SetConnection(u"keep-alive");
  request.SetAcceptEncoding(u"identity");
  request.SetContentType(u"application/x-www-form-urlencoded");
  request.SetContentLength(0);
  request.WriteHeaders();
  EXPECT_EQ(request.RawHeaders().Lines(),
            (Lines{u"Connection: keep-alive", u"Content-Type: application/x-www-form-urlencoded",
                   u"Content-Length: 0", u"Host: api.example", u"Accept: text/html, */*",
                   u"Accept-Encoding: identity", u"User-Agent: Mozilla/3.0 (compatible; Zora Library)"}));
}

// SetContentType on this text type leaves the charset at ISO-8859-1, and WriteHeaders appends it
// after the type's own parameters. Emptying the charset drops the appended parameter on the next
// write.
TEST(RequestWriteHeadersTest, CharSetIsWrittenAsAParameter) {
  TIdRequestHeaderInfo request(nullptr);
  request.SetContentType(u"text/plain; format=flowed");
  request.WriteHeaders();
  EXPECT_EQ(request.RawHeaders().ValueOfName(u"Content-Type"), u"text/plain; format=flowed; charset=ISO-8859-1");
  request.SetCharSet(u"");
  request.WriteHeaders();
  EXPECT_EQ(request.RawHeaders().ValueOfName(u"Content-Type"), u"text/plain; format=flowed");
}

// Every field is set so that each step of WriteHeaders emits a line. The zone guard pins local
// time to UTC so that the dates are written as the exact GMT text checked below. On a request,
// LastModified is written under the name If-Modified-Since.
TEST(RequestWriteHeadersTest, EveryFieldInTheFixedOrder) {
  TimeZoneGuard zone("UTC0");
  TIdRequestHeaderInfo request(nullptr);
  request.SetConnection(u"close");
  request.SetContentVersion(u"1");
  request.SetContentDisposition(u"inline");
  request.SetContentEncoding(u"gzip");
  request.SetContentLanguage(u"en");
  request.SetContentType(u"text/plain");
  request.SetContentLength(12);
  request.SetCacheControl(u"no-cache");
  request.SetDate(At(1994, 11, 6, 8, 49, 37));
  request.SetETag(u"\"e\"");
  request.SetExpires(At(1994, 11, 7));
  request.SetPragma(u"no-cache");
  request.SetTransferEncoding(u"chunked");
  request.CustomHeaders().Add(u"X-Custom: 1");
  request.CustomHeaders().Add(u"host: from custom");
  request.SetProxyConnection(u"keep-alive");
  request.SetHost(u"h");
  request.SetAcceptCharSet(u"utf-8");
  request.SetAcceptEncoding(u"identity");
  request.SetAcceptLanguage(u"de");
  request.SetFrom(u"a@b");
  request.SetReferer(u"http://r/");
  request.SetRange(u"bytes=0-9");
  request.SetLastModified(At(1994, 11, 5));
  request.SetBasicAuthentication(true);
  request.SetMethodOverride(u"PUT");
  request.WriteHeaders();

  // The custom "host" line stands where the custom lines went and is
  // replaced there by the Host step, with the name written by it.
  EXPECT_EQ(NamesOf(request.RawHeaders()),
            (Lines{u"Connection", u"Content-Version", u"Content-Disposition", u"Content-Encoding",
                   u"Content-Language", u"Content-Type", u"Content-Length", u"Cache-control", u"Date", u"ETag",
                   u"Expires", u"Pragma", u"Transfer-Encoding", u"X-Custom", u"Host", u"Proxy-Connection",
                   u"Accept", u"Accept-Charset", u"Accept-Encoding", u"Accept-Language", u"From", u"Referer",
                   u"User-Agent", u"Range", u"If-Modified-Since", u"Authorization", u"X-HTTP-Method-Override"}));
  const TIdHeaderList& h = request.RawHeaders();
  EXPECT_EQ(h.ValueOfName(u"Host"), u"h");
  // The charset parameter is added even though the value set had none.
  EXPECT_EQ(h.ValueOfName(u"Content-Type"), u"text/plain; charset=ISO-8859-1");
  EXPECT_EQ(h.ValueOfName(u"Date"), u"Sun, 06 Nov 1994 08:49:37 GMT");
  EXPECT_EQ(h.ValueOfName(u"Expires"), u"Mon, 07 Nov 1994 00:00:00 GMT");
  EXPECT_EQ(h.ValueOfName(u"If-Modified-Since"), u"Sat, 05 Nov 1994 00:00:00 GMT");
  EXPECT_EQ(h.ValueOfName(u"Range"), u"bytes=0-9");
  EXPECT_EQ(h.ValueOfName(u"Authorization"), u"Basic Og==");  // empty user name and password
}

// WriteHeaders empties RawHeaders before writing. Clearing Host therefore removes the earlier Host
// line, leaving only Accept and User-Agent for a count of 2.
TEST(RequestWriteHeadersTest, WritingAgainStartsFromAnEmptyList) {
  TIdRequestHeaderInfo request(nullptr);
  request.SetHost(u"a");
  request.WriteHeaders();
  request.SetHost(u"");
  request.WriteHeaders();
  EXPECT_EQ(request.RawHeaders().IndexOfName(u"Host"), -1);
  EXPECT_EQ(request.RawHeaders().Count(), 2);
}

// With the default on and no scheme object attached, WriteHeaders builds a Basic object and leaves
// it on the request.
TEST(RequestWriteHeadersTest, BasicByDefaultAttachesASchemeObjectThatStays) {
  TIdRequestHeaderInfo request(nullptr);
  request.SetUsername(u"Aladdin");
  request.SetPassword(u"open sesame");
  request.SetBasicAuthentication(true);
  request.WriteHeaders();
  EXPECT_EQ(request.RawHeaders().ValueOfName(u"Authorization"), u"Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
  ASSERT_NE(request.Authentication(), nullptr);
  EXPECT_NE(dynamic_cast<TIdBasicAuthentication*>(request.Authentication()), nullptr);

  // The attached object is asked from now on, even with the default off.
  request.SetBasicAuthentication(false);
  // The header still carries the first credentials after the user name changes. So on this path
  // the attached object is not refreshed from the record's fields.
  request.SetUsername(u"other");
  request.WriteHeaders();
  EXPECT_EQ(request.RawHeaders().ValueOfName(u"Authorization"), u"Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
}

// Each of these scheme objects starts at step 0 with no exchange yet, so it yields no
// Authorization line. The Basic default flag does not take its place.
TEST(RequestWriteHeadersTest, SchemesWithoutAnExchangeWriteNoAuthorization) {
  for (const char16_t* scheme : {u"Digest", u"NTLM", u"Negotiate"}) {
    TIdRequestHeaderInfo request(nullptr);
    // FindAuthClass returns a factory, and calling it builds a new scheme object.
    request.SetAuthentication(FindAuthClass(scheme)());
    request.SetBasicAuthentication(true);
    request.WriteHeaders();
    EXPECT_EQ(request.RawHeaders().IndexOfName(u"Authorization"), -1) << TextToAscii(scheme);
  }
}

// --- reading reply heads -----------------------------------------------------

struct LengthCase {
  std::u16string line;
  // The expected length, where -1 means no length was read.
  std::int64_t length;
};

void PrintTo(const LengthCase& c, std::ostream* os) { *os << '"' << TextToAscii(c.line) << '"'; }

class ContentLengthReadTest : public testing::TestWithParam<LengthCase> {};

// The flag must track the value: it is true exactly when a length of 0 or more was parsed.
TEST_P(ContentLengthReadTest, Reads) {
  TIdResponseHeaderInfo response(nullptr);
  Receive(response, {GetParam().line});
  EXPECT_EQ(response.ContentLength(), GetParam().length);
  EXPECT_EQ(response.HasContentLength(), GetParam().length >= 0);
}

// The name is matched without case, and surrounding blanks are trimmed. Values beyond 32 bits are
// kept. A leading $ reads the digits as hexadecimal, so $10 gives 16. An empty value, two numbers,
// text or an absent header all leave -1.
INSTANTIATE_TEST_SUITE_P(Table, ContentLengthReadTest,
                         testing::Values(LengthCase{u"content-length: 42", 42}, LengthCase{u"Content-Length: abc", -1},
                                         LengthCase{u"Content-Length:   7  ", 7},
                                         LengthCase{u"Content-Length: 5000000000", 5000000000},
                                         LengthCase{u"Content-Length: $10", 16}, LengthCase{u"Content-Length:", -1},
                                         LengthCase{u"Content-Length: 1 2", -1}, LengthCase{u"X-Other: 1", -1}),
                         test::NamedBy(&LengthCase::line));

struct RangeCase {
  std::u16string value;
  std::u16string units;
  // Expected positions, where -1 means absent or written as "*".
  std::int64_t start, end, instance;
};

void PrintTo(const RangeCase& c, std::ostream* os) { *os << '"' << TextToAscii(c.value) << '"'; }

class ContentRangeReadTest : public testing::TestWithParam<RangeCase> {};

TEST_P(ContentRangeReadTest, Reads) {
  TIdResponseHeaderInfo response(nullptr);
  // Receive prefixes the header name, so each case supplies only the value.
  Receive(response, {u"Content-Range: " + GetParam().value});
  EXPECT_EQ(response.ContentRangeUnits(), GetParam().units);
  EXPECT_EQ(response.ContentRangeStart(), GetParam().start);
  EXPECT_EQ(response.ContentRangeEnd(), GetParam().end);
  EXPECT_EQ(response.ContentRangeInstanceLength(), GetParam().instance);
}

// A "*" in place of the range leaves start and end at -1, and a "*" for the instance length gives
// -1. Units alone leave all three at -1. Text after the instance length is ignored.
INSTANTIATE_TEST_SUITE_P(Table, ContentRangeReadTest,
                         testing::Values(RangeCase{u"bytes 0-499/1234", u"bytes", 0, 499, 1234},
                                         RangeCase{u"bytes */1234", u"bytes", -1, -1, 1234},
                                         RangeCase{u"bytes 500-999/*", u"bytes", 500, 999, -1},
                                         RangeCase{u"bytes", u"bytes", -1, -1, -1},
                                         RangeCase{u"items 1-2/3 extra", u"items", 1, 2, 3}),
                         test::NamedBy(&RangeCase::value));

TEST(ResponseReadHeadersTest, FillsTheFields) {
  // The zone guard makes local time UTC, so parsed GMT dates can be compared with At() values to a
  // hundredth of a second.
  TimeZoneGuard zone("UTC0");
  TIdResponseHeaderInfo response(nullptr);
  // Both spellings of WWW-Authenticate feed one list. The indented line is folded into the one
  // before it, which gives "Digest realm=y".
  Receive(response,
          {u"Date: Sun, 06 Nov 1994 08:49:37 GMT", u"Content-Type: text/html; charset=UTF-8", u"Connection: close",
           u"Location: /next", u"Server: s", u"Last-Modified: Sat, 05 Nov 1994 00:00:00 GMT",
           u"WWW-Authenticate: Basic realm=x", u"www-authenticate: Digest", u"  realm=y", u"Proxy-Authenticate: NTLM",
           u"Accept-Ranges: bytes", u"ETag: \"t\"", u"Pragma: p", u"Transfer-Encoding: chunked",
           u"Cache-Control: max-age=0", u"Proxy-Connection: k"});
  EXPECT_EQ(response.ContentType(), u"text/html");
  EXPECT_EQ(response.CharSet(), u"UTF-8");
  EXPECT_EQ(response.Connection(), u"close");
  EXPECT_EQ(response.Location(), u"/next");
  EXPECT_EQ(response.Server(), u"s");
  EXPECT_EQ(response.AcceptRanges(), u"bytes");
  EXPECT_EQ(response.ETag(), u"\"t\"");
  EXPECT_EQ(response.Pragma(), u"p");
  EXPECT_EQ(response.TransferEncoding(), u"chunked");
  EXPECT_EQ(response.CacheControl(), u"max-age=0");
  EXPECT_EQ(response.ProxyConnection(), u"k");
  EXPECT_NEAR(response.Date(), At(1994, 11, 6, 8, 49, 37), kOneSecond / 100);
  EXPECT_NEAR(response.LastModified(), At(1994, 11, 5), kOneSecond / 100);
  EXPECT_EQ(response.WWWAuthenticate().Lines(), (Lines{u"Basic realm=x", u"Digest realm=y"}));
  EXPECT_EQ(response.ProxyAuthenticate().Lines(), (Lines{u"NTLM"}));

  // The next reply replaces the lists rather than adding to them.
  Receive(response, {u"Content-Length: 1"});
  EXPECT_EQ(response.WWWAuthenticate().Count(), 0);
  // Location is empty again, so fields missing from the new head are reset rather than kept from
  // the earlier one.
  EXPECT_EQ(response.Location(), u"");
}

// A fresh response starts with text/html and ISO-8859-1, but reading a head without Content-Type
// clears both.
TEST(ResponseReadHeadersTest, NoContentTypeLeavesBothEmpty) {
  TIdResponseHeaderInfo response(nullptr);
  Receive(response, {u"Content-Length: 3"});
  EXPECT_EQ(response.ContentType(), u"");
  EXPECT_EQ(response.CharSet(), u"");
}

// With no Date header, the date becomes the current local time, checked between two clock reads
// with a one-second margin. A Date that fails to parse gives 0 instead, so an absent date and a
// bad one differ.
TEST(ResponseReadHeadersTest, MissingDateIsNow) {
  TIdResponseHeaderInfo response(nullptr);
  const TDateTime before = platform::LocalNow();
  Receive(response, {u"Content-Length: 3"});
  const TDateTime after = platform::LocalNow();
  EXPECT_GE(response.Date(), before - kOneSecond);
  EXPECT_LE(response.Date(), after + kOneSecond);
  Receive(response, {u"Date: not a date"});
  EXPECT_EQ(response.Date(), 0);
}

struct ExpiresCase {
  // The suffix used in the generated test name.
  const char* name;
  std::u16string line;  // empty: no Expires header
  // Zero means no date, Now is the current time, NowPlusHour is the current time plus 3600
  // seconds, and Fixed is the one parsed instant checked below.
  enum { Zero, Now, NowPlusHour, Fixed } expect;
};

void PrintTo(const ExpiresCase& c, std::ostream* os) { *os << '"' << TextToAscii(c.line) << '"'; }

class ExpiresReadTest : public testing::TestWithParam<ExpiresCase> {};

TEST_P(ExpiresReadTest, Reads) {
  TimeZoneGuard zone("UTC0");
  TIdResponseHeaderInfo response(nullptr);
  // The clock reads around Receive bracket any result computed from the current time.
  const TDateTime before = platform::LocalNow();
  // An empty line makes Receive get an empty list, so the head carries no Expires at all.
  Receive(response, GetParam().line.empty() ? Lines{} : Lines{GetParam().line});
  const TDateTime after = platform::LocalNow();
  const TDateTime got = response.Expires();
  switch (GetParam().expect) {
    case ExpiresCase::Zero:
      EXPECT_EQ(got, 0);
      break;
    case ExpiresCase::Now:
      EXPECT_GE(got, before - kOneSecond);
      EXPECT_LE(got, after + kOneSecond);
      break;
    case ExpiresCase::NowPlusHour:
      // The window runs from the earlier read plus an hour less a second to the later read plus an
      // hour and a second.
      EXPECT_GE(got, before + 3600 * kOneSecond - kOneSecond);
      EXPECT_LE(got, after + 3600 * kOneSecond + kOneSecond);
      break;
    case ExpiresCase::Fixed:
      EXPECT_NEAR(got, At(2030, 1, 1, 12, 0, 0), kOneSecond / 100);
      break;
  }
}

// A number counts seconds from now: 0 is now, while -1 or any other negative value means no date.
// Blanks are trimmed. The $ prefix reads hexadecimal, so $E10 is 14·256+16 = 3600. 1e3 is neither
// a number nor a date, so it gives 0. All three date forms land on one instant; the +0100 offset
// moves 13:00 back to 12:00.
INSTANTIATE_TEST_SUITE_P(
    Table, ExpiresReadTest,
    testing::Values(ExpiresCase{"ZeroSecondsIsNow", u"Expires: 0", ExpiresCase::Now},
                    ExpiresCase{"MinusOneIsNoDate", u"Expires: -1", ExpiresCase::Zero},
                    ExpiresCase{"SecondsFromNow", u"Expires: 3600", ExpiresCase::NowPlusHour},
                    ExpiresCase{"GarbageIsNoDate", u"Expires: garbage", ExpiresCase::Zero},
                    ExpiresCase{"HttpDate", u"Expires: Tue, 01 Jan 2030 12:00:00 GMT", ExpiresCase::Fixed},
                    ExpiresCase{"NoHeader", u"", ExpiresCase::Zero},
                    ExpiresCase{"NegativeIsNoDate", u"Expires: -5", ExpiresCase::Zero},
                    ExpiresCase{"SecondsWithBlanks", u"Expires:   3600  ", ExpiresCase::NowPlusHour},
                    ExpiresCase{"HexadecimalSeconds", u"Expires: $E10", ExpiresCase::NowPlusHour},
                    ExpiresCase{"ExponentIsNoNumber", u"Expires: 1e3", ExpiresCase::Zero},
                    ExpiresCase{"DateWithZoneOffset", u"Expires: 01 Jan 2030 13:00:00 +0100", ExpiresCase::Fixed},
                    ExpiresCase{"AsctimeDate", u"Expires: Tue Jan  1 12:00:00 2030", ExpiresCase::Fixed}),
    test::NamedBy(&ExpiresCase::name));

// A request record reads its own fields from a received head. Range is kept as raw text, including
// a list with a suffix part.
TEST(RequestReadHeadersTest, ReadsTheRequestFields) {
  TIdRequestHeaderInfo request(nullptr);
  Receive(request,
          {u"Accept: a", u"Accept-Charset: c", u"Accept-Encoding: e", u"Accept-Language: l", u"Host: h", u"From: f",
           u"Referer: r", u"User-Agent: u", u"Range: bytes=1-2,-5", u"X-HTTP-Method-Override: PUT"});
  EXPECT_EQ(request.Accept(), u"a");
  EXPECT_EQ(request.AcceptCharSet(), u"c");
  EXPECT_EQ(request.AcceptEncoding(), u"e");
  EXPECT_EQ(request.AcceptLanguage(), u"l");
  EXPECT_EQ(request.Host(), u"h");
  EXPECT_EQ(request.From(), u"f");
  EXPECT_EQ(request.Referer(), u"r");
  EXPECT_EQ(request.UserAgent(), u"u");
  EXPECT_EQ(request.Range(), u"bytes=1-2,-5");
  EXPECT_EQ(request.MethodOverride(), u"PUT");
}

// Emptying the content type suppresses both the Content-Type line and its charset. With the length
// at -1, only the range, Accept-Ranges and Last-Modified lines remain. The units default to
// "bytes".
TEST(ResponseWriteHeadersTest, WritesRangesAndLastModified) {
  TimeZoneGuard zone("UTC0");
  TIdResponseHeaderInfo response(nullptr);
  response.SetContentType(u"");
  response.SetContentRangeStart(0);
  response.SetContentRangeEnd(9);
  response.SetContentRangeInstanceLength(100);
  response.SetAcceptRanges(u"bytes");
  response.SetLastModified(At(1994, 11, 6, 8, 49, 37));
  response.WriteHeaders();
  EXPECT_EQ(response.RawHeaders().Lines(), (Lines{u"Content-Range: bytes 0-9/100", u"Accept-Ranges: bytes",
                                                  u"Last-Modified: Sun, 06 Nov 1994 08:49:37 GMT"}));
  // An end of -1 writes "*" in place of the range while the instance length stays. The units come
  // from the record.
  response.SetContentRangeEnd(-1);
  response.SetContentRangeUnits(u"items");
  response.WriteHeaders();
  EXPECT_EQ(response.RawHeaders().ValueOfName(u"Content-Range"), u"items */100");
  // An instance length of -1 writes "*" after the slash. The start keeps its earlier 0, since only
  // the end changed.
  response.SetContentRangeInstanceLength(-1);
  response.SetContentRangeEnd(5);
  response.WriteHeaders();
  EXPECT_EQ(response.RawHeaders().ValueOfName(u"Content-Range"), u"items 0-5/*");
}

// --- copying -----------------------------------------------------------------

TEST(HeaderRecordCopyTest, EntityCopyTakesTheBodyFieldsOnly) {
  TIdEntityHeaderInfo source(nullptr), target(nullptr);
  source.RawHeaders().Add(u"X: 1");
  source.SetContentType(u"text/plain");
  source.SetContentLength(3);
  source.SetConnection(u"close");
  source.SetPragma(u"p");
  source.CustomHeaders().Add(u"Y: 2");
  source.SetETag(u"e");
  target.Assign(source);
  EXPECT_EQ(target.RawHeaders().Lines(), (Lines{u"X: 1"}));
  EXPECT_EQ(target.ContentType(), u"text/plain");
  EXPECT_EQ(target.CharSet(), u"ISO-8859-1");
  EXPECT_EQ(target.ContentLength(), 3);
  EXPECT_FALSE(target.HasContentLength());
  EXPECT_EQ(target.ETag(), u"e");
  EXPECT_EQ(target.Connection(), u"");
  EXPECT_EQ(target.Pragma(), u"");
  EXPECT_EQ(target.CustomHeaders().Count(), 0);
}

// The request copy takes its own fields, including the credentials and the basic flag. Host and
// content type stay empty, so this Assign does not also copy the entity fields that the entity
// Assign copies.
TEST(HeaderRecordCopyTest, RequestCopyTakesTheRequestFieldsOnly) {
  TIdRequestHeaderInfo source(nullptr), target(nullptr);
  source.SetAccept(u"a");
  source.SetUsername(u"u");
  source.SetPassword(u"p");
  source.SetRange(u"bytes=1-");
  source.SetBasicAuthentication(true);
  source.SetMethodOverride(u"PUT");
  source.SetHost(u"h");
  source.SetContentType(u"text/plain");
  target.Assign(source);
  EXPECT_EQ(target.Accept(), u"a");
  EXPECT_EQ(target.Username(), u"u");
  EXPECT_EQ(target.Password(), u"p");
  EXPECT_EQ(target.Range(), u"bytes=1-");
  EXPECT_TRUE(target.BasicAuthentication());
  EXPECT_EQ(target.MethodOverride(), u"PUT");
  EXPECT_EQ(target.Host(), u"");
  EXPECT_EQ(target.ContentType(), u"");
}

// --- proxy settings ----------------------------------------------------------

TEST(ProxyConnectionInfoTest, ChangingTheTargetDropsTheSchemeObject) {
  // The port starts at 0. The scheme object survives setting the same server name in another case
  // and setting the port to its current value.
  TIdProxyConnectionInfo proxy;
  EXPECT_EQ(proxy.ProxyPort(), 0);
  proxy.SetProxyServer(u"Proxy.Example");
  proxy.SetAuthentication(FindAuthClass(u"Basic")());
  proxy.SetProxyServer(u"proxy.example");  // same ignoring case: kept
  EXPECT_NE(proxy.Authentication(), nullptr);
  proxy.SetProxyPort(0);
  EXPECT_NE(proxy.Authentication(), nullptr);
  proxy.SetProxyPort(8080);
  EXPECT_EQ(proxy.Authentication(), nullptr);
  // Each real change of server or port drops the attached scheme object. Here that is shown for a
  // new port and for a new server name.
  proxy.SetAuthentication(FindAuthClass(u"Basic")());
  proxy.SetProxyServer(u"other");
  EXPECT_EQ(proxy.Authentication(), nullptr);
}

// With basic authentication off and no credentials, SetHeaders adds nothing. Once basic is on, it
// adds Proxy-Authorization and attaches a scheme object. Clear then empties the user name but
// keeps both the flag and that object.
TEST(ProxyConnectionInfoTest, SetHeadersWritesProxyAuthorization) {
  TIdProxyConnectionInfo proxy;
  TIdHeaderList headers(QuoteHTTP);
  proxy.SetHeaders(headers);
  EXPECT_EQ(headers.Count(), 0);
  proxy.SetProxyUsername(u"u");
  proxy.SetProxyPassword(u"p");
  proxy.SetBasicAuthentication(true);
  proxy.SetHeaders(headers);
  EXPECT_EQ(headers.Lines(), (Lines{u"Proxy-Authorization: Basic dTpw"}));
  proxy.Clear();
  EXPECT_TRUE(proxy.BasicAuthentication());
  EXPECT_NE(proxy.Authentication(), nullptr);
  EXPECT_EQ(proxy.ProxyUsername(), u"");
}

// --- ranges and schemes ------------------------------------------------------

TEST(EntityRangesTest, TextRoundTrips) {
  // SetText accepts a comma list with optional blanks. An open end gives EndPos -1, and a leading
  // dash sets SuffixLength. Text writes the list back without blanks and adds "bytes=" even when
  // the input lacked it. An empty text clears the list.
  TIdEntityRanges ranges;
  EXPECT_EQ(ranges.Text(), u"");
  ranges.SetText(u"bytes=0-99, 200-,-500");
  ASSERT_EQ(ranges.Count(), 3);
  EXPECT_EQ(ranges[0].StartPos, 0);
  EXPECT_EQ(ranges[0].EndPos, 99);
  EXPECT_EQ(ranges[1].EndPos, -1);
  EXPECT_EQ(ranges[2].SuffixLength, 500);
  EXPECT_EQ(ranges.Text(), u"bytes=0-99,200-,-500");
  ranges.SetText(u"5-6");
  EXPECT_EQ(ranges.Text(), u"bytes=5-6");
  ranges.SetText(u"");
  EXPECT_EQ(ranges.Text(), u"");
}

// Lookup ignores case, and each factory builds an object with at least one step, starting at step
// 0. Unknown and empty names give nullptr, and "basic" builds the Basic class itself.
TEST(AuthenticationTest, RegistryKnowsFourSchemes) {
  for (const char16_t* name : {u"Basic", u"basic", u"NTLM", u"Negotiate", u"DIGEST"}) {
    const TIdAuthenticationClass make = FindAuthClass(name);
    ASSERT_NE(make, nullptr) << TextToAscii(name);
    const auto scheme = make();
    EXPECT_GT(scheme->Steps(), 0);
    EXPECT_EQ(scheme->CurrentStep(), 0);
  }
  EXPECT_EQ(FindAuthClass(u"Bearer"), nullptr);
  EXPECT_EQ(FindAuthClass(u""), nullptr);
  EXPECT_NE(dynamic_cast<TIdBasicAuthentication*>(FindAuthClass(u"basic")().get()), nullptr);
}

// Covers each padding case: two, one and no padding characters. The last input is built with an
// explicit length of 3 so that the trailing zero byte is kept rather than ending the string.
TEST(AuthenticationTest, Base64FollowsRfc4648) {
  EXPECT_EQ(Base64Encode(""), u"");
  EXPECT_EQ(Base64Encode("f"), u"Zg==");
  EXPECT_EQ(Base64Encode("fo"), u"Zm8=");
  EXPECT_EQ(Base64Encode("foo"), u"Zm9v");
  EXPECT_EQ(Base64Encode("foob"), u"Zm9vYg==");
  EXPECT_EQ(Base64Encode("fooba"), u"Zm9vYmE=");
  EXPECT_EQ(Base64Encode("foobar"), u"Zm9vYmFy");
  EXPECT_EQ(Base64Encode(std::string("\xFF\xFE\x00", 3)), u"//4A");
}

// An empty user and password still produce a header. The non-ASCII pound sign is encoded from its
// two UTF-8 bytes, so the expected value follows from the UTF-8 form of the password.
TEST(AuthenticationTest, BasicValueEncodesTheCredentialsAsUtf8) {
  TIdBasicAuthentication basic;
  EXPECT_EQ(basic.Authentication(), u"Basic Og==");
  basic.SetUsername(u"test");
  basic.SetPassword(u"123\u00A3");
  EXPECT_EQ(basic.Authentication(), u"Basic dGVzdDoxMjPCow==");
}

}  // namespace
}  // namespace zorapi
