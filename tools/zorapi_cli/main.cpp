// zorapi: the command-line tool over the service's three operations.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "api/endpoint.h"
#include "command_line.h"
#include "core/text.h"
#include "core/utf8.h"
#include "diagnosis.h"
#include "exit_status.h"
#include "host.h"
#include "message_text.h"
#include "operation_call.h"
#include "watchdog.h"
#include "wire_trace.h"

using namespace zorapi;
using namespace zorapi::cli;

// Stops the build when the header's version and the project version differ, so both numbers
// printed by --version agree.
static_assert(std::string_view(ZORAPI_VERSION) == ZORAPI_PROJECT_VERSION,
              "ZORAPI_VERSION in zorapi.h and the project version differ");

namespace {

// Every message goes to standard error with the tool's name in front; the status is returned so
// that callers can write return Fail(...).
int Fail(ExitStatus status, const std::string& cause) {
  std::fprintf(stderr, "zorapi: %s\n", cause.c_str());
  return status;
}

int BadUsage(const std::string& problem) {
  std::fprintf(stderr, "zorapi: %s\nTry 'zorapi --help'.\n", problem.c_str());
  return kBadUsage;
}

// Writes to standard output; exit status 8 when that fails.
int Print(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  // fflush forces buffered bytes out now, so a failed write is seen here rather than silently at
  // exit, and errno still holds its cause.
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return kNonEmptyResult;
  return Fail(kCannotWrite, std::string("cannot write the result: ") + std::strerror(errno));
}

std::string VersionText() {
  return "zorapi " ZORAPI_VERSION " (the zorapi library " ZORAPI_VERSION ", built in)\n"
         "built-in endpoint: " +
         EncodeUtf8(DefaultEndpoint()) + " (service host " ZORAPI_SERVICE_HOST ")\n";
}

// Reads to end of file in 4096-byte chunks; empty input gives an empty string, while a stream
// error gives nothing.
std::optional<std::string> ReadStandardInput() {
  std::string bytes;
  char chunk[4096];
  std::size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, stdin)) > 0) bytes.append(chunk, n);
  if (std::ferror(stdin)) return std::nullopt;
  return bytes;
}

// An operand as the library's UTF-16; nothing when it is not UTF-8 or holds
// a NUL, which the library would silently cut the string at.
std::optional<std::u16string> Operand(const std::string& utf8) {
  auto text = DecodeUtf8Strict(reinterpret_cast<const std::uint8_t*>(utf8.data()), utf8.size());
  if (!text || text->find(u'\0') != std::u16string::npos) return std::nullopt;
  return text;
}

std::string WithoutFinalLineBreak(std::string text) {
  // Removes one LF and then one CR, so "secret\r\n" and "secret\n" both give "secret", while
  // "secret\n\n" keeps one LF.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  if (!text.empty() && text.back() == '\r') text.pop_back();
  return text;
}

// The bytes of the second operand: PASSWORD or TEXT, from the command line,
// standard input or the environment. On failure, the exit status and
// message in AFailure.
std::optional<std::string> SecondOperand(const Invocation& call, int& AFailure) {
  // For login, passwordSource decides; for identify and replace, a TEXT of "-" means all of
  // standard input.
  const bool fromInput = call.command == Command::Login ? call.passwordSource == PasswordSource::StandardInput
                                                         : call.operands[1] == "-";
  if (fromInput) {
    std::optional<std::string> input = ReadStandardInput();
    if (!input) AFailure = Fail(kBadUsage, std::string("cannot read standard input: ") + std::strerror(errno));
    // Only a password loses its final line break; TEXT read from standard input is kept byte for
    // byte.
    if (input && call.command == Command::Login) input = WithoutFinalLineBreak(*input);
    return input;
  }
  // An unset or empty ZORAPI_PASSWORD counts as a missing PASSWORD and is reported as bad usage.
  if (call.command == Command::Login && call.passwordSource == PasswordSource::Environment) {
    std::optional<std::string> password = EnvironmentValue("ZORAPI_PASSWORD");
    if (!password || password->empty()) {
      AFailure = BadUsage("login takes USER and PASSWORD (1 given); PASSWORD may also come from "
                          "--password-stdin or ZORAPI_PASSWORD");
      return std::nullopt;
    }
    return password;
  }
  return call.operands[1];
}

std::optional<OperationCall> ReadOperation(const Invocation& call, int& AFailure) {
  const bool login = call.command == Command::Login;
  const char* names[2] = {login ? "USER" : "SESSION", login ? "PASSWORD" : "TEXT"};
  // The elements are initialized left to right, so standard input or the environment is read
  // before either operand is checked; SecondOperand sets AFailure itself when it gives nothing.
  std::optional<std::string> bytes[2] = {call.operands[0], SecondOperand(call, AFailure)};
  if (!bytes[1]) return std::nullopt;
  OperationCall operation{call.command, {}, {}, call.maxsyns, call.quality};
  std::u16string* texts[2] = {&operation.first, &operation.second};
  for (int i = 0; i < 2; ++i) {
    // The message names the first operand that fails; a PASSWORD holding a NUL gives "PASSWORD is
    // not UTF-8 text without NUL characters".
    const std::optional<std::u16string> text = Operand(*bytes[i]);
    if (!text) {
      AFailure = BadUsage(std::string(names[i]) + " is not UTF-8 text without NUL characters");
      return std::nullopt;
    }
    *texts[i] = *text;
  }
  return operation;
}

// Through another build's exports: only an empty result and a non-empty one
// can be told apart.
Verdict CallLibrary(const Invocation& call, const OperationCall& operation, WireTrace& trace,
                    std::u16string& AResult) {
  trace.Note("--library: the call goes through the exports of " + *call.library +
             ", which show nothing of it and tell no cause");
  std::string error;
  const auto functions = LoadZorapi(*call.library, error);
  if (!functions) return {kNoLibrary, "cannot load the library: " + error};
  AResult = CallExport(*functions, operation);
  // An empty result is the only failure signal the exports give, so any failure of the loaded
  // library maps to kEmptyResult.
  if (AResult.empty()) return {kEmptyResult, "empty result (the library given with --library tells no cause)"};
  return {};
}

Verdict CallOwnCode(const OperationCall& operation, const std::u16string& endpoint, WireTrace& trace,
                    std::u16string& AResult) {
  trace.Note("Endpoint " + Printable(endpoint));
  const TOperationOutcome outcome = CallBuiltIn(operation, endpoint, trace);
  // As a host sees it: up to the first U+0000.
  AResult = outcome.Result.substr(0, outcome.Result.find(u'\0'));
  return Diagnose(outcome, trace);
}

std::string Seconds(double seconds) {
  char text[32];
  // %g gives the shortest form: 2.5 prints as 2.5 and 30.0 as 30.
  std::snprintf(text, sizeof text, "%g", seconds);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  // Set before anything is printed, so help and version output also pass unchanged.
  UseBinaryStandardStreams();
  const Invocation call = ParseCommandLine(Utf8Arguments(argc, argv));
  if (!call.error.empty()) return BadUsage(call.error);
  if (call.command == Command::Help) return Print(kHelp);
  if (call.command == Command::Version) return Print(VersionText());

  int failure = kNonEmptyResult;
  const std::optional<OperationCall> operation = ReadOperation(call, failure);
  if (!operation) return failure;

  // Read as the library reads it when it is loaded.
  if (call.endpoint) SetEnvironmentValue("ZORAPI_ENDPOINT", *call.endpoint);
  // The endpoint is checked before any connection or library load, so an unusable value ends with
  // kBadUsage and nothing is sent.
  const std::u16string endpoint = ConfiguredEndpoint();
  if (const std::u16string problem = EndpointProblem(endpoint); !problem.empty())
    return Fail(kBadUsage, "invalid endpoint '" + Printable(endpoint) + "': " + EncodeUtf8(problem));

  // With --verbose the trace writes to standard error, which leaves standard output for the result
  // alone; without it, the trace still records what Diagnose needs.
  WireTrace trace(call.verbose ? stderr : nullptr);
  // The callback runs on the watchdog's thread; _Exit ends the process without destructors or
  // atexit handlers, so the call still blocked on the main thread is never waited for.
  Watchdog watchdog(call.maxTimeSeconds, [&call] {
    Fail(kMaxTime, "the call did not end within --max-time " + Seconds(*call.maxTimeSeconds) + " s");
    std::_Exit(kMaxTime);
  });
  std::u16string result;
  const Verdict verdict =
      call.library ? CallLibrary(call, *operation, trace, result) : CallOwnCode(*operation, endpoint, trace, result);
  // Stop joins the timer thread before anything is printed, so once a result has arrived, the
  // deadline can no longer end the process.
  watchdog.Stop();

  // A failure prints only its cause, on standard error; a non-empty result reaches standard output
  // with a final line break.
  if (verdict.Status != kNonEmptyResult) return Fail(verdict.Status, verdict.Cause);
  return Print(EncodeUtf8(result) + "\n");
}
