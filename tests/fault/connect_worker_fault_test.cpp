// The record the connect worker keeps of its connect's failure, made with
// memory running out: nothing may leave the worker's thread (that would end
// the process), and the failure must still be raised on the caller's side.
#include <gtest/gtest.h>

#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "fault/failing_allocator.h"
#include "transport/connect_thread.h"
#include "transport/transport_exceptions.h"

namespace zorapi::fault {
namespace {

struct StepFailure {
  const char* Name;
  std::exception_ptr Raised;  // made beforehand: raising it allocates nothing
  std::int32_t Error;         // what is recorded when memory suffices
  std::u16string Message;
};

std::vector<StepFailure> StepFailures() {
  const std::u16string refused = u"Socket Error # 10061\r\nConnection refused.";
  return {
      {"socket error", std::make_exception_ptr(EIdSocketError(10061, refused)), 10061, refused},
      {"library exception", std::make_exception_ptr(EIdConnectException(u"The connect was given up.")), 0,
       u"The connect was given up."},
      {"standard exception", std::make_exception_ptr(std::runtime_error("out of descriptors for now")), 0,
       u"out of descriptors for now"},
      {"anything else", std::make_exception_ptr(42), 0, u"Connect failed."},
  };
}

TEST(ConnectWorkerFaultTest, AFailureRecordedWithoutMemoryLeavesNothingAndIsStillRaised) {
  for (const StepFailure& c : StepFailures()) {
    const std::function<void()> step = [&] { std::rethrow_exception(c.Raised); };
    for (std::uint64_t n = 1;; ++n) {
      SCOPED_TRACE(std::string(c.Name) + ", allocations from " + std::to_string(n) + " failed");
      std::int32_t error = 0;
      std::u16string message;
      bool escaped = false;
      StartCounting(n, FailureKind::Onward);
      try {
        TIdConnectThread::RecordFailure(step, error, message);
      } catch (...) {
        escaped = true;
      }
      StopCounting();
      ASSERT_FALSE(escaped) << "an exception would have left the worker's thread";
      if (!FailureInjected()) {
        // Recorded in full.
        EXPECT_EQ(error, c.Error);
        EXPECT_EQ(message, c.Message);
        break;
      }
      EXPECT_ANY_THROW(TIdConnectThread::RaiseRecordedFailure(error, message)) << "the failure is raised";
    }
  }
}

}  // namespace
}  // namespace zorapi::fault
