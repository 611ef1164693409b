// The three service operations: their form fields, the frame every call runs
// in, and the extraction of the result from the reply text.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "api/login_reply_matcher.h"
#include "api/operation_outcome.h"
#include "core/streams.h"
#include "core/string_list.h"
#include "http/custom_http.h"

namespace zorapi {

// The one request every operation makes: the form field list posted to the
// endpoint, the reply body written into the response stream (UTF-8 inside
// the escapes). Every failure arrives as an exception.
using FormPost =
    std::function<void(const std::u16string& AURL, TStringList& ASource, TMemoryStream& AResponseContent)>;

// That request made by AClient: the form-list POST with UTF-8 as the
// fields' encoding.
void PostForm(TIdHTTP& AClient, const std::u16string& AURL, TStringList& ASource,
              TMemoryStream& AResponseContent);

// Each runs one call and tells what it came to: the result, or why there
// is none (api/operation_outcome.h).
TOperationOutcome LoginOutcome(const FormPost& post, const std::u16string& url, TLoginReplyMatcher& matcher,
                               std::u16string_view user, std::u16string_view password);
TOperationOutcome IdentifySynonymsOutcome(const FormPost& post, const std::u16string& url,
                                          std::u16string_view session, std::u16string_view text,
                                          std::int32_t maxsyns);
TOperationOutcome ReplaceEveryonesFavoritesOutcome(const FormPost& post, const std::u16string& url,
                                                   std::u16string_view session, std::u16string_view text,
                                                   std::int32_t maxsyns, std::int32_t quality);

// The same calls with their result only, empty when anything failed.
std::u16string Login(const FormPost& post, const std::u16string& url, TLoginReplyMatcher& matcher,
                     std::u16string_view user, std::u16string_view password);
std::u16string IdentifySynonyms(const FormPost& post, const std::u16string& url,
                                std::u16string_view session, std::u16string_view text,
                                std::int32_t maxsyns);
std::u16string ReplaceEveryonesFavorites(const FormPost& post, const std::u16string& url,
                                         std::u16string_view session, std::u16string_view text,
                                         std::int32_t maxsyns, std::int32_t quality);

// Reply text extraction, exposed for tests and benchmarks.
TOperationOutcome LoginOutcomeFromReply(TLoginReplyMatcher& matcher, std::u16string_view replyText);
TOperationOutcome OutputOutcomeFromReply(std::u16string_view replyText);
std::u16string SessionFromReply(TLoginReplyMatcher& matcher, std::u16string_view replyText);
std::u16string OutputFromReply(std::u16string_view replyText);

}  // namespace zorapi
