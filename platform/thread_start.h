// Starting a thread of the library's own (the worker of a timed connect).
// A failure is std::system_error, as with std::thread.
#pragma once

#include <functional>
#include <thread>

namespace zorapi::platform {

std::thread StartThread(std::function<void()> ABody);

}  // namespace zorapi::platform
