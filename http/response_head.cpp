// Reading the head of a reply: the status line and the header lines,
// interim 100 replies, and the cookies of every head.
#include <memory>

#include "http/custom_http.h"
#include "transport/transport_exceptions.h"

namespace zorapi {

std::u16string TIdCustomHTTP::ReadReplyLine() {
  std::u16string line;
  ReadReplyLine(line);
  return line;
}

void TIdCustomHTTP::ReadReplyLine(std::u16string& VLine) {
  TIdIOHandler& io = *IOHandler();
  io.ReadLnInto(VLine);
  if (io.ReadLnTimedout()) throw EIdReadTimeout(u"Read timed out.");
}

void TIdCustomHTTP::ReadResponseHead() {
  do {
    ReadReplyLine(FReplyLine);
    Response().SetResponseText(FReplyLine);
    FHTTPProto->RetrieveHeaders(FMaxHeaderLines);
    if (FObserver) FObserver->ResponseHeadRead(Response());
    StoreResponseCookies(Request(), Response());
  } while (Response().ResponseCode() == 100);
}

void TIdCustomHTTP::StoreResponseCookies(TIdHTTPRequest&, TIdHTTPResponse& AResponse) {
  if (!FCookieManager && FAllowCookies) {
    // Freed again if it cannot be installed.
    std::unique_ptr<TIdCookieManager> manager(NewOwnedComponent<TIdCookieManager>(this));
    SetCookieManager(manager.get());
    FFreeCookieManager = true;
    manager.release();
  }
  if (!FCookieManager || !FAllowCookies) return;
  TStringList values;
  AResponse.RawHeaders().Extract(u"Set-Cookie", values);
  AResponse.MetaHTTPEquiv().RawHeaders().Extract(u"Set-Cookie", values);
  FCookieManager->AddServerCookies(values, *FURI);
}

}  // namespace zorapi
