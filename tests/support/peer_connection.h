// One accepted connection as the test peers serve it. Each step waits at
// most the step time-out and ends early once the peer is stopped; every
// piece a receive returns is passed to the peer's observer, in order. The
// bytes a read step has consumed are gone for the next read step; what a
// step received past its end stays for the next.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "support/peer_script.h"
#include "support/peer_socket.h"

namespace zorapi::test {

class PeerConnection {
 public:
  using PieceObserver = std::function<void(std::string_view APiece)>;

  PeerConnection(PeerSocket ASocket, const StopSignal& AStop, std::chrono::milliseconds AStepTimeout,
                 PieceObserver AOnPiece = {});
  // Closes the socket unless a step has.
  ~PeerConnection();
  PeerConnection(const PeerConnection&) = delete;
  PeerConnection& operator=(const PeerConnection&) = delete;

  // Waits for a Hold step to be released; false when it was not.
  using HoldRelease = std::function<bool()>;

  // Runs the steps of AScript in order. A step that fails reports why
  // through AOnFailure, and the script goes on with the next step.
  void Run(const PeerScript& AScript, const std::function<void(const std::string&)>& AOnFailure,
           const HoldRelease& AWaitForRelease = {});

  // The steps; false (with Failure() telling why) when the step failed.
  bool ReadUntil(std::string_view ADelimiter);
  bool ReadCount(std::size_t ACount);
  // One HTTP request: the head up to its empty line, then "Content-Length"
  // bytes of body, which go to VBody when given.
  bool ReadRequest(std::string* VBody = nullptr);
  bool ReadUntilClose();
  bool Send(std::string_view ABytes, std::size_t APiece = 0, std::chrono::milliseconds ADelay = 0ms);
  void Sleep(std::chrono::milliseconds ADelay);
  void ShutdownWrite();
  void Reset();
  void Close();

  // A send that makes no progress for ALimit fails.
  void LimitSendTime(std::chrono::milliseconds ALimit);
  const std::string& Failure() const { return FFailure; }
  // After a failed ReadRequest: whether no byte of the request had come.
  bool NothingCame() const { return FNothingCame; }

 private:
  enum class Received { Bytes, Closed, TimedOut, Stopped };
  // One receive, waiting at most until ADeadline.
  Received ReceiveOnce(std::chrono::steady_clock::time_point ADeadline);
  std::chrono::steady_clock::time_point StepDeadline() const;
  bool Fail(std::string AWhy);

  PeerSocket FSocket;
  const StopSignal& FStop;
  std::chrono::milliseconds FStepTimeout;
  PieceObserver FOnPiece;
  std::string FUnread;  // received, not yet consumed by a read step
  std::string FFailure;
  bool FNothingCame = false;
};

// The value of "Content-Length" in a request head (its lines up to the
// empty line), 0 without one; -1 when it is not a number.
long long ContentLengthOf(std::string_view AHead);

}  // namespace zorapi::test
