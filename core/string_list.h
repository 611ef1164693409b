// An ordered list of text lines: the form field list, and the base of the
// header list.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zorapi {

class TStringList {
 public:
  TStringList() = default;
  virtual ~TStringList() = default;
  // Copies the lines only; the storage kept for reuse stays with each list.
  TStringList(const TStringList& AOther) : FLines(AOther.FLines) {}
  TStringList& operator=(const TStringList& AOther);
  TStringList(TStringList&&) noexcept = default;
  TStringList& operator=(TStringList&&) noexcept = default;

  int Count() const { return static_cast<int>(FLines.size()); }
  const std::u16string& operator[](int index) const { return FLines[static_cast<std::size_t>(index)]; }
  std::u16string& operator[](int index) { return FLines[static_cast<std::size_t>(index)]; }
  void Add(std::u16string line);
  // Appends an empty line and returns it, to be filled in place. Like Add,
  // it takes the storage of a line that the last Clear removed, so a list
  // filled alike again and again stops allocating.
  std::u16string& AddLine();
  void Insert(int index, std::u16string line);
  void Delete(int index);
  // Removes every line; their storage is kept for the lines added next, in
  // the same order (what an earlier Clear kept and nothing took is freed).
  void Clear() noexcept;

  // Every line followed by CR LF.
  std::u16string Text() const;
  // Replaces the lines by the text split at CR LF, CR or LF; a final line
  // break does not make an empty last line.
  void SetText(std::u16string_view text);

  const std::vector<std::u16string>& Lines() const { return FLines; }

 private:
  // A line to fill: kept storage when there is some, else a new string.
  std::u16string& NextLine();

  std::vector<std::u16string> FLines;
  // The lines the last Clear removed, last one first, so that the back is
  // the storage of the next line to add.
  std::vector<std::u16string> FKept;
};

}  // namespace zorapi
