/*
 * Builds every reply the bench server can send once, as iovec lists pointing into strings the
 * catalog keeps, and maps a request target to one of them. Small replies are whole texts stored
 * through Fixed. The large bodies reuse FBlock for every piece, so a larger size adds list entries
 * rather than bytes. Find returns pointers to members, so a reply lasts as long as the catalog.
 */
#include "bench/reply_catalog.h"

#include <algorithm>
#include <charconv>

#include "bench/body_block.h"
#include "bench/wire.h"

namespace bench {
namespace {

constexpr std::size_t kBlockBytes = kBodyBlockBytes;
// 16 << 10 is 16384, which is 4000 in hex: the size FChunkHead announces for every chunk.
constexpr std::size_t kChunkBytes = 16 << 10;

// Points into s without copying, so s must stay in place while the iovec is used. A count of npos
// means the rest of s from `from`.
iovec Range(const std::string& s, std::size_t from = 0, std::size_t count = std::string::npos) {
  const std::size_t n = count == std::string::npos ? s.size() - from : count;
  return iovec{const_cast<char*>(s.data() + from), n};
}

std::string SynonymsReply() {
  const std::string body = std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<response><output>") +
                           kExpectedOutput + "</output></response>\n";
  return "HTTP/1.1 200 OK\r\n"
         "Date: Thu, 10 Dec 2026 13:02:41 GMT\r\n"
         "Server: Apache\r\n"
         "Content-Length: " + std::to_string(body.size()) + "\r\n"
         "Connection: close\r\n"
         "Content-Type: text/xml; charset=utf-8\r\n"
         "\r\n" + body;
}

std::string LoginReply() {
  const std::string body = std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<response><success>true</success>") +
                           "<session>" + kLoginSession + "</session></response>\n";
  return "HTTP/1.1 200 OK\r\n"
         "Date: Thu, 10 Dec 2026 13:02:41 GMT\r\n"
         "Server: Apache\r\n"
         "Content-Length: " + std::to_string(body.size()) + "\r\n"
         "Connection: close\r\n"
         "Content-Type: text/xml; charset=utf-8\r\n"
         "\r\n" + body;
}

std::string HeadReply(int extraLines) {
  static constexpr std::string_view kBody = "<response><output>ok</output></response>\n";
  return HeadOfLines(extraLines, kBody.size()) + std::string(kBody);
}

}  // namespace

ReplyCatalog::ReplyCatalog(std::size_t bodyBytes)
    : FBlock(BodyBlock()), FChunkHead("4000\r\n"), FCrLf("\r\n"), FLastChunk("0\r\n\r\n") {
  FSynonyms = Fixed(SynonymsReply());
  FLogin = Fixed(LoginReply());
  FNotFound = Fixed("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");

  FLength = Fixed("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                  std::to_string(bodyBytes) + "\r\nConnection: close\r\n\r\n");
  // HTTP/1.0 with no Content-Length, so the body ends when the server closes the connection.
  FClose = Fixed("HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n");
  FChunked = Fixed("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                   "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n");
  // Splits the body into pieces of at most kBlockBytes, each starting at offset 0 of FBlock. A
  // body of two blocks and 100 bytes ends with a 100-byte piece.
  for (std::size_t sent = 0; sent < bodyBytes;) {
    const std::size_t n = std::min(kBlockBytes, bodyBytes - sent);
    FLength.push_back(Range(FBlock, 0, n));
    FClose.push_back(Range(FBlock, 0, n));
    sent += n;
  }
  // Each chunk is a head, 16 KiB of FBlock and CR LF. The whole 16 KiB is always sent, so
  // bodyBytes must be a multiple of 16 KiB.
  for (std::size_t sent = 0; sent < bodyBytes; sent += kChunkBytes) {
    FChunked.push_back(Range(FChunkHead));
    FChunked.push_back(Range(FBlock, sent % kBlockBytes, kChunkBytes));
    FChunked.push_back(Range(FCrLf));
  }
  FChunked.push_back(Range(FLastChunk));

  for (int n = 0; n <= kMaxHeadLines; ++n) FHeads.push_back(Fixed(HeadReply(n)));
}

Reply ReplyCatalog::Fixed(std::string text) {
  // The unique_ptr keeps each string at one address when FTexts reallocates, so earlier iovecs
  // stay valid.
  FTexts.push_back(std::make_unique<std::string>(std::move(text)));
  return Reply{Range(*FTexts.back())};
}

std::string ReplyCatalog::HeadFor(std::size_t bodySize) {
  return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
         std::to_string(bodySize) + "\r\nConnection: close\r\n\r\n";
}

const Reply* ReplyCatalog::Find(std::string_view target, std::string_view body) const {
  if (target == "/api.php") return body.find("action=authenticate") != std::string_view::npos ? &FLogin : &FSynonyms;
  if (target == "/body/length") return &FLength;
  if (target == "/body/chunked") return &FChunked;
  if (target == "/body/close") return &FClose;
  // substr(6) skips "/head/". from_chars must use every digit and land in 0..kMaxHeadLines, so
  // "/head/12x", "/head/" and "/head/301" all get the 404.
  if (target.starts_with("/head/")) {
    int n = -1;
    const std::string_view digits = target.substr(6);
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (ec == std::errc() && end == digits.data() + digits.size() && n >= 0 && n <= kMaxHeadLines)
      return &FHeads[static_cast<std::size_t>(n)];
  }
  return &FNotFound;
}

}  // namespace bench
