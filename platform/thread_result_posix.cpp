// The results live under a thread key of the threading library, not in a
// thread_local object: for a library loaded at run time the C library
// allocates a thread's thread_local storage on its first use in that
// thread, and registers the destructor of such an object there too, and it
// ends the process when either allocation fails ("cannot allocate memory
// for thread-local data", "failed to register TLS destructor"). A host
// thread's first call with memory short would end the host; with a key
// that call fails like any other.
//
// The key's destructor frees a thread's results when the thread ends. The
// key is deleted when the library is unloaded, so that no code of it runs
// for threads that end later; their results are left to the process.
#include <pthread.h>

#include <array>
#include <memory>
#include <system_error>

#include "platform/thread_result.h"

namespace zorapi::platform {
namespace {

using TResults = std::array<std::u16string, ThreadResultSlots>;

void FreeResults(void* AResults) { delete static_cast<TResults*>(AResults); }

class TResultsKey {
 public:
  TResultsKey() {
    if (const int error = pthread_key_create(&FKey, &FreeResults)) throw std::system_error(error, std::generic_category());
  }
  ~TResultsKey() { pthread_key_delete(FKey); }
  TResultsKey(const TResultsKey&) = delete;
  TResultsKey& operator=(const TResultsKey&) = delete;
  pthread_key_t Get() const { return FKey; }

 private:
  pthread_key_t FKey{};
};

}  // namespace

std::u16string& ThreadResult(int ASlot) {
  static const TResultsKey key;  // a failure here is tried again by the next call
  auto* results = static_cast<TResults*>(pthread_getspecific(key.Get()));
  if (!results) {
    auto made = std::make_unique<TResults>();
    if (const int error = pthread_setspecific(key.Get(), made.get()))
      throw std::system_error(error, std::generic_category());
    results = made.release();
  }
  return (*results)[static_cast<std::size_t>(ASlot)];
}

}  // namespace zorapi::platform
