/*
 * Builds the texts the HTTP tests compare against or send: the request head the library is
 * expected to write for a POST, a reply made from a status line, header lines and a body, and the
 * loopback URL of a peer. Each function only joins its arguments with fixed text; nothing is
 * parsed or checked.
 */
#include "support/http_replies.h"

#include "core/text.h"

namespace zorapi::test {

std::string PostHead(std::string_view AHost, std::size_t ALength, std::string_view ACookie) {
  std::string head = "POST /api.php HTTP/1.0\r\n"
                     "Connection: keep-alive\r\n"
                     "Content-Type: application/x-www-form-urlencoded\r\n"
                     "Content-Length: " + std::to_string(ALength) + "\r\n"
                     "Host: " + std::string(AHost) + "\r\n"
                     "Accept: text/html, */*\r\n"
                     "Accept-Encoding: identity\r\n"
                     "User-Agent: Mozilla/3.0 (compatible; Zora Library)\r\n";
  // The Cookie line comes last and appears only when a cookie is given; the empty line returned
  // after it ends the head.
  if (!ACookie.empty()) head += "Cookie: " + std::string(ACookie) + "\r\n";
  return head + "\r\n";
}

std::string Reply(std::string_view AStatusLine, const std::vector<std::string>& AHeaders, std::string_view ABody) {
  // The status line and each header are used exactly as given, so the caller writes the protocol
  // version and every header.
  std::string out(AStatusLine);
  out += "\r\n";
  for (const std::string& h : AHeaders) out += h + "\r\n";
  out += "\r\n";
  out += ABody;
  return out;
}

std::string LengthReply(std::string_view AStatusLine, std::string_view ABody,
                        const std::vector<std::string>& AExtraHeaders) {
  std::vector<std::string> headers = AExtraHeaders;
  // Content-Length is appended after the extra headers and counts the body's bytes: a body of "ok"
  // gives "Content-Length: 2".
  headers.push_back("Content-Length: " + std::to_string(ABody.size()));
  return Reply(AStatusLine, headers, ABody);
}

std::u16string PeerURL(std::uint16_t APort, std::u16string_view APath) {
  // APath is appended as it is, so it must start with "/".
  return u"http://127.0.0.1:" + IntToText(APort) + std::u16string(APath);
}

}  // namespace zorapi::test
