// The byte queue behind the I/O handler's input and write buffers.
#include <string>

#include <gtest/gtest.h>

#include "support/helpers.h"
#include "transport/buffer.h"
#include "transport/transport_exceptions.h"

namespace zorapi {
namespace {

using test::ByteArray;
using test::BytesOf;

// Taking half the current size on every third write mixes partial extractions with appends.
// Concatenating what was taken with the rest must reproduce every piece in order.
TEST(TcpBuffer, QueuesBytesInOrderAcrossManyWritesAndRemovals) {
  TIdBuffer buffer;
  std::string expected;
  std::string taken;
  for (int i = 0; i < 5000; ++i) {
    const std::string piece = std::to_string(i) + "|";
    buffer.Write(ByteArray(piece));
    expected += piece;
    if (i % 3 == 0) {
      TIdBytes out;
      buffer.ExtractToBytes(out, buffer.Size() / 2);
      taken += BytesOf(out);
    }
  }
  TIdBytes rest;
  buffer.ExtractToBytes(rest);
  EXPECT_EQ(taken + BytesOf(rest), expected);
  EXPECT_EQ(buffer.Size(), 0);
}

TEST(TcpBuffer, WriteHonoursLengthOffsetAndInsertPosition) {
  TIdBuffer buffer;
  // The arguments are length, insert position and source offset. Length 3 from offset 2 of
  // "abcdef" gives "cde", and position -1 appends. Next, "XY" with length -1 is inserted whole at
  // position 1.
  buffer.Write(ByteArray("abcdef"), 3, -1, 2);
  EXPECT_EQ(buffer.AsString(), u"cde");
  buffer.Write(ByteArray("XY"), -1, 1);
  EXPECT_EQ(buffer.AsString(), u"cXYde");
  // Offset 10 lies past the two source bytes, so nothing is written and the size stays 5.
  buffer.Write(ByteArray("zz"), 5, -1, 10);  // nothing after the offset
  EXPECT_EQ(buffer.Size(), 5);
}

// Without append, the bytes overwrite the target from index 0 and its length is kept: "12345"
// becomes "ab345". With append and count -1, the remaining "c" goes after it.
TEST(TcpBuffer, ExtractWithoutAppendOverwritesFromTheStartAndNeverShortens) {
  TIdBuffer buffer;
  buffer.Write(ByteArray("abc"));
  TIdBytes target = ByteArray("12345");
  buffer.ExtractToBytes(target, 2, false);
  EXPECT_EQ(BytesOf(target), "ab345");
  buffer.ExtractToBytes(target, -1, true);
  EXPECT_EQ(BytesOf(target), "ab345c");
}

TEST(TcpBuffer, ExtractFromAnIndexLeavesTheBytes) {
  TIdBuffer buffer;
  buffer.Write(ByteArray("abcdef"));
  TIdBytes target;
  // The fourth argument reads from index 3: two bytes give "de". Reading from an index removes
  // nothing, so all six bytes stay.
  buffer.ExtractToBytes(target, 2, true, 3);
  EXPECT_EQ(BytesOf(target), "de");
  EXPECT_EQ(buffer.Size(), 6);
}

TEST(TcpBuffer, ExtractBeyondSizeRaisesWithBothCounts) {
  TIdBuffer buffer;
  buffer.Write(ByteArray("abc"));
  TIdBytes target;
  try {
    buffer.ExtractToBytes(target, 5);
    FAIL();
  } catch (const EIdNotEnoughDataInBuffer& e) {
    // The message reports requested over available bytes. After the throw the buffer still holds
    // all three bytes.
    EXPECT_EQ(e.Message(), u"Not enough data in buffer. (5/3)");
  }
  EXPECT_EQ(buffer.Size(), 3);
}

TEST(TcpBuffer, ExtractToStringDecodesWithTheCodec) {
  TIdBuffer buffer;
  buffer.Write(ByteArray("h\xC3\xA9!"));
  // A count of 0 gives an empty string. The three bytes "h", C3, A9 decode as UTF-8 to "hé".
  EXPECT_EQ(buffer.ExtractToString(0), u"");
  EXPECT_EQ(buffer.ExtractToString(3, &UTF8Encoding()), u"h\u00E9");
  EXPECT_EQ(buffer.ExtractToString(), u"!");
  buffer.Write(ByteArray("\xE9"));
  // With no codec given, the lone byte E9 comes out as "?".
  EXPECT_EQ(buffer.ExtractToString(), u"?");
}

TEST(TcpBuffer, ExtractToStreamWritesAndRemoves) {
  TIdBuffer buffer;
  buffer.Write(ByteArray("abcdef"));
  TMemoryStream stream;
  buffer.ExtractToStream(&stream, 4);
  EXPECT_EQ(BytesOf(stream), "abcd");
  EXPECT_EQ(buffer.AsString(), u"ef");
}

struct IndexCase {
  const char* Name;
  std::string Content;
  std::string Pattern;
  std::int32_t Start;
  std::int32_t Expected;
};

class TcpBufferIndexOf : public testing::TestWithParam<IndexCase> {};

TEST_P(TcpBufferIndexOf, FindsWholePatternFromStart) {
  const IndexCase& c = GetParam();
  TIdBuffer buffer;
  buffer.Write(ByteArray("junk"));
  // Removing "junk" moves the head off zero. Positions count from the unread start, so in
  // "ab\r\ncd\r\n" CRLF is found at 2.
  buffer.Remove(4);  // the head has moved: positions count from it
  buffer.Write(ByteArray(c.Content));
  EXPECT_EQ(buffer.IndexOf(ByteArray(c.Pattern), c.Start), c.Expected);
}

// FalseStart: the match begun at 0 fails on its second byte and must restart at 1. PartialAtEnd: a
// trailing CR without LF gives -1.
INSTANTIATE_TEST_SUITE_P(Cases, TcpBufferIndexOf,
                         testing::Values(IndexCase{"First", "ab\r\ncd\r\n", "\r\n", 0, 2},
                                         IndexCase{"FromStart", "ab\r\ncd\r\n", "\r\n", 3, 6},
                                         IndexCase{"PartialAtEnd", "abc\r", "\r\n", 0, -1},
                                         IndexCase{"FalseStart", "aab", "ab", 0, 1},
                                         IndexCase{"Missing", "abcdef", "x", 0, -1},
                                         IndexCase{"AtLastByte", "abcdef", "f", 5, 5}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(TcpBuffer, IndexOfRejectsBadArguments) {
  TIdBuffer buffer;
  // An empty buffer returns -1 before any argument is checked. Once it has content, an empty
  // pattern raises, and so do starts of -1 and 3, which equals the size.
  EXPECT_EQ(buffer.IndexOf(ByteArray("x"), 0), -1);  // empty buffer: no checks
  buffer.Write(ByteArray("abc"));
  try {
    buffer.IndexOf({}, 0);
    FAIL();
  } catch (const EIdException& e) {
    EXPECT_EQ(e.Message(), u"Buffer terminator must be specified.");
  }
  for (std::int32_t start : {-1, 3}) {
    SCOPED_TRACE(start);
    try {
      buffer.IndexOf(ByteArray("a"), start);
      FAIL() << start;
    } catch (const EIdException& e) {
      EXPECT_EQ(e.Message(), u"Buffer start position is invalid.");
    }
  }
}

TEST(TcpBuffer, RemoveReportsTheCount) {
  std::int32_t removed = 0;
  // The callback gets each removal's count: Remove(2) plus an extraction of 3 makes 5.
  TIdBuffer buffer([&](TIdBuffer*, std::int32_t n) { removed += n; });
  buffer.Write(ByteArray("abcdef"));
  buffer.Remove(2);
  TIdBytes out;
  buffer.ExtractToBytes(out, 3);
  EXPECT_EQ(removed, 5);
  buffer.Clear();
  EXPECT_EQ(buffer.Size(), 0);
}

TEST(TcpBuffer, CompactHeadMovesUnreadBytesToTheFront) {
  TIdBuffer buffer;
  buffer.Write(ByteArray(std::string(10000, 'a') + "tail"));
  buffer.Remove(10000);
  // After 10000 of 10004 bytes are removed, compacting moves the four unread bytes to the front.
  // Capacity must then be at most 4 plus the growth factor.
  buffer.CompactHead(true);
  EXPECT_EQ(buffer.AsString(), u"tail");
  EXPECT_LE(buffer.Capacity(), 4 + buffer.GrowthFactor());
}

}  // namespace
}  // namespace zorapi
