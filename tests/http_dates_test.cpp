// Reading HTTP dates in their many forms, zone offsets, the local offset and
// writing RFC 1123 dates.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <map>
#include <ostream>
#include <string>
#include <string_view>

#include "core/datetime.h"
#include "core/text.h"
#include "http/http_dates.h"
#include "support/helpers.h"
#include "support/param_names.h"
#include "support/time_zone_guard.h"

namespace zorapi {
namespace {

using test::At;
using test::TimeZoneGuard;

// Tests the reading of dates from text, the lookup of zone offsets, the conversion of an HTTP date
// to local time and the writing of RFC 1123 dates. ReadInternetDate parses a date and cuts the
// text down to what follows it, normally the zone. ZoneOffsetOf turns that rest into an offset.
// HttpDateToLocal combines the two with LocalUtcOffset, and HttpDateText goes the other way.
// Offsets are fractions of a day, so the tests multiply them by 1440 to compare minutes. Each test
// that depends on the local zone sets it through TimeZoneGuard, so its results do not depend on
// the machine.
constexpr double kOneSecond = 1.0 / 86400.0;


// One reading case: the input, whether it must be readable, the expected calendar fields, and the
// text the read must leave behind.
struct DateCase {
  std::u16string text;
  bool ok;
  int y, mo, d, h, mi, s;
  std::u16string rest;  // what ReadInternetDate leaves: the zone
};

// Builds a case that must fail; its fields stay zero because the test returns before they are
// compared.
DateCase Unreadable(std::u16string AText) { return {std::move(AText), false, 0, 0, 0, 0, 0, 0, u""}; }

// Lets gtest print a case as its quoted input, narrowed with TextToAscii, in failure messages.
void PrintTo(const DateCase& c, std::ostream* os) { *os << '"' << TextToAscii(c.text) << '"'; }

class ReadInternetDateTest : public testing::TestWithParam<DateCase> {};

TEST_P(ReadInternetDateTest, Reads) {
  const DateCase& c = GetParam();
  std::u16string text = c.text;
  // The date starts at a non-zero value, so a failed read that leaves it untouched is caught by
  // the zero check below.
  TDateTime date = 123;
  // ASSERT rather than EXPECT: if success and failure disagree, the field checks that follow would
  // be meaningless.
  ASSERT_EQ(ReadInternetDate(text, date), c.ok);
  if (!c.ok) {
    EXPECT_EQ(date, 0);
    return;
  }
  // kOneSecond / 100 is a hundredth of a second in days, about 1.16e-7, so every field down to the
  // second must match.
  EXPECT_NEAR(date, At(c.y, c.mo, c.d, c.h, c.mi, c.s), kOneSecond / 100);
  // The text is changed in place; after a read it holds only the trimmed remainder, e.g. "  +0200
  // " becomes "+0200", and the asctime form leaves nothing because the year ends it.
  EXPECT_EQ(text, c.rest);
}

// The three HTTP forms and lenient variants of them: a missing weekday, no space after the comma,
// a date with no time, a dotted time and minutes without seconds.
INSTANTIATE_TEST_SUITE_P(
    Forms, ReadInternetDateTest,
    testing::Values(DateCase{u"Sun, 06 Nov 1994 08:49:37 GMT", true, 1994, 11, 6, 8, 49, 37, u"GMT"},
                    DateCase{u"Sunday, 06-Nov-94 08:49:37 GMT", true, 1994, 11, 6, 8, 49, 37, u"GMT"},
                    DateCase{u"Sun Nov  6 08:49:37 1994", true, 1994, 11, 6, 8, 49, 37, u""},
                    DateCase{u"  sun,06 Nov 1994 08:49:37 +0200  ", true, 1994, 11, 6, 8, 49, 37, u"+0200"},
                    DateCase{u"06 Nov 1994 08:49:37 EST", true, 1994, 11, 6, 8, 49, 37, u"EST"},
                    DateCase{u"Nov 6 1994", true, 1994, 11, 6, 0, 0, 0, u""},
                    DateCase{u"6-Nov-1994 08.49.37 MEZ", true, 1994, 11, 6, 8, 49, 37, u"MEZ"},
                    DateCase{u"Thu, 01 Jan 1970 00:00 UT", true, 1970, 1, 1, 0, 0, 0, u"UT"}),
    test::NamedBy(&DateCase::text));

// The AM and PM marker moves the hour: 08 PM gives 20, 12 AM gives 0 and 12 PM stays 12. The
// marker and any zone after it are consumed, so rest is empty.
INSTANTIATE_TEST_SUITE_P(
    Meridiem, ReadInternetDateTest,
    testing::Values(DateCase{u"06 Nov 1994 08:49:37 PM GMT", true, 1994, 11, 6, 20, 49, 37, u""},
                    DateCase{u"06 Nov 1994 12:00:00 AM +0100", true, 1994, 11, 6, 0, 0, 0, u""},
                    DateCase{u"06 Nov 1994 12:30:00 PM", true, 1994, 11, 6, 12, 30, 0, u""},
                    DateCase{u"06 Nov 1994 09:15:00 AM", true, 1994, 11, 6, 9, 15, 0, u""}),
    test::NamedBy(&DateCase::text));

// Two-digit years 00 to 49 fall in 20xx and 50 to 99 in 19xx; a three-digit year adds 1900, so 112
// gives 2012. 29 Feb 2000 must pass as a leap day.
INSTANTIATE_TEST_SUITE_P(
    Years, ReadInternetDateTest,
    testing::Values(DateCase{u"01 Jan 49 00:00:00 GMT", true, 2049, 1, 1, 0, 0, 0, u"GMT"},
                    DateCase{u"01 Jan 50 00:00:00 GMT", true, 1950, 1, 1, 0, 0, 0, u"GMT"},
                    DateCase{u"01 Jan 00 00:00:00 GMT", true, 2000, 1, 1, 0, 0, 0, u"GMT"},
                    DateCase{u"01 Jan 99 00:00:00 GMT", true, 1999, 1, 1, 0, 0, 0, u"GMT"},
                    DateCase{u"01 Jan 112 00:00:00 GMT", true, 2012, 1, 1, 0, 0, 0, u"GMT"},
                    DateCase{u"29 Feb 2000", true, 2000, 2, 29, 0, 0, 0, u""}),
    test::NamedBy(&DateCase::text));

// Month words other than the English abbreviations, in either case, with accented letters in both
// cases; the last row puts the month before the day.
INSTANTIATE_TEST_SUITE_P(
    MonthWords, ReadInternetDateTest,
    testing::Values(DateCase{u"06 Okt 1994", true, 1994, 10, 6, 0, 0, 0, u""},
                    DateCase{u"06 Mai 1994", true, 1994, 5, 6, 0, 0, 0, u""},
                    DateCase{u"06 Dez 1994", true, 1994, 12, 6, 0, 0, 0, u""},
                    DateCase{u"06 JUI 1994", true, 1994, 7, 6, 0, 0, 0, u""},
                    DateCase{u"06 june 1994", true, 1994, 6, 6, 0, 0, 0, u""},
                    DateCase{u"06 Sbre 1994", true, 1994, 9, 6, 0, 0, 0, u""},
                    DateCase{u"06 Mrt 1994", true, 1994, 3, 6, 0, 0, 0, u""},
                    DateCase{u"06 Avg 1994", true, 1994, 8, 6, 0, 0, 0, u""},
                    DateCase{u"06 Maj 1994", true, 1994, 5, 6, 0, 0, 0, u""},
                    DateCase{u"06 f\u00E9v 1994", true, 1994, 2, 6, 0, 0, 0, u""},
                    DateCase{u"06 F\u00C9VR 1994", true, 1994, 2, 6, 0, 0, 0, u""},
                    DateCase{u"06 ao\u00FBt 1994", true, 1994, 8, 6, 0, 0, 0, u""},
                    DateCase{u"06 D\u00E9c 1994", true, 1994, 12, 6, 0, 0, 0, u""},
                    DateCase{u"Dez 24 2001", true, 2001, 12, 24, 0, 0, 0, u""}),
    test::NamedBy(&DateCase::text));

// Unreadable: empty or blank text, an unknown month, a day the month lacks, hour 25, minute 61, a
// year that is a word, the all-numeric form, and the RFC 850 form with no space after its comma,
// although the RFC 1123 form above accepts "sun,06".
INSTANTIATE_TEST_SUITE_P(
    Unreadable, ReadInternetDateTest,
    testing::Values(Unreadable(u""), Unreadable(u"   "), Unreadable(u"garbage"),
                    Unreadable(u"06 Xyz 1994 08:49:37 GMT"), Unreadable(u"31 Feb 1994"),
                    Unreadable(u"06 Nov 1994 25:00:00 GMT"), Unreadable(u"06 Nov 1994 08:61:00"),
                    Unreadable(u"Sun Nov 6 08:49:37 year"), Unreadable(u"1994-11-06"),
                    Unreadable(u"Sunday,06-Nov-94 08:49:37 GMT")),
    test::NamedBy(&DateCase::text));

// A zone text and its expected offset in minutes east of GMT.
struct ZoneCase {
  std::u16string zone;
  int minutes;
};

void PrintTo(const ZoneCase& c, std::ostream* os) { *os << '"' << TextToAscii(c.zone) << '"'; }

class ZoneOffsetTest : public testing::TestWithParam<ZoneCase> {};

TEST_P(ZoneOffsetTest, Offset) {
  // The day fraction times 1440 gives minutes: "+0200" is 2/24 of a day, which gives 120.
  EXPECT_NEAR(ZoneOffsetOf(GetParam().zone) * 1440.0, GetParam().minutes, 1e-6);
}

// Numeric offsets are ±hhmm, after leading spaces and before any trailing words. Names match in
// any case. EST takes +11:00 from its first row, not -05:00. An hour of 24, a minute of 60, two
// digits only, letters or a missing sign give 0, as does an unknown name.
INSTANTIATE_TEST_SUITE_P(
    Table, ZoneOffsetTest,
    testing::Values(ZoneCase{u"GMT", 0}, ZoneCase{u"", 0}, ZoneCase{u"+0200", 120}, ZoneCase{u"-0530", -330},
                    ZoneCase{u"  +0100 trailing", 60},
                    // A name listed more than once takes its first row.
                    ZoneCase{u"EST", 11 * 60}, ZoneCase{u"est", 11 * 60}, ZoneCase{u"CDT", 10 * 60 + 30},
                    ZoneCase{u"CST", 10 * 60 + 30}, ZoneCase{u"WST", 9 * 60}, ZoneCase{u"EDT", 11 * 60},
                    ZoneCase{u"PST", -8 * 60}, ZoneCase{u"HAT", -150}, ZoneCase{u"NFT", 11 * 60 + 30},
                    ZoneCase{u"MEHSZ", 180}, ZoneCase{u"Z", 0}, ZoneCase{u"A", 60}, ZoneCase{u"Y", -12 * 60},
                    ZoneCase{u"XYZ", 0}, ZoneCase{u"+2400", 0}, ZoneCase{u"+0160", 0}, ZoneCase{u"+02", 0},
                    ZoneCase{u"+ab00", 0}, ZoneCase{u"0200", 0}),
    test::NamedBy(&ZoneCase::zone));

// Every zone name, in the order the names are searched, with its offset.
// A name listed twice must give its first offset.
constexpr std::string_view kZoneTable =
    "A=+0100 ACDT=+1030 ACST=+0930 ADT=-0300 AEDT=+1100 AEST=+1000 AKDT=-0800 AKST=-0900 AST=-0400 "
    "AWDT=+0900 AWST=+0800 B=+0200 BST=+0100 C=+0300 CDT=+1030 CDT=-0500 CEDT=+0200 CEST=+0200 CET=+0100 "
    "CST=+1030 CST=+0930 CST=-0600 CXT=+0700 D=+0400 E=+0500 EDT=+1100 EDT=-0400 EEDT=+0300 EEST=+0300 "
    "EET=+0200 EST=+1100 EST=+1000 EST=-0500 F=+0600 G=+0700 GMT=+0000 H=+0800 HAA=-0300 HAC=-0500 "
    "HADT=-0900 HAE=-0400 HAP=-0700 HAR=-0600 HAST=-1000 HAT=-0230 HAY=-0800 HNA=-0400 HNC=-0600 "
    "HNE=-0500 HNP=-0800 HNR=-0700 HNT=-0330 HNY=-0900 I=+0900 IST=+0100 K=+1000 L=+1100 M=+1200 "
    "MDT=-0600 MEHSZ=+0300 MESZ=+0200 MEZ=+0100 MSD=+0400 MSK=+0300 MST=-0700 N=-0100 NDT=-0230 "
    "NFT=+1130 NST=-0330 O=-0200 P=-0300 PDT=-0700 PST=-0800 Q=-0400 R=-0500 S=-0600 T=-0700 U=-0800 "
    "UT=+0000 UTC=+0000 V=-0900 W=-1000 WDT=+0900 WEDT=+0100 WEST=+0100 WET=+0000 WST=+0900 WST=+0800 "
    "X=-1100 Y=-1200 Z=+0000";

// Parses kZoneTable into the first offset of each name and checks that ZoneOffsetOf gives it for
// the name as written, in lower case, and padded with a leading space and a trailing word.
TEST(ZoneOffsetTableTest, EveryNameGivesItsFirstOffset) {
  std::map<std::string, int> first;
  // Counts every row, duplicates included, so a table that lost or gained rows fails the check
  // below.
  int rows = 0;
  std::string_view rest = kZoneTable;
  while (!rest.empty()) {
    const std::size_t space = rest.find(' ');
    const std::string_view row = rest.substr(0, space);
    // The last row has no trailing space: find gives npos, substr(0, npos) takes the whole
    // remainder and rest becomes empty, which ends the loop.
    rest = space == std::string_view::npos ? std::string_view{} : rest.substr(space + 1);
    const std::size_t eq = row.find('=');
    // Each row is NAME=±hhmm: sign at eq+1, hours at eq+2, minutes at eq+4. For "HAT=-0230" this
    // gives -(2*60 + 30) = -150.
    const int sign = row[eq + 1] == '-' ? -1 : 1;
    const int minutes = sign * (std::stoi(std::string(row.substr(eq + 2, 2))) * 60 +
                                std::stoi(std::string(row.substr(eq + 4, 2))));
    // emplace does not overwrite an existing key, so the map keeps the first offset of a name
    // listed twice.
    first.emplace(std::string(row.substr(0, eq)), minutes);
    ++rows;
  }
  // 91 rows counting repeats; the map holds fewer names, because CDT, CST, EDT, EST and WST appear
  // more than once.
  ASSERT_EQ(rows, 91);
  for (const auto& [name, minutes] : first) {
    std::string lower = name;
    // The cast to unsigned char keeps tolower defined for any byte value.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    SCOPED_TRACE(name);
    EXPECT_NEAR(ZoneOffsetOf(AsciiToText(name)) * 1440.0, minutes, 1e-6);
    EXPECT_NEAR(ZoneOffsetOf(AsciiToText(lower)) * 1440.0, minutes, 1e-6);
    EXPECT_NEAR(ZoneOffsetOf(AsciiToText(" " + name + " x")) * 1440.0, minutes, 1e-6);
  }
  // Near misses are no zone: no offset.
  for (const char16_t* word : {u"GMT1", u"ESTX", u"AA", u"UTC+1", u"+GMT"})
    EXPECT_EQ(ZoneOffsetOf(word), 0) << TextToAscii(word);
}

// The month words, row by row from January to December; "-" is an empty
// entry. A word gives the month of its first entry.
constexpr const char16_t* kMonthRows[8][12] = {
    {u"JAN", u"FEB", u"MAR", u"APR", u"MAY", u"JUN", u"JUL", u"AUG", u"SEP", u"OCT", u"NOV", u"DEC"},
    {u"-", u"-", u"-", u"-", u"-", u"JUNE", u"JULY", u"-", u"SEPT", u"-", u"-", u"-"},
    {u"-", u"-", u"MRZ", u"-", u"MAI", u"-", u"-", u"-", u"-", u"OKT", u"-", u"DEZ"},
    {u"ENO", u"FBRO", u"MZO", u"AB", u"-", u"-", u"-", u"AGTO", u"SBRE", u"OBRE", u"NBRE", u"DBRE"},
    {u"-", u"-", u"MRT", u"-", u"MEI", u"-", u"-", u"-", u"-", u"OKT", u"-", u"-"},
    {u"JANV", u"F\u00C9V", u"MARS", u"AVR", u"MAI", u"JUIN", u"JUIL", u"AO\u00DB", u"SEPT", u"-", u"-",
     u"D\u00C9C"},
    {u"-", u"F\u00C9VR", u"-", u"-", u"-", u"-", u"JUI", u"AO\u00DBT", u"-", u"-", u"-", u"-"},
    {u"-", u"-", u"-", u"-", u"MAJ", u"-", u"-", u"AVG", u"-", u"-", u"-", u"-"},
};

// Builds the month of each word with emplace, so the earliest row wins. Each word must then be
// read both day first and month first, as written and in lower case.
TEST(MonthTableTest, EveryWordGivesTheMonthOfItsFirstEntry) {
  std::map<std::u16string, int> first;
  for (const auto& row : kMonthRows)
    for (int m = 0; m < 12; ++m)
      if (std::u16string_view(row[m]) != u"-") first.emplace(row[m], m + 1);
  // The rows hold 46 entries; SEPT, MAI and OKT each appear twice, which leaves 43 distinct words.
  ASSERT_EQ(first.size(), 43u);
  for (const auto& [word, month] : first) {
    std::u16string lower = word;
    for (char16_t& c : lower)
      if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) c = static_cast<char16_t>(c + 32);
    for (const std::u16string& w : {word, lower}) {
      SCOPED_TRACE(TextToAscii(w));
      // Day first with a time and a zone, as in the RFC 1123 form without a weekday.
      std::u16string text = u"15 " + w + u" 2001 10:20:30 GMT";
      TDateTime date = 0;
      ASSERT_TRUE(ReadInternetDate(text, date));
      EXPECT_NEAR(date, At(2001, month, 15, 10, 20, 30), kOneSecond / 100);
      // Month first, as in the asctime form.
      text = w + u" 15 10:20:30 2001";
      ASSERT_TRUE(ReadInternetDate(text, date));
      EXPECT_NEAR(date, At(2001, month, 15, 10, 20, 30), kOneSecond / 100);
    }
  }
}

// With "UTC0" the local offset is zero, so each form must give the GMT instant itself.
TEST(HttpDateToLocalTest, TheThreeFormsGiveTheSameInstant) {
  TimeZoneGuard zone("UTC0");
  const TDateTime expected = At(1994, 11, 6, 8, 49, 37);
  EXPECT_NEAR(HttpDateToLocal(u"Sun, 06 Nov 1994 08:49:37 GMT"), expected, kOneSecond / 100);
  EXPECT_NEAR(HttpDateToLocal(u"Sunday, 06-Nov-94 08:49:37 GMT"), expected, kOneSecond / 100);
  EXPECT_NEAR(HttpDateToLocal(u"Sun Nov  6 08:49:37 1994"), expected, kOneSecond / 100);
}

TEST(HttpDateToLocalTest, ZonesShiftTheInstant) {
  TimeZoneGuard zone("UTC0");
  const TDateTime gmt = HttpDateToLocal(u"Sun, 06 Nov 1994 08:49:37 GMT");
  // An eastern zone means an earlier GMT instant: 08:49 at +0200 is 06:49 GMT, so 2/24 of a day is
  // subtracted. EST uses its first row (+11:00), -0130 adds 1.5/24, and an unknown name shifts
  // nothing.
  EXPECT_NEAR(HttpDateToLocal(u"Sun, 06 Nov 1994 08:49:37 +0200"), gmt - 2.0 / 24, kOneSecond / 100);
  EXPECT_NEAR(HttpDateToLocal(u"Sun, 06 Nov 1994 08:49:37 EST"), gmt - 11.0 / 24, kOneSecond / 100);
  EXPECT_NEAR(HttpDateToLocal(u"Sun, 06 Nov 1994 08:49:37 -0130"), gmt + 1.5 / 24, kOneSecond / 100);
  EXPECT_NEAR(HttpDateToLocal(u"Sun, 06 Nov 1994 08:49:37 Nowhere"), gmt, kOneSecond / 100);
}

TEST(HttpDateToLocalTest, AddsTheLocalOffset) {
  // The POSIX rule "<+01>-1" is one hour east, because POSIX inverts the sign, so 10:00 GMT reads
  // as 11:00 local.
  TimeZoneGuard zone("<+01>-1");
  EXPECT_NEAR(HttpDateToLocal(u"Mon, 02 Jan 2023 10:00:00 GMT"), At(2023, 1, 2, 11, 0, 0), kOneSecond / 100);
}

// The usual form, read at once, gives exactly what the general reading
// gives: the date read, less the zone's offset, plus the local one; 0 when
// the date cannot be read.
TEST(HttpDateToLocalTest, UsualFormGivesWhatTheGeneralReadingGives) {
  // A fixed zone keeps LocalUtcOffset constant between the expected and the actual value.
  TimeZoneGuard zone("<+01>-1");
  // Well-formed dates mixed with near misses: lower or upper case, impossible days, hour 24,
  // minute 60, day 00, a two-digit year written as four digits, padding, an unknown weekday,
  // another month word, UTC, single-digit fields and a cut-off zone. Whatever the general reading
  // makes of each, including failure, must come out.
  const std::u16string texts[] = {
      u"Thu, 10 Dec 2026 13:02:41 GMT", u"sun, 06 nov 1994 08:49:37 gmt", u"SAT, 30 DEC 1899 00:00:00 GMT",
      u"Mon, 29 Feb 2016 23:59:59 GMT", u"Tue, 29 Feb 2015 10:00:00 GMT", u"Wed, 31 Apr 2020 10:00:00 GMT",
      u"Wed, 01 Jan 2020 24:00:00 GMT", u"Wed, 01 Jan 2020 10:60:00 GMT", u"Wed, 01 Jan 0099 10:00:00 GMT",
      u"Wed, 00 Jan 2020 10:00:00 GMT", u"Fri, 05 May 2023 07:08:09 GMT", u"  Fri, 05 May 2023 07:08:09 GMT ",
      u"Xyz, 05 May 2023 07:08:09 GMT", u"Fri, 05 Mai 2023 07:08:09 GMT", u"Fri, 05 May 2023 07:08:09 UTC",
      u"Fri, 5  May 2023 07:08:09 GMT", u"Fri,  05 May 2023 07:08:09 GM", u"Fri, 05 May 2023 7:08:09 GMT"};
  for (const std::u16string& text : texts) {
    SCOPED_TRACE(TextToAscii(text));
    std::u16string rest(text);
    TDateTime date = 0;
    // The reference path: read, subtract the offset of whatever text remains, add the local
    // offset, and use 0 when the read fails.
    const TDateTime expected = ReadInternetDate(rest, date) ? date - ZoneOffsetOf(rest) + LocalUtcOffset() : 0;
    // EXPECT_EQ, not NEAR: the direct reading must give exactly the same double, so its arithmetic
    // must match step for step.
    EXPECT_EQ(HttpDateToLocal(text), expected);
  }
}

// A failed read gives 0, not a shifted value, even though the local offset is one hour.
TEST(HttpDateToLocalTest, UnreadableTextGivesZero) {
  TimeZoneGuard zone("<+01>-1");
  EXPECT_EQ(HttpDateToLocal(u""), 0);
  EXPECT_EQ(HttpDateToLocal(u"garbage"), 0);
  EXPECT_EQ(HttpDateToLocal(u"06 Foo 1994 08:49:37 GMT"), 0);
}

TEST(LocalUtcOffsetTest, FollowsTheTimeZone) {
  {
    // "<+0530>-5:30" is five and a half hours east, which gives +330 minutes; "<-03>3" is three
    // hours west, which gives -180.
    TimeZoneGuard zone("<+0530>-5:30");
    EXPECT_NEAR(LocalUtcOffset() * 1440.0, 330, 1e-6);
  }
  {
    TimeZoneGuard zone("<-03>3");
    EXPECT_NEAR(LocalUtcOffset() * 1440.0, -180, 1e-6);
  }
}

TEST(HttpDateTextTest, WritesRfc1123InGmt) {
  {
    TimeZoneGuard zone("UTC0");
    // In UTC the local time is written unchanged, and the weekday comes from the date itself, e.g.
    // 29 Feb 2024 is a Thursday.
    EXPECT_EQ(HttpDateText(At(1994, 11, 6, 8, 49, 37)), u"Sun, 06 Nov 1994 08:49:37 GMT");
    EXPECT_EQ(HttpDateText(At(2024, 2, 29, 23, 5, 9)), u"Thu, 29 Feb 2024 23:05:09 GMT");
  }
  {
    TimeZoneGuard zone("<+01>-1");
    // One hour east: local 09:49:37 is written as 08:49:37 GMT, and local 00:30 on 1 Jan 2000
    // falls back into the previous day and year.
    EXPECT_EQ(HttpDateText(At(1994, 11, 6, 9, 49, 37)), u"Sun, 06 Nov 1994 08:49:37 GMT");
    EXPECT_EQ(HttpDateText(At(2000, 1, 1, 0, 30, 0)), u"Fri, 31 Dec 1999 23:30:00 GMT");
  }
}

TEST(HttpDateTextTest, ReadingWhatWasWrittenGivesTheSameTime) {
  // A zone three and a half hours west: writing converts to GMT and reading adds the offset back.
  // The times have whole seconds because the text carries no fraction.
  TimeZoneGuard zone("<-0330>3:30");
  for (const TDateTime local : {At(1970, 1, 1, 3, 30, 0), At(2038, 1, 19, 3, 14, 7), At(2009, 6, 30, 12, 0, 1)}) {
    const std::u16string text = HttpDateText(local);
    SCOPED_TRACE(TextToAscii(text));
    EXPECT_NEAR(HttpDateToLocal(text), local, kOneSecond / 100);
  }
}

}  // namespace
}  // namespace zorapi
