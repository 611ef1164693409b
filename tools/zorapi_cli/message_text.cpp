/*
 * Turns UTF-16 text from replies, headers and exceptions into UTF-8 for messages: Printable
 * escapes control characters, OneLine folds white space and caps the length, and MaskedFormBody
 * hides password values before a request body is traced.
 */
#include "message_text.h"

#include "core/utf8.h"

namespace zorapi::cli {
namespace {

bool IsControl(char16_t c) { return c < 0x20 || c == 0x7F; }

std::string HexEscape(char16_t c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // Two hex digits suffice because every control character is below 0x80; U+001B gives \x1B.
  return std::string("\\x") + kHex[(c >> 4) & 0xF] + kHex[c & 0xF];
}

}  // namespace

std::string Printable(std::u16string_view text) {
  std::string printed;
  std::size_t runStart = 0;
  // The loop runs one step past the end so that the last run of ordinary characters is flushed.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && (!IsControl(text[i]) || text[i] == u'\t')) continue;
    printed += EncodeUtf8(text.substr(runStart, i - runStart));
    if (i < text.size()) printed += HexEscape(text[i]);
    runStart = i + 1;
  }
  return printed;
}

std::string OneLine(std::u16string_view text, std::size_t ALimit) {
  std::u16string line;
  bool gap = false;
  std::size_t characters = 0;
  for (char16_t c : text) {
    if (c <= 0x20 || c == 0x7F) {
      // A gap counts only after some text, so leading white space is dropped and trailing white
      // space adds no space.
      gap = !line.empty();
      continue;
    }
    if (gap) {
      line += u' ';
      ++characters;
      gap = false;
    }
    // A character outside the BMP is two units and counts once.
    const bool trailing = c >= 0xDC00 && c <= 0xDFFF && !line.empty() && line.back() >= 0xD800 &&
                          line.back() <= 0xDBFF;
    // The limit is checked before each character is appended, and never between the two halves of
    // a surrogate pair.
    if (!trailing && characters == ALimit) return EncodeUtf8(line) + "...";
    line += c;
    if (!trailing) ++characters;
  }
  return EncodeUtf8(line);
}

std::string MaskedFormBody(std::string_view body) {
  constexpr std::string_view kField = "password=";
  std::string masked;
  for (std::size_t start = 0; start <= body.size();) {
    std::size_t end = body.find('&', start);
    if (end == std::string_view::npos) end = body.size();
    const std::string_view field = body.substr(start, end - start);
    // Only a field named exactly password is masked: "user=a&password=b" gives
    // "user=a&password=***".
    masked += field.substr(0, kField.size()) == kField ? std::string(kField) + "***" : std::string(field);
    if (end < body.size()) masked += '&';
    start = end + 1;
  }
  return masked;
}

}  // namespace zorapi::cli
