/*
 * Implements the five shared codecs, each a function-local static returned by reference. The ASCII
 * and eight-bit codecs map one byte per unit and override the in-place methods, so a caller can
 * size and fill a buffer directly; the UTF-8 and UTF-16 codecs override only the two core methods
 * and use the base defaults, which build a temporary vector or string and copy it. UTF-8 goes
 * through the lenient decoder and the encoder in core/utf8.
 */
#include "core/text_encoding.h"

#include <algorithm>

#include "core/utf8.h"

namespace zorapi {
namespace {

// Room for count more bytes at the end of out, written in place: a plain
// loop over it is much cheaper than a push_back per character.
std::uint8_t* AppendRoom(std::vector<std::uint8_t>& out, std::size_t count) {
  // resize zero-fills the new bytes before they are overwritten; the pointer stays valid only
  // until out reallocates.
  const std::size_t at = out.size();
  out.resize(at + count);
  return out.data() + at;
}

// The single-byte conversions, each a plain loop over the whole run without
// a branch per unit, which the compiler turns into wide copies: units up to
// ALast keep their value, the others become "?".
template <char16_t ALast>
void NarrowUnits(std::u16string_view text, std::uint8_t* out) {
  const std::size_t n = text.size();
  const char16_t* in = text.data();
  for (std::size_t i = 0; i < n; ++i) out[i] = in[i] <= ALast ? static_cast<std::uint8_t>(in[i]) : '?';
}

// Bytes up to 0x7F keep their value, the others become "?". The run is
// widened whole first; only text with such a byte is looked at again.
void AsciiUnits(const std::uint8_t* bytes, std::size_t count, char16_t* out) {
  // Every byte ORed in, so the top bit of any is set exactly when some byte is 0x80 or more: 0x41
  // 0xC3 gives 0xC3 and the second pass turns that byte into "?".
  std::uint8_t any = 0;
  for (std::size_t i = 0; i < count; ++i) {
    out[i] = bytes[i];
    any |= bytes[i];
  }
  if ((any & 0x80) == 0) return;
  for (std::size_t i = 0; i < count; ++i)
    if (bytes[i] >= 0x80) out[i] = u'?';
}

class TAsciiEncoding final : public TIdTextEncoding {
 public:
  using TIdTextEncoding::GetBytes;
  using TIdTextEncoding::GetString;
  // One byte per unit, so the room made is exactly text.size().
  void GetBytes(std::u16string_view text, std::vector<std::uint8_t>& out) const override {
    NarrowUnits<0x7F>(text, AppendRoom(out, text.size()));
  }
  std::u16string GetString(const std::uint8_t* bytes, std::size_t count) const override {
    std::u16string out;
    GetString(bytes, count, out);
    return out;
  }
  std::size_t GetByteCount(std::u16string_view text) const override { return text.size(); }
  void GetBytes(std::u16string_view text, std::uint8_t* out) const override { NarrowUnits<0x7F>(text, out); }
  void GetString(const std::uint8_t* bytes, std::size_t count, std::u16string& text) const override {
    text.resize(count);
    AsciiUnits(bytes, count, text.data());
  }
};

class TEightBitEncoding final : public TIdTextEncoding {
 public:
  using TIdTextEncoding::GetBytes;
  using TIdTextEncoding::GetString;
  void GetBytes(std::u16string_view text, std::vector<std::uint8_t>& out) const override {
    NarrowUnits<0xFF>(text, AppendRoom(out, text.size()));
  }
  std::u16string GetString(const std::uint8_t* bytes, std::size_t count) const override {
    // Each byte is zero-extended to a unit, so 0xE9 gives U+00E9.
    return std::u16string(bytes, bytes + count);
  }
  std::size_t GetByteCount(std::u16string_view text) const override { return text.size(); }
  void GetBytes(std::u16string_view text, std::uint8_t* out) const override { NarrowUnits<0xFF>(text, out); }
  void GetString(const std::uint8_t* bytes, std::size_t count, std::u16string& text) const override {
    text.assign(bytes, bytes + count);
  }
};

class TUtf8Encoding final : public TIdTextEncoding {
 public:
  using TIdTextEncoding::GetBytes;
  using TIdTextEncoding::GetString;
  // Encoded into a string first and then copied; a lone surrogate becomes U+FFFD, bytes EF BF BD,
  // as AppendUtf8 does.
  void GetBytes(std::u16string_view text, std::vector<std::uint8_t>& out) const override {
    const std::string s = EncodeUtf8(text);
    out.insert(out.end(), s.begin(), s.end());
  }
  std::u16string GetString(const std::uint8_t* bytes, std::size_t count) const override {
    return DecodeUtf8Lenient(bytes, count);
  }
};

class TUtf16Encoding final : public TIdTextEncoding {
 public:
  explicit TUtf16Encoding(bool bigEndian) : FBigEndian(bigEndian) {}
  using TIdTextEncoding::GetBytes;
  using TIdTextEncoding::GetString;
  void GetBytes(std::u16string_view text, std::vector<std::uint8_t>& out) const override {
    out.reserve(out.size() + text.size() * 2);
    for (char16_t c : text) {
      // U+20AC is written 20 AC big-endian and AC 20 little-endian; a byte order mark is neither
      // written nor read, so one decodes as U+FEFF.
      const auto hi = static_cast<std::uint8_t>(c >> 8), lo = static_cast<std::uint8_t>(c);
      out.push_back(FBigEndian ? hi : lo);
      out.push_back(FBigEndian ? lo : hi);
    }
  }
  std::u16string GetString(const std::uint8_t* bytes, std::size_t count) const override {
    std::u16string out;
    out.reserve(count / 2);
    // Bytes are taken in pairs; an odd last byte is dropped, so three bytes give one unit.
    for (std::size_t i = 0; i + 1 < count; i += 2)
      out.push_back(FBigEndian ? static_cast<char16_t>(bytes[i] << 8 | bytes[i + 1])
                               : static_cast<char16_t>(bytes[i + 1] << 8 | bytes[i]));
    return out;
  }

 private:
  bool FBigEndian;
};

}  // namespace

// The default encodes the whole text just to count it, so for UTF-8 and UTF-16 this costs a full
// encoding.
std::size_t TIdTextEncoding::GetByteCount(std::u16string_view text) const { return GetBytes(text).size(); }

// out must have room for GetByteCount(text) bytes.
void TIdTextEncoding::GetBytes(std::u16string_view text, std::uint8_t* out) const {
  const std::vector<std::uint8_t> bytes = GetBytes(text);
  std::copy(bytes.begin(), bytes.end(), out);
}

void TIdTextEncoding::GetString(const std::uint8_t* bytes, std::size_t count, std::u16string& text) const {
  text = GetString(bytes, count);
}

// Each codec is built on its first call; the language makes that initialisation happen once even
// when first calls overlap.
const TIdTextEncoding& ASCIIEncoding() {
  static const TAsciiEncoding codec;
  return codec;
}
const TIdTextEncoding& EightBitEncoding() {
  static const TEightBitEncoding codec;
  return codec;
}
const TIdTextEncoding& UTF8Encoding() {
  static const TUtf8Encoding codec;
  return codec;
}
const TIdTextEncoding& UTF16LEEncoding() {
  static const TUtf16Encoding codec(false);
  return codec;
}
const TIdTextEncoding& UTF16BEEncoding() {
  static const TUtf16Encoding codec(true);
  return codec;
}

}  // namespace zorapi
