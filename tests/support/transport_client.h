// The TCP client under test, made and connected for tests that drive it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/component.h"
#include "core/exceptions.h"
#include "support/helpers.h"
#include "support/peer_socket.h"
#include "transport/tcp_client.h"

namespace zorapi::test {

// Only sets the host, port and connect time-out; no connection is made. The defaults are the
// loopback address and 10000.
inline std::unique_ptr<TIdTCPClientCustom> NewClient(std::uint16_t APort, std::int32_t AConnectTimeout = 10000,
                                                     const std::u16string& AHost = u"127.0.0.1") {
  auto client = NewComponent<TIdTCPClientCustom>();
  client->SetHost(AHost);
  client->SetPort(APort);
  client->SetConnectTimeout(AConnectTimeout);
  return client;
}

inline std::unique_ptr<TIdTCPClientCustom> ConnectedClient(std::uint16_t APort, std::int32_t AConnectTimeout = 10000) {
  auto client = NewClient(APort, AConnectTimeout);
  client->Connect();
  return client;
}

}  // namespace zorapi::test
