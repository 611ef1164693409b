/*
 * Wraps one platform socket handle and does all its work through the global socket stack: making,
 * binding, connecting, sending, receiving and waiting for readability, the last through a read
 * socket list that always holds the current handle. Connecting may be split into BeginConnect and
 * a later Connect that finishes the pending attempt. The peer address is set at once on connect,
 * while the local address is only marked pending and read back on demand by ReadBackLocal.
 * FConnectionHandle guards the address updates, ReadBackLocal and CloseSocket against each other.
 */
#include "transport/socket_handle.h"

#include "transport/format_text.h"
#include "core/text.h"
#include "transport/transport_exceptions.h"
#include "transport/transport_messages.h"

namespace zorapi {
namespace {

TIdStack& Stack() { return *GSocketStack(); }

}  // namespace

// The socket object keeps the stack alive for as long as it may hold a
// socket, whoever owns it.
TIdSocketHandle::TIdSocketHandle(void*) : FReadSocketList(TIdSocketList::CreateSocketList()) {
  TIdStack::IncUsage();
}

TIdSocketHandle::~TIdSocketHandle() {
  // Closing comes before DecUsage because CloseSocket calls into the stack through Disconnect.
  CloseSocket();
  TIdStack::DecUsage();
}

void TIdSocketHandle::AllocateSocket(int ASocketType, int AProtocol) {
  // Any previous handle is disconnected and taken off the read list before the new one replaces
  // it.
  CloseSocket();
  // A socket just made is of the type asked for, so its type need not be
  // asked of the platform.
  SetHandle(Stack().NewSocketHandle(ASocketType, AProtocol, FIPVersion, FOverLapped), ASocketType);
}

void TIdSocketHandle::SetHandle(TIdStackSocketHandle AHandle, int AKnownType) {
  // The old handle leaves the read list so that Select watches only the handle now held.
  if (FHandle != Id_INVALID_SOCKET) FReadSocketList->Remove(FHandle);
  FHandle = AHandle;
  FHandleAllocated = FHandle != Id_INVALID_SOCKET;
  FConnectPending = false;
  if (!FHandleAllocated) {
    FSocketType = 0;
    return;
  }
  FReadSocketList->Add(FHandle);
  // AKnownType 0 means the type is unknown, so it and the Nagle state are read from the socket.
  if (AKnownType != 0) {
    // A new TCP socket has Nagle on.
    FSocketType = AKnownType;
    if (FSocketType == Id_SOCK_STREAM) FUseNagle = true;
    return;
  }
  GetSockOpt(Id_SOL_SOCKET, Id_SO_TYPE, FSocketType);
  if (FSocketType == Id_SOCK_STREAM) {
    std::int32_t noDelay = 0;
    GetSockOpt(Id_IPPROTO_TCP, Id_TCP_NODELAY, noDelay);
    // TCP_NODELAY is the inverse of Nagle: 0 means Nagle is on.
    FUseNagle = noDelay == 0;
  }
}

bool TIdSocketHandle::TryBind(TIdPort APort) {
  try {
    Stack().Bind(FHandle, FIP, APort, FIPVersion);
    // Reads back the address and port actually bound, which matters when port 0 lets the platform
    // choose.
    UpdateBindingLocal();
    return true;
  } catch (const Exception&) {
    // Swallowing the failure lets Bind go on to the next port of the range.
    return false;
  }
}

void TIdSocketHandle::Bind() {
  // A fixed port, or a range with an end at 0, means one bind attempt at FPort.
  if (FPort != 0 || FClientPortMin == 0 || FClientPortMax == 0) {
    if (!TryBind(FPort)) throw EIdCouldNotBindSocket(RSCouldNotBindSocket);
    return;
  }
  if (FClientPortMax < FClientPortMin)
    throw EIdInvalidPortRange(FormatText(RSInvalidPortRange, {IntToText(FClientPortMin), IntToText(FClientPortMax)}));
  // Ports are tried downward: for a range of 5000 to 5002, 5002, then 5001, then 5000.
  for (int port = FClientPortMax; port >= FClientPortMin; --port)
    if (TryBind(static_cast<TIdPort>(port))) return;
  throw EIdCanNotBindPortInRange(FormatText(RSCannotBindRange, {IntToText(FClientPortMin), IntToText(FClientPortMax)}));
}

void TIdSocketHandle::Connect(platform::ConnectAbort* AAbort) {
  // FConnectPending is set only by a BeginConnect that returned still under way.
  if (FConnectPending) {
    // Calling connect again would start a new attempt after a failure.
    FConnectPending = false;
    Stack().FinishConnect(FHandle, AAbort);
  } else {
    Stack().Connect(FHandle, FPeerIP, FPeerPort, FIPVersion, AAbort);
  }
  UpdateBindingConnected();
}

bool TIdSocketHandle::BeginConnect() {
  // False means the connect is still under way and Connect must finish it later.
  if (!Stack().BeginConnect(FHandle, FPeerIP, FPeerPort, FIPVersion)) {
    FConnectPending = true;
    return false;
  }
  UpdateBindingConnected();
  return true;
}

void TIdSocketHandle::UpdateBindingConnected() {
  std::lock_guard lock(FConnectionHandle);
  // Tested under the lock that CloseSocket takes, so a socket closed meanwhile is left alone.
  if (!FHandleAllocated) return;
  FLocalPending = true;
  // The peer is the address just connected to: asking the platform would
  // only give it back, in the form that ConnectedIPv4Text gives.
  if (FIPVersion == Id_IPv4 && AssignConnectedIPv4Text(FPeerIP)) return;
  UpdateBindingPeer();
}

void TIdSocketHandle::ReadBackLocal() const {
  std::lock_guard lock(FConnectionHandle);
  // Read back at most once per connect; on failure FIP and FPort keep their old values.
  if (!FLocalPending || !FHandleAllocated) return;
  FLocalPending = false;
  try {
    std::u16string ip;
    TIdPort port = 0;
    TIdIPVersion version = FIPVersion;
    Stack().GetSocketName(FHandle, ip, port, version);
    FIP = std::move(ip);
    FPort = port;
  } catch (const Exception&) {
  }
}

void TIdSocketHandle::Disconnect() { Stack().Disconnect(FHandle); }

void TIdSocketHandle::CloseSocket() {
  if (!FHandleAllocated) return;
  std::lock_guard lock(FConnectionHandle);
  FHandleAllocated = false;
  FLocalPending = false;
  Disconnect();
  SetHandle(Id_INVALID_SOCKET);
}

void TIdSocketHandle::Reset(bool AResetLocal) {
  // Unlike CloseSocket, this drops the handle without calling Disconnect on it.
  SetHandle(Id_INVALID_SOCKET);
  FLocalPending = false;
  FPeerIP.clear();
  FPeerPort = 0;
  FIPVersion = Id_IPv4;
  if (AResetLocal) {
    FIP.clear();
    FPort = 0;
  }
}

void TIdSocketHandle::SetPeer(const std::u16string& AIP, TIdPort APort, TIdIPVersion AIPVersion) {
  FPeerIP = AIP;
  FPeerPort = APort;
  FIPVersion = AIPVersion;
}

int TIdSocketHandle::Receive(TIdBytes& VBuffer) { return Stack().Receive(FHandle, VBuffer); }

int TIdSocketHandle::Receive(void* ABuffer, int ALength) { return Stack().ReceiveInto(FHandle, ABuffer, ALength); }

int TIdSocketHandle::Send(const TIdBytes& ABuffer, int AOffset, int ASize) {
  return Stack().Send(FHandle, ABuffer, AOffset, ASize);
}

int TIdSocketHandle::Send(const void* ABuffer, int ALength, bool AMoreFollows) {
  return Stack().SendFrom(FHandle, ABuffer, ALength, AMoreFollows);
}

bool TIdSocketHandle::Readable(std::int32_t AMSec) {
  // -1 is the handler's default timeout, taken here as waiting without limit.
  if (AMSec == -1) AMSec = platform::WaitForever;
  if (!FHandleAllocated) throw EIdConnClosedGracefully(RSConnectionClosedGracefully);
  return Select(AMSec);
}

bool TIdSocketHandle::Select(std::int32_t ATimeout) { return FReadSocketList->SelectRead(ATimeout); }

int TIdSocketHandle::ReceiveWithin(std::int32_t AMSec, void* ABuffer, int ALength) {
  if (AMSec == -1) AMSec = platform::WaitForever;
  if (!FHandleAllocated) throw EIdConnClosedGracefully(RSConnectionClosedGracefully);
  // A negative limit other than "without limit" is no valid time.
  if (AMSec < 0 && AMSec != platform::WaitForever) Stack().RaiseSocketError(platform::Id_WSAEINVAL);
  const int n = Stack().ReceiveWithin(FHandle, ABuffer, ALength, AMSec);
  // The stack's time-out result becomes -1, as ReceiveFromSocketWithin of the handler expects.
  return n == TIdStack::ReceiveTimedOut ? -1 : n;
}

void TIdSocketHandle::GetSockOpt(int ALevel, int AOptName, std::int32_t& VOptVal) {
  Stack().GetSocketOption(FHandle, ALevel, AOptName, VOptVal);
}

void TIdSocketHandle::SetSockOpt(int ALevel, int AOptName, std::int32_t AOptVal) {
  Stack().SetSocketOption(FHandle, ALevel, AOptName, AOptVal);
}

void TIdSocketHandle::SetNagleOpt(bool AEnabled) {
  // Only an allocated TCP socket gets the option; SetUseNagle still records the value either way.
  if (FHandleAllocated && FSocketType == Id_SOCK_STREAM)
    SetSockOpt(Id_IPPROTO_TCP, Id_TCP_NODELAY, AEnabled ? 0 : 1);
}

void TIdSocketHandle::UpdateBindingLocal() {
  FLocalPending = false;
  Stack().GetSocketName(FHandle, FIP, FPort, FIPVersion);
}

void TIdSocketHandle::UpdateBindingPeer() { Stack().GetPeerName(FHandle, FPeerIP, FPeerPort, FIPVersion); }

void TIdSocketHandle::SetIPVersion(TIdIPVersion AValue) {
  if (AValue == FIPVersion) return;
  // The IP version may only change while no socket is allocated.
  if (FHandleAllocated) throw EIdCannotSetIPVersionWhenConnected(RSCannotSetIPVersionWhenConnected);
  FIPVersion = AValue;
}

void TIdSocketHandle::SetUseNagle(bool AValue) {
  if (AValue == FUseNagle) return;
  FUseNagle = AValue;
  SetNagleOpt(AValue);
}

}  // namespace zorapi
