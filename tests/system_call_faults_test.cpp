// Failing system calls. Each row of the table makes one socket call of the
// library fail with one error the platform gives; the row is run for every
// call of that operation that a request makes (the first, the second, ...),
// through the HTTP client and through the exports of the library linked into
// this program. Every time the result must be empty or the whole right
// result (a call a signal interrupted must give the whole one), the next
// call must give the whole result, no descriptor may be left open or closed
// twice, and no thread may be left. Memory is left to the sanitizer build,
// which runs the same table.
//
// Each row runs three times: with the connect ending at once, as one to a
// near host does and as the calling thread takes it; with the connect still
// under way at its first look, so that the worker thread waits for it; and
// with a service that keeps the connection, so that each call but the first
// starts on the connection the call before it left open.
//
// Set ZORAPI_SYSCALL_TABLE=1 to print each row's tally.
#include <errno.h>
#include <netdb.h>
#include <signal.h>
#include <sys/time.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "api/new_httpcli.h"
#include "api/shared_client.h"
#include "core/string_list.h"
#include "core/text_encoding.h"
#include "core/utf8.h"
#include "platform/library_entry.h"
#include "support/http_replies.h"
#include "support/loopback_peer.h"
#include "support/service_responder.h"
#include "support/socket_faults.h"
#include "support/transport_client.h"
#include "transport/transport_exceptions.h"
#include "zorapi.h"

namespace zorapi {
namespace {

using test::SocketFaults;
using test::SocketOp;

// Long enough that a reply takes more than one receive of 32 KiB.
constexpr std::size_t kPadding = 40000;
constexpr std::u16string_view kText = u"house";

// The service as the loopback responder plays it: the text comes back as
// the output, followed by padding.
std::string ServiceReply(const std::string& ABody) {
  return "<response><output>" + test::FormField(ABody, "text") + "</output><pad>" + std::string(kPadding, 'p') +
         "</pad></response>";
}

// Where a call enters the library.
class Entrance {
 public:
  virtual ~Entrance() = default;
  // The result; empty when the call failed.
  virtual std::u16string Call() = 0;
  virtual std::u16string Whole() const = 0;
  // Closes a connection the last call kept.
  virtual void Disconnect() = 0;
};

// The HTTP client's form POST; its result is the reply body.
class ClientEntrance : public Entrance {
 public:
  explicit ClientEntrance(std::u16string AText = std::u16string(kText))
      : FClient(TNewHttpcli::Create(nullptr)), FText(std::move(AText)) {}

  std::u16string Call() override {
    try {
      return Post();
    } catch (...) {
      return {};
    }
  }

  // The reply body; every failure raises.
  std::u16string Post() {
    TStringList fields;
    for (const char16_t* line : {u"action=identifySynonyms", u"session=S1", u"format=xml", u"maxsyns=3"})
      fields.Add(line);
    fields.Add(u"text=" + FText);
    TMemoryStream body;
    // The plan resolves the name and routes the connect.
    FClient->Post(u"http://service.zorapi.test/api.php", &fields, &body, &UTF8Encoding());
    return DecodeUtf8Lenient(body.Memory(), static_cast<std::size_t>(body.Size()));
  }

  TNewHttpcli& Client() { return *FClient; }

  std::u16string Whole() const override {
    return test::Wide(ServiceReply("text=" + EncodeUtf8(FText)));
  }

  void Disconnect() override { FClient->Disconnect(); }

 private:
  std::unique_ptr<TNewHttpcli> FClient;
  std::u16string FText;  // word characters only: the same escaped and not
};

// The export identifySynonyms on the library's one shared client, whose
// endpoint the plan routes to the responder.
class ExportsEntrance : public Entrance {
 public:
  explicit ExportsEntrance(std::u16string AText = std::u16string(kText)) : FText(std::move(AText)) {
    LibraryStartup();
  }
  std::u16string Call() override { return std::u16string(identifySynonyms(u"S1", FText.c_str(), 3)); }
  std::u16string Whole() const override { return FText; }
  void Disconnect() override { SharedHttpClient->Disconnect(); }

 private:
  std::u16string FText;
};

enum class Road { Client, Exports };
// How the connection of a call comes about: a connect that ends at once, one
// still under way at its first look, or the connection the call before kept.
enum class Scene { AtOnce, UnderWay, KeptAlive };

std::unique_ptr<Entrance> MakeEntrance(Road ARoad, std::u16string AText) {
  if (ARoad == Road::Client) return std::make_unique<ClientEntrance>(std::move(AText));
  return std::make_unique<ExportsEntrance>(std::move(AText));
}

const char* RoadName(Road ARoad) { return ARoad == Road::Client ? "Client" : "Exports"; }
const char* SceneName(Scene AScene) {
  switch (AScene) {
    case Scene::AtOnce: return "AtOnce";
    case Scene::UnderWay: return "UnderWay";
    case Scene::KeptAlive: return "KeptAlive";
  }
  return "";
}

// The process's descriptors and threads before a test, to compare with after.
struct ProcessCounts {
  int Descriptors = test::OpenDescriptors();
  int Threads = test::ThreadCount();

  void ExpectUnchanged(const std::string& AWhen) const {
    EXPECT_TRUE(test::Eventually([&] { return test::OpenDescriptors() == Descriptors; }))
        << AWhen << ": " << test::OpenDescriptors() << " descriptors open, " << Descriptors << " before";
    // Fewer is no leak: a thread of the test before may still have been
    // ending when the count was taken.
    EXPECT_TRUE(test::Eventually([&] { return test::ThreadCount() <= Threads; }))
        << AWhen << ": " << test::ThreadCount() << " threads, " << Threads << " before";
  }
};

using test::Joined;
using test::Preview;

// One row: an operation and the error its Nth call fails with.
struct FaultRow {
  SocketOp Op;
  int Error;
  int SystemErrno = 0;  // with EAI_SYSTEM
  // The call must still give the whole result: a signal's interruption, or
  // a failure whose result the library has no use for.
  bool MustBeWhole = false;
  // Only a connect left to the worker makes this call.
  bool WorkerOnly = false;
};

const std::vector<FaultRow>& FaultRows() {
  static const std::vector<FaultRow> rows = {
      {SocketOp::Socket, EINTR, 0, true},
      {SocketOp::Socket, EMFILE},
      {SocketOp::Socket, ENFILE},
      {SocketOp::Socket, ENOBUFS},
      {SocketOp::Socket, ENOMEM},
      {SocketOp::Socket, EACCES},
      {SocketOp::GetAddrInfo, EAI_SYSTEM, EINTR, true},
      {SocketOp::GetAddrInfo, EAI_AGAIN},
      {SocketOp::GetAddrInfo, EAI_MEMORY},
      {SocketOp::GetAddrInfo, EAI_FAIL},
      {SocketOp::GetAddrInfo, EAI_SYSTEM, EMFILE},
      {SocketOp::Ioctl, EINTR, 0, true},
      {SocketOp::Ioctl, EINVAL},
      {SocketOp::Ioctl, ENOMEM},
      {SocketOp::Connect, EINTR, 0, true},
      {SocketOp::Connect, EAGAIN},
      {SocketOp::Connect, ECONNREFUSED},
      {SocketOp::Connect, ETIMEDOUT},
      {SocketOp::Connect, ENETUNREACH},
      {SocketOp::Connect, EADDRNOTAVAIL},
      {SocketOp::Connect, ENOBUFS},
      {SocketOp::StartThread, EAGAIN, 0, false, true},
      // The wake signal only hurries an abandonment; a connect goes on without it.
      {SocketOp::EventFd, EINTR, 0, true, true},
      {SocketOp::EventFd, EMFILE, 0, true, true},
      {SocketOp::EventFd, ENOMEM, 0, true, true},
      {SocketOp::Poll, EINTR, 0, true},
      {SocketOp::Poll, ENOMEM},
      {SocketOp::Poll, EINVAL},
      {SocketOp::Write, EINTR, 0, true, true},
      {SocketOp::Write, EAGAIN, 0, true, true},
      {SocketOp::Send, EINTR, 0, true},
      {SocketOp::Send, EAGAIN},
      {SocketOp::Send, ECONNRESET},
      {SocketOp::Send, EPIPE},
      {SocketOp::Send, ENOBUFS},
      {SocketOp::Send, ENOMEM},
      {SocketOp::Recv, EINTR, 0, true},
      {SocketOp::Recv, EAGAIN},
      {SocketOp::Recv, ECONNRESET},
      {SocketOp::Recv, ENOBUFS},
      {SocketOp::Recv, ENOMEM},
      {SocketOp::Recv, ETIMEDOUT},
      {SocketOp::Shutdown, EINTR, 0, true},
      {SocketOp::Shutdown, ENOTCONN, 0, true},
      {SocketOp::Close, EINTR, 0, true},
      {SocketOp::Close, EIO, 0, true},
  };
  return rows;
}

struct FaultCase {
  Road Entry;
  Scene Where;
  FaultRow Row;
};

// A call on a kept connection only waits, sends and receives.
bool Applies(const FaultRow& ARow, Scene AScene) {
  switch (AScene) {
    case Scene::AtOnce: return !ARow.WorkerOnly;
    case Scene::UnderWay: return true;
    case Scene::KeptAlive: return ARow.Op == SocketOp::Poll || ARow.Op == SocketOp::Send || ARow.Op == SocketOp::Recv;
  }
  return false;
}

std::vector<FaultCase> FaultCases() {
  std::vector<FaultCase> cases;
  for (Road road : {Road::Client, Road::Exports})
    for (Scene end : {Scene::AtOnce, Scene::UnderWay, Scene::KeptAlive})
      for (const FaultRow& row : FaultRows())
        if (Applies(row, end)) cases.push_back({road, end, row});
  return cases;
}

std::string CaseName(const FaultCase& ACase) {
  std::string name = std::string(RoadName(ACase.Entry)) + "_" + SceneName(ACase.Where) + "_" +
                     test::SocketOpName(ACase.Row.Op) + "_" + test::ErrorName(ACase.Row.Op, ACase.Row.Error);
  if (ACase.Row.SystemErrno != 0) name += "_" + test::ErrorName(SocketOp::Socket, ACase.Row.SystemErrno);
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

// The responder, the fault plan routed to it, and one entrance, for a test.
class FaultFixture {
 public:
  FaultFixture(Road ARoad, Scene AScene, test::ServiceResponder::Handler AService = ServiceReply,
               std::u16string AText = std::u16string(kText))
      : FResponder(std::move(AService), 2, std::chrono::milliseconds(5000), AScene == Scene::KeptAlive),
        FEntrance(MakeEntrance(ARoad, std::move(AText))),
        FKeptAlive(AScene == Scene::KeptAlive) {
    FPlan.RouteTo(FResponder.Port());
    FPlan.ConnectsStayPending(AScene == Scene::UnderWay);
  }

  ~FaultFixture() {
    // The library's shared client outlives the test: it must not keep a
    // connection to a responder that is gone.
    FEntrance->Disconnect();
    FCounts.ExpectUnchanged("the end of the test");
  }

  SocketFaults& Plan() { return FPlan; }
  Entrance& Entry() { return *FEntrance; }

  // The call gave the whole result, the next one too, and nothing is open.
  void ExpectWholeAndNothingOpen(const std::u16string& AResult, const std::string& AWhen) {
    EXPECT_TRUE(AResult == FEntrance->Whole()) << AWhen << ": " << Preview(AResult);
    ExpectNextCallAndNothingOpen(AWhen);
  }

  // With a kept connection, its descriptor is the one that may stay open.
  void ExpectNextCallAndNothingOpen(const std::string& AWhen) {
    const std::u16string next = FEntrance->Call();
    EXPECT_TRUE(next == FEntrance->Whole()) << "the call after " << AWhen << ": " << Preview(next);
    EXPECT_LE(FPlan.OpenDescriptors().size(), FKeptAlive ? 1u : 0u) << AWhen << ": the library left descriptors open";
    if (!FKeptAlive) FCounts.ExpectUnchanged(AWhen);
  }

  void ExpectNoMisuse() { EXPECT_TRUE(FPlan.Misuses().empty()) << Joined(FPlan.Misuses()); }

 private:
  test::ServiceResponder FResponder;
  ProcessCounts FCounts;  // with the responder's own threads and listener
  SocketFaults FPlan;
  std::unique_ptr<Entrance> FEntrance;
  bool FKeptAlive;
};

void PrintTo(const FaultCase& ACase, std::ostream* AOut) { *AOut << CaseName(ACase); }

class SystemCallFaultTest : public testing::TestWithParam<FaultCase> {};

TEST_P(SystemCallFaultTest, EmptyOrWholeResultNextCallWholeNothingLeft) {
  const FaultCase& c = GetParam();
  FaultFixture fixture(c.Entry, c.Where);
  SocketFaults& plan = fixture.Plan();
  Entrance& entrance = fixture.Entry();

  // A clean call first: it must work, and it tells how many calls of the
  // operation a request makes.
  plan.ResetCounts();
  fixture.ExpectWholeAndNothingOpen(entrance.Call(), "the clean call");
  const int calls = plan.Count(c.Row.Op);
  if (calls == 0) GTEST_SKIP() << test::SocketOpName(c.Row.Op) << " is not called on this road";

  int reached = 0, whole = 0, empty = 0;
  // One more than the clean call made: the count of receives and waits can
  // differ from call to call with how the reply arrives.
  for (int nth = 1; nth <= calls + 1; ++nth) {
    const std::string when = "call " + std::to_string(nth) + " of " + test::SocketOpName(c.Row.Op) + " failing";
    plan.FailNth(c.Row.Op, nth, c.Row.Error, c.Row.SystemErrno);
    const std::u16string result = entrance.Call();
    const bool fired = plan.Fired();
    plan.ClearFaults();
    if (!fired) continue;
    ++reached;
    if (result == entrance.Whole()) {
      ++whole;
    } else if (result.empty()) {
      ++empty;
      EXPECT_FALSE(c.Row.MustBeWhole) << when << ": the call failed";
    } else {
      ADD_FAILURE() << when << ": neither empty nor whole: " << Preview(result);
    }
    fixture.ExpectNextCallAndNothingOpen(when);
  }
  EXPECT_GT(reached, 0) << "no call of the operation failed";
  fixture.ExpectNoMisuse();
  if (std::getenv("ZORAPI_SYSCALL_TABLE"))
    std::printf("| %s | %s | %s | %s | %d | %d whole, %d empty |\n", RoadName(c.Entry), SceneName(c.Where),
                test::SocketOpName(c.Row.Op),
                (test::ErrorName(c.Row.Op, c.Row.Error) +
                 (c.Row.SystemErrno ? "/" + test::ErrorName(SocketOp::Socket, c.Row.SystemErrno) : ""))
                    .c_str(),
                reached, whole, empty);
}

INSTANTIATE_TEST_SUITE_P(Table, SystemCallFaultTest, testing::ValuesIn(FaultCases()),
                         [](const testing::TestParamInfo<FaultCase>& AInfo) { return CaseName(AInfo.param); });

// Calls that must give the whole result however the platform takes them:
// every call interrupted once by a signal, recv and send moving one byte at
// a time, or both.
struct WholeCase {
  const char* Name;
  bool Interrupted;
  bool OneByte;
};

void PrintTo(const WholeCase& AMode, std::ostream* AOut) { *AOut << AMode.Name; }

class SystemCallWholeTest
    : public testing::TestWithParam<std::tuple<Road, Scene, WholeCase>> {};

TEST_P(SystemCallWholeTest, EveryCallGivesTheWholeResult) {
  const auto& [road, end, mode] = GetParam();
  FaultFixture fixture(road, end);
  SocketFaults& plan = fixture.Plan();
  plan.InterruptEveryCall(mode.Interrupted);
  plan.OneByteTransfers(mode.OneByte);
  for (int i = 0; i < 2; ++i) fixture.ExpectWholeAndNothingOpen(fixture.Entry().Call(), mode.Name);
  if (mode.Interrupted) {
    EXPECT_GT(plan.Count(SocketOp::Recv), 2) << "the interruptions were made";
  }
  fixture.ExpectNoMisuse();
}

constexpr WholeCase kWholeCases[] = {
    {"Interrupted", true, false}, {"OneByte", false, true}, {"InterruptedOneByte", true, true}};

INSTANTIATE_TEST_SUITE_P(Modes, SystemCallWholeTest,
                         testing::Combine(testing::Values(Road::Client, Road::Exports),
                                          testing::Values(Scene::AtOnce, Scene::UnderWay, Scene::KeptAlive),
                                          testing::ValuesIn(kWholeCases)),
                         [](const testing::TestParamInfo<std::tuple<Road, Scene, WholeCase>>& AInfo) {
                           return std::string(RoadName(std::get<0>(AInfo.param))) + "_" +
                                  SceneName(std::get<1>(AInfo.param)) + "_" + std::get<2>(AInfo.param).Name;
                         });

// A connect that gets no answer runs out of time and is given up: the
// worker is woken through its eventfd and ends, and the socket is closed.
// Faults on the way must neither keep the call waiting beyond the limit
// nor leave anything behind.
struct TimeoutRow {
  const char* Name;
  SocketOp Op;
  int Nth;
  int Error;  // 0: no fault
};

constexpr TimeoutRow kTimeoutRows[] = {
    {"NoFault", SocketOp::Write, 0, 0},
    // Before the mend the worker waited for ever for the lost wake-up, and
    // the call with it.
    {"WakeSignalLost", SocketOp::Write, 1, EAGAIN},
    {"WakeSignalInterrupted", SocketOp::Write, 1, EINTR},
    {"NoWakeSignal", SocketOp::EventFd, 1, EMFILE},
    {"WorkersWaitInterrupted", SocketOp::Poll, 2, EINTR},
    {"ShutdownFails", SocketOp::Shutdown, 1, ENOTCONN},
    {"CloseInterrupted", SocketOp::Close, 1, EINTR},
};

void PrintTo(const TimeoutRow& ARow, std::ostream* AOut) { *AOut << ARow.Name; }

class SystemCallTimeoutTest : public testing::TestWithParam<TimeoutRow> {};

TEST_P(SystemCallTimeoutTest, ConnectTimedOutNothingLeftNextCallWhole) {
  const TimeoutRow& row = GetParam();
  test::BacklogFullListener silent;
  test::ServiceResponder responder(ServiceReply, 2, std::chrono::milliseconds(5000));
  const ProcessCounts counts;
  SocketFaults plan;
  ClientEntrance entrance;
  entrance.Client().SetConnectTimeout(100);

  plan.RouteTo(silent.Port());
  if (row.Error != 0) plan.FailNth(row.Op, row.Nth, row.Error);
  const auto start = std::chrono::steady_clock::now();
  try {
    entrance.Post();
    ADD_FAILURE() << "connected to a full accept queue";
  } catch (const EIdConnectTimeout& e) {
    EXPECT_EQ(e.Message(), u"Connect timed out.");
  }
  // Generous: the limit is 100 ms, and the worker's wait looks at its flag
  // every 125 ms when its wake-up does not come.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  if (row.Error != 0) {
    EXPECT_TRUE(plan.Fired()) << "the fault was not reached";
  }
  EXPECT_TRUE(plan.OpenDescriptors().empty()) << "the given-up connect left descriptors open";

  plan.RouteTo(responder.Port());
  const std::u16string next = entrance.Call();
  EXPECT_TRUE(next == entrance.Whole()) << Preview(next);
  EXPECT_TRUE(plan.OpenDescriptors().empty());
  EXPECT_TRUE(plan.Misuses().empty()) << Joined(plan.Misuses());
  counts.ExpectUnchanged("after the time-out");
}

INSTANTIATE_TEST_SUITE_P(Table, SystemCallTimeoutTest, testing::ValuesIn(kTimeoutRows),
                         [](const testing::TestParamInfo<TimeoutRow>& AInfo) { return AInfo.param.Name; });

// Every way a reply body can come, taken one byte per receive with every
// call interrupted once: the same body as in one piece.
struct ReplyShape {
  const char* Name;
  std::string (*Make)(const std::string& ABody);
};

std::string ChunkedBody(const std::string& ABody) {
  std::string out;
  std::size_t at = 0;
  for (std::size_t size : {std::size_t{1}, std::size_t{7}, std::size_t{1000}}) {
    const std::string piece = ABody.substr(at, size);
    at += piece.size();
    char hex[16];
    std::snprintf(hex, sizeof hex, "%zx", piece.size());
    out += std::string(hex) + ";ext=1\r\n" + piece + "\r\n";
  }
  char hex[16];
  std::snprintf(hex, sizeof hex, "%zX", ABody.size() - at);
  return out + hex + "\r\n" + ABody.substr(at) + "\r\n0\r\nX-Trailer: t\r\n\r\n";
}

const ReplyShape kReplyShapes[] = {
    {"Length",
     [](const std::string& ABody) { return test::LengthReply("HTTP/1.1 200 OK", ABody, {"Connection: close"}); }},
    {"Chunked",
     [](const std::string& ABody) {
       return test::Reply("HTTP/1.1 200 OK", {"Transfer-Encoding: chunked", "Connection: close"}) +
              ChunkedBody(ABody);
     }},
    {"UntilClose", [](const std::string& ABody) { return test::Reply("HTTP/1.0 200 OK", {}, ABody); }},
    {"AfterInterim100",
     [](const std::string& ABody) {
       return "HTTP/1.1 100 Continue\r\n\r\n" + test::LengthReply("HTTP/1.1 200 OK", ABody, {"Connection: close"});
     }},
};

void PrintTo(const ReplyShape& AShape, std::ostream* AOut) { *AOut << AShape.Name; }

class SystemCallReplyShapeTest : public testing::TestWithParam<ReplyShape> {};

TEST_P(SystemCallReplyShapeTest, OneBytePerCallInterruptedGivesTheWholeBody) {
  const std::string body = "<response><output>house</output>" + std::string(3000, 'p') + "</response>";
  test::PeerScript script;
  script.ReadUntil("text=house").Send(GetParam().Make(body)).Close();
  test::LoopbackPeer peer({script, script});
  const ProcessCounts counts;
  SocketFaults plan;
  plan.RouteTo(peer.Port());
  plan.OneByteTransfers(true);
  plan.InterruptEveryCall(true);
  ClientEntrance entrance;
  for (int i = 0; i < 2; ++i) {
    const std::u16string result = entrance.Call();
    EXPECT_TRUE(result == test::Wide(body)) << "call " << i << ": " << Preview(result);
    EXPECT_TRUE(plan.OpenDescriptors().empty());
  }
  EXPECT_GT(plan.Count(SocketOp::Recv), 2 * static_cast<int>(body.size()));
  EXPECT_TRUE(peer.WaitDone());
  EXPECT_TRUE(peer.Errors().empty()) << Joined(peer.Errors());
  EXPECT_TRUE(plan.Misuses().empty()) << Joined(plan.Misuses());
  counts.ExpectUnchanged("after the calls");
}

INSTANTIATE_TEST_SUITE_P(Shapes, SystemCallReplyShapeTest, testing::ValuesIn(kReplyShapes),
                         [](const testing::TestParamInfo<ReplyShape>& AInfo) { return AInfo.param.Name; });

// Real signals: a timer's signal every 200 us, with a handler that does not
// ask for interrupted calls to be restarted, while calls go through the
// client and the exports, their connects ending at once or left to the
// worker. The service takes a few milliseconds and the request is large, so
// that waits and sends are under way when the signals come. Every call
// gives the whole result.
class SignalStorm {
 public:
  SignalStorm() {
    struct sigaction action {};
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART
    sigaction(SIGALRM, &action, &FSavedAction);
    const itimerval every{{0, 200}, {0, 200}};
    setitimer(ITIMER_REAL, &every, &FSavedTimer);
  }
  ~SignalStorm() {
    setitimer(ITIMER_REAL, &FSavedTimer, nullptr);
    sigaction(SIGALRM, &FSavedAction, nullptr);
  }
  SignalStorm(const SignalStorm&) = delete;
  SignalStorm& operator=(const SignalStorm&) = delete;

 private:
  struct sigaction FSavedAction {};
  itimerval FSavedTimer{};
};

TEST(SystemCallSignalStorm, EveryCallGivesTheWholeResult) {
  const auto slowService = [](const std::string& ABody) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return ServiceReply(ABody);
  };
  const std::u16string text(200000, u'a');
  int interruptions = 0;
  for (Road road : {Road::Client, Road::Exports}) {
    for (Scene scene : {Scene::AtOnce, Scene::UnderWay, Scene::KeptAlive}) {
      SCOPED_TRACE(std::string(RoadName(road)) + " " + SceneName(scene));
      FaultFixture fixture(road, scene, slowService, text);
      {
        const SignalStorm storm;
        for (int i = 0; i < 20; ++i) {
          const std::u16string result = fixture.Entry().Call();
          EXPECT_TRUE(result == fixture.Entry().Whole()) << "call " << i << ": " << Preview(result);
        }
      }
      interruptions += fixture.Plan().SignalInterruptions();
      fixture.ExpectNoMisuse();
    }
  }
  EXPECT_GT(interruptions, 0) << "no call was interrupted by the signals";
}

}  // namespace
}  // namespace zorapi
