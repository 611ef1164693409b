/*
 * Every cookie made here is owned by FCollection, and accepted cookies also sit in the slot list
 * FCookieList and the key index FListIndex, all guarded by one reader-writer lock. Add makes a
 * cookie, AddCookie lists it and may replace one of the same key, and Delete, RemoveExpiredCookies
 * and Clear free cookies. Each cookie records its list iterator, its slot and its index entry, so
 * taking it out needs no search of the collection. Free unlists a cookie before erasing it, so
 * neither the slots nor the index keep a pointer to a freed cookie.
 */
#include "http/cookie_store.h"

#include <algorithm>
#include <iterator>

#include "core/scope_guard.h"
#include "core/text.h"
#include "platform/clock.h"

namespace zorapi {
namespace {

// Two 16-bit units, high then low; for example, length 70000 gives the units 1 and 4464, since
// 70000 = 65536 + 4464.
void AppendLength(std::u16string& key, std::size_t length) {
  key += static_cast<char16_t>((length >> 16) & 0xFFFF);
  key += static_cast<char16_t>(length & 0xFFFF);
}

// Name, domain and path lower-cased; the first two are led by their length
// so that no two different triples give the same key.
std::u16string ListKey(const TIdCookie& ACookie) {
  std::u16string key;
  // The 4 counts the two units of each of the two length prefixes.
  key.reserve(ACookie.CookieName().size() + ACookie.Domain().size() + ACookie.Path().size() + 4);
  AppendLength(key, ACookie.CookieName().size());
  key += LowerCase(ACookie.CookieName());
  AppendLength(key, ACookie.Domain().size());
  key += LowerCase(ACookie.Domain());
  // The path needs no length prefix because it ends the key.
  key += LowerCase(ACookie.Path());
  return key;
}

}  // namespace

TIdCookies::~TIdCookies() = default;

TIdCookie* TIdCookies::Add() {
  TWriteLockGuard guard(FRWLock);
  FCollection.push_back(std::make_unique<TIdCookie>());
  TIdCookie* cookie = FCollection.back().get();
  cookie->FCollection = this;
  // std::list iterators stay valid while other cookies come and go, so Free can erase through this
  // one later.
  cookie->FOwnedAt = std::prev(FCollection.end());
  return cookie;
}

void TIdCookies::Delete(TIdCookie* ACookie) {
  // A null cookie or another store's cookie returns before the lock is taken.
  if (!ACookie || ACookie->FCollection != this) return;
  TWriteLockGuard guard(FRWLock);
  Free(ACookie);
  CloseGaps();
}

void TIdCookies::Free(TIdCookie* ACookie) noexcept {
  if (ACookie->FListed) Unlist(ACookie);
  FCollection.erase(ACookie->FOwnedAt);
}

TIdCookieKeyIndex::value_type& TIdCookies::ReserveListing(std::u16string AKey) {
  const auto [entry, added] = FListIndex.try_emplace(std::move(AKey));
  auto unadd = OnScopeExit([&, entry = entry, added = added]() noexcept {
    if (added) FListIndex.erase(entry);
  });
  std::vector<TIdCookie*>& same = entry->second;
  // One spare place in each vector means the two push_backs in List cannot reallocate, so List
  // cannot fail.
  if (same.size() == same.capacity()) same.reserve(std::max<std::size_t>(1, 2 * same.capacity()));
  std::vector<TIdCookie*>& slots = FCookieList.FSlots;
  if (slots.size() == slots.capacity()) slots.reserve(std::max<std::size_t>(8, 2 * slots.capacity()));
  unadd.Dismiss();
  return *entry;  // elements stay put when the index grows
}

void TIdCookies::List(TIdCookie* ACookie, TIdCookieKeyIndex::value_type& AEntry) noexcept {
  ACookie->FListedAt = FCookieList.FSlots.size();
  FCookieList.FSlots.push_back(ACookie);
  AEntry.second.push_back(ACookie);
  ACookie->FKeyEntry = &AEntry;
  ACookie->FListed = true;
}

void TIdCookies::Unlist(TIdCookie* ACookie) noexcept {
  // The slot is nulled, not erased, so that the FListedAt of later cookies stays right.
  FCookieList.FSlots[ACookie->FListedAt] = nullptr;
  ++FCookieList.FGaps;
  ACookie->FListed = false;
  std::vector<TIdCookie*>& same = ACookie->FKeyEntry->second;
  // List put the cookie in this vector, so find locates it. An emptied entry is dropped, which is
  // why AddCookie lists the new cookie before it frees the old one.
  same.erase(std::find(same.begin(), same.end(), ACookie));
  if (same.empty()) FListIndex.erase(FListIndex.find(ACookie->FKeyEntry->first));
  ACookie->FKeyEntry = nullptr;
}

void TIdCookies::CloseGaps() noexcept {
  std::vector<TIdCookie*>& slots = FCookieList.FSlots;
  // Compacts only when gaps exceed half the slots. With 10 slots, 5 gaps are kept. With 6 gaps,
  // the 4 cookies move to slots 0 to 3 in the same order.
  if (FCookieList.FGaps * 2 <= slots.size()) return;
  std::size_t kept = 0;
  for (TIdCookie* cookie : slots) {
    if (!cookie) continue;
    cookie->FListedAt = kept;
    slots[kept++] = cookie;
  }
  slots.resize(kept);
  FCookieList.FGaps = 0;
}

TIdCookie* TIdCookies::FindListed(const std::u16string& AKey) const {
  const auto entry = FListIndex.find(AKey);
  // An entry is erased once it is empty, so front() exists; it is the earliest listed cookie with
  // that key.
  return entry == FListIndex.end() ? nullptr : entry->second.front();
}

bool TIdCookies::AddCookie(TIdCookie* ACookie, const TIdURI* ATarget, bool AReplaceOld) {
  TWriteLockGuard guard(FRWLock);
  // A cookie that is already listed is refused, so it never holds two slots.
  if (!ACookie || ACookie->FCollection != this || ACookie->FListed) return false;
  std::u16string key = ListKey(*ACookie);
  TIdCookie* const old = AReplaceOld ? FindListed(key) : nullptr;
  if (old) {
    if (ATarget && !IsHttpProtocol(ATarget->Protocol()) && old->FHttpOnly) return false;
    // The creation time is kept so that the replacement sorts where the old cookie did among equal
    // paths.
    ACookie->FCreatedAt = old->FCreatedAt;
  }
  if (ACookie->IsExpired()) {
    if (old) Delete(old);
    return false;
  }
  // All that listing needs is allocated before anything changes, so that a
  // failure leaves the store as it was; what follows cannot fail. The new
  // cookie is listed before the old one goes, as the old one's going would
  // drop the index entry they share.
  TIdCookieKeyIndex::value_type& entry = ReserveListing(std::move(key));
  List(ACookie, entry);
  if (old) Free(old);
  CloseGaps();
  return true;
}

void TIdCookies::RemoveExpiredCookies() {
  TWriteLockGuard guard(FRWLock);
  const TDateTime now = Now();
  const std::vector<TIdCookie*>& slots = FCookieList.FSlots;
  // Free only nulls slots, and the vector does not shrink until CloseGaps runs after the loop, so
  // i stays in range.
  for (std::size_t i = slots.size(); i-- > 0;)
    if (slots[i] && slots[i]->IsExpiredAt(now)) Free(slots[i]);
  CloseGaps();
}

void TIdCookies::Clear() {
  TWriteLockGuard guard(FRWLock);
  // The index and the slots are emptied before the cookies they point to are freed.
  FListIndex.clear();
  FCookieList.FSlots.clear();
  FCookieList.FGaps = 0;
  FCollection.clear();
}

int TIdCookies::GetCookieIndex(std::u16string_view AName, int FirstIndex) const {
  TReadLockGuard guard(FRWLock);
  int i = 0;
  // The position counts every cookie in the collection, listed or not.
  for (const auto& cookie : FCollection) {
    if (i >= FirstIndex && SameText(cookie->FName, AName)) return i;
    ++i;
  }
  return -1;
}

int TIdCookies::GetCookieIndex(std::u16string_view AName, std::u16string_view ADomain, int FirstIndex) const {
  TReadLockGuard guard(FRWLock);
  int i = 0;
  for (const auto& cookie : FCollection) {
    if (i >= FirstIndex && SameText(cookie->FName, AName) && SameText(cookie->FDomain, ADomain)) return i;
    ++i;
  }
  return -1;
}

int TIdCookies::Count() const {
  TReadLockGuard guard(FRWLock);
  return static_cast<int>(FCollection.size());
}

TIdCookie* TIdCookies::Cookies(int AIndex) const {
  TReadLockGuard guard(FRWLock);
  if (AIndex < 0 || AIndex >= static_cast<int>(FCollection.size())) return nullptr;
  // std::next steps through the list, so this costs time in proportion to AIndex.
  return std::next(FCollection.begin(), AIndex)->get();
}

// An empty std::function tests false, so the platform clock is used.
TDateTime TIdCookies::Now() const { return FClock ? FClock() : platform::LocalNow(); }

// Each call must be matched by UnlockCookieList with the same access, which ClientCookiesText does
// through a scope guard.
TIdCookieList& TIdCookies::LockCookieList(TIdCookieAccess AAccessType) {
  if (AAccessType == caRead)
    FRWLock.BeginRead();
  else
    FRWLock.BeginWrite();
  return FCookieList;
}

void TIdCookies::UnlockCookieList(TIdCookieAccess AAccessType) {
  if (AAccessType == caRead)
    FRWLock.EndRead();
  else
    FRWLock.EndWrite();
}

}  // namespace zorapi
