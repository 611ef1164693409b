/*
 * Plays one side of an accepted test connection: Run sends each PeerScript step to a read, send or
 * socket-control method. All reads go through ReceiveOnce, which appends each piece to FUnread and
 * passes it to the observer. Read steps search FUnread and erase only what they consume, so bytes
 * past a step's end wait for the next step. Each step takes one deadline at its start, and a
 * failing step records its reason through Fail, which Run then reports.
 */
#include "support/peer_connection.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace zorapi::test {
namespace {

using Clock = std::chrono::steady_clock;

// A request head or body larger than these is refused, not buffered.
constexpr std::size_t kMaxHead = 64 * 1024;
constexpr long long kMaxBody = 64 * 1024 * 1024;

// Compares only the first APrefix.size() characters. Each is cast to unsigned char before tolower,
// so bytes above 127 are valid arguments.
bool StartsIgnoringCase(std::string_view AText, std::string_view APrefix) {
  if (AText.size() < APrefix.size()) return false;
  for (std::size_t i = 0; i < APrefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(AText[i])) != std::tolower(static_cast<unsigned char>(APrefix[i])))
      return false;
  return true;
}

}  // namespace

// Scans the head line by line and parses the first line whose name matches. strtoll skips the
// blanks after the colon, so "Content-Length: 12" gives 12, while "Content-Length: x" (no digits)
// or "-5" gives -1.
long long ContentLengthOf(std::string_view AHead) {
  constexpr std::string_view name = "content-length:";
  for (std::size_t at = 0; at < AHead.size();) {
    // The last line has no CRLF of its own: find returns npos, and the clamp ends the line at the
    // head's end.
    const std::size_t end = std::min(AHead.find("\r\n", at), AHead.size());
    const std::string_view line = AHead.substr(at, end - at);
    if (StartsIgnoringCase(line, name)) {
      const std::string value(line.substr(name.size()));
      char* stop = nullptr;
      const long long n = std::strtoll(value.c_str(), &stop, 10);
      return stop == value.c_str() || n < 0 ? -1 : n;
    }
    at = end + 2;
  }
  return 0;
}

PeerConnection::PeerConnection(PeerSocket ASocket, const StopSignal& AStop, std::chrono::milliseconds AStepTimeout,
                               PieceObserver AOnPiece)
    : FSocket(ASocket), FStop(AStop), FStepTimeout(AStepTimeout), FOnPiece(std::move(AOnPiece)) {}

PeerConnection::~PeerConnection() { Close(); }

Clock::time_point PeerConnection::StepDeadline() const { return Clock::now() + FStepTimeout; }

bool PeerConnection::Fail(std::string AWhy) {
  FFailure = std::move(AWhy);
  return false;
}

PeerConnection::Received PeerConnection::ReceiveOnce(Clock::time_point ADeadline) {
  // A deadline that has already passed becomes a zero wait. The platform waits turn that into
  // TimedOut (or Stopped) without blocking.
  const auto left = std::max(std::chrono::duration_cast<std::chrono::milliseconds>(ADeadline - Clock::now()),
                             std::chrono::milliseconds(0));
  switch (WaitReadable(FSocket, FStop, left)) {
    case Readiness::Stopped: return Received::Stopped;
    case Readiness::TimedOut: return Received::TimedOut;
    case Readiness::Readable: break;
  }
  char buffer[65536];
  const std::ptrdiff_t n = ReceiveSome(FSocket, buffer, sizeof buffer);
  // 0 (the other side closed) and -1 (a failed receive, such as a reset) both count as Closed.
  if (n <= 0) return Received::Closed;
  const std::string_view piece(buffer, static_cast<std::size_t>(n));
  FUnread.append(piece);
  // The observer sees each piece as it is received, before any step consumes it, so it also sees
  // delimiters and bytes that read steps erase.
  if (FOnPiece) FOnPiece(piece);
  return Received::Bytes;
}

bool PeerConnection::ReadUntil(std::string_view ADelimiter) {
  const auto deadline = StepDeadline();
  for (;;) {
    const std::size_t at = FUnread.find(ADelimiter);
    if (at != std::string::npos) {
      // Consumes through the delimiter: if FUnread is "abXYcd" and the delimiter is "XY", at is 2,
      // four bytes go, and "cd" stays for the next step.
      FUnread.erase(0, at + ADelimiter.size());
      return true;
    }
    if (ReceiveOnce(deadline) != Received::Bytes) return Fail("ReadUntil did not see its delimiter");
  }
}

bool PeerConnection::ReadCount(std::size_t ACount) {
  const auto deadline = StepDeadline();
  bool whole = true;
  while (FUnread.size() < ACount) {
    if (ReceiveOnce(deadline) != Received::Bytes) {
      whole = false;
      break;
    }
  }
  // Erases what it waited for even on a short read, so a failed ReadCount leaves FUnread empty.
  FUnread.erase(0, std::min(ACount, FUnread.size()));
  return whole || Fail("ReadCount got too few bytes");
}

bool PeerConnection::ReadRequest(std::string* VBody) {
  const auto deadline = StepDeadline();
  // True only when no leftover bytes were waiting; the first receive that brings bytes clears it.
  FNothingCame = FUnread.empty();
  std::size_t headEnd = std::string::npos;
  long long length = 0;
  for (;;) {
    if (headEnd == std::string::npos) {
      headEnd = FUnread.find("\r\n\r\n");
      if (headEnd != std::string::npos) {
        // Worked case: for "POST / HTTP/1.1", CRLF, "Content-Length: 3", CRLF, CRLF, the search
        // finds 34. The 34-byte head gives 3, headEnd becomes 38, and the request is whole once 41
        // bytes are buffered.
        length = ContentLengthOf(std::string_view(FUnread).substr(0, headEnd));
        if (length < 0 || length > kMaxBody) return Fail("bad Content-Length");
        headEnd += 4;
      } else if (FUnread.size() > kMaxHead) {
        return Fail("head too long");
      }
    }
    if (headEnd != std::string::npos && FUnread.size() >= headEnd + static_cast<std::size_t>(length)) {
      if (VBody) VBody->assign(FUnread, headEnd, static_cast<std::size_t>(length));
      FUnread.erase(0, headEnd + static_cast<std::size_t>(length));
      return true;
    }
    switch (ReceiveOnce(deadline)) {
      case Received::Bytes: FNothingCame = false; break;
      case Received::Closed: return Fail("closed before the request was whole");
      case Received::TimedOut:
      case Received::Stopped: return Fail("timed out or stopped");
    }
  }
}

bool PeerConnection::ReadUntilClose() {
  const auto deadline = StepDeadline();
  for (;;) {
    switch (ReceiveOnce(deadline)) {
      case Received::Bytes: continue;
      case Received::Closed: FUnread.clear(); return true;
      case Received::TimedOut:
      case Received::Stopped: FUnread.clear(); return Fail("ReadUntilClose timed out");
    }
  }
}

bool PeerConnection::Send(std::string_view ABytes, std::size_t APiece, std::chrono::milliseconds ADelay) {
  if (APiece == 0) return SendAll(FSocket, ABytes.data(), ABytes.size()) || Fail("Send failed");
  // Example: 10 bytes with piece 4 and delay 20 ms sends 4, waits, sends 4, waits, sends 2. A
  // raised stop ends the loop between pieces, and the step still returns true.
  for (std::size_t at = 0; at < ABytes.size() && !FStop.Raised(); at += APiece) {
    if (at > 0) SleepUnlessStopped(FStop, ADelay);
    const std::size_t n = std::min(APiece, ABytes.size() - at);
    if (!SendAll(FSocket, ABytes.data() + at, n)) return Fail("Send failed");
  }
  return true;
}

void PeerConnection::Sleep(std::chrono::milliseconds ADelay) { SleepUnlessStopped(FStop, ADelay); }

void PeerConnection::ShutdownWrite() { ShutdownSending(FSocket); }

void PeerConnection::Reset() {
  if (FSocket == NoSocket) return;
  ResetAndClose(FSocket);
  FSocket = NoSocket;
}

void PeerConnection::Close() {
  if (FSocket == NoSocket) return;
  CloseSocket(FSocket);
  FSocket = NoSocket;
}

void PeerConnection::LimitSendTime(std::chrono::milliseconds ALimit) { test::LimitSendTime(FSocket, ALimit); }

void PeerConnection::Run(const PeerScript& AScript, const std::function<void(const std::string&)>& AOnFailure,
                         const HoldRelease& AWaitForRelease) {
  for (const PeerScript::Step& step : AScript.Steps()) {
    // A Reset or Close step sets FSocket to NoSocket, so any steps after it are skipped, as they
    // are once the peer is stopped.
    if (FStop.Raised() || FSocket == NoSocket) break;
    bool done = true;
    switch (step.What) {
      case PeerScript::Kind::ReadUntil: done = ReadUntil(step.Bytes); break;
      case PeerScript::Kind::ReadCount: done = ReadCount(step.Count); break;
      case PeerScript::Kind::ReadRequest: done = ReadRequest(); break;
      case PeerScript::Kind::ReadUntilClose: done = ReadUntilClose(); break;
      case PeerScript::Kind::Send: done = Send(step.Bytes, step.Count, step.Delay); break;
      case PeerScript::Kind::Sleep: Sleep(step.Delay); break;
      case PeerScript::Kind::Hold:
        done = (AWaitForRelease && AWaitForRelease()) || Fail("Hold was not released");
        break;
      case PeerScript::Kind::ShutdownWrite: ShutdownWrite(); break;
      case PeerScript::Kind::Reset: Reset(); break;
      case PeerScript::Kind::Close: Close(); break;
    }
    if (!done) AOnFailure(FFailure);
  }
  // Closes whatever the steps left open; Close does nothing when a Reset or Close step already
  // ran.
  Close();
}

}  // namespace zorapi::test
