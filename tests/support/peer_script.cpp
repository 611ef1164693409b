/*
 * Builds a script as a list of Steps, one per builder call. Each builder returns the script so
 * calls chain, and each goes through Add, which fills the fields a step's kind does not use with
 * empty bytes, a zero count and a zero delay.
 */
#include "support/peer_script.h"

namespace zorapi::test {

PeerScript& PeerScript::Add(Kind AWhat, std::string ABytes, std::size_t ACount, std::chrono::milliseconds ADelay) {
  FSteps.push_back({AWhat, std::move(ABytes), ACount, ADelay});
  return *this;
}

PeerScript& PeerScript::ReadUntil(std::string ADelimiter) { return Add(Kind::ReadUntil, std::move(ADelimiter)); }
PeerScript& PeerScript::ReadCount(std::size_t ACount) { return Add(Kind::ReadCount, {}, ACount); }
PeerScript& PeerScript::ReadRequest() { return Add(Kind::ReadRequest); }
PeerScript& PeerScript::ReadUntilClose() { return Add(Kind::ReadUntilClose); }

PeerScript& PeerScript::Send(std::string ABytes, std::size_t APiece, std::chrono::milliseconds ADelay) {
  return Add(Kind::Send, std::move(ABytes), APiece, ADelay);
}

// Sleep keeps its length in Delay and leaves Count at 0, the field a Send uses for its piece size.
PeerScript& PeerScript::Sleep(std::chrono::milliseconds ADelay) { return Add(Kind::Sleep, {}, 0, ADelay); }
PeerScript& PeerScript::Hold() { return Add(Kind::Hold); }
PeerScript& PeerScript::ShutdownWrite() { return Add(Kind::ShutdownWrite); }
PeerScript& PeerScript::Reset() { return Add(Kind::Reset); }
PeerScript& PeerScript::Close() { return Add(Kind::Close); }

}  // namespace zorapi::test
