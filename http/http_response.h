// The client's response object: the response header record with the status
// line of the current reply. A record: it holds what was read and does no
// I/O; whether the connection stays open is decided by the client, which
// alone can look at the connection.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/streams.h"
#include "http/header_records.h"
#include "http/meta_http_equiv.h"
#include "http/protocol_version.h"

namespace zorapi {

class TIdCustomHTTP;

class TIdHTTPResponse : public TIdResponseHeaderInfo {
 public:
  explicit TIdHTTPResponse(TIdCustomHTTP* AHTTP);
  ~TIdHTTPResponse() override;

  // The client the response belongs to; the record only keeps the link and
  // never calls it, so that it reads and writes no connection.
  TIdCustomHTTP* HTTP() const { return FHTTP; }

  const std::u16string& ResponseText() const { return FResponseText; }
  // Takes a status line: the cached code is dropped and the version is read
  // from its characters 6 to 8.
  void SetResponseText(std::u16string_view AValue);
  // The status code, parsed on demand; -1 when the line holds none.
  std::int32_t ResponseCode();
  TIdHTTPProtocolVersion ResponseVersion() const { return FResponseVersion; }

  // Whether this reply's headers let the connection stay open when the
  // client speaks AClientVersion (the client's version decides, not the
  // reply's): at 1.0 only "keep-alive" keeps it, at 1.1 only "close" ends
  // it, in "Connection" or "Proxy-Connection", each compared whole.
  bool HeadersKeepAlive(TIdHTTPProtocolVersion AClientVersion) const;
  // The client's last decision: the headers allowed it and the connection
  // was still open.
  bool KeepAlive() const { return FKeepAlive; }
  void SetKeepAlive(bool AValue) { FKeepAlive = AValue; }

  TStream* ContentStream() const { return FContentStream; }
  void SetContentStream(TStream* AValue) { FContentStream = AValue; }
  TIdMetaHTTPEquiv& MetaHTTPEquiv() { return *FMetaHTTPEquiv; }

 private:
  TIdCustomHTTP* FHTTP;  // not owned
  std::int32_t FResponseCode = -1;
  std::u16string FResponseText;
  bool FKeepAlive = false;
  TStream* FContentStream = nullptr;  // not owned
  TIdHTTPProtocolVersion FResponseVersion = pv1_0;
  std::unique_ptr<TIdMetaHTTPEquiv> FMetaHTTPEquiv;
};

}  // namespace zorapi
