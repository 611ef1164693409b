#include "api/shared_client.h"

#include "api/endpoint.h"
#include "api/service_operations.h"
#include "platform/library_entry.h"

namespace zorapi {

// Created at load and never destroyed: unloading the library destroys none
// of them, and a connection left open is not closed by it.
TNewHttpcli* SharedHttpClient = nullptr;
TLoginReplyMatcher* SharedRegExpr = nullptr;

namespace {

std::u16string* gEndpointURL = nullptr;
bool gEndpointUsable = false;

}  // namespace

const std::u16string& EndpointURL() {
  static const std::u16string fallback = DefaultEndpoint();
  return gEndpointURL ? *gEndpointURL : fallback;
}

bool EndpointUsable() { return gEndpointUsable; }

void PostToSharedClient(const std::u16string& AURL, TStringList& ASource, TMemoryStream& AResponseContent) {
  PostForm(*SharedHttpClient, AURL, ASource, AResponseContent);
}

void LibraryStartup() {
  if (SharedHttpClient) return;
  gEndpointURL = new std::u16string(ConfiguredEndpoint());
  gEndpointUsable = EndpointProblem(*gEndpointURL).empty();
  SharedHttpClient = TNewHttpcli::Create(nullptr);
  SharedRegExpr = new TLoginReplyMatcher();
}

}  // namespace zorapi
