// Text as the tool prints it in messages and in the verbose trace.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zorapi::cli {

// The text in UTF-8 with every control character shown as \xHH (a line
// break in a header value stays visible and cannot start a line).
std::string Printable(std::u16string_view text);

// The text on one line: each run of white space and control characters
// becomes one space, the ends are trimmed, and text beyond ALimit
// characters is cut and marked with "...".
std::string OneLine(std::u16string_view text, std::size_t ALimit = 300);

// A form body with the value of every "password" field replaced by "***".
std::string MaskedFormBody(std::string_view body);

}  // namespace zorapi::cli
