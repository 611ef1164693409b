// The counted functions, defined in the bench executable so that every call
// of them in the process comes here first: each one counts itself for the
// calling thread and the process, then calls the C library's own. No C
// library header that declares them is included here, so the definitions
// cannot clash with the library's declarations; the types are spelled out
// as the x86-64 and AArch64 Linux ABIs have them.
#include <dlfcn.h>
#include <stdarg.h>
#include <stddef.h>

#include "bench/call_tally.h"

namespace bench::tally {
namespace {

thread_local std::uint64_t tAllocations = 0;
thread_local std::uint64_t tCalls[kSysCallKinds] = {};
thread_local std::uint64_t tLogged = 0;
thread_local SysCall tLog[kLogLength] = {};
std::uint64_t gAllocations = 0;
std::uint64_t gCalls[kSysCallKinds] = {};

inline void CountAllocation() {
  ++tAllocations;
  __atomic_fetch_add(&gAllocations, 1, __ATOMIC_RELAXED);
}

inline void CountCall(SysCall ACall) {
  const auto k = static_cast<int>(ACall);
  ++tCalls[k];
  tLog[tLogged % kLogLength] = ACall;
  ++tLogged;
  __atomic_fetch_add(&gCalls[k], 1, __ATOMIC_RELAXED);
}

// The C library's definition of a function this file defines too.
template <class F>
F Next(const char* AName) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, AName));
}

}  // namespace

void ReadThread(std::uint64_t& VAllocations, std::uint64_t (&VCalls)[kSysCallKinds]) {
  VAllocations = tAllocations;
  for (int k = 0; k < kSysCallKinds; ++k) VCalls[k] = tCalls[k];
}

void ReadProcess(std::uint64_t& VAllocations, std::uint64_t (&VCalls)[kSysCallKinds]) {
  VAllocations = __atomic_load_n(&gAllocations, __ATOMIC_RELAXED);
  for (int k = 0; k < kSysCallKinds; ++k) VCalls[k] = __atomic_load_n(&gCalls[k], __ATOMIC_RELAXED);
}

bool LoggedCall(std::uint64_t ANth, SysCall& VCall) {
  if (ANth >= tLogged || tLogged - ANth > static_cast<std::uint64_t>(kLogLength)) return false;
  VCall = tLog[ANth % kLogLength];
  return true;
}

}  // namespace bench::tally

using bench::SysCall;
using bench::tally::CountAllocation;
using bench::tally::CountCall;
using bench::tally::Next;

// Exported whatever the build's default visibility, so that the libraries'
// calls reach these definitions.
#define ZB_PUBLIC __attribute__((visibility("default")))

// Allocation: glibc's own entry points behind its public names.
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);

ZB_PUBLIC void* malloc(size_t ASize) {
  CountAllocation();
  return __libc_malloc(ASize);
}

ZB_PUBLIC void* calloc(size_t ACount, size_t ASize) {
  CountAllocation();
  return __libc_calloc(ACount, ASize);
}

ZB_PUBLIC void* realloc(void* APointer, size_t ASize) {
  CountAllocation();
  return __libc_realloc(APointer, ASize);
}

ZB_PUBLIC void free(void* APointer) { __libc_free(APointer); }

ZB_PUBLIC void* memalign(size_t AAlignment, size_t ASize) {
  CountAllocation();
  return __libc_memalign(AAlignment, ASize);
}

ZB_PUBLIC void* aligned_alloc(size_t AAlignment, size_t ASize) {
  CountAllocation();
  return __libc_memalign(AAlignment, ASize);
}

ZB_PUBLIC int posix_memalign(void** VPointer, size_t AAlignment, size_t ASize) {
  if (AAlignment == 0 || (AAlignment & (AAlignment - 1)) != 0 || AAlignment % sizeof(void*) != 0) return 22;
  CountAllocation();
  void* p = __libc_memalign(AAlignment, ASize);
  if (p == nullptr) return 12;
  *VPointer = p;
  return 0;
}
}  // extern "C"

// Sockets and descriptors.
struct sockaddr;
struct msghdr;
struct iovec;
struct pollfd;
struct timespec;
struct timeval;
using socklen_t = unsigned int;
using nfds_t = unsigned long;
using ssize_t = long;

#define ZB_FORWARD(ret, name, params, args)                   \
  extern "C" ZB_PUBLIC ret name params {                      \
    CountCall(SysCall::name);                                 \
    static const auto next = Next<ret(*) params>(#name);      \
    return next args;                                         \
  }

ZB_FORWARD(int, socket, (int d, int t, int p), (d, t, p))
ZB_FORWARD(int, connect, (int fd, const sockaddr* a, socklen_t l), (fd, a, l))
ZB_FORWARD(int, bind, (int fd, const sockaddr* a, socklen_t l), (fd, a, l))
ZB_FORWARD(int, getsockname, (int fd, sockaddr* a, socklen_t* l), (fd, a, l))
ZB_FORWARD(int, getpeername, (int fd, sockaddr* a, socklen_t* l), (fd, a, l))
ZB_FORWARD(int, getsockopt, (int fd, int lv, int n, void* v, socklen_t* l), (fd, lv, n, v, l))
ZB_FORWARD(int, setsockopt, (int fd, int lv, int n, const void* v, socklen_t l), (fd, lv, n, v, l))
ZB_FORWARD(int, poll, (pollfd * f, nfds_t n, int t), (f, n, t))
ZB_FORWARD(int, ppoll, (pollfd * f, nfds_t n, const timespec* t, const void* m), (f, n, t, m))
ZB_FORWARD(int, select, (int n, void* r, void* w, void* e, timeval* t), (n, r, w, e, t))
ZB_FORWARD(ssize_t, send, (int fd, const void* b, size_t n, int f), (fd, b, n, f))
ZB_FORWARD(ssize_t, sendto, (int fd, const void* b, size_t n, int f, const sockaddr* a, socklen_t l),
           (fd, b, n, f, a, l))
ZB_FORWARD(ssize_t, sendmsg, (int fd, const msghdr* m, int f), (fd, m, f))
ZB_FORWARD(ssize_t, write, (int fd, const void* b, size_t n), (fd, b, n))
ZB_FORWARD(ssize_t, writev, (int fd, const iovec* v, int n), (fd, v, n))
ZB_FORWARD(ssize_t, recv, (int fd, void* b, size_t n, int f), (fd, b, n, f))
ZB_FORWARD(ssize_t, recvfrom, (int fd, void* b, size_t n, int f, sockaddr* a, socklen_t* l), (fd, b, n, f, a, l))
ZB_FORWARD(ssize_t, recvmsg, (int fd, msghdr* m, int f), (fd, m, f))
ZB_FORWARD(ssize_t, read, (int fd, void* b, size_t n), (fd, b, n))
ZB_FORWARD(int, shutdown, (int fd, int h), (fd, h))
ZB_FORWARD(int, close, (int fd), (fd))
ZB_FORWARD(int, eventfd, (unsigned int v, int f), (v, f))
ZB_FORWARD(int, pthread_create, (unsigned long* t, const void* a, void* (*f)(void*), void* arg), (t, a, f, arg))

// The two with variable arguments take one more word at most.
extern "C" ZB_PUBLIC int ioctl(int fd, unsigned long request, ...) {
  CountCall(SysCall::ioctl);
  va_list ap;
  va_start(ap, request);
  void* arg = va_arg(ap, void*);
  va_end(ap);
  static const auto next = Next<int (*)(int, unsigned long, void*)>("ioctl");
  return next(fd, request, arg);
}

namespace {

int ForwardFcntl(bool AWide, int fd, int cmd, void* arg) {
  CountCall(SysCall::fcntl);
  using Fcntl = int (*)(int, int, void*);
  static const auto plain = Next<Fcntl>("fcntl");
  static const auto wide = Next<Fcntl>("fcntl64");
  return (AWide && wide ? wide : plain)(fd, cmd, arg);
}

}  // namespace

extern "C" ZB_PUBLIC int fcntl(int fd, int cmd, ...) {
  va_list ap;
  va_start(ap, cmd);
  void* arg = va_arg(ap, void*);
  va_end(ap);
  return ForwardFcntl(false, fd, cmd, arg);
}

extern "C" ZB_PUBLIC int fcntl64(int fd, int cmd, ...) {
  va_list ap;
  va_start(ap, cmd);
  void* arg = va_arg(ap, void*);
  va_end(ap);
  return ForwardFcntl(true, fd, cmd, arg);
}
