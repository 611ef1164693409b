// Small helpers the tests share: byte and text conversions, texts for test
// messages, local dates, a bounded wait for a condition, and counts of the
// process's descriptors and threads.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/datetime.h"
#include "core/streams.h"
#include "core/utf8.h"
#include "transport/id_global.h"

namespace zorapi::test {

// Each byte as the character of the same number (U+0000 to U+00FF), as
// the 8-bit codec reads it: ASCII test text as UTF-16.
inline std::u16string Wide(std::string_view ABytes) { return std::u16string(ABytes.begin(), ABytes.end()); }
// Each character as the byte of its low 8 bits: the reverse of Wide for
// text below U+0100.
inline std::string Narrow(std::u16string_view AText) {
  std::string bytes;
  bytes.reserve(AText.size());
  for (const char16_t c : AText) bytes.push_back(static_cast<char>(c & 0xFF));
  return bytes;
}

// The bytes of a byte array or of a memory stream, as a string.
inline std::string BytesOf(const TIdBytes& ABytes) { return std::string(ABytes.begin(), ABytes.end()); }
inline std::string BytesOf(const TMemoryStream& AStream) {
  return std::string(AStream.Bytes().begin(), AStream.Bytes().end());
}
inline TIdBytes ByteArray(std::string_view ABytes) { return TIdBytes(ABytes.begin(), ABytes.end()); }
// A memory stream holding ABytes, positioned at its start.
inline TMemoryStream StreamOf(std::string_view ABytes) {
  TMemoryStream stream;
  stream.Write(ABytes.data(), ABytes.size());
  stream.SetPosition(0);
  return stream;
}

// Each line followed by a line break, for test messages.
inline std::string Joined(const std::vector<std::string>& ALines) {
  std::string out;
  for (const std::string& line : ALines) out += line + "\n";
  return out;
}

// A result for a test message: its length and its first 60 units, control
// characters shown as ".".
inline std::string Preview(std::u16string_view AText) {
  std::u16string start(AText.substr(0, 60));
  for (char16_t& c : start)
    if (c < 0x20) c = u'.';
  return std::to_string(AText.size()) + " units: \"" + EncodeUtf8(start) + (AText.size() > 60 ? "...\"" : "\"");
}

// The local date and time given, as a date-time value.
inline TDateTime At(int AYear, int AMonth, int ADay, int AHour = 0, int AMinute = 0, int ASecond = 0) {
  TDateTime date = 0, time = 0;
  EXPECT_TRUE(TryEncodeDate(AYear, AMonth, ADay, date));
  EXPECT_TRUE(TryEncodeTime(AHour, AMinute, ASecond, 0, time));
  return date + time;
}

// Waits (bounded) until ACondition holds; its last value.
template <class F>
bool Eventually(F ACondition, std::chrono::milliseconds ATimeout = std::chrono::milliseconds(5000)) {
  const auto end = std::chrono::steady_clock::now() + ATimeout;
  while (!ACondition()) {
    if (std::chrono::steady_clock::now() > end) return ACondition();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Entries of a directory, "." and ".." not counted.
inline int CountEntries(const char* ADir) {
  int n = 0;
  if (DIR* d = ::opendir(ADir)) {
    while (dirent* e = ::readdir(d))
      if (e->d_name[0] != '.') ++n;
    ::closedir(d);
  }
  return n;
}

// Open descriptors of the process (the directory's own one not counted).
inline int OpenDescriptors() { return CountEntries("/proc/self/fd") - 1; }
inline int ThreadCount() { return CountEntries("/proc/self/task"); }

}  // namespace zorapi::test
