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
#include "support/scripted_stream.h"

namespace zorapi::test {

// The endpoint the tests post to; no name is looked up.
inline const std::u16string kServiceURL = u"http://service.test/api.php";

// The worked-example fields and the body they encode to.
inline const std::string kFieldsBody = "format=xml&text=hello+world";
inline constexpr std::size_t kFieldsLength = 27;

inline std::string Bytes(const TMemoryStream& AStream) {
  return std::string(AStream.Bytes().begin(), AStream.Bytes().end());
}

// The head the library writes for a POST to AHost with a body of ALength
// bytes, with a "Cookie" line when ACookie is given.
inline std::string PostHead(std::string_view AHost, std::size_t ALength, std::string_view ACookie = {}) {
  std::string head = "POST /api.php HTTP/1.0\r\n"
                     "Connection: keep-alive\r\n"
                     "Content-Type: application/x-www-form-urlencoded\r\n"
                     "Content-Length: " + std::to_string(ALength) + "\r\n"
                     "Host: " + std::string(AHost) + "\r\n"
                     "Accept: text/html, */*\r\n"
                     "Accept-Encoding: identity\r\n"
                     "User-Agent: Mozilla/3.0 (compatible; Zora Library)\r\n";
  if (!ACookie.empty()) head += "Cookie: " + std::string(ACookie) + "\r\n";
  return head + "\r\n";
}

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
    return Bytes(response);
  }

  // What the client sent on connection AIndex.
  const std::string& Sent(std::size_t AIndex) const { return FStream->Connections().at(AIndex).Received; }

  std::unique_ptr<TNewHttpcli> FClient;
  std::unique_ptr<ScriptedStream> FStream;
};

}  // namespace zorapi::test
