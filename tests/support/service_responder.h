// A small threaded HTTP service on 127.0.0.1 for tests that make many
// calls: each worker accepts a connection, reads one request (the head up
// to the empty line, then "Content-Length" bytes of body), answers "200 OK"
// with the body the handler makes of the request body, and closes; or, with
// AKeepAlive, answers with "Connection: keep-alive" and serves the next
// request on the same connection until the client closes it. Every wait is
// bounded, and the destructor stops and joins the workers.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/peer_socket.h"

namespace zorapi::test {

class PeerConnection;

class ServiceResponder {
 public:
  // Gets the request body, returns the reply body. Called on the workers,
  // several at once.
  using Handler = std::function<std::string(const std::string& ABody)>;

  explicit ServiceResponder(Handler AHandler, int AWorkers = 4,
                            std::chrono::milliseconds AConnectionTimeout = std::chrono::milliseconds(10000),
                            bool AKeepAlive = false);
  ~ServiceResponder();
  ServiceResponder(const ServiceResponder&) = delete;
  ServiceResponder& operator=(const ServiceResponder&) = delete;

  std::uint16_t Port() const { return FPort; }
  // Requests answered so far.
  std::size_t Served() const;
  // Connections that ended without an answer, as text, for test messages.
  std::vector<std::string> Errors() const;

 private:
  void Work();
  void Serve(PeerConnection& AConnection);
  // Answers one request; false when the answer could not be sent.
  bool Answer(PeerConnection& AConnection, const std::string& ABody);
  void AddError(std::string AText);

  Handler FHandler;
  std::chrono::milliseconds FConnectionTimeout;
  bool FKeepAlive;
  StopSignal FStop;  // raised by the destructor to end every wait
  std::uint16_t FPort = 0;
  PeerSocket FListener = NoSocket;
  mutable std::mutex FLock;
  std::size_t FServed = 0;
  std::vector<std::string> FErrors;
  std::vector<std::thread> FWorkers;
};

// The value of the form field AName in a request body, still escaped; empty
// when the field is missing.
std::string FormField(std::string_view ABody, std::string_view AName);

}  // namespace zorapi::test
