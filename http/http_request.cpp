#include "http/http_request.h"

#include "http/custom_http.h"  // the client is a component: the record's owner

namespace zorapi {

TIdHTTPRequest::TIdHTTPRequest(TIdCustomHTTP* AHTTP) : TIdRequestHeaderInfo(AHTTP), FHTTP(AHTTP) {}

}  // namespace zorapi
