/*
 * Builds the torture table by crossing every reply kind with the three operations. It names each
 * row the same way for test names and failure messages, and supplies the form fields each
 * operation posts and the result it should cut from a successful reply. After a sweep, ReportRow
 * turns a TortureResult into one printed table line plus gtest expectations; APath says how the
 * calls were made.
 */
#include "fault/torture_rows.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace zorapi::fault {

// Rows come reply kind first, then Login, Identify and Replace, so K reply kinds give 3K rows.
std::vector<TortureRow> TortureRows() {
  std::vector<TortureRow> rows;
  for (const ReplyKind& kind : ReplyKinds())
    for (Op op : {Op::Login, Op::Identify, Op::Replace}) rows.push_back({kind, op});
  return rows;
}

const char* OpName(Op AOp) {
  switch (AOp) {
    case Op::Login:
      return "login";
    case Op::Identify:
      return "identify";
    case Op::Replace:
      return "replace";
  }
  return "?";
}

std::string RowName(const TortureRow& ARow) { return ARow.Kind.Name + "_" + OpName(ARow.Operation); }

void PrintTo(const TortureRow& ARow, std::ostream* AOut) { *AOut << RowName(ARow); }

TStringList FieldsOf(Op AOp) {
  TStringList fields;
  switch (AOp) {
    case Op::Login:
      for (const char16_t* line : {u"action=authenticate", u"format=xml", u"username=demo", u"password=pw"})
        fields.Add(line);
      break;
    case Op::Identify:
      for (const char16_t* line :
           {u"action=identifySynonyms", u"session=S1", u"format=xml", u"text=big house", u"maxsyns=3"})
        fields.Add(line);
      break;
    case Op::Replace:
      for (const char16_t* line : {u"action=replaceEveryonesFavorites", u"session=S1", u"format=xml",
                                   u"text=big house", u"maxsyns=3", u"quality=2"})
        fields.Add(line);
      break;
  }
  return fields;
}

// Login expects the session cut from the shared service body, while Identify and Replace both
// expect the one output result.
std::u16string ResultOf(Op AOp) { return AOp == Op::Login ? kSessionResult : kOutputResult; }

void ReportRow(const char* APath, const TortureRow& ARow, const TortureResult& AResult) {
  std::printf("torture | %-19s | %-18s | %-8s | %5llu allocations | %5llu injected | %5llu survived | %3llu leaked\n",
              APath, ARow.Kind.Name.c_str(), OpName(ARow.Operation),
              static_cast<unsigned long long>(AResult.AllocationsPerCall),
              static_cast<unsigned long long>(AResult.Injected), static_cast<unsigned long long>(AResult.Survived),
              static_cast<unsigned long long>(AResult.Leaked));
  // Flushed so the table line is already out before any gtest failure text for the same row.
  std::fflush(stdout);
  std::string problems;
  for (const std::string& p : AResult.Problems) problems += "\n  " + p;
  EXPECT_TRUE(AResult.Problems.empty()) << APath << problems;
  // A sweep that never injected a failure proves nothing, so zero injections fails the row even
  // when no problem was recorded.
  EXPECT_GT(AResult.Injected, 0u) << APath;
  // Every injected failure must have been survived: the faulted call gave the empty or right
  // result, the next two calls were right, and the state check passed.
  EXPECT_EQ(AResult.Survived, AResult.Injected) << APath;
  EXPECT_EQ(AResult.Leaked, 0u) << APath;
}

}  // namespace zorapi::fault
