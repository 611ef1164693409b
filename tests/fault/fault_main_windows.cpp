// Entry point of the fault executable in the Windows build: each source
// left out there (see CMakeLists.txt) is reported as a skipped test, with
// the reason.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace {

struct TLeftOut {
  const char* File;
  const char* Reason;
};

// Written by CMake: {"file", "reason"} rows.
constexpr TLeftOut kLeftOut[] = {
#include "fault_left_out_sources.inc"
    {nullptr, nullptr},
};

class TLeftOutTest : public testing::Test {
 public:
  explicit TLeftOutTest(const TLeftOut& ASource) : FSource(ASource) {}
  void TestBody() override { GTEST_SKIP() << FSource.File << ": " << FSource.Reason; }

 private:
  const TLeftOut& FSource;
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  for (const TLeftOut& source : kLeftOut) {
    if (source.File == nullptr) break;
    std::string name = source.File;
    for (char& c : name)
      if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    testing::RegisterTest("LeftOutOnWindows", name.c_str(), nullptr, source.File, __FILE__, __LINE__,
                          [&source]() -> testing::Test* { return new TLeftOutTest(source); });
  }
  return RUN_ALL_TESTS();
}
