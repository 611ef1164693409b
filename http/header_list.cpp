#include "http/header_list.h"

#include <functional>

#include "core/text.h"

namespace zorapi {
namespace {

constexpr bool IsContinuation(std::u16string_view ALine) {
  return !ALine.empty() && (ALine[0] == u' ' || ALine[0] == u'\t');
}

// The separator without its trailing spaces: ":" for ": ".
std::u16string_view SeparatorCore(std::u16string_view ASeparator) {
  while (!ASeparator.empty() && ASeparator.back() == u' ') ASeparator.remove_suffix(1);
  return ASeparator;
}

// The name of ALine: the text before the first ASeparator (the separator
// without its trailing spaces); empty without one.
std::u16string_view NameBefore(std::u16string_view ALine, std::u16string_view ASeparator) {
  std::size_t at = std::u16string_view::npos;
  if (ASeparator.size() == 1)
    at = ALine.find(ASeparator[0]);
  else if (!ASeparator.empty())
    at = ALine.find(ASeparator);
  return at == std::u16string_view::npos ? std::u16string_view{} : ALine.substr(0, at);
}

// Whether the name of ALine (before ASeparator, as NameBefore gives it) is
// AName, ignoring case.
bool HasNameBefore(std::u16string_view ALine, std::u16string_view AName, std::u16string_view ASeparator) {
  if (AName.empty() || ASeparator.empty()) return SameText(NameBefore(ALine, ASeparator), AName);
  // Only a line with its first separator right after a name of this length
  // can match; looking there first spares a search of every value.
  return ALine.size() >= AName.size() + ASeparator.size() &&
         ALine.compare(AName.size(), ASeparator.size(), ASeparator) == 0 &&
         SameText(ALine.substr(0, AName.size()), AName) && ALine.find(ASeparator) == AName.size();
}

// Whether AText points into the storage of ALine.
bool Within(std::u16string_view AText, const std::u16string& ALine) {
  const std::less<const char16_t*> before;
  const char16_t* begin = ALine.data();
  return !before(AText.data(), begin) && !before(begin + ALine.capacity(), AText.data());
}

// Trims both ends without copying the kept part, so that unfolding many
// continuation lines stays linear.
void TrimInPlace(std::u16string& AText) {
  while (!AText.empty() && AText.back() <= 0x20) AText.pop_back();
  std::size_t b = 0;
  while (b < AText.size() && AText[b] <= 0x20) ++b;
  if (b > 0) AText.erase(0, b);
}

}  // namespace

TIdHeaderList::TIdHeaderList(TIdHeaderQuotingType AQuoteType) : FQuoteType(AQuoteType) {}

std::u16string_view TIdHeaderList::NameOf(std::u16string_view ALine) const {
  return NameBefore(ALine, SeparatorCore(FNameValueSeparator));
}

std::u16string TIdHeaderList::NameAt(int AIndex) const { return std::u16string(NameOf((*this)[AIndex])); }

int TIdHeaderList::IndexOfName(std::u16string_view AName) const {
  // An empty name also matches every line that has no separator.
  const std::u16string_view sep = SeparatorCore(FNameValueSeparator);
  for (int i = 0; i < Count(); ++i)
    if (HasNameBefore((*this)[i], AName, sep)) return i;
  return -1;
}

void TIdHeaderList::IndexOfNames(const std::u16string_view* ANames, int* VIndexes, std::size_t ACount) const {
  std::size_t left = ACount;
  for (std::size_t k = 0; k < ACount; ++k) VIndexes[k] = -1;
  const std::u16string_view sep = SeparatorCore(FNameValueSeparator);
  for (int i = 0; i < Count() && left > 0; ++i) {
    const std::u16string_view name = NameBefore((*this)[i], sep);
    for (std::size_t k = 0; k < ACount; ++k) {
      if (VIndexes[k] == -1 && ANames[k].size() == name.size() && SameText(name, ANames[k])) {
        VIndexes[k] = i;
        --left;
      }
    }
  }
}

std::u16string TIdHeaderList::ValueAtLine(int& VLine) const {
  std::u16string value;
  ValueAtLine(VLine, value);
  return value;
}

void TIdHeaderList::ValueAtLine(int& VLine, std::u16string& VValue) const {
  const std::u16string_view value = ValueViewAtLine(VLine, VValue);
  if (value.data() != VValue.data()) VValue.assign(value);
}

std::u16string_view TIdHeaderList::ValueViewAtLine(int& VLine, std::u16string& VStorage) const {
  VStorage.clear();
  if (VLine < 0 || VLine >= Count()) return VStorage;
  std::u16string_view line = (*this)[VLine];
  ++VLine;
  const std::u16string_view sep = SeparatorCore(FNameValueSeparator);
  const std::size_t at = sep.empty() ? std::u16string_view::npos : line.find(sep);
  if (at != std::u16string_view::npos) line.remove_prefix(at + sep.size());
  // One line, the usual case: the value is the line's trimmed rest.
  if (!FUnfoldLines || VLine >= Count() || !IsContinuation((*this)[VLine])) return TrimView(line);
  VStorage.assign(TrimView(line));
  while (VLine < Count() && IsContinuation((*this)[VLine])) {
    TrimInPlace(VStorage);
    VStorage += u' ';
    VStorage += TrimView((*this)[VLine]);
    ++VLine;
  }
  TrimInPlace(VStorage);
  return VStorage;
}

void TIdHeaderList::SkipValueLines(int& VLine) const {
  if (VLine < 0 || VLine >= Count()) return;
  ++VLine;
  if (FUnfoldLines)
    while (VLine < Count() && IsContinuation((*this)[VLine])) ++VLine;
}

std::u16string TIdHeaderList::ValueOfName(std::u16string_view AName) const {
  int index = IndexOfName(AName);
  return index < 0 ? std::u16string{} : ValueAtLine(index);
}

void TIdHeaderList::ValueOfName(std::u16string_view AName, std::u16string& VValue) const {
  int index = IndexOfName(AName);
  ValueAtLine(index, VValue);
}

void TIdHeaderList::Extract(std::u16string_view AName, TStringList* ADest) const {
  if (ADest == nullptr) return;
  const std::u16string_view sep = SeparatorCore(FNameValueSeparator);
  int index = 0;
  while (index < Count()) {
    if (HasNameBefore((*this)[index], AName, sep))
      ADest->Add(ValueAtLine(index));
    else
      SkipValueLines(index);
  }
}

void TIdHeaderList::Extract(const std::u16string_view* ANames, TStringList* const* ADests, std::size_t ACount) const {
  // Every Extract steps over the same headers, a header and its
  // continuation lines at a time, so one walk serves them all.
  const std::u16string_view sep = SeparatorCore(FNameValueSeparator);
  int index = 0;
  while (index < Count()) {
    std::size_t k = 0;
    while (k < ACount && !(ADests[k] && HasNameBefore((*this)[index], ANames[k], sep))) ++k;
    if (k < ACount)
      ADests[k]->Add(ValueAtLine(index));
    else
      SkipValueLines(index);
  }
}

void TIdHeaderList::SetValueAt(int AIndex, std::u16string_view AName, std::u16string_view AValue) {
  if (FFoldLines) DropFoldedLines(AIndex);
  std::u16string& line = (*this)[AIndex];
  // The line is written in place, in the storage of the line it replaces
  // (unless the name or value is a view of that line); folding leaves most
  // lines as they are.
  std::u16string separate;
  std::u16string& whole = Within(AName, line) || Within(AValue, line) ? separate : line;
  whole.assign(AName);
  whole += FNameValueSeparator;
  whole += AValue;
  if (!FFoldLines) {
    if (&whole != &line) line = std::move(whole);
    return;
  }
  if (FitsUnfolded(whole, FFoldLinesLength)) {
    while (!whole.empty() && whole.back() <= 0x20) whole.pop_back();
    if (&whole != &line) line = std::move(whole);
    return;
  }
  const std::u16string folded = std::move(whole);
  FoldInto(folded, AIndex);
}

void TIdHeaderList::ReplaceValue(std::u16string_view AName, std::u16string_view AValue) {
  int index = IndexOfName(AName);
  if (!AValue.empty()) {
    if (index == -1) {
      AddLine();
      index = Count() - 1;
    }
    SetValueAt(index, AName, AValue);
  } else if (index != -1) {
    if (FFoldLines) DropFoldedLines(index);
    Delete(index);
  }
}

void TIdHeaderList::AddValue(std::u16string_view AName, std::u16string_view AValue) {
  if (AName.empty() || AValue.empty()) return;
  AddLine();
  SetValueAt(Count() - 1, AName, AValue);
}

void TIdHeaderList::SetParamValue(std::u16string_view AName, std::u16string_view AParam,
                                  std::u16string_view AValue) {
  TIdHeaderQuotingType quoteType = FQuoteType;
  const bool mimeHeader = SameText(AName, u"Content-Type") || SameText(AName, u"Content-Disposition");
  if (quoteType == QuoteRFC822 && mimeHeader)
    quoteType = QuoteMIME;
  else if (quoteType == QuoteMIME && !mimeHeader)
    quoteType = QuoteRFC822;
  if (RemovingAbsentParamChangesNothing(AName, AValue)) return;
  ReplaceValue(AName, ReplaceParam(ValueOfName(AName), AParam, AValue, quoteType));
}

bool TIdHeaderList::RemovingAbsentParamChangesNothing(std::u16string_view AName, std::u16string_view AValue) const {
  // Removing a parameter from a value that has none rewrites the header
  // with its trimmed value, under AName; when that is the line as it
  // stands, nothing would change.
  if (!TrimView(AValue).empty()) return false;
  const int index = IndexOfName(AName);
  if (index < 0) return true;  // an absent header stays absent
  if (index + 1 < Count() && IsContinuation((*this)[index + 1])) return false;
  const std::u16string_view line = (*this)[index];
  const std::u16string_view sep = SeparatorCore(FNameValueSeparator);
  const std::size_t at = line.find(sep);
  const std::u16string_view value = TrimView(line.substr(at + sep.size()));
  return !value.empty() && value.find(u';') == std::u16string_view::npos &&
         line.size() == AName.size() + FNameValueSeparator.size() + value.size() && line.starts_with(AName) &&
         line.substr(AName.size()).starts_with(FNameValueSeparator) && line.ends_with(value) &&
         (!FFoldLines || FitsUnfolded(line, FFoldLinesLength));
}

void TIdHeaderList::AddStdValues(const TStringList& ASrc) {
  for (const std::u16string& line : ASrc.Lines()) {
    const std::size_t eq = line.find(u'=');
    if (eq == std::u16string::npos) continue;
    AddValue(std::u16string_view(line).substr(0, eq), std::u16string_view(line).substr(eq + 1));
  }
}

void TIdHeaderList::AddStrings(const TStringList& Strings) {
  if (dynamic_cast<const TIdHeaderList*>(&Strings) != nullptr) {
    if (&Strings == this) {
      const std::vector<std::u16string> copy = Strings.Lines();
      for (const auto& line : copy) Add(line);
    } else {
      for (const auto& line : Strings.Lines()) Add(line);
    }
  } else {
    AddStdValues(Strings);
  }
}

void TIdHeaderList::ConvertToStdValues(TStringList& ADest) const {
  int index = 0;
  while (index < Count()) {
    std::u16string name = NameAt(index);
    ADest.Add(name + u"=" + ValueAtLine(index));
  }
}

void TIdHeaderList::DropFoldedLines(int AIndex) {
  while (AIndex + 1 < Count() && IsContinuation((*this)[AIndex + 1])) Delete(AIndex + 1);
}

void TIdHeaderList::FoldInto(std::u16string_view ALine, int AIndex) {
  // Most header lines fit: such a line stays one line, right-trimmed, and
  // needs neither the folding scan nor a list of pieces.
  if (FitsUnfolded(ALine, FFoldLinesLength)) {
    (*this)[AIndex] = TrimRight(ALine);
    return;
  }
  TStringList pieces;
  FoldToLines(ALine, pieces);
  if (pieces.Count() == 0) {
    (*this)[AIndex] = TrimRight(ALine);
    return;
  }
  (*this)[AIndex] = pieces[pieces.Count() - 1];
  for (int i = pieces.Count() - 2; i >= 0; --i) Insert(AIndex, pieces[i]);
}

void TIdHeaderList::FoldToLines(std::u16string_view ALine, TStringList& ALines) const {
  const std::u16string text = FoldText(ALine, u"\r\n ", u"\t ,", FFoldLinesLength);
  std::u16string_view rest = text;
  while (true) {
    const std::size_t cut = rest.find(u"\r\n");
    ALines.Add(TrimRight(rest.substr(0, cut)));
    if (cut == std::u16string_view::npos) break;
    rest.remove_prefix(cut + 2);
  }
}

}  // namespace zorapi
