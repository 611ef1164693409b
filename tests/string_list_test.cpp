// The string list keeps the storage of cleared lines for the lines added
// next: what it holds must never show through.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/string_list.h"

namespace zorapi {
namespace {

using Lines = std::vector<std::u16string>;

const std::u16string kLong(200, u'x');

TStringList Filled(const Lines& ALines) {
  TStringList list;
  for (const auto& line : ALines) list.Add(line);
  return list;
}

TEST(StringListTest, LinesAddedAfterAClearShowNothingOfTheOldOnes) {
  // Long lines whose storage the list keeps after Clear, so old characters could show through a
  // new line.
  TStringList list = Filled({kLong + u"1", kLong + u"2", kLong + u"3", kLong + u"4"});
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  // A fresh line must be empty even if it reuses the storage of a long old line.
  EXPECT_EQ(list.AddLine(), u"");
  list[0] = u"a";
  list.Add(u"b");
  // AddLine returns the new line itself, so assigning to it sets the stored text.
  list.AddLine().assign(u"c");
  std::u16string moved = kLong + u"d";
  list.Add(std::move(moved));
  list.AddLine();
  EXPECT_EQ(list.Lines(), (Lines{u"a", u"b", u"c", kLong + u"d", u""}));
  // Each line is followed by CR LF, so the empty last line adds only the final "\r\n".
  EXPECT_EQ(list.Text(), u"a\r\nb\r\nc\r\n" + kLong + u"d\r\n\r\n");
}

TEST(StringListTest, EditsAfterAClearKeepTheOrder) {
  TStringList list = Filled({u"one", u"two", u"three"});
  // Repeated rounds make each Clear reuse storage from the round before.
  for (int round = 0; round < 3; ++round) {
    list.Clear();
    list.Add(u"b");
    list.Add(u"d");
    // Trace: [b,d] → [a,b,d] → [a,b,c,d]; the x added next is removed by Delete(4).
    list.Insert(0, u"a");
    list.Insert(2, u"c");
    list.Add(u"x");
    list.Delete(4);
    EXPECT_EQ(list.Lines(), (Lines{u"a", u"b", u"c", u"d"})) << "round " << round;
  }
  // Both CR LF and a lone LF split lines, and text with no final break gives no empty last line.
  list.SetText(u"p\r\nq\nr");
  EXPECT_EQ(list.Lines(), (Lines{u"p", u"q", u"r"}));
  list.SetText(u"");
  EXPECT_EQ(list.Count(), 0);
}

TEST(StringListTest, CopiesTakeTheLinesOnly) {
  TStringList source = Filled({kLong, u"b", u"c"});
  source.Clear();
  source.Add(u"only");
  // The copy holds only the line added after Clear, not the storage kept from the cleared ones.
  TStringList copy(source);
  EXPECT_EQ(copy.Lines(), (Lines{u"only"}));
  TStringList target = Filled({u"1", u"2", u"3", u"4"});
  // Assignment replaces all four lines of the target.
  target = source;
  EXPECT_EQ(target.Lines(), (Lines{u"only"}));
  target.Add(u"more");
  EXPECT_EQ(target.Lines(), (Lines{u"only", u"more"}));
  // Adding to the target leaves the source unchanged.
  EXPECT_EQ(source.Lines(), (Lines{u"only"}));
}

}  // namespace
}  // namespace zorapi
