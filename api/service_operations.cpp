/*
 * Runs each service call as one form POST through a caller-supplied FormPost and turns the reply
 * into a TOperationOutcome. RunOperation builds a fresh field list, posts it, decodes the whole
 * reply as strict UTF-8 and hands the text to an extractor, catching any exception into the
 * outcome. The login extractor uses the matcher for a success and session pair. The two text
 * operations share TextOperation and read the text between the first <output> and </output>. The
 * result-only functions return the outcome's Result, which only a success sets.
 */
#include "api/service_operations.h"

#include <optional>

#include "core/text.h"
#include "core/utf8.h"

namespace zorapi {
namespace {

constexpr std::u16string_view kOutputOpen = u"<output>";
constexpr std::u16string_view kOutputClose = u"</output>";

TOperationOutcome Failed(TOperationFailure AFailure) {
  TOperationOutcome outcome;
  outcome.Failure = AFailure;
  return outcome;
}

TOperationOutcome Succeeded(std::u16string AResult) {
  TOperationOutcome outcome;
  outcome.Result = std::move(AResult);
  return outcome;
}

// The whole stream, whatever its position, decoded strictly; nothing when
// the bytes are not well-formed UTF-8.
std::optional<std::u16string> ReplyText(const TMemoryStream& stream) {
  return DecodeUtf8Strict(stream.Memory(), static_cast<std::size_t>(stream.Size()));
}

// The frame of every operation: build the lines, post them, decode the
// reply and extract the result. Every exception is caught and kept in the
// outcome, and the result is set only by a successful extraction.
template <class Build, class Extract>
TOperationOutcome RunOperation(const FormPost& post, const std::u16string& url, Build build,
                               Extract extract) {
  try {
    TMemoryStream response;
    TStringList fields;
    build(fields);
    post(url, fields, response);
    const std::optional<std::u16string> text = ReplyText(response);
    // A reply that is not UTF-8 stops here, so no extractor ever sees partly decoded text.
    if (!text) return Failed(TOperationFailure::ReplyNotUtf8);
    return extract(*text);
  } catch (...) {
    TOperationOutcome outcome = Failed(TOperationFailure::Raised);
    outcome.Raised = std::current_exception();
    return outcome;
  }
}

// Whether the first "<success>" of the text holds a run of word characters
// other than "true", closed by "</success>".
bool SuccessElementSaysNo(std::u16string_view text) {
  constexpr std::u16string_view kOpen = u"<success>";
  constexpr std::u16string_view kClose = u"</success>";
  const std::size_t open = text.find(kOpen);
  if (open == std::u16string_view::npos) return false;
  const std::size_t start = open + kOpen.size();
  std::size_t end = start;
  while (end < text.size() && IsLoginWordChar(text[end])) ++end;
  // Example: "<success>no</success>" scans "no", finds the close tag and reports a refusal.
  // "<success></success>" or an unclosed element reports nothing, and the caller falls back to
  // NoLoginPair.
  if (end == start || text.substr(end, kClose.size()) != kClose) return false;
  return !SameText(text.substr(start, end - start), u"true");
}

std::u16string Field(std::u16string_view name, std::u16string_view value) {
  std::u16string line;
  // name carries its own '=', so the line is just the two joined; reserving the summed size lets
  // both appends fit without growing the string.
  line.reserve(name.size() + value.size());
  line += name;
  line += value;
  return line;
}

}  // namespace

void PostForm(TIdHTTP& AClient, const std::u16string& AURL, TStringList& ASource,
              TMemoryStream& AResponseContent) {
  AClient.Post(AURL, &ASource, &AResponseContent, &UTF8Encoding());
}

TOperationOutcome LoginOutcomeFromReply(TLoginReplyMatcher& matcher, std::u16string_view replyText) {
  // Without a full pair, the lone success element decides between a refusal and a reply that is
  // not understood.
  if (!matcher.Exec(replyText)) {
    // A service that refuses a login may answer the success element alone.
    return Failed(SuccessElementSaysNo(replyText) ? TOperationFailure::LoginRefused
                                                  : TOperationFailure::NoLoginPair);
  }
  // A pair whose success is not "true" is a refusal, and its session is dropped.
  if (!SameText(matcher.Success(), u"true")) return Failed(TOperationFailure::LoginRefused);
  return Succeeded(matcher.Session());
}

TOperationOutcome OutputOutcomeFromReply(std::u16string_view replyText) {
  const std::size_t open = replyText.find(kOutputOpen);
  const std::size_t close = replyText.find(kOutputClose);
  // "</output>" without "<output>" is read as no output at all.
  if (open == std::u16string_view::npos || close == std::u16string_view::npos) {
    return Failed(TOperationFailure::NoOutput);
  }
  const std::size_t start = open + kOutputOpen.size();
  // Both tags are searched from the start of the reply. So a "</output>" before the first
  // "<output>" gives close < start: "</output><output>x" has close 0 and start 8.
  if (close < start) return Failed(TOperationFailure::NoOutput);
  // "<output></output>" lands here, giving EmptyOutput rather than NoOutput.
  if (close == start) return Failed(TOperationFailure::EmptyOutput);
  return Succeeded(std::u16string(replyText.substr(start, close - start)));
}

std::u16string SessionFromReply(TLoginReplyMatcher& matcher, std::u16string_view replyText) {
  // Every failure leaves Result empty, so an empty string is the only failure signal here.
  return LoginOutcomeFromReply(matcher, replyText).Result;
}

std::u16string OutputFromReply(std::u16string_view replyText) { return OutputOutcomeFromReply(replyText).Result; }

TOperationOutcome LoginOutcome(const FormPost& post, const std::u16string& url, TLoginReplyMatcher& matcher,
                               std::u16string_view user, std::u16string_view password) {
  return RunOperation(
      post, url,
      [&](TStringList& fields) {
        // The action and format lines are fixed; user and password pass through TrimView before
        // joining.
        fields.Add(u"action=authenticate");
        fields.Add(u"format=xml");
        fields.Add(Field(u"username=", TrimView(user)));
        fields.Add(Field(u"password=", TrimView(password)));
      },
      [&](const std::u16string& text) { return LoginOutcomeFromReply(matcher, text); });
}

namespace {

// Shared by the two text operations, which differ only in the action name and whether a quality is
// sent; a null quality leaves the quality line out.
TOperationOutcome TextOperation(const FormPost& post, const std::u16string& url, std::u16string_view action,
                                std::u16string_view session, std::u16string_view text, std::int32_t maxsyns,
                                const std::int32_t* quality) {
  return RunOperation(
      post, url,
      [&](TStringList& fields) {
        fields.Add(Field(u"action=", action));
        fields.Add(Field(u"session=", TrimView(session)));
        fields.Add(u"format=xml");
        fields.Add(Field(u"text=", TrimView(text)));
        // maxsyns goes out as text with no range check here.
        fields.Add(Field(u"maxsyns=", IntToText(maxsyns)));
        if (quality) fields.Add(Field(u"quality=", IntToText(*quality)));
      },
      [](const std::u16string& reply) { return OutputOutcomeFromReply(reply); });
}

}  // namespace

TOperationOutcome IdentifySynonymsOutcome(const FormPost& post, const std::u16string& url,
                                          std::u16string_view session, std::u16string_view text,
                                          std::int32_t maxsyns) {
  return TextOperation(post, url, u"identifySynonyms", session, text, maxsyns, nullptr);
}

TOperationOutcome ReplaceEveryonesFavoritesOutcome(const FormPost& post, const std::u16string& url,
                                                   std::u16string_view session, std::u16string_view text,
                                                   std::int32_t maxsyns, std::int32_t quality) {
  // quality is passed by address; the parameter lives until TextOperation returns, which is after
  // the post has run.
  return TextOperation(post, url, u"replaceEveryonesFavorites", session, text, maxsyns, &quality);
}

std::u16string Login(const FormPost& post, const std::u16string& url, TLoginReplyMatcher& matcher,
                     std::u16string_view user, std::u16string_view password) {
  // The outcome's failure kind and any caught exception are dropped; only the result is returned.
  return LoginOutcome(post, url, matcher, user, password).Result;
}

std::u16string IdentifySynonyms(const FormPost& post, const std::u16string& url,
                                std::u16string_view session, std::u16string_view text,
                                std::int32_t maxsyns) {
  return IdentifySynonymsOutcome(post, url, session, text, maxsyns).Result;
}

std::u16string ReplaceEveryonesFavorites(const FormPost& post, const std::u16string& url,
                                         std::u16string_view session, std::u16string_view text,
                                         std::int32_t maxsyns, std::int32_t quality) {
  return ReplaceEveryonesFavoritesOutcome(post, url, session, text, maxsyns, quality).Result;
}

}  // namespace zorapi
