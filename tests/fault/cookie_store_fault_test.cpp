// The cookie store with each allocation of its work failed in turn: a
// cookie that cannot be stored leaves the store as it was, and the store
// takes the same cookie whole on the next try.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "core/component.h"
#include "fault/failing_allocator.h"
#include "http/cookie_manager.h"
#include "http/uri.h"

namespace zorapi::fault {
namespace {

constexpr char16_t kApi[] = u"http://127.0.0.1/api.php";

// The listed cookies' "name=value" in list order, then the size of the
// collection that owns them.
std::vector<std::u16string> Contents(TIdCookies& AStore) {
  std::vector<std::u16string> out;
  for (const TIdCookie* cookie : AStore.LockCookieList(caRead)) out.push_back(cookie->ClientCookie());
  AStore.UnlockCookieList(caRead);
  out.push_back(u"count " + std::u16string(1, static_cast<char16_t>(u'0' + AStore.Count())));
  return out;
}

struct StoreCase {
  const char* Name;
  int Held;                    // cookies c0, c1, ... in the store before
  std::u16string Value;        // the "Set-Cookie" value then received
  std::vector<std::u16string> After;  // the store once it is taken
};

std::vector<std::u16string> Held(int ACount, std::vector<std::u16string> AThen = {}) {
  std::vector<std::u16string> out;
  for (int i = 0; i < ACount; ++i) out.push_back(u"c" + std::u16string(1, static_cast<char16_t>(u'0' + i)) + u"=v");
  out.insert(out.end(), AThen.begin(), AThen.end());
  return out;
}

std::vector<std::u16string> WithCount(std::vector<std::u16string> ALines, int ACount) {
  ALines.push_back(u"count " + std::u16string(1, static_cast<char16_t>(u'0' + ACount)));
  return ALines;
}

std::vector<StoreCase> StoreCases() {
  std::vector<StoreCase> cases;
  // Every size up to 9, so that the list grows at some of them.
  for (int held = 0; held <= 9; ++held) {
    cases.push_back({"new", held, u"fresh=1; Path=/", WithCount(Held(held, {u"fresh=1"}), held + 1)});
    if (held == 0) continue;
    // c0 is replaced: the new one goes to the end of the list.
    std::vector<std::u16string> replaced = Held(held);
    replaced.erase(replaced.begin());
    replaced.push_back(u"c0=new");
    cases.push_back({"replacing", held, u"c0=new; Path=/", WithCount(replaced, held)});
    // c0 is deleted by a past expiry.
    std::vector<std::u16string> deleted = Held(held);
    deleted.erase(deleted.begin());
    cases.push_back({"deleting", held, u"c0=x; Path=/; Max-Age=-1", WithCount(deleted, held - 1)});
  }
  return cases;
}

// A store holding c0, c1, ... (AHeld of them).
std::unique_ptr<TIdCookieManager> StoreHolding(int AHeld, const TIdURI& ATarget) {
  auto manager = NewComponent<TIdCookieManager>();
  for (int i = 0; i < AHeld; ++i)
    manager->AddServerCookie(u"c" + std::u16string(1, static_cast<char16_t>(u'0' + i)) + u"=v; Path=/", ATarget);
  return manager;
}

TEST(CookieStoreFaultTest, ACookieThatCannotBeStoredLeavesTheStoreAsItWas) {
  const TIdURI target(kApi);
  for (const StoreCase& c : StoreCases()) {
    // What storing the cookie leaves allocated when nothing fails (the
    // cookie, and room the store grows by).
    std::int64_t leftByStoring = 0;
    StoreHolding(c.Held, target)->AddServerCookie(c.Value, target);  // what is made once per process
    {
      const auto manager = StoreHolding(c.Held, target);
      StartCounting();
      manager->AddServerCookie(c.Value, target);
      StopCounting();
      leftByStoring = AllocationsLeft();
    }
    for (std::uint64_t n = 1;; ++n) {
      SCOPED_TRACE(std::string(c.Name) + " with " + std::to_string(c.Held) + " held, allocation " +
                   std::to_string(n) + " failed");
      const auto manager = StoreHolding(c.Held, target);
      TIdCookies& store = *manager->CookieCollection();
      const std::vector<std::u16string> before = Contents(store);

      bool failed = false;
      StartCounting(n);
      try {
        manager->AddServerCookie(c.Value, target);
      } catch (const std::bad_alloc&) {
        failed = true;
      }
      StopCounting();
      if (!FailureInjected()) break;  // past the allocations of this case

      if (failed) {
        EXPECT_EQ(Contents(store), before);
        // Taken on the next try, with nothing of the failed try left over.
        ResumeCounting();
        manager->AddServerCookie(c.Value, target);
        StopCounting();
      }
      EXPECT_EQ(Contents(store), c.After);
      EXPECT_EQ(AllocationsLeft(), leftByStoring);
      // The store still finds what it holds: c0 is replaced once more.
      if (c.Held > 0) {
        manager->AddServerCookie(u"c0=again; Path=/", target);
        const std::vector<std::u16string> now = Contents(store);
        EXPECT_EQ(std::count(now.begin(), now.end(), u"c0=again"), 1);
        EXPECT_EQ(std::count(now.begin(), now.end(), u"c0=v") + std::count(now.begin(), now.end(), u"c0=new"), 0);
        EXPECT_EQ(now.size(), c.After.size() + (std::string_view(c.Name) == "deleting" ? 1 : 0));
      }
      if (::testing::Test::HasFailure()) return;
    }
  }
}

TEST(CookieStoreFaultTest, ACookieLineThatCannotBeWrittenChangesNoCookie) {
  const TIdURI target(u"http://127.0.0.1/x/api.php");
  for (std::uint64_t n = 1;; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " failed");
    const auto manager = NewComponent<TIdCookieManager>();
    TIdCookies& store = *manager->CookieCollection();
    for (const char16_t* value : {u"a=1; Path=/", u"other=2; Path=/y", u"c=3; Path=/x"})
      manager->AddServerCookie(value, target);

    StartCounting(n);
    try {
      manager->ClientCookiesText(target, false);
    } catch (const std::bad_alloc&) {
    }
    StopCounting();
    if (!FailureInjected()) break;
    EXPECT_EQ(AllocationsLeft(), 0);
    EXPECT_EQ(Contents(store), (std::vector<std::u16string>{u"a=1", u"other=2", u"c=3", u"count 3"}));
    EXPECT_EQ(manager->ClientCookiesText(target, false), u"c=3; a=1");
    if (::testing::Test::HasFailure()) return;
  }
}

}  // namespace
}  // namespace zorapi::fault
