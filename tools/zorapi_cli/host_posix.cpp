/*
 * The POSIX side of the host layer: arguments pass through as given, SIGPIPE is ignored so a write
 * to a closed pipe shows up as a write error, and the environment is read and set through the C
 * library. LoadZorapi opens the library with dlopen, then looks up the three exports by name.
 */
#include <dlfcn.h>

#include <csignal>
#include <cstdlib>

#include "host.h"

namespace zorapi::cli {
namespace {

template <typename Function>
bool Resolve(void* library, const char* name, Function& function, std::string& error) {
  // dlsym returns a void pointer, which is cast to the field's exact function-pointer type; a null
  // result leaves the export's name in error.
  function = reinterpret_cast<Function>(dlsym(library, name));
  if (function == nullptr) error = std::string(name) + " is not exported";
  return function != nullptr;
}

}  // namespace

std::vector<std::string> Utf8Arguments(int argc, char** argv) { return {argv + 1, argv + argc}; }

void UseBinaryStandardStreams() { std::signal(SIGPIPE, SIG_IGN); }

void SetEnvironmentValue(const char* name, const std::string& utf8Value) {
  setenv(name, utf8Value.c_str(), 1);
}

std::optional<std::string> EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::optional<ZorapiFunctions> LoadZorapi(const std::string& path, std::string& error) {
  // RTLD_NOW resolves the library's own symbols during the load, so a broken library fails here
  // rather than at its first call.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = dlerror();
    error = why ? why : path + ": cannot be loaded";
    return std::nullopt;
  }
  // Kept loaded for the life of the process.
  ZorapiFunctions functions{};
  // The lookups short-circuit, so error names only the first missing export.
  if (!Resolve(library, "zorlogin", functions.login, error) ||
      !Resolve(library, "identifySynonyms", functions.identify, error) ||
      !Resolve(library, "replaceEveryonesFavorites", functions.replace, error))
    return std::nullopt;
  return functions;
}

}  // namespace zorapi::cli
