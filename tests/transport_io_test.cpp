// Reading and writing through the I/O handler of a connected client, against
// scripted loopback peers.
#include <chrono>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "core/streams.h"
#include "support/loopback_peer.h"
#include "support/transport_client.h"
#include "transport/io_handler_stack.h"
#include "transport/transport_exceptions.h"

namespace zorapi {
namespace {

using namespace std::chrono_literals;
using test::LoopbackPeer;
using test::BytesOf;
using test::PeerScript;


// A stream that is not in memory as one piece: its text, read and written
// through the stream interface only. With AShortBy it yields that many
// bytes fewer than its size says.
class TTextStream : public TStream {
 public:
  // With AShortBy 4 and "abcdefgh", Size reports 8 but Read stops after "abcd".
  explicit TTextStream(std::string AText = {}, std::size_t AShortBy = 0)
      : FText(std::move(AText)), FShortBy(AShortBy) {}
  std::int64_t Size() const override { return static_cast<std::int64_t>(FText.size()); }
  // Growing the size pads with zero bytes, since std::string::resize fills new characters with
  // zero.
  void SetSize(std::int64_t ASize) override { FText.resize(static_cast<std::size_t>(ASize)); }
  std::int64_t Position() const override { return FPosition; }
  void SetPosition(std::int64_t APosition) override { FPosition = APosition; }
  // The readable end is the size less AShortBy, clamped at 0. A position past that end is pulled
  // back to it: Read copies nothing, returns 0 and leaves the position at the end.
  std::size_t Read(void* ABuffer, std::size_t ACount) override {
    const std::size_t end = FText.size() - std::min(FShortBy, FText.size());
    const std::size_t at = std::min(static_cast<std::size_t>(FPosition), end);
    const std::size_t n = std::min(ACount, end - at);
    std::copy_n(FText.data() + at, n, static_cast<char*>(ABuffer));
    FPosition = static_cast<std::int64_t>(at + n);
    return n;
  }
  // Writing at a position past the end first grows the text, filling the gap with zero bytes.
  // Bytes after the written range are kept.
  void Write(const void* ABuffer, std::size_t ACount) override {
    const auto at = static_cast<std::size_t>(FPosition);
    if (FText.size() < at + ACount) FText.resize(at + ACount);
    std::copy_n(static_cast<const char*>(ABuffer), ACount, FText.data() + at);
    FPosition = static_cast<std::int64_t>(at + ACount);
  }
  // The whole text is returned, whatever the position.
  const std::string& Text() const { return FText; }

 private:
  std::string FText;
  std::size_t FShortBy;
  std::int64_t FPosition = 0;
};

// A client connected to a peer that runs one script.
struct Session {
  // Peer is declared before Client, so it is built first and its port is ready for
  // ConnectedClient. The client is destroyed first.
  explicit Session(PeerScript AScript) : Peer({std::move(AScript)}), Client(test::ConnectedClient(Peer.Port())) {}
  // This is valid only while the client holds a handler.
  TIdIOHandler& IO() { return *Client->IOHandler(); }
  LoopbackPeer Peer;
  std::unique_ptr<TIdTCPClientCustom> Client;
};

// The peer sends four kinds of line ending: CR LF, a bare LF, a CR inside the line that stays, and
// an empty CR LF line. The trailing "end" has no terminator, so it stays unread.
TEST(TcpReadLn, SplitsAtLineFeedAndDropsOnlyTheCarriageReturnBeforeIt) {
  Session s(PeerScript().Send("HTTP/1.0 200 OK\r\nlone\nmid\rline\r\n\r\nend"));
  EXPECT_EQ(s.IO().ReadLn(), u"HTTP/1.0 200 OK");
  EXPECT_EQ(s.IO().ReadLn(), u"lone");
  EXPECT_EQ(s.IO().ReadLn(), u"mid\rline");
  EXPECT_EQ(s.IO().ReadLn(), u"");
}

// A line read into a text that held a longer one holds the line only.
TEST(TcpReadLn, IntoATextHoldsOnlyTheLine) {
  // Each ReadLnInto replaces the whole text, so "stale" and the longer first line leave nothing
  // behind.
  Session s(PeerScript().Send("a rather long first line\r\nshort\n\n"));
  std::u16string line = u"stale";
  s.IO().ReadLnInto(line);
  EXPECT_EQ(line, u"a rather long first line");
  s.IO().ReadLnInto(line);
  EXPECT_EQ(line, u"short");
  s.IO().ReadLnInto(line);
  EXPECT_EQ(line, u"");
}

// Only a CR right before LF is dropped; with "|" as the terminator it stays part of the line.
TEST(TcpReadLn, KeepsCarriageReturnBeforeAnotherTerminator) {
  Session s(PeerScript().Send("ab\r|cd|"));
  EXPECT_EQ(s.IO().ReadLn(u"|"), u"ab\r");
  EXPECT_EQ(s.IO().ReadLn(u"|"), u"cd");
}

TEST(TcpReadLn, AssemblesLinesTrickledByteByByte) {
  // The peer trickles the text in single bytes, so ReadLn has to wait across many receives before
  // a terminator shows up.
  Session s(PeerScript().Send("Content-Length: 12\r\nX: y\r\n", 1, 1ms));
  EXPECT_EQ(s.IO().ReadLn(), u"Content-Length: 12");
  EXPECT_EQ(s.IO().ReadLn(), u"X: y");
}

struct LineLimitCase {
  const char* Name;
  std::size_t Length;  // bytes before the line feed
  // When true, the last of the Length bytes is a CR.
  bool CarriageReturn;
  // Passes tells whether ReadLn should return the line or raise.
  bool Passes;
};

class TcpReadLnLimit : public testing::TestWithParam<LineLimitCase> {};

// With CarriageReturn the body is one byte shorter, so the CR fills the last place. For
// CarriageReturnMakes16385 this gives 16384 'a' plus CR, 16385 bytes before the LF, which fails.
// The CR counts toward the limit.
TEST_P(TcpReadLnLimit, TestsThePositionOfTheTerminator) {
  const LineLimitCase& c = GetParam();
  const std::string body(c.Length - (c.CarriageReturn ? 1 : 0), 'a');
  const std::string line = body + (c.CarriageReturn ? "\r\n" : "\n");
  Session s(PeerScript().Send(line + "next\n"));
  if (c.Passes) {
    // A returned size equal to the body's shows the CR was stripped.
    EXPECT_EQ(s.IO().ReadLn().size(), body.size());
    EXPECT_EQ(s.IO().ReadLn(), u"next");
  } else {
    try {
      s.IO().ReadLn();
      FAIL() << "an overlong line passed";
    } catch (const EIdReadLnMaxLineLengthExceeded& e) {
      EXPECT_EQ(e.Message(), u"Max line length exceeded.");
    }
    // The line stays in the input buffer.
    EXPECT_GE(s.IO().InputBuffer()->Size(), static_cast<std::int32_t>(c.Length));
  }
}

// The cases sit on both sides of 16384 bytes before the LF, with and without a CR among them.
INSTANTIATE_TEST_SUITE_P(Lengths, TcpReadLnLimit,
                         testing::Values(LineLimitCase{"Exactly16384", 16384, false, true},
                                         LineLimitCase{"Over16384", 16385, false, false},
                                         LineLimitCase{"CarriageReturnCountsIn16384", 16384, true, true},
                                         LineLimitCase{"CarriageReturnMakes16385", 16385, true, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A peer that never ends its line cannot make the client buffer without end,
// nor keep it waiting: the client gives up while the peer still holds the
// connection open, with at most one receive past the limit in its buffer.
TEST(TcpReadLn, GivesUpOnEndlessLineWithoutWaitingForItsEnd) {
  // The peer sends 200000 bytes with no LF and then keeps reading, so the connection stays open.
  // WaitDone(0ms) being false shows ReadLn gave up before the peer finished. The buffer size must
  // be over MaxLineLength and at most MaxLineLength plus one RecvBufferSize.
  const std::string endless(200000, 'a');
  Session s(PeerScript().Send(endless).ReadUntilClose());
  EXPECT_THROW(s.IO().ReadLn(), EIdReadLnMaxLineLengthExceeded);
  EXPECT_FALSE(s.Peer.WaitDone(0ms)) << "the client waited until the peer gave up";
  const std::int32_t limit = s.IO().MaxLineLength() + s.IO().RecvBufferSize();
  EXPECT_GT(s.IO().InputBuffer()->Size(), s.IO().MaxLineLength());
  EXPECT_LE(s.IO().InputBuffer()->Size(), limit);
  s.Client->Disconnect();
  EXPECT_TRUE(s.Peer.WaitDone());
  EXPECT_EQ(s.Peer.Errors(), std::vector<std::string>{}) << "the peer could not send the whole line";
}

// WaitDone first makes sure the close has already happened. ReadLn and a ReadBytes of -1 both
// raise, yet the three bytes stay buffered, and ReadStream in until-close mode hands them over
// without raising.
TEST(TcpReadLn, PartialLineThenCloseRaisesAndLeavesBytesReadable) {
  Session s(PeerScript().Send("abc").Close());
  ASSERT_TRUE(s.Peer.WaitDone());
  try {
    s.IO().ReadLn();
    FAIL();
  } catch (const EIdConnClosedGracefully& e) {
    EXPECT_EQ(e.Message(), u"Connection Closed Gracefully.");
  }
  EXPECT_FALSE(s.IO().InputBufferIsEmpty());
  TIdBytes bytes;
  EXPECT_THROW(s.IO().ReadBytes(bytes, -1), EIdConnClosedGracefully);
  TMemoryStream rest;
  s.IO().ReadStream(&rest, -1, true);
  EXPECT_EQ(BytesOf(rest), "abc");
}

// Discard takes exactly the three buffered bytes without raising, even though the peer has closed.
TEST(TcpReadLn, DiscardTakesBufferedBytesAfterClose) {
  Session s(PeerScript().Send("abc").Close());
  ASSERT_TRUE(s.Peer.WaitDone());
  EXPECT_THROW(s.IO().ReadLn(), EIdConnClosedGracefully);
  s.IO().Discard(3);
  EXPECT_TRUE(s.IO().InputBufferIsEmpty());
}

// The peer stays silent for 5 s while the limit is 200 ms. The 150 ms lower bound allows for timer
// slack.
TEST(TcpReadLn, ReadTimeoutRaisesOnSilentPeer) {
  Session s(PeerScript().Sleep(5s));
  s.Client->SetReadTimeout(200);
  const auto start = std::chrono::steady_clock::now();
  try {
    s.IO().ReadLn();
    FAIL();
  } catch (const EIdReadTimeout& e) {
    EXPECT_EQ(e.Message(), u"Read timed out.");
  }
  EXPECT_GE(std::chrono::steady_clock::now() - start, 150ms);
}

// -1 and 0 both mean "without limit", not "only look".
TEST(TcpReadLn, ReadTimeoutMinusOneAndZeroWaitForTheLine) {
  // The line arrives after 300 ms, and both values must still return it.
  for (std::int32_t timeout : {-1, 0}) {
    SCOPED_TRACE(timeout);
    Session s(PeerScript().Sleep(300ms).Send("late\n"));
    s.Client->SetReadTimeout(timeout);
    EXPECT_EQ(s.IO().ReadLn(), u"late");
  }
}

// A timeout passed to ReadLn itself ends the wait with an empty text and the ReadLnTimedout flag,
// instead of the exception the read timeout gives.
TEST(TcpReadLn, ExplicitTimeoutReturnsEmptyAndSetsTheFlag) {
  Session s(PeerScript().Sleep(5s));
  EXPECT_EQ(s.IO().ReadLn(u"\n", 100), u"");
  EXPECT_TRUE(s.IO().ReadLnTimedout());
}

TEST(TcpCodec, DefaultCodecIsAscii) {
  // The byte 0xE9 is outside 7-bit ASCII. It reads as '?', and the written U+00E9 goes out as '?'.
  // The peer takes exactly the 6 bytes "caf?\r\n".
  Session s(PeerScript().Send("caf\xE9\n").ReadCount(6));
  EXPECT_EQ(s.IO().ReadLn(), u"caf?");
  s.IO().WriteLn(u"caf\u00E9");
  ASSERT_TRUE(s.Peer.WaitDone());
  EXPECT_EQ(s.Peer.Received(0), "caf?\r\n");
}

// Ten bytes go into the stream, whose position ends at 10, and "tail\n" stays for the next ReadLn.
TEST(TcpReadStream, CountedReadStopsAtTheCount) {
  Session s(PeerScript().Send("0123456789tail\n"));
  TMemoryStream stream;
  s.IO().ReadStream(&stream, 10);
  EXPECT_EQ(BytesOf(stream), "0123456789");
  EXPECT_EQ(stream.Position(), 10);
  EXPECT_EQ(s.IO().ReadLn(), u"tail");
}

// The body is over 3 MB of distinct numbers, so any lost, repeated or reordered block would show
// in the comparison.
TEST(TcpReadStream, LargeCountedBodyArrivesWhole) {
  std::string body;
  for (int i = 0; body.size() < 3'000'000; ++i) body += std::to_string(i) + ",";
  Session s(PeerScript().Send("head\n" + body));
  EXPECT_EQ(s.IO().ReadLn(), u"head");
  TMemoryStream stream;
  s.IO().ReadStream(&stream, static_cast<std::int64_t>(body.size()));
  EXPECT_EQ(BytesOf(stream), body);
}

// The close comes after 4 of the 10 bytes; the read raises, but the 4 bytes are already in the
// stream.
TEST(TcpReadStream, CutShortKeepsWhatArrivedAndRaises) {
  Session s(PeerScript().Send("abcd").Close());
  TMemoryStream stream;
  EXPECT_THROW(s.IO().ReadStream(&stream, 10), EIdConnClosedGracefully);
  EXPECT_EQ(BytesOf(stream), "abcd");
  EXPECT_EQ(stream.Size(), 4);
}

// An announced length is the peer's word: memory follows the bytes that come.
TEST(TcpReadStream, HugeAnnouncedCountDoesNotAllocateIt) {
  // The count is about 9 GB, but the capacity cap of 64 MiB shows memory grew only with the 5
  // bytes that came.
  Session s(PeerScript().Send("hello").Close());
  TMemoryStream stream;
  EXPECT_THROW(s.IO().ReadStream(&stream, 9'000'000'000LL), EIdConnClosedGracefully);
  EXPECT_EQ(BytesOf(stream), "hello");
  EXPECT_LE(stream.Capacity(), std::size_t{64} << 20);
}

// The pause splits the body across receives. Until-close mode with -1 must join both halves and
// end at the close without raising.
TEST(TcpReadStream, UntilCloseTakesEverythingQuietly) {
  const std::string body(100000, 'z');
  Session s(PeerScript().Send(body.substr(0, 50000)).Sleep(20ms).Send(body.substr(50000)).Close());
  TMemoryStream stream;
  s.IO().ReadStream(&stream, -1, true);
  EXPECT_EQ(BytesOf(stream), body);
}

// Writing 3 bytes at position 2 of an 8-byte stream leaves "XXabc", 5 bytes. The stream ends where
// the read ended.
TEST(TcpReadStream, WritesAtThePositionAndCutsWhatFollows) {
  Session s(PeerScript().Send("abc"));
  TMemoryStream stream;
  stream.Write("XXXXXXXX", 8);
  stream.SetPosition(2);
  s.IO().ReadStream(&stream, 3);
  EXPECT_EQ(BytesOf(stream), "XXabc");
}

// Past the end of the stream, the gap is filled with zeros.
TEST(TcpReadStream, WritesPastTheEndLeaveZerosInTheGap) {
  // Position 4 of a 2-byte stream is past its end, so bytes 2 and 3 become zeros and the result is
  // 7 bytes.
  Session s(PeerScript().Send("abc"));
  TMemoryStream stream;
  stream.Write("XY", 2);
  stream.SetPosition(4);
  s.IO().ReadStream(&stream, 3);
  EXPECT_EQ(BytesOf(stream), std::string("XY\0\0abc", 7));
}

// A stream that is not one piece of memory gets the same bytes, block by
// block, in every mode.
TEST(TcpReadStream, StreamOfAnotherKindGetsTheSameBytes) {
  // 70000 bytes arrive before the pause, and the counted read takes 65536 of them. The other 4464
  // must be buffered for the until-close read, with none lost between the two calls.
  std::string body;
  for (int i = 0; body.size() < 100000; ++i) body += std::to_string(i) + ";";
  Session s(PeerScript().Send(body.substr(0, 70000)).Sleep(20ms).Send(body.substr(70000)).Close());
  TTextStream counted, rest;
  s.IO().ReadStream(&counted, 65536);
  s.IO().ReadStream(&rest, -1, true);
  EXPECT_EQ(counted.Text(), body.substr(0, 65536));
  EXPECT_EQ(rest.Text(), body.substr(65536));
}

TEST(TcpReadStream, ReadsSizePrefixWhenNoCountIsGiven) {
  // The first message is a 4-byte big-endian prefix of 3 followed by "abc". After SetLargeStream,
  // the prefix is 8 bytes and gives 2, followed by "de".
  Session s(PeerScript().Send(std::string("\0\0\0\3abc", 7)).Send(std::string("\0\0\0\0\0\0\0\2de", 10)));
  TMemoryStream small;
  s.IO().ReadStream(&small);
  EXPECT_EQ(BytesOf(small), "abc");
  s.IO().SetLargeStream(true);
  TMemoryStream large;
  s.IO().ReadStream(&large);
  EXPECT_EQ(BytesOf(large), "de");
}

TEST(TcpReadStream, RefusesCountPastTheLargestStreamPosition) {
  // The handler is not connected. Position INT64_MAX−5 plus a count of 10 would pass the largest
  // position, so ReadStream must raise before trying to read.
  auto handler = NewComponent<TIdIOHandlerStack>();
  TMemoryStream stream;
  stream.SetPosition(std::numeric_limits<std::int64_t>::max() - 5);
  try {
    handler->ReadStream(&stream, 10);
    FAIL();
  } catch (const EIdIOHandlerStreamDataTooLarge& e) {
    EXPECT_EQ(e.Message(), u"Data is too large for stream");
  }
}

// The pause means the 10 bytes may come in more than one receive. Discard waits for all of them,
// and no byte of "XYZ" is taken.
TEST(TcpDiscard, DropsExactlyTheCount) {
  Session s(PeerScript().Send("abcdefghij").Sleep(10ms).Send("XYZ\n"));
  s.IO().Discard(10);
  EXPECT_EQ(s.IO().ReadLn(), u"XYZ");
}

// DiscardAll reads the 300000 bytes up to the close without raising, and the client then reports
// not connected.
TEST(TcpDiscard, DiscardAllReadsToTheCloseQuietly) {
  Session s(PeerScript().Send(std::string(300000, 'q')).Close());
  s.IO().DiscardAll();
  EXPECT_TRUE(s.IO().InputBufferIsEmpty());
  EXPECT_FALSE(s.Client->Connected());
}

// Three lines written while buffering must reach the peer in a single receive. WriteBufferClose
// sends them, and closes buffering.
TEST(TcpWrite, BufferedWritesGoOutAsOnePiece) {
  Session s(PeerScript().ReadUntil("three\r\n").ReadUntilClose());
  s.IO().WriteBufferOpen();
  EXPECT_TRUE(s.IO().WriteBufferingActive());
  s.IO().WriteLn(u"one");
  s.IO().WriteLn(u"two");
  s.IO().WriteLn(u"three");
  s.IO().WriteBufferClose();
  EXPECT_FALSE(s.IO().WriteBufferingActive());
  s.Client->Disconnect();
  ASSERT_TRUE(s.Peer.WaitDone());
  const std::vector<std::string> pieces = s.Peer.Pieces(0);
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0], "one\r\ntwo\r\nthree\r\n");
}

// Cancelling throws away what was buffered and ends buffering, so the peer receives nothing at
// all.
TEST(TcpWrite, CancelledBufferSendsNothing) {
  Session s(PeerScript().ReadUntilClose());
  s.IO().WriteBufferOpen();
  s.IO().Write(u"never");
  s.IO().WriteBufferCancel();
  EXPECT_FALSE(s.IO().WriteBufferingActive());
  s.Client->Disconnect();
  ASSERT_TRUE(s.Peer.WaitDone());
  EXPECT_EQ(s.Peer.Received(0), "");
}

// With a threshold of 4, the 10 bytes send two full pieces, "abcdefgh", at once. The last 2 bytes
// wait in the buffer and are then cancelled.
TEST(TcpWrite, ThresholdSendsFullPiecesAtOnce) {
  Session s(PeerScript().ReadCount(8).ReadUntilClose());
  s.IO().WriteBufferOpen(4);
  s.IO().Write(u"abcdefghij");
  ASSERT_TRUE(test::Eventually([&] { return s.Peer.Received(0).size() >= 8; }));
  s.IO().WriteBufferCancel();
  s.Client->Disconnect();
  ASSERT_TRUE(s.Peer.WaitDone());
  EXPECT_EQ(s.Peer.Received(0), "abcdefgh");
}

// Writing the body left the stream's position at its end, yet the whole body reaches the peer.
TEST(TcpWrite, StreamGoesOutWhole) {
  std::string body;
  for (int i = 0; body.size() < 200000; ++i) body += std::to_string(i) + ";";
  Session s(PeerScript().ReadCount(body.size()));
  TMemoryStream stream;
  stream.Write(body.data(), body.size());
  s.IO().Write(&stream);
  ASSERT_TRUE(s.Peer.WaitDone());
  EXPECT_EQ(s.Peer.Received(0), body);
}

// From another kind of stream the bytes are read block by block; one that
// yields less than its size promised fails before sending the gap.
TEST(TcpWrite, StreamOfAnotherKindGoesOutWholeOrFailsShort) {
  // The shorter stream yields "abcd" and then nothing while its size still says 8. The peer gets
  // the body plus "abcd", so the 4 missing bytes are never sent.
  std::string body;
  for (int i = 0; body.size() < 80000; ++i) body += std::to_string(i) + ",";
  Session s(PeerScript().ReadCount(body.size() + 4).ReadUntilClose());
  TTextStream whole(body);
  s.IO().Write(&whole);
  TTextStream shorter("abcdefgh", 4);
  try {
    s.IO().Write(&shorter);
    ADD_FAILURE() << "a short stream went out";
  } catch (const EIdNoDataToRead& e) {
    EXPECT_EQ(e.Message(), u"No data to read.");
  }
  s.Client->Disconnect();
  ASSERT_TRUE(s.Peer.WaitDone());
  EXPECT_EQ(s.Peer.Received(0), body + "abcd");
}

// From an in-memory stream the rest from its position goes out, and the
// position moves past what was sent.
TEST(TcpWrite, RestOfAStreamFromItsPosition) {
  // A count of -1 sends from the stream's position, here 2, so "cdef" goes out and the position
  // ends at 6.
  Session s(PeerScript().ReadCount(4).ReadUntilClose());
  TMemoryStream stream;
  stream.Write("abcdef", 6);
  stream.SetPosition(2);
  s.IO().Write(&stream, -1);
  EXPECT_EQ(stream.Position(), 6);
  s.Client->Disconnect();
  ASSERT_TRUE(s.Peer.WaitDone());
  EXPECT_EQ(s.Peer.Received(0), "cdef");
}

// A buffer cancelled leaves nothing for the next buffering.
TEST(TcpWrite, CancelledBytesNeverFollow) {
  // The line written before buffering goes straight out. The cancelled line is dropped, and only
  // "kept" follows after the second buffering is closed.
  Session s(PeerScript().ReadUntil("kept\r\n").ReadUntilClose());
  s.IO().WriteLn(u"direct");
  s.IO().WriteBufferOpen();
  s.IO().WriteLn(u"dropped");
  s.IO().WriteBufferCancel();
  s.IO().WriteBufferOpen();
  s.IO().WriteLn(u"kept");
  s.IO().WriteBufferClose();
  s.Client->Disconnect();
  ASSERT_TRUE(s.Peer.WaitDone());
  EXPECT_EQ(s.Peer.Received(0), "direct\r\nkept\r\n");
}

// Flushing more than the buffer holds fails and leaves the bytes.
TEST(TcpWrite, FlushingMoreThanBufferedRaises) {
  // Asking to flush 4 bytes when 3 are buffered raises, and the cancel after it sends nothing.
  Session s(PeerScript().ReadUntilClose());
  s.IO().WriteBufferOpen();
  s.IO().Write(u"abc");
  EXPECT_THROW(s.IO().WriteBufferFlush(4), EIdNotEnoughDataInBuffer);
  s.IO().WriteBufferCancel();
  s.Client->Disconnect();
  ASSERT_TRUE(s.Peer.WaitDone());
  EXPECT_EQ(s.Peer.Received(0), "");
}

// The 4-byte big-endian prefix 3 comes before "xyz", 7 bytes in all.
TEST(TcpWrite, StreamWithSizePrefix) {
  Session s(PeerScript().ReadCount(7));
  TMemoryStream stream;
  stream.Write("xyz", 3);
  s.IO().Write(&stream, 0, true);
  ASSERT_TRUE(s.Peer.WaitDone());
  EXPECT_EQ(s.Peer.Received(0), std::string("\0\0\0\3xyz", 7));
}

// A stream that says it holds 3 GiB and yields nothing: a 32-bit size
// prefix cannot carry it, and nothing may be sent before that is known.
class HugeEmptyStream : public TStream {
 public:
  // 3<<30 is 3221225472 bytes, above the 2147483647 a signed 32-bit prefix can hold.
  std::int64_t Size() const override { return 3LL << 30; }
  void SetSize(std::int64_t) override {}
  std::int64_t Position() const override { return FPosition; }
  void SetPosition(std::int64_t APosition) override { FPosition = APosition; }
  std::size_t Read(void*, std::size_t) override { return 0; }
  void Write(const void*, std::size_t) override {}

 private:
  std::int64_t FPosition = 0;
};

// The first Write raises before sending anything. With LargeStream, the 8-byte big-endian prefix
// 0xC0000000 (3<<30) goes out, and then the empty Read raises. The peer takes exactly those 8
// bytes.
TEST(TcpWrite, StreamPastTwoGiBNeedsTheLargePrefix) {
  Session s(PeerScript().ReadCount(8));
  HugeEmptyStream stream;
  try {
    s.IO().Write(&stream, 0, true);
    ADD_FAILURE() << "a 3 GiB stream went out with a 32-bit size prefix";
  } catch (const EIdIOHandlerRequiresLargeStream& e) {
    EXPECT_EQ(e.Message(), u"Set LargeStream to True to send streams greater than 2GB");
  }
  // With the large prefix the size goes out, and the empty stream then fails.
  s.IO().SetLargeStream(true);
  EXPECT_THROW(s.IO().Write(&stream, 0, true), EIdNoDataToRead);
  ASSERT_TRUE(s.Peer.WaitDone());
  EXPECT_EQ(s.Peer.Received(0), std::string("\0\0\0\0\xC0\0\0\0", 8));
}

// The client has already noticed the close, so Write raises without sending anything.
TEST(TcpWrite, AfterNoticedCloseRaisesBeforeSending) {
  Session s(PeerScript().Close());
  ASSERT_TRUE(s.Peer.WaitDone());
  ASSERT_TRUE(test::Eventually([&] { return !s.Client->Connected(); }));
  EXPECT_THROW(s.IO().Write(u"late"), EIdConnClosedGracefully);
}

// The peer shuts down its sending side and then closes with unread data,
// which resets the connection: sending must fail with an error, not a signal.
TEST(TcpWrite, PeerGoneMidRequestGivesErrorNotSignal) {
  // The first chunks can still fit in socket buffers before the reset arrives, so the loop keeps
  // writing 64 KiB chunks, up to 200 of them, until one fails. A graceful close also counts as a
  // failure.
  Session s(PeerScript().ReadCount(4).ShutdownWrite().Sleep(20ms).Close());
  s.IO().Write(u"head");
  ASSERT_TRUE(s.Peer.WaitDone());
  const std::string chunk(65536, 'b');
  const TIdBytes bytes(chunk.begin(), chunk.end());
  bool failed = false;
  for (int i = 0; i < 200 && !failed; ++i) {
    try {
      s.IO().Write(bytes);
    } catch (const EIdSocketError& e) {
      failed = true;
      EXPECT_TRUE(e.LastError() == 10054 || e.LastError() == 10053) << e.LastError();
    } catch (const EIdConnClosedGracefully&) {
      failed = true;
    }
  }
  EXPECT_TRUE(failed);
}

// Each call to Connected inside Eventually lets the client notice the close. With 5 bytes unread
// it stays connected although the binding is gone, and reading them ends that.
TEST(TcpState, ConnectedWhileUnreadBytesRemainAfterClose) {
  Session s(PeerScript().Send("hello").Close());
  ASSERT_TRUE(s.Peer.WaitDone());
  ASSERT_TRUE(test::Eventually([&] {
    s.Client->Connected();
    return s.IO().ClosedGracefully();
  }));
  EXPECT_TRUE(s.Client->Connected());
  EXPECT_FALSE(s.Client->Socket()->BindingAllocated());
  TIdBytes bytes;
  s.IO().ReadBytes(bytes, 5);
  EXPECT_EQ(BytesOf(bytes), "hello");
  EXPECT_FALSE(s.Client->Connected());
}

// The check closes the handler once the peer's close was seen, but raises
// only when no unread bytes are left.
TEST(TcpState, GracefulDisconnectCheckRaisesOnlyOnceUnreadBytesAreGone) {
  // With 3 bytes unread, the check closes the handler but does not raise. After Discard, the check
  // without raising stays quiet, while the raising one reports the close and leaves the client
  // disconnected.
  Session s(PeerScript().Send("abc").Close());
  ASSERT_TRUE(s.Peer.WaitDone());
  ASSERT_TRUE(test::Eventually([&] {
    s.Client->Connected();
    return s.IO().ClosedGracefully();
  }));
  EXPECT_NO_THROW(s.Client->CheckForGracefulDisconnect(true));
  EXPECT_FALSE(s.IO().Opened());
  EXPECT_TRUE(s.Client->Connected());
  s.IO().Discard(3);
  EXPECT_NO_THROW(s.Client->CheckForGracefulDisconnect(false));
  try {
    s.Client->CheckForGracefulDisconnect(true);
    FAIL() << "no close reported";
  } catch (const EIdConnClosedGracefully& e) {
    EXPECT_EQ(e.Message(), u"Connection Closed Gracefully.");
  }
  EXPECT_FALSE(s.Client->Connected());
}

TEST(TcpState, ResetByPeerRaisesSocketError10054) {
  // The peer reads the line and then resets, so the next ReadLn fails with 10054.
  Session s(PeerScript().ReadUntil("\n").Reset());
  s.IO().WriteLn(u"x");
  ASSERT_TRUE(s.Peer.WaitDone());
  try {
    s.IO().ReadLn();
    FAIL();
  } catch (const EIdSocketError& e) {
    EXPECT_EQ(e.LastError(), 10054);
    EXPECT_EQ(e.Message(), u"Socket Error # 10054\r\nConnection reset by peer.");
  }
  // The handler stays opened; disconnecting is the caller's decision.
  EXPECT_TRUE(s.IO().Opened());
  s.Client->Disconnect(false);
  EXPECT_FALSE(s.IO().Opened());
}

TEST(TcpState, CheckForDataOnSourceSeesArrivingBytes) {
  // The byte comes after 50 ms, well within the 5000 ms wait, and the check moves it into the
  // input buffer.
  Session s(PeerScript().Sleep(50ms).Send("x"));
  EXPECT_TRUE(s.IO().CheckForDataOnSource(5000));
  EXPECT_EQ(s.IO().InputBuffer()->Size(), 1);
}

// Only read-mode events are counted. A single begin and end, with 6 as the last progress, match
// the 6-byte ReadStream, so ReadLn reported no read work of its own.
TEST(TcpState, ReadWorkReachesTheClient) {
  Session s(PeerScript().Send("line\nabcdef"));
  std::int64_t last = 0;
  int begins = 0, ends = 0;
  s.Client->SetOnWorkBegin([&](TIdComponent*, TWorkMode m, std::int64_t) { begins += m == wmRead; });
  s.Client->SetOnWork([&](TIdComponent*, TWorkMode m, std::int64_t n) {
    if (m == wmRead) last = n;
  });
  s.Client->SetOnWorkEnd([&](TIdComponent*, TWorkMode m) { ends += m == wmRead; });
  EXPECT_EQ(s.IO().ReadLn(), u"line");
  TMemoryStream stream;
  s.IO().ReadStream(&stream, 6);
  EXPECT_EQ(begins, 1);
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(last, 6);
}

}  // namespace
}  // namespace zorapi
