// A loopback peer that answers every request with the same reply, and
// allocates nothing that the fault executable counts however many
// connections it serves: on Linux it runs in a process of its own, on
// Windows in a thread of this one whose allocations are not counted.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "support/peer_socket.h"

namespace zorapi::fault {

class ReplyPeer {
 public:
  // Each connection: the request is read (the head up to its empty line,
  // then "Content-Length" bytes of body), AReply is sent, sending is shut
  // down, and the connection is closed once the client has closed its end.
  explicit ReplyPeer(std::string AReply);
  // Ends the peer.
  ~ReplyPeer();
  ReplyPeer(const ReplyPeer&) = delete;
  ReplyPeer& operator=(const ReplyPeer&) = delete;

  std::uint16_t Port() const { return FPort; }

 private:
  struct Server;  // the process or the thread that answers
  std::unique_ptr<Server> FServer;
  std::uint16_t FPort = 0;
};

// Serves the connections of AListener as ReplyPeer says, on the calling
// thread, until AStop is raised.
void ServeReplies(test::PeerSocket AListener, const test::StopSignal& AStop, const std::string& AReply);

}  // namespace zorapi::fault
