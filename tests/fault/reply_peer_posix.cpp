// The reply peer in a process of its own: the fault executable's counts
// and failures never reach its allocations. It ends with the process that
// made it.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "fault/failing_allocator.h"
#include "fault/reply_peer.h"

namespace zorapi::fault {
namespace {

[[noreturn]] void ServeInChild(test::PeerSocket AListener, const std::string& AReply) {
  ExcludeThisThread();
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  const test::StopSignal never;
  ServeReplies(AListener, never, AReply);
  ::_exit(0);
}

}  // namespace

struct ReplyPeer::Server {
  test::PeerSocket Listener = test::NoSocket;
  pid_t Child = -1;
};

ReplyPeer::ReplyPeer(std::string AReply) : FServer(std::make_unique<Server>()) {
  const test::PeerSocket listener = test::ListenOnLoopback(16, FPort);
  const pid_t child = ::fork();
  if (child < 0) {
    test::CloseSocket(listener);
    throw std::runtime_error("fork failed");
  }
  if (child == 0) ServeInChild(listener, AReply);
  FServer->Listener = listener;
  FServer->Child = child;
}

ReplyPeer::~ReplyPeer() {
  ::kill(FServer->Child, SIGKILL);
  ::waitpid(FServer->Child, nullptr, 0);
  test::CloseSocket(FServer->Listener);
}

}  // namespace zorapi::fault
