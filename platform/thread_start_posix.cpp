#include "platform/socket_calls.h"
#include "platform/thread_start.h"

namespace zorapi::platform {

// Through the socket calls, where a test can make it fail.
std::thread StartThread(std::function<void()> ABody) { return Calls().StartThread(std::move(ABody)); }

}  // namespace zorapi::platform
