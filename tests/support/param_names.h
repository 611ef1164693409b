// Readable names for the rows of parameterised tests, so that a test's
// name says which row it runs and a filter can pick it: a text made into
// an identifier, and name generators built on it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace zorapi::test {

// A text as a test name: letters and digits stay; "+", "$" and a "-"
// that signs a number become "plus", "dollar" and "minus"; a run of other
// printable ASCII characters becomes one "_"; a control character and a
// character outside ASCII become their names or numbers ("CR", "LF",
// "Tab", "NUL", "x1F" for a byte, "u00E9" for a UTF-16 unit). Words are
// set off by "_". The empty text is "Empty", a text of punctuation alone
// "Blank". A long text is cut and ends in "_etc".
std::string NameOf(std::string_view ABytes);
std::string NameOf(std::u16string_view AText);
inline std::string NameOf(const char* ABytes) { return NameOf(std::string_view(ABytes)); }
inline std::string NameOf(const std::string& ABytes) { return NameOf(std::string_view(ABytes)); }
inline std::string NameOf(const std::u16string& AText) { return NameOf(std::u16string_view(AText)); }

// A name generator for INSTANTIATE_TEST_SUITE_P that names each row by
// one of its fields: NamedBy(&UriCase::url). Two rows whose fields give
// the same name make GoogleTest refuse the suite, so a clash is seen.
template <class Case, class Field>
auto NamedBy(Field Case::*AField) {
  return [AField](const testing::TestParamInfo<Case>& AInfo) { return NameOf(AInfo.param.*AField); };
}

}  // namespace zorapi::test
