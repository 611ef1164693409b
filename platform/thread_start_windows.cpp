/*
 * Starts the library's own threads directly as std::thread objects that run the given body.
 */
#include "platform/thread_start.h"

namespace zorapi::platform {

std::thread StartThread(std::function<void()> ABody) { return std::thread(std::move(ABody)); }

}  // namespace zorapi::platform
