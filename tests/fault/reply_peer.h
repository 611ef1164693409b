// A loopback peer in a process of its own that answers every request with
// the same reply. Being another process, it allocates nothing that the
// fault executable counts, however many connections it serves.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace zorapi::fault {

class ReplyPeer {
 public:
  // Each connection: the request is read (the head up to its empty line,
  // then "Content-Length" bytes of body), AReply is sent, sending is shut
  // down, and the connection is closed once the client has closed its end.
  explicit ReplyPeer(std::string AReply);
  // Ends the peer's process.
  ~ReplyPeer();
  ReplyPeer(const ReplyPeer&) = delete;
  ReplyPeer& operator=(const ReplyPeer&) = delete;

  std::uint16_t Port() const { return FPort; }

 private:
  int FListener = -1;
  std::uint16_t FPort = 0;
  pid_t FChild = -1;
};

}  // namespace zorapi::fault
