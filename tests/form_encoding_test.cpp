// The form body: escaping of names and values, joining of lines, the
// content-type default and the ASCII body bytes.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "core/exceptions.h"
#include "core/streams.h"
#include "http/form_encoding.h"
#include "support/param_names.h"

namespace zorapi {
namespace {

// Builds a TStringList from the given lines in order, empty lines included, for tests that need a
// const list.
TStringList Lines(std::initializer_list<std::u16string> lines) {
  TStringList list;
  for (const auto& line : lines) list.Add(line);
  return list;
}

struct FormCase {
  const char* name;
  std::vector<std::u16string> lines;
  std::u16string body;
};

class FormBodyTest : public testing::TestWithParam<FormCase> {};

TEST_P(FormBodyTest, EncodesAndJoins) {
  TStringList list;
  for (const auto& line : GetParam().lines) list.Add(line);
  // Encoding is forced. A null codec must give the same body as UTF-8, so every character beyond
  // ASCII comes out as its UTF-8 bytes escaped.
  EXPECT_EQ(EncodeFormFields(&list, nullptr, true), GetParam().body);
  EXPECT_EQ(EncodeFormFields(&list, &UTF8Encoding(), true), GetParam().body);
}

// With forced encoding, a blank becomes +, ~ and marks such as & = % ! ' ( ) are percent-escaped,
// and * - . _ are kept. Only the first = splits name from value, and lines are joined with &. The
// NUL case passes length 5 to the string constructor so the embedded NUL stays in the value.
INSTANTIATE_TEST_SUITE_P(
    Table, FormBodyTest,
    testing::Values(FormCase{"SpaceAmpersandAndEqualsInValue", {u"q=a b&c=d"}, u"q=a+b%26c%3Dd"},
                    FormCase{"LatinSmallEAcute", {u"word=\u00E9"}, u"word=%C3%A9"},
                    FormCase{"LineBreakInValue", {u"text=line1\r\nline2"}, u"text=line1%0D%0Aline2"},
                    FormCase{"TildeAndMarksEscaped", {u"x=~!'()"}, u"x=%7E%21%27%28%29"},
                    FormCase{"StarDashDotUnderscoreKept", {u"y=*-._"}, u"y=*-._"},
                    FormCase{"PercentPlusQuestionMark", {u"p=100%+?"}, u"p=100%25%2B%3F"},
                    FormCase{"CharacterBeyondTheBasicPlane", {u"e=\U0001F600"}, u"e=%F0%9F%98%80"},
                    FormCase{"LineWithoutEquals", {u"hello world"}, u"hello+world"},
                    FormCase{"SecondEqualsBelongsToTheValue", {u"a==b"}, u"a=%3Db"},
                    FormCase{"TwoLines", {u"a=1", u"b=x y"}, u"a=1&b=x+y"},
                    FormCase{"EmptyLineBetween", {u"a=1", u"", u"b=2"}, u"a=1&&b=2"},
                    FormCase{"NoLines", {}, u""},
                    // Empty names and values stay empty.
                    FormCase{"EmptyName", {u"=v"}, u"=v"}, FormCase{"EmptyValue", {u"k="}, u"k="},
                    FormCase{"EmptyNameAndValue", {u"="}, u"="},
                    // Empty lines at either end vanish without a separator.
                    FormCase{"EmptyLinesAtBothEnds", {u"", u"a=1", u""}, u"a=1"},
                    // The four fields of a sign-in, in order.
                    FormCase{"SignInFields",
                             {u"action=authenticate", u"format=xml", u"username=J\u00F6rg", u"password=p&w d"},
                             u"action=authenticate&format=xml&username=J%C3%B6rg&password=p%26w+d"},
                    FormCase{"NulInValue", {std::u16string(u"t=\u20AC\0x", 5)}, u"t=%E2%82%AC%00x"}),
    test::NamedBy(&FormCase::name));

// A null list is accepted and gives empty text whether or not encoding is forced.
TEST(FormBodyTest, NullListGivesEmptyText) {
  EXPECT_EQ(EncodeFormFields(nullptr, nullptr, true), u"");
  EXPECT_EQ(EncodeFormFields(nullptr, nullptr, false), u"");
}

TEST(FormBodyTest, WithoutForcedEncodingLinesAreJoinedAsTheyAre) {
  const TStringList list = Lines({u"a=\u00E9 b&c", u"d=%"});
  // Without forcing, lines are joined with & as they stand, so the é, the blank, the inner & and
  // the lone % all pass unescaped.
  const std::u16string body = EncodeFormFields(&list, nullptr, false);
  EXPECT_EQ(body, u"a=\u00E9 b&c&d=%");
  TMemoryStream stream;
  // WriteFormBody writes one byte per character, and é, being outside ASCII, arrives as a question
  // mark while the other characters arrive as they are.
  WriteFormBody(body, stream);
  const std::string bytes(stream.Bytes().begin(), stream.Bytes().end());
  EXPECT_EQ(bytes, "a=? b&c&d=%");
}

struct CodecCase {
  const char* name;
  const TIdTextEncoding* codec;
  std::u16string text;
  std::u16string encoded;
};

class FormUrlEncodeCodecTest : public testing::TestWithParam<CodecCase> {};

// With a codec, each byte the codec gives is escaped as %XX. A character the codec cannot hold
// becomes &#N; with N its decimal code point, as the euro sign U+20AC becomes &#8364;.
TEST_P(FormUrlEncodeCodecTest, EscapesBytesOrNumericReference) {
  EXPECT_EQ(FormUrlEncode(GetParam().text, GetParam().codec), GetParam().encoded);
}

// An output byte 0x3F is read as the codec's replacement mark. So U+3F00, whose UTF-16LE bytes are
// 00 3F, is written as &#16128; although the codec can hold it, and only the character ? itself
// keeps %3F. A blank becomes + on the codec path too.
INSTANTIATE_TEST_SUITE_P(
    Table, FormUrlEncodeCodecTest,
    testing::Values(CodecCase{"EightBitHoldsEAcute", &EightBitEncoding(), u"\u00E9", u"%E9"},
                    // A character the codec cannot hold becomes a numeric reference.
                    CodecCase{"EightBitLacksEuro", &EightBitEncoding(), u"\u20AC", u"&#8364;"},
                    CodecCase{"AsciiLacksEAcute", &ASCIIEncoding(), u"a \u00E9", u"a+&#233;"},
                    CodecCase{"AsciiLacksSurrogatePair", &ASCIIEncoding(), u"\U0001F600", u"&#128512;"},
                    // "?" itself is representable although its byte is the mark.
                    CodecCase{"AsciiHoldsQuestionMark", &ASCIIEncoding(), u"?", u"%3F"},
                    CodecCase{"Utf16LETilde", &UTF16LEEncoding(), u"~", u"%7E%00"},
                    // A byte 0x3F among the bytes counts as the mark.
                    CodecCase{"Utf16LEByte3FIsTheMark", &UTF16LEEncoding(), u"\u3F00", u"&#16128;"},
                    CodecCase{"Utf16BESurrogatePair", &UTF16BEEncoding(), u"\U0001F600", u"%D8%3D%DE%00"},
                    CodecCase{"NoCodecEmptyText", nullptr, u"", u""}),
    test::NamedBy(&CodecCase::name));

struct SurrogateCase {
  std::u16string text;
  std::u16string message;
};

class FormUrlEncodeSurrogateTest : public testing::TestWithParam<SurrogateCase> {};

// Without a codec FormUrlEncode must throw EArgumentException, and the test fails if the call
// returns normally.
TEST_P(FormUrlEncodeSurrogateTest, RaisesWithOneBasedPosition) {
  try {
    FormUrlEncode(GetParam().text, nullptr);
    FAIL() << "no exception";
  } catch (const EArgumentException& e) {
    EXPECT_EQ(e.Message(), GetParam().message);
  }
}

// The expected message is kHigh or kLow, then the one-based position, then kTail.
const std::u16string kHigh = u"High surrogate char without a following low surrogate char at index: ";
const std::u16string kLow = u"Low surrogate char without a preceding high surrogate char at index: ";
const std::u16string kTail = u". Check that the string is encoded properly";

// Positions are one-based, so ab followed by a lone high surrogate reports 3. In the third row the
// first high surrogate is followed by another high one, so 1 is reported. In the last row the
// emoji takes positions 1 and 2, so the stray low one is at 3.
INSTANTIATE_TEST_SUITE_P(Table, FormUrlEncodeSurrogateTest,
                         testing::Values(SurrogateCase{u"ab\xD800", kHigh + u"3" + kTail},
                                         SurrogateCase{u"\xD800x", kHigh + u"1" + kTail},
                                         SurrogateCase{u"\xD800\xD800\xDC00", kHigh + u"1" + kTail},
                                         SurrogateCase{u"a\xDC00", kLow + u"2" + kTail},
                                         SurrogateCase{u"\xDC00\xD800", kLow + u"1" + kTail},
                                         SurrogateCase{u"\U0001F600\xDE00", kLow + u"3" + kTail}),
                         test::NamedBy(&SurrogateCase::text));

// The position counts within the value being escaped, not the whole line. The stray low surrogate
// is the third character of its value, so 3 is reported, though it is the eighth character of its
// line; the first line ok=1 encodes without error before it.
TEST(FormBodyTest, PositionsCountWithinTheValue) {
  const TStringList list = Lines({u"ok=1", u"name=ab\xDC00"});
  try {
    EncodeFormFields(&list, nullptr, true);
    FAIL() << "no exception";
  } catch (const EArgumentException& e) {
    EXPECT_EQ(e.Message(), kLow + u"3" + kTail);
  }
}

struct JoinCase {
  const char* name;
  std::vector<std::u16string> lines;
  std::u16string joined;
};

class JoinFormLinesTest : public testing::TestWithParam<JoinCase> {};

TEST_P(JoinFormLinesTest, Joins) {
  TStringList list;
  for (const auto& line : GetParam().lines) list.Add(line);
  EXPECT_EQ(JoinFormLines(list), GetParam().joined);
}

// A single line is trimmed and kept whole, line break included. Among several lines a CRLF inside
// one splits it, so x CRLF y and z join to x&y&z. Inner empty lines keep their &, and leading ones
// vanish.
INSTANTIATE_TEST_SUITE_P(Table, JoinFormLinesTest,
                         testing::Values(JoinCase{"NoLines", {}, u""}, JoinCase{"OneLineTrimmed", {u" a "}, u"a"},
                                         // One line: a line break inside it stays.
                                         JoinCase{"OneLineKeepsItsLineBreak", {u"x\r\ny"}, u"x\r\ny"},
                                         JoinCase{"LineBreaksSplitLines", {u"x\r\ny", u"z"}, u"x&y&z"},
                                         JoinCase{"EmptyLineInside", {u"a", u"", u"b"}, u"a&&b"},
                                         JoinCase{"EmptyLinesFirst", {u"", u"", u"a"}, u"a"}),
                         test::NamedBy(&JoinCase::name));

struct ContentTypeCase {
  std::u16string contentType;
  bool replaced;
};

class FormContentTypeTest : public testing::TestWithParam<ContentTypeCase> {};

TEST_P(FormContentTypeTest, DefaultsOnlyEmptyAndHtml) {
  EXPECT_EQ(NeedsFormContentType(GetParam().contentType), GetParam().replaced)
      << testing::PrintToString(GetParam().contentType);
}

// The expected matches are empty text, and text/html or text/html-sandboxed in any case and with
// blanks or parameters around them. text/htmlx does not match, and a single blank does not count
// as empty.
INSTANTIATE_TEST_SUITE_P(Table, FormContentTypeTest,
                         testing::Values(ContentTypeCase{u"", true}, ContentTypeCase{u"text/html", true},
                                         ContentTypeCase{u"TEXT/HTML; level=1", true},
                                         ContentTypeCase{u" text/html-sandboxed ;x", true},
                                         ContentTypeCase{u"application/json", false},
                                         ContentTypeCase{u"text/htmlx", false},
                                         ContentTypeCase{u"application/x-www-form-urlencoded", false},
                                         ContentTypeCase{u" ", false}),
                         test::NamedBy(&ContentTypeCase::contentType));

TEST(FormBodyTest, BodyBytesAreAscii) {
  TMemoryStream stream;
  WriteFormBody(u"", stream);
  EXPECT_EQ(stream.Size(), 0);
  WriteFormBody(u"format=xml&text=hello+world", stream);
  // Each of the 27 characters becomes one byte, and the empty body written first added nothing, so
  // the size is exactly 27.
  EXPECT_EQ(stream.Size(), 27);
  EXPECT_EQ(kFormUrlEncodedContentType, u"application/x-www-form-urlencoded");
}

}  // namespace
}  // namespace zorapi
