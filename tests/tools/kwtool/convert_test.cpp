#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/runtime/memory/memory_startup_values.h"
#include "tools/kwtool/convert_command.h"

// "kwtool convert" run in the test's process: a level far larger than the
// sample converts whole, and one that runs its pool dry writes nothing and
// fails once.

namespace {

class KwtoolConvert : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kwtool_convert_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
  }
  void TearDown() override { std::system(("rm -rf " + root).c_str()); }

  // A level of `count` root entities, each with a component table and a
  // level-parameters component.
  std::string writeLevel(int count) {
    const std::string path = root + "/big.kwx";
    std::ofstream out(path);
    out << "<kwx>\n";
    for (int i = 0; i < count; ++i) {
      out << "<object refname=\"e" << i << "\" type=\"Entity\" root=\"true\"><var name=\"_name\" value=\"e" << i
          << "\"/><var name=\"_components\" ref=\"this.t" << i << "\"/></object>\n"
          << "<object refname=\"t" << i << "\" type=\"ComponentHashTable\" count=\"1\"><dictitem key=\"0\" ref=\"this.c"
          << i << "\"/></object>\n"
          << "<object refname=\"c" << i << "\" type=\"LevelParamsComponent\"/>\n";
    }
    out << "</kwx>\n";
    return path;
  }
  int convert(const std::string& in, const std::string& out) {
    std::vector<std::string> words{in, out};
    std::vector<char*> argv{words[0].data(), words[1].data()};
    return kwtoolConvertCommand(2, argv.data());
  }

  std::string root;
};

TEST_F(KwtoolConvert, ALargeLevelConvertsWhole) {
  const std::string in = writeLevel(20000);
  const std::string out = root + "/big.kwz";
  testing::internal::CaptureStdout();
  EXPECT_EQ(convert(in, out), 0);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find(": 20000 objects"), std::string::npos) << printed;  // every root
  EXPECT_EQ(access(out.c_str(), F_OK), 0);
}

// The Default pool made small on purpose: the first failed allocation fails
// the whole conversion with one summary, and no file is written.
TEST_F(KwtoolConvert, AnAllocationFailureFailsTheConversionAndWritesNothing) {
  Core::kwMemoryStartupValues& memory = Core::kwGetMemoryStartupValues();
  memory.defaultPoolClassName = "kwHeapMemoryPool";
  memory.defaultPoolSize = size_t{2} << 20;
  const std::string in = writeLevel(20000);
  const std::string out = root + "/big.kwz";
  testing::internal::CaptureStderr();
  EXPECT_EQ(convert(in, out), 1);
  const std::string error = testing::internal::GetCapturedStderr();
  EXPECT_NE(access(out.c_str(), F_OK), 0);
  EXPECT_NE(error.find("allocations failed while converting"), std::string::npos) << error.substr(0, 2000);
  EXPECT_NE(error.find("is not written"), std::string::npos);
  // One summary, not a line per object.
  int lines = 0;
  for (char c : error) lines += c == '\n' ? 1 : 0;
  EXPECT_LE(lines, 4) << error.substr(0, 2000);
}

}  // namespace
