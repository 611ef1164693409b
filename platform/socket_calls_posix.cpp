/*
 * Holds the C library's socket functions as the default call table and lets a ScopedSocketCalls
 * swap in its own copy for its lifetime. The constructor installs the copy and keeps the table it
 * replaced; the destructor puts that one back.
 */
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/socket_calls.h"

namespace zorapi::platform {
namespace {

// ioctl is declared variadic, so this wrapper gives it the fixed int-pointer signature the table's
// entry needs.
int IoctlInt(int AFd, unsigned long ARequest, int* AValue) { return ::ioctl(AFd, ARequest, AValue); }

// A constructor cannot be stored as a function pointer, so this wrapper starts the thread for the
// table.
std::thread StartStdThread(std::function<void()> ABody) { return std::thread(std::move(ABody)); }

constinit const SocketCalls kSystemCalls = {
    .Socket = ::socket,
    .Bind = ::bind,
    .Connect = ::connect,
    .GetSockName = ::getsockname,
    .GetPeerName = ::getpeername,
    .GetSockOpt = ::getsockopt,
    .SetSockOpt = ::setsockopt,
    .Ioctl = IoctlInt,
    .Poll = ::poll,
    .Recv = ::recv,
    .Send = ::send,
    .Shutdown = ::shutdown,
    .Close = ::close,
    .GetAddrInfo = ::getaddrinfo,
    .FreeAddrInfo = ::freeaddrinfo,
    .EventFd = ::eventfd,
    .Write = ::write,
    .StartThread = StartStdThread,
};

}  // namespace

constinit std::atomic<const SocketCalls*> gInstalledSocketCalls{&kSystemCalls};

const SocketCalls& SystemSocketCalls() { return kSystemCalls; }

// FCalls is declared before FPrevious, so the copy is complete before its address is published by
// the exchange.
ScopedSocketCalls::ScopedSocketCalls(const SocketCalls& ACalls)
    : FCalls(ACalls), FPrevious(gInstalledSocketCalls.exchange(&FCalls, std::memory_order_acq_rel)) {}

// Nested instances must end in reverse order, or a destroyed object's table stays installed.
ScopedSocketCalls::~ScopedSocketCalls() { gInstalledSocketCalls.store(FPrevious, std::memory_order_release); }

}  // namespace zorapi::platform
