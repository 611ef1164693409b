/*
 * Runs one operation in one of two ways. CallBuiltIn builds its own HTTP client, attaches the
 * observer that traces the exchange, and gives the service operation a form-posting function,
 * returning the full outcome. CallExport passes the operands to a loaded library's exports as
 * zorapi_char pointers and copies the returned string. Help and Version name no operation and give
 * an empty outcome or result.
 */
#include "operation_call.h"

#include <memory>

#include "api/login_reply_matcher.h"
#include "api/new_httpcli.h"
#include "api/service_operations.h"

namespace zorapi::cli {
namespace {

// The pointer is that of the string's own buffer, so it is valid only while the OperationCall's
// string lives.
const zorapi_char* Argument(const std::u16string& text) { return reinterpret_cast<const zorapi_char*>(text.c_str()); }

std::u16string FromLibrary(const zorapi_char* result) {
  // A null result from an export becomes an empty string, the same as an empty result.
  return result ? std::u16string(reinterpret_cast<const char16_t*>(result)) : std::u16string();
}

}  // namespace

TOperationOutcome CallBuiltIn(const OperationCall& ACall, const std::u16string& AEndpoint,
                              TIdHTTPObserver& AObserver) {
  std::unique_ptr<TNewHttpcli> client;
  try {
    // Building the client starts the socket layer, which can fail.
    client.reset(TNewHttpcli::Create(nullptr));
  } catch (...) {
    TOperationOutcome outcome;
    outcome.Failure = TOperationFailure::Raised;
    outcome.Raised = std::current_exception();
    return outcome;
  }
  client->SetObserver(&AObserver);
  // The lambda holds client by reference, so the operation may use it only within this function;
  // it is the operation's only way to send a request.
  const FormPost post = [&client](const std::u16string& AURL, TStringList& ASource, TMemoryStream& AResponse) {
    PostForm(*client, AURL, ASource, AResponse);
  };
  switch (ACall.command) {
    case Command::Login: {
      TLoginReplyMatcher matcher;
      return LoginOutcome(post, AEndpoint, matcher, ACall.first, ACall.second);
    }
    case Command::Identify: return IdentifySynonymsOutcome(post, AEndpoint, ACall.first, ACall.second, ACall.maxsyns);
    case Command::Replace:
      return ReplaceEveryonesFavoritesOutcome(post, AEndpoint, ACall.first, ACall.second, ACall.maxsyns,
                                              ACall.quality);
    case Command::Help:
    case Command::Version: break;
  }
  return {};
}

std::u16string CallExport(const ZorapiFunctions& ALibrary, const OperationCall& ACall) {
  const zorapi_char* first = Argument(ACall.first);
  const zorapi_char* second = Argument(ACall.second);
  switch (ACall.command) {
    case Command::Login: return FromLibrary(ALibrary.login(first, second));
    case Command::Identify: return FromLibrary(ALibrary.identify(first, second, ACall.maxsyns));
    case Command::Replace: return FromLibrary(ALibrary.replace(first, second, ACall.maxsyns, ACall.quality));
    case Command::Help:
    case Command::Version: break;
  }
  return {};
}

}  // namespace zorapi::cli
