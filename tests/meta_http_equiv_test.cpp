// The scan of an HTML body for meta elements that carry header values.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "core/streams.h"
#include "core/text.h"
#include "http/meta_http_equiv.h"
#include "support/helpers.h"
#include "support/param_names.h"

namespace zorapi {
namespace {

using Lines = std::vector<std::u16string>;

using test::StreamOf;

// Runs the scan over a memory stream holding AHtml and returns the lines found, in order. It also
// checks that the scan leaves the stream at its end. Every table row therefore checks that the
// whole input is consumed, including rows that find nothing or stop inside an element.
Lines Scan(std::string_view AHtml) {
  TMemoryStream stream = StreamOf(AHtml);
  TStringList lines;
  ParseMetaHTTPEquiv(stream, lines);
  EXPECT_EQ(stream.Position(), stream.Size());
  return lines.Lines();
}

// One table row: a name used for the test's name, the HTML bytes, and the exact list of lines
// expected in order, where an empty list means no line at all.
struct MetaCase {
  const char* name;
  std::string html;
  Lines lines;
};

// Lets gtest print a failing row by its name instead of dumping the HTML bytes.
void PrintTo(const MetaCase& c, std::ostream* os) { *os << c.name; }

class MetaScanTest : public testing::TestWithParam<MetaCase> {};

// Compares whole lists, so both the count and the order of the lines must match.
TEST_P(MetaScanTest, Scans) { EXPECT_EQ(Scan(GetParam().html), GetParam().lines); }

// The rows pin down what the scan is expected to do. A meta element only counts after html and
// then head, with no title, body or meta before head. It is skipped inside title, script, link and
// comments. Its first attribute decides what it gives, with names matched regardless of case. A
// charset attribute becomes a Content-Type line with the charset quoted. Every content value is
// joined with a space. Bytes 0x80 to 0xFF become the same code points.
INSTANTIATE_TEST_SUITE_P(
    Table, MetaScanTest,
    testing::Values(
        MetaCase{"HttpEquivWithContent",
                 "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">"
                 "</head><body></body></html>",
                 {u"Content-Type: text/html; charset=windows-1251"}},
        MetaCase{"CharsetAttribute",
                 "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body></body></html>",
                 {u"Content-Type: text/html; charset=\"utf-8\""}},
        MetaCase{"CharsetUnquoted", "<html><head><meta charset=utf-8 /></head>",
                 {u"Content-Type: text/html; charset=\"utf-8\""}},
        MetaCase{"OtherFirstAttribute",
                 "<html><head><meta name=\"x\" http-equiv=\"refresh\" content=\"5\"></head></html>", {}},
        MetaCase{"InsideTitle",
                 "<html><head><title>a <meta http-equiv=\"X\" content=\"y\"> b</title></head></html>", {}},
        MetaCase{"AfterTitle",
                 "<html><head><title>t</title><meta http-equiv=\"X\" content=\"y\"></head></html>", {u"X: y"}},
        MetaCase{"InsideComment",
                 "<html><head><!-- <meta http-equiv=\"X\" content=\"y\"> --><meta http-equiv=\"A\" "
                 "content=\"b\"></head></html>",
                 {u"A: b"}},
        MetaCase{"CommentEndsAtLongerDashRun",
                 "<html><head><!-- x ---><meta http-equiv=\"A\" content=\"b\"></head></html>", {u"A: b"}},
        MetaCase{"UnclosedComment", "<html><head><!-- <meta http-equiv=\"X\" content=\"y\">", {}},
        MetaCase{"TitleBeforeHead",
                 "<html><title>t</title><head><meta http-equiv=\"X\" content=\"y\"></head></html>", {}},
        MetaCase{"BodyBeforeHead", "<html><body><head><meta http-equiv=\"X\" content=\"y\"></head></html>", {}},
        MetaCase{"NoHtmlElement", "<head><meta http-equiv=\"X\" content=\"y\"></head>", {}},
        MetaCase{"XmlDocument",
                 "<?xml version=\"1.0\"?><root><head><meta http-equiv=\"X\" content=\"y\"/></head></root>", {}},
        MetaCase{"InsideScript",
                 "<html><head><script>document.write('<meta http-equiv=\"X\" content=\"y\">');"
                 "if (a<b) {}</script><meta http-equiv=\"A\" content=\"b\"></head></html>",
                 {u"A: b"}},
        MetaCase{"LinkSkipped",
                 "<html><head><link rel=\"x\" href=\"<meta http-equiv=X content=y>\">"
                 "<meta http-equiv=\"A\" content=\"b\"></head>",
                 {u"A: b"}},
        MetaCase{"AfterHeadStillRead",
                 "<html><head></head><body><meta http-equiv=\"A\" content=\"b\"></body></html>", {u"A: b"}},
        MetaCase{"CaseAndWhiteSpace",
                 "<HTML>\r\n<HEAD>\n< META\tHTTP-EQUIV = 'Refresh' CONTENT = '5; url=/x' >\n</HEAD>",
                 {u"Refresh: 5; url=/x"}},
        MetaCase{"UnquotedValues", "<html><head><meta http-equiv=Refresh content=5></head>", {u"Refresh: 5"}},
        MetaCase{"EveryContentInOrder",
                 "<html><head><meta http-equiv=\"A\" content=\"1\" other=\"z\" content='2'/></head>",
                 {u"A: 1 2"}},
        MetaCase{"NoContent", "<html><head><meta http-equiv=\"X-Foo\"></head>", {u"X-Foo:"}},
        MetaCase{"HttpEquivWithoutValue", "<html><head><meta http-equiv content=\"y\"></head>", {}},
        MetaCase{"StrayCharacters",
                 "<html><head><meta http-equiv=\"A\" xml:lang=\"en\" \"junk content=\"b\"></head>", {u"A: b"}},
        MetaCase{"UnclosedQuoteTakesTheRest", "<html><head><meta http-equiv=\"A\" content=\"b c", {u"A: b c"}},
        MetaCase{"EndsInsideTheElement", "<html><head><meta http-equiv=\"A\" content", {u"A:"}},
        MetaCase{"TwoMetas",
                 "<html><head><meta http-equiv=\"A\" content=\"1\"><meta charset=\"x\"></head>",
                 {u"A: 1", u"Content-Type: text/html; charset=\"x\""}},
        MetaCase{"MetaBeforeHead",
                 "<html><meta http-equiv=\"X\" content=\"y\"><head></head></html>", {}},
        MetaCase{"ClosingTagsInHead",
                 "<html><head></x><meta http-equiv=\"A\" content=\"b\"></head>", {u"A: b"}},
        MetaCase{"ScriptWithOtherEndTag",
                 "<html><head><script>\"</b><meta http-equiv=X content=y>\"</script>"
                 "<meta http-equiv=A content=b></head>",
                 {u"A: b"}},
        MetaCase{"TitleWithInnerTags",
                 "<html><head><title>a</b><meta http-equiv=X content=y></title>"
                 "<meta http-equiv=A content=b></head>",
                 {u"A: b"}},
        MetaCase{"ProcessingInstructionBeforeHtml",
                 "<?xml version=\"1.0\"?><html><head><meta charset=x></head>",
                 {u"Content-Type: text/html; charset=\"x\""}},
        MetaCase{"CharsetWithoutEquals",
                 "<html><head><meta charset utf-8><meta http-equiv=A content=b></head>", {u"A: b"}},
        MetaCase{"EmptyMeta", "<html><head><meta><meta http-equiv=A content=b></head>", {u"A: b"}},
        MetaCase{"Latin1Bytes", "<html><head><meta http-equiv=\"A\" content=\"\xE9\"></head>", {u"A: \u00E9"}}),
    test::NamedBy(&MetaCase::name));

// Every prefix of a document scans to its end, and what it gives grows with
// it: nothing before the first meta element, that element's line whole once
// its ">" is in, and the whole document's lines once the second meta element
// is whole; a line can only come, never go, as the prefix grows.
TEST(MetaScanTest, EveryPrefixOfADocumentGivesTheLinesOfItsWholeElements) {
  // The document passes through a comment, a title, a script holding "<", and a link before the
  // metas. Cutting it at every byte exercises each skipped state while it is still unfinished.
  const std::string html =
      "<!DOCTYPE html><html><head><!-- c --><title>t</title><script>x<y</script><link a=b>"
      "<meta http-equiv=\"A\" content=\"1\"><meta charset='u'><meta name=n></head><body></body></html>";
  // The lines of the whole document: the http-equiv line, then the line made from the charset
  // attribute.
  const Lines whole = {u"A: 1", u"Content-Type: text/html; charset=\"u\""};
  // Offset of the first meta's "<", so a prefix of firstMeta bytes or fewer holds none of that
  // element.
  const std::size_t firstMeta = html.find("<meta http-equiv");
  // One past that element's ">", so the prefix of firstEnd bytes is the first one holding the
  // whole element.
  const std::size_t firstEnd = html.find('>', firstMeta) + 1;
  // The same for the charset element. The meta with a name attribute after it gives nothing, so it
  // moves no boundary.
  const std::size_t secondEnd = html.find('>', html.find("<meta charset")) + 1;
  std::size_t linesBefore = 0;
  // Runs n from 0, the empty input, up to and including html.size(), so the last prefix is the
  // whole document.
  for (std::size_t n = 0; n <= html.size(); ++n) {
    SCOPED_TRACE("the first " + std::to_string(n) + " bytes: " + html.substr(0, n));
    const Lines lines = Scan(std::string_view(html).substr(0, n));
    // Checks that a line, once found, never disappears as the prefix grows.
    EXPECT_GE(lines.size(), linesBefore) << "a longer prefix lost a line";
    linesBefore = lines.size();
    if (n <= firstMeta) {
      EXPECT_EQ(lines, Lines{});
    }
    // An unfinished element can already give its line, as the EndsInsideTheElement row shows, so
    // one line may appear before ">". Its content is not checked here because it may still be cut
    // short.
    if (n < firstEnd) {
      EXPECT_LE(lines.size(), 1u);
    }
    // Here the first line must be whole. The charset element may already be partly present and add
    // a second line, so only the front is compared.
    if (n >= firstEnd && n < secondEnd) {
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(lines.front(), whole.front());
    }
    if (n >= secondEnd) {
      EXPECT_EQ(lines, whole);
    }
  }
}

// Bytes of every value after a meta element's opening: the scan ends, and
// gives what the element's first attribute allows. The noise starts with a
// NUL (white space to the scan) and then 0xEF, which is neither a quote nor
// a name character.
TEST(MetaScanTest, NoiseAfterAMetaElementGivesOnlyWhatItsFirstAttributeAllows) {
  // 2048 bytes from a fixed formula, so every run sees the same noise.
  std::string noise;
  // For example, i = 0 gives 0, and i = 1 gives 7919 & 0xFF = 0xEF, because 7919 - 30 * 256 = 239.
  for (int i = 0; i < 2048; ++i) noise.push_back(static_cast<char>((i * 7919 + i / 3) & 0xFF));
  // Both expectations below rest on these two leading bytes. If the formula is changed, this
  // assertion fails before they do.
  ASSERT_EQ(noise.substr(0, 2), std::string("\0\xEF", 2));
  // "http-equiv=" and no name: the line has the empty name and no content.
  EXPECT_EQ(Scan("<html><head><meta http-equiv=" + noise), Lines{u":"});
  // An empty first attribute name: the element gives nothing.
  EXPECT_EQ(Scan("<html><head><meta " + noise), Lines{});
}

// Each found line is expected to become a raw header, and the Content-Type value is split into its
// media type and its charset parameter.
TEST(MetaHTTPEquivRecordTest, ReadsTheFoundLinesIntoTheFields) {
  TIdMetaHTTPEquiv meta(nullptr);
  TMemoryStream stream = StreamOf(
      "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">"
      "<meta http-equiv=\"Content-Language\" content=\"ru\"></head></html>");
  meta.ProcessMetaHTTPEquiv(stream);
  // Two meta elements, so two raw headers.
  EXPECT_EQ(meta.RawHeaders().Count(), 2);
  // The charset comes from "text/html; charset=windows-1251", and ContentType keeps only the part
  // before ";".
  EXPECT_EQ(meta.CharSet(), u"windows-1251");
  EXPECT_EQ(meta.ContentType(), u"text/html");
  EXPECT_EQ(meta.ContentLanguage(), u"ru");
  EXPECT_EQ(stream.Position(), stream.Size());
}

// The line made from a charset attribute carries the charset in quotes, as the scan table shows,
// yet CharSet is expected without them.
TEST(MetaHTTPEquivRecordTest, CharsetAttributeSetsCharSet) {
  TIdMetaHTTPEquiv meta(nullptr);
  TMemoryStream stream = StreamOf("<html><head><meta charset=\"utf-8\"></head></html>");
  meta.ProcessMetaHTTPEquiv(stream);
  EXPECT_EQ(meta.CharSet(), u"utf-8");
}

// An XML declaration rules out any meta line, so the record gets no headers.
TEST(MetaHTTPEquivRecordTest, NothingFoundLeavesTheFieldsAlone) {
  TIdMetaHTTPEquiv meta(nullptr);
  TMemoryStream stream = StreamOf("<?xml version=\"1.0\"?><html/>");
  // The scan begins at a nonzero position and is still expected to leave the stream at its end.
  stream.SetPosition(5);
  meta.ProcessMetaHTTPEquiv(stream);
  EXPECT_EQ(meta.RawHeaders().Count(), 0);
  EXPECT_EQ(meta.Date(), 0);  // reading the fields would have set it to now
  EXPECT_EQ(stream.Position(), stream.Size());
}

}  // namespace
}  // namespace zorapi
