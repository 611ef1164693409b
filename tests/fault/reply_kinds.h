// The replies the allocation torture runs every call against: one of each
// kind of reply the library reads, each with what a call makes of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zorapi::fault {

struct ReplyKind {
  std::string Name;
  std::string Reply;  // the bytes the peer sends, then it closes
  // A 2xx reply: the body (as the client's response stream holds it) and
  // what the operations make of it. Otherwise the status code and the body
  // as text, which the HTTP client raises, and every operation gives the
  // empty result.
  bool Succeeds = false;
  std::string Body;
  std::int32_t ErrorCode = 0;
  std::u16string ErrorText;
};

std::vector<ReplyKind> ReplyKinds();

// The body of every successful reply: each operation finds its result in it.
extern const char* const kServiceBody;
// The results the operations cut out of kServiceBody.
extern const char16_t* const kSessionResult;
extern const char16_t* const kOutputResult;

}  // namespace zorapi::fault
