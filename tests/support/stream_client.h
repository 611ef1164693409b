// The library's HTTP client with a scripted stream in place of its socket,
// for the tests of the request cycle that need no network: the fixture, the
// worked-example fields and the head the client writes for them.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "api/new_httpcli.h"
#include "core/component.h"
#include "core/streams.h"
#include "core/string_list.h"
#include "core/text_encoding.h"
#include "support/helpers.h"
#include "support/http_replies.h"
#include "support/scripted_stream.h"

namespace zorapi::test {

// The endpoint the tests post to; no name is looked up.
inline const std::u16string kServiceURL = u"http://service.test/api.php";

// The worked-example fields and the body they encode to.
inline const std::string kFieldsBody = "format=xml&text=hello+world";
inline constexpr std::size_t kFieldsLength = 27;

// The worked-example POST to kServiceURL, whole, as it leaves.
inline std::string FieldsRequest(std::string_view ACookie = {}) {
  return PostHead("service.test", kFieldsLength, ACookie) + kFieldsBody;
}

// A fresh client of the library whose connections are scripted.
class StreamClientTest : public ::testing::Test {
 protected:
  StreamClientTest() : FClient(TNewHttpcli::Create(nullptr)), FStream(NewComponent<ScriptedStream>()) {
    FClient->SetIOHandler(FStream.get());
  }

  // The connections to come, one reply each.
  void Script(std::vector<StreamReply> AReplies) {
    for (StreamReply& r : AReplies) FStream->Add(std::move(r));
  }

  // POSTs the two worked-example fields to AURL.
  void PostFields(TMemoryStream& AResponse, const std::u16string& AURL = kServiceURL) {
    TStringList fields;
    fields.Add(u"format=xml");
    fields.Add(u"text=hello world");
    FClient->Post(AURL, &fields, &AResponse, &UTF8Encoding());
  }

  // The same, giving the body received.
  std::string PostFields(const std::u16string& AURL = kServiceURL) {
    TMemoryStream response;
    PostFields(response, AURL);
    return BytesOf(response);
  }

  // What the client sent on connection AIndex.
  const std::string& Sent(std::size_t AIndex) const { return FStream->Connections().at(AIndex).Received; }

  std::unique_ptr<TNewHttpcli> FClient;
  std::unique_ptr<ScriptedStream> FStream;
};

}  // namespace zorapi::test
