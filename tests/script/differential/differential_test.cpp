#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// The differential corpus: small C# programs (corpus/*.cs, compiled with
// mcs at build time) whose static methods return int, uint, float or bool.
// Each program's calls are its lines beginning "//> ". The test imports the
// assembly with kwtool, runs the calls on mono (through the reflection
// harness, harness/CallHarness.cs) and on the script interpreter (kwtool
// script call), and compares the payload words bit for bit: the
// interpreter's ret does not convert, so a uint may come back typed I4, and
// only the payload is compared. The expected words come from mono every
// time; none is written down here.

namespace {

std::string shellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Runs a command line; its exit status, standard output and (separately)
// standard error.
int run(const std::string& command, const std::string& input, std::string* out, std::string* err) {
  const std::string base = ::testing::TempDir() + "kw_differential_" + std::to_string(::getpid());
  const std::string inPath = base + ".in", outPath = base + ".out", errPath = base + ".err";
  std::ofstream(inPath) << input;
  const int status = std::system((command + " < " + shellQuote(inPath) + " > " + shellQuote(outPath) + " 2> " +
                                  shellQuote(errPath)).c_str());
  auto slurp = [](const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  *out = slurp(outPath);
  *err = slurp(errPath);
  std::remove(inPath.c_str());
  std::remove(outPath.c_str());
  std::remove(errPath.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty()) out.push_back(line);
  }
  return out;
}

// The calls a corpus program lists.
std::string callsOf(const std::string& program) {
  std::ifstream in(std::string(KW_TEST_SOURCE_DIR) + "/corpus/" + program + ".cs");
  std::string calls, line;
  while (std::getline(in, line)) {
    if (line.rfind("//> ", 0) == 0) calls += line.substr(4) + "\n";
  }
  return calls;
}

class Differential : public ::testing::TestWithParam<const char*> {};

TEST_P(Differential, InterpreterAgreesWithMonoBitForBit) {
  const std::string program = GetParam();
  if (KW_HAVE_MCS == 0 || std::string(KW_MONO_PATH).empty()) {
    GTEST_SKIP() << "mono or mcs is not installed (scripts/setup.sh installs mono-runtime and mono-mcs)";
  }
  const std::string calls = callsOf(program);
  const std::vector<std::string> callLines = lines(calls);
  ASSERT_FALSE(callLines.empty()) << program << " lists no calls";

  const std::string assembly = std::string(KW_ASSEMBLY_DIR) + "/" + program + ".dll";
  // The process id keeps the file apart from the same test's in another build.
  const std::string library =
      ::testing::TempDir() + "kw_differential_" + program + "_" + std::to_string(::getpid()) + ".hgl";
  std::string out, err;
  ASSERT_EQ(run(std::string(KW_TOOL_PATH) + " script import " + shellQuote(assembly) + " " + shellQuote(library), "", &out, &err), 0)
      << err;

  ASSERT_EQ(run(std::string(KW_MONO_PATH) + " " + shellQuote(std::string(KW_ASSEMBLY_DIR) + "/CallHarness.exe") + " " +
                    shellQuote(assembly),
                calls, &out, &err),
            0)
      << out << err;
  const std::vector<std::string> expected = lines(out);
  ASSERT_EQ(expected.size(), callLines.size()) << out;

  const int status = run(std::string(KW_TOOL_PATH) + " script call " + shellQuote(library), calls, &out, &err);
  std::remove(library.c_str());
  const std::vector<std::string> ours = lines(out);
  ASSERT_EQ(ours.size(), callLines.size()) << out << err;
  for (size_t i = 0; i < callLines.size(); ++i) {
    // Ours: "0x<type word> 0x<payload word>"; mono's: "0x<payload word>".
    const size_t space = ours[i].find(' ');
    const std::string payload = space == std::string::npos ? ours[i] : ours[i].substr(space + 1);
    EXPECT_EQ(payload, expected[i]) << callLines[i] << " (ours: " << ours[i] << ")";
  }
  EXPECT_EQ(status, 0) << err;
}

INSTANTIATE_TEST_SUITE_P(Corpus, Differential, ::testing::Values("Arithmetic", "Calls", "Floats", "Flow", "Members", "Objects", "References", "Signedness", "Unsigned"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
