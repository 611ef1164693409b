// One operation as the command line names it, run either with the library's
// own code, linked into the tool, or through the exports of a library loaded
// at run time.
#pragma once

#include <string>

#include "api/operation_outcome.h"
#include "command_line.h"
#include "host.h"
#include "http/http_observer.h"

namespace zorapi::cli {

struct OperationCall {
  Command command = Command::Login;
  std::u16string first;   // USER or SESSION
  std::u16string second;  // PASSWORD or TEXT
  std::int32_t maxsyns = 3;
  std::int32_t quality = 3;
};

// The operation's own code with a client of its own, watched by AObserver:
// the request on the wire and the result are those of the exports.
TOperationOutcome CallBuiltIn(const OperationCall& ACall, const std::u16string& AEndpoint,
                              TIdHTTPObserver& AObserver);

// The export of a loaded library: its result only.
std::u16string CallExport(const ZorapiFunctions& ALibrary, const OperationCall& ACall);

}  // namespace zorapi::cli
