#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>

#include "script/vm/method_definition.h"
#include "tests/script/interpreter/interpreter_support.h"

// Arithmetic, conversions, comparisons and branches as tables of cases:
// each case is a static method that pushes its operands, executes one
// instruction and returns what it left (ret does not convert, so the
// result's type word and payload are the instruction's).

namespace kwtest {
namespace {

using Hgl::IlBuilder;
using Hgl::Op;

constexpr uint32_t kU4 = 0x40000009u;
constexpr uint32_t kR4 = 0x4000000Cu;
constexpr uint32_t kBool = 0x40000002u;

// An operand as the bytecode makes it.
enum class Kind { kNone, kI4, kU4, kR4, kBool, kI1, kNativeInt, kNull };
struct Value {
  Kind kind = Kind::kNone;
  uint32_t bits = 0;
};
Value I(int32_t v) { return {Kind::kI4, static_cast<uint32_t>(v)}; }
Value U(uint32_t v) { return {Kind::kU4, v}; }
Value F(float v) { return {Kind::kR4, bitsOf(v)}; }
Value FBits(uint32_t bits) { return {Kind::kR4, bits}; }
Value B(bool v) { return {Kind::kBool, v ? 1u : 0u}; }
Value I1(int32_t v) { return {Kind::kI1, static_cast<uint32_t>(v)}; }
Value N(int32_t v) { return {Kind::kNativeInt, static_cast<uint32_t>(v)}; }
const Value kNoValue{};

// Pushes v; I1 and native-int values are made by storing through a
// reference to local 0 (stind gives them their type), then loading it.
void push(IlBuilder& il, const Value& v) {
  switch (v.kind) {
    case Kind::kNone:
      break;
    case Kind::kI4:
      il.op(Op::LdcI4, static_cast<int32_t>(v.bits));
      break;
    case Kind::kU4:
      il.op(Op::LdcI4, static_cast<int32_t>(v.bits)).op(Op::ConvU4);
      break;
    case Kind::kR4: {
      float f;
      std::memcpy(&f, &v.bits, sizeof(f));
      il.opFloat(Op::LdcR4, f);
      break;
    }
    case Kind::kBool:
      il.op(Op::LdcI4, static_cast<int32_t>(v.bits)).op(Op::LdcI4_1).op(Op::Ceq);
      break;
    case Kind::kI1:
    case Kind::kNativeInt:
      il.op(Op::LdlocaS, 0).op(Op::LdcI4, static_cast<int32_t>(v.bits));
      il.op(v.kind == Kind::kI1 ? Op::StindI1 : Op::StindI).op(Op::Ldloc0);
      break;
    case Kind::kNull:
      il.op(Op::Ldnull);
      break;
  }
}

struct Expected {
  uint32_t type;
  uint32_t payload;
};

struct Case {
  const char* name;
  Op op;
  Value a;
  Value b;
  Expected expected;
};

// Runs each case as a method "a b op ret" and checks the result words.
void runCases(const char* prefix, const std::vector<Case>& cases) {
  Program p(prefix);
  std::vector<int> methods;
  for (const Case& c : cases) {
    IlBuilder il(true);
    push(il, c.a);
    push(il, c.b);
    il.op(c.op).ret();
    methods.push_back(p.addStatic(c.name, {}, t(Hgl::kI4), il, {t(Hgl::kI4)}));
  }
  ASSERT_TRUE(p.load());
  for (size_t i = 0; i < cases.size(); ++i) {
    const RunResult r = p.run(methods[i]);
    EXPECT_EQ(r.fault, nullptr) << cases[i].name;
    EXPECT_EQ(r.value.getType()._flags, cases[i].expected.type) << cases[i].name;
    EXPECT_EQ(r.value.getPayload(), cases[i].expected.payload) << cases[i].name;
    EXPECT_EQ(r.value.getType()._meta, nullptr) << cases[i].name;
  }
}

constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

TEST(InterpreterArithmetic, ResultKindFollowsValue1AndDivisionNeverTraps) {
  runCases("Arith",
           {
               {"AddIgnoresValue2Type", Op::Add, I(1), F(1.0f), {kI4, 0x3F800001u}},
               {"DivTruncates", Op::Div, I(-7), I(2), {kI4, static_cast<uint32_t>(-3)}},
               {"RemSignOfValue1", Op::Rem, I(-7), I(2), {kI4, static_cast<uint32_t>(-1)}},
               {"DivUnUnsigned", Op::DivUn, I(-7), I(2), {kU4, 0x7FFFFFFCu}},
               {"RemUnUnsigned", Op::RemUn, I(-7), I(2), {kU4, 1u}},
               {"RemUnNegativeDivisor", Op::RemUn, I(7), I(-2), {kU4, 7u}},
               {"DivByZero", Op::Div, I(5), I(0), {kI4, 0u}},
               {"RemByZero", Op::Rem, I(5), I(0), {kI4, 5u}},
               {"DivMinByMinusOne", Op::Div, I(kMin), I(-1), {kI4, 0x80000000u}},
               {"RemMinByMinusOne", Op::Rem, I(kMin), I(-1), {kI4, 0u}},
               {"DivUnByZero", Op::DivUn, I(5), I(0), {kU4, 0u}},
               {"RemUnByZero", Op::RemUn, I(5), I(0), {kU4, 5u}},
               // div, rem and shr are signed whatever kind value1 has (the kind stays).
               {"DivOfU4IsSigned", Op::Div, U(0xFFFFFFFEu), I(2), {kU4, 0xFFFFFFFFu}},
               {"RemOfU4IsSigned", Op::Rem, U(0xFFFFFFF9u), I(2), {kU4, 0xFFFFFFFFu}},
               {"RemUnsignedByZero", Op::Rem, U(7), I(0), {kU4, 7u}},
               {"MulWraps", Op::Mul, I(0x10000), I(0x10000), {kI4, 0u}},
               {"MulOvfUnNoTest", Op::MulOvfUn, I(-1), I(2), {kU4, 0xFFFFFFFEu}},
               {"SubUnsignedWraps", Op::Sub, U(0), I(1), {kU4, 0xFFFFFFFFu}},
               {"AddFloat", Op::Add, F(1.5f), F(2.25f), {kR4, bitsOf(3.75f)}},
               {"DivFloatByZero", Op::Div, F(1.0f), F(0.0f), {kR4, bitsOf(std::numeric_limits<float>::infinity())}},
               {"RemFloat", Op::Rem, F(-7.5f), F(2.0f), {kR4, bitsOf(-1.5f)}},
               {"ShlTo31", Op::Shl, I(1), I(31), {kI4, 0x80000000u}},
               {"ShlBy32", Op::Shl, I(1), I(32), {kI4, 0u}},
               {"ShlBy255", Op::Shl, I(1), I(255), {kI4, 0u}},
               {"ShlCountLow8Bits", Op::Shl, I(1), I(256), {kI4, 1u}},
               {"ShrArithmetic", Op::Shr, I(-8), I(1), {kI4, static_cast<uint32_t>(-4)}},
               {"ShrBy32SignBits", Op::Shr, I(-8), I(32), {kI4, 0xFFFFFFFFu}},
               {"ShrBy255", Op::Shr, I(8), I(255), {kI4, 0u}},
               {"ShrOfU4IsArithmetic", Op::Shr, U(0xFFFFFFF8u), I(1), {kU4, 0xFFFFFFFCu}},
               {"ShrUnOfU4", Op::ShrUn, U(0xFFFFFFF8u), I(1), {kU4, 0x7FFFFFFCu}},
               {"ShrUn", Op::ShrUn, I(-8), I(1), {kU4, 0x7FFFFFFCu}},
               {"ShrUnBy32", Op::ShrUn, I(-8), I(32), {kU4, 0u}},
               {"AndGivesU4", Op::And, I(6), I(3), {kU4, 2u}},
               {"OrGivesU4", Op::Or, I(4), I(1), {kU4, 5u}},
               {"XorGivesU4", Op::Xor, I(6), I(3), {kU4, 5u}},
               {"NegUnsigned", Op::Neg, U(5), kNoValue, {kI4, static_cast<uint32_t>(-5)}},
               {"NegFloat", Op::Neg, F(1.0f), kNoValue, {kR4, 0xBF800000u}},
               {"NegMin", Op::Neg, I(kMin), kNoValue, {kI4, 0x80000000u}},
               {"NotGivesU4", Op::Not, I(0), kNoValue, {kU4, 0xFFFFFFFFu}},
               // value1 outside the row computes as add and sub give (others as I4).
               {"MulOfBoolean", Op::Mul, B(true), I(2), {kI4, 2u}},
               {"MulOfI1", Op::Mul, I1(3), I(4), {kI4, 12u}},
               {"DivOfNativeInt", Op::Div, N(9), I(2), {kI4, 4u}},
               {"ShlOfFloatWord", Op::Shl, F(1.0f), I(1), {kI4, 0x7F000000u}},
               {"AddOfI1", Op::Add, I1(-1), I(1), {kI4, 0u}},
           });
}

TEST(InterpreterArithmetic, ConversionsSaturateAndNaNGivesZero) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  runCases("Conv",
           {
               {"I1Of200", Op::ConvI1, I(200), kNoValue, {kI4, static_cast<uint32_t>(-56)}},
               {"U1OfMinusOne", Op::ConvU1, I(-1), kNoValue, {kU4, 255u}},
               {"I2Of0x18000", Op::ConvI2, I(0x18000), kNoValue, {kI4, static_cast<uint32_t>(-32768)}},
               {"U2OfMinusOne", Op::ConvU2, I(-1), kNoValue, {kU4, 0xFFFFu}},
               {"I4OfMinus1_5", Op::ConvI4, F(-1.5f), kNoValue, {kI4, static_cast<uint32_t>(-1)}},
               {"U4OfMinus1_5", Op::ConvU4, F(-1.5f), kNoValue, {kU4, 0u}},
               {"I4Of3e9", Op::ConvI4, F(3.0e9f), kNoValue, {kI4, 0x7FFFFFFFu}},
               {"I4OfMinus3e9", Op::ConvI4, F(-3.0e9f), kNoValue, {kI4, 0x80000000u}},
               {"I4OfNaN", Op::ConvI4, F(nan), kNoValue, {kI4, 0u}},
               {"U4Of5e9", Op::ConvU4, F(5.0e9f), kNoValue, {kU4, 0xFFFFFFFFu}},
               {"U4OfNaN", Op::ConvU4, F(nan), kNoValue, {kU4, 0u}},
               // conv.r4 reads integers as signed, conv.r.un as unsigned.
               {"R4OfU4IsSigned", Op::ConvR4, U(0xFFFFFFFFu), kNoValue, {kR4, bitsOf(-1.0f)}},
               {"RUnOfMinusOne", Op::ConvRUn, I(-1), kNoValue, {kR4, bitsOf(4294967296.0f)}},
               {"RUnOfU4", Op::ConvRUn, U(0x80000000u), kNoValue, {kR4, bitsOf(2147483648.0f)}},
               {"RUnOfFloat", Op::ConvRUn, F(-1.5f), kNoValue, {kR4, bitsOf(-1.5f)}},
               {"R4OfMinusOne", Op::ConvR4, I(-1), kNoValue, {kR4, bitsOf(-1.0f)}},
               {"I4OfBoolean", Op::ConvI4, B(true), kNoValue, {kI4, 1u}},
           });
}

TEST(InterpreterArithmetic, ComparisonsOfNaNAreUnorderedAndUnsignedFormsCompareWords) {
  const Value nan = FBits(0x7FC00000u);
  runCases("Compare",
           {
               // Unordered: the ordered forms are false, the .un forms true,
               // whichever side NaN is on.
               {"CgtNaN", Op::Cgt, nan, F(1.0f), {kBool, 0u}},
               {"CgtOfNaN", Op::Cgt, F(1.0f), nan, {kBool, 0u}},
               {"CgtUnNaN", Op::CgtUn, nan, F(1.0f), {kBool, 1u}},
               {"CltNaN", Op::Clt, nan, F(1.0f), {kBool, 0u}},
               {"CltUnNaN", Op::CltUn, F(1.0f), nan, {kBool, 1u}},
               {"CltUnOfNaN", Op::CltUn, nan, F(1.0f), {kBool, 1u}},
               {"CeqNaN", Op::Ceq, nan, F(1.0f), {kBool, 0u}},
               {"CeqNaNItself", Op::Ceq, nan, nan, {kBool, 0u}},
               {"CeqIntegers", Op::Ceq, I(5), I(5), {kBool, 1u}},
               {"CltSigned", Op::Clt, I(-1), I(0), {kBool, 1u}},
               {"CltUnWords", Op::CltUn, I(-1), I(0), {kBool, 0u}},
               {"CgtUnWords", Op::CgtUn, I(-1), I(0), {kBool, 1u}},
               {"CltFloats", Op::Clt, F(-2.0f), F(1.0f), {kBool, 1u}},
               // Signedness is the instruction's: U4 and I1 values compare
               // signed with clt and cgt, I4 values unsigned with the .un forms.
               {"CltOfU4IsSigned", Op::Clt, U(0xFFFFFFFFu), I(0), {kBool, 1u}},
               {"CgtOfU4IsSigned", Op::Cgt, U(0x80000000u), I(1), {kBool, 0u}},
               {"CltUnOfU4", Op::CltUn, U(0xFFFFFFFFu), I(0), {kBool, 0u}},
               {"CltOfI1", Op::Clt, I1(-1), I(0), {kBool, 1u}},
               {"CgtUnOfNativeInt", Op::CgtUn, N(-1), I(0), {kBool, 1u}},
               {"CltOfBooleanWords", Op::Clt, B(false), B(true), {kBool, 1u}},
           });
}

// Branch cases: "a b branch L; ldc.i4.0; ret; L: ldc.i4.1; ret".
struct BranchCase {
  const char* name;
  std::function<void(Program&, IlBuilder&)> operands;
  Op branch;
  bool taken;
};

TEST(InterpreterBranches, TakenAsTheComparisonAndThePayloadSay) {
  Program p("Branch");
  const int nullText = p.w.addStaticString("nothing", nullptr);
  const uint32_t ab = p.w.stringToken("ab");
  const uint32_t xab = p.w.stringToken("xab");
  auto values = [](Value a, Value b) {
    return [a, b](Program&, IlBuilder& il) {
      push(il, a);
      push(il, b);
    };
  };
  const Value nan = FBits(0x7FC00000u);
  const std::vector<BranchCase> cases = {
      {"BgtNaN", values(nan, F(1.0f)), Op::Bgt, false},
      {"BgeNaN", values(nan, F(1.0f)), Op::Bge, false},
      {"BgeSOfNaN", values(F(1.0f), nan), Op::BgeS, false},
      {"BleNaN", values(nan, F(1.0f)), Op::Ble, false},
      {"BltSNaN", values(nan, F(1.0f)), Op::BltS, false},
      {"BgtUnNaN", values(nan, F(1.0f)), Op::BgtUn, true},
      {"BgeUnSNaN", values(F(1.0f), nan), Op::BgeUnS, true},
      {"BleUnNaN", values(nan, F(1.0f)), Op::BleUn, true},
      {"BltUnSOfNaN", values(F(1.0f), nan), Op::BltUnS, true},
      {"BneUnNaN", values(nan, nan), Op::BneUn, true},
      {"BeqNaN", values(nan, nan), Op::Beq, false},
      {"BltSigned", values(I(-1), I(0)), Op::Blt, true},
      {"BltUnWords", values(I(-1), I(0)), Op::BltUn, false},
      {"BltOfU4IsSigned", values(U(0xFFFFFFFFu), I(0)), Op::BltS, true},
      {"BgeOfU4IsSigned", values(U(0xFFFFFFFFu), I(0)), Op::Bge, false},
      {"BgtOfU4IsSigned", values(U(0x80000000u), I(1)), Op::BgtS, false},
      {"BleOfU4IsSigned", values(U(0x80000000u), I(1)), Op::Ble, true},
      {"BgeUnOfI4", values(I(-1), I(0)), Op::BgeUnS, true},
      {"BleUnOfI4", values(I(-1), I(0)), Op::BleUn, false},
      {"BgeEqual", values(I(3), I(3)), Op::BgeS, true},
      {"BneUnEqual", values(I(3), I(3)), Op::BneUnS, false},
      {"BeqStringsByText",
       [&](Program&, IlBuilder& il) { il.op(Op::Ldstr, static_cast<int32_t>(ab)).op(Op::Ldstr, static_cast<int32_t>(xab + 1)); },
       Op::Beq, true},
      {"BeqNullStrings",
       [&](Program&, IlBuilder& il) { il.op(Op::Ldsfld, nullText).op(Op::Ldsfld, nullText); }, Op::BeqS, true},
      {"BrtrueMinusZero", values(FBits(0x80000000u), kNoValue), Op::Brtrue, true},
      {"BrfalsePlusZero", values(F(0.0f), kNoValue), Op::BrfalseS, true},
      {"BrfalseNull", values({Kind::kNull, 0}, kNoValue), Op::Brfalse, true},
      {"BrtrueLiteral", [&](Program&, IlBuilder& il) { il.op(Op::Ldstr, static_cast<int32_t>(ab)); }, Op::BrtrueS, true},
      {"BrtrueZero", values(I(0), kNoValue), Op::Brtrue, false},
  };
  std::vector<int> methods;
  for (const BranchCase& c : cases) {
    IlBuilder il(true);
    const IlBuilder::Label target = il.newLabel();
    c.operands(p, il);
    il.branch(c.branch, target).op(Op::LdcI4_0).ret().mark(target).op(Op::LdcI4_1).ret();
    methods.push_back(p.addStatic(c.name, {}, t(Hgl::kI4), il, {t(Hgl::kI4)}));
  }
  ASSERT_TRUE(p.load());
  for (size_t i = 0; i < cases.size(); ++i) {
    const RunResult r = p.run(methods[i]);
    EXPECT_EQ(r.value.getWord(), cases[i].taken ? 1u : 0u) << cases[i].name;
  }
}

TEST(InterpreterBranches, SwitchTakesThePayloadAsAnUnsignedIndex) {
  Program p("Switch");
  IlBuilder il(true);
  const IlBuilder::Label a = il.newLabel();
  const IlBuilder::Label b = il.newLabel();
  const IlBuilder::Label c = il.newLabel();
  il.op(Op::Ldarg0).switchTable({a, b, c}).op(Op::LdcI4, 99).ret();
  il.mark(a).op(Op::LdcI4, 10).ret();
  il.mark(b).op(Op::LdcI4, 11).ret();
  il.mark(c).op(Op::LdcI4, 12).ret();
  const int m = p.addStatic("Pick", {t(Hgl::kI4)}, t(Hgl::kI4), il);
  ASSERT_TRUE(p.load());
  const std::vector<std::pair<int32_t, int32_t>> cases = {{0, 10}, {1, 11}, {2, 12}, {3, 99}, {-1, 99}};
  for (const auto& [index, expected] : cases) {
    EXPECT_EQ(p.run(m, {i4(index)}).value.getInt(), expected) << "index " << index;
  }
}

TEST(InterpreterBranches, RetOfABoolMethodGivesBooleanOfTheWholePayload) {
  Program p("RetBool");
  IlBuilder il(true);
  il.op(Op::LdcI4_5).ret();
  const int m = p.addStatic("Five", {}, t(Hgl::kBoolean), il);
  ASSERT_TRUE(p.load());
  const RunResult r = p.run(m);
  EXPECT_EQ(r.value.getType()._flags, kBool);
  EXPECT_EQ(r.value.getPayload(), 1u);
}

TEST(InterpreterBranches, ConstantsDecodeTheirOperandsAndNonOpcodesArePassedOver) {
  Program p("Const");
  struct RawCase {
    const char* name;
    std::vector<uint8_t> body;
    uint32_t returnType;
    uint32_t type;
    uint32_t payload;
  };
  const std::vector<RawCase> cases = {
      {"MinusOne", {0x1F, 0xFF, 0x2A}, Hgl::kI4, kI4, 0xFFFFFFFFu},        // ldc.i4.s 0xFF
      {"One", {0x22, 0x00, 0x00, 0x80, 0x3F, 0x2A}, Hgl::kR4, kR4, 0x3F800000u},  // ldc.r4 1.0
      {"Skipped", {0xFE, 0x13, 0xFF, 0x1D, 0x2A}, Hgl::kI4, kI4, 7u},      // volatile. and 0xFF pass over
  };
  std::vector<int> methods;
  for (const RawCase& c : cases) {
    Hgl::Method m;
    m.declaringType = p.mainClass();
    m.name = c.name;
    m.flags = Hgl::kStatic;
    m.returnType = t(c.returnType);
    m.body = c.body;
    m.maxStack = 1;
    methods.push_back(p.w.addMethod(m));
  }
  ASSERT_TRUE(p.load());
  for (size_t i = 0; i < cases.size(); ++i) {
    const RunResult r = p.run(methods[i]);
    EXPECT_EQ(r.value.getType()._flags, cases[i].type) << cases[i].name;
    EXPECT_EQ(r.value.getPayload(), cases[i].payload) << cases[i].name;
  }
}

}  // namespace
}  // namespace kwtest
