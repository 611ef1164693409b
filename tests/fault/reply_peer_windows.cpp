// The reply peer in a thread of this process whose allocations the fault
// executable does not count.
#include <condition_variable>
#include <mutex>
#include <thread>

#include "fault/failing_allocator.h"
#include "fault/reply_peer.h"

namespace zorapi::fault {

struct ReplyPeer::Server {
  test::PeerSocket Listener = test::NoSocket;
  std::string Reply;
  test::StopSignal Stop;
  std::mutex Lock;
  std::condition_variable Changed;
  bool Started = false;
  std::thread Thread;

  void Run() {
    ExcludeThisThread();
    {
      std::lock_guard lock(Lock);
      Started = true;
    }
    Changed.notify_all();
    ServeReplies(Listener, Stop, Reply);
  }
};

ReplyPeer::ReplyPeer(std::string AReply) : FServer(std::make_unique<Server>()) {
  Server& server = *FServer;
  server.Reply = std::move(AReply);
  server.Listener = test::ListenOnLoopback(16, FPort);
  server.Thread = std::thread([&server] { server.Run(); });
  // Counting may start once the thread no longer counts.
  std::unique_lock lock(server.Lock);
  server.Changed.wait(lock, [&server] { return server.Started; });
}

ReplyPeer::~ReplyPeer() {
  FServer->Stop.Raise();
  FServer->Thread.join();
  test::CloseSocket(FServer->Listener);
}

}  // namespace zorapi::fault
