#include "api/endpoint.h"

#include <cstdint>
#include <initializer_list>
#include <optional>

#include "core/text.h"
#include "platform/environment.h"

namespace zorapi {
namespace {

constexpr std::u16string_view kScheme = u"http://";

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsHexDigit(char16_t c) { return IsDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }
bool IsLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// The pieces one after the other. (Not literal + string: GCC 12 at -O3
// misreads the copy that makes as an overlapping one.)
std::u16string Joined(std::initializer_list<std::u16string_view> APieces) {
  std::u16string text;
  for (std::u16string_view piece : APieces) text += piece;
  return text;
}

std::u16string Quoted(std::u16string_view text) { return Joined({u"'", text, u"'"}); }

std::u16string CodePoint(char16_t c) {
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  std::u16string text = u"U+";
  // Always four hex digits from the highest nibble down, so 0x0A gives U+000A and 0xE9 gives
  // U+00E9.
  for (int shift = 12; shift >= 0; shift -= 4) text += kHex[(c >> shift) & 0xF];
  return text;
}

// The first character that may not stand anywhere in an endpoint.
std::u16string CharacterProblem(std::u16string_view AURL) {
  for (std::size_t i = 0; i < AURL.size(); ++i) {
    const char16_t c = AURL[i];
    // Positions count from one: a tab as the first character is reported at position 1.
    const std::u16string position = IntToText(static_cast<std::int64_t>(i + 1));
    if (c < 0x20 || c == 0x7F) return Joined({u"a control character (", CodePoint(c), u") at position ", position});
    if (c == u' ') return Joined({u"a space at position ", position});
    if (c > 0x7F) return Joined({u"a character outside ASCII (", CodePoint(c), u") at position ", position});
  }
  return {};
}

// Splits at ASeparator; every piece, empty ones included.
template <class Visit>
bool EveryPiece(std::u16string_view AText, char16_t ASeparator, Visit AVisit) {
  for (;;) {
    // When no separator is left, end is npos and substr takes the rest, so the last piece is
    // visited before the loop stops; a trailing separator yields a final empty piece.
    const std::size_t end = AText.find(ASeparator);
    if (!AVisit(AText.substr(0, end))) return false;
    if (end == std::u16string_view::npos) return true;
    AText.remove_prefix(end + 1);
  }
}

bool IsDecimalOctet(std::u16string_view APiece) {
  // One to three digits, leading zeros included: "010" passes, "256" fails on its value and "1000"
  // on its length.
  if (APiece.empty() || APiece.size() > 3) return false;
  int value = 0;
  for (char16_t c : APiece) {
    if (!IsDigit(c)) return false;
    value = value * 10 + (c - u'0');
  }
  return value <= 255;
}

bool IsDottedIPv4(std::u16string_view AText) {
  int pieces = 0;
  // pieces is counted before the octet test, so a fifth piece fails at once; "1.2.3" passes every
  // piece but ends with pieces at 3.
  return EveryPiece(AText, u'.', [&](std::u16string_view p) { return ++pieces <= 4 && IsDecimalOctet(p); }) &&
         pieces == 4;
}

// Labels of letters, digits, "-" and "_" between dots (a final dot
// allowed); all digits and dots must be a dotted IPv4 address.
bool IsHostName(std::u16string_view AText) {
  bool numeric = true;
  for (char16_t c : AText)
    if (!IsDigit(c) && c != u'.') numeric = false;
  // Empty text counts as numeric and then fails, because its single piece is empty; "1.2.3" is
  // rejected here instead of passing as a name.
  if (numeric) return IsDottedIPv4(AText);
  if (!AText.empty() && AText.back() == u'.') AText.remove_suffix(1);
  return EveryPiece(AText, u'.', [](std::u16string_view label) {
    if (label.empty()) return false;
    for (char16_t c : label)
      if (!IsLetter(c) && !IsDigit(c) && c != u'-' && c != u'_') return false;
    return true;
  });
}

// Groups of one to four hex digits between colons; nothing when a piece is
// not one. An empty text has no groups.
std::optional<int> HexGroups(std::u16string_view AText) {
  // An empty side of "::" has zero groups, which lets "::1" and "1::" through.
  if (AText.empty()) return 0;
  int groups = 0;
  const bool each = EveryPiece(AText, u':', [&](std::u16string_view g) {
    if (g.empty() || g.size() > 4) return false;
    for (char16_t c : g)
      if (!IsHexDigit(c)) return false;
    ++groups;
    return true;
  });
  return each ? std::optional<int>(groups) : std::nullopt;
}

// The text forms of an IPv6 address: eight groups of one to four hex
// digits, at most one "::" standing for one or more zero groups, and a
// dotted IPv4 address in place of the last two groups. No zone.
bool IsIPv6Literal(std::u16string_view AText) {
  std::u16string text(AText);
  const std::size_t lastColon = text.rfind(u':');
  if (lastColon == std::u16string::npos) return false;
  if (text.find(u'.', lastColon) != std::u16string::npos) {
    if (!IsDottedIPv4(std::u16string_view(text).substr(lastColon + 1))) return false;
    text.replace(lastColon + 1, std::u16string::npos, u"0:0");
  }
  const std::size_t gap = text.find(u"::");
  if (gap == std::u16string::npos) {
    const std::optional<int> groups = HexGroups(text);
    return groups && *groups == 8;
  }
  const std::u16string_view view = text;
  const std::optional<int> before = HexGroups(view.substr(0, gap));
  const std::optional<int> after = HexGroups(view.substr(gap + 2));
  // The gap stands for at least one group, so the two sides together must hold seven or fewer:
  // "1:2:3:4:5:6:7::8" has eight and fails, "::" has none and passes.
  return before && after && *before + *after < 8;
}

std::u16string PortProblem(std::u16string_view APort) {
  if (APort.empty()) return u"a ':' without a port after it";
  std::int32_t value = 0;
  for (char16_t c : APort) {
    // Testing the value before the next multiplication stops it at most at 655359, so a long run
    // of digits cannot overflow. "70000" ends at 70000 and is rejected below, and "0" is rejected
    // as below 1.
    if (!IsDigit(c) || value > 65535) {
      value = -1;
      break;
    }
    value = value * 10 + (c - u'0');
  }
  if (value < 1 || value > 65535) return Joined({u"the port ", Quoted(APort), u" is not a number from 1 to 65535"});
  return {};
}

// HOST[:PORT], where HOST is a name, a dotted IPv4 address or "[" IPv6 "]".
std::u16string AuthorityProblem(std::u16string_view AAuthority) {
  if (AAuthority.find(u'@') != std::u16string_view::npos)
    return u"a user name or password before the host; the endpoint takes neither";
  std::u16string_view host = AAuthority;
  std::u16string_view rest;
  bool bracketed = false;
  if (!AAuthority.empty() && AAuthority.front() == u'[') {
    const std::size_t close = AAuthority.find(u']');
    if (close == std::u16string_view::npos) return Joined({u"the host ", Quoted(AAuthority), u" has no closing ']'"});
    host = AAuthority.substr(1, close - 1);
    rest = AAuthority.substr(close + 1);
    bracketed = true;
    if (!rest.empty() && rest.front() != u':')
      return Joined({u"the host ", Quoted(AAuthority), u" has text after its ']' that is not a port"});
  } else {
    // Without brackets the host ends at the first colon, so an unbracketed IPv6 address such as
    // "::1" leaves an empty host and is reported as no host.
    const std::size_t colon = AAuthority.find(u':');
    host = AAuthority.substr(0, colon);
    if (colon != std::u16string_view::npos) rest = AAuthority.substr(colon);
  }
  if (host.empty()) return u"no host";
  if (bracketed ? !IsIPv6Literal(host) : !IsHostName(host)) {
    return Joined({u"the host ", Quoted(bracketed ? AAuthority.substr(0, host.size() + 2) : host),
                   u" is not a name, a dotted IPv4 address or a bracketed IPv6 address"});
  }
  // substr(1) drops the colon, so "host:" reaches PortProblem empty and gets the missing-port
  // message.
  if (!rest.empty()) return PortProblem(rest.substr(1));
  return {};
}

}  // namespace

std::u16string DefaultEndpoint() { return Joined({u"http://", AsciiToText(ZORAPI_SERVICE_HOST), u"/api.php"}); }

std::u16string ConfiguredEndpoint() {
  const auto overridden = platform::EnvironmentVariable("ZORAPI_ENDPOINT");
  return overridden && !overridden->empty() ? *overridden : DefaultEndpoint();
}

std::u16string EndpointProblem(std::u16string_view AURL) {
  if (std::u16string problem = CharacterProblem(AURL); !problem.empty()) return problem;
  if (!StartsText(kScheme, AURL)) {
    const std::size_t separator = AURL.find(u"://");
    if (separator == std::u16string_view::npos) return u"no scheme; the endpoint begins with http://";
    return Joined({u"the scheme ", Quoted(AURL.substr(0, separator)), u" is not http"});
  }
  const std::u16string_view rest = AURL.substr(kScheme.size());
  const std::size_t pathStart = rest.find_first_of(u"/?#");
  if (pathStart == std::u16string_view::npos || rest[pathStart] != u'/')
    return u"no path after the host (the endpoint is http://HOST[:PORT]/PATH)";
  if (std::u16string problem = AuthorityProblem(rest.substr(0, pathStart)); !problem.empty()) return problem;
  if (rest.find(u'#', pathStart) != std::u16string_view::npos)
    return u"a fragment ('#'), which is never sent";
  return {};
}

}  // namespace zorapi
