// The socket operations over Windows Sockets 2, whose functions are called
// through the references of the run-time binding (winsock_binding_windows).
// Error numbers are WSAGetLastError's, as they come.
#include <atomic>
#include <cstring>
#include <string>

#include "platform/sockets.h"
#include "platform/winsock_binding_windows.h"

namespace zorapi::platform {

static_assert(Id_SOCK_STREAM == SOCK_STREAM);
static_assert(Id_SOL_SOCKET == SOL_SOCKET);
static_assert(Id_SO_TYPE == SO_TYPE);
static_assert(Id_SO_REUSEADDR == SO_REUSEADDR);
static_assert(Id_IPPROTO_TCP == IPPROTO_TCP);
static_assert(Id_TCP_NODELAY == TCP_NODELAY);
static_assert(sizeof(SocketHandle) == sizeof(SOCKET) && InvalidSocket == INVALID_SOCKET);

using namespace winsock;

namespace {

constinit thread_local int tLastError = 0;

int Fail(int wsaError) {
  tLastError = wsaError;
  return SocketError;
}

// The last Winsock failure of this thread, recorded.
int FailLast() { return Fail(p_WSAGetLastError.load()()); }

SOCKET Sock(SocketHandle h) { return static_cast<SOCKET>(h); }

int ToSockaddr(const SocketAddress& a, sockaddr_storage& s) {
  std::memset(&s, 0, sizeof s);
  if (a.Family == AddressFamily::IPv6) {
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&s);
    in6->sin6_family = AF_INET6;
    in6->sin6_port = p_htons.load()(a.Port);
    std::memcpy(&in6->sin6_addr, a.Bytes, 16);
    return sizeof(sockaddr_in6);
  }
  auto* in = reinterpret_cast<sockaddr_in*>(&s);
  in->sin_family = AF_INET;
  in->sin_port = p_htons.load()(a.Port);
  std::memcpy(&in->sin_addr, a.Bytes, 4);
  return sizeof(sockaddr_in);
}

void FromSockaddr(const sockaddr_storage& s, SocketAddress& a) {
  a = SocketAddress{};
  if (s.ss_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&s);
    a.Family = AddressFamily::IPv4;
    a.Port = p_ntohs.load()(in->sin_port);
    std::memcpy(a.Bytes, &in->sin_addr, 4);
  } else if (s.ss_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&s);
    a.Family = AddressFamily::IPv6;
    a.Port = p_ntohs.load()(in6->sin6_port);
    std::memcpy(a.Bytes, &in6->sin6_addr, 16);
  } else {
    a.Family = AddressFamily::Other;
  }
}

// A descriptor set of the given sockets; at most FD_SETSIZE (64) of them.
void FillSet(fd_set& set, const SocketHandle* AHandles, std::size_t ACount) {
  set.fd_count = static_cast<u_int>(ACount);
  for (std::size_t i = 0; i < ACount; ++i) set.fd_array[i] = Sock(AHandles[i]);
}

bool SetBlocking(SOCKET s, bool blocking) {
  u_long nonBlocking = blocking ? 0 : 1;
  return p_ioctlsocket.load()(s, FIONBIO, &nonBlocking) == 0;
}

// How often a connect that can be abandoned looks at its abort.
constexpr long kAbortPollMicroseconds = 50 * 1000;

// One wait of at most AMicroseconds for the non-blocking connect of s to
// end: its result, or ConnectPending while it is under way.
int LookAtConnect(SOCKET s, long AMicroseconds) {
  fd_set writable{}, failed{};
  const SocketHandle h = s;
  FillSet(writable, &h, 1);
  FillSet(failed, &h, 1);
  const timeval limit{0, AMicroseconds};
  const int n = p_select.load()(0, nullptr, &writable, &failed, &limit);
  if (n == SOCKET_ERROR) return FailLast();
  if (failed.fd_count != 0) {
    int err = 0;
    int len = sizeof err;
    if (p_getsockopt.load()(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len) != 0) return FailLast();
    return Fail(err != 0 ? err : WSAECONNREFUSED);
  }
  if (writable.fd_count != 0) return 0;
  return ConnectPending;
}

// Waits for the non-blocking connect of s to finish, or for the abort.
int AwaitConnect(SOCKET s, const std::atomic<bool>& abandoned) {
  for (;;) {
    if (abandoned.load()) return Fail(Id_WSAEINTR);
    const int r = LookAtConnect(s, kAbortPollMicroseconds);
    if (r != ConnectPending) return r;
  }
}

// Makes the socket blocking again once its connect has ended with
// AResult; a failure of the connect keeps its own error number.
int EndConnect(SOCKET s, int AResult) {
  const int savedError = tLastError;
  if (!SetBlocking(s, true) && AResult == 0) return FailLast();
  tLastError = savedError;
  return AResult;
}

// A failed lookup whose error number was left at 0 still failed: reading
// 0 as success would connect to an address that was never filled in.
int LookupFailure(int AError) { return AError != 0 ? AError : Id_WSANO_RECOVERY; }

// Results of the address-info functions as error numbers. On Windows they
// return Windows Sockets numbers already; the small values are those of
// the Berkeley numbering. No result stands for success here.
int WsaFromAddrInfo(int r) {
  switch (r) {
    case 1: return Id_WSANO_DATA;
    case 2: return Id_WSATRY_AGAIN;
    case 3: return Id_WSAEINVAL;
    case 4: return Id_WSANO_RECOVERY;
    case 5: return WSAEAFNOSUPPORT;
    case 6: return WSA_NOT_ENOUGH_MEMORY;
    case 7: return Id_WSANO_DATA;
    case 8: return Id_WSAHOST_NOT_FOUND;
    case 9: return WSATYPE_NOT_FOUND;
    case 10: return WSAESOCKTNOSUPPORT;
    case 11: return LookupFailure(static_cast<int>(GetLastError()));
    default: return r;
  }
}

int LookupByAddressInfo(TGetAddrInfoW getAddrInfo, std::u16string_view AHost, std::uint8_t (&AAddress)[4]) {
  const std::wstring host(AHost.begin(), AHost.end());
  ADDRINFOW hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  ADDRINFOW* list = nullptr;
  const int r = getAddrInfo(host.c_str(), nullptr, &hints, &list);
  if (r != 0) return WsaFromAddrInfo(r);
  int result = Id_WSANO_DATA;
  for (const ADDRINFOW* p = list; p; p = p->ai_next) {
    if (p->ai_family == AF_INET && p->ai_addr) {
      std::memcpy(AAddress, &reinterpret_cast<const sockaddr_in*>(p->ai_addr)->sin_addr, 4);
      result = 0;
      break;
    }
  }
  FreeAddrInfoFunction()(list);
  return result;
}

// Without the address-info functions: the host name in the system's 8-bit
// code page, through gethostbyname.
int LookupByHostEntry(std::u16string_view AHost, std::uint8_t (&AAddress)[4]) {
  std::string host;
  if (!AHost.empty()) {
    const auto* units = reinterpret_cast<const wchar_t*>(AHost.data());
    const int count = static_cast<int>(AHost.size());
    const int n = WideCharToMultiByte(CP_ACP, 0, units, count, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return Id_WSAHOST_NOT_FOUND;
    host.resize(static_cast<std::size_t>(n));
    WideCharToMultiByte(CP_ACP, 0, units, count, host.data(), n, nullptr, nullptr);
  }
  const hostent* entry = p_gethostbyname.load()(host.c_str());
  if (entry == nullptr) return LookupFailure(p_WSAGetLastError.load()());
  if (entry->h_addrtype != AF_INET || entry->h_length != 4 || entry->h_addr_list == nullptr ||
      entry->h_addr_list[0] == nullptr)
    return Id_WSANO_DATA;
  std::memcpy(AAddress, entry->h_addr_list[0], 4);
  return 0;
}

}  // namespace

struct ConnectAbort::State {
  std::atomic<bool> Abandoned{false};
};

ConnectAbort::ConnectAbort() : FState(std::make_unique<State>()) {}
ConnectAbort::~ConnectAbort() = default;
void ConnectAbort::Abandon() { FState->Abandoned.store(true); }
bool ConnectAbort::Abandoned() const { return FState->Abandoned.load(); }

std::u16string SystemErrorMessage(std::int32_t AError) {
  wchar_t* buffer = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr,
      static_cast<DWORD>(AError), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::u16string text;
  if (n > 0 && buffer != nullptr) text.assign(buffer, buffer + n);
  if (buffer != nullptr) LocalFree(buffer);
  while (!text.empty() && text.back() <= u' ') text.pop_back();  // the line break the system appends
  return text;
}

int LastSocketError() { return tLastError; }

SocketHandle NewSocket(TIdIPVersion AIPVersion, int ASocketType, int AProtocol) {
  const int family = AIPVersion == Id_IPv6 ? AF_INET6 : AF_INET;
  const SOCKET s = p_socket.load()(family, ASocketType, AProtocol);
  if (s == INVALID_SOCKET) {
    FailLast();
    return InvalidSocket;
  }
  // Not handed down to the host's child processes.
  SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
  return static_cast<SocketHandle>(s);
}

int BindSocket(SocketHandle ASocket, const SocketAddress& AAddress) {
  sockaddr_storage s;
  const int len = ToSockaddr(AAddress, s);
  if (p_bind.load()(Sock(ASocket), reinterpret_cast<const sockaddr*>(&s), len) != 0) return FailLast();
  return 0;
}

int GetSocketName(SocketHandle ASocket, SocketAddress& VAddress) {
  sockaddr_storage s{};
  int len = sizeof s;
  if (p_getsockname.load()(Sock(ASocket), reinterpret_cast<sockaddr*>(&s), &len) != 0) return FailLast();
  FromSockaddr(s, VAddress);
  return 0;
}

int GetPeerName(SocketHandle ASocket, SocketAddress& VAddress) {
  sockaddr_storage s{};
  int len = sizeof s;
  if (p_getpeername.load()(Sock(ASocket), reinterpret_cast<sockaddr*>(&s), &len) != 0) return FailLast();
  FromSockaddr(s, VAddress);
  return 0;
}

// Some options (TCP_NODELAY among them) come back in fewer than four
// bytes; the value starts at 0 so that the rest reads as zero.
int GetSocketOption(SocketHandle ASocket, int ALevel, int AOptName, std::int32_t& VOptVal) {
  std::int32_t value = 0;
  int len = sizeof value;
  if (p_getsockopt.load()(Sock(ASocket), ALevel, AOptName, reinterpret_cast<char*>(&value), &len) != 0)
    return FailLast();
  VOptVal = value;
  return 0;
}

int SetSocketOption(SocketHandle ASocket, int ALevel, int AOptName, std::int32_t AOptVal) {
  const std::int32_t value = AOptVal;
  if (p_setsockopt.load()(Sock(ASocket), ALevel, AOptName, reinterpret_cast<const char*>(&value), sizeof value) != 0)
    return FailLast();
  return 0;
}

int ConnectSocket(SocketHandle ASocket, const SocketAddress& AAddress, ConnectAbort* AAbort) {
  if (AAbort == nullptr) {
    sockaddr_storage s;
    const int len = ToSockaddr(AAddress, s);
    if (p_connect.load()(Sock(ASocket), reinterpret_cast<const sockaddr*>(&s), len) != 0) return FailLast();
    return 0;
  }
  if (AAbort->Abandoned()) return Fail(Id_WSAEINTR);
  const int begun = BeginConnect(ASocket, AAddress);
  return begun == ConnectPending ? FinishConnect(ASocket, AAbort) : begun;
}

int BeginConnect(SocketHandle ASocket, const SocketAddress& AAddress) {
  sockaddr_storage s;
  const int len = ToSockaddr(AAddress, s);
  const SOCKET sock = Sock(ASocket);
  if (!SetBlocking(sock, false)) return FailLast();
  if (p_connect.load()(sock, reinterpret_cast<const sockaddr*>(&s), len) == 0) return EndConnect(sock, 0);
  const int err = p_WSAGetLastError.load()();
  if (err != WSAEWOULDBLOCK) return EndConnect(sock, Fail(err));
  // A connect that has already ended needs no wait; one look tells.
  const int r = LookAtConnect(sock, 0);
  return r == ConnectPending ? r : EndConnect(sock, r);
}

int FinishConnect(SocketHandle ASocket, ConnectAbort* AAbort) {
  const SOCKET sock = Sock(ASocket);
  static const std::atomic<bool> never{false};
  return EndConnect(sock, AwaitConnect(sock, AAbort != nullptr ? AAbort->Platform().Abandoned : never));
}

int WaitReadable(const SocketHandle* AHandles, std::size_t ACount, std::int32_t ATimeoutMs) {
  if (ACount > FD_SETSIZE) return Fail(Id_WSAEINVAL);
  if (ACount == 0) {
    // select refuses empty sets; waiting on nothing is a sleep.
    if (ATimeoutMs < 0) return Fail(Id_WSAEINVAL);
    Sleep(static_cast<DWORD>(ATimeoutMs));
    return 0;
  }
  fd_set readable{};
  FillSet(readable, AHandles, ACount);
  timeval limit{ATimeoutMs / 1000, (ATimeoutMs % 1000) * 1000};
  const int n = p_select.load()(0, &readable, nullptr, nullptr, ATimeoutMs < 0 ? nullptr : &limit);
  if (n == SOCKET_ERROR) return FailLast();
  return n;
}

int Receive(SocketHandle ASocket, void* ABuffer, int ALength) {
  const int n = p_recv.load()(Sock(ASocket), static_cast<char*>(ABuffer), ALength, 0);
  if (n == SOCKET_ERROR) return FailLast();
  return n;
}

// Winsock has no receive that only looks, so a wait with a limit is a
// select before the receive; a wait without one is the blocking receive.
int ReceiveWithin(SocketHandle ASocket, void* ABuffer, int ALength, std::int32_t ATimeoutMs) {
  if (ATimeoutMs >= 0) {
    const int ready = WaitReadable(&ASocket, 1, ATimeoutMs);
    if (ready <= 0) return ready == 0 ? ReceiveTimedOut : SocketError;
  }
  return Receive(ASocket, ABuffer, ALength);
}

// Winsock has no way to hold a send back for the next one; each leaves
// as it comes.
int Send(SocketHandle ASocket, const void* ABuffer, int ALength, bool) {
  const int n = p_send.load()(Sock(ASocket), static_cast<const char*>(ABuffer), ALength, 0);
  if (n == SOCKET_ERROR) return FailLast();
  return n;
}

void ShutdownSend(SocketHandle ASocket) { p_shutdown.load()(Sock(ASocket), SD_SEND); }

void CloseSocket(SocketHandle ASocket) { p_closesocket.load()(Sock(ASocket)); }

int LookupIPv4(std::u16string_view AHost, std::uint8_t (&AAddress)[4]) {
  // A name with a NUL in it would be looked up cut short.
  if (AHost.find(u'\0') != std::u16string_view::npos) return Id_WSAHOST_NOT_FOUND;
  if (LoadedWinsock() == nullptr) return Id_WSANOTINITIALISED;
  if (const TGetAddrInfoW getAddrInfo = GetAddrInfoFunction()) return LookupByAddressInfo(getAddrInfo, AHost, AAddress);
  return LookupByHostEntry(AHost, AAddress);
}

std::uint16_t HostToNetwork16(std::uint16_t AValue) { return p_htons.load()(AValue); }
std::uint16_t NetworkToHost16(std::uint16_t AValue) { return p_ntohs.load()(AValue); }

}  // namespace zorapi::platform
