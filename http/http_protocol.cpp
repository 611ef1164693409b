// The protocol worker: the request head written in one send, the header
// lines of a reply, and the status dispatch, where a 2xx body goes to the
// caller's stream and every other final status raises with the body as text.
#include "http/http_protocol.h"

#include "core/scope_guard.h"
#include "core/text.h"
#include "http/custom_http.h"
#include "http/http_exceptions.h"
#include "http/response_charset.h"
#include "transport/transport_exceptions.h"

namespace zorapi {

TIdHTTPProtocol::TIdHTTPProtocol(TIdCustomHTTP* AConnection)
    : FHTTP(AConnection),
      FSteps(*AConnection),
      FRequest(std::make_unique<TIdHTTPRequest>(AConnection)),
      FResponse(std::make_unique<TIdHTTPResponse>(AConnection)) {}

TIdHTTPProtocol::~TIdHTTPProtocol() = default;

// Writing the request

void TIdHTTPProtocol::BuildAndSendRequest(TIdURI* AURI) {
  TIdHTTPRequest& request = *FRequest;
  request.WriteHeaders();
  FHTTP->ProxyParams().SetHeaders(request.RawHeaders());
  if (AURI) FSteps.AddCookieHeader(*AURI, request);

  FRequestLine.assign(request.Method());
  FRequestLine += u' ';
  FRequestLine += request.URL();
  FRequestLine += u" HTTP/";
  FRequestLine += ProtocolVersionText(FHTTP->ProtocolVersion());
  const TIdHeaderList& lines = request.RawHeaders();
  // Nothing that can fail comes between opening the write buffer and the
  // guard that cancels it: a buffer left open would keep every later
  // request of the client, which would then wait for replies to requests
  // it never sent. Cancelling drops the head, so none of it is sent.
  TIdIOHandler& io = *FHTTP->IOHandler();
  const bool started = !io.WriteBufferingActive();
  if (started) io.WriteBufferOpen(-1);
  auto cancel = OnScopeExit([&]() noexcept {
    if (started) io.WriteBufferCancel();
  });
  io.WriteLn(FRequestLine);
  for (int i = 0; i < lines.Count(); ++i)
    if (!lines[i].empty()) io.WriteLn(lines[i]);
  io.WriteLn(u"");
  if (started) io.WriteBufferClose();
  cancel.Dismiss();
  if (TIdHTTPObserver* observer = FHTTP->Observer()) observer->RequestHeadSent(FRequestLine, lines);
}

// Reading the head

void TIdHTTPProtocol::RetrieveHeaders(std::int32_t AMaxHeaderCount) {
  TIdHTTPResponse& response = *FResponse;
  response.RawHeaders().Clear();
  response.MetaHTTPEquiv().Clear();
  try {
    FSteps.ReadReplyLine(FHeaderLine);
    std::int32_t count = 0;
    while (!FHeaderLine.empty() && (AMaxHeaderCount <= 0 || count < AMaxHeaderCount)) {
      // The line moves into the list, and the storage of the line it
      // replaces there comes back for the next read.
      response.RawHeaders().AddLine().swap(FHeaderLine);
      FSteps.ReadReplyLine(FHeaderLine);
      ++count;
    }
  } catch (const EIdConnClosedGracefully&) {
    // The peer closed at a line boundary: the head ends with what came.
    FHTTP->Disconnect(true);
  }
  response.ReadHeaders();
}

// Dispatching the reply

bool TIdHTTPProtocol::NotifyHeadersAvailable() {
  // No OnHeadersAvailable handler is ever assigned.
  return true;
}

TIdHTTPNextStep TIdHTTPProtocol::ProcessResponse(const TIdResponseCodeIgnoreList& AIgnoreReplies) {
  if (!NotifyHeadersAvailable()) return nsFinished;
  TIdHTTPRequest& request = *FRequest;
  TIdHTTPResponse& response = *FResponse;
  const std::int32_t code = response.ResponseCode();
  const std::int32_t statusClass = code / 100;

  if (statusClass == 3 && code != 304) return ProcessRedirect(code, AIgnoreReplies);

  bool authorized = false;
  if (statusClass == 2) {
    // success: on to the tail
  } else if (code == 401) {
    if (FHTTP->AuthRetries() < FHTTP->MaxAuthRetries() && FHTTP->TryAuthorization(request, response)) {
      authorized = FHTTP->HTTPOptions().Contains(hoInProcessAuth);
    } else {
      if (TIdAuthentication* auth = request.Authentication()) auth->Reset();
      RaiseProtocolError(code, AIgnoreReplies);
      return nsFinished;
    }
  } else if (code == 407) {
    if (FHTTP->AuthProxyRetries() < FHTTP->MaxAuthRetries() && FHTTP->TryProxyAuthorization(request, response)) {
      authorized = FHTTP->HTTPOptions().Contains(hoInProcessAuth);
    } else {
      if (TIdAuthentication* auth = FHTTP->ProxyParams().Authentication()) auth->Reset();
      RaiseProtocolError(code, AIgnoreReplies);
      return nsFinished;
    }
  } else {
    RaiseProtocolError(code, AIgnoreReplies);
    return nsFinished;
  }

  if (authorized) {
    DiscardBody();
    return nsRetryAuthorized;
  }
  if (SameText(request.Method(), u"HEAD") || SameText(request.MethodOverride(), u"HEAD") || code == 204) {
    DiscardBody();
  } else {
    FSteps.ReadResponseBody(request, response);
  }
  return nsFinished;
}

TIdHTTPNextStep TIdHTTPProtocol::ProcessRedirect(std::int32_t ACode, const TIdResponseCodeIgnoreList& AIgnoreReplies) {
  TIdHTTPRequest& request = *FRequest;
  TIdHTTPResponse& response = *FResponse;
  if (response.Location().empty()) {
    RaiseProtocolError(ACode, AIgnoreReplies);
    return nsFinished;
  }
  const std::int32_t count = FSteps.CountRedirect();
  std::u16string location = response.Location();
  std::u16string method = request.Method();
  if (!FHTTP->ConfirmRedirect(location, method, count)) {
    RaiseProtocolError(ACode, AIgnoreReplies);
    return nsFinished;
  }
  TIdHTTPNextStep next = nsFinished;
  if (FHTTP->HandleRedirects() && count < FHTTP->RedirectMaximum()) {
    next = nsFollowLocation;
    request.SetURL(location);
    request.SetMethod(method);
    request.SetMethodOverride(u"");
  } else {
    response.SetLocation(location);
  }
  if (FHTTP->Connected()) DiscardBody();
  return next;
}

void TIdHTTPProtocol::RaiseProtocolError(std::int32_t ACode, const TIdResponseCodeIgnoreList& AIgnoreReplies) {
  TIdHTTPResponse& response = *FResponse;
  TMemoryStream scratch;
  TStream* const saved = response.ContentStream();
  response.SetContentStream(&scratch);
  const auto restore = OnScopeExit([&]() noexcept { response.SetContentStream(saved); });

  FSteps.ReadResponseBody(*FRequest, response);
  for (std::int16_t ignored : AIgnoreReplies)
    if (ignored == ACode) return;
  scratch.SetPosition(0);
  const std::u16string charset = FHTTP->ResponseTextCharset();
  throw EIdHTTPProtocolException::CreateError(ACode, response.ResponseText(), DecodeStreamAsCharset(scratch, charset));
}

void TIdHTTPProtocol::DiscardBody() {
  TIdHTTPResponse& response = *FResponse;
  TStream* const saved = response.ContentStream();
  response.SetContentStream(nullptr);
  const auto restore = OnScopeExit([&]() noexcept { response.SetContentStream(saved); });
  FSteps.ReadResponseBody(*FRequest, response);
}

}  // namespace zorapi
