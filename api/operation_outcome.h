// What one call of an operation came to: its result, or why it has none.
// The exports keep the result only; a diagnosing caller (the command-line
// tool) reads the rest.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace zorapi {

enum class TOperationFailure : std::uint8_t {
  None,          // the result was extracted
  Raised,        // the request or the reading of the reply raised; see Raised
  ReplyNotUtf8,  // the reply body is not well-formed UTF-8
  NoOutput,      // no "<output>" followed by "</output>" in the reply text
  EmptyOutput,   // the output element is there and empty
  NoLoginPair,   // no "<success>..</success><session>..</session>" in the reply text
  LoginRefused,  // the success element holds something other than "true" (the
                 // first one, when the pair is missing)
};

struct TOperationOutcome {
  std::u16string Result;  // empty unless Failure is None
  TOperationFailure Failure = TOperationFailure::None;
  std::exception_ptr Raised;  // what was raised, with TOperationFailure::Raised
};

}  // namespace zorapi
