// Small builders for the HTTP tests: the request head the library writes,
// reply texts, and the URL of a loopback peer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zorapi::test {

// The head the library writes for a POST to AHost (with its port, if any)
// with a body of ALength bytes, with a "Cookie" line when ACookie is given.
std::string PostHead(std::string_view AHost, std::size_t ALength, std::string_view ACookie = {});

// "HTTP/1.1 <status>" followed by the header lines, an empty line and the
// body, each line ending in CR LF. No header is added.
std::string Reply(std::string_view AStatusLine, const std::vector<std::string>& AHeaders, std::string_view ABody = {});

// The text of a reply whose body has a "Content-Length".
std::string LengthReply(std::string_view AStatusLine, std::string_view ABody,
                        const std::vector<std::string>& AExtraHeaders = {});

// The URL of the endpoint script on the loopback peer.
std::u16string PeerURL(std::uint16_t APort, std::u16string_view APath = u"/api.php");

}  // namespace zorapi::test
