#include "core/string_list.h"

#include <algorithm>

namespace zorapi {

TStringList& TStringList::operator=(const TStringList& AOther) {
  // Element by element, so that lines already here keep their storage.
  if (this != &AOther) FLines = AOther.FLines;
  return *this;
}

std::u16string& TStringList::NextLine() {
  // Room for a few lines at once: most lists hold a handful.
  if (FLines.size() == FLines.capacity()) FLines.reserve(std::max<std::size_t>(8, 2 * FLines.size()));
  if (FKept.empty()) return FLines.emplace_back();
  // The vector grows first (which may fail) and only then takes the line.
  FLines.push_back(std::move(FKept.back()));
  FKept.pop_back();
  return FLines.back();
}

void TStringList::Add(std::u16string line) {
  // Assigned, not moved in place: a short line is then copied into storage
  // that is kept, and a long one brings its own.
  NextLine() = std::move(line);
}

std::u16string& TStringList::AddLine() {
  std::u16string& line = NextLine();
  line.clear();
  return line;
}

void TStringList::Insert(int index, std::u16string line) {
  FLines.insert(FLines.begin() + index, std::move(line));
}

void TStringList::Delete(int index) { FLines.erase(FLines.begin() + index); }

void TStringList::Clear() noexcept {
  // Swapping the two vectors moves no line and allocates nothing.
  std::reverse(FLines.begin(), FLines.end());
  FKept.clear();
  FKept.swap(FLines);
}

std::u16string TStringList::Text() const {
  std::size_t total = 0;
  for (const auto& l : FLines) total += l.size() + 2;
  std::u16string out;
  out.reserve(total);
  for (const auto& l : FLines) {
    out += l;
    out += u"\r\n";
  }
  return out;
}

void TStringList::SetText(std::u16string_view text) {
  Clear();
  std::size_t start = 0, i = 0;
  while (i < text.size()) {
    const char16_t c = text[i];
    if (c == u'\r' || c == u'\n') {
      AddLine().assign(text.substr(start, i - start));
      if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      start = ++i;
    } else {
      ++i;
    }
  }
  if (start < text.size()) AddLine().assign(text.substr(start));
}

}  // namespace zorapi
