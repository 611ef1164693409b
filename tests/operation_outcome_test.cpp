// What an operation tells besides its result: the class of each failure,
// with the result still empty whenever the exports would return "".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/service_operations.h"
#include "core/exceptions.h"

namespace zorapi {
namespace {

// Passed to every operation. The fake post made by Replying ignores it.
const std::u16string kURL = u"http://service.test/api.php";

// Answers with fixed reply bytes, or raises.
FormPost Replying(std::string AReply, bool ARaise = false) {
  // The lambda keeps its own copy of the reply and ignores the URL and the form fields. When
  // ARaise is set it throws before writing, so the response stream stays empty.
  return [AReply, ARaise](const std::u16string&, TStringList&, TMemoryStream& AResponseContent) {
    if (ARaise) throw EIdException(u"Connection Closed Gracefully.");
    AResponseContent.Write(AReply.data(), AReply.size());
  };
}

// One row: a name for the trace, the reply bytes, the failure class expected, and the Result
// expected.
struct Case {
  const char* name;
  std::string reply;
  TOperationFailure failure;
  std::u16string result;
};

// Each row runs twice: the Outcome form, checked for failure, result and nothing raised, and the
// plain Login, which must return the same string. Each call gets its own matcher, so the two runs
// share none.
TEST(OperationOutcomeTest, LoginTellsEachWayItCanComeToNothing) {
  const std::vector<Case> cases = {
      {"session", "<success>true</success><session>S1</session>", TOperationFailure::None, u"S1"},
      {"refused with a session", "<success>false</success><session>S1</session>", TOperationFailure::LoginRefused, u""},
      {"refused alone", "<r><success>false</success><error>wrong password</error></r>",
       TOperationFailure::LoginRefused, u""},
      {"true without a session", "<success>true</success>", TOperationFailure::NoLoginPair, u""},
      {"neither", "<html>maintenance</html>", TOperationFailure::NoLoginPair, u""},
      {"empty", "", TOperationFailure::NoLoginPair, u""},
      {"not UTF-8", "<success>true</success><session>S1</session>\xC3", TOperationFailure::ReplyNotUtf8, u""},
  };
  // The "not UTF-8" row shows that a trailing byte 0xC3 with nothing after it spoils an otherwise
  // good session reply.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TLoginReplyMatcher matcher;
    const TOperationOutcome outcome = LoginOutcome(Replying(c.reply), kURL, matcher, u"u", u"p");
    EXPECT_EQ(outcome.Failure, c.failure);
    EXPECT_EQ(outcome.Result, c.result);
    EXPECT_EQ(outcome.Raised, nullptr);
    TLoginReplyMatcher again;
    EXPECT_EQ(Login(Replying(c.reply), kURL, again, u"u", u"p"), c.result);
  }
}

// Both text operations must classify every row alike. An empty output element differs from a
// missing one, and a closing tag before the opening one counts as missing.
TEST(OperationOutcomeTest, TextOperationsTellEachWayTheyCanComeToNothing) {
  const std::vector<Case> cases = {
      {"output", "<output>a b</output>", TOperationFailure::None, u"a b"},
      {"empty output", "<r><output></output></r>", TOperationFailure::EmptyOutput, u""},
      {"no output", "<error>unknown session</error>", TOperationFailure::NoOutput, u""},
      {"close before open", "</output><output>", TOperationFailure::NoOutput, u""},
      {"open only", "<output>a", TOperationFailure::NoOutput, u""},
      {"not UTF-8", "<output>\xFF</output>", TOperationFailure::ReplyNotUtf8, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TOperationOutcome identify = IdentifySynonymsOutcome(Replying(c.reply), kURL, u"S", u"t", 1);
    const TOperationOutcome replace = ReplaceEveryonesFavoritesOutcome(Replying(c.reply), kURL, u"S", u"t", 1, 1);
    for (const TOperationOutcome* outcome : {&identify, &replace}) {
      EXPECT_EQ(outcome->Failure, c.failure);
      EXPECT_EQ(outcome->Result, c.result);
    }
    EXPECT_EQ(IdentifySynonyms(Replying(c.reply), kURL, u"S", u"t", 1), c.result);
  }
}

// A raised exception is kept in Raised with an empty Result. ASSERT_EQ stops the test before
// rethrowing if nothing was kept.
TEST(OperationOutcomeTest, KeepsWhatWasRaised) {
  const TOperationOutcome outcome = IdentifySynonymsOutcome(Replying("", true), kURL, u"S", u"t", 1);
  ASSERT_EQ(outcome.Failure, TOperationFailure::Raised);
  EXPECT_EQ(outcome.Result, u"");
  try {
    std::rethrow_exception(outcome.Raised);
  } catch (const EIdException& e) {
    EXPECT_EQ(e.Message(), u"Connection Closed Gracefully.");
  }
}

}  // namespace
}  // namespace zorapi
