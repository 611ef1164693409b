/*
 * Counts every allocation of the process and can fail a chosen one by replacing the global
 * operator new and delete and, on glibc builds without a sanitizer, malloc and its family. Every
 * entry point goes through Admit before it allocates and through Made or Freed after, so one set
 * of atomics holds the running number, the balance of blocks and whether a failure was injected.
 * StartCounting resets and arms that state, StopCounting disarms it, and ResumeCounting counts
 * again without a reset. Raw blocks always come from a lower allocator that is not itself counted,
 * so no allocation is admitted twice.
 */
#include "fault/failing_allocator.h"

#include <errno.h>
#if defined(_WIN32)
#include <malloc.h>  // _aligned_malloc
#endif

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

// Whether malloc and its family are replaced here too: not where a
// sanitizer keeps them, nor on Windows.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(_WIN32)
#define ZORAPI_FAULT_C_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
// Clang reports its sanitizers only through __has_feature, and memory_sanitizer is checked only
// here.
#define ZORAPI_FAULT_C_ALLOCATIONS 0
#endif
#endif
#ifndef ZORAPI_FAULT_C_ALLOCATIONS
#define ZORAPI_FAULT_C_ALLOCATIONS 1
#endif

#if ZORAPI_FAULT_C_ALLOCATIONS
// glibc's own allocator, under the names it exports for allocators that
// stand in front of it.
extern "C" {
// Declared by hand because no header declares them. Calling malloc from inside the replacements
// would re-enter Admit and count the same block twice.
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void __libc_free(void*);
void* __libc_memalign(std::size_t, std::size_t);
void* __libc_valloc(std::size_t);
void* __libc_pvalloc(std::size_t);
}
#endif

namespace zorapi::fault {
namespace {

// All constant-initialised: the first allocation of the process may come
// before any dynamic initialisation.
constinit std::atomic<bool> gCounting{false};
// The number given to the latest admitted allocation, counting from 1.
constinit std::atomic<std::uint64_t> gMade{0};
// Signed because a block made before counting started but freed during it lowers the balance,
// which can then go below zero.
constinit std::atomic<std::int64_t> gLeft{0};
// Zero means no allocation is armed to fail.
constinit std::atomic<std::uint64_t> gFailAt{0};
constinit std::atomic<bool> gFailOnward{false};
constinit std::atomic<bool> gFailed{false};
// Per thread, so excluding one thread leaves every other thread counted.
constinit thread_local bool tExcluded = false;

// Counts an allocation about to be made; false when it is to fail.
bool Admit() {
  // The acquire load pairs with the release store in StartCounting, so a thread that sees counting
  // switched on also sees the counters that were reset before it.
  if (!gCounting.load(std::memory_order_acquire) || tExcluded) return true;
  // The increment and its result are one atomic step, so two threads never get the same number.
  const std::uint64_t n = gMade.fetch_add(1) + 1;
  const std::uint64_t failAt = gFailAt.load();
  // With failAt 3: allocations 1 and 2 pass and 3 fails. With Once, 4 and later pass again; with
  // Onward, 3 and every later one fail.
  if (failAt == 0 || n < failAt || (n > failAt && !gFailOnward.load())) return true;
  gFailed.store(true);
  return false;
}

// A null result is a failed allocation and adds nothing to the balance.
void Made(const void* p) {
  if (p && gCounting.load(std::memory_order_acquire) && !tExcluded) gLeft.fetch_add(1);
}

void Freed(const void* p) {
  if (p && gCounting.load(std::memory_order_acquire) && !tExcluded) gLeft.fetch_sub(1);
}

#if defined(_WIN32)
void* RawMalloc(std::size_t n) { return std::malloc(n); }
// _aligned_malloc takes the size first, and its blocks must go back through _aligned_free, not
// free.
void* RawAligned(std::size_t align, std::size_t n) { return _aligned_malloc(n, align); }
void RawFree(void* p) { std::free(p); }
void RawAlignedFree(void* p) { _aligned_free(p); }
#elif !ZORAPI_FAULT_C_ALLOCATIONS
void* RawMalloc(std::size_t n) { return std::malloc(n); }
// std::aligned_alloc needs a size that is a whole multiple of the alignment, so the size is
// rounded up; align 16 and n 20 give 32.
void* RawAligned(std::size_t align, std::size_t n) { return std::aligned_alloc(align, (n + align - 1) / align * align); }
void RawFree(void* p) { std::free(p); }
void RawAlignedFree(void* p) { std::free(p); }
#else
void* RawMalloc(std::size_t n) { return __libc_malloc(n); }
void* RawAligned(std::size_t align, std::size_t n) { return __libc_memalign(align, n); }
void RawFree(void* p) { __libc_free(p); }
void RawAlignedFree(void* p) { __libc_free(p); }
#endif

void* NewBlock(std::size_t n) {
  if (!Admit()) return nullptr;
  // A request of zero bytes asks for one, so the result is never null unless allocation fails;
  // operator new must return a distinct non-null block even for zero bytes.
  void* p = RawMalloc(n ? n : 1);
  Made(p);
  return p;
}

void* NewAlignedBlock(std::size_t n, std::align_val_t align) {
  if (!Admit()) return nullptr;
  void* p = RawAligned(static_cast<std::size_t>(align), n ? n : 1);
  Made(p);
  return p;
}

void DeleteBlock(void* p) {
  Freed(p);
  RawFree(p);
}

void DeleteAlignedBlock(void* p) {
  Freed(p);
  RawAlignedFree(p);
}

}  // namespace

bool CountsCAllocations() { return ZORAPI_FAULT_C_ALLOCATIONS != 0; }

void ExcludeThisThread() { tExcluded = true; }

void StartCounting(std::uint64_t AFailAt, FailureKind AKind) {
  // Counting is switched off first, so another thread never counts against counters that are only
  // partly reset.
  gCounting.store(false);
  gFailOnward.store(AKind == FailureKind::Onward);
  gMade.store(0);
  gLeft.store(0);
  gFailed.store(false);
  gFailAt.store(AFailAt);
  // The release store publishes every reset above to threads that load gCounting with acquire.
  gCounting.store(true, std::memory_order_release);
}

void StopCounting() {
  gCounting.store(false, std::memory_order_release);
  // The failure is disarmed here, so a stretch later resumed counts but fails nothing. The counts
  // and gFailed stay readable.
  gFailAt.store(0);
}

// gMade, gLeft and gFailed go on from where StopCounting left them.
void ResumeCounting() { gCounting.store(true, std::memory_order_release); }

std::uint64_t AllocationsMade() { return gMade.load(); }
std::int64_t AllocationsLeft() { return gLeft.load(); }
bool FailureInjected() { return gFailed.load(); }

}  // namespace zorapi::fault

using zorapi::fault::DeleteAlignedBlock;
using zorapi::fault::DeleteBlock;
using zorapi::fault::NewAlignedBlock;
using zorapi::fault::NewBlock;

// A null block, whether injected or real, becomes std::bad_alloc as the throwing forms require.
void* operator new(std::size_t n) {
  if (void* p = NewBlock(n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
  if (void* p = NewBlock(n)) return p;
  throw std::bad_alloc();
}
// The nothrow forms hand a failure back as null.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return NewBlock(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return NewBlock(n); }
void* operator new(std::size_t n, std::align_val_t a) {
  if (void* p = NewAlignedBlock(n, a)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n, std::align_val_t a) {
  if (void* p = NewAlignedBlock(n, a)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return NewAlignedBlock(n, a);
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return NewAlignedBlock(n, a);
}

// Every unaligned delete, sized or nothrow, ends in the same raw free, so the balance falls by one
// whatever form releases a block.
void operator delete(void* p) noexcept { DeleteBlock(p); }
void operator delete[](void* p) noexcept { DeleteBlock(p); }
void operator delete(void* p, std::size_t) noexcept { DeleteBlock(p); }
void operator delete[](void* p, std::size_t) noexcept { DeleteBlock(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { DeleteBlock(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { DeleteBlock(p); }
// Aligned blocks must go back through the aligned free, which differs from the plain one on
// Windows.
void operator delete(void* p, std::align_val_t) noexcept { DeleteAlignedBlock(p); }
void operator delete[](void* p, std::align_val_t) noexcept { DeleteAlignedBlock(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { DeleteAlignedBlock(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { DeleteAlignedBlock(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { DeleteAlignedBlock(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { DeleteAlignedBlock(p); }

#if ZORAPI_FAULT_C_ALLOCATIONS
// The C allocation functions, for what the library allocates through them
// (its memory stream) and what the C library allocates on its behalf (name
// lookup, code-page conversion, threads). A failure is a null result with
// ENOMEM, as the C library's own.
#pragma GCC visibility push(default)
extern "C" {

void* malloc(std::size_t n) noexcept {
  if (!zorapi::fault::Admit()) {
    errno = ENOMEM;
    return nullptr;
  }
  void* p = __libc_malloc(n);
  zorapi::fault::Made(p);
  return p;
}

void* calloc(std::size_t count, std::size_t size) noexcept {
  if (!zorapi::fault::Admit()) {
    errno = ENOMEM;
    return nullptr;
  }
  void* p = __libc_calloc(count, size);
  zorapi::fault::Made(p);
  return p;
}

void* realloc(void* p, std::size_t n) noexcept {
  if (!p) return malloc(n);
  // Freed runs before the call, while p is still the block it names.
  if (n == 0) {  // frees p, as glibc's does
    zorapi::fault::Freed(p);
    return __libc_realloc(p, 0);
  }
  // A successful realloc frees one block and makes another, so the balance stays unchanged and
  // only the admission is counted.
  if (!zorapi::fault::Admit()) {
    errno = ENOMEM;
    return nullptr;  // p stays as it was
  }
  return __libc_realloc(p, n);
}

void free(void* p) noexcept {
  zorapi::fault::Freed(p);
  __libc_free(p);
}

int posix_memalign(void** out, std::size_t align, std::size_t n) noexcept {
  // An alignment below pointer size or not a power of two is refused with EINVAL before it is
  // counted.
  if (align < sizeof(void*) || (align & (align - 1)) != 0) return EINVAL;
  // posix_memalign reports failure through its return value and leaves errno and *out untouched.
  if (!zorapi::fault::Admit()) return ENOMEM;
  void* p = __libc_memalign(align, n);
  if (!p) return ENOMEM;
  zorapi::fault::Made(p);
  *out = p;
  return 0;
}

void* aligned_alloc(std::size_t align, std::size_t n) noexcept {
  if (!zorapi::fault::Admit()) {
    errno = ENOMEM;
    return nullptr;
  }
  void* p = __libc_memalign(align, n);
  zorapi::fault::Made(p);
  return p;
}

// Forwarded so that it is counted once, through aligned_alloc.
void* memalign(std::size_t align, std::size_t n) noexcept { return aligned_alloc(align, n); }

void* valloc(std::size_t n) noexcept {
  if (!zorapi::fault::Admit()) {
    errno = ENOMEM;
    return nullptr;
  }
  void* p = __libc_valloc(n);
  zorapi::fault::Made(p);
  return p;
}

void* pvalloc(std::size_t n) noexcept {
  if (!zorapi::fault::Admit()) {
    errno = ENOMEM;
    return nullptr;
  }
  void* p = __libc_pvalloc(n);
  zorapi::fault::Made(p);
  return p;
}

}  // extern "C"
#pragma GCC visibility pop
#endif
