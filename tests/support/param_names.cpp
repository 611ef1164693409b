#include "support/param_names.h"

#include <cstdint>
#include <type_traits>

namespace zorapi::test {
namespace {

// Longer names are cut: a row's name should fit on a line of a report.
constexpr std::size_t kLongest = 60;

bool LetterOrDigit(std::uint32_t c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool Punctuation(std::uint32_t c) { return c >= 0x20 && c < 0x7F && !LetterOrDigit(c); }

std::string Hex(std::uint32_t AValue, int ADigits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out(static_cast<std::size_t>(ADigits), '0');
  for (int i = ADigits - 1; i >= 0; --i, AValue >>= 4) out[static_cast<std::size_t>(i)] = kDigits[AValue & 0xF];
  return out;
}

// The name of a character that is neither a letter, a digit nor
// punctuation: a control character's name, else its number (AWidth hex
// digits after APrefix).
std::string CharacterName(std::uint32_t c, const char* APrefix, int AWidth) {
  switch (c) {
    case 0: return "NUL";
    case '\t': return "Tab";
    case '\n': return "LF";
    case '\r': return "CR";
    default: return APrefix + Hex(c, AWidth);
  }
}

// Builds a name part by part; parts are joined by "_" where punctuation or
// a named character stood between them.
class TName {
 public:
  void Add(std::uint32_t c, const char* APrefix, int AWidth) {
    if (LetterOrDigit(c)) {
      Join();
      FName.push_back(static_cast<char>(c));
    } else if (Punctuation(c)) {
      FGap = true;
    } else {
      AddWord(CharacterName(c, APrefix, AWidth));
    }
  }
  // A part of its own, set off by "_" from what stands around it.
  void AddWord(const std::string& AWord) {
    FGap = true;
    Join();
    FName += AWord;
    FGap = true;
  }
  bool Full() const { return FName.size() >= kLongest; }
  // ACut: the text went on. ASomething: the text was not empty (a text of
  // punctuation alone is "Blank").
  std::string Finish(bool ACut, bool ASomething) {
    if (ACut) AddWord("etc");
    if (FName.empty()) return ASomething ? "Blank" : "Empty";
    return FName;
  }

 private:
  void Join() {
    if (FGap && !FName.empty()) FName.push_back('_');
    FGap = false;
  }

  std::string FName;
  bool FGap = false;
};

// A byte, or a UTF-16 unit below 0x80, is numbered as "x" and two hex
// digits; any other UTF-16 unit as "u" and four.
template <class Text>
std::string NameOfUnits(Text AText) {
  using Unit = std::make_unsigned_t<typename Text::value_type>;
  const auto at = [&](std::size_t i) -> std::uint32_t { return i < AText.size() ? static_cast<Unit>(AText[i]) : 0; };
  TName name;
  std::size_t i = 0;
  for (; i < AText.size() && !name.Full(); ++i) {
    const std::uint32_t c = at(i);
    const bool sign = c == '-' && (i == 0 || !LetterOrDigit(at(i - 1))) && at(i + 1) >= '0' && at(i + 1) <= '9';
    if (sign) {
      name.AddWord("minus");
    } else if (c == '+') {
      name.AddWord("plus");
    } else if (c == '$') {
      name.AddWord("dollar");
    } else {
      const bool wide = c >= 0x80 && sizeof(Unit) > 1;
      name.Add(c, wide ? "u" : "x", wide ? 4 : 2);
    }
  }
  return name.Finish(i < AText.size(), !AText.empty());
}

}  // namespace

std::string NameOf(std::string_view ABytes) { return NameOfUnits(ABytes); }
std::string NameOf(std::u16string_view AText) { return NameOfUnits(AText); }

}  // namespace zorapi::test
