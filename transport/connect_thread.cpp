/*
 * Runs one socket connect on its own thread and hands the outcome back as values rather than as an
 * exception. Execute passes the connect through RecordFailure, stores the error number and
 * message, and then sets Terminated under FLock, which wakes WaitForTerminated.
 * RaiseRecordedFailure turns those values back into an exception on the caller's side.
 */
#include "transport/connect_thread.h"

#include <new>

#include "core/utf8.h"
#include "platform/thread_start.h"
#include "transport/socket_handle.h"
#include "transport/transport_exceptions.h"

namespace zorapi {

TIdConnectThread::TIdConnectThread(TIdSocketHandle* ABinding)
    : FBinding(ABinding), FThread(platform::StartThread([this] { Execute(); })) {}

TIdConnectThread::~TIdConnectThread() {
  FAbort.Abandon();
  WaitFor();
}

void TIdConnectThread::RecordFailure(const std::function<void()>& AStep, std::int32_t& VLastSocketError,
                                     std::u16string& VExceptionMessage) noexcept {
  // These are cleared first, so a step that succeeds leaves 0 and an empty message.
  VLastSocketError = 0;
  VExceptionMessage.clear();
  try {
    try {
      AStep();
    } catch (const EIdSocketError& e) {
      VExceptionMessage = e.Message();
      VLastSocketError = e.LastError();
    } catch (const Exception& e) {
      VExceptionMessage = e.Message();
    } catch (const std::exception& e) {
      const std::string what = e.what();
      VExceptionMessage = DecodeUtf8Lenient(reinterpret_cast<const std::uint8_t*>(what.data()), what.size());
      if (VExceptionMessage.empty()) VExceptionMessage = u"Connect failed.";
    } catch (...) {
      VExceptionMessage = u"Connect failed.";
    }
  } catch (...) {
    // Copying the message needed memory there was none of.
    VExceptionMessage.clear();
    VLastSocketError = kFailureNotRecorded;
  }
}

void TIdConnectThread::RaiseRecordedFailure(std::int32_t ALastSocketError, const std::u16string& AExceptionMessage) {
  // This is checked before the empty message, because this case also leaves the message empty.
  if (ALastSocketError == kFailureNotRecorded) throw std::bad_alloc();
  if (AExceptionMessage.empty()) return;
  if (ALastSocketError != 0) throw EIdSocketError(ALastSocketError, AExceptionMessage);
  throw EIdConnectException(AExceptionMessage);
}

void TIdConnectThread::Execute() {
  std::int32_t error = 0;
  std::u16string message;
  RecordFailure([this] { FBinding->Connect(&FAbort); }, error, message);
  // The errors of a socket closed under a connect that was given up are
  // nothing to report; for any other attempt they are its failure.
  const bool closedUnder = error == platform::Id_WSAEBADF || error == platform::Id_WSAENOTSOCK;
  // A given-up connect whose socket was closed under it keeps the success values, 0 and empty.
  if (!closedUnder || !FAbort.Abandoned()) {
    FLastSocketError = error;
    FExceptionMessage = std::move(message);
  }
  // The results are stored before Terminated is set under FLock, so a reader that sees Terminated
  // through the lock also sees them.
  SetTerminated();
}

void TIdConnectThread::SetTerminated() {
  {
    std::lock_guard lock(FLock);
    FTerminated = true;
  }
  FChanged.notify_all();
}

bool TIdConnectThread::Terminated() {
  std::lock_guard lock(FLock);
  return FTerminated;
}

// Terminated is set here at once, before the worker's connect has ended, so after this call it
// does not show that the results are stored.
void TIdConnectThread::Terminate() {
  SetTerminated();
  FAbort.Abandon();
}

bool TIdConnectThread::WaitForTerminated(std::chrono::milliseconds AMSec) {
  std::unique_lock lock(FLock);
  return FChanged.wait_for(lock, AMSec, [this] { return FTerminated; });
}

void TIdConnectThread::WaitFor() {
  // The joinable check lets WaitFor be called before the destructor makes its own call.
  if (FThread.joinable()) FThread.join();
}

}  // namespace zorapi
