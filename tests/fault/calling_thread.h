// A thread that makes calls on request, for calls that must come from a
// thread of their own (the first call of a host thread). Asking for a call
// and waiting for it allocates nothing.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include "fault/torture.h"

namespace zorapi::fault {

class CallingThread {
 public:
  // Starts the thread, which then waits for requests.
  explicit CallingThread(Call ACall);
  // Ends the thread; its thread-local objects are destroyed as it ends.
  ~CallingThread();
  CallingThread(const CallingThread&) = delete;
  CallingThread& operator=(const CallingThread&) = delete;

  // Makes the call on the thread and waits for its outcome.
  Outcome Run();

 private:
  void Serve();

  const Call FCall;
  std::mutex FLock;
  std::condition_variable FChanged;
  bool FRequested = false;
  bool FStop = false;
  Outcome FOutcome = Outcome::Wrong;
  std::thread FThread;  // last: started once the rest is ready
};

}  // namespace zorapi::fault
