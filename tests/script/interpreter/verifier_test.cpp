/*
 * Feeds hand-written IL bodies to the library loader and checks how its verifier judges them. The
 * first test walks a table: each row becomes one static method in a fresh program, the built image
 * is loaded from memory, and the captured report is searched for the row's text. The second test
 * goes the other way, with a body that must load and run although its tail would underflow the
 * stack if it were reachable.
 */
#include <string>
#include <vector>

#include "script/vm/library_loader.h"
#include "tests/script/interpreter/interpreter_support.h"
#include "tests/support/report_capture.h"

// Bodies the load-time verifier refuses, each in a library of its own: the
// load gives null and one report naming the method and what is wrong.

namespace kwtest {
namespace {

// One row of the refusal table. The name serves as method name, library name and failure label, so
// it has to be unique; reported is a fragment to search for, which leaves the rest of the message
// free to change.
struct RefusedBody {
  const char* name;
  std::vector<uint8_t> body;
  uint32_t maxStack;
  uint32_t returnType;
  const char* reported;
};

TEST(InterpreterVerifier, RefusesBodiesThatCouldMisdecodeOverrunOrLeaveTheirStack) {
  // A branch counts from the end of its instruction: 0x2B 0x10 at offset 0 ends at 2, so it
  // reaches 2 + 16 = 18, and 0xF0 is -16, giving -14. In TwoHeights the branch at 1 reaches offset
  // 4 with an empty stack, while falling through pushes a value at 3, so heights 0 and 1 meet. In
  // a call operand the low bit picks definition or reference and the rest is the index: 2 is
  // definition 1, 3 is reference 1.
  const std::vector<RefusedBody> cases = {
      {"LdfldResolved", {0x14, 0xF0, 0, 0, 0, 0, 0x26, 0x2A}, 1, Hgl::kVoid, "holds the private opcode 0xF0 (ldfld.resolved) at IL offset 1"},
      {"LdlocSimple", {0xF2, 0x26, 0x2A}, 1, Hgl::kVoid, "holds the private opcode 0xF2"},
      {"LdlocSPaired", {0xF8, 0x00, 0x26, 0x2A}, 1, Hgl::kVoid, "holds the private opcode 0xF8 (ldloc.s.mul)"},
      {"LdlocSBorrowed", {0xFD, 0x00, 0x26, 0x2A}, 1, Hgl::kVoid, "holds the private opcode 0xFD (ldloc.s.borrowed)"},
      {"LdcI8", {0x21, 1, 2, 3, 4, 5, 6, 7, 8, 0x26, 0x2A}, 1, Hgl::kVoid, "unsupported opcode ldc.i8, whose operands cannot be decoded"},
      {"Ldloca", {0xFE, 0x0D, 0, 0, 0x26, 0x2A}, 1, Hgl::kVoid, "unsupported opcode ldloca"},
      {"NoPrefix", {0xFE, 0x19, 0x01, 0x2A}, 1, Hgl::kVoid, "unsupported opcode no."},
      {"Calli", {0x29, 0, 0, 0, 0, 0x2A}, 1, Hgl::kVoid, "unsupported opcode calli"},
      {"TruncatedOperand", {0x20, 0x01, 0x02}, 1, Hgl::kVoid, "runs past its end in ldc.i4 at IL offset 0"},
      {"TruncatedPrefix", {0x00, 0xFE}, 1, Hgl::kVoid, "runs past its end at IL offset 1"},
      {"SwitchPastEnd", {0x16, 0x45, 0xFF, 0xFF, 0xFF, 0x7F, 0x2A}, 1, Hgl::kVoid, "switch of 2147483647 targets"},
      {"BranchOutside", {0x2B, 0x10, 0x2A}, 1, Hgl::kVoid, "branches from IL offset 0 to 18"},
      {"BranchBackOutside", {0x2B, 0xF0, 0x2A}, 1, Hgl::kVoid, "branches from IL offset 0 to -14"},
      {"BranchIntoOperand", {0x2B, 0x01, 0x20, 1, 2, 3, 4, 0x26, 0x2A}, 1, Hgl::kVoid, "to 3, which is no instruction"},
      {"FallsOffTheEnd", {0x16, 0x26}, 1, Hgl::kVoid, "runs past its end after IL offset 1"},
      {"PopOfNothing", {0x26, 0x2A}, 1, Hgl::kVoid, "takes 1 values from a stack of 0 in pop"},
      {"ValueReturnOfNothing", {0x2A}, 1, Hgl::kI4, "takes 1 values from a stack of 0 in ret"},
      {"PastMaxStack", {0x16, 0x16, 0x26, 0x26, 0x2A}, 1, Hgl::kVoid, "goes past its stack of 1 values in ldc.i4.0 at IL offset 1"},
      {"TwoHeights", {0x17, 0x2D, 0x01, 0x18, 0x2A}, 1, Hgl::kVoid, "reaches IL offset 4 with two stack heights"},
      {"ArgumentOutside", {0x03, 0x26, 0x2A}, 1, Hgl::kVoid, "uses argument 1 of 0 in ldarg.1"},
      {"LocalOutside", {0x11, 0x03, 0x26, 0x2A}, 1, Hgl::kVoid, "uses local 3 of 0 in ldloc.s"},
      {"StlocOutside", {0x16, 0x0A, 0x2A}, 1, Hgl::kVoid, "uses local 0 of 0 in stloc.0"},
      {"MethodOutside", {0x28, 0x02, 0, 0, 0, 0x2A}, 1, Hgl::kVoid, "names method definition 1 of 1 in call"},
      {"ReferenceOutside", {0x28, 0x03, 0, 0, 0, 0x2A}, 1, Hgl::kVoid, "names method reference 1 of 0 in call"},
      {"FieldOutside", {0x14, 0x7B, 5, 0, 0, 0, 0x26, 0x2A}, 1, Hgl::kVoid, "names field reference 5 of 0 in ldfld"},
      {"StaticOutside", {0x7E, 3, 0, 0, 0, 0x26, 0x2A}, 1, Hgl::kVoid, "names static field 3 of 0 in ldsfld"},
      {"TypeOutside", {0x16, 0x8D, 0xE7, 3, 0, 0, 0x26, 0x2A}, 1, Hgl::kVoid, "names referenced type 999"},
      {"StringOutside", {0x72, 0xFF, 0xFF, 0, 0x70, 0x26, 0x2A}, 1, Hgl::kVoid, "names string offset 65535"},
      {"NewobjOfAStaticMethod", {0x73, 0, 0, 0, 0, 0x26, 0x2A}, 1, Hgl::kVoid, "which is no constructor"},
  };
  for (const RefusedBody& c : cases) {
    Program p(std::string("Refused") + c.name);
    Hgl::Method m;
    m.declaringType = p.mainClass();
    m.name = c.name;
    // The method is static and has no parameters or locals, which is why the rows expect counts
    // such as argument 1 of 0 and local 3 of 0.
    m.flags = Hgl::kStatic;
    m.returnType = t(c.returnType);
    m.body = c.body;
    m.maxStack = c.maxStack;
    p.w.addMethod(m);
    const Hgl::Image image = p.w.build();
    // The writer must have built the image without error, or a null library below would say
    // nothing about the verifier.
    ASSERT_TRUE(image.error.empty());
    Core::kwReportCapture capture;
    Core::kwSmartPointer<DotNet::DotNetLibrary> library;
    DotNet::loadLibraryFromMemory(library, image.bytes.data(), image.bytes.size(), c.name, runtime(), nullptr, nullptr);
    EXPECT_FALSE(library) << c.name;
    const auto reports = capture.reports();
    // Guards the access to reports[0]. Being fatal in the test body, it also ends the run, so the
    // rows after a failing one are not tried.
    ASSERT_EQ(reports.size(), 1u) << c.name;
    const std::string& text = reports[0].text;
    EXPECT_NE(text.find(std::string("the body of ") + p.mainClass() + "." + c.name), std::string::npos) << text;
    EXPECT_NE(text.find(c.reported), std::string::npos) << c.name << ": " << text;
  }
}

TEST(InterpreterVerifier, UnreachableBytesNeedOnlyDecodeAndOperandLessUnsupportedOpcodesPass) {
  Program p("Accepted");
  Hgl::Method m;
  m.declaringType = p.mainClass();
  m.name = "Accepted";
  m.flags = Hgl::kStatic;
  m.returnType = t(Hgl::kI4);
  // ldc.i4.1; conv.i8 (passed over); ret; then dead code that would
  // underflow its stack: pop; pop; ret.
  m.body = {0x17, 0x6A, 0x2A, 0x26, 0x26, 0x2A};
  // One slot is enough for the reachable part: the height is 1 after the constant, stays 1 over
  // the conversion and is used up by the return.
  m.maxStack = 1;
  const int index = p.w.addMethod(m);
  ASSERT_TRUE(p.load());
  EXPECT_EQ(p.run(index).value.getInt(), 1);
}

}  // namespace
}  // namespace kwtest
