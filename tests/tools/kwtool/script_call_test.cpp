/*
 * Runs the built tool's script call command as a child process and checks its exit status,
 * standard output and standard error. The fixture writes two small libraries into a temporary
 * directory, run feeds the tool one call per input line through a shell command, and the results
 * land in lines and error for the tests to compare. A test must write its libraries before it
 * calls run. The status is 0 when the calls succeed, 1 when a call or a library fails, and 2 for a
 * bad option value.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/hglwriter/hgl_writer.h"
#include "tools/hglwriter/il_builder.h"

// "kwtool script call" of the built tool, on libraries made with the writer.

namespace {

using Hgl::IlBuilder;
using Hgl::Op;
using Hgl::Writer;

class KwtoolScriptCall : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kwtool_script_XXXXXX";
    // mkdtemp fills in the X's in place, so the pattern has to be a writable array. root is set
    // after it succeeds; on failure it stays empty and TearDown's rm gets no path.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
  }
  void TearDown() override { std::system(("rm -rf " + root).c_str()); }

  std::string path(const std::string& name) const { return root + "/" + name; }
  void write(const std::string& name, const Hgl::Image& image) {
    ASSERT_TRUE(image.error.empty()) << image.error;
    std::ofstream out(path(name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.bytes.data()), static_cast<std::streamsize>(image.bytes.size()));
  }
  // The exit code; stdout lines in `lines`, stderr in `error`.
  int run(const std::string& libraries, const std::string& input) {
    // The temporary stream closes at the end of this statement, so the input is on disk before the
    // command starts.
    std::ofstream(path("stdin")) << input;
    // libraries goes in unquoted, so it can hold several paths separated by spaces, and options
    // ahead of them such as --step-limit.
    const std::string command = std::string(KW_TOOL_PATH) + " script call " + libraries + " < " + path("stdin") +
                                " > " + path("stdout") + " 2> " + path("stderr");
    const int status = std::system(command.c_str());
    // A test may call run more than once; without this the second run's lines would follow the
    // first's.
    lines.clear();
    std::ifstream out(path("stdout"));
    for (std::string line; std::getline(out, line);) lines.push_back(line);
    std::stringstream text;
    text << std::ifstream(path("stderr")).rdbuf();
    error = text.str();
    // -1 stands for a shell that did not exit normally, and matches none of the statuses the tests
    // expect.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The System library and a program of static methods in Tool.Calc.
  void writeLibraries() {
    Writer system;
    Hgl::Type object;
    object.name = "System.Object";
    object.base = system.classType("System.Object");
    object.native = true;
    system.addType(object);
    write("Runtime.hgl", system.build());

    Writer w;
    Hgl::Type calc;
    calc.name = "Tool.Calc";
    calc.base = w.classType("System.Object");
    w.addType(calc);
    // Adds one static method to Tool.Calc; the stack depth in its header comes from the builder,
    // so a changed body needs no count by hand.
    auto add = [&](const char* name, std::vector<Hgl::TypeTriple> parameters, uint32_t result, IlBuilder il) {
      Hgl::Method m;
      m.declaringType = "Tool.Calc";
      m.name = name;
      m.flags = Hgl::kStatic;
      m.parameters = std::move(parameters);
      m.returnType = Writer::simple(result);
      m.body = il.bytes();
      m.maxStack = static_cast<uint32_t>(il.maxStack());
      return w.addMethod(m);
    };
    const Hgl::TypeTriple i4 = Writer::simple(Hgl::kI4);
    // The builder takes true for the methods that return a value and no argument for the void
    // ones.
    add("Answer", {}, Hgl::kI4, IlBuilder(true).op(Op::LdcI4, 42).ret());
    add("Sum", {i4, i4}, Hgl::kI4, IlBuilder(true).op(Op::Ldarg0).op(Op::Ldarg1).op(Op::Add).ret());
    // The argument is converted to float before the division, so 3 gives 1.5 (0x3fc00000), not 1.
    add("Half", {i4}, Hgl::kR4, IlBuilder(true).op(Op::Ldarg0).op(Op::ConvR4).opFloat(Op::LdcR4, 2.0f).op(Op::Div).ret());
    add("Unsigned", {i4}, Hgl::kU4, IlBuilder(true).op(Op::Ldarg0).op(Op::ConvU4).ret());
    add("Positive", {i4}, Hgl::kBoolean, IlBuilder(true).op(Op::Ldarg0).op(Op::LdcI4_0).op(Op::Cgt).ret());
    add("Nothing", {}, Hgl::kVoid, IlBuilder().ret());
    // The branch goes back to the label at the first instruction, so the closing ret is never
    // reached and only the step budget can end the call.
    IlBuilder endless;
    const IlBuilder::Label top = endless.newLabel();
    endless.mark(top).op(Op::Nop).branch(Op::Br, top).ret();
    add("Endless", {}, Hgl::kVoid, endless);
    // Neither library defines Nowhere.Gone, so this reference cannot resolve. The library still
    // loads, and the fault appears when Broken is called.
    Hgl::Method gone;
    gone.declaringType = "Nowhere.Gone";
    gone.name = "Away";
    gone.flags = Hgl::kStatic;
    const int ref = w.addMethodRef(gone);
    add("Broken", {}, Hgl::kVoid, IlBuilder().call(Op::Call, Writer::refToken(ref), 0, false).ret());
    write("Calc.hgl", w.build());
  }

  std::string root;
  std::vector<std::string> lines;
  std::string error;
};

TEST_F(KwtoolScriptCall, PrintsTheTypeAndPayloadWordOfEachCall) {
  writeLibraries();
  const int status = run(path("Runtime.hgl") + " " + path("Calc.hgl"),
                         "Tool.Calc.Answer\nTool.Calc.Sum 40 2\nTool.Calc.Sum -1 0x10\nTool.Calc.Half 3\n"
                         "Tool.Calc.Unsigned -1\nTool.Calc.Positive 7\nTool.Calc.Positive -7\nTool.Calc.Nothing\n");
  EXPECT_EQ(status, 0) << error;
  // The first word tells the result type and the second holds its raw 32 bits: -1 + 0x10 is
  // 0x0000000f, and -1 as unsigned is 0xffffffff. A void call still prints a line, with a zero
  // payload.
  const std::vector<std::string> expected = {
      "0x40000008 0x0000002a", "0x40000008 0x0000002a", "0x40000008 0x0000000f", "0x4000000c 0x3fc00000",
      "0x40000009 0xffffffff", "0x40000002 0x00000001", "0x40000002 0x00000000", "0x40000001 0x00000000",
  };
  EXPECT_EQ(lines, expected);
}

TEST_F(KwtoolScriptCall, LinesThatCannotRunPrintErrorsAndTheStatusIsOne) {
  writeLibraries();
  // Seven input lines, the sixth of them empty, must give seven output lines in the same order.
  const int status = run(path("Runtime.hgl") + " " + path("Calc.hgl"),
                         "Tool.Calc.Broken\nTool.Calc.Missing\nTool.Calc.Sum 1\nTool.Calc.Sum 1 x\nAnswer\n\n"
                         "Tool.Calc.Answer\n");
  EXPECT_EQ(status, 1);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], "error: the script thread was ended: the method calls a method reference that did not resolve");
  EXPECT_EQ(lines[1], "error: no static method Tool.Calc.Missing taking 0 arguments");
  // The argument count is part of the lookup, so a known name with too few arguments is reported
  // like a missing method.
  EXPECT_EQ(lines[2], "error: no static method Tool.Calc.Sum taking 1 arguments");
  EXPECT_EQ(lines[3], "error: 'x' is not a 32-bit integer");
  EXPECT_EQ(lines[4], "error: 'Answer' is not Namespace.Type.Method");
  EXPECT_EQ(lines[5], "error: no method named");
  EXPECT_EQ(lines[6], "0x40000008 0x0000002a") << "later lines still run";
  EXPECT_NE(error.find("did not resolve"), std::string::npos) << "the fault is reported";
}

// Every input line gives one output line, whatever bytes it holds.
TEST_F(KwtoolScriptCall, ALineWithANulByteStaysOneLine) {
  writeLibraries();
  // The explicit length keeps the bytes after the NUL, where a plain literal would stop: 19 + 17 +
  // 17 = 53. It must change with the text. The last line has no newline and still has to run.
  const std::string input = std::string("Tool.Calc.Sum 1\0 2\nTool.Calc.Answer\nTool.Calc.Sum 2 2", 53);
  EXPECT_EQ(run(path("Runtime.hgl") + " " + path("Calc.hgl"), input), 1);
  const std::vector<std::string> expected = {"error: the line holds a NUL byte", "0x40000008 0x0000002a",
                                             "0x40000008 0x00000004"};
  EXPECT_EQ(lines, expected);
}

// An endless loop spends the call's step budget and ends its thread with a
// report naming the method; the next call runs with a whole budget.
TEST_F(KwtoolScriptCall, AnEndlessLoopEndsAtTheStepBudget) {
  writeLibraries();
  const int status = run("--step-limit 100000 " + path("Runtime.hgl") + " " + path("Calc.hgl"),
                         "Tool.Calc.Endless\nTool.Calc.Answer\n");
  EXPECT_EQ(status, 1);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("spends the step budget"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[1], "0x40000008 0x0000002a");
  EXPECT_NE(error.find("Tool.Calc.Endless spends the step budget"), std::string::npos) << error;
  // A budget that is not a number is a usage error, with a status of its own.
  EXPECT_EQ(run("--step-limit x " + path("Calc.hgl"), ""), 2);
}

TEST_F(KwtoolScriptCall, AnUnloadableLibraryFailsBeforeAnyCall) {
  std::ofstream(path("bad.hgl")) << "not a library";
  // The status is the same as for a failed call, so the empty output is what shows that no call
  // was tried.
  EXPECT_EQ(run(path("bad.hgl"), "Tool.Calc.Answer\n"), 1);
  EXPECT_TRUE(lines.empty());
  EXPECT_NE(error.find("bad.hgl"), std::string::npos) << error;
}

}  // namespace
