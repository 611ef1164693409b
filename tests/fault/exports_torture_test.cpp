// The allocation torture through the exports of a loaded copy of the
// library, as a host calls them: on the thread that has called before, and
// as the first call of a new host thread.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "fault/calling_thread.h"
#include "fault/reply_peer.h"
#include "fault/torture.h"
#include "fault/torture_rows.h"
#include "support/loaded_library.h"

namespace zorapi::fault {
namespace {

const char16_t* CallExport(const test::LibraryExports& AExports, Op AOp) {
  switch (AOp) {
    case Op::Login:
      return AExports.zorlogin(u"demo", u"pw");
    case Op::Identify:
      return AExports.identifySynonyms(u"S1", u"big house", 3);
    case Op::Replace:
      return AExports.replaceEveryonesFavorites(u"S1", u"big house", 3, 2);
  }
  return nullptr;
}

// Right, empty, or anything else (a null pointer above all).
Outcome JudgeExport(const char16_t* AResult, std::u16string_view AExpected) {
  if (!AResult) return Outcome::Wrong;
  const std::u16string_view text(AResult);
  if (text == AExpected) return Outcome::Right;
  return text.empty() ? Outcome::Failed : Outcome::Wrong;
}

// A new host thread for each first call.
class NewThreadSite : public CallSite {
 public:
  explicit NewThreadSite(Call ACall) : FThread(std::move(ACall)) {}
  Outcome Run() override { return FThread.Run(); }

 private:
  CallingThread FThread;
};

class ExportsTortureTest : public testing::TestWithParam<TortureRow> {};

TEST_P(ExportsTortureTest, EveryFailedAllocationGivesTheEmptyResultAndTheNextCallsAreRight) {
  const TortureRow& row = GetParam();
  ReplyPeer peer(row.Kind.Reply);
  test::LibraryExports exports;
  std::string whyNot;
  ASSERT_TRUE(test::LoadLibraryExports(test::LoopbackEndpoint(peer.Port()), exports, whyNot)) << whyNot;
  const std::u16string expected = row.Kind.Succeeds ? ResultOf(row.Operation) : std::u16string();
  const Call call = [&] { return JudgeExport(CallExport(exports, row.Operation), expected); };
  const SweepPlan plan = PlanOfRun(kFastStride);
  ReportRow("exports", row, Torture(call, plan));
  ReportRow("exports, new thread", row,
            TortureFirstCalls([&] { return std::make_unique<NewThreadSite>(call); }, plan));
}

INSTANTIATE_TEST_SUITE_P(Replies, ExportsTortureTest, testing::ValuesIn(TortureRows()),
                         [](const auto& AInfo) { return RowName(AInfo.param); });

}  // namespace
}  // namespace zorapi::fault
