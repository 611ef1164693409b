/*
 * Keeps one IO handler for the connection, plus a typed pointer to it when it is a socket handler,
 * and a flag saying whether the connection owns it. SetIOHandler swaps handlers, deleting an owned
 * one and detaching any other. Notification clears the pointers when the handler is freed
 * elsewhere. Disconnect tries to notify the peer, closes an open handler and reports status, then
 * rethrows any error from the peer notice.
 */
#include "transport/tcp_connection.h"

#include <exception>

#include "transport/transport_exceptions.h"
#include "transport/transport_messages.h"

namespace zorapi {

TIdTCPConnection::TIdTCPConnection(TComponent* AOwner) : TIdComponent(AOwner) {}

TIdTCPConnection::~TIdTCPConnection() {
  // Frees a handler of our own and detaches any other one.
  TIdTCPConnection::SetIOHandler(nullptr);
}

void TIdTCPConnection::SetIOHandler(TIdIOHandler* AValue) {
  if (AValue == FIOHandler) return;
  // The one step that can fail comes first, so that a failure changes nothing.
  if (AValue) AValue->FreeNotification(this);
  TIdIOHandler* old = FIOHandler;
  if (FManagedIOHandler && old) {
    FIOHandler = nullptr;
    FSocket = nullptr;
    old->RemoveFreeNotification(this);
    delete old;
    // Nulling old makes the detach step below skip the handler just deleted.
    old = nullptr;
  }
  FSocket = nullptr;
  FManagedIOHandler = false;
  if (old) {
    old->SetWorkTarget(nullptr);
    old->RemoveFreeNotification(this);
  }
  if (AValue) {
    AValue->SetWorkTarget(this);
    // The cast leaves FSocket null when the handler is not a socket handler.
    FSocket = dynamic_cast<TIdIOHandlerSocket*>(AValue);
  }
  FIOHandler = AValue;
}

void TIdTCPConnection::Notification(TComponent* AComponent, TOperation Operation) {
  if (Operation == TOperation::opRemove && AComponent != nullptr && AComponent == FIOHandler) {
    FIOHandler = nullptr;
    FSocket = nullptr;
    // Resetting ownership keeps the already freed handler from being deleted again.
    FManagedIOHandler = false;
  }
  TIdComponent::Notification(AComponent, Operation);
}

bool TIdTCPConnection::Connected() { return FIOHandler ? FIOHandler->Connected() : false; }

void TIdTCPConnection::Disconnect(bool ANotifyPeer) {
  // An error from notifying the peer is held back so the handler still gets closed.
  std::exception_ptr failure;
  try {
    if (ANotifyPeer && Connected()) DisconnectNotifyPeer();
  } catch (...) {
    failure = std::current_exception();
  }
  if (FIOHandler && FIOHandler->Opened()) {
    ReportStatus(hsDisconnecting);
    FIOHandler->Close();
    NotifyDisconnected();
    ReportStatus(hsDisconnected);
  }
  if (failure) std::rethrow_exception(failure);
}

void TIdTCPConnection::DisconnectNotifyPeer() {}

void TIdTCPConnection::NotifyDisconnected() {
  if (FOnDisconnected) FOnDisconnected(this);
}

void TIdTCPConnection::CheckForGracefulDisconnect(bool ARaiseExceptionIfDisconnected) {
  if (FIOHandler)
    FIOHandler->CheckForDisconnect(ARaiseExceptionIfDisconnected ? drRaise : drReturn, bcUnlessBuffered);
  else if (ARaiseExceptionIfDisconnected)
    throw EIdException(RSNotConnected);
}

}  // namespace zorapi
