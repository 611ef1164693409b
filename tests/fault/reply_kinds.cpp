/*
 * Builds the kinds of server reply that the fault tests play back from a local peer. Each kind
 * pairs a name with the raw bytes to send and with what the call should give: success with the
 * service body, or an error code and text. The helpers write the chunked and UTF-16 bodies. The
 * library load test takes the first kind from the list as its known good reply.
 */
#include "fault/reply_kinds.h"

#include "support/http_replies.h"

namespace zorapi::fault {

// The XML body that every successful kind carries unless another is given.
const char* const kServiceBody =
    "<response><success>true</success><session>S1</session><output>large house</output></response>";
// The session and output values in kServiceBody, which the exports' results are compared against.
const char16_t* const kSessionResult = u"S1";
const char16_t* const kOutputResult = u"large house";

namespace {

using test::LengthReply;
using test::Reply;

// A succeeding kind carries no error code and no error text.
ReplyKind Success(std::string AName, std::string AReply, std::string ABody = kServiceBody) {
  return {std::move(AName), std::move(AReply), true, std::move(ABody), 0, {}};
}

// A failing kind has no body to check and is judged by the code and text it gives instead.
ReplyKind Error(std::string AName, std::string AReply, std::int32_t ACode, std::u16string AText) {
  return {std::move(AName), std::move(AReply), false, {}, ACode, std::move(AText)};
}

// ABody in two chunks, the first with extensions, then a trailer line.
std::string ChunkedBody(const std::string& ABody) {
  // A body of 11 bytes is split into chunks of 5 and 6.
  const std::size_t half = ABody.size() / 2;
  // Writes lowercase hex with no leading zeros. The do-while writes "0" for zero, and 47 becomes
  // "2f".
  auto hex = [](std::size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    do {
      out.insert(out.begin(), digits[n % 16]);
      n /= 16;
    } while (n);
    return out;
  };
  // The first size line carries chunk extensions. The chunk of size zero ends the data, then one
  // trailer header and a blank line end the message.
  return hex(half) + ";name=value;flag\r\n" + ABody.substr(0, half) + "\r\n" + hex(ABody.size() - half) + "\r\n" +
         ABody.substr(half) + "\r\n0\r\nX-Trace: 7\r\n\r\n";
}

// A byte-order mark, then each UTF-16 code unit with its low byte first: 0x00E9 is sent as E9 then
// 00.
std::string Utf16LittleEndianWithMark(const std::u16string& AText) {
  std::string out = "\xFF\xFE";
  for (char16_t c : AText) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

}  // namespace

std::vector<ReplyKind> ReplyKinds() {
  const std::string xml = "Content-Type: text/xml; charset=utf-8";
  // In windows-1252, which the 8-bit codec would read otherwise.
  const std::string html =
      "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">"
      "<meta http-equiv=\"Set-Cookie\" content=\"meta=1\"><meta http-equiv=\"Refresh\" content=\"5; url=/\">"
      "<meta name=\"robots\" content=\"none\"></head><body>Caf\xE9 \x80 closed</body></html>";
  // The expected text for the html body: each of its bytes above 0x7F is replaced by the character
  // windows-1252 gives that byte.
  const std::u16string htmlText =
      u"<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">"
      u"<meta http-equiv=\"Set-Cookie\" content=\"meta=1\"><meta http-equiv=\"Refresh\" content=\"5; url=/\">"
      u"<meta name=\"robots\" content=\"none\"></head><body>Caf\u00E9 \u20AC closed</body></html>";
  // Sent as UTF-16 little endian with a mark, and expected back as this same text.
  const std::u16string xmlError =
      u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><error><code>404</code><text>no such action \u00E9</text></error>";
  // Each kind's name is the first argument here.
  return {
      Success("cookie", LengthReply("HTTP/1.1 200 OK", kServiceBody, {xml, "Set-Cookie: sid=S1; Path=/"})),
      Success("chunked", Reply("HTTP/1.1 200 OK", {xml, "Transfer-Encoding: chunked"}, ChunkedBody(kServiceBody))),
      Error("htmlError",
            LengthReply("HTTP/1.1 500 Internal Server Error", html, {"Content-Type: text/html; charset=windows-1252"}),
            500, htmlText),
      Success("continueUntilClose",
              Reply("HTTP/1.1 100 Continue", {}) +
                  Reply("HTTP/1.0 200 OK",
                        {"Date: Wed, 09 Jun 2021 10:18:14 GMT", "Last-Modified: Tue, 08 Jun 2021 09:00:00 GMT",
                         "Expires: Thu, 10 Jun 2021 10:18:14 GMT", "X-Folded: first", " second", "\tthird", xml},
                        kServiceBody)),
      Error("utf16XmlError",
            LengthReply("HTTP/1.1 404 Not Found", Utf16LittleEndianWithMark(xmlError), {"Content-Type: application/xml"}),
            404, xmlError),
      Error("basicChallenge",
            LengthReply("HTTP/1.1 401 Unauthorized", "sign in first",
                        {"WWW-Authenticate: Basic realm=\"zorapi\"", "Content-Type: text/plain"}),
            401, u"sign in first"),
      Success("tenCookies",
              LengthReply("HTTP/1.1 200 OK", kServiceBody,
                          {xml, "Set-Cookie: quoted=\"a b\"; Path=/", "Set-Cookie: http=1; HttpOnly",
                           "Set-Cookie: dated=2; Expires=Wed, 09 Jun 2038 10:18:14 GMT",
                           "Set-Cookie: gone=3; Max-Age=0", "Set-Cookie: domain=4; Domain=127.0.0.1",
                           "Set-Cookie: secure=5; Secure", "Set-Cookie: =6", "Set-Cookie: bare",
                           "Set-Cookie: aged=7; Max-Age=3600; Path=/api",
                           "Set-Cookie: old=8; Expires=Thu, 01 Jan 1970 00:00:00 GMT"})),
      // Beyond those: a reply that keeps the connection, which the next
      // call closes before it sends.
      Success("keepAlive", LengthReply("HTTP/1.1 200 OK", kServiceBody, {xml, "Connection: keep-alive"})),
  };
}

}  // namespace zorapi::fault
