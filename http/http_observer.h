// A watcher of the HTTP client's requests, for a caller that shows what
// happens on the wire (a command-line tool's verbose mode) or needs to know
// how far a failed request got. It is told, on the calling thread, of each
// step as it happens; it cannot change what is sent or read. A client
// without one (the library's own) pays one pointer test per step.
#pragma once

#include <cstdint>
#include <string>

#include "core/streams.h"
#include "http/header_list.h"
#include "transport/id_global.h"

namespace zorapi {

class TIdHTTPResponse;

class TIdHTTPObserver {
 public:
  virtual ~TIdHTTPObserver() = default;

  // A connection is about to be opened to AHost, port APort.
  virtual void Connecting(const std::u16string& AHost, TIdPort APort) = 0;
  // That connection is open.
  virtual void Connected() = 0;
  // The request line and the header lines have been written, as given
  // here, in this order, each followed by CR LF, then an empty line.
  virtual void RequestHeadSent(const std::u16string& ARequestLine, const TIdHeaderList& AHeaderLines) = 0;
  // The body has been written: all of ABody, from its start. The position
  // of ABody must be left as it is found.
  virtual void RequestBodySent(TStream& ABody) = 0;
  // The head of a reply has been read: ResponseText and RawHeaders of
  // AResponse. Called for every head, an interim 100 one included.
  virtual void ResponseHeadRead(TIdHTTPResponse& AResponse) = 0;
  // The body of the reply whose head came last has been read (or, when
  // reading it failed, what came before the failure): AByteCount bytes.
  virtual void ResponseBodyRead(TIdHTTPResponse& AResponse, std::int64_t AByteCount) = 0;
};

}  // namespace zorapi
