#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// "kwtool script call" on a library that uses the engine's script value
// types: cs/EngineCalls.cs, imported from its assembly compiled against the
// game's declarations and called with the game's libraries loaded before
// it, gives what mono gives for the same source compiled with plain C#
// stand-ins of those types (cs/EngineStandIns.cs), payload word for word.

namespace {

#if defined(KW_ENGINE_CALLS) && defined(KW_SCRIPTS_DIR)

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) out.push_back(line);
  }
  return out;
}

std::string slurp(const std::string& path) {
  std::stringstream text;
  text << std::ifstream(path).rdbuf();
  return text.str();
}

class KwtoolEngineCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string(KW_MONO_PATH).empty()) GTEST_SKIP() << "mono was not installed when this was built";
    char pattern[] = "/tmp/kwtool_engine_calls_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
  }
  void TearDown() override {
    if (!root.empty()) std::system(("rm -rf " + root).c_str());
  }
  // The exit status of a command with standard input from `input`; its
  // standard output and error.
  int run(const std::string& command, const std::string& input, std::string* out, std::string* err) {
    std::ofstream(root + "/in") << input;
    const int status =
        std::system((command + " < " + root + "/in > " + root + "/out 2> " + root + "/err").c_str());
    *out = slurp(root + "/out");
    *err = slurp(root + "/err");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string root;
};

TEST_F(KwtoolEngineCalls, MethodsUsingVector3AndRandomAgreeWithMono) {
  // The calls the source lists ("//> " lines).
  std::string calls;
  int count = 0;
  for (const std::string& line : linesOf(slurp(KW_ENGINE_CALLS_SOURCE))) {
    if (line.rfind("//> ", 0) != 0) continue;
    calls += line.substr(4) + "\n";
    ++count;
  }
  ASSERT_GE(count, 5);

  std::string out, err;
  const std::string tool = KW_TOOL_PATH;
  ASSERT_EQ(run(tool + " script import " KW_ENGINE_CALLS " " + root + "/enginecalls.hgl", "", &out, &err), 0) << err;
  const std::string scripts = KW_SCRIPTS_DIR;
  const int status = run(tool + " script call " + scripts + "/runtime.hgl " + scripts + "/core.hgl " + scripts +
                             "/pyrewell.hgl " + root + "/enginecalls.hgl",
                         calls, &out, &err);
  EXPECT_EQ(status, 0) << out << err;
  // Every library loaded whole: each native class found its engine class.
  EXPECT_EQ(err.find("has no engine class"), std::string::npos) << err;
  const std::vector<std::string> ours = linesOf(out);

  std::string monoOut, monoErr;
  ASSERT_EQ(run(std::string(KW_MONO_PATH) + " " KW_ENGINE_CALLS_MONO, calls, &monoOut, &monoErr), 0) << monoErr;
  const std::vector<std::string> theirs = linesOf(monoOut);
  ASSERT_EQ(theirs.size(), static_cast<size_t>(count)) << monoOut;
  ASSERT_EQ(ours.size(), static_cast<size_t>(count)) << out;
  const std::vector<std::string> callLines = linesOf(calls);
  for (int i = 0; i < count; ++i) {
    // Ours: "TYPE PAYLOAD"; mono's: "PAYLOAD".
    const size_t space = ours[i].find(' ');
    ASSERT_NE(space, std::string::npos) << callLines[i] << ": " << ours[i];
    EXPECT_EQ(ours[i].substr(space + 1), theirs[i]) << callLines[i];
  }
}

#endif

}  // namespace
