// WS2_32.DLL, loaded at run time and never linked: its start and stop, and
// a reference per function that first points to a binder, which looks the
// function up by name on its first call, stores the address and calls it.
// The socket operations call every function through these references.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <atomic>

namespace zorapi::platform::winsock {

// Every WS2_32 function the socket operations call: result, name,
// parameters, and the arguments that pass them on.
#define ZORAPI_WINSOCK_FUNCTIONS(F)                                                        \
  F(int, WSAStartup, (WORD v, LPWSADATA d), (v, d))                                        \
  F(int, WSACleanup, (), ())                                                               \
  F(int, WSAGetLastError, (), ())                                                          \
  F(SOCKET, socket, (int af, int type, int protocol), (af, type, protocol))                \
  F(int, bind, (SOCKET s, const sockaddr* a, int n), (s, a, n))                            \
  F(int, connect, (SOCKET s, const sockaddr* a, int n), (s, a, n))                         \
  F(int, getsockname, (SOCKET s, sockaddr* a, int* n), (s, a, n))                          \
  F(int, getpeername, (SOCKET s, sockaddr* a, int* n), (s, a, n))                          \
  F(int, getsockopt, (SOCKET s, int l, int o, char* v, int* n), (s, l, o, v, n))           \
  F(int, setsockopt, (SOCKET s, int l, int o, const char* v, int n), (s, l, o, v, n))      \
  F(int, ioctlsocket, (SOCKET s, long c, u_long* a), (s, c, a))                            \
  F(int, select, (int n, fd_set* r, fd_set* w, fd_set* x, const timeval* t), (n, r, w, x, t)) \
  F(int, recv, (SOCKET s, char* b, int n, int flags), (s, b, n, flags))                    \
  F(int, send, (SOCKET s, const char* b, int n, int flags), (s, b, n, flags))              \
  F(int, shutdown, (SOCKET s, int how), (s, how))                                          \
  F(int, closesocket, (SOCKET s), (s))                                                     \
  F(u_short, htons, (u_short v), (v))                                                      \
  F(u_short, ntohs, (u_short v), (v))                                                      \
  F(hostent*, gethostbyname, (const char* name), (name))

// The reference of each function: p_socket, p_recv, ...; call as
// p_recv.load()(s, b, n, 0).
#define ZORAPI_WINSOCK_REFERENCE(Result, Name, Params, Args) \
  using T_##Name = Result(WINAPI*) Params;                   \
  extern std::atomic<T_##Name> p_##Name;
ZORAPI_WINSOCK_FUNCTIONS(ZORAPI_WINSOCK_REFERENCE)
#undef ZORAPI_WINSOCK_REFERENCE

// The loaded WS2_32.DLL, starting it first when its start was held back;
// null while it is not started (or inside the loader's notification).
HMODULE LoadedWinsock();

// The address-info functions, found when the library starts, from WS2_32
// or else from Wship6.dll; null where neither has all three (then
// gethostbyname looks names up).
using TGetAddrInfoW = INT(WSAAPI*)(PCWSTR, PCWSTR, const ADDRINFOW*, PADDRINFOW*);
using TFreeAddrInfoW = VOID(WSAAPI*)(PADDRINFOW);
TGetAddrInfoW GetAddrInfoFunction();
TFreeAddrInfoW FreeAddrInfoFunction();

}  // namespace zorapi::platform::winsock
