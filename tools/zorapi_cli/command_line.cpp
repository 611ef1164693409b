/*
 * Turns the program's arguments into an Invocation: the command, its operands, the option values
 * and an error text when the line is wrong. ParseCommandLine reads the arguments once from left to
 * right. Options fill the Invocation or set a Seen flag, any other argument joins the operands,
 * and --help, -h or --version end the parse at once. After the loop, CheckCommand takes the first
 * operand as the command name and checks the operand count and the options against it, handing
 * login to CheckLoginOperands. The first error found is the one kept, and kHelp is the usage text
 * whose rules these checks carry out.
 */
#include "command_line.h"

#include <charconv>
#include <string_view>

namespace zorapi::cli {

// Its limits for --max-time, --maxsyns and --quality, and its password sources, are the ones
// checked in this file.
const char kHelp[] =
    "Usage: zorapi [OPTIONS] login USER [PASSWORD]\n"
    "       zorapi [OPTIONS] identify SESSION TEXT [--maxsyns N]\n"
    "       zorapi [OPTIONS] replace SESSION TEXT [--maxsyns N] [--quality Q]\n"
    "       zorapi --help | --version\n"
    "\n"
    "Calls an operation of the text-rewriting service with the zorapi library's\n"
    "own code and prints the result (UTF-8) on standard output:\n"
    "  login     signs in; prints the session identifier\n"
    "  identify  prints TEXT with each word that has synonyms marked\n"
    "  replace   prints TEXT with words replaced by everyone's favourite synonyms\n"
    "TEXT \"-\" reads the text from standard input. Arguments and input are UTF-8.\n"
    "When the call fails, its cause is printed in one line on standard error.\n"
    "\n"
    "A password on the command line shows in the process list: without PASSWORD,\n"
    "login reads it from standard input with --password-stdin (all of it, less\n"
    "a final line break), else takes the environment variable ZORAPI_PASSWORD.\n"
    "\n"
    "Options:\n"
    "  --endpoint URL      the service endpoint; without it ZORAPI_ENDPOINT when\n"
    "                      that is set and not empty, else the built-in endpoint\n"
    "                      (see --version)\n"
    "  -v, --verbose       show on standard error what goes over the wire: the\n"
    "                      request line, header lines and body (the password as\n"
    "                      ***), the status line and header lines of each reply\n"
    "                      head, the body size, and the cause of a failure\n"
    "  --max-time SECONDS  the limit of the whole call; when it passes, zorapi\n"
    "                      says so and stops at once, wherever the call is (exit 7)\n"
    "  --password-stdin    login reads PASSWORD from standard input\n"
    "  --maxsyns N         the maxsyns field, a 32-bit integer (default 3)\n"
    "  --quality Q         the quality field, a 32-bit integer (default 3)\n"
    "  --library PATH      call the exports of the library at PATH (another build)\n"
    "                      instead: like any host, zorapi then sees only an empty\n"
    "                      or a non-empty result, with no cause, no exit status\n"
    "                      4 to 6 and nothing for --verbose to show\n"
    "  --                  ends the options: every later argument is an operand\n"
    "  -h, --help          this text\n"
    "  --version           the versions and the built-in service host\n"
    "\n"
    "The endpoint is http://HOST[:PORT]/PATH: the scheme http in any case; HOST a\n"
    "name, a dotted IPv4 address or a bracketed IPv6 address; PORT 1 to 65535;\n"
    "PATH printable ASCII with no '#'; no space, control character, user name or\n"
    "password anywhere. The library makes no call to any other endpoint (each\n"
    "operation returns the empty result); zorapi refuses it with exit status 2.\n"
    "\n"
    "Exit status:\n"
    "  0  a non-empty result, printed with a line feed\n"
    "  1  an empty result from a readable reply: no <output> element or an empty\n"
    "     one, no session in the login reply, or a refused login\n"
    "  2  bad usage, unreadable standard input, or an invalid endpoint\n"
    "  3  the library given with --library cannot be loaded\n"
    "  4  could not connect: refused, host not found, connect timed out (30 s)\n"
    "  5  the service answered with an HTTP error status\n"
    "  6  a malformed or non-UTF-8 reply, or the connection lost during the call\n"
    "  7  --max-time passed\n"
    "  8  the result could not be written\n"
    "With --library, 1 stands for every empty result, whatever its cause.\n";

namespace {

// from_chars takes an optional '-' but no '+' or spaces, and it must use up all of the text. For
// example, "3x" stops at x and "2147483648" overflows, and both give nullopt.
std::optional<std::int32_t> Int32(std::string_view text) {
  std::int32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, failure] = std::from_chars(text.data(), end, value);
  if (text.empty() || failure != std::errc() || stop != end) return std::nullopt;
  return value;
}

// A limit in seconds: above 0 and at most what a 32-bit count of
// milliseconds holds.
std::optional<double> Seconds(std::string_view text) {
  double value = 0;
  const char* end = text.data() + text.size();
  // The fixed format has no exponent, so "1e3" stops at e and is refused. !(value > 0) also
  // refuses 0, negatives and NaN. 2147483 s is 2147483000 ms, under the 2147483647 an int32 holds,
  // and inf fails the upper bound.
  const auto [stop, failure] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
  if (text.empty() || failure != std::errc() || stop != end || !(value > 0) || value > 2147483.0)
    return std::nullopt;
  return value;
}

struct CommandShape {
  std::string_view name;
  Command command;
  const char* operands;  // for messages
};

constexpr CommandShape kCommands[] = {
    {"login", Command::Login, "USER and PASSWORD"},
    {"identify", Command::Identify, "SESSION and TEXT"},
    {"replace", Command::Replace, "SESSION and TEXT"},
};

// The Invocation fields for maxsyns and quality cannot show whether the option was given, so these
// flags record that for the checks after the loop.
struct Seen {
  bool maxsyns = false;
  bool quality = false;
  bool passwordStdin = false;
};

// A login with USER alone takes its password from standard input or the
// environment.
void CheckLoginOperands(Invocation& call, const Seen& seen) {
  const std::size_t given = call.operands.size();
  // The operand count here leaves out the command name. --password-stdin requires USER alone, and
  // the source is set even when the count is wrong, since the error then decides the outcome.
  if (seen.passwordStdin) {
    if (given != 1) call.error = "login with --password-stdin takes USER only (" + std::to_string(given) + " given)";
    call.passwordSource = PasswordSource::StandardInput;
  } else if (given == 1) {
    call.passwordSource = PasswordSource::Environment;
  } else if (given != 2) {
    call.error = "login takes USER and PASSWORD (" + std::to_string(given) + " given)";
  }
  // This is checked only when the count was right, so a wrong count is the error reported.
  if (call.error.empty() && (seen.maxsyns || seen.quality)) call.error = "login takes no --maxsyns or --quality";
}

// Fills in the command from the operands and checks what goes with it.
void CheckCommand(Invocation& call, const Seen& seen) {
  if (call.operands.empty()) {
    call.error = "no command given";
    return;
  }
  // The name is copied, not referenced, because the erase below would leave a reference to the
  // front no longer naming the command.
  const std::string name = call.operands.front();
  call.operands.erase(call.operands.begin());
  for (const CommandShape& shape : kCommands) {
    if (shape.name != name) continue;
    call.command = shape.command;
    if (call.command == Command::Login) {
      CheckLoginOperands(call, seen);
    } else if (call.operands.size() != 2) {
      // For example, "identify abc" gives "identify takes SESSION and TEXT (1 given)".
      call.error = name + " takes " + shape.operands + " (" + std::to_string(call.operands.size()) + " given)";
    } else if (seen.passwordStdin) {
      call.error = "--password-stdin goes with login only";
    } else if (call.command == Command::Identify && seen.quality) {
      call.error = "identify takes no --quality";
    }
    return;
  }
  // This is reached only when no entry matched, and call.command keeps its initial value.
  call.error = "unknown command '" + name + "'";
}

bool IsFlag(std::string_view name) {
  return name == "-v" || name == "--verbose" || name == "--password-stdin";
}

bool TakesValue(std::string_view name) {
  return name == "--endpoint" || name == "--library" || name == "--maxsyns" || name == "--quality" ||
         name == "--max-time";
}

}  // namespace

Invocation ParseCommandLine(const std::vector<std::string>& arguments) {
  Invocation call;
  Seen seen;
  bool onlyOperands = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& arg = arguments[i];
    // A plain "-" stands for TEXT from standard input, and an empty argument is a value. Both
    // become operands, like anything that does not start with '-'.
    if (onlyOperands || arg == "-" || arg.empty() || arg[0] != '-') {
      call.operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      onlyOperands = true;
      continue;
    }
    // Help and version drop everything gathered so far, so "zorapi login --help" shows help. An
    // earlier bad option has already returned with its error.
    if (arg == "--help" || arg == "-h" || arg == "--version") {
      call = Invocation{};
      call.command = arg == "--version" ? Command::Version : Command::Help;
      return call;
    }
    // "--maxsyns=5" splits into the name "--maxsyns" and the value "5". Without '=', the name is
    // the whole argument.
    const std::size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    if (IsFlag(name)) {
      if (equals != std::string::npos) {
        call.error = name + " takes no value";
        return call;
      }
      (name == "--password-stdin" ? seen.passwordStdin : call.verbose) = true;
      continue;
    }
    // Short forms other than -v and -h, such as -x, are refused here too.
    if (!TakesValue(name)) {
      call.error = "unknown option '" + name + "'";
      return call;
    }
    std::string value;
    if (equals != std::string::npos) {
      value = arg.substr(equals + 1);
    } else if (i + 1 < arguments.size()) {
      // The next argument is taken whatever it is, so "--maxsyns -1" gives -1 and "--endpoint --"
      // takes "--" as the endpoint.
      value = arguments[++i];
    } else {
      call.error = name + " needs a value";
      return call;
    }
    if (name == "--endpoint" || name == "--library") {
      // "--endpoint=" gives an empty value, which is refused here. The numeric options refuse an
      // empty value through their own parsers.
      if (value.empty()) {
        call.error = name + " needs a value";
        return call;
      }
      (name == "--endpoint" ? call.endpoint : call.library) = value;
      continue;
    }
    if (name == "--max-time") {
      call.maxTimeSeconds = Seconds(value);
      if (!call.maxTimeSeconds) {
        call.error = "--max-time takes seconds, a number above 0 and at most 2147483, not '" + value + "'";
        return call;
      }
      continue;
    }
    const std::optional<std::int32_t> number = Int32(value);
    if (!number) {
      call.error = name + " takes a 32-bit integer, not '" + value + "'";
      return call;
    }
    (name == "--maxsyns" ? call.maxsyns : call.quality) = *number;
    (name == "--maxsyns" ? seen.maxsyns : seen.quality) = true;
  }
  // This is reached only when every argument was read without error.
  CheckCommand(call, seen);
  return call;
}

}  // namespace zorapi::cli
