#include "platform/library_entry.h"

namespace {

// Runs when the shared library is loaded. The library's own objects use no
// dynamically initialised globals, so the order among load-time functions
// does not matter. Nothing may leave it: an exception would unwind through
// the host's loader.
__attribute__((constructor)) void ZorapiLoad() noexcept {
  try {
    zorapi::LibraryStartup();
  } catch (...) {
    // The library still loads; its operations then return the empty result.
  }
}

}  // namespace
