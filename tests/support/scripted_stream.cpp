/*
 * Stands in for the socket under a transport I/O handler with scripted replies. Each Open adds a
 * connection record and resets FTaken. Receives hand out Script()'s bytes from FTaken on, then act
 * on its End (close, reset or hold). Sends are recorded on the latest connection. Every Connect,
 * Receive and Send first passes through Operation, which counts it and fires any fault armed for
 * it.
 */
#include "support/scripted_stream.h"

#include <algorithm>
#include <cstring>

#include "transport/stack.h"
#include "transport/transport_exceptions.h"
#include "transport/transport_messages.h"

namespace zorapi::test {

ScriptedStream::ScriptedStream(TComponent* AOwner, std::vector<StreamReply> AReplies)
    : TIdIOHandler(AOwner), FReplies(std::move(AReplies)) {}

void ScriptedStream::FailNth(StreamOp AOp, int ANth, std::function<void()> ARaise) {
  FFaults.push_back({AOp, ANth, std::move(ARaise)});
}

void ScriptedStream::FailNthOperation(int ANth, std::function<void()> ARaise) {
  FFaults.push_back({std::nullopt, ANth, std::move(ARaise)});
}

bool ScriptedStream::AllFailed() const {
  return std::all_of(FFaults.begin(), FFaults.end(), [](const Fault& f) { return f.Left <= 0; });
}

void ScriptedStream::Operation(StreamOp AOp) {
  ++FCounts[static_cast<int>(AOp)];
  for (Fault& f : FFaults) {
    if (f.Left <= 0 || (f.Op && *f.Op != AOp)) continue;
    // A fault counts down only on matching operations (any operation when Op is empty) and fires
    // on the one that brings it to zero. Spent faults, at 0 or below, are skipped.
    if (--f.Left == 0) f.Raise();
  }
}

void ScriptedStream::Open() {
  TIdIOHandler::Open();
  Operation(StreamOp::Connect);
  // Operation runs before this check and before the record is pushed, so a fault raised on Connect
  // leaves no connection behind. Once every reply has had its connection, further opens raise
  // socket error 10061.
  if (FConnections.size() >= FReplies.size()) GSocketStack()->RaiseSocketError(10061);
  FConnections.push_back({FHost, FPort, {}, {}, {}, false});
  FTaken = 0;
  FOpen = true;
}

void ScriptedStream::Close() {
  if (FOpen) {
    FOpen = false;
    // Guarded by FOpen, so a second Close neither marks the record again nor calls back() when no
    // connection was ever opened.
    FConnections.back().ClosedByClient = true;
  }
  TIdIOHandler::Close();
}

bool ScriptedStream::Connected() {
  // As a socket handler does: takes in, without waiting, what has come.
  ReadIntoInputBuffer(drReturn, 0, trReturn);
  return (FOpen && TIdIOHandler::Connected()) || !InputBufferIsEmpty();
}

void ScriptedStream::CheckForDisconnect(TIdDisconnectReaction AIfDisconnected, TIdBufferCheck ABufferCheck) {
  bool disconnected = !FOpen;
  if (FClosedGracefully) {
    disconnected = true;
    if (FOpen) Close();
  }
  // With drRaise, a disconnect throws only when nothing is buffered, unless bcEvenIfBuffered asks
  // to throw anyway.
  if (disconnected && (InputBufferIsEmpty() || ABufferCheck == bcEvenIfBuffered) && AIfDisconnected == drRaise)
    throw EIdConnClosedGracefully(RSConnectionClosedGracefully);
}

bool ScriptedStream::Readable(std::int32_t AMSec) {
  if (!FOpen) throw EIdConnClosedGracefully(RSConnectionClosedGracefully);
  if (FTaken < Script().Bytes.size() || Script().End != StreamEnd::Hold) return true;
  // Nothing will come: the same as a receive that waits for it.
  if (AMSec == IdTimeoutInfinite) throw StreamStalled();
  if (AMSec > 0) FWaits.push_back(AMSec);
  return false;
}

std::int32_t ScriptedStream::ReceiveFromSocket(void* ABuffer, std::int32_t ALength) {
  return ReceiveFromSocketWithin(ABuffer, ALength, IdTimeoutInfinite);
}

std::int32_t ScriptedStream::ReceiveFromSocketWithin(void* ABuffer, std::int32_t ALength, std::int32_t ATimeout) {
  Operation(StreamOp::Receive);
  const StreamReply& script = Script();
  if (FTaken < script.Bytes.size()) {
    std::size_t n = std::min(static_cast<std::size_t>(ALength), script.Bytes.size() - FTaken);
    // Piece caps each receive: 10 bytes with Piece 4 and a large buffer come out as 4, 4 and 2.
    if (script.Piece > 0) n = std::min(n, script.Piece);
    std::memcpy(ABuffer, script.Bytes.data() + FTaken, n);
    FTaken += n;
    return static_cast<std::int32_t>(n);
  }
  switch (script.End) {
    case StreamEnd::Close:
      return 0;
    case StreamEnd::Reset:
      GSocketStack()->RaiseSocketError(10054);
    case StreamEnd::Hold:
      break;
  }
  if (ATimeout == IdTimeoutInfinite) throw StreamStalled();
  if (ATimeout > 0) FWaits.push_back(ATimeout);
  return -1;
}

std::int32_t ScriptedStream::SendToSocket(const std::uint8_t* ABuffer, std::int32_t ALength) {
  Operation(StreamOp::Send);
  if (!FOpen) throw std::logic_error("a send without a connection");
  StreamConnection& c = FConnections.back();
  c.Received.append(reinterpret_cast<const char*>(ABuffer), static_cast<std::size_t>(ALength));
  c.Sends.push_back(ALength);
  c.Held.push_back(MoreFollows());
  return ALength;
}

std::function<void()> SocketError(int ACode) {
  return [ACode] { GSocketStack()->RaiseSocketError(ACode); };
}

}  // namespace zorapi::test
