/*
 * Holds the process-wide stack: a user count guarded by a lock, where the first IncUsage builds
 * the object through GStackClass and the last DecUsage deletes it, while GSocketStack reads the
 * pointer without the lock. TIdStack's shared part parses and formats IPv4 text, resolves hosts
 * and turns error numbers into worded exceptions. TIdStackBSDBase maps each operation to a
 * platform call. It turns address text into a platform::SocketAddress on the way in and back into
 * text on the way out, and passes results through CheckForSocketError so that -1 raises.
 * TIdStackNative starts the socket library when it is built.
 */
#include "transport/stack.h"

#include <atomic>
#include <mutex>

#include "core/text.h"
#include "transport/format_text.h"
#include "transport/socket_error_text.h"
#include "transport/transport_exceptions.h"
#include "transport/transport_messages.h"

namespace zorapi {
namespace {

// The factory GStackClass holds until SetStackClass replaces it.
TIdStack* NewNativeStack() { return new TIdStackNative(); }

// The stack lock guards the user count and the stack object. Made on first
// use and never freed: std::mutex has no constant initialiser with every
// thread library (mingw-w64's winpthread has none).
std::mutex& GStackLock() {
  // A function-local static is initialised once even when threads arrive together, so every caller
  // gets the same mutex.
  static std::mutex* const lock = new std::mutex;
  return *lock;
}
// constinit fixes these at compile time, so they hold their start values before any dynamic
// initialiser could call IncUsage.
constinit std::int32_t GUserCount = 0;
// Atomic so GSocketStack can read it without the lock; it is only written under the lock.
constinit std::atomic<TIdStack*> GStack{nullptr};
constinit TIdStackClass GStackClass = &NewNativeStack;

// One dot-separated part of an IPv4 address text; false when it is not a
// number from 0 to 255.
bool TakeAddressPart(std::u16string_view& rest, std::uint8_t& value) {
  const std::size_t dot = rest.find(u'.');
  const std::u16string_view part = rest.substr(0, dot);
  rest = dot == std::u16string_view::npos ? std::u16string_view{} : rest.substr(dot + 1);
  // A part TextToIntDef cannot read gives -1 and is refused just as an out-of-range 256 is.
  const std::int32_t n = TextToIntDef<std::int32_t>(part, -1);
  if (n < 0 || n > 255) return false;
  value = static_cast<std::uint8_t>(n);
  return true;
}

// Four decimal numbers 0 to 255 without leading zeros, as the platform
// writes an address: read at once, as TakeAddressPart would read them.
bool ReadPlainDottedDecimal(std::u16string_view text, std::uint8_t (&bytes)[4]) {
  std::size_t at = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0 && (at >= text.size() || text[at++] != u'.')) return false;
    unsigned value = 0;
    std::size_t digits = 0;
    // digits < 4 stops the read after four digits, so value stays small and a too-long part is
    // still refused below.
    while (at < text.size() && text[at] >= u'0' && text[at] <= u'9' && digits < 4) {
      value = value * 10 + (text[at++] - u'0');
      ++digits;
    }
    // text[at - digits] is the part's first digit: "0" passes, while "01" and "256" fail and leave
    // the text to TakeAddressPart in ParseIPv4.
    if (digits == 0 || digits > 3 || value > 255 || (digits > 1 && text[at - digits] == u'0')) return false;
    bytes[part] = static_cast<std::uint8_t>(value);
  }
  return at == text.size();
}

bool ParseIPv4(std::u16string_view text, std::uint8_t (&bytes)[4]) {
  if (ReadPlainDottedDecimal(text, bytes)) return true;
  for (std::uint8_t& b : bytes)
    if (!TakeAddressPart(text, b)) return false;
  // A fifth part, as in "1.2.3.4.5", leaves "5" in text and refuses it.
  return text.empty();
}

// The dotted decimal text of four address bytes, at most 15 units, into
// AOut; returns how many units it wrote.
std::size_t FormatDotted(const std::uint8_t* bytes, char16_t* AOut) {
  std::size_t n = 0;
  for (int i = 0; i < 4; ++i) {
    // Each byte takes one to three digits: 205 gives '2','0','5' (the middle 0 kept since v >=
    // 10), 7 gives '7'; four three-digit bytes and three dots make the 15-unit bound.
    if (i) AOut[n++] = u'.';
    const unsigned v = bytes[i];
    if (v >= 100) AOut[n++] = static_cast<char16_t>(u'0' + v / 100);
    if (v >= 10) AOut[n++] = static_cast<char16_t>(u'0' + v / 10 % 10);
    AOut[n++] = static_cast<char16_t>(u'0' + v % 10);
  }
  return n;
}

std::u16string DottedText(const std::uint8_t* bytes) {
  // 16 units hold the 15 that FormatDotted can write.
  char16_t text[16];
  return std::u16string(text, FormatDotted(bytes, text));
}

std::u16string IPv6Text(const std::uint8_t* bytes) {
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  std::u16string out;
  // Eight groups of two bytes, high byte first, in upper-case hex with leading zeros dropped; no
  // run of zero groups is shortened, so the any-address reads "0:0:0:0:0:0:0:0".
  for (int i = 0; i < 8; ++i) {
    if (i) out.push_back(u':');
    const unsigned group = (unsigned{bytes[2 * i]} << 8) | bytes[2 * i + 1];
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned digit = (group >> shift) & 0xF;
      // shift == 0 writes the last digit even when all were zero, so a zero group gives "0" rather
      // than nothing.
      if (digit || started || shift == 0) {
        out.push_back(kHex[digit]);
        started = true;
      }
    }
  }
  return out;
}

}  // namespace

// Stack life

void SetStackClass(TIdStackClass AClass) {
  // Under the lock so it cannot change while IncUsage calls GStackClass; a stack already built
  // stays as it is.
  std::lock_guard lock(GStackLock());
  GStackClass = AClass;
}

// The acquire load pairs with the release store in IncUsage, so a thread that sees the pointer
// sees the finished object.
TIdStack* GSocketStack() { return GStack.load(std::memory_order_acquire); }

std::int32_t StackUserCount() {
  std::lock_guard lock(GStackLock());
  return GUserCount;
}

void TIdStack::IncUsage() {
  std::lock_guard lock(GStackLock());
  // Only the first user builds; the count rises after GStackClass returns, so a factory that
  // throws leaves the count at 0 and GStack null.
  if (GUserCount == 0) {
    // A stack present while the count is 0 is refused rather than replaced.
    if (GStack.load() != nullptr) throw EIdException(RSStackAlreadyCreated);
    if (GStackClass == nullptr) throw EIdException(RSStackClassUndefined);
    GStack.store(GStackClass(), std::memory_order_release);
  }
  ++GUserCount;
}

void TIdStack::DecUsage() {
  std::lock_guard lock(GStackLock());
  // A release with no users left does nothing, so an extra DecUsage cannot drive the count below
  // 0.
  if (GUserCount <= 0) return;
  // exchange clears GStack before the delete, so GSocketStack returns null while the old object is
  // torn down.
  if (--GUserCount == 0) delete GStack.exchange(nullptr);
}

// Shared logic

bool TIdStack::IsIP(std::u16string_view AIP) const {
  std::uint8_t bytes[4];
  return ParseIPv4(AIP, bytes);
}

std::u16string TIdStack::ResolveHost(const std::u16string& AHost, TIdIPVersion AIPVersion) {
  if (AIPVersion != Id_IPv4) throw EIdIPVersionUnsupported(RSIPVersionUnsupported);
  if (SameText(AHost, u"LOCALHOST")) return u"127.0.0.1";
  if (IsIP(AHost)) return AHost;
  return LookupHostAddress(AHost, AIPVersion);
}

int TIdStack::CheckForSocketError(int AResult) {
  // Any other value passes through, so callers return byte counts straight from it.
  if (AResult == Id_SOCKET_ERROR) RaiseLastSocketError();
  return AResult;
}

void TIdStack::RaiseLastSocketError() { RaiseSocketError(WSGetLastError()); }

void TIdStack::RaiseSocketError(int AErr) {
  std::u16string message = WSTranslateSocketErrorMsg(AErr);
  // Not-a-socket raises its own type, EIdNotASocket, which catch clauses can single out; every
  // other number raises EIdSocketError, both carrying the number and the worded message.
  if (AErr == platform::Id_WSAENOTSOCK) throw EIdNotASocket(AErr, std::move(message));
  throw EIdSocketError(AErr, std::move(message));
}

std::u16string TIdStack::WSTranslateSocketErrorMsg(int AErr) {
  // Virtual so a stack can word some numbers itself while keeping this format.
  return FormatText(RSStackError, {IntToText(AErr), SocketErrorText(AErr)});
}

std::u16string ConnectedIPv4Text(std::u16string_view AIP) {
  std::u16string text(AIP);
  return AssignConnectedIPv4Text(text) ? text : std::u16string();
}

bool AssignConnectedIPv4Text(std::u16string& VIP) {
  std::uint8_t bytes[4];
  if (!ParseIPv4(VIP, bytes) || (bytes[0] | bytes[1] | bytes[2] | bytes[3]) == 0) return false;
  char16_t text[16];
  const std::u16string_view dotted(text, FormatDotted(bytes, text));
  if (dotted != VIP) VIP.assign(dotted);
  return true;
}

// Berkeley sockets over the platform operations

namespace {

platform::SocketAddress AddressRecord(TIdStack& stack, const std::u16string& AIP, TIdPort APort,
                                      TIdIPVersion AIPVersion) {
  platform::SocketAddress a;
  a.Port = APort;
  if (AIPVersion == Id_IPv6) {
    a.Family = platform::AddressFamily::IPv6;
    // Only the any-address; IPv6 address texts are not taken.
    if (!AIP.empty()) throw EIdIPVersionUnsupported(RSIPVersionUnsupported);
    return a;
  }
  a.Family = platform::AddressFamily::IPv4;
  if (!AIP.empty()) {
    std::uint8_t bytes[4];
    // Bad address text raises as EINVAL before any platform call; RaiseSocketError never returns,
    // so the copy runs only on parsed bytes.
    if (!ParseIPv4(AIP, bytes)) stack.RaiseSocketError(platform::Id_WSAEINVAL);
    std::copy(bytes, bytes + 4, a.Bytes);
  }
  return a;
}

void AddressText(const platform::SocketAddress& a, std::u16string& VIP, TIdPort& VPort, TIdIPVersion& VIPVersion) {
  // VIP and VIPVersion are set only for a known family, and VPort after that, so an unknown family
  // raises with all three untouched.
  switch (a.Family) {
    case platform::AddressFamily::IPv4:
      VIP = DottedText(a.Bytes);
      VIPVersion = Id_IPv4;
      break;
    case platform::AddressFamily::IPv6:
      VIP = IPv6Text(a.Bytes);
      VIPVersion = Id_IPv6;
      break;
    default:
      throw EIdIPVersionUnsupported(RSIPVersionUnsupported);
  }
  VPort = a.Port;
}

}  // namespace

TIdStackSocketHandle TIdStackBSDBase::NewSocketHandle(int ASocketType, int AProtocol, TIdIPVersion AIPVersion,
                                                      bool) {
  const TIdStackSocketHandle h = platform::NewSocket(AIPVersion, ASocketType, AProtocol);
  if (h == Id_INVALID_SOCKET) RaiseLastSocketError();
  return h;
}

void TIdStackBSDBase::Bind(TIdStackSocketHandle ASocket, const std::u16string& AIP, TIdPort APort,
                           TIdIPVersion AIPVersion) {
  CheckForSocketError(platform::BindSocket(ASocket, AddressRecord(*this, AIP, APort, AIPVersion)));
}

void TIdStackBSDBase::Connect(TIdStackSocketHandle ASocket, const std::u16string& AIP, TIdPort APort,
                              TIdIPVersion AIPVersion, platform::ConnectAbort* AAbort) {
  CheckForSocketError(platform::ConnectSocket(ASocket, AddressRecord(*this, AIP, APort, AIPVersion), AAbort));
}

bool TIdStackBSDBase::BeginConnect(TIdStackSocketHandle ASocket, const std::u16string& AIP, TIdPort APort,
                                   TIdIPVersion AIPVersion) {
  // A failure raises first; then the platform's pending value means under way (false) and any
  // other result means connected (true).
  const int r = platform::BeginConnect(ASocket, AddressRecord(*this, AIP, APort, AIPVersion));
  return CheckForSocketError(r) != platform::ConnectPending;
}

void TIdStackBSDBase::FinishConnect(TIdStackSocketHandle ASocket, platform::ConnectAbort* AAbort) {
  CheckForSocketError(platform::FinishConnect(ASocket, AAbort));
}

void TIdStackBSDBase::Disconnect(TIdStackSocketHandle ASocket) {
  // Sending is shut down before the close, and neither result is checked, so Disconnect itself
  // raises nothing.
  platform::ShutdownSend(ASocket);
  platform::CloseSocket(ASocket);
}

int TIdStackBSDBase::Receive(TIdStackSocketHandle ASocket, TIdBytes& VBuffer) {
  // Fills the array up to its current size; an empty array asks for 0 bytes.
  return ReceiveInto(ASocket, VBuffer.data(), static_cast<int>(VBuffer.size()));
}

int TIdStackBSDBase::ReceiveInto(TIdStackSocketHandle ASocket, void* ABuffer, int ALength) {
  return CheckForSocketError(platform::Receive(ASocket, ABuffer, ALength));
}

int TIdStackBSDBase::ReceiveWithin(TIdStackSocketHandle ASocket, void* ABuffer, int ALength,
                                   std::int32_t ATimeoutMs) {
  const int n = platform::ReceiveWithin(ASocket, ABuffer, ALength, ATimeoutMs);
  // The timeout is tested before the error check and mapped to ReceiveTimedOut, so running out of
  // time returns -1 instead of raising.
  return n == platform::ReceiveTimedOut ? ReceiveTimedOut : CheckForSocketError(n);
}

int TIdStackBSDBase::Send(TIdStackSocketHandle ASocket, const TIdBytes& ABuffer, int AOffset, int ASize) {
  // Size 10 and offset 4: ASize -1 sends 6, ASize 3 sends 3, and ASize 20 is cut to 6.
  const int available = static_cast<int>(ABuffer.size()) - AOffset;
  const int count = ASize < 0 ? available : std::min(ASize, available);
  // With the offset at or past the end the count is 0 or below, and it is returned without a
  // system call.
  if (count <= 0) return count;
  return SendFrom(ASocket, ABuffer.data() + AOffset, count);
}

int TIdStackBSDBase::SendFrom(TIdStackSocketHandle ASocket, const void* ABuffer, int ALength, bool AMoreFollows) {
  // A length of 0 or below is returned as it is, without a system call.
  if (ALength <= 0) return ALength;
  return CheckForSocketError(platform::Send(ASocket, ABuffer, ALength, AMoreFollows));
}

void TIdStackBSDBase::GetSocketName(TIdStackSocketHandle ASocket, std::u16string& VIP, TIdPort& VPort,
                                    TIdIPVersion& VIPVersion) {
  platform::SocketAddress a;
  CheckForSocketError(platform::GetSocketName(ASocket, a));
  AddressText(a, VIP, VPort, VIPVersion);
}

void TIdStackBSDBase::GetPeerName(TIdStackSocketHandle ASocket, std::u16string& VIP, TIdPort& VPort,
                                  TIdIPVersion& VIPVersion) {
  platform::SocketAddress a;
  CheckForSocketError(platform::GetPeerName(ASocket, a));
  AddressText(a, VIP, VPort, VIPVersion);
}

void TIdStackBSDBase::GetSocketOption(TIdStackSocketHandle ASocket, int ALevel, int AOptName,
                                      std::int32_t& AOptVal) {
  CheckForSocketError(platform::GetSocketOption(ASocket, ALevel, AOptName, AOptVal));
}

void TIdStackBSDBase::SetSocketOption(TIdStackSocketHandle ASocket, int ALevel, int AOptName,
                                      std::int32_t AOptVal) {
  CheckForSocketError(platform::SetSocketOption(ASocket, ALevel, AOptName, AOptVal));
}

int TIdStackBSDBase::WSGetLastError() { return platform::LastSocketError(); }

std::uint16_t TIdStackBSDBase::HostToNetwork(std::uint16_t AValue) { return platform::HostToNetwork16(AValue); }
std::uint16_t TIdStackBSDBase::NetworkToHost(std::uint16_t AValue) { return platform::NetworkToHost16(AValue); }

std::u16string TIdStackBSDBase::LookupHostAddress(const std::u16string& AHost, TIdIPVersion AIPVersion) {
  if (AIPVersion != Id_IPv4) throw EIdIPVersionUnsupported(RSIPVersionUnsupported);
  std::uint8_t bytes[4];
  const int err = platform::LookupIPv4(AHost, bytes);
  // The lookup returns an error number rather than -1, so the number is raised directly.
  if (err != 0) RaiseSocketError(err);
  return DottedText(bytes);
}

// The stack of this build

TIdStackNative::TIdStackNative() {
  try {
    // Any library Exception from the start becomes EIdStackInitializationFailed with the same
    // message; because it is thrown out of GStackClass(), IncUsage's count stays unchanged.
    platform::StartSocketLibrary();
  } catch (const Exception& e) {
    throw EIdStackInitializationFailed(e.Message());
  }
}

std::u16string TIdStackNative::WSTranslateSocketErrorMsg(int AErr) {
  // Host-not-found gets a fixed English text; every other number takes the base wording.
  if (AErr == platform::Id_WSAHOST_NOT_FOUND)
    return FormatText(RSStackError, {IntToText(AErr), u"Host not found."});
  return TIdStackBSDBase::WSTranslateSocketErrorMsg(AErr);
}

}  // namespace zorapi
