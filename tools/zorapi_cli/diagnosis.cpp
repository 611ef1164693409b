#include "diagnosis.h"

#include "core/exceptions.h"
#include "core/text.h"
#include "http/http_exceptions.h"
#include "message_text.h"
#include "transport/transport_exceptions.h"

namespace zorapi::cli {
namespace {

// The status line, and the body of the error reply when it has any text.
std::u16string StatusLineAndBody(const EIdHTTPProtocolException& e) {
  std::u16string text = e.Message();
  if (!TrimView(e.ErrorMessage()).empty()) text += u": " + e.ErrorMessage();
  return text;
}

Verdict LostConnection(const WireTrace& ATrace, const std::string& AWhy) {
  const char* when = ATrace.RequestSent() ? "during the reply" : "while sending the request";
  return {kBadReply, std::string("the connection was lost ") + when + ": " + AWhy};
}

Verdict CannotConnect(const WireTrace& ATrace, const std::string& AWhy) {
  std::string where;
  if (!ATrace.Host().empty()) where = " to " + Printable(ATrace.Host()) + " port " + std::to_string(ATrace.Port());
  return {kCannotConnect, "cannot connect" + where + ": " + AWhy};
}

// The class of what was raised, and whether a connection was open by then.
Verdict RaisedVerdict(const std::exception_ptr& ARaised, const WireTrace& ATrace) {
  try {
    std::rethrow_exception(ARaised);
  } catch (const EIdHTTPProtocolException& e) {
    return {kHttpError, OneLine(StatusLineAndBody(e))};
  } catch (const EIdHTTPMalformedReply& e) {
    return {kBadReply, "a malformed reply: " + OneLine(e.Message())};
  } catch (const EIdReadLnMaxLineLengthExceeded& e) {
    return {kBadReply, "a malformed reply: " + OneLine(e.Message())};
  } catch (const Exception& e) {
    const std::string why = OneLine(e.Message());
    return ATrace.ConnectionOpened() ? LostConnection(ATrace, why) : CannotConnect(ATrace, why);
  } catch (const std::exception& e) {
    return {kBadReply, std::string("the call failed: ") + e.what()};
  } catch (...) {
    return {kBadReply, "the call failed"};
  }
}

}  // namespace

Verdict Diagnose(const TOperationOutcome& AOutcome, const WireTrace& ATrace) {
  if (AOutcome.Failure == TOperationFailure::Raised) return RaisedVerdict(AOutcome.Raised, ATrace);
  // A body that stopped short of its Content-Length is taken as whole by the
  // client; when nothing could be made of it, the cut is the cause.
  if (AOutcome.Failure != TOperationFailure::None) {
    if (const auto shortfall = ATrace.BodyShortfall()) {
      return LostConnection(ATrace, std::to_string(shortfall->Received) + " of the " +
                                        std::to_string(shortfall->Announced) + " bytes of the body came");
    }
  }
  switch (AOutcome.Failure) {
    case TOperationFailure::None:
      // A host reads the result up to its first U+0000.
      if (AOutcome.Result.empty() || AOutcome.Result.front() == u'\0')
        return {kEmptyResult, "the result begins with a U+0000 character"};
      return {};
    case TOperationFailure::ReplyNotUtf8: return {kBadReply, "the reply is not valid UTF-8"};
    case TOperationFailure::NoOutput: return {kEmptyResult, "no <output> element in the reply"};
    case TOperationFailure::EmptyOutput: return {kEmptyResult, "the <output> element of the reply is empty"};
    case TOperationFailure::NoLoginPair:
      return {kEmptyResult, "no <success>...</success><session>...</session> in the reply"};
    case TOperationFailure::LoginRefused:
      return {kEmptyResult, "the service refused the login (<success> was not true)"};
    case TOperationFailure::Raised: break;
  }
  return {kBadReply, "the call failed"};
}

}  // namespace zorapi::cli
