/*
 * Loads the library with dlopen after pointing ZORAPI_ENDPOINT at the bench server's local port,
 * then looks up three exports by name. Each call method invokes one export with the fixed
 * arguments from wire.h. A failed load or a missing export leaves a message in FError, and Loaded
 * reports false.
 */
#include "bench/ours_exports.h"

#include <dlfcn.h>

#include <cstdlib>

#include "bench/wire.h"

namespace bench {

OursExports::OursExports(const std::string& libraryPath, int port) {
  const std::string endpoint = "http://127.0.0.1:" + std::to_string(port) + "/api.php";
  setenv("ZORAPI_ENDPOINT", endpoint.c_str(), 1);
  // RTLD_NOW resolves every undefined symbol at load, so a missing dependency fails here and
  // dlerror's text is kept.
  void* library = dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    FError = dlerror();
    return;
  }
  FLogin = reinterpret_cast<LoginFunction>(dlsym(library, "zorlogin"));
  FIdentify = reinterpret_cast<IdentifyFunction>(dlsym(library, "identifySynonyms"));
  FReplace = reinterpret_cast<ReplaceFunction>(dlsym(library, "replaceEveryonesFavorites"));
  if (!Loaded()) FError = "an operation is not exported";
}

const zorapi_char* OursExports::Login() const { return FLogin(kUser, kPassword); }

const zorapi_char* OursExports::IdentifySynonyms() const { return FIdentify(kSession, kText, kMaxSyns); }

const zorapi_char* OursExports::ReplaceEveryonesFavorites() const {
  return FReplace(kSession, kText, kMaxSyns, kQuality);
}

bool ResultIs(const zorapi_char* result, const char* ascii) {
  if (!result) return false;
  for (; *ascii; ++ascii, ++result)
    if (*result != static_cast<zorapi_char>(static_cast<unsigned char>(*ascii))) return false;
  return *result == 0;
}

}  // namespace bench
