// A cleanup that runs when a scope ends, by return or by exception, so that
// a step that must follow another on every path is written once, next to
// the step it undoes.
#pragma once

#include <type_traits>
#include <utility>

namespace zorapi {

// Runs ACleanup when it goes out of scope, unless Dismiss was called first
// (for a cleanup wanted only when the scope fails). The cleanup runs while
// an exception may be propagating, so it must not raise: it is declared
// noexcept, and the compiler holds every caller to that.
template <class F>
class TScopeGuard {
  static_assert(std::is_nothrow_invocable_v<F&>, "a scope guard's cleanup must be noexcept");

 public:
  explicit TScopeGuard(F ACleanup) noexcept(std::is_nothrow_move_constructible_v<F>)
      : FCleanup(std::move(ACleanup)) {}
  ~TScopeGuard() {
    if (FActive) FCleanup();
  }
  TScopeGuard(const TScopeGuard&) = delete;
  TScopeGuard& operator=(const TScopeGuard&) = delete;

  // The scope succeeded: the cleanup is not wanted.
  void Dismiss() noexcept { FActive = false; }

 private:
  F FCleanup;
  bool FActive = true;
};

// const auto restore = OnScopeExit([&]() noexcept { ... });
template <class F>
[[nodiscard]] TScopeGuard<F> OnScopeExit(F ACleanup) noexcept(std::is_nothrow_move_constructible_v<F>) {
  return TScopeGuard<F>(std::move(ACleanup));
}

}  // namespace zorapi
