// A clock for the cookie store that stands still until a test moves it, so
// that expiry is tested at exact moments instead of by waiting.
#pragma once

#include <atomic>

#include "core/datetime.h"
#include "http/cookie_store.h"

namespace zorapi::test {

class HeldClock {
 public:
  // Held at 2030-06-15 12:00:00 local time unless told otherwise.
  HeldClock() : FNow(Noon()) {}
  explicit HeldClock(TDateTime AAt) : FNow(AAt) {}
  HeldClock(const HeldClock&) = delete;
  HeldClock& operator=(const HeldClock&) = delete;

  TDateTime Now() const { return FNow.load(); }
  void Set(TDateTime AAt) { FNow.store(AAt); }
  void AdvanceSeconds(double ASeconds) { FNow.store(IncSeconds(FNow.load(), ASeconds)); }

  // The clock for a store; it refers to this object, which must outlive it.
  TIdCookieClock Clock() const {
    return [this] { return Now(); };
  }
  // Gives AStore this clock.
  void Hold(TIdCookies& AStore) const { AStore.SetClock(Clock()); }

 private:
  static TDateTime Noon() {
    TDateTime date = 0, time = 0;
    TryEncodeDate(2030, 6, 15, date);
    TryEncodeTime(12, 0, 0, 0, time);
    return date + time;
  }

  std::atomic<TDateTime> FNow;
};

}  // namespace zorapi::test
