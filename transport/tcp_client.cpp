/*
 * Keeps a client connection's settings (host, port, timeouts, bound address and ports, IP version,
 * reuse, Nagle and bind events) in its own fields. It mirrors each change into the linked IO
 * handler, or into FSocket, its socket handler, when one exists. Connect checks host and port,
 * makes and owns a default handler when none is linked, pushes every setting with PassSettingsTo
 * and opens it, then reports status and calls OnConnected. A failure anywhere on that path closes
 * the handler and unlinks one the client owns. ConnectAndGetAll connects, reads into memory and
 * disconnects on every path.
 */
#include "transport/tcp_client.h"

#include <memory>

#include "core/scope_guard.h"
#include "transport/io_handler_stack.h"
#include "transport/transport_exceptions.h"
#include "transport/transport_messages.h"

namespace zorapi {

TIdTCPClientCustom::TIdTCPClientCustom(TComponent* AOwner) : TIdTCPConnection(AOwner) {}

TIdTCPClientCustom::~TIdTCPClientCustom() = default;

void TIdTCPClientCustom::SetUpComponent() {
  TIdTCPConnection::SetUpComponent();
  FReadTimeout = IdTimeoutDefault;
  FBoundPort = 0;
  FBoundPortMin = 0;
  FBoundPortMax = 0;
  FUseNagle = true;
}

TIdIOHandler* TIdTCPClientCustom::CreateDefaultHandler() { return TIdIOHandler::MakeDefaultIOHandler(this); }

void TIdTCPClientCustom::Connect() {
  // Checked before any handler is made: an existing connection first, then an empty host, then
  // port 0.
  if (Connected()) throw EIdAlreadyConnected(RSAlreadyConnected);
  if (FHost.empty()) throw EIdHostRequired(u"");
  if (FPort == 0) throw EIdPortRequired(u"");
  if (!FIOHandler) {
    // Freed again if it cannot be set up; a freed handler unlinks itself.
    std::unique_ptr<TIdIOHandler> handler(CreateDefaultHandler());
    handler->SetOnStatus(OnStatus());
    SetIOHandler(handler.get());
    FManagedIOHandler = true;
    handler.release();
  }
  // A connect that fails leaves no handler of the client's own: the next
  // Connect starts with a new one.
  auto undo = OnScopeExit([&]() noexcept {
    // A handler linked by the user is closed but stays linked; only one the client owns is
    // unlinked.
    if (FIOHandler) FIOHandler->Close();
    if (FManagedIOHandler) SetIOHandler(nullptr);
  });
  if (!FDestination.empty()) FIOHandler->SetDestination(FDestination);
  // Settings are pushed again right before Open, so a handler linked earlier opens with the
  // client's current values.
  PassSettingsTo(FIOHandler);
  FIOHandler->Open();
  // Status and OnConnected run before Dismiss, so an exception from a handler of either undoes the
  // connect.
  ReportStatus(hsConnected, FHost);
  NotifyConnected();
  undo.Dismiss();
}

void TIdTCPClientCustom::Connect(const std::u16string& AHost) {
  SetHost(AHost);
  Connect();
}

void TIdTCPClientCustom::Connect(const std::u16string& AHost, TIdPort APort) {
  SetHost(AHost);
  SetPort(APort);
  Connect();
}

std::int64_t TIdTCPClientCustom::ConnectAndGetAll() {
  Connect();
  TMemoryStream all;
  try {
    // Disconnect runs whether the read ends or throws; a Connect that fails above needs none,
    // since its own undo has already closed the handler.
    FIOHandler->ReadStream(&all, -1, true);
  } catch (...) {
    Disconnect();
    throw;
  }
  Disconnect();
  // Only the byte count is returned; the data goes with the stream.
  return all.Size();
}

void TIdTCPClientCustom::NotifyConnected() {
  if (FOnConnected) FOnConnected(this);
}

void TIdTCPClientCustom::PassSettingsTo(TIdIOHandler* AHandler) {
  AHandler->SetPort(FPort);
  AHandler->SetHost(FHost);
  AHandler->SetConnectTimeout(FConnectTimeout);
  AHandler->SetReadTimeout(FReadTimeout);
  // The connection's own handler is known as a socket handler already.
  auto* const socket = AHandler == FIOHandler ? FSocket : dynamic_cast<TIdIOHandlerSocket*>(AHandler);
  // A handler that is not a socket handler gets only port, host and the two timeouts.
  if (socket) {
    socket->SetBoundIP(FBoundIP);
    socket->SetBoundPort(FBoundPort);
    socket->SetBoundPortMin(FBoundPortMin);
    socket->SetBoundPortMax(FBoundPortMax);
    socket->SetIPVersion(FIPVersion);
    socket->SetReuseSocket(FReuseSocket);
    socket->SetUseNagle(FUseNagle);
    socket->SetOnBeforeBind(FOnBeforeBind);
    socket->SetOnAfterBind(FOnAfterBind);
    socket->SetOnSocketAllocated(FOnSocketAllocated);
  }
}

void TIdTCPClientCustom::SetIOHandler(TIdIOHandler* AValue) {
  // Linking the same handler again pushes nothing, and null unlinks without pushing.
  if (AValue == FIOHandler) return;
  TIdTCPConnection::SetIOHandler(AValue);
  if (AValue) PassSettingsTo(AValue);
}

void TIdTCPClientCustom::SetBoundIP(const std::u16string& AValue) {
  // Each setter stores the value on the client, for a handler linked later through PassSettingsTo,
  // and forwards it at once to the current handler or socket handler.
  FBoundIP = AValue;
  if (FSocket) FSocket->SetBoundIP(AValue);
}

void TIdTCPClientCustom::SetBoundPort(TIdPort AValue) {
  FBoundPort = AValue;
  if (FSocket) FSocket->SetBoundPort(AValue);
}

void TIdTCPClientCustom::SetBoundPortMax(TIdPort AValue) {
  FBoundPortMax = AValue;
  if (FSocket) FSocket->SetBoundPortMax(AValue);
}

void TIdTCPClientCustom::SetBoundPortMin(TIdPort AValue) {
  FBoundPortMin = AValue;
  if (FSocket) FSocket->SetBoundPortMin(AValue);
}

void TIdTCPClientCustom::SetConnectTimeout(std::int32_t AValue) {
  FConnectTimeout = AValue;
  if (FIOHandler) FIOHandler->SetConnectTimeout(AValue);
}

void TIdTCPClientCustom::SetHost(const std::u16string& AValue) {
  FHost = AValue;
  if (FIOHandler) FIOHandler->SetHost(AValue);
}

void TIdTCPClientCustom::SetIPVersion(TIdIPVersion AValue) {
  FIPVersion = AValue;
  if (FSocket) FSocket->SetIPVersion(AValue);
}

void TIdTCPClientCustom::SetPort(TIdPort AValue) {
  FPort = AValue;
  if (FIOHandler) FIOHandler->SetPort(AValue);
}

// With a handler linked, its value is read, so one set on the handler directly wins over
// FReadTimeout.
std::int32_t TIdTCPClientCustom::ReadTimeout() const { return FIOHandler ? FIOHandler->ReadTimeout() : FReadTimeout; }

void TIdTCPClientCustom::SetReadTimeout(std::int32_t AValue) {
  FReadTimeout = AValue;
  if (FIOHandler) FIOHandler->SetReadTimeout(AValue);
}

TIdReuseSocket TIdTCPClientCustom::ReuseSocket() const { return FSocket ? FSocket->ReuseSocket() : FReuseSocket; }

void TIdTCPClientCustom::SetReuseSocket(TIdReuseSocket AValue) {
  FReuseSocket = AValue;
  if (FSocket) FSocket->SetReuseSocket(AValue);
}

bool TIdTCPClientCustom::UseNagle() const { return FSocket ? FSocket->UseNagle() : FUseNagle; }

void TIdTCPClientCustom::SetUseNagle(bool AValue) {
  FUseNagle = AValue;
  if (FSocket) FSocket->SetUseNagle(AValue);
}

void TIdTCPClientCustom::SetOnBeforeBind(TIdNotifyEvent AValue) {
  // Copied into the field before AValue is moved into the socket handler, since the move may leave
  // AValue without its value.
  FOnBeforeBind = AValue;
  if (FSocket) FSocket->SetOnBeforeBind(std::move(AValue));
}

void TIdTCPClientCustom::SetOnAfterBind(TIdNotifyEvent AValue) {
  FOnAfterBind = AValue;
  if (FSocket) FSocket->SetOnAfterBind(std::move(AValue));
}

void TIdTCPClientCustom::SetOnSocketAllocated(TIdNotifyEvent AValue) {
  FOnSocketAllocated = AValue;
  if (FSocket) FSocket->SetOnSocketAllocated(std::move(AValue));
}

}  // namespace zorapi
