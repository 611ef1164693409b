/*
 * Moves a connection's bytes between callers and socket primitives that a subclass supplies; in
 * this class they are inert defaults. Reads go through ReceiveStep, which waits and then receives
 * either into the tail of FInputBuffer or straight into a caller's memory; ReadLn, ReadBytes,
 * ReadStream and Discard take from that buffer. Writes go to SendToSocket through WriteDirect.
 * Between WriteBufferOpen and WriteBufferClose, they gather in FWriteBuffer instead and leave in
 * threshold-sized pieces.
 */
#include "transport/io_handler.h"

#include <algorithm>
#include <exception>
#include <limits>

#include "core/scope_guard.h"
#include "core/text.h"
#include "platform/clock.h"
#include "transport/io_handler_stack.h"
#include "transport/transport_exceptions.h"
#include "transport/transport_messages.h"

namespace zorapi {
namespace {

TIdIOHandler* NewIOHandlerStack(TComponent* AOwner) { return ComponentFactory::Build<TIdIOHandlerStack>(AOwner); }

// This process-wide factory serves MakeDefaultIOHandler; until SetDefaultClass replaces it, each
// default handler is a TIdIOHandlerStack.
constinit TIdIOHandlerClass GDefaultIOHandlerClass = &NewIOHandlerStack;

// A stream reply whose length is known grows in one step up to this much;
// beyond it the stream grows as the bytes arrive.
constexpr std::int64_t kStreamReservation = 16 * 1024 * 1024;

// Only caps from above, since callers pass counts that are not negative. Example: 5 GiB gives
// 2147483647.
std::int32_t ClampToInt32(std::int64_t v) {
  return static_cast<std::int32_t>(std::min<std::int64_t>(v, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

// Every Remove on the input buffer, whether by ReadLn, an extract or Discard, is reported as read
// work through this callback.
TIdIOHandler::TIdIOHandler(TComponent* AOwner)
    : TIdComponent(AOwner),
      FInputBuffer(std::make_unique<TIdBuffer>([this](TIdBuffer*, std::int32_t ABytes) { DoWork(wmRead, ABytes); })),
      FDefStringEncoding(&ASCIIEncoding()) {}

// The qualified call runs this class's Close, and any exception is swallowed because a destructor
// must not raise.
TIdIOHandler::~TIdIOHandler() {
  try {
    TIdIOHandler::Close();
  } catch (...) {
  }
}

TIdIOHandler* TIdIOHandler::MakeDefaultIOHandler(TComponent* AOwner) { return GDefaultIOHandlerClass(AOwner); }

void TIdIOHandler::SetDefaultClass(TIdIOHandlerClass AClass) { GDefaultIOHandlerClass = AClass; }

// State

void TIdIOHandler::Open() {
  // Resets both buffers and the peer-closed flag, so nothing left from a previous connection is
  // read or sent on the new one.
  FOpened = false;
  FClosedGracefully = false;
  WriteBufferClear();
  FInputBuffer->Clear();
  FOpened = true;
}

// Unsent buffered writes are dropped, not flushed; unread input stays.
void TIdIOHandler::Close() {
  FOpened = false;
  WriteBufferClear();
}

bool TIdIOHandler::Connected() {
  CheckForDisconnect(drReturn, bcUnlessBuffered);
  // After the peer's close, the handler still counts as connected while unread input remains, so
  // that input can be consumed.
  if ((FClosedGracefully || !FInputBuffer) && InputBufferIsEmpty()) return false;
  return FOpened;
}

void TIdIOHandler::CheckForDisconnect(TIdDisconnectReaction, TIdBufferCheck) {}

bool TIdIOHandler::CheckForDataOnSource(std::int32_t ATimeout) {
  // The size is measured before Connected, so bytes that its disconnect check adds count as new
  // data without another receive.
  const std::int32_t before = FInputBuffer->Size();
  if (!Connected()) return false;
  if (FInputBuffer->Size() > before) return true;
  return ReadIntoInputBuffer(drReturn, ATimeout, trReturn) > 0;
}

void TIdIOHandler::CloseGracefully() { FClosedGracefully = true; }

bool TIdIOHandler::Readable(std::int32_t) { return false; }

bool TIdIOHandler::InputBufferIsEmpty() const { return !FInputBuffer || FInputBuffer->Size() == 0; }

std::int32_t TIdIOHandler::ReceiveFromSocket(void*, std::int32_t) { return 0; }

std::int32_t TIdIOHandler::ReceiveFromSocketWithin(void* ABuffer, std::int32_t ALength, std::int32_t ATimeout) {
  if (!Readable(ATimeout)) return -1;
  return ReceiveFromSocket(ABuffer, ALength);
}
std::int32_t TIdIOHandler::SendToSocket(const std::uint8_t*, std::int32_t) { return 0; }
bool TIdIOHandler::SocketAvailable() { return false; }

std::u16string TIdIOHandler::Destination() { return FDestination; }

// Splits at the last colon, and a port that is not a number keeps the current FPort. Example:
// server:8080 gives host server and port 8080, while server:abc sets only the host.
void TIdIOHandler::SetDestination(const std::u16string& AValue) {
  FDestination = AValue;
  const std::size_t colon = AValue.rfind(u':');
  if (colon == std::u16string::npos) {
    SetHost(AValue);
    return;
  }
  SetHost(AValue.substr(0, colon));
  SetPort(TextToIntDef<std::int32_t>(std::u16string_view(AValue).substr(colon + 1), FPort));
}

void TIdIOHandler::SetHost(const std::u16string& AValue) { FHost = AValue; }
void TIdIOHandler::SetPort(std::int32_t AValue) { FPort = AValue; }

// Reading

std::int32_t TIdIOHandler::ReadIntoInputBuffer(TIdDisconnectReaction AIfDisconnected, std::int32_t ATimeout,
                                               TIdTimeoutReaction AOnTimeout) {
  return ReceiveStep(AIfDisconnected, ATimeout, AOnTimeout, nullptr, 0);
}

std::int32_t TIdIOHandler::ReceiveStep(TIdDisconnectReaction AIfDisconnected, std::int32_t ATimeout,
                                       TIdTimeoutReaction AOnTimeout, std::uint8_t* ADirect,
                                       std::int32_t ADirectLength) {
  // The default time-out resolves to FReadTimeOut, unless that is itself the default or 0, in
  // which case the wait is infinite.
  if (ATimeout == IdTimeoutDefault)
    ATimeout = (FReadTimeOut != IdTimeoutDefault && FReadTimeOut != 0) ? FReadTimeOut : IdTimeoutInfinite;
  CheckForDisconnect(AIfDisconnected, bcUnlessBuffered);
  if (!SocketAvailable()) {
    if (AIfDisconnected == drReturn) return 0;
    throw EIdException(RSNotConnected);
  }
  do {
    std::int32_t n = 0;
    if (FOpened && SocketAvailable()) {
      // The wait and the receive, in one step where the socket allows.
      if (ADirect) {
        n = ReceiveFromSocketWithin(ADirect, ADirectLength, ATimeout);
      } else {
        // The receive lands directly in the buffer's spare tail. Only the bytes actually received
        // are committed, so an empty or timed-out receive leaves the size unchanged.
        const std::int32_t room = std::max(FRecvBufferSize, 1);
        n = ReceiveFromSocketWithin(FInputBuffer->PrepareAppend(room), room, ATimeout);
        if (n > 0) FInputBuffer->CommitAppend(n);
      }
      if (n < 0) {
        if (AOnTimeout == trReturn) return -1;
        throw EIdReadTimeout(RSReadTimeout);
      }
    } else {
      // n stays 0 on this path, so unless something raises first, the steps below mark the peer as
      // closed.
      if (!Readable(ATimeout)) {
        if (AOnTimeout == trReturn) return -1;
        throw EIdReadTimeout(RSReadTimeout);
      }
      if (FOpened && AIfDisconnected == drRaise) throw EIdClosedSocket(RSDisconnected);
    }
    if (!FOpened && AIfDisconnected == drRaise) throw EIdNotConnected(RSNotConnected);
    // A receive of 0 bytes means the peer closed; the flag lets Connected and the disconnect check
    // act on it.
    if (n == 0) FClosedGracefully = true;
    CheckForDisconnect(AIfDisconnected, bcUnlessBuffered);
    if (n != 0) return n;
  } while (SocketAvailable());
  return 0;
}

std::u16string TIdIOHandler::ReadLn(const TIdTextEncoding* AByteEncoding) {
  return ReadLn(u"\n", IdTimeoutDefault, -1, AByteEncoding);
}

std::u16string TIdIOHandler::ReadLn(std::u16string_view ATerminator, const TIdTextEncoding* AByteEncoding) {
  return ReadLn(ATerminator, IdTimeoutDefault, -1, AByteEncoding);
}

std::u16string TIdIOHandler::ReadLn(std::u16string_view ATerminator, std::int32_t ATimeout,
                                    std::int32_t AMaxLineLength, const TIdTextEncoding* AByteEncoding) {
  std::u16string line;
  ReadLnInto(line, ATerminator, ATimeout, AMaxLineLength, AByteEncoding);
  return line;
}

void TIdIOHandler::ReadLnInto(std::u16string& VLine, std::u16string_view ATerminator, std::int32_t ATimeout,
                              std::int32_t AMaxLineLength, const TIdTextEncoding* AByteEncoding) {
  // A negative AMaxLineLength takes FMaxLineLength, and 0 means no limit, because the check below
  // needs a positive value.
  const TIdTextEncoding* codec = AByteEncoding ? AByteEncoding : FDefStringEncoding;
  if (AMaxLineLength < 0) AMaxLineLength = FMaxLineLength;
  if (ATerminator.empty()) ATerminator = u"\n";
  // The terminator's bytes: a short one, as every real one is, in place.
  std::uint8_t shortTerminator[32];
  TIdBytes longTerminator;
  const std::size_t terminatorBytes = codec->GetByteCount(ATerminator);
  const std::uint8_t* terminator = shortTerminator;
  if (terminatorBytes <= sizeof shortTerminator) {
    codec->GetBytes(ATerminator, shortTerminator);
  } else {
    longTerminator.resize(terminatorBytes);
    codec->GetBytes(ATerminator, longTerminator.data());
    terminator = longTerminator.data();
  }
  const auto termLength = static_cast<std::int32_t>(terminatorBytes);
  // With a lone LF terminator, a CR right before it is dropped too, so both LF and CR LF lines
  // read the same.
  const bool lineFeedOnly = termLength == 1 && terminator[0] == 10;

  FReadLnSplit = false;
  FReadLnTimedOut = false;
  std::int32_t startPos = 0;
  // The clock matters only to a time-out; most lines are already buffered.
  const std::uint64_t startTime = ATimeout >= 0 ? platform::MonotonicMilliseconds() : 0;
  std::int32_t termPos = -1;
  for (;;) {
    const std::int32_t size = FInputBuffer->Size();
    if (size > 0) {
      // IndexOf raises for a start at or past the size, hence the guard. The next scan begins
      // termLength - 1 bytes before the end, so a terminator split across receives is still found
      // without rescanning. Example: 100 bytes with CR LF give a next start of 99.
      termPos = startPos < size ? FInputBuffer->IndexOf(terminator, terminatorBytes, startPos) : -1;
      startPos = std::max(size - termLength + 1, 0);
    }
    // A terminator still to come can only stand past startPos, so a line
    // that has already outgrown the limit need not be buffered further.
    const bool overlong = termPos > AMaxLineLength || (termPos == -1 && startPos > AMaxLineLength);
    // Example: a limit of 10, 15 bytes with no terminator, and a one-byte terminator give startPos
    // 15, which is past 10. Unless FMaxLineAction is maException, the first 10 bytes come back as
    // the line, FReadLnSplit is set, and the rest stays buffered.
    if (AMaxLineLength > 0 && overlong) {
      if (FMaxLineAction == maException) throw EIdReadLnMaxLineLengthExceeded(RSReadLnMaxLineLengthExceeded);
      FReadLnSplit = true;
      codec->GetString(FInputBuffer->Peek(), static_cast<std::size_t>(AMaxLineLength), VLine);
      FInputBuffer->Remove(AMaxLineLength);
      return;
    }
    if (termPos == -1) {
      CheckForDisconnect(drRaise, bcEvenIfBuffered);
      // With the default time-out, a time-out raises; an explicit time-out returns -1 and sets
      // FReadLnTimedOut.
      FReadLnTimedOut =
          ReadIntoInputBuffer(drRaise, ATimeout, ATimeout == IdTimeoutDefault ? trRaise : trReturn) == -1;
      // Each receive waits up to ATimeout afresh, so the time elapsed since the start bounds the
      // whole line. Example: with a timeout of 1000, a partial line at 700 ms and more bytes at
      // 1200 ms end the call with an empty line before those bytes are scanned. All bytes read
      // stay buffered.
      if (!FReadLnTimedOut && ATimeout >= 0)
        FReadLnTimedOut = platform::MonotonicMilliseconds() - startTime >= static_cast<std::uint64_t>(ATimeout);
      if (FReadLnTimedOut) {
        VLine.clear();
        return;
      }
      continue;
    }
    std::int32_t lineLength = termPos;
    if (lineFeedOnly && termPos > 0 && FInputBuffer->Peek()[termPos - 1] == 13) --lineLength;
    codec->GetString(FInputBuffer->Peek(), static_cast<std::size_t>(lineLength), VLine);
    // Removes the line together with its terminator; a dropped CR lies before termPos and goes
    // with it.
    FInputBuffer->Remove(termPos + termLength);
    return;
  }
}

void TIdIOHandler::ReadBytes(TIdBytes& VBuffer, std::int32_t AByteCount, bool AAppend) {
  // A positive count waits until that many bytes are buffered, running the raising disconnect
  // check after each receive that still leaves it short.
  if (AByteCount > 0) {
    while (FInputBuffer->Size() < AByteCount) {
      const std::int32_t n = ReadIntoInputBuffer(drReturn, IdTimeoutDefault, trRaise);
      if (n > 0 && FInputBuffer->Size() >= AByteCount) break;
      CheckForDisconnect(drRaise, bcEvenIfBuffered);
    }
    FInputBuffer->ExtractToBytes(VBuffer, AByteCount, AAppend);
  } else if (AByteCount < 0) {
    ReadIntoInputBuffer(drReturn, FReadTimeOut, trReturn);
    CheckForDisconnect(drRaise, bcEvenIfBuffered);
    FInputBuffer->ExtractToBytes(VBuffer, -1, AAppend);
  }
}

std::int64_t TIdIOHandler::ReadSizePrefix() {
  TIdBytes bytes;
  const std::int32_t width = FLargeStream ? 8 : 4;
  ReadBytes(bytes, width, false);
  std::uint64_t value = 0;
  // Big-endian, in four or eight bytes as FLargeStream sets. The four-byte form is read as a
  // signed int32: 00 00 01 00 gives 256, and FF FF FF FF gives -1.
  for (std::int32_t i = 0; i < width; ++i) value = (value << 8) | bytes[static_cast<std::size_t>(i)];
  if (FLargeStream) return static_cast<std::int64_t>(value);
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

void TIdIOHandler::ReadStream(TStream* AStream, std::int64_t AByteCount, bool AReadUntilDisconnect) {
  std::int64_t remaining = AByteCount;
  // A count of -1 without AReadUntilDisconnect means the size comes first on the wire. A negative
  // size read from there leads to reading until the close, as a negative count does.
  if (remaining == -1 && !AReadUntilDisconnect) remaining = ReadSizePrefix();
  if (remaining >= 0) {
    // Rejects a count that would carry the stream's position past the int64 maximum.
    if (AStream->Position() > std::numeric_limits<std::int64_t>::max() - remaining)
      throw EIdIOHandlerStreamDataTooLarge(RSDataTooLarge);
    // Room for what is announced, within reason: the announcement is the
    // peer's word, and the stream grows as the bytes actually arrive.
    if (auto* memory = dynamic_cast<TMemoryStream*>(AStream))
      memory->Reserve(static_cast<std::size_t>(AStream->Position() + std::min(remaining, kStreamReservation)));
  }
  const bool untilClose = AReadUntilDisconnect || remaining < 0;
  BeginWork(wmRead, untilClose ? 0 : remaining);
  std::exception_ptr failure;
  try {
    // Bytes already buffered go first: all of them when reading until the close, otherwise at most
    // remaining. Extracting them reports the work through the removal callback.
    if (!InputBufferIsEmpty()) {
      const std::int32_t take =
          untilClose ? FInputBuffer->Size() : ClampToInt32(std::min<std::int64_t>(remaining, FInputBuffer->Size()));
      FInputBuffer->ExtractToStream(AStream, take);
      if (!untilClose) remaining -= take;
    }
    const std::int32_t blockSize = std::max(FRecvBufferSize, 1);
    // Each receive goes straight from the socket into the stream's memory,
    // or for another stream into a block and on; the input buffer stays
    // empty meanwhile.
    auto* const memory = dynamic_cast<TMemoryStream*>(AStream);
    std::unique_ptr<std::uint8_t[]> block;
    for (;;) {
      const std::int32_t want = untilClose ? blockSize : ClampToInt32(std::min<std::int64_t>(remaining, blockSize));
      // Only a counted read stops here, once remaining reaches 0; a read until the close ends only
      // by an exception.
      if (want < 1) break;
      std::uint8_t* into;
      if (memory) {
        into = memory->PrepareWrite(static_cast<std::size_t>(want));
      } else {
        if (!block) block = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(blockSize));
        into = block.get();
      }
      // With trRaise a time-out raises, so n is never -1 here; a result of 0 leads to the raising
      // disconnect check.
      const std::int32_t n = ReceiveStep(drReturn, IdTimeoutDefault, trRaise, into, want);
      if (n > 0) {
        if (memory)
          memory->CommitWrite(static_cast<std::size_t>(n));
        else
          AStream->Write(block.get(), static_cast<std::size_t>(n));
        // Direct receives bypass the input buffer, so their work is reported here.
        DoWork(wmRead, n);
        if (!untilClose) remaining -= n;
      } else {
        CheckForDisconnect(drRaise, bcEvenIfBuffered);
      }
    }
  } catch (const EIdConnClosedGracefully&) {
    // The peer's close completes a read until the close; for a counted read it is a failure, held
    // like any other.
    if (!untilClose) failure = std::current_exception();
  } catch (...) {
    failure = std::current_exception();
  }
  // EndWork and the trim both run before any held failure is raised again. The trim drops whatever
  // the stream holds past the last byte written.
  EndWork(wmRead);
  if (AStream->Size() > AStream->Position()) AStream->SetSize(AStream->Position());
  if (failure) std::rethrow_exception(failure);
}

void TIdIOHandler::Discard(std::int64_t AByteCount) {
  if (AByteCount <= 0) return;
  BeginWork(wmRead, AByteCount);
  const auto endWork = OnScopeExit([&]() noexcept { EndWork(wmRead); });
  for (;;) {
    if (!InputBufferIsEmpty()) {
      const std::int32_t n = ClampToInt32(std::min<std::int64_t>(AByteCount, FInputBuffer->Size()));
      FInputBuffer->Remove(n);
      AByteCount -= n;
      if (AByteCount == 0) break;
    }
    if (ReadIntoInputBuffer(drReturn, IdTimeoutDefault, trRaise) <= 0) CheckForDisconnect(drRaise, bcEvenIfBuffered);
  }
}

void TIdIOHandler::DiscardAll() {
  BeginWork(wmRead);
  const auto endWork = OnScopeExit([&]() noexcept { EndWork(wmRead); });
  // The loop ends only by an exception; whichever it is, nothing read is kept.
  const auto clear = OnScopeExit([&]() noexcept { FInputBuffer->Clear(); });
  try {
    // Remove rather than Clear is used, so the bytes already buffered count as read work.
    FInputBuffer->Remove(FInputBuffer->Size());
    const std::int32_t blockSize = std::max(FRecvBufferSize, 1);
    // Received bytes land in this scratch block and are dropped, so the input buffer stays empty.
    const auto block = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(blockSize));
    for (;;) {
      const std::int32_t n = ReceiveStep(drReturn, IdTimeoutDefault, trRaise, block.get(), blockSize);
      if (n > 0)
        DoWork(wmRead, n);
      else
        CheckForDisconnect(drRaise, bcEvenIfBuffered);
    }
  } catch (const EIdConnClosedGracefully&) {
    // The peer's close ends the body.
  }
}

// Writing

void TIdIOHandler::Write(const TIdBytes& ABuffer, std::int32_t ALength, std::int32_t AOffset) {
  const std::int64_t available = static_cast<std::int64_t>(ABuffer.size()) - std::max(AOffset, 0);
  const std::int64_t count = ALength < 0 ? available : std::min<std::int64_t>(ALength, available);
  if (count <= 0) return;
  Write(ABuffer.data() + std::max(AOffset, 0), static_cast<std::int32_t>(count));
}

void TIdIOHandler::Write(const std::uint8_t* ABuffer, std::int32_t ALength) {
  if (ALength <= 0) return;
  // Between WriteBufferOpen and WriteBufferClose the bytes collect in the write buffer; otherwise
  // they are sent at once.
  if (FWriteBuffer) {
    FWriteBuffer->Write(ABuffer, ALength);
    FlushToThreshold();
  } else {
    WriteDirect(ABuffer, ALength);
  }
}

void TIdIOHandler::FlushToThreshold() {
  // A threshold of 0 or less holds the bytes until a flush or close. Example: with threshold 1000
  // and 2500 bytes buffered, two pieces of 1000 are sent and 500 stay.
  if (FWriteBufferThreshold > 0)
    while (FWriteBuffer && FWriteBuffer->Size() >= FWriteBufferThreshold) WriteBufferFlush(FWriteBufferThreshold);
}

void TIdIOHandler::Write(std::u16string_view AOut, const TIdTextEncoding* AByteEncoding) {
  // Empty text sends nothing here, while WriteLn with empty text still sends CR LF.
  if (AOut.empty()) return;
  WriteText(AOut, false, AByteEncoding);
}

void TIdIOHandler::WriteLn(const TIdTextEncoding* AEncoding) { Write(u"\r\n", AEncoding); }

void TIdIOHandler::WriteLn(std::u16string_view AOut, const TIdTextEncoding* AByteEncoding) {
  WriteText(AOut, true, AByteEncoding);
}

void TIdIOHandler::WriteText(std::u16string_view AText, bool ALineBreak, const TIdTextEncoding* AByteEncoding) {
  const TIdTextEncoding* codec = AByteEncoding ? AByteEncoding : FDefStringEncoding;
  constexpr std::u16string_view kLineBreak = u"\r\n";
  // Sizes are counted first so the bytes can be encoded once, straight into their destination; the
  // line break is counted with the same codec.
  const std::size_t textBytes = codec->GetByteCount(AText);
  const std::size_t total = textBytes + (ALineBreak ? codec->GetByteCount(kLineBreak) : 0);
  if (total == 0) return;
  if (total > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    throw EIdTooMuchDataInBuffer(RSTooMuchDataInBuffer);
  const auto length = static_cast<std::int32_t>(total);
  // The bytes are made where they go: in the write buffer, or for a direct
  // send in a small block here (a larger one is allocated).
  auto encode = [&](std::uint8_t* AOut) {
    codec->GetBytes(AText, AOut);
    if (ALineBreak) codec->GetBytes(kLineBreak, AOut + textBytes);
  };
  if (FWriteBuffer) {
    encode(FWriteBuffer->PrepareAppend(length));
    FWriteBuffer->CommitAppend(length);
    FlushToThreshold();
    return;
  }
  std::uint8_t small[512];
  if (total <= sizeof small) {
    encode(small);
    WriteDirect(small, length);
    return;
  }
  const auto large = std::make_unique_for_overwrite<std::uint8_t[]>(total);
  encode(large.get());
  WriteDirect(large.get(), length);
}

void TIdIOHandler::WriteSizePrefix(std::int64_t ASize) {
  const std::int32_t width = FLargeStream ? 8 : 4;
  std::uint8_t bytes[8];
  // Big-endian, like ReadSizePrefix: 256 in four bytes is 00 00 01 00. It goes through Write, so
  // it is buffered when write buffering is on.
  auto value = static_cast<std::uint64_t>(ASize);
  for (std::int32_t i = width - 1; i >= 0; --i) {
    bytes[i] = static_cast<std::uint8_t>(value & 0xFF);
    value >>= 8;
  }
  Write(bytes, width);
}

void TIdIOHandler::Write(TStream* AStream, std::int64_t ASize, bool AWriteByteCount) {
  // An ASize of 0 sends the whole stream, rewound to its start; a negative ASize sends the rest
  // from the current position, and a positive one sends that many bytes from there.
  if (ASize == 0) {
    AStream->SetPosition(0);
    ASize = AStream->Size();
  } else if (ASize < 0) {
    ASize = AStream->Size() - AStream->Position();
  }
  if (AWriteByteCount) {
    if (!FLargeStream && ASize > std::numeric_limits<std::int32_t>::max())
      throw EIdIOHandlerRequiresLargeStream(RSRequiresLargeStream);
    WriteSizePrefix(ASize);
  }
  BeginWork(wmWrite, ASize);
  const auto endWork = OnScopeExit([&]() noexcept { EndWork(wmWrite); });
  const std::int32_t blockSize = std::max(FSendBufferSize, 1);
  // A block of an in-memory stream is sent from where it lies, as it
  // would be read; another stream is read into a block first.
  auto* const memory = dynamic_cast<TMemoryStream*>(AStream);
  std::unique_ptr<std::uint8_t[]> block;
  if (!memory) block = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(blockSize));
  while (ASize > 0) {
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(ASize, blockSize));
    const std::uint8_t* got;
    std::size_t count;
    if (memory) {
      const std::int64_t at = memory->Position();
      // The memory stream's position is advanced by hand, as a Read would do; a position at or
      // past the end yields 0 bytes.
      count = at < memory->Size() ? std::min(want, static_cast<std::size_t>(memory->Size() - at)) : 0;
      got = memory->Memory() + at;
      memory->SetPosition(at + static_cast<std::int64_t>(count));
    } else {
      count = AStream->Read(block.get(), want);
      got = block.get();
    }
    // A stream that ends before ASize bytes have been sent raises here.
    if (count == 0) throw EIdNoDataToRead(RSNoDataToRead);
    Write(got, static_cast<std::int32_t>(count));
    ASize -= static_cast<std::int64_t>(count);
  }
}

void TIdIOHandler::WriteDirect(const TIdBytes& ABuffer, std::int32_t ALength, std::int32_t AOffset) {
  const std::int64_t available = static_cast<std::int64_t>(ABuffer.size()) - std::max(AOffset, 0);
  const std::int64_t count = ALength < 0 ? available : std::min<std::int64_t>(ALength, available);
  if (count <= 0) {
    CheckForDisconnect(drRaise, bcEvenIfBuffered);
    return;
  }
  WriteDirect(ABuffer.data() + std::max(AOffset, 0), static_cast<std::int32_t>(count));
}

void TIdIOHandler::WriteDirect(const std::uint8_t* ABuffer, std::int32_t ALength) {
  CheckForDisconnect(drRaise, bcEvenIfBuffered);
  std::int32_t sent = 0;
  while (sent < ALength) {
    const std::int32_t n = SendToSocket(ABuffer + sent, ALength - sent);
    // A send of 0 bytes marks the peer as closed, for the disconnect check that follows.
    if (n == 0) FClosedGracefully = true;
    CheckForDisconnect(drRaise, bcUnlessBuffered);
    DoWork(wmWrite, n);
    sent += n;
  }
}

// Write buffering

void TIdIOHandler::WriteBufferOpen(std::int32_t AThreshold) {
  // Reopening while buffering discards what was not yet flushed. Otherwise the idle buffer, with
  // its kept storage, is reused before a new one is made.
  if (FWriteBuffer)
    FWriteBuffer->Clear();
  else if (FIdleWriteBuffer)
    FWriteBuffer = std::move(FIdleWriteBuffer);  // emptied when it was put aside
  else
    FWriteBuffer = std::make_unique<TIdBuffer>();
  FWriteBufferThreshold = AThreshold;
}

void TIdIOHandler::WriteBufferClose() {
  const auto end = OnScopeExit([&]() noexcept { EndWriteBuffering(); });
  WriteBufferFlush(-1);
}

void TIdIOHandler::EndWriteBuffering() noexcept {
  if (!FWriteBuffer) return;
  // Buffering ends; the buffer and its storage wait, empty, for the next.
  FWriteBuffer->Clear();
  // Clear keeps storage up to 256 KiB, so the idle buffer spares a later WriteBufferOpen an
  // allocation.
  FIdleWriteBuffer = std::move(FWriteBuffer);
}

void TIdIOHandler::WriteBufferFlush(std::int32_t AByteCount) {
  if (!FWriteBuffer || FWriteBuffer->Size() == 0) return;
  // Taken out first: sending may close the handler, which empties the
  // buffer. Into storage kept for that, unless the piece is large.
  const std::int32_t count = AByteCount < 0 ? FWriteBuffer->Size() : AByteCount;
  constexpr std::int32_t kKeptFlushBytes = 64 * 1024;
  TIdBytes large;
  // Without AAppend, the extract overwrites the start of the kept vector, which may be longer from
  // an earlier flush. That is why count, not the vector's size, gives the amount sent.
  TIdBytes& bytes = count <= kKeptFlushBytes ? FFlushBytes : large;
  FWriteBuffer->ExtractToBytes(bytes, count, false);
  WriteDirect(bytes.data(), count);
}

void TIdIOHandler::WriteBufferClear() {
  if (FWriteBuffer) FWriteBuffer->Clear();
}

void TIdIOHandler::WriteBufferCancel() {
  // The buffer is emptied first, so the close that follows sends nothing and only ends buffering.
  WriteBufferClear();
  WriteBufferClose();
}

}  // namespace zorapi
