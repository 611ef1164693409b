// What the tool needs from the operating system, kept apart so that the rest
// of the tool has no platform code: its arguments as UTF-8, standard streams
// that pass bytes unchanged, the environment, and another build of the
// library loaded at run time (--library). A loaded library reads
// ZORAPI_ENDPOINT when it is loaded, so the tool sets that variable first.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "zorapi.h"

namespace zorapi::cli {

// The program's arguments after its name, in UTF-8.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// Standard input and output without any line-end translation; a write to
// a closed pipe fails with an error the tool reports instead of ending the
// process with a signal.
void UseBinaryStandardStreams();

void SetEnvironmentValue(const char* name, const std::string& utf8Value);
// The value of an environment variable as the platform holds it, in UTF-8
// when it is text; nothing when it is not set.
std::optional<std::string> EnvironmentValue(const char* name);

struct ZorapiFunctions {
  decltype(&::zorlogin) login;
  decltype(&::identifySynonyms) identify;
  decltype(&::replaceEveryonesFavorites) replace;
};

// Loads the library at a path (UTF-8) and finds the three operations; on
// failure, nothing and the reason in error.
std::optional<ZorapiFunctions> LoadZorapi(const std::string& path, std::string& error);

}  // namespace zorapi::cli
