#include "http/form_encoding.h"

#include <array>
#include <vector>

#include "core/exceptions.h"
#include "core/text.h"

namespace zorapi {
namespace {

// The characters that stay as they are, as a table of the ASCII range.
constexpr auto kSafeChars = [] {
  std::array<bool, 128> safe{};
  for (char16_t c = 0; c < 128; ++c)
    safe[c] = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'*' ||
              c == u'-' || c == u'.' || c == u'_';
  return safe;
}();

bool IsSafeChar(char16_t c) { return c < 128 && kSafeChars[c]; }

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

[[noreturn]] void RaiseSurrogateError(bool high, std::size_t index) {
  std::u16string message = high ? u"High surrogate char without a following low surrogate char at index: "
                                : u"Low surrogate char without a preceding high surrogate char at index: ";
  message += IntToText(static_cast<std::int64_t>(index + 1));
  message += u". Check that the string is encoded properly";
  throw EArgumentException(std::move(message));
}

void AppendPercentEscapes(const std::vector<std::uint8_t>& bytes, std::u16string& out) {
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  for (std::uint8_t b : bytes) {
    out += u'%';
    out += kHex[b >> 4];
    out += kHex[b & 0x0F];
  }
}

bool Representable(std::u16string_view character, const std::vector<std::uint8_t>& bytes) {
  if (bytes.empty()) return false;
  if (character == u"?") return true;
  for (std::uint8_t b : bytes)
    if (b == '?') return false;
  return true;
}

std::u16string_view MediaTypeOf(std::u16string_view contentType) {
  return TrimView(contentType.substr(0, contentType.find(u';')));
}

// FormUrlEncode appended to out; bytes holds a character's bytes, its
// storage kept from one call to the next.
void AppendFormUrlEncoded(std::u16string_view AText, const TIdTextEncoding& encoding,
                          std::vector<std::uint8_t>& bytes, std::u16string& out) {
  for (std::size_t i = 0; i < AText.size(); ++i) {
    const char16_t c = AText[i];
    if (c == u' ') {
      out += u'+';
      continue;
    }
    if (IsSafeChar(c)) {
      // A run of such characters is taken whole.
      std::size_t end = i + 1;
      while (end < AText.size() && IsSafeChar(AText[end])) ++end;
      out.append(AText.substr(i, end - i));
      i = end - 1;
      continue;
    }
    std::size_t units = 1;
    char32_t codePoint = c;
    if (IsHighSurrogate(c)) {
      if (i + 1 >= AText.size() || !IsLowSurrogate(AText[i + 1])) RaiseSurrogateError(true, i);
      units = 2;
      codePoint = 0x10000 + (static_cast<char32_t>(c - 0xD800) << 10) + (AText[i + 1] - 0xDC00);
    } else if (IsLowSurrogate(c)) {
      RaiseSurrogateError(false, i);
    }
    const std::u16string_view character = AText.substr(i, units);
    bytes.clear();
    encoding.GetBytes(character, bytes);
    if (Representable(character, bytes)) {
      AppendPercentEscapes(bytes, out);
    } else {
      out += u"&#";
      out += UIntToText(codePoint);
      out += u';';
    }
    i += units - 1;
  }
}

}  // namespace

std::u16string FormUrlEncode(std::u16string_view AText, const TIdTextEncoding* AByteEncoding) {
  std::u16string out;
  if (AText.empty()) return out;
  out.reserve(AText.size());
  std::vector<std::uint8_t> bytes;
  AppendFormUrlEncoded(AText, AByteEncoding ? *AByteEncoding : UTF8Encoding(), bytes, out);
  return out;
}

std::u16string JoinFormLines(const TStringList& AList) {
  std::size_t length = 0;
  for (const std::u16string& line : AList.Lines()) length += line.size() + 2;
  std::u16string joined;
  joined.reserve(length);
  for (const std::u16string& line : AList.Lines()) {
    joined += line;
    joined += u"\r\n";
  }
  const std::u16string_view trimmed = TrimView(joined);
  if (AList.Count() < 2) return std::u16string(trimmed);

  // Every CR LF becomes "&"; the text between them is copied whole.
  std::u16string out;
  out.reserve(trimmed.size());
  std::size_t from = 0;
  for (std::size_t at; (at = trimmed.find(u"\r\n", from)) != std::u16string_view::npos; from = at + 2) {
    out.append(trimmed.substr(from, at - from));
    out += u'&';
  }
  out.append(trimmed.substr(from));
  return out;
}

std::u16string EncodeFormFields(const TStringList* ASource, const TIdTextEncoding* AByteEncoding,
                                bool AForceEncodeParams) {
  if (!ASource) return {};
  if (!AForceEncodeParams) return JoinFormLines(*ASource);

  // Each line escaped, name and value apart, and joined as JoinFormLines
  // joins the escaped lines: an escaped line holds no blank or line break,
  // so its trimming drops only empty lines at the ends. Built in one text.
  const TIdTextEncoding& encoding = AByteEncoding ? *AByteEncoding : UTF8Encoding();
  std::size_t estimate = 0;
  for (const std::u16string& line : ASource->Lines()) estimate += line.size() + 1;
  std::u16string out;
  out.reserve(estimate);
  std::vector<std::uint8_t> bytes;
  bool started = false;
  std::size_t emptyLines = 0;  // since the last line written
  for (const std::u16string& line : ASource->Lines()) {
    // An escaped line is empty exactly when the line is.
    if (line.empty()) {
      emptyLines += started ? 1 : 0;
      continue;
    }
    if (started) out.append(emptyLines + 1, u'&');
    started = true;
    emptyLines = 0;
    const std::u16string_view view(line);
    const std::size_t eq = view.find(u'=');
    AppendFormUrlEncoded(view.substr(0, eq), encoding, bytes, out);
    if (eq == std::u16string_view::npos) continue;
    out += u'=';
    AppendFormUrlEncoded(view.substr(eq + 1), encoding, bytes, out);
  }
  return out;
}

bool NeedsFormContentType(std::u16string_view AContentType) {
  if (AContentType.empty()) return true;
  const std::u16string_view mediaType = MediaTypeOf(AContentType);
  return SameText(mediaType, u"text/html") || SameText(mediaType, u"text/html-sandboxed");
}

void WriteFormBody(std::u16string_view ABodyText, TStream& ABody) {
  if (ABodyText.empty()) return;
  const TIdTextEncoding& ascii = ASCIIEncoding();
  // Into the stream's memory where it has some, else through a block.
  if (auto* memory = dynamic_cast<TMemoryStream*>(&ABody)) {
    ascii.GetBytes(ABodyText, memory->PrepareWrite(ABodyText.size()));
    memory->CommitWrite(ABodyText.size());
    return;
  }
  std::uint8_t block[1024];
  for (std::size_t at = 0; at < ABodyText.size(); at += sizeof block) {
    const std::u16string_view piece = ABodyText.substr(at, sizeof block);
    ascii.GetBytes(piece, block);
    ABody.Write(block, piece.size());
  }
}

}  // namespace zorapi
