// The run-time binding of WS2_32: loading and starting the library once per
// process, binding its functions on their first call, and stopping it.
//
// Inside the loader's notification of this DLL (the start-up at process
// attach) the library is not loaded: LoadLibraryW and WSAStartup may
// deadlock on the loader lock there. The start is then held back and made
// by the first socket call from outside.
#include "platform/winsock_binding_windows.h"

#include <string>

#include "core/text.h"
#include "platform/loader_lock.h"
#include "platform/sockets.h"

namespace zorapi::platform {
namespace winsock {
namespace {

constexpr const wchar_t* kWinsockLibrary = L"WS2_32.DLL";
constexpr const char16_t* kWinsockLibraryText = u"WS2_32.DLL";

// The loaded libraries and the start state, guarded by gStartLock.
constinit SRWLOCK gStartLock = SRWLOCK_INIT;
constinit std::atomic<HMODULE> gWinsock{nullptr};
constinit HMODULE gWship6 = nullptr;
constinit bool gStartDeferred = false;  // asked for inside the loader's notification

constinit std::atomic<TGetAddrInfoW> gGetAddrInfoW{nullptr};
constinit std::atomic<TFreeAddrInfoW> gFreeAddrInfoW{nullptr};

class TStartLock {
 public:
  TStartLock() { AcquireSRWLockExclusive(&gStartLock); }
  ~TStartLock() { ReleaseSRWLockExclusive(&gStartLock); }
  TStartLock(const TStartLock&) = delete;
  TStartLock& operator=(const TStartLock&) = delete;
};

[[noreturn]] void RaiseStubError(std::int32_t AError, std::u16string ATitle) {
  throw EIdWinsockStubError::Build(AError, std::move(ATitle));
}

void StartLocked();

// Any function address; cast to the function's own type by its binder.
using TAnyFunction = void (*)();

// Algorithm of every binder: the address of a WS2_32 function, or
// EIdWinsockStubError (10093 without the library, 10022 without the name).
TAnyFunction BindWinsockFunction(const char* AName) {
  const HMODULE winsock = LoadedWinsock();
  const std::u16string title = u"Error on call to Winsock2 library function " + AsciiToText(AName);
  if (winsock == nullptr) RaiseStubError(WSANOTINITIALISED, title);
  const FARPROC f = GetProcAddress(winsock, AName);
  if (f == nullptr) RaiseStubError(WSAEINVAL, title);
  return reinterpret_cast<TAnyFunction>(f);
}

}  // namespace

// Each reference starts at its binder, which stores the bound address on
// its first call. Reset_ puts the binder back, for when the library is
// unloaded.
#define ZORAPI_WINSOCK_BINDER(Result, Name, Params, Args)                       \
  namespace {                                                                   \
  Result WINAPI Bind_##Name Params;                                             \
  }                                                                             \
  constinit std::atomic<T_##Name> p_##Name{&Bind_##Name};                       \
  namespace {                                                                   \
  Result WINAPI Bind_##Name Params {                                            \
    const auto bound = reinterpret_cast<T_##Name>(BindWinsockFunction(#Name));  \
    p_##Name.store(bound);                                                      \
    return bound Args;                                                          \
  }                                                                             \
  void Reset_##Name() { p_##Name.store(&Bind_##Name); }                         \
  }
ZORAPI_WINSOCK_FUNCTIONS(ZORAPI_WINSOCK_BINDER)
#undef ZORAPI_WINSOCK_BINDER

namespace {

void ResetFunctionReferences() {
#define ZORAPI_WINSOCK_RESET(Result, Name, Params, Args) Reset_##Name();
  ZORAPI_WINSOCK_FUNCTIONS(ZORAPI_WINSOCK_RESET)
#undef ZORAPI_WINSOCK_RESET
}

bool NtVersion5OrLater() {
  OSVERSIONINFOW v{};
  v.dwOSVersionInfoSize = sizeof v;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  if (!GetVersionExW(&v)) return false;
#pragma GCC diagnostic pop
  return v.dwPlatformId == VER_PLATFORM_WIN32_NT && v.dwMajorVersion >= 5;
}

bool HasAddressInfo(HMODULE m) {
  return m && GetProcAddress(m, "GetAddrInfoW") && GetProcAddress(m, "GetNameInfoW") &&
         GetProcAddress(m, "FreeAddrInfoW");
}

// Wship6.dll from the system directory only: it is not one of the known
// DLLs, and a copy beside the host program must not be taken.
HMODULE LoadWship6() {
  wchar_t dir[MAX_PATH];
  const UINT n = GetSystemDirectoryW(dir, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return nullptr;
  return LoadLibraryW((std::wstring(dir, n) + L"\\wship6.dll").c_str());
}

void FindAddressInfoFunctions(HMODULE winsock) {
  HMODULE source = nullptr;
  if (HasAddressInfo(winsock)) {
    source = winsock;
  } else if (HMODULE wship6 = LoadWship6()) {
    if (HasAddressInfo(wship6)) {
      gWship6 = wship6;
      source = wship6;
    } else {
      FreeLibrary(wship6);
    }
  }
  if (source == nullptr || !NtVersion5OrLater()) return;
  gGetAddrInfoW.store(
      reinterpret_cast<TGetAddrInfoW>(reinterpret_cast<TAnyFunction>(GetProcAddress(source, "GetAddrInfoW"))));
  gFreeAddrInfoW.store(
      reinterpret_cast<TFreeAddrInfoW>(reinterpret_cast<TAnyFunction>(GetProcAddress(source, "FreeAddrInfoW"))));
}

// Loads WS2_32.DLL without the system's open-file error box and starts it
// for version 2.2; under gStartLock. The library is published to the
// binders only once it has been started.
void StartLocked() {
  gStartDeferred = false;
  if (gWinsock.load() != nullptr) return;
  const std::u16string title = u"Error on loading Winsock2 library (" + std::u16string(kWinsockLibraryText) + u")";
  // SetErrorMode can only be read by setting it: add the flag to the mode
  // found, and put the old mode back after the load.
  const UINT oldMode = SetErrorMode(SEM_NOOPENFILEERRORBOX);
  SetErrorMode(oldMode | SEM_NOOPENFILEERRORBOX);
  const HMODULE winsock = LoadLibraryW(kWinsockLibrary);
  const DWORD loadError = GetLastError();
  SetErrorMode(oldMode);
  if (winsock == nullptr) RaiseStubError(static_cast<std::int32_t>(loadError), title);
  const auto startup =
      reinterpret_cast<T_WSAStartup>(reinterpret_cast<TAnyFunction>(GetProcAddress(winsock, "WSAStartup")));
  WSADATA data{};
  const int started = startup ? startup(MAKEWORD(2, 2), &data) : WSAEINVAL;
  if (started != 0) {
    FreeLibrary(winsock);
    RaiseStubError(started, title);
  }
  FindAddressInfoFunctions(winsock);
  gWinsock.store(winsock, std::memory_order_release);
}

}  // namespace

HMODULE LoadedWinsock() {
  if (HMODULE h = gWinsock.load(std::memory_order_acquire)) return h;
  if (InsideLoaderNotification()) return nullptr;
  const TStartLock lock;
  if (gStartDeferred && gWinsock.load() == nullptr) StartLocked();
  return gWinsock.load();
}

TGetAddrInfoW GetAddrInfoFunction() { return gGetAddrInfoW.load(); }
TFreeAddrInfoW FreeAddrInfoFunction() { return gFreeAddrInfoW.load(); }

}  // namespace winsock

void StartSocketLibrary() {
  using namespace winsock;
  if (gWinsock.load(std::memory_order_acquire) != nullptr) return;
  const TStartLock lock;
  if (InsideLoaderNotification()) {
    gStartDeferred = true;
    return;
  }
  StartLocked();
}

void StopSocketLibrary() {
  using namespace winsock;
  const TStartLock lock;
  gStartDeferred = false;
  const HMODULE library = gWinsock.load();
  if (library == nullptr) return;
  gGetAddrInfoW.store(nullptr);
  gFreeAddrInfoW.store(nullptr);
  if (gWship6 != nullptr) {
    FreeLibrary(gWship6);
    gWship6 = nullptr;
  }
  try {
    p_WSACleanup.load()();
  } catch (...) {
    // A library without WSACleanup is unloaded all the same.
  }
  gWinsock.store(nullptr);
  ResetFunctionReferences();
  FreeLibrary(library);
}

}  // namespace zorapi::platform
