/*
 * Gives --max-time a timer thread that waits on FStopped until the deadline or until Stop sets
 * FStop, and runs the expiry callback only if the deadline came first.
 */
#include "watchdog.h"

namespace zorapi::cli {

Watchdog::Watchdog(std::optional<double> ASeconds, std::function<void()> AOnExpiry) {
  if (!ASeconds) return;
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(*ASeconds));
  FThread = std::thread([this, deadline, onExpiry = std::move(AOnExpiry)] {
    std::unique_lock<std::mutex> lock(FLock);
    // The predicate also catches a Stop that came before the wait began.
    if (!FStopped.wait_until(lock, deadline, [this] { return FStop; })) onExpiry();
  });
}

Watchdog::~Watchdog() { Stop(); }

void Watchdog::Stop() {
  {
    const std::lock_guard<std::mutex> lock(FLock);
    FStop = true;
  }
  FStopped.notify_all();
  if (FThread.joinable()) FThread.join();
}

}  // namespace zorapi::cli
