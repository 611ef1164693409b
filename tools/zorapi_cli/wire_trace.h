// The tool's watcher of the HTTP client: it remembers how far the request
// got, which tells a failed connect from a connection lost later, and with
// --verbose shows each step on standard error as curl -v does ("*" notes,
// ">" request lines, "<" reply lines).
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "http/http_observer.h"

namespace zorapi::cli {

class WireTrace : public TIdHTTPObserver {
 public:
  // With AVerbose null the trace prints nothing.
  explicit WireTrace(std::FILE* AVerbose);

  // A "*" note, shown only with --verbose.
  void Note(const std::string& AText);

  const std::u16string& Host() const { return FHost; }
  TIdPort Port() const { return FPort; }
  bool ConnectionOpened() const { return FConnectionOpened; }
  bool RequestSent() const { return FRequestSent; }
  // Bytes of the final reply's body that came, and how many its
  // Content-Length announced, when fewer came than announced.
  struct Shortfall {
    std::int64_t Received;
    std::int64_t Announced;
  };
  std::optional<Shortfall> BodyShortfall() const { return FShortfall; }

  void Connecting(const std::u16string& AHost, TIdPort APort) override;
  void Connected() override;
  void RequestHeadSent(const std::u16string& ARequestLine, const TIdHeaderList& AHeaderLines) override;
  void RequestBodySent(TStream& ABody) override;
  void ResponseHeadRead(TIdHTTPResponse& AResponse) override;
  void ResponseBodyRead(TIdHTTPResponse& AResponse, std::int64_t AByteCount) override;

 private:
  void Line(const char* APrefix, const std::string& AText);

  std::FILE* FVerbose;  // not owned
  std::u16string FHost;
  TIdPort FPort = 0;
  bool FConnectionOpened = false;
  bool FRequestSent = false;
  std::optional<Shortfall> FShortfall;
};

}  // namespace zorapi::cli
