#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// The differential corpus: small C# programs (corpus/*.cs, compiled with
// mcs at build time) whose static methods return int, uint, float, bool or
// string.
// Each program's calls are its lines beginning "//> ". The test imports the
// assembly with kwtool, runs the calls on mono (through the reflection
// harness, harness/CallHarness.cs) and on the script interpreter (kwtool
// script call), and compares the payload words bit for bit: the
// interpreter's ret does not convert, so a uint may come back typed I4, and
// only the payload is compared; a text is compared byte for byte. The
// expected results come from mono every time; only the intended differences
// ("//~ " lines) write ours down, and mono must give something else there.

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

// The calls a corpus program lists after marker ("//> ": compared with
// mono; "//~ ": where the runtime differs on purpose, each call followed by
// " => " and our result, one per entry of *ours).
std::string callsOf(const std::string& program, const char* marker = "//> ", std::vector<std::string>* ours = nullptr) {
  std::ifstream in(std::string(KW_TEST_SOURCE_DIR) + "/corpus/" + program + ".cs");
  std::string calls, line;
  while (std::getline(in, line)) {
    if (line.rfind(marker, 0) != 0) continue;
    std::string call = line.substr(4);
    const size_t arrow = call.find(" => ");
    if (ours != nullptr && arrow != std::string::npos) {
      ours->push_back(call.substr(arrow + 4));
      call.erase(arrow);
    }
    calls += call + "\n";
  }
  return calls;
}

// The result word (or "s:" text) of one of our result lines.
std::string payloadOf(const std::string& line) {
  const size_t space = line.find(' ');
  return space == std::string::npos ? line : line.substr(space + 1);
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

  // Numbers print in the C locale on both sides.
  const std::string mono = "LC_ALL=C " + std::string(KW_MONO_PATH) + " " +
                           shellQuote(std::string(KW_ASSEMBLY_DIR) + "/CallHarness.exe") + " " + shellQuote(assembly);
  ASSERT_EQ(run(mono, calls, &out, &err), 0) << out << err;
  const std::vector<std::string> expected = lines(out);
  ASSERT_EQ(expected.size(), callLines.size()) << out;

  const std::string tool = std::string(KW_TOOL_PATH) + " script call " + shellQuote(library);
  const int status = run(tool, calls, &out, &err);
  const std::vector<std::string> ours = lines(out);
  ASSERT_EQ(ours.size(), callLines.size()) << out << err;
  for (size_t i = 0; i < callLines.size(); ++i) {
    // Ours: "0x<type word> 0x<payload word>" (or "s:<text>"); mono's: the
    // payload alone.
    EXPECT_EQ(payloadOf(ours[i]), expected[i]) << callLines[i] << " (ours: " << ours[i] << ")";
  }
  EXPECT_EQ(status, 0) << err;

  // The intended differences: ours is the written result, mono's is not.
  std::vector<std::string> written;
  const std::string different = callsOf(program, "//~ ", &written);
  if (!different.empty()) {
    const std::vector<std::string> differentLines = lines(different);
    run(mono, different, &out, &err);
    const std::vector<std::string> theirs = lines(out);
    EXPECT_EQ(run(tool, different, &out, &err), 0) << err;
    const std::vector<std::string> ourDifferent = lines(out);
    ASSERT_EQ(ourDifferent.size(), differentLines.size()) << out << err;
    ASSERT_EQ(theirs.size(), differentLines.size());
    for (size_t i = 0; i < differentLines.size(); ++i) {
      EXPECT_EQ(payloadOf(ourDifferent[i]), written[i]) << differentLines[i];
      EXPECT_NE(theirs[i], written[i]) << differentLines[i] << ": mono agrees, so the case is not a difference";
    }
  }
  std::remove(library.c_str());
}

INSTANTIATE_TEST_SUITE_P(Corpus, Differential, ::testing::Values("Answers", "Arithmetic", "Calls", "Collections", "Delegates", "Floats", "Flow", "Foreach", "Initialisers", "Members", "NumberTexts",
                                                             "Objects", "References", "Signedness", "SiteLookups", "Texts", "Unsigned", "ValueTexts"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
