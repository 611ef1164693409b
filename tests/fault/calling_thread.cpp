#include "fault/calling_thread.h"

#include <utility>

namespace zorapi::fault {

CallingThread::CallingThread(Call ACall) : FCall(std::move(ACall)), FThread([this] { Serve(); }) {}

CallingThread::~CallingThread() {
  {
    std::lock_guard lock(FLock);
    FStop = true;
  }
  FChanged.notify_all();
  FThread.join();
}

Outcome CallingThread::Run() {
  std::unique_lock lock(FLock);
  FRequested = true;
  FChanged.notify_all();
  FChanged.wait(lock, [this] { return !FRequested; });
  return FOutcome;
}

void CallingThread::Serve() {
  std::unique_lock lock(FLock);
  for (;;) {
    FChanged.wait(lock, [this] { return FRequested || FStop; });
    if (FStop) return;
    lock.unlock();
    const Outcome outcome = FCall();
    lock.lock();
    FOutcome = outcome;
    FRequested = false;
    FChanged.notify_all();
  }
}

}  // namespace zorapi::fault
