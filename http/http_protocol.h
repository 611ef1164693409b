// The protocol worker of the HTTP client: it holds the request and response
// objects, writes a request and reads and dispatches its reply, through the
// client's connection and public settings and the few steps of the cycle
// that belong to the client (TIdHTTPCycleSteps).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "http/http_request.h"
#include "http/http_response.h"
#include "http/uri.h"

namespace zorapi {

class TIdCustomHTTP;

enum TIdHTTPNextStep : std::uint8_t { nsFollowLocation, nsFinished, nsRetryAuthorized };

// Status codes for which an error reply raises nothing.
using TIdResponseCodeIgnoreList = std::vector<std::int16_t>;

// The steps of a request cycle that the client owns and the worker runs:
// reading a reply line and a body through the client's connection, the
// client's cookie line, and the client's count of redirections.
class TIdHTTPCycleSteps {
 public:
  // One reply line into VLine, using its storage again; raises
  // EIdReadTimeout when the read timed out.
  virtual void ReadReplyLine(std::u16string& VLine) = 0;
  // The body of the reply whose head was read, into AResponse's content
  // stream, or consumed when there is none.
  virtual void ReadResponseBody(TIdHTTPRequest& ARequest, TIdHTTPResponse& AResponse) = 0;
  // Appends the "Cookie" line for a request to ATarget.
  virtual void AddCookieHeader(TIdURI& ATarget, TIdHTTPRequest& ARequest) = 0;
  // One more redirection seen in this call; the count so far.
  virtual std::int32_t CountRedirect() = 0;

 protected:
  ~TIdHTTPCycleSteps() = default;
};

class TIdHTTPProtocol {
 public:
  explicit TIdHTTPProtocol(TIdCustomHTTP* AConnection);
  ~TIdHTTPProtocol();
  TIdHTTPProtocol(const TIdHTTPProtocol&) = delete;
  TIdHTTPProtocol& operator=(const TIdHTTPProtocol&) = delete;

  // Writes the request line and the header lines in one send.
  void BuildAndSendRequest(TIdURI* AURI);
  // Reads the header lines of the current reply (at most AMaxHeaderCount
  // when it is positive) and fills the response's header record.
  void RetrieveHeaders(std::int32_t AMaxHeaderCount);
  TIdHTTPNextStep ProcessResponse(const TIdResponseCodeIgnoreList& AIgnoreReplies);

  TIdHTTPRequest& Request() { return *FRequest; }
  TIdHTTPResponse& Response() { return *FResponse; }

 private:
  bool NotifyHeadersAvailable();
  TIdHTTPNextStep ProcessRedirect(std::int32_t ACode, const TIdResponseCodeIgnoreList& AIgnoreReplies);
  void RaiseProtocolError(std::int32_t ACode, const TIdResponseCodeIgnoreList& AIgnoreReplies);
  void DiscardBody();

  TIdCustomHTTP* FHTTP;  // not owned
  TIdHTTPCycleSteps& FSteps;  // the same client
  std::unique_ptr<TIdHTTPRequest> FRequest;
  std::unique_ptr<TIdHTTPResponse> FResponse;
  // Storage used again by every request: the request line being put
  // together, and the header line being read.
  std::u16string FRequestLine;
  std::u16string FHeaderLine;
};

}  // namespace zorapi
