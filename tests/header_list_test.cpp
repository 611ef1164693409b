// The header list (lookup, unfolding, replacing, folding) and the header
// value routines (parameters, quoting, media types).
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "core/text.h"
#include "http/header_list.h"
#include "http/header_values.h"
#include "support/param_names.h"

namespace zorapi {
namespace {

using Lines = std::vector<std::u16string>;

// Adds the lines one by one with Add, so continuation lines, lines without a colon and odd spacing
// go in as given; quoting defaults to HTTP.
TIdHeaderList ListOf(const Lines& ALines, TIdHeaderQuotingType AQuoteType = QuoteHTTP) {
  TIdHeaderList list(AQuoteType);
  for (const auto& l : ALines) list.Add(l);
  return list;
}

// Lets whole lists be compared, and printed on failure, as vectors of lines.
Lines LinesOf(const TStringList& AList) { return AList.Lines(); }

// Gives ACount words word0 to word9, repeating, each 5 characters and separated by single blanks,
// so the length is 6*ACount-1. For example, Words(3) is word0 word1 word2, 17 characters.
std::u16string Words(int ACount) {
  std::u16string text;
  for (int i = 0; i < ACount; ++i) {
    if (i > 0) text += u' ';
    text += u"word" + IntToText(i % 10);
  }
  return text;
}

// --- lookup and unfolding ----------------------------------------------------

// The name ends at the first separator, even where a later one would fit.
TEST(HeaderListLookupTest, NameEndsAtTheFirstSeparator) {
  const TIdHeaderList list = ListOf({u"A: B: c", u"X:Y:z", u"A: B: d"});
  EXPECT_EQ(list.IndexOfName(u"A: B"), -1);
  EXPECT_EQ(list.IndexOfName(u"X:Y"), -1);
  EXPECT_EQ(list.IndexOfName(u"x"), 1);
  EXPECT_EQ(list.ValueOfName(u"a"), u"B: c");
}

TEST(HeaderListLookupTest, NamesIgnoreCaseAndAreNotTrimmed) {
  // Lookup compares the whole name regardless of case but does not trim it. X-Sp : 2 has the name
  // X-Sp with a trailing blank, and the colonless second line has an empty name.
  const TIdHeaderList list = ListOf({u"Content-Length: 42", u"no colon here", u" X-Folded: 1", u"X-Sp : 2"});
  EXPECT_EQ(list.NameAt(0), u"Content-Length");
  EXPECT_EQ(list.NameAt(1), u"");
  EXPECT_EQ(list.NameAt(3), u"X-Sp ");
  EXPECT_EQ(list.IndexOfName(u"content-length"), 0);
  EXPECT_EQ(list.IndexOfName(u"X-Folded"), -1);   // the name of a continuation line keeps its space
  EXPECT_EQ(list.IndexOfName(u" x-folded"), 2);   // continuation lines are scanned too
  EXPECT_EQ(list.IndexOfName(u"X-Sp"), -1);
  EXPECT_EQ(list.IndexOfName(u"Missing"), -1);
  EXPECT_EQ(list.IndexOfName(u"x-sp "), 3);
  EXPECT_EQ(list.IndexOfName(u""), 1);  // a line without a separator has an empty name
  EXPECT_EQ(list.ValueOfName(u"CONTENT-LENGTH"), u"42");
  EXPECT_EQ(list.ValueOfName(u"Missing"), u"");
}

TEST(HeaderListLookupTest, ContinuationLinesUnfoldIntoOneValue) {
  // With unfolding on, ValueAtLine joins the header line with the lines after it that start with a
  // blank or tab. Each piece is trimmed and joined with single blanks, and index is left on the
  // next header, here 3 for X-B.
  TIdHeaderList list = ListOf({u"X-A: one", u" two", u"\t three  ", u"X-B: b"});
  EXPECT_EQ(list.ValueOfName(u"X-A"), u"one two three");
  int index = 0;
  EXPECT_EQ(list.ValueAtLine(index), u"one two three");
  EXPECT_EQ(index, 3);
  // With unfolding off only the first line belongs to X-A, and SkipValueLines moves just past it,
  // to 1.
  list.SetUnfoldLines(false);
  EXPECT_EQ(list.ValueOfName(u"X-A"), u"one");
  index = 0;
  list.SkipValueLines(index);
  EXPECT_EQ(index, 1);
}

TEST(HeaderListLookupTest, ValueAtLineEdges) {
  // Each ValueAtLine call reads one header and advances index, so four calls walk the four lines
  // and stop at 4. Values are trimmed of blanks and tabs, and an empty value after the colon gives
  // empty text.
  const TIdHeaderList list = ListOf({u"  just text  ", u"X-E:", u"X-C: a:b", u"X-D:\t v \t"});
  int index = 0;
  EXPECT_EQ(list.ValueAtLine(index), u"just text");  // no colon: the whole line
  EXPECT_EQ(list.ValueAtLine(index), u"");
  EXPECT_EQ(list.ValueAtLine(index), u"a:b");        // only the first colon separates
  EXPECT_EQ(list.ValueAtLine(index), u"v");
  EXPECT_EQ(index, 4);
  EXPECT_EQ(list.ValueAtLine(index), u"");           // past the end: nothing moves
  EXPECT_EQ(index, 4);
  // A negative index gives an empty value, and neither ValueAtLine nor SkipValueLines moves it.
  index = -1;
  EXPECT_EQ(list.ValueAtLine(index), u"");
  list.SkipValueLines(index);
  EXPECT_EQ(index, -1);
}

TEST(HeaderListLookupTest, ExtractTakesEveryValueInOrder) {
  // ValueOfName gives only the first match. Extract collects every match, regardless of case, in
  // list order, and unfolds b=2; together with its continuation line path=/.
  const TIdHeaderList list =
      ListOf({u"Set-Cookie: a=1", u"Date: x", u"set-cookie: b=2;", u"  path=/", u"Set-Cookie: c=3"});
  EXPECT_EQ(list.ValueOfName(u"Set-Cookie"), u"a=1");
  TStringList values;
  list.Extract(u"Set-Cookie", values);
  EXPECT_EQ(LinesOf(values), (Lines{u"a=1", u"b=2; path=/", u"c=3"}));
  list.Extract(u"Set-Cookie", nullptr);  // no list to fill: nothing happens
}

// Every name's first line and value, looked up together or one by one.
TEST(HeaderListLookupTest, NamesLookedUpTogetherFindWhatEachLookupFinds) {
  // IndexOfNames looks up all names in one call and fills lines[k] for names[k]. Each entry must
  // equal what IndexOfName gives alone, including -1 for Missing, the empty name that a colonless
  // line carries, and the tab-led continuation line's name.
  const TIdHeaderList list = ListOf({u"Date: d1", u"content-TYPE: a;", u" b", u"no colon", u"Date: d2", u"X: : y",
                                     u"Server:s", u"\tX-Cont: 1"});
  const std::u16string_view names[] = {u"Date", u"Content-Type", u"X", u"Server", u"Missing", u"",
                                       u"\tX-Cont", u"SERVER"};
  constexpr std::size_t count = std::size(names);
  int lines[count];
  list.IndexOfNames(names, lines, count);
  for (std::size_t k = 0; k < count; ++k) {
    SCOPED_TRACE(TextToAscii(names[k]));
    EXPECT_EQ(lines[k], list.IndexOfName(names[k]));
    // The output string starts long and stale to show that this ValueOfName overload replaces its
    // content entirely, leaving no tail.
    std::u16string value = u"stale storage that is longer than any value";
    list.ValueOfName(names[k], value);
    EXPECT_EQ(value, list.ValueOfName(names[k]));
  }
}

// Several names extracted in one walk give what each extract gives.
TEST(HeaderListLookupTest, ExtractOfSeveralNamesTakesWhatEachExtractTakes) {
  // Extract with arrays of names and destinations fills each non-null destination. A null
  // destination skips that name (X here), and each filled list must equal a separate Extract of
  // its name.
  const TIdHeaderList list = ListOf({u"WWW-Authenticate: Basic realm=a", u" , Digest realm=b", u"X: 1",
                                     u"proxy-authenticate: NTLM", u"www-authenticate: Negotiate",
                                     u"\tWWW-Authenticate: not a header", u"Proxy-Authenticate: Basic"});
  const std::u16string_view names[] = {u"WWW-Authenticate", u"Proxy-Authenticate", u"X"};
  TStringList together[3], apart[3];
  TStringList* const dests[] = {&together[0], &together[1], nullptr};
  list.Extract(names, dests, 3);
  for (std::size_t k = 0; k < 2; ++k) {
    list.Extract(names[k], apart[k]);
    EXPECT_EQ(LinesOf(together[k]), LinesOf(apart[k])) << TextToAscii(names[k]);
  }
  // A continuation line joins the header before it even when its own text looks like a header. So
  // the tab-led WWW-Authenticate line becomes part of Negotiate's value, and the comma-led line
  // extends Basic realm=a.
  EXPECT_EQ(LinesOf(together[0]),
            (Lines{u"Basic realm=a , Digest realm=b", u"Negotiate WWW-Authenticate: not a header"}));
}

// --- replacing and adding ----------------------------------------------------

// A list written anew after a clear, as the request's is for every request,
// holds exactly the new lines, folded as they need.
TEST(HeaderListReplaceTest, WritingAnewAfterAClearKeepsNothingOfBefore) {
  TIdHeaderList list(QuoteHTTP);
  list.SetFoldLength(40);
  // Before the clear, Words(30) (179 characters) with a fold length of 40 spreads A over several
  // lines, so leftovers of folding would show if Clear kept any.
  list.ReplaceValue(u"A", Words(30));
  list.ReplaceValue(u"Bee", u"a value long enough to stay in storage");
  list.Clear();
  TIdHeaderList fresh(QuoteHTTP);
  fresh.SetFoldLength(40);
  for (TIdHeaderList* l : {&list, &fresh}) {
    l->ReplaceValue(u"Bee", u"b");
    l->AddValue(u"A", u"a  ");
    l->ReplaceValue(u"C", Words(12));
  }
  EXPECT_EQ(LinesOf(list), LinesOf(fresh));
  // Words(12) is 71 characters, so C: plus it exceeds the fold length of 40 and must fold, making
  // more than three lines in all.
  ASSERT_GT(list.Count(), 3) << "the last header is folded";
  EXPECT_EQ(list[0], u"Bee: b");
  // AddValue dropped the trailing blanks of its value, and the headers stay in the order they were
  // written.
  EXPECT_EQ(list[1], u"A: a");
}

// A value that is a view of the very line it replaces is written whole.
TEST(HeaderListReplaceTest, ValueViewingItsOwnLineIsWrittenWhole) {
  TIdHeaderList list = ListOf({u"Host: abc", u"X: y"});
  list.ReplaceValue(u"Host", std::u16string_view(list[0]));
  EXPECT_EQ(list[0], u"Host: Host: abc");
  // Both the name X and the value y are cut from X: y itself, and the line is rewritten unchanged.
  list.ReplaceValue(std::u16string_view(list[1]).substr(0, 1), std::u16string_view(list[1]).substr(3));
  EXPECT_EQ(list[1], u"X: y");
  list.SetFoldLines(false);
  // The same holds with folding off, where the line is rewritten by a different path.
  list.ReplaceValue(u"X", std::u16string_view(list[1]));
  EXPECT_EQ(list[1], u"X: X: y");
}

TEST(HeaderListReplaceTest, ReplacesInPlaceWithTheNameWritten) {
  // ReplaceValue keeps the header's position, writes the name as passed (host becomes Host) and
  // drops its continuation line. A missing name is appended at the end, unless its value is empty,
  // in which case nothing is added.
  TIdHeaderList list = ListOf({u"Accept: x", u"host: b", u"  folded", u"User-Agent: u"});
  list.ReplaceValue(u"Host", u"a");
  EXPECT_EQ(LinesOf(list), (Lines{u"Accept: x", u"Host: a", u"User-Agent: u"}));
  list.ReplaceValue(u"X-New", u"n");
  EXPECT_EQ(list[3], u"X-New: n");
  list.ReplaceValue(u"Missing", u"");
  EXPECT_EQ(list.Count(), 4);
}

TEST(HeaderListReplaceTest, EmptyValueDeletesTheHeaderWithItsContinuationLines) {
  TIdHeaderList list = ListOf({u"Accept: x", u"host: b", u" more", u"\tand more", u"User-Agent: u"});
  // Both continuation lines go with the header, the one led by blanks and the one led by a tab.
  list.ReplaceValue(u"Host", u"");
  EXPECT_EQ(LinesOf(list), (Lines{u"Accept: x", u"User-Agent: u"}));
}

TEST(HeaderListReplaceTest, WithoutFoldingOnlyTheFirstLineChanges) {
  TIdHeaderList list = ListOf({u"Host: b", u" more"});
  list.SetFoldLines(false);
  // With folding off only the header's first line is rewritten, and its continuation line stays in
  // place after it.
  list.ReplaceValue(u"Host", u"a");
  EXPECT_EQ(LinesOf(list), (Lines{u"Host: a", u" more"}));
}

TEST(HeaderListReplaceTest, AddValueAppendsDuplicatesButNothingEmpty) {
  // AddValue skips an empty value and an empty name, and appends a new line for a repeated name
  // instead of replacing the first one.
  TIdHeaderList list(QuoteHTTP);
  list.AddValue(u"Cookie", u"");
  list.AddValue(u"", u"x");
  EXPECT_EQ(list.Count(), 0);
  list.AddValue(u"Cookie", u"a=1");
  list.AddValue(u"Cookie", u"b=2");
  EXPECT_EQ(LinesOf(list), (Lines{u"Cookie: a=1", u"Cookie: b=2"}));
}

TEST(HeaderListReplaceTest, SetParamValueSetsAndRemovesParameters) {
  // SetParamValue appends a new parameter after the existing ones and quotes a value containing a
  // blank. It rewrites the line under the name passed, so the second call leaves content-type in
  // lowercase. An empty value removes the parameter, and a header that is absent is not created.
  TIdHeaderList list = ListOf({u"Content-Type: text/html; format=flowed"});
  list.SetParamValue(u"Content-Type", u"charset", u"utf-8");
  EXPECT_EQ(list[0], u"Content-Type: text/html; format=flowed; charset=utf-8");
  list.SetParamValue(u"content-type", u"charset", u"a b");
  EXPECT_EQ(list[0], u"content-type: text/html; format=flowed; charset=\"a b\"");
  list.SetParamValue(u"Content-Type", u"format", u"");
  list.SetParamValue(u"Content-Type", u"charset", u"");
  EXPECT_EQ(list[0], u"Content-Type: text/html");
  list.SetParamValue(u"X-Absent", u"charset", u"utf-8");
  EXPECT_EQ(list.Count(), 1);
}

// Removing a parameter that is not there rewrites the header with its
// trimmed main value, under the name given; a line that reads so already
// stays as it is.
TEST(HeaderListReplaceTest, RemovingAnAbsentParameterRewritesOnlyWhatDiffers) {
  struct Row {
    Lines Before;
    Lines After;
  };
  const Row rows[] = {
      {{u"Content-Type: text/plain"}, {u"Content-Type: text/plain"}},
      {{u"content-type: text/plain"}, {u"Content-Type: text/plain"}},
      {{u"Content-Type:text/plain"}, {u"Content-Type: text/plain"}},
      {{u"Content-Type:   text/plain  "}, {u"Content-Type: text/plain"}},
      {{u"Content-Type: text/plain; a=1"}, {u"Content-Type: text/plain; a=1"}},
      {{u"Content-Type: text/plain;a=\"x\""}, {u"Content-Type: text/plain; a=x"}},
      {{u"Content-Type: text/plain", u" more"}, {u"Content-Type: text/plain more"}},
      {{u"Content-Type: "}, {}},
      {{u"X-Other: 1"}, {u"X-Other: 1"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(TextToAscii(r.Before[0]));
    TIdHeaderList list = ListOf(r.Before);
    // A single blank counts as an empty value, so charset is removed. Since there is none, the
    // header is rewritten as its trimmed main value plus the remaining parameters: a quoted a=x
    // that needs no quotes loses them, continuation lines are unfolded, and an empty main value
    // deletes the line. X-Other is not touched.
    list.SetParamValue(u"Content-Type", u"charset", u" ");
    EXPECT_EQ(LinesOf(list), r.After);
  }
}

// In these two lists Content-Type and Content-Disposition follow MIME quoting and X-A follows RFC
// 822 quoting, whichever type the list was made with. So a.b is quoted only for X-A, and a=b only
// for Content-Disposition.
TEST(HeaderListReplaceTest, SetParamValueSwitchesBetweenMimeAndRfc822Quoting) {
  // "." forces quoting for RFC 822 only, "=" for MIME only.
  TIdHeaderList mime = ListOf({u"X-A: v", u"Content-Type: t/s"}, QuoteMIME);
  mime.SetParamValue(u"X-A", u"p", u"a.b");
  mime.SetParamValue(u"Content-Type", u"p", u"a.b");
  EXPECT_EQ(LinesOf(mime), (Lines{u"X-A: v; p=\"a.b\"", u"Content-Type: t/s; p=a.b"}));
  TIdHeaderList rfc822 = ListOf({u"Content-Disposition: d", u"X-A: v"}, QuoteRFC822);
  rfc822.SetParamValue(u"Content-Disposition", u"p", u"a=b");
  rfc822.SetParamValue(u"X-A", u"p", u"a=b");
  EXPECT_EQ(LinesOf(rfc822), (Lines{u"Content-Disposition: d; p=\"a=b\"", u"X-A: v; p=a=b"}));
}

TEST(HeaderListCopyTest, StdValuesAndHeaderListsAreCopiedDifferently) {
  TStringList plain;
  plain.Add(u"A=1");
  plain.Add(u"B=x=y");
  plain.Add(u"no equals sign");
  plain.Add(u"C=");
  TIdHeaderList list(QuoteHTTP);
  // From a plain list, AddStrings reads name=value lines and writes them as name: value, splitting
  // at the first =. The line without = and C= with its empty value are dropped, leaving two lines.
  list.AddStrings(plain);
  EXPECT_EQ(LinesOf(list), (Lines{u"A: 1", u"B: x=y"}));

  const TIdHeaderList other = ListOf({u"X-A: one", u" two", u"raw line"});
  // From another header list, AddStrings copies the lines as they are, continuation line included,
  // taking the count from 2 to 5.
  list.AddStrings(other);
  EXPECT_EQ(list.Count(), 5);
  EXPECT_EQ(list[3], u" two");

  TStringList std;
  // ConvertToStdValues turns headers back into name=value lines. It unfolds X-A and its
  // continuation into one value, and gives the colonless raw line an empty name.
  list.ConvertToStdValues(std);
  EXPECT_EQ(LinesOf(std), (Lines{u"A=1", u"B=x=y", u"X-A=one two", u"=raw line"}));
}

// --- folding -----------------------------------------------------------------

TEST(HeaderListFoldTest, LongLineOfWordsFoldsIntoContinuationLines) {
  TIdHeaderList list(QuoteHTTP);
  list.SetFoldLength(1024);
  // Words(220) is 1319 characters, so with the 8 characters of X-Long and its separator the line
  // is 1327 long, well past the fold length of 1024.
  const std::u16string value = Words(220);  // "X-Long: " and about 1100 characters
  ASSERT_GT(value.size() + 8, 1090u);
  list.ReplaceValue(u"X-Long", value);
  ASSERT_GE(list.Count(), 2);
  // Every folded line must fit the fold length and not end in a blank, and each continuation line
  // must start with a blank. Only then does unfolding give back exactly the value, as the next
  // check requires.
  for (int i = 0; i < list.Count(); ++i) {
    EXPECT_LE(list[i].size(), 1024u) << i;
    EXPECT_NE(list[i].back(), u' ') << i;
    if (i > 0) {
      EXPECT_EQ(list[i][0], u' ') << i;
    }
  }
  EXPECT_EQ(list.NameAt(0), u"X-Long");
  EXPECT_EQ(list.ValueOfName(u"X-Long"), value);  // unfolding gives the value back

  // Replacing it drops the old continuation lines.
  list.ReplaceValue(u"X-Long", u"short");
  EXPECT_EQ(LinesOf(list), (Lines{u"X-Long: short"}));
}

TEST(HeaderListFoldTest, LineUpToTheLimitStaysWhole) {
  TIdHeaderList list(QuoteHTTP);
  list.SetFoldLength(1024);
  // The value is cut to 1016 characters so that with the 8-character prefix the line is at most
  // 1024. Trailing blanks are removed so the expected line equals the one written.
  std::u16string value = Words(300).substr(0, 1024 - 8);
  while (value.back() == u' ') value.pop_back();
  list.ReplaceValue(u"X-Long", value);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list[0], u"X-Long: " + value);
}

TEST(HeaderListFoldTest, ValueWithoutBreakCharactersFoldsOnceAfterTheName) {
  TIdHeaderList list(QuoteHTTP);
  list.SetFoldLength(1024);
  // 1100 v's offer no blank, tab or comma to break at inside the value. The only fold is at the
  // blank after the colon, leaving a first line of just X-Long: and the whole value on one long
  // continuation line.
  const std::u16string value(1100, u'v');
  list.ReplaceValue(u"X-Long", value);
  EXPECT_EQ(LinesOf(list), (Lines{u"X-Long:", u" " + value}));
  EXPECT_EQ(list.ValueOfName(u"X-Long"), value);
}

TEST(HeaderListFoldTest, FoldedHeaderKeepsItsPositionAmongOthers) {
  TIdHeaderList list = ListOf({u"A: 1", u"X: old", u"B: 2"});
  list.SetFoldLength(12);
  // X: aaaa bbbb cccc is 17 characters against a fold length of 12, so it must fold, and its lines
  // stay between A and B.
  list.ReplaceValue(u"X", u"aaaa bbbb cccc");
  // The fold comes once FoldLength characters have been passed.
  EXPECT_EQ(LinesOf(list), (Lines{u"A: 1", u"X: aaaa", u" bbbb cccc", u"B: 2"}));
}

TEST(HeaderListFoldTest, NoFoldingWhenFoldLinesIsOff) {
  TIdHeaderList list(QuoteHTTP);
  list.SetFoldLines(false);
  list.SetFoldLength(10);
  // With folding off, a 17-character line stays whole even at a fold length of 10.
  list.ReplaceValue(u"X", u"aaaa bbbb cccc");
  EXPECT_EQ(LinesOf(list), (Lines{u"X: aaaa bbbb cccc"}));
}

struct FoldCase {
  const char* name;
  std::u16string line;
  int maxCol;
  std::u16string folded;
};

// Prints a case as its line in ASCII and its column, so a failing table row can be identified.
void PrintTo(const FoldCase& c, std::ostream* os) {
  *os << '"' << TextToAscii(c.line) << "\" at " << c.maxCol;
}

class FoldTextTest : public testing::TestWithParam<FoldCase> {};

TEST_P(FoldTextTest, Folds) {
  const FoldCase& c = GetParam();
  // Every row folds with CRLF plus a blank as the break text, and with tab, blank and comma as the
  // break characters.
  EXPECT_EQ(FoldText(c.line, u"\r\n ", u"\t ,", c.maxCol), c.folded);
}

// In the first row, aaa bbb ccc ddd at 10 breaks after the blank following bbb, because the next
// piece would pass column 10. The blank stays at the end of the first piece, and the break text
// follows it.
INSTANTIATE_TEST_SUITE_P(
    Table, FoldTextTest,
    testing::Values(
        FoldCase{"BreaksAtTheLastBlankBeforeTheLimit", u"aaa bbb ccc ddd", 10, u"aaa bbb \r\n ccc ddd"},
        FoldCase{"ShortLineStays", u"short", 10, u"short"},
        // A line as long as the fold length, or with a lone CR, stays whole.
        FoldCase{"LineAsLongAsTheLimitStays", u"aaaa bbbbb", 10, u"aaaa bbbbb"},
        FoldCase{"LoneCarriageReturnStays", u"ab\rcd ef", 78, u"ab\rcd ef"},
        FoldCase{"EmptyLine", u"", 10, u""},
        // Breaks are taken after a comma too.
        FoldCase{"BreaksAfterAComma", u"aaaa,bbbb,cccc", 10, u"aaaa,bbbb,\r\n cccc"},
        // No break inside double quotes; the one after them is taken.
        FoldCase{"NoBreakInsideQuotes", u"X: \"aaaa bbbb\" cccc dddd", 12, u"X: \"aaaa bbbb\" \r\n cccc dddd"},
        // A break that closes the quote gives no break text.
        FoldCase{"BreakThatClosesTheQuoteGivesNone", u"X: \"aaaa bbbb cccc\"", 10, u"X: \"aaaa bbbb cccc\""},
        // A break text already in the line starts a new piece and is kept once.
        FoldCase{"BreakTextInTheLineKeptOnce", u"ab\r\n cd", 78, u"ab\r\n cd"},
        // Runs of break characters stay with the next piece.
        FoldCase{"RunOfBlanksGoesWithTheNextPiece", u"aaaa   bbbbbbbb", 6, u"aaaa  \r\n  bbbbbbbb"},
        // Every piece is measured from its own start.
        FoldCase{"EachPieceMeasuredFromItsStart", u"aaa bbb ccc ddd eee", 8, u"aaa bbb \r\n ccc ddd \r\n eee"},
        // No break text before a last single character.
        FoldCase{"NoBreakBeforeALastSingleCharacter", u"aaaaaaaa b", 5, u"aaaaaaaa b"},
        FoldCase{"BreakBeforeTwoCharacters", u"aaaaaaaa bc", 5, u"aaaaaaaa \r\n bc"},
        // A break text inside double quotes is no break.
        FoldCase{"BreakTextInsideQuotesIsNoBreak", u"\"ab\r\n cd\"", 78, u"\"ab\r\n cd\""},
        // A break text already in the line resets the column count.
        FoldCase{"BreakTextResetsTheColumn", u"aaaaaa\r\n bb cc", 8, u"aaaaaa\r\n bb cc"},
        // Tabs break like spaces.
        FoldCase{"TabsBreakLikeSpaces", u"aaaa\tbbbb\tcccc", 10, u"aaaa\tbbbb\t\r\n cccc"}),
    test::NamedBy(&FoldCase::name));

// --- header values -----------------------------------------------------------

TEST(HeaderValueTest, MainValueAndMediaTypes) {
  // MainValueOf takes the trimmed text before the first semicolon. MediaSubtypeOf takes the part
  // after the first slash, so a/b/c gives b/c, and it gives nothing when there is no slash.
  EXPECT_EQ(MainValueOf(u"  text/html ; charset=x"), u"text/html");
  EXPECT_EQ(MainValueOf(u"plain"), u"plain");
  EXPECT_EQ(MainValueOf(u"; x=1"), u"");
  EXPECT_EQ(MediaSubtypeOf(u"text/html; x=1"), u"html");
  EXPECT_EQ(MediaSubtypeOf(u" a/b/c "), u"b/c");
  EXPECT_EQ(MediaSubtypeOf(u"text"), u"");

  // HasMediaType compares either the type alone or type and subtype, regardless of case. A value
  // without a slash never matches, and the whole type must match, so textual/x is not text and
  // image/svg+xml is not text.
  EXPECT_TRUE(HasMediaType(u"text/html; charset=x", u"text"));
  EXPECT_TRUE(HasMediaType(u"TEXT/html", u"text"));
  EXPECT_TRUE(HasMediaType(u"Text/HTML", u"text/html"));
  EXPECT_FALSE(HasMediaType(u"text", u"text"));
  EXPECT_FALSE(HasMediaType(u"textual/x", u"text"));
  EXPECT_FALSE(HasMediaType(u"text/html", u"text/plain"));
  EXPECT_FALSE(HasMediaType(u"image/svg+xml", u"text"));
}

struct SplitCase {
  const char* name;
  std::u16string value;
  Lines params;
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << '"' << TextToAscii(c.value) << '"'; }

class SplitParamsTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitParamsTest, Splits) {
  TStringList params;
  SplitParams(GetParam().value, QuoteHTTP, params);
  EXPECT_EQ(LinesOf(params), GetParam().params);
}

// SplitParams skips the main value and gives name=value lines with blanks around = removed and
// quotes stripped. Backslash escapes are resolved, so b="x;y\"z\\" gives x;y"z\. Parameters with
// an empty name or value, or without =, are dropped, and an unterminated quote drops everything
// from it on.
INSTANTIATE_TEST_SUITE_P(
    Table, SplitParamsTest,
    testing::Values(
        SplitCase{"TwoParameters", u"text/plain; format=flowed; charset=utf-8", {u"format=flowed", u"charset=utf-8"}},
        SplitCase{"NoParameters", u"text/plain", {}}, SplitCase{"NoBlanks", u"a;b=1;c=2", {u"b=1", u"c=2"}},
        SplitCase{"QuotedValueWithEscapes", u"a; b=\"x;y\\\"z\\\\\"; c=d", {u"b=x;y\"z\\", u"c=d"}},
        SplitCase{"UnterminatedQuoteDropsTheRest", u"a; b=\"unterminated", {}},
        SplitCase{"EmptyValueDropped", u"a; b=; c=1", {u"c=1"}}, SplitCase{"EmptyNameDropped", u"a; =x; c=1", {u"c=1"}},
        SplitCase{"BlanksAroundEquals", u"a; b = 1; c=2", {u"b=1", u"c=2"}},
        // Blanks before the ";" do not make it part of the next name.
        SplitCase{
            "BlankBeforeSemicolon", u"text/plain; format=flowed ; charset=utf-8", {u"format=flowed", u"charset=utf-8"}},
        SplitCase{"BlankAfterQuotedValue", u"a; b=\"q\" ; c=2", {u"b=q", u"c=2"}},
        SplitCase{"WordWithoutEqualsDropped", u"a; flag; c=2", {u"c=2"}}),
    test::NamedBy(&SplitCase::name));

// Each quoting type ends an unquoted value at its own special characters;
// the control characters, space and DEL end it for all four.
struct TypedSplitCase {
  const char* name;
  TIdHeaderQuotingType type;
  std::u16string value;
  Lines params;
};

void PrintTo(const TypedSplitCase& c, std::ostream* os) {
  *os << '"' << TextToAscii(c.value) << "\" type " << static_cast<int>(c.type);
}

class SplitParamsByTypeTest : public testing::TestWithParam<TypedSplitCase> {};

TEST_P(SplitParamsByTypeTest, Splits) {
  TStringList params;
  SplitParams(GetParam().value, GetParam().type, params);
  EXPECT_EQ(LinesOf(params), GetParam().params);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SplitParamsByTypeTest,
    testing::Values(
        // Plain: only blanks and controls end a value, so a ";" stays in it.
        TypedSplitCase{"PlainKeepsSemicolon", QuotePlain, u"a; b=x;c=d", {u"b=x;c=d"}},
        TypedSplitCase{"PlainEndsAtBlank", QuotePlain, u"a; b=x y=z", {u"b=x", u"y=z"}},
        TypedSplitCase{"PlainEndsAtDelete", QuotePlain, u"a; b=x\x7F", {u"b=x"}},
        TypedSplitCase{"PlainQuotedValue", QuotePlain, u"a; b=\"q r\"; c=d", {u"b=q r", u"c=d"}},
        // RFC 822: "." and "/" end a value, "=", "?" and "{" do not.
        TypedSplitCase{"Rfc822EndsAtDot", QuoteRFC822, u"a; b=x.y", {u"b=x"}},
        TypedSplitCase{"Rfc822EndsAtSlash", QuoteRFC822, u"a; b=x/y", {u"b=x"}},
        TypedSplitCase{"Rfc822KeepsEquals", QuoteRFC822, u"a; b=x=y; c=d", {u"b=x=y", u"c=d"}},
        TypedSplitCase{"Rfc822KeepsQuestionMarkAndBraces", QuoteRFC822, u"a; b=x?{y}", {u"b=x?{y}"}},
        // MIME: "=", "?", "[" and "]" end a value, "." and "{" do not.
        TypedSplitCase{"MimeEndsAtEquals", QuoteMIME, u"a; b=x=y; c=d", {u"b=x", u"c=d"}},
        TypedSplitCase{"MimeEndsAtQuestionMark", QuoteMIME, u"a; b=x?y", {u"b=x"}},
        TypedSplitCase{"MimeEndsAtBracket", QuoteMIME, u"a; b=x[y]", {u"b=x"}},
        TypedSplitCase{"MimeKeepsDotAndBraces", QuoteMIME, u"a; b=x.y{z}", {u"b=x.y{z}"}},
        // HTTP: "{", "}", space and tab as well.
        TypedSplitCase{"HttpEndsAtBrace", QuoteHTTP, u"a; b=x{y", {u"b=x"}},
        TypedSplitCase{"HttpEndsAtTab", QuoteHTTP, u"a; b=x\ty", {u"b=x"}},
        TypedSplitCase{"HttpKeepsDot", QuoteHTTP, u"a; b=x.y", {u"b=x.y"}},
        // A separator other than ";" stays and starts the next text.
        TypedSplitCase{"HttpCommaStartsTheNextText", QuoteHTTP, u"a; b=x,c=d", {u"b=x", u",c=d"}},
        // A word without "=" before the next parameter is passed over, for
        // every type, instead of becoming part of that parameter's name.
        TypedSplitCase{"Rfc822WordWithoutEqualsPassedOver", QuoteRFC822, u"a; b=x.y; c=d", {u"b=x", u"c=d"}},
        TypedSplitCase{
            "HttpWordWithoutEqualsPassedOver", QuoteHTTP, u"text/html; foo; charset=utf-8", {u"charset=utf-8"}}),
    test::NamedBy(&TypedSplitCase::name));

struct QuoteCase {
  const char* name;
  std::u16string text;
  TIdHeaderQuotingType type;
  std::u16string quoted;
};

void PrintTo(const QuoteCase& c, std::ostream* os) {
  *os << '"' << TextToAscii(c.text) << "\" type " << static_cast<int>(c.type);
}

class QuoteIfNeededTest : public testing::TestWithParam<QuoteCase> {};

// QuoteIfNeeded returns the text unchanged when it holds none of the type's special characters,
// and otherwise wraps it in double quotes.
TEST_P(QuoteIfNeededTest, Quotes) {
  EXPECT_EQ(QuoteIfNeeded(GetParam().text, GetParam().type), GetParam().quoted);
}

// Inside the quotes, quote and backslash get a backslash. For RFC 822 a carriage return is escaped
// too, while HTTP keeps it bare. Empty text stays empty, and letters outside ASCII need no quotes
// for HTTP.
INSTANTIATE_TEST_SUITE_P(
    Table, QuoteIfNeededTest,
    testing::Values(
        QuoteCase{"HttpEmpty", u"", QuoteHTTP, u""}, QuoteCase{"HttpToken", u"utf-8", QuoteHTTP, u"utf-8"},
        QuoteCase{"HttpSpace", u"a b", QuoteHTTP, u"\"a b\""}, QuoteCase{"HttpTab", u"a\tb", QuoteHTTP, u"\"a\tb\""},
        QuoteCase{"HttpQuote", u"a\"b", QuoteHTTP, u"\"a\\\"b\""},
        QuoteCase{"HttpBackslash", u"a\\b", QuoteHTTP, u"\"a\\\\b\""},
        QuoteCase{"HttpBrace", u"a{b", QuoteHTTP, u"\"a{b\""}, QuoteCase{"MimeBrace", u"a{b", QuoteMIME, u"a{b"},
        QuoteCase{"MimeEquals", u"a=b", QuoteMIME, u"\"a=b\""}, QuoteCase{"Rfc822Equals", u"a=b", QuoteRFC822, u"a=b"},
        QuoteCase{"Rfc822Dot", u"a.b", QuoteRFC822, u"\"a.b\""}, QuoteCase{"HttpDot", u"a.b", QuoteHTTP, u"a.b"},
        QuoteCase{"Rfc822CarriageReturnEscaped", u"a\rb", QuoteRFC822, u"\"a\\\rb\""},
        QuoteCase{"HttpCarriageReturn", u"a\rb", QuoteHTTP, u"\"a\rb\""},
        QuoteCase{"PlainSemicolon", u"a;b", QuotePlain, u"a;b"},
        QuoteCase{"PlainSpace", u"a b", QuotePlain, u"\"a b\""},
        QuoteCase{"PlainQuote", u"a\"b", QuotePlain, u"\"a\\\"b\""},
        QuoteCase{"PlainDelete", u"a\x7F", QuotePlain, u"\"a\x7F\""},
        QuoteCase{"HttpLetterOutsideAscii", u"\u00E9t\u00E9", QuoteHTTP, u"\u00E9t\u00E9"}),
    test::NamedBy(&QuoteCase::name));

TEST(ReplaceParamTest, ReplacesAddsAndRemoves) {
  std::u16string old = u"stale";
  // ReplaceParam reports the parameter's previous value in old, and clears old to empty when the
  // parameter was absent.
  EXPECT_EQ(ReplaceParam(u"text/plain; format=flowed", u"charset", u"utf-8", old, QuoteHTTP),
            u"text/plain; format=flowed; charset=utf-8");
  EXPECT_EQ(old, u"");
  // Names match regardless of case and are written as passed, so CHARSET becomes charset. The new
  // value is trimmed, and the other parameters keep their order.
  EXPECT_EQ(ReplaceParam(u"text/html; CHARSET=a; x=y", u"charset", u" b ", old, QuoteHTTP),
            u"text/html; charset=b; x=y");
  EXPECT_EQ(old, u"a");
  // RemoveParam gives old unquoted and rewrites the header with one blank after each semicolon,
  // and a header without the parameter comes back unchanged.
  EXPECT_EQ(RemoveParam(u"text/html;charset=\"a b\";x=y", u"Charset", old, QuoteHTTP), u"text/html; x=y");
  EXPECT_EQ(old, u"a b");
  EXPECT_EQ(RemoveParam(u"text/html", u"charset", old, QuoteHTTP), u"text/html");
  EXPECT_EQ(old, u"");
  // An empty main value gives an empty result whatever the parameters.
  EXPECT_EQ(ReplaceParam(u"; a=1", u"b", u"2", QuoteHTTP), u"");
  EXPECT_EQ(ReplaceParam(u"", u"b", u"2", QuoteHTTP), u"");
}

// The old value may be the very text the parameters are taken from.
TEST(ReplaceParamTest, OldValueMayBeTheHeaderItself) {
  std::u16string header = u"text/html; charset=utf-8; x=y";
  // header is both the source and old, so the result must come from the text before old is
  // overwritten. Afterwards header holds the removed utf-8.
  EXPECT_EQ(RemoveParam(header, u"charset", header, QuoteHTTP), u"text/html; x=y");
  EXPECT_EQ(header, u"utf-8");
  header = u"text/html; charset=utf-8";
  EXPECT_EQ(ReplaceParam(header, u"charset", u"a", header, QuoteHTTP), u"text/html; charset=a");
  EXPECT_EQ(header, u"utf-8");
}

// For each quoting type and each value full of special characters, the header from ReplaceParam
// must split back into exactly p=v. RemoveParam must then give back both t/s and the original
// value, so quoting and unquoting undo each other.
TEST(ReplaceParamTest, QuotedValuesSurviveARoundTripForEveryType) {
  const Lines values = {u"plain",    u"with space", u"semi;colon", u"quote\"inside", u"back\\slash",
                        u"a=b",      u"a.b",        u"a/b",        u"a{b}",          u"a[b]?",
                        u"cr\rinside", u"tab\tinside", u"del\x7F"};
  for (const TIdHeaderQuotingType type : {QuotePlain, QuoteRFC822, QuoteMIME, QuoteHTTP}) {
    SCOPED_TRACE(testing::Message() << "quoting type " << type);
    for (const auto& v : values) {
      SCOPED_TRACE(TextToAscii(v));
      std::u16string old;
      const std::u16string header = ReplaceParam(u"t/s", u"p", v, type);
      TStringList params;
      SplitParams(header, type, params);
      ASSERT_EQ(params.Count(), 1);
      EXPECT_EQ(params[0], u"p=" + v);
      EXPECT_EQ(RemoveParam(header, u"p", old, type), u"t/s");
      EXPECT_EQ(old, v);
    }
  }
}

// The same round trip for HTTP alone, over a smaller set of values.
TEST(ReplaceParamTest, QuotedValuesSurviveARoundTrip) {
  const Lines values = {u"plain", u"with space", u"semi;colon", u"quote\"inside", u"back\\slash", u"a=b"};
  for (const auto& v : values) {
    SCOPED_TRACE(TextToAscii(v));
    std::u16string old;
    const std::u16string header = ReplaceParam(u"t/s", u"p", v, QuoteHTTP);
    TStringList params;
    SplitParams(header, QuoteHTTP, params);
    ASSERT_EQ(params.Count(), 1);
    EXPECT_EQ(params[0], u"p=" + v);
    EXPECT_EQ(RemoveParam(header, u"p", old, QuoteHTTP), u"t/s");
    EXPECT_EQ(old, v);
  }
}

}  // namespace
}  // namespace zorapi
