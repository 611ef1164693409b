#include "fault/reply_peer.h"

#include <chrono>

#include "support/peer_connection.h"

namespace zorapi::fault {
namespace {

// Bound on every wait of the peer: a client that stalls this long has failed.
constexpr std::chrono::milliseconds kWait{10000};

}  // namespace

void ServeReplies(test::PeerSocket AListener, const test::StopSignal& AStop, const std::string& AReply) {
  while (test::WaitReadable(AListener, AStop, test::Forever) == test::Readiness::Readable) {
    const test::PeerSocket s = test::AcceptWaiting(AListener);
    if (s == test::NoSocket) continue;
    test::PeerConnection connection(s, AStop, kWait);
    if (!connection.ReadRequest()) continue;
    connection.Send(AReply);
    connection.ShutdownWrite();
    connection.ReadUntilClose();
  }
}

}  // namespace zorapi::fault
