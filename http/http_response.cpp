/*
 * Fills the response record from a status line. SetResponseText stores the text, drops the cached
 * code and picks the version. ResponseCode parses the code on first use and caches it.
 * HeadersKeepAlive compares the trimmed Connection and Proxy-Connection headers against the
 * client's version.
 */
#include "http/http_response.h"

#include <algorithm>

#include "core/text.h"
#include "http/custom_http.h"  // the client is a component: the record's owner

namespace zorapi {

TIdHTTPResponse::TIdHTTPResponse(TIdCustomHTTP* AHTTP)
    : TIdResponseHeaderInfo(AHTTP), FHTTP(AHTTP), FMetaHTTPEquiv(std::make_unique<TIdMetaHTTPEquiv>(AHTTP)) {}

TIdHTTPResponse::~TIdHTTPResponse() = default;

void TIdHTTPResponse::SetResponseText(std::u16string_view AValue) {
  FResponseText.assign(AValue);
  // -1 marks the code as not yet parsed, so the next ResponseCode call reads the new line; the
  // version stays 1.0 unless characters 6 to 8 read "1.1".
  FResponseCode = -1;
  FResponseVersion = pv1_0;
  // The first five characters are not examined: "HTTP/" is not required.
  const std::u16string_view version =
      std::u16string_view(FResponseText).substr(std::min<std::size_t>(5, FResponseText.size()), 3);
  for (TIdHTTPProtocolVersion v : {pv1_0, pv1_1}) {
    if (SameText(version, ProtocolVersionText(v))) {
      FResponseVersion = v;
      break;
    }
  }
}

std::int32_t TIdHTTPResponse::ResponseCode() {
  if (FResponseCode != -1) return FResponseCode;
  // For "HTTP/1.1 404 Not Found" the text after the first space is "404 Not Found", cut at the
  // next space to "404". A line with no space or no number gives -1, which is parsed again on the
  // next call.
  std::u16string_view s = FResponseText;
  const std::size_t space = s.find(u' ');
  s = space == std::u16string_view::npos ? std::u16string_view() : s.substr(space + 1);
  s = TrimView(s);
  s = s.substr(0, s.find(u' '));
  FResponseCode = TextToIntDef<std::int32_t>(s, -1);
  return FResponseCode;
}

bool TIdHTTPResponse::HeadersKeepAlive(TIdHTTPProtocolVersion AClientVersion) const {
  const std::u16string_view connection = TrimView(Connection());
  const std::u16string_view proxyConnection = TrimView(ProxyConnection());
  if (AClientVersion == pv1_0)
    return SameText(connection, u"KEEP-ALIVE") || SameText(proxyConnection, u"KEEP-ALIVE");
  return !SameText(connection, u"CLOSE") && !SameText(proxyConnection, u"CLOSE");
}

}  // namespace zorapi
