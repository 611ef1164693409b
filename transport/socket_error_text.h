// The worded text of each Windows Sockets error number, for the messages
// of socket errors.
#pragma once

#include <string>

namespace zorapi {

// The table text of an error number, empty for a number not in it.
std::u16string SocketErrorText(int AErr);

}  // namespace zorapi
