#include "core/component.h"

#include <algorithm>

namespace zorapi {
namespace {

void Erase(std::vector<TComponent*>& list, TComponent* item) {
  list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

bool Contains(const std::vector<TComponent*>& list, const TComponent* item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// Room for one more entry, so that the push_back after it cannot fail.
void ReserveOneMore(std::vector<TComponent*>& list) {
  if (list.size() == list.capacity()) list.reserve(std::max<std::size_t>(4, 2 * list.capacity()));
}

}  // namespace

TComponent::TComponent(TComponent* AOwner) : FOwner(AOwner) {
  if (FOwner) FOwner->FComponents.push_back(this);
}

TComponent::~TComponent() {
  // Tell everyone that asked, then the owner; each drops its reference.
  const auto notifies = std::move(FFreeNotifies);
  for (TComponent* c : notifies) {
    c->RemoveNotifyLink(this);
    c->Notification(this, TOperation::opRemove);
  }
  if (FOwner) {
    Erase(FOwner->FComponents, this);
    FOwner->Notification(this, TOperation::opRemove);
  }
  // Owned components must not call back into this half-destroyed owner.
  const auto owned = std::move(FComponents);
  for (TComponent* c : owned) c->FOwner = nullptr;
  for (auto it = owned.rbegin(); it != owned.rend(); ++it) delete *it;
}

void TComponent::FreeNotification(TComponent* AComponent) {
  if (!AComponent || AComponent == this) return;
  const bool linked = Contains(FFreeNotifies, AComponent);
  const bool linkedBack = Contains(AComponent->FFreeNotifies, this);
  // Room in both lists first: a failure leaves neither linked.
  if (!linked) ReserveOneMore(FFreeNotifies);
  if (!linkedBack) ReserveOneMore(AComponent->FFreeNotifies);
  if (!linked) FFreeNotifies.push_back(AComponent);
  if (!linkedBack) AComponent->FFreeNotifies.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
  if (!AComponent) return;
  RemoveNotifyLink(AComponent);
  AComponent->RemoveNotifyLink(this);
}

void TComponent::RemoveNotifyLink(TComponent* AComponent) { Erase(FFreeNotifies, AComponent); }

void TComponent::Notification(TComponent*, TOperation) {}

}  // namespace zorapi
