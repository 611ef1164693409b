// The client's request object: the request header record with what is to
// be sent. A record: it holds data and does no I/O.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/ip_version.h"
#include "core/streams.h"
#include "http/header_records.h"

namespace zorapi {

class TIdCustomHTTP;

enum TIdHTTPConnectionType : std::uint8_t { ctNormal, ctSSL, ctProxy, ctSSLProxy };

class TIdHTTPRequest : public TIdRequestHeaderInfo {
 public:
  explicit TIdHTTPRequest(TIdCustomHTTP* AHTTP);

  // The client the request belongs to; the record only keeps the link and
  // never calls it, so that it reads and writes no connection.
  TIdCustomHTTP* HTTP() const { return FHTTP; }

  const std::u16string& URL() const { return FURL; }
  void SetURL(std::u16string_view AValue) { FURL.assign(AValue); }
  const std::u16string& Method() const { return FMethod; }
  void SetMethod(std::u16string_view AValue) { FMethod.assign(AValue); }
  TStream* Source() const { return FSourceStream; }
  void SetSource(TStream* AValue) { FSourceStream = AValue; }
  TIdHTTPConnectionType UseProxy() const { return FUseProxy; }
  void SetUseProxy(TIdHTTPConnectionType AValue) { FUseProxy = AValue; }
  TIdIPVersion IPVersion() const { return FIPVersion; }
  void SetIPVersion(TIdIPVersion AValue) { FIPVersion = AValue; }

 private:
  TIdCustomHTTP* FHTTP;  // not owned
  std::u16string FURL;
  std::u16string FMethod;
  TStream* FSourceStream = nullptr;  // not owned
  TIdHTTPConnectionType FUseProxy = ctNormal;
  TIdIPVersion FIPVersion = Id_IPv4;
};

}  // namespace zorapi
