// The endpoint every operation posts to: the built-in one, or the URL in
// ZORAPI_ENDPOINT, and the rules such a URL must keep.
#pragma once

#include <string>
#include <string_view>

namespace zorapi {

// "http://" + the service host + "/api.php".
std::u16string DefaultEndpoint();

// ZORAPI_ENDPOINT when it is set and not empty, else the built-in endpoint.
// The library reads it once, when it is loaded.
std::u16string ConfiguredEndpoint();

// Why AURL cannot be the endpoint; empty when it can. An endpoint is
//   http://HOST[:PORT]/PATH
// with the scheme in any case; HOST a name, a dotted IPv4 address or a
// bracketed IPv6 literal; PORT 1 to 65535; PATH printable ASCII, a query
// allowed, no fragment; nowhere a control character, a space, a character
// outside ASCII, or a user name or password. A URL that breaks these would
// otherwise go on the wire as it is: a line break in it would add header
// lines to every request, another scheme or a space in the host would be
// sent unchecked.
std::u16string EndpointProblem(std::u16string_view AURL);

}  // namespace zorapi
