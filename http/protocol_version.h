// The HTTP versions the client speaks, and their texts in request and
// status lines.
#pragma once

#include <cstdint>
#include <string_view>

namespace zorapi {

enum TIdHTTPProtocolVersion : std::uint8_t { pv1_0, pv1_1 };

// "1.0" and "1.1", indexed by the version.
inline std::u16string_view ProtocolVersionText(TIdHTTPProtocolVersion AVersion) {
  return AVersion == pv1_0 ? u"1.0" : u"1.1";
}

}  // namespace zorapi
