// Why a call of the library's own code failed, as one line and an exit
// status. The class of what was raised, and how far the request got,
// decide; no message text is parsed.
#pragma once

#include <string>

#include "api/operation_outcome.h"
#include "exit_status.h"
#include "wire_trace.h"

namespace zorapi::cli {

struct Verdict {
  ExitStatus Status = kNonEmptyResult;
  std::string Cause;  // empty for a non-empty result
};

Verdict Diagnose(const TOperationOutcome& AOutcome, const WireTrace& ATrace);

}  // namespace zorapi::cli
