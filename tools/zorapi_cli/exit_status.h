// The tool's exit status: one value per class of outcome.
#pragma once

namespace zorapi::cli {

enum ExitStatus : int {
  kNonEmptyResult = 0,
  kEmptyResult = 1,   // a readable reply without a result (or any failure, with --library)
  kBadUsage = 2,      // the command line, standard input or the endpoint
  kNoLibrary = 3,     // --library cannot be loaded
  kCannotConnect = 4, // refused, host not found, connect timed out
  kHttpError = 5,     // an HTTP error status
  kBadReply = 6,      // malformed, not UTF-8, or the connection lost during the call
  kMaxTime = 7,       // --max-time passed
  kCannotWrite = 8,   // the result could not be written
};

}  // namespace zorapi::cli
