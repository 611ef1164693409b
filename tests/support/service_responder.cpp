/*
 * Runs a loopback HTTP service on a pool of worker threads that all wait on one shared listener.
 * Each accepted connection is read one request at a time through PeerConnection, each body goes to
 * the handler, and each gets a 200 reply until the connection fails, closes, or keep-alive is off.
 * Workers share the served count and the error texts under one mutex. The destructor raises the
 * stop signal, joins the workers, then closes the listener.
 */
#include "support/service_responder.h"

#include <algorithm>

#include "support/peer_connection.h"

namespace zorapi::test {

ServiceResponder::ServiceResponder(Handler AHandler, int AWorkers, std::chrono::milliseconds AConnectionTimeout,
                                   bool AKeepAlive)
    : FHandler(std::move(AHandler)), FConnectionTimeout(AConnectionTimeout), FKeepAlive(AKeepAlive) {
  // The listener does not block, so a worker that loses the race for a
  // connection to another worker goes back to waiting.
  FListener = ListenOnLoopback(64, FPort);
  // std::max keeps at least one worker; for example AWorkers 0 gives 1.
  for (int i = 0; i < std::max(AWorkers, 1); ++i) FWorkers.emplace_back([this] { Work(); });
}

ServiceResponder::~ServiceResponder() {
  // Stopping first ends every wait; joining before closing keeps workers off a closed listener.
  FStop.Raise();
  for (std::thread& t : FWorkers) t.join();
  CloseSocket(FListener);
}

std::size_t ServiceResponder::Served() const {
  std::lock_guard lock(FLock);
  return FServed;
}

std::vector<std::string> ServiceResponder::Errors() const {
  std::lock_guard lock(FLock);
  return FErrors;
}

void ServiceResponder::AddError(std::string AText) {
  std::lock_guard lock(FLock);
  FErrors.push_back(std::move(AText));
}

void ServiceResponder::Work() {
  // Any readiness other than Readable, as after the stop signal, ends this worker.
  while (WaitReadable(FListener, FStop, Forever) == Readiness::Readable) {
    const PeerSocket s = AcceptWaiting(FListener);
    if (s == NoSocket) continue;  // taken by another worker
    PeerConnection connection(s, FStop, FConnectionTimeout);
    Serve(connection);
  }
}

void ServiceResponder::Serve(PeerConnection& AConnection) {
  // A client that stops reading cannot hold a worker for ever.
  AConnection.LimitSendTime(FConnectionTimeout);
  for (bool first = true;; first = false) {
    std::string body;
    if (!AConnection.ReadRequest(&body)) {
      // A kept connection that the client closes between requests is done.
      if (first || !AConnection.NothingCame()) AddError(AConnection.Failure());
      return;
    }
    if (!Answer(AConnection, body) || !FKeepAlive) return;
  }
}

bool ServiceResponder::Answer(PeerConnection& AConnection, const std::string& ABody) {
  const std::string reply = FHandler(ABody);
  // Content-Length counts the reply's bytes, and the Connection value follows FKeepAlive.
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " +
                           std::to_string(reply.size()) + "\r\nConnection: " +
                           (FKeepAlive ? "keep-alive" : "close") + "\r\n\r\n";
  if (!AConnection.Send(head + reply)) {
    AddError("send failed");
    return false;
  }
  // Only an answer that was sent is counted.
  std::lock_guard lock(FLock);
  ++FServed;
  return true;
}

std::string FormField(std::string_view ABody, std::string_view AName) {
  // `<=` also visits an empty field after a trailing '&'; at then passes the size and ends the
  // loop. Fields without '=' are skipped, and the first match wins. For
  // "format=xml&text=hello+world" and "text", the second field has '=' at 4 and gives
  // "hello+world".
  for (std::size_t at = 0; at <= ABody.size();) {
    const std::size_t end = std::min(ABody.find('&', at), ABody.size());
    const std::string_view field = ABody.substr(at, end - at);
    const std::size_t eq = field.find('=');
    if (eq != std::string_view::npos && field.substr(0, eq) == AName) return std::string(field.substr(eq + 1));
    at = end + 1;
  }
  return {};
}

}  // namespace zorapi::test
