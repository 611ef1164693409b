// --max-time: the operation has no overall deadline of its own, so a
// thread of the tool keeps the time and, when it passes before the call has
// ended, reports it and ends the process at once. A command-line tool may
// stop this way; nothing of the call needs to be undone.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace zorapi::cli {

class Watchdog {
 public:
  // Without a limit, nothing happens. With one, AOnExpiry runs on the
  // watchdog's thread when the limit passes before Stop; it must not
  // return (it ends the process).
  Watchdog(std::optional<double> ASeconds, std::function<void()> AOnExpiry);
  ~Watchdog();
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  // The call has ended in time.
  void Stop();

 private:
  std::mutex FLock;
  std::condition_variable FStopped;
  bool FStop = false;
  std::thread FThread;
};

}  // namespace zorapi::cli
