// Loading the library while one allocation of the load fails: the host
// process goes on, and every export then gives either the empty result (the
// start-up failed) or the right one (it did not).
#include <dlfcn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "fault/failing_allocator.h"
#include "fault/reply_kinds.h"
#include "fault/reply_peer.h"
#include "fault/torture.h"
#include "support/http_replies.h"
#include "support/loaded_library.h"

namespace zorapi::fault {
namespace {


// How a loading process ended.
enum LoadEnd : int {
  kAllRight = 10,     // every export gave the right result
  kAllEmpty = 11,     // every export gave the empty result
  kMixed = 12,        // each gave one of the two
  kWrongResult = 13,  // an export gave something else, or null
  kNotLoaded = 14,    // the loader refused the library
  kRaised = 15,       // an exception came out of the loader into the host
};

using Export0 = const char16_t* (*)(const char16_t*, const char16_t*);
using Export1 = const char16_t* (*)(const char16_t*, const char16_t*, std::int32_t);
using Export2 = const char16_t* (*)(const char16_t*, const char16_t*, std::int32_t, std::int32_t);

// Loads the library with allocation AFailAt failing (0: none), writes the
// allocations the load made to AReport, then calls each export.
[[noreturn]] void LoadAndCall(const std::string& APath, std::uint64_t AFailAt, FailureKind AKind, int AReport) {
  StartCounting(AFailAt, AKind);
  // Called through a pointer the compiler cannot see through: dlopen is
  // declared not to throw, so a handler around a direct call would be
  // dropped, and an exception thrown out of the library's start-up would
  // pass it by.
  void* (*volatile open)(const char*, int) = ::dlopen;
  void* library = nullptr;
  try {
    library = open(APath.c_str(), RTLD_NOW | RTLD_LOCAL);
  } catch (...) {
    ::_exit(kRaised);
  }
  StopCounting();
  const std::uint64_t made = AllocationsMade();
  [[maybe_unused]] const ssize_t w = ::write(AReport, &made, sizeof made);
  if (!library) ::_exit(kNotLoaded);
  const auto login = reinterpret_cast<Export0>(::dlsym(library, "zorlogin"));
  const auto identify = reinterpret_cast<Export1>(::dlsym(library, "identifySynonyms"));
  const auto replace = reinterpret_cast<Export2>(::dlsym(library, "replaceEveryonesFavorites"));
  if (!login || !identify || !replace) ::_exit(kWrongResult);
  const char16_t* results[] = {login(u"demo", u"pw"), identify(u"S1", u"big house", 3),
                               replace(u"S1", u"big house", 3, 2)};
  const std::u16string_view expected[] = {kSessionResult, kOutputResult, kOutputResult};
  int right = 0, empty = 0;
  for (int i = 0; i < 3; ++i) {
    if (!results[i]) ::_exit(kWrongResult);
    const std::u16string_view text(results[i]);
    right += text == expected[i];
    empty += text.empty();
  }
  if (right == 3) ::_exit(kAllRight);
  if (empty == 3) ::_exit(kAllEmpty);
  ::_exit(right + empty == 3 ? kMixed : kWrongResult);
}

struct LoadRun {
  int Status = 0;  // as waitpid gives it
  std::uint64_t Allocations = 0;
};

LoadRun LoadInChild(const std::string& APath, std::uint64_t AFailAt, FailureKind AKind = FailureKind::Once) {
  int report[2];
  if (::pipe(report) != 0) return {};
  std::fflush(nullptr);  // nothing buffered is written twice
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(report[0]);
    LoadAndCall(APath, AFailAt, AKind, report[1]);
  }
  ::close(report[1]);
  LoadRun run;
  if (::read(report[0], &run.Allocations, sizeof run.Allocations) != sizeof run.Allocations) run.Allocations = 0;
  ::close(report[0]);
  if (child > 0) ::waitpid(child, &run.Status, 0);
  return run;
}

std::string Describe(int AStatus) {
  if (WIFSIGNALED(AStatus)) return std::string("killed by signal ") + ::strsignal(WTERMSIG(AStatus));
  if (!WIFEXITED(AStatus)) return "ended oddly";
  switch (WEXITSTATUS(AStatus)) {
    case kAllRight:
      return "every export right";
    case kAllEmpty:
      return "every export empty";
    case kMixed:
      return "some exports empty, the others right";
    case kWrongResult:
      return "an export gave a wrong result";
    case kNotLoaded:
      return "the loader refused the library";
    case kRaised:
      return "an exception came out of the loader into the host";
  }
  return "exit status " + std::to_string(WEXITSTATUS(AStatus));
}

// A copy of the library file, removed with the test.
class LibraryCopy {
 public:
  LibraryCopy() {
    FPath = (std::filesystem::temp_directory_path() / "zorapi-load-XXXXXX.so").string();
    const int fd = ::mkstemps(FPath.data(), 3);
    if (fd >= 0) ::close(fd);
    std::filesystem::copy_file(ZORAPI_SHARED_LIBRARY_PATH, FPath, std::filesystem::copy_options::overwrite_existing);
  }
  ~LibraryCopy() { ::unlink(FPath.c_str()); }
  const std::string& Path() const { return FPath; }

 private:
  std::string FPath;
};

TEST(LibraryLoadFaultTest, ALoadWhoseStartUpFailsLeavesEveryExportEmptyAndTheHostRunning) {
  ReplyPeer peer(ReplyKinds().front().Reply);
  const LibraryCopy library;
  ASSERT_EQ(::setenv("ZORAPI_ENDPOINT", test::LoopbackEndpoint(peer.Port()).c_str(), 1), 0);

  const LoadRun clean = LoadInChild(library.Path(), 0);
  ASSERT_TRUE(WIFEXITED(clean.Status) && WEXITSTATUS(clean.Status) == kAllRight) << Describe(clean.Status);
  ASSERT_GT(clean.Allocations, 0u);

  std::uint64_t injected = 0, empty = 0, right = 0, refused = 0;
  std::string problems;
  // Every allocation of the load, however the run's plan strides.
  for (const FailureKind kind : PlanOfRun(1).Kinds) {
    for (const std::uint64_t n : FaultPoints(clean.Allocations, 1)) {
      const LoadRun run = LoadInChild(library.Path(), n, kind);
      ++injected;
      const int end = WIFEXITED(run.Status) ? WEXITSTATUS(run.Status) : -1;
      if (end == kAllEmpty) {
        ++empty;
      } else if (end == kAllRight || end == kMixed) {
        ++right;
      } else if (end == kNotLoaded) {
        ++refused;
      } else if (problems.size() < 2000) {
        problems += std::string("\n  ") + (kind == FailureKind::Once ? "allocation " : "allocations from ") +
                    std::to_string(n) + ": " + Describe(run.Status);
      }
    }
  }
  ::unsetenv("ZORAPI_ENDPOINT");
  std::printf("torture | %-19s | %-18s | %-8s | %5llu allocations | %5llu injected | %5llu survived"
              " (%llu every export empty, %llu right, %llu refused by the loader)\n",
              "load", "start-up", "-",
              static_cast<unsigned long long>(clean.Allocations), static_cast<unsigned long long>(injected),
              static_cast<unsigned long long>(empty + right + refused), static_cast<unsigned long long>(empty),
              static_cast<unsigned long long>(right), static_cast<unsigned long long>(refused));
  EXPECT_TRUE(problems.empty()) << problems;
  EXPECT_GT(empty, 0u) << "some failure is in the start-up itself";
}

}  // namespace
}  // namespace zorapi::fault
