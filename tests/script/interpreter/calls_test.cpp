/*
 * Builds small script programs out of IL, loads them and runs them, then checks the results
 * together with reference counts, frame counts, faults and rewritten code bytes. Most tests add
 * classes, methods and references to a Program first, load it once, and start methods by the index
 * they got when added. Others drive a thread or a single frame by hand to see the exit codes and
 * the pc between instructions. Expected values are mostly weighted sums, so a wrong call shows up
 * in its own digit. The call depth limit, the probe record and the allocation counter are shared
 * by the whole process, so tests that use them reset them.
 */
#include <cstring>
#include <string>

#include "core/object/meta/meta_object.h"
#include "core/object/meta/meta_registry.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/settings/registry.h"
#include "script/vm/call_path.h"
#include "script/vm/dotnet_array.h"
#include "script/vm/instructions.h"
#include "script/vm/interpreter.h"
#include "script/vm/method_definition.h"
#include "script/vm/script_memory.h"
#include "tests/script/interpreter/interpreter_support.h"
#include "tests/support/report_capture.h"

// Calls, virtual dispatch, suspension through calls, method values, the
// private ldloc forms, the run loop's codes, and faults that end a thread.

namespace kwtest {
namespace {

using Hgl::IlBuilder;
using Hgl::Op;
using Hgl::Writer;

// A class with an instance method Speak() returning its number, and a
// derived class overriding it.
struct Speakers {
  // Class names as addClass returned them. They serve as declaring types, as the parent of the
  // derived class and as the types of receivers and locals.
  std::string base;
  std::string derived;
  // Indexes of the two definitions, -1 until they are added. They become tokens through defToken,
  // whereas newDerived is an index among the method references and needs refToken. Mixing the two
  // would name an unrelated method.
  int baseSpeak = -1;
  int derivedSpeak = -1;
  int newDerived = -1;  // constructor reference of the derived class
};

// Must run before the program is loaded. The base class is added first because its name is passed
// as the parent of the derived one.
Speakers addSpeakers(Program& p) {
  Speakers s;
  s.base = p.addClass("Speaker");
  s.derived = p.addClass("LoudSpeaker", s.base);
  // The address of the loop's string tells which class is being built, and the same test picks
  // both the number Speak returns and the index that is filled: 1 and baseSpeak for the base, 2
  // and derivedSpeak for the override.
  for (const std::string* type : {&s.base, &s.derived}) {
    Hgl::Method m;
    m.declaringType = *type;
    m.name = "Speak";
    // The receiver is written out as the first parameter of an instance method. A call to Speak
    // therefore takes one value from the stack although the method has no arguments of its own.
    m.parameters = {p.w.classType(*type)};
    m.returnType = t(Hgl::kI4);
    IlBuilder il(true);
    il.ldcI4(type == &s.base ? 1 : 2).ret();
    (type == &s.base ? s.baseSpeak : s.derivedSpeak) = p.addMethod(m, il);
  }
  // Only a reference is added, with no body. Its single parameter is the object being made, which
  // newobj does not take from the stack, so the call sites pass a count of 0.
  Hgl::Method ctor;
  ctor.declaringType = s.derived;
  ctor.name = ".ctor";
  ctor.parameters = {p.w.classType(s.derived)};
  ctor.flags = Hgl::kConstructor;
  s.newDerived = p.w.addMethodRef(ctor);
  return s;
}

// The terms are 7 * 10, 3, 2 * 100 and 1 * 1000, which makes 1273. Read by digits, the thousands
// show the direct call, the hundreds the virtual one, the tens Sub and the units the native, so a
// failure points at the call that went wrong.
TEST(InterpreterCalls, CallsPassArgumentsAndCallvirtTakesTheOverride) {
  Program p("Calls");
  const Speakers s = addSpeakers(p);
  IlBuilder add(true);
  add.op(Op::Ldarg0).op(Op::Ldarg1).op(Op::Sub).ret();
  const int sub = p.addStatic("Sub", {t(Hgl::kI4), t(Hgl::kI4)}, t(Hgl::kI4), add);
  const int native = p.nativeRef("Add", {t(Hgl::kI4), t(Hgl::kI4)}, t(Hgl::kI4));
  // Sub(10, 3) * 10 + Add(1, 2) + virtual Speak of a LoudSpeaker * 100
  // + direct Speak of it * 1000.
  IlBuilder il(true);
  // Sub is not symmetric, so this also fixes the order of arguments: the value pushed first is
  // argument 0, and 10 - 3 gives 7 where swapped arguments would give -7. The last two operands of
  // call are the number of values taken and whether a result is pushed.
  il.op(Op::LdcI4, 10).op(Op::LdcI4_3).call(Op::Call, Writer::defToken(sub), 2, true).op(Op::LdcI4, 10).op(Op::Mul);
  il.op(Op::LdcI4_1).op(Op::LdcI4_2).call(Op::Call, Writer::refToken(native), 2, true).op(Op::Add);
  il.call(Op::Newobj, Writer::refToken(s.newDerived), 0, true).op(Op::Stloc0);
  // Both Speak calls name the base definition and use the same local, declared with the base
  // class. What separates 2 from 1 is only the instruction: callvirt looks at the class of the
  // object, call runs the method that was named.
  il.op(Op::Ldloc0).call(Op::Callvirt, Writer::defToken(s.baseSpeak), 1, true).op(Op::LdcI4, 100).op(Op::Mul).op(Op::Add);
  il.op(Op::Ldloc0).call(Op::Call, Writer::defToken(s.baseSpeak), 1, true).op(Op::LdcI4, 1000).op(Op::Mul).op(Op::Add).ret();
  const int m = p.addStatic("Main", {}, t(Hgl::kI4), il, {p.w.classType(s.base)});
  ASSERT_TRUE(p.load());
  const RunResult r = p.run(m);
  EXPECT_EQ(r.fault, nullptr);
  EXPECT_EQ(r.value.getInt(), 70 + 3 + 200 + 1000);
}

// A method reference to the base speaker's constructor, for newobj.
int addBaseConstructor(Program& p, const Speakers& s) {
  Hgl::Method ctor;
  ctor.declaringType = s.base;
  ctor.name = ".ctor";
  ctor.parameters = {p.w.classType(s.base)};
  ctor.flags = Hgl::kConstructor;
  return p.w.addMethodRef(ctor);
}

// Every receiver goes through the single callvirt in Say, so whatever that site remembers from one
// receiver is met by the next. The sum is 2102. A site stuck on the first target would answer 2
// for the plain speaker, and one stuck on the plain speaker would answer 1 at the end.
TEST(InterpreterCalls, OneCallvirtSiteFollowsEachReceiversClass) {
  Program p("Sites");
  const Speakers s = addSpeakers(p);
  const int newBase = addBaseConstructor(p, s);
  // Say(x) = x.Speak() through one callvirt.
  IlBuilder say(true);
  say.op(Op::Ldarg0).call(Op::Callvirt, Writer::defToken(s.baseSpeak), 1, true).ret();
  const int sayDef = p.addStatic("Say", {p.w.classType(s.base)}, t(Hgl::kI4), say);
  // Say(loud) * 1000 + Say(plain) * 100 + Say(null) * 10 + Say(loud).
  IlBuilder il(true);
  il.call(Op::Newobj, Writer::refToken(s.newDerived), 0, true).call(Op::Call, Writer::defToken(sayDef), 1, true);
  il.op(Op::LdcI4, 1000).op(Op::Mul);
  il.call(Op::Newobj, Writer::refToken(newBase), 0, true).call(Op::Call, Writer::defToken(sayDef), 1, true);
  il.op(Op::LdcI4, 100).op(Op::Mul).op(Op::Add);
  // A null receiver is expected to yield 0 without a fault, so this term adds nothing to the sum
  // and the fault check after the run covers it.
  il.op(Op::Ldnull).call(Op::Call, Writer::defToken(sayDef), 1, true).op(Op::LdcI4, 10).op(Op::Mul).op(Op::Add);
  il.call(Op::Newobj, Writer::refToken(s.newDerived), 0, true).call(Op::Call, Writer::defToken(sayDef), 1, true);
  il.op(Op::Add).ret();
  const int m = p.addStatic("Main", {}, t(Hgl::kI4), il);
  ASSERT_TRUE(p.load());
  // The second run starts with sites that have already been executed, and must give the same
  // answer as the first.
  for (int run = 0; run < 2; ++run) {
    const RunResult r = p.run(m);
    EXPECT_EQ(r.fault, nullptr);
    EXPECT_EQ(r.value.getInt(), 2000 + 100 + 0 + 2);
  }
}

// Resolved call and callvirt sites met again by receivers of another
// class and by null: each call answers as its first did (the override of
// the receiver's class, the named method for call, the default for null).
TEST(InterpreterCalls, ResolvedSitesAnswerEachReceiverAsTheirFirstCallDid) {
  Program p("Resolved");
  const Speakers s = addSpeakers(p);
  const int newBase = addBaseConstructor(p, s);
  // Both(x) = x.Speak() through callvirt * 10 + x.Speak() through call.
  IlBuilder both(true);
  both.op(Op::Ldarg0).call(Op::Callvirt, Writer::defToken(s.baseSpeak), 1, true).op(Op::LdcI4, 10).op(Op::Mul);
  both.op(Op::Ldarg0).call(Op::Call, Writer::defToken(s.baseSpeak), 1, true).op(Op::Add).ret();
  const int bothDef = p.addStatic("Both", {p.w.classType(s.base)}, t(Hgl::kI4), both);
  // acc = acc * 3 + Both(x) over receivers in this order (0 loud, 1
  // plain, 2 null).
  const int order[] = {0, 0, 1, 2, 1, 0, 2, 2, 0, 1, 1};
  // Both gives callvirt * 10 + call: 2 * 10 + 1 for the loud speaker, 1 * 10 + 1 for the plain one
  // and 0 for null, which both kinds of call answer with the default.
  const int answers[] = {21, 11, 0};
  IlBuilder il(true);
  il.call(Op::Newobj, Writer::refToken(s.newDerived), 0, true).op(Op::Stloc0);
  il.call(Op::Newobj, Writer::refToken(newBase), 0, true).op(Op::Stloc1);
  il.op(Op::LdcI4_0);
  int expected = 0;
  // The loop is unrolled into the IL, with acc staying on the stack below each receiver. Expected
  // is folded in step: 21, then 21 * 3 + 21 = 84, then 84 * 3 + 11 = 263. Multiplying by 3 gives
  // each answer its own weight, so a wrong one is not hidden by a later one that is wrong the
  // other way.
  for (int receiver : order) {
    il.op(Op::LdcI4_3).op(Op::Mul);
    if (receiver == 0) il.op(Op::Ldloc0);
    if (receiver == 1) il.op(Op::Ldloc1);
    if (receiver == 2) il.op(Op::Ldnull);
    il.call(Op::Call, Writer::defToken(bothDef), 1, true).op(Op::Add);
    expected = expected * 3 + answers[receiver];
  }
  il.ret();
  const int m = p.addStatic("Main", {}, t(Hgl::kI4), il, {p.w.classType(s.base), p.w.classType(s.base)});
  ASSERT_TRUE(p.load());
  for (int run = 0; run < 2; ++run) {
    const RunResult r = p.run(m);
    EXPECT_EQ(r.fault, nullptr);
    EXPECT_EQ(r.value.getInt(), expected);
  }
}

// Ldftn gives the definition that the token names, while ldvirtftn starts from the same base token
// and must end at the override, because the object on the stack is a LoudSpeaker. Both results
// carry the same type word and point at the method definition itself.
TEST(InterpreterCalls, MethodValuesAndLdvirtftnConsumingItsObject) {
  Program p("Ftn");
  const Speakers s = addSpeakers(p);
  IlBuilder plain(true);
  plain.op(Op::Ldftn, static_cast<int32_t>(Writer::defToken(s.baseSpeak))).ret();
  const int ldftn = p.addStatic("Plain", {}, p.w.classType("System.Object"), plain);
  // new LoudSpeaker(); dup; ldvirtftn Speak; the object below is consumed:
  // the stack holds the object and the method value.
  IlBuilder virt(true);
  virt.call(Op::Newobj, Writer::refToken(s.newDerived), 0, true).op(Op::Dup);
  // The stack goes from object, object to object, method value after ldvirtftn. The store takes
  // the method value off, the pop takes the remaining object, and the reload leaves a single value
  // for ret.
  virt.op(Op::Ldvirtftn, static_cast<int32_t>(Writer::defToken(s.baseSpeak))).op(Op::Stloc0).op(Op::Pop).op(Op::Ldloc0).ret();
  const int ldvirtftn = p.addStatic("Virtual", {}, p.w.classType("System.Object"), virt, {p.w.classType("System.Object")});
  ASSERT_TRUE(p.load());
  const RunResult a = p.run(ldftn);
  EXPECT_EQ(a.value.getType()._flags, 0x4000005Bu);
  EXPECT_EQ(a.value.getPointer(), p.definition(s.baseSpeak));
  const RunResult b = p.run(ldvirtftn);
  EXPECT_EQ(b.fault, nullptr);
  EXPECT_EQ(b.value.getType()._flags, 0x4000005Bu);
  EXPECT_EQ(b.value.getPointer(), p.definition(s.derivedSpeak)) << "the override of the object's class";
}

// Pause and Twice each suspend the thread once, so the run loop is entered three times. Twice(4)
// is 8, Inner adds 1 and Outer multiplies by 10, which gives 90 only if the values held by the
// suspended frames are kept.
TEST(InterpreterCalls, AYieldTravelsThroughCallsAndTheThreadResumesAfterThem) {
  Program p("Yield");
  const int twice = p.nativeRef("Twice", {t(Hgl::kI4)}, t(Hgl::kI4));
  const int pause = p.nativeRef("Pause", {}, t(Hgl::kVoid));
  IlBuilder inner(true);
  inner.op(Op::Ldarg0).call(Op::Call, Writer::refToken(twice), 1, true).op(Op::LdcI4_1).op(Op::Add).ret();
  const int innerM = p.addStatic("Inner", {t(Hgl::kI4)}, t(Hgl::kI4), inner);
  // Outer(a): Pause(); return Inner(a) * 10.
  IlBuilder outer(true);
  outer.call(Op::Call, Writer::refToken(pause), 0, false).op(Op::Ldarg0).call(Op::Call, Writer::defToken(innerM), 1, true);
  outer.op(Op::LdcI4, 10).op(Op::Mul).ret();
  const int outerM = p.addStatic("Outer", {t(Hgl::kI4)}, t(Hgl::kI4), outer);
  ASSERT_TRUE(p.load());
  const RunResult r = p.run(outerM, {i4(4)});
  EXPECT_EQ(r.fault, nullptr);
  EXPECT_EQ(r.runs, 3) << "two suspensions";
  EXPECT_EQ(r.value.getInt(), 90);

  // After the first suspension the suspended frame's pc is past the call.
  DotNet::DotNetThread* thread = runtime()->createThread(p.library());
  // The second half runs Inner(5) by hand so that the frames can be looked at between two runs.
  // Arguments are written into the frame after pushCall and before the first run.
  DotNet::DotNetMethodCall* frame = thread->pushCall(p.definition(innerM), nullptr, nullptr);
  frame->_parameters[0] = i4(5);
  DotNet::DotNetData result;
  EXPECT_EQ(DotNet::runThread(thread, &result), 1);
  // The native has a frame of its own, on top while it is suspended, so the script frame is the
  // one before the current call.
  ASSERT_EQ(thread->getFrameCount(), 2);
  DotNet::DotNetMethodCall* caller = thread->_currentCall->_previous;
  // The pc was moved past the call before the suspension. On resuming, the native's result is
  // delivered and the run goes on at ldc.i4.1, giving 5 * 2 + 1 = 11, whereas a pc still at 1
  // would lead to the call being executed again.
  EXPECT_EQ(caller->_pc - p.definition(innerM)->getFirstByte(), 6) << "ldarg.0 and the call's five bytes";
  EXPECT_EQ(DotNet::runThread(thread, &result), 0);
  EXPECT_EQ(result.getInt(), 11);
  runtime()->destroyThread(thread);
}

TEST(InterpreterCalls, ASyntheticConstructorReachedByCallReturnsAtOnce) {
  Program p("BaseCtor");
  const std::string item = p.addClass("Item", "System.Object", {{"_n", 0, 0, t(Hgl::kI4), {}}});
  const int n = p.w.addFieldRef(item + "._n");
  Hgl::Method objectCtor;
  objectCtor.declaringType = "System.Object";
  objectCtor.name = ".ctor";
  objectCtor.parameters = {p.w.classType("System.Object")};
  objectCtor.flags = Hgl::kConstructor;
  const int base = p.w.addMethodRef(objectCtor);
  Hgl::Method ctor;
  ctor.declaringType = item;
  ctor.name = ".ctor";
  ctor.parameters = {p.w.classType(item), t(Hgl::kI4)};
  ctor.flags = Hgl::kConstructor;
  IlBuilder body;
  // The call to the base constructor takes the object and pushes nothing. The stack is empty again
  // before the object and the argument are loaded for stfld.
  body.op(Op::Ldarg0).call(Op::Call, Writer::refToken(base), 1, false).op(Op::Ldarg0).op(Op::Ldarg1).op(Op::Stfld, n).ret();
  const int made = p.addMethod(ctor, body);
  IlBuilder use(true);
  // Here newobj passes one argument to a constructor with two parameters, since the object itself
  // is supplied by newobj. The value 12 read back through the field shows that the constructor
  // went on after its call to the base one.
  use.op(Op::LdcI4, 12).call(Op::Newobj, Writer::defToken(made), 1, true).op(Op::Ldfld, n).ret();
  const int m = p.addStatic("Make", {}, t(Hgl::kI4), use);
  ASSERT_TRUE(p.load());
  EXPECT_EQ(p.definition(made)->_stackHeight, 2) << "one slot more than declared, for the object below the argument";
  EXPECT_EQ(p.run(m).value.getInt(), 12);
}

// ---- The private ldloc forms ----

TEST(InterpreterRewrites, LdlocOfAPlainSimpleLocalBecomesItsPrivateForm) {
  // The rewrite happens when the instruction is executed, not at load: byte 2 is still 0x06 after
  // loading and becomes 0xF2 in the first run. The run with 6 then goes through the private form
  // and must read the local anew instead of repeating 5. The string and array locals hold
  // references and keep their ordinary loads.
  Program p("Ldloc");
  IlBuilder number(true);
  number.op(Op::Ldarg0).op(Op::Stloc0).op(Op::Ldloc0).ret();
  const int n = p.addStatic("Number", {t(Hgl::kI4)}, t(Hgl::kI4), number, {t(Hgl::kI4)});
  const uint32_t text = p.w.stringToken("text");
  IlBuilder string(true);
  string.op(Op::Ldstr, static_cast<int32_t>(text)).op(Op::Stloc0).op(Op::Ldloc0).ret();
  const int s = p.addStatic("String", {}, t(Hgl::kString), string, {t(Hgl::kString)});
  const int intType = p.w.referencedType(t(Hgl::kI4));
  IlBuilder array(true);
  array.op(Op::LdcI4_1).op(Op::Newarr, intType).op(Op::StlocS, 0).op(Op::LdlocS, 0).ret();
  const int a = p.addStatic("Array", {}, p.w.classType("System.Object"), array, {Writer::arrayOf(t(Hgl::kI4))});
  ASSERT_TRUE(p.load());
  const uint8_t* numberBody = p.definition(n)->getFirstByte();
  EXPECT_EQ(numberBody[2], 0x06);
  EXPECT_EQ(p.run(n, {i4(5)}).value.getInt(), 5);
  EXPECT_EQ(numberBody[2], 0xF2) << "ldloc.0.simple";
  EXPECT_EQ(p.run(n, {i4(6)}).value.getInt(), 6);
  p.run(s);
  // Offset 6 follows from the five bytes of ldstr and one of stloc.0. In the array method the load
  // is at 8, after one byte of ldc.i4.1, five of newarr and two of stloc.s.
  EXPECT_EQ(p.definition(s)->getFirstByte()[6], 0x06) << "a string local is not rewritten";
  p.run(a);
  EXPECT_EQ(p.definition(a)->getFirstByte()[8], 0x11) << "an array local is not rewritten";
}

// The order of the two runs matters. The first stores a boxed 5, so the load of the local is
// rewritten for a plain value. The second stores an object in the same local and meets the
// rewritten byte, which must notice this and take a reference. Without one, releasing the frame
// would drop the only count and leave the result pointing at a freed object.
TEST(InterpreterRewrites, APrivateFormWhoseLocalCameToOwnAnObjectCopiesItsReference) {
  Program p("Fallback");
  Hgl::Method counterCtor;
  counterCtor.declaringType = "kwtestCounter";
  counterCtor.name = ".ctor";
  counterCtor.parameters = {p.w.classType("kwtestCounter")};
  counterCtor.flags = Hgl::kConstructor;
  const int newCounter = p.w.addMethodRef(counterCtor);
  // object o = make ? new kwtestCounter() : (object)5; return o;
  IlBuilder il(true);
  const IlBuilder::Label number = il.newLabel();
  const IlBuilder::Label done = il.newLabel();
  il.op(Op::Ldarg0).branch(Op::BrfalseS, number).call(Op::Newobj, Writer::refToken(newCounter), 0, true).op(Op::Stloc0);
  il.branch(Op::BrS, done).mark(number).op(Op::LdcI4_5).op(Op::Box, 0).op(Op::Stloc0).mark(done).op(Op::Ldloc0).ret();
  const int m = p.addStatic("Make", {t(Hgl::kBoolean)}, p.w.classType("System.Object"), il, {p.w.classType("System.Object")});
  ASSERT_TRUE(p.load());
  const uint8_t* body = p.definition(m)->getFirstByte();
  // The body ends with ldloc.0 and ret, one byte each, so the load is two bytes before the end
  // whatever the branches above it take up.
  const int at = p.definition(m)->_IL.getCount() - 2;
  EXPECT_EQ(p.run(m, {boolean(false)}).value.getInt(), 5);
  ASSERT_EQ(body[at], 0xF2);
  const RunResult r = p.run(m, {boolean(true)});
  auto* counter = dynamic_cast<kwtestCounter*>(r.value.getObject());
  ASSERT_NE(counter, nullptr);
  EXPECT_EQ(counter->getRefCount(), 1u) << "the local's reference went, the result's stayed";
}

// ---- The run loop's codes ----

// A persistent frame of a method, run by hand.
struct HandFrame {
  // The destructor destroys the thread, and the frame belongs to the thread, so neither pointer
  // may be used after the HandFrame is gone. Copying is deleted because two copies would destroy
  // the same thread twice.
  DotNet::DotNetThread* thread = nullptr;
  DotNet::DotNetMethodCall* frame = nullptr;
  // The frame starts at the first byte of the method with its parameters not yet set. A test whose
  // method reads arguments has to fill _parameters before the first step.
  explicit HandFrame(Program& p, int method) {
    thread = runtime()->createThread(p.library());
    frame = thread->pushCall(p.definition(method), nullptr, nullptr);
  }
  ~HandFrame() { runtime()->destroyThread(thread); }
  HandFrame(const HandFrame&) = delete;
  HandFrame& operator=(const HandFrame&) = delete;
};

TEST(InterpreterRunLoop, BreakVoidRetLeaveAndSingleSteps) {
  Program p("Codes");
  IlBuilder breaking(true);
  breaking.op(Op::Nop).op(Op::Break).op(Op::LdcI4_1).ret();
  const int b = p.addStatic("Breaking", {}, t(Hgl::kI4), breaking);
  Hgl::Method voidRet;
  voidRet.declaringType = p.mainClass();
  voidRet.name = "VoidRet";
  voidRet.flags = Hgl::kStatic;
  // The bytes and the stack size are given by hand in order to reach ret of a void method with two
  // values still on the stack. The run must report a void return and leave those values in place,
  // where the release of the frame finds them.
  voidRet.body = {0x17, 0x18, 0x2A};  // ldc.i4.1 ldc.i4.2 ret
  voidRet.maxStack = 2;
  const int v = p.w.addMethod(voidRet);
  IlBuilder leave;
  const IlBuilder::Label after = leave.newLabel();
  // An object lies between two numbers when leave.s runs. The instruction has to empty the whole
  // stack and drop the object's reference on the way, not merely reset the height.
  leave.op(Op::LdcI4_1).op(Op::Ldarg0).op(Op::LdcI4_2).branch(Op::LeaveS, after).mark(after).ret();
  const int l = p.addStatic("Leave", {p.w.classType("System.Object")}, t(Hgl::kVoid), leave);
  IlBuilder steps(true);
  steps.op(Op::LdcI4_3).op(Op::LdcI4_4).op(Op::Add).ret();
  const int s = p.addStatic("Steps", {}, t(Hgl::kI4), steps);
  ASSERT_TRUE(p.load());

  {
    HandFrame h(p, b);
    DotNet::DotNetData result;
    // The break code is returned to the caller of runInterpreter with the pc at 2, past nop and
    // break. The same frame can be run again as it stands and continues at ldc.i4.1.
    EXPECT_EQ(DotNet::runInterpreter(h.frame, h.thread, &result), DotNet::kDotNetExitBreak);
    EXPECT_EQ(h.frame->_pc - p.definition(b)->getFirstByte(), 2) << "one past the break byte";
    EXPECT_EQ(DotNet::runInterpreter(h.frame, h.thread, &result), DotNet::kDotNetExitReturnValue);
    EXPECT_EQ(result.getInt(), 1);
  }
  {
    HandFrame h(p, v);
    EXPECT_EQ(DotNet::runInterpreter(h.frame, h.thread, nullptr), DotNet::kDotNetExitReturnVoid);
    EXPECT_EQ(h.frame->_stackHeight, 2) << "what is on the stack stays for the frame's release";
  }
  {
    auto counter = makeCounter();
    HandFrame h(p, l);
    h.frame->_parameters[0] = objectValue(counter.get());
    // One reference is the test's own and one is the parameter's. Loading the argument makes a
    // third for a while, and leave.s brings the count back to 2 because the frame, with its
    // parameter, is still alive.
    EXPECT_EQ(counter->getRefCount(), 2u);
    EXPECT_EQ(DotNet::runInterpreter(h.frame, h.thread, nullptr), DotNet::kDotNetExitReturnVoid);
    EXPECT_EQ(h.frame->_stackHeight, 0);
    EXPECT_EQ(counter->getRefCount(), 2u) << "the stack's reference was dropped";
  }
  {
    HandFrame h(p, s);
    DotNet::DotNetData result;
    for (int i = 0; i < 3; ++i) {
      // The caller fetches the opcode and moves the pc past it, and executeOpcode takes care of
      // any operand bytes. It returns 0 while the method goes on, and an exit code once ret has
      // run.
      const uint8_t op = *h.frame->_pc++;
      EXPECT_EQ(DotNet::executeOpcode(op, h.frame, h.thread, &result), 0);
    }
    EXPECT_EQ(h.frame->_stackHeight, 1);
    EXPECT_EQ(h.frame->_stack[0].getInt(), 7);
    const uint8_t op = *h.frame->_pc++;
    EXPECT_EQ(DotNet::executeOpcode(op, h.frame, h.thread, &result), DotNet::kDotNetExitReturnValue);
    EXPECT_EQ(result.getInt(), 7);
  }
}

// ldarg.0 paired with a following ldfld.resolved in the run loop: a break
// byte written over the ldfld stops at the break, and a single step
// executes the load alone.
TEST(InterpreterRunLoop, ABreakOverAPairedFieldLoadStopsThereAndSingleStepsStayOneInstruction) {
  // An ordinary run comes first, because the pairing concerns the resolved form of ldfld and that
  // byte, 0xF0, is written when the instruction first executes. Both hand-run blocks rely on it.
  Program p("PairedLoad");
  const int count = p.w.addFieldRef("kwtestCounter._count");
  IlBuilder il(true);
  il.op(Op::Ldarg0).op(Op::Ldfld, count).ret();
  const int m = p.addStatic("Get", {p.w.classType("kwtestCounter")}, t(Hgl::kI4), il);
  ASSERT_TRUE(p.load());
  auto counter = makeCounter();
  counter->_count = 12;
  EXPECT_EQ(p.run(m, {objectValue(counter.get())}).value.getInt(), 12);
  uint8_t* body = const_cast<uint8_t*>(p.definition(m)->getFirstByte());
  ASSERT_EQ(body[1], 0xF0) << "ldfld.resolved";
  {
    // Only the byte of the second instruction changes, while ldarg.0 at 0 stays as it was. The
    // load therefore has to look at the next byte each time it runs, otherwise it would read the
    // field and pass over the break.
    body[1] = 0x01;  // the debugger's break byte
    HandFrame h(p, m);
    h.frame->_parameters[0] = objectValue(counter.get());
    DotNet::DotNetData result;
    EXPECT_EQ(DotNet::runInterpreter(h.frame, h.thread, &result), DotNet::kDotNetExitBreak);
    EXPECT_EQ(h.frame->_pc - body, 2) << "one past the break byte";
    ASSERT_EQ(h.frame->_stackHeight, 1);
    // The object itself is on the stack, not the value 12, which proves that the field was not
    // read ahead of the break.
    EXPECT_EQ(h.frame->_stack[0].getObject(), counter.get()) << "ldarg.0 ran alone";
    body[1] = 0xF0;  // the byte written back
  }
  {
    HandFrame h(p, m);
    h.frame->_parameters[0] = objectValue(counter.get());
    DotNet::DotNetData result;
    // The first step ends with the pc at 1 and the object in slot 0. The second executes the
    // resolved ldfld, which replaces the object in that same slot by 12.
    uint8_t op = *h.frame->_pc++;
    EXPECT_EQ(DotNet::executeOpcode(op, h.frame, h.thread, &result), 0);
    EXPECT_EQ(h.frame->_pc - body, 1) << "one instruction";
    ASSERT_EQ(h.frame->_stackHeight, 1);
    op = *h.frame->_pc++;
    EXPECT_EQ(DotNet::executeOpcode(op, h.frame, h.thread, &result), 0);
    EXPECT_EQ(h.frame->_stack[0].getInt(), 12);
  }
  EXPECT_EQ(counter->getRefCount(), 1u);
}

// ldloc.s of a plain local before add, sub or mul: the paired private form
// computes as the two instructions do (the result's kind from the lower
// operand), a break byte over the operation stops there with the load
// done, and a single step executes the load alone.
TEST(InterpreterRunLoop, APairedLocalOperandComputesAsItsTwoInstructionsAndStopsAtABreakOverTheOperation) {
  // Here paired is the byte that replaces ldloc.s after the first run, one for each of the three
  // operations. The type and word fields are the expected kind and bits of the result.
  struct Case {
    const char* name;
    Op operation;
    uint8_t paired;
    DotNet::DotNetData below;  // argument 0, the lower operand
    DotNet::DotNetData local;  // argument 1, stored into local 0
    uint32_t type;
    uint32_t word;
  };
  // The product, -3.375, is compared by its bit pattern, so the result must match the host's float
  // multiplication exactly and not merely come close.
  const float product = 1.5f * -2.25f;
  uint32_t productBits = 0;
  std::memcpy(&productBits, &product, sizeof(productBits));
  // The operands are chosen for their edges: 3 - 10 goes below zero, 0xFFFFFFFF + 2 wraps to 1 and
  // stays unsigned, and a signed 5 below an unsigned 6 gives a signed 11.
  const Case cases[] = {
      {"FloatMul", Op::Mul, 0xF8, r4(1.5f), r4(-2.25f), DotNet::kR4Word, productBits},
      {"IntSub", Op::Sub, 0xF7, i4(3), i4(10), DotNet::kI4Word, static_cast<uint32_t>(-7)},
      {"UnsignedAdd", Op::Add, 0xF6, u4(0xFFFFFFFFu), i4(2), DotNet::kU4Word, 1u},
      {"IntBelowUnsignedLocal", Op::Add, 0xF6, i4(5), u4(6), DotNet::kI4Word, 11u},
  };
  Program p("PairedLocal");
  std::vector<int> methods;
  for (const Case& c : cases) {
    IlBuilder il(true);
    il.op(Op::Ldarg1).op(Op::StlocS, 0).op(Op::Ldarg0).op(Op::LdlocS, 0).op(c.operation).ret();
    // Unsigned operands are declared as signed parameters too. The kind expected of the result
    // thus comes from the type word that the value carries at run time, not from the signature.
    const Hgl::TypeTriple below = t(c.below.getType()._flags == DotNet::kR4Word ? Hgl::kR4 : Hgl::kI4);
    const Hgl::TypeTriple local = t(c.local.getType()._flags == DotNet::kR4Word ? Hgl::kR4 : Hgl::kI4);
    methods.push_back(p.addStatic(c.name, {below, local}, below, il, {local}));
  }
  ASSERT_TRUE(p.load());
  // The bytes are ldarg.1 at 0, stloc.s at 1 and 2, ldarg.0 at 3, ldloc.s at 4 and 5, and the
  // operation at 6. A change to the body above has to change this offset with it.
  constexpr int kLoad = 4;  // ldarg.1 stloc.s 0 ldarg.0, then ldloc.s 0 at 4
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    uint8_t* body = const_cast<uint8_t*>(p.definition(methods[i])->getFirstByte());
    // The first run meets the plain ldloc.s and rewrites it, and the second goes through the
    // paired form. Kind and bits must agree in both.
    for (int run = 0; run < 2; ++run) {
      const RunResult r = p.run(methods[i], {c.below, c.local});
      EXPECT_EQ(r.fault, nullptr);
      EXPECT_EQ(r.value.getType()._flags, c.type) << "run " << run;
      EXPECT_EQ(static_cast<uint32_t>(r.value.getPayload()), c.word) << "run " << run;
      EXPECT_EQ(body[kLoad], c.paired) << "the paired form after the first run";
    }
    {
      // The original byte is kept because it differs from case to case, and the single steps
      // further down need the body restored.
      const uint8_t operation = body[kLoad + 2];
      body[kLoad + 2] = 0x01;  // the debugger's break byte
      HandFrame h(p, methods[i]);
      h.frame->_parameters[0] = c.below;
      h.frame->_parameters[1] = c.local;
      DotNet::DotNetData result;
      EXPECT_EQ(DotNet::runInterpreter(h.frame, h.thread, &result), DotNet::kDotNetExitBreak);
      EXPECT_EQ(h.frame->_pc - body, kLoad + 3) << "one past the break byte";
      ASSERT_EQ(h.frame->_stackHeight, 2) << "the load ran alone";
      EXPECT_EQ(h.frame->_stack[1].getPayload(), c.local.getPayload());
      body[kLoad + 2] = operation;  // the byte written back
      // The pc already stands past the break byte, which took the place of the operation.
      // Executing the saved opcode directly is therefore enough: it has no operand bytes, and the
      // pc need not go back.
      const uint8_t op = operation;
      EXPECT_EQ(DotNet::executeOpcode(op, h.frame, h.thread, &result), 0);
      EXPECT_EQ(static_cast<uint32_t>(h.frame->_stack[0].getPayload()), c.word) << "the operation after the break";
    }
    {
      HandFrame h(p, methods[i]);
      h.frame->_parameters[0] = c.below;
      h.frame->_parameters[1] = c.local;
      DotNet::DotNetData result;
      // Four steps cover the two loads, the store and the paired load. The pc then stands on the
      // operation at 6 with both operands on the stack, so a step that also did the arithmetic
      // would show a height of 1.
      for (int step = 0; step < 4; ++step) {
        const uint8_t op = *h.frame->_pc++;
        EXPECT_EQ(DotNet::executeOpcode(op, h.frame, h.thread, &result), 0);
      }
      EXPECT_EQ(h.frame->_pc - body, kLoad + 2) << "the paired load is one instruction";
      EXPECT_EQ(h.frame->_stackHeight, 2);
    }
  }
}

// ---- Faults end the thread ----

struct FaultCase {
  const char* name;
  const char* reported;  // part of the report
};

// Loading succeeds even though the references lead nowhere, and the fault comes when an
// instruction uses one. Each run must end with no frames, the fault text on the thread and exactly
// one report that carries the same text.
TEST(InterpreterFaults, UnresolvedReferencesAndMissingBodiesEndTheThreadAndReleaseItsFrames) {
  Program p("Faults");
  Hgl::Method gone;
  gone.declaringType = "Nowhere.Gone";
  gone.name = "Away";
  gone.flags = Hgl::kStatic;
  const int goneRef = p.w.addMethodRef(gone);
  const int goneField = p.w.addFieldRef("Nowhere.Gone._x");
  Hgl::Method empty;
  empty.declaringType = p.mainClass();
  empty.name = "Empty";
  empty.flags = Hgl::kStatic;
  const int emptyDef = p.w.addMethod(empty);
  const int pause = p.nativeRef("Pause", {}, t(Hgl::kVoid));

  IlBuilder callGone;
  callGone.call(Op::Call, Writer::refToken(goneRef), 0, false).ret();
  const int a = p.addStatic("CallGone", {}, t(Hgl::kVoid), callGone);
  IlBuilder readGone(true);
  // The receiver is null, yet the expected fault is the unresolved reference, so that is what must
  // be noticed first.
  readGone.op(Op::Ldnull).op(Op::Ldfld, goneField).ret();
  const int b = p.addStatic("ReadGone", {}, t(Hgl::kI4), readGone);
  IlBuilder callEmpty;
  callEmpty.call(Op::Call, Writer::defToken(emptyDef), 0, false).ret();
  const int c = p.addStatic("CallEmpty", {}, t(Hgl::kVoid), callEmpty);
  // Suspends first, so the fault meets a persistent frame below it.
  IlBuilder later;
  // Two numbers stay on the stack across the call to CallGone. By then the first suspension has
  // turned this method's frame into a saved one, and ending the thread has to release it with its
  // contents.
  later.call(Op::Call, Writer::refToken(pause), 0, false).op(Op::LdcI4_1).op(Op::LdcI4_2);
  later.call(Op::Call, Writer::defToken(a), 0, false).op(Op::Pop).op(Op::Pop).ret();
  const int d = p.addStatic("Later", {}, t(Hgl::kVoid), later);
  ASSERT_TRUE(p.load());

  const std::vector<std::pair<int, const char*>> cases = {
      {a, "calls a method reference that did not resolve"},
      {b, "reads a field reference that did not resolve"},
      {c, "has neither a body nor a native"},
      {d, "calls a method reference that did not resolve"},
  };
  for (const auto& [method, reported] : cases) {
    // A fresh capture for each method keeps the count of one report tied to that run alone.
    Core::kwReportCapture capture;
    const RunResult r = p.run(method);
    ASSERT_NE(r.fault, nullptr) << reported;
    EXPECT_STREQ(r.fault, reported);
    EXPECT_EQ(r.framesLeft, 0);
    const auto reports = capture.reports();
    ASSERT_EQ(reports.size(), 1u) << reported;
    EXPECT_NE(reports[0].text.find(reported), std::string::npos) << reports[0].text;
    EXPECT_NE(reports[0].text.find("the script thread is ended"), std::string::npos);
  }

  // A synchronous call is told by its code.
  DotNet::DotNetThread temporary;
  temporary._runtime = runtime();
  DotNet::DotNetData result;
  Core::kwReportCapture capture;
  EXPECT_EQ(DotNet::callMethod(&temporary, p.definition(a), nullptr, &result), DotNet::kDotNetExitEnded);
  EXPECT_STREQ(temporary._fault, "calls a method reference that did not resolve");
  EXPECT_EQ(temporary._currentCall, nullptr);
}

TEST(InterpreterFaults, DeepRecursionEndsCleanlyAtTheDepthLimitSetting) {
  Program p("Deep");
  // Down(n) = Down(n + 1): no end.
  IlBuilder down(true);
  // The method calls itself through definition 0 before it has been added. The assertion below the
  // addStatic call makes sure it really got that index, and Count does the same with 1.
  down.op(Op::Ldarg0).op(Op::LdcI4_1).op(Op::Add).call(Op::Call, Writer::defToken(0), 1, true).ret();
  const int forever = p.addStatic("Down", {t(Hgl::kI4)}, t(Hgl::kI4), down);
  ASSERT_EQ(forever, 0);
  // Count(n) = n == 0 ? 0 : Count(n - 1) + 1.
  IlBuilder count(true);
  const IlBuilder::Label more = count.newLabel();
  count.op(Op::Ldarg0).branch(Op::BrtrueS, more).op(Op::LdcI4_0).ret();
  count.mark(more).op(Op::Ldarg0).op(Op::LdcI4_1).op(Op::Sub).call(Op::Call, Writer::defToken(1), 1, true);
  count.op(Op::LdcI4_1).op(Op::Add).ret();
  const int counting = p.addStatic("Count", {t(Hgl::kI4)}, t(Hgl::kI4), count);
  ASSERT_EQ(counting, 1);
  ASSERT_TRUE(p.load());

  {
    Core::kwReportCapture capture;
    const RunResult r = p.run(forever, {i4(0)});
    ASSERT_NE(r.fault, nullptr);
    // The frames are released and the call depth is back at 0 after the fault, which is why Count
    // can go 200 deep on the next run.
    EXPECT_EQ(r.framesLeft, 0);
    EXPECT_EQ(capture.reports().size(), 1u);
    EXPECT_EQ(DotNet::getCallDepth(), 0);
  }
  EXPECT_EQ(p.run(counting, {i4(200)}).value.getInt(), 200);

  // The limit is a setting read when a runtime is made.
  Core::kwRegistry* registry = Core::kwRegistry::getCurrent();
  ASSERT_NE(registry, nullptr);
  ASSERT_EQ(registry->setInt("DotNet/@callDepthLimit", 40), 0);
  // Making a runtime is what reads the setting. The new runtime is released at once, and the limit
  // of 40 still holds afterwards because it applies to the process and not to that object.
  DotNet::DotNetRuntime* other = DotNet::DotNetRuntime::instantiateFromPool(DotNet::getScriptPool());
  other->release();
  EXPECT_EQ(DotNet::getCallDepthLimit(), 40);
  // Count(30) needs 31 nested calls and fits below 40, while Count(50) would need 51 and must end
  // with the depth fault.
  EXPECT_EQ(p.run(counting, {i4(30)}).value.getInt(), 30);
  {
    Core::kwReportCapture capture;
    const RunResult r = p.run(counting, {i4(50)});
    EXPECT_STREQ(r.fault, "goes past the call depth limit");
    EXPECT_EQ(r.framesLeft, 0);
  }
  // Both places are put back: the setting for runtimes made later, and the limit in force now.
  // Without this, later tests that recurse more than 40 deep would fail, among them the one with
  // wide frames at depth 61.
  registry->setInt("DotNet/@callDepthLimit", DotNet::kDefaultCallDepthLimit);
  DotNet::setCallDepthLimit(DotNet::kDefaultCallDepthLimit);
}

// ---- Calls between script methods run in the caller's loop ----

TEST(InterpreterLoopFrames, CalleesRunInTheCallersLoopAsFramesOfTheThreadAndLeaveNothingBehind) {
  // Probe answers with the number of frames it sees, 4, so the result is 2 * 10000 + 4 * 100 + 7 +
  // 1 = 20408. Speak is not among the frames because it has returned before Inner is called.
  Program p("Loop");
  const Speakers s = addSpeakers(p);
  const int probeRef = p.nativeRef("Probe", {}, t(Hgl::kI4));
  // Inner(x) = Probe() * 100 + x; Middle(o, x) = o.Speak() * 10000 + Inner(x);
  // Main() = Middle(new LoudSpeaker(), 7) + 1.
  IlBuilder inner(true);
  inner.call(Op::Call, Writer::refToken(probeRef), 0, true).op(Op::LdcI4, 100).op(Op::Mul).op(Op::Ldarg0).op(Op::Add).ret();
  const int innerM = p.addStatic("Inner", {t(Hgl::kI4)}, t(Hgl::kI4), inner);
  IlBuilder middle(true);
  middle.op(Op::Ldarg0).call(Op::Callvirt, Writer::defToken(s.baseSpeak), 1, true).op(Op::LdcI4, 10000).op(Op::Mul);
  middle.op(Op::Ldarg1).call(Op::Call, Writer::defToken(innerM), 1, true).op(Op::Add).ret();
  const int middleM = p.addStatic("Middle", {p.w.classType(s.base), t(Hgl::kI4)}, t(Hgl::kI4), middle);
  IlBuilder main(true);
  main.call(Op::Newobj, Writer::refToken(s.newDerived), 0, true).op(Op::LdcI4_7);
  main.call(Op::Call, Writer::defToken(middleM), 2, true).op(Op::LdcI4_1).op(Op::Add).ret();
  const int m = p.addStatic("Main", {}, t(Hgl::kI4), main);
  ASSERT_TRUE(p.load());
  for (int run = 0; run < 2; ++run) {
    // The record outlives a run, so it is cleared each time; otherwise the check for a single
    // probe would fail in the second round.
    probe() = ProbeRecord{};
    const RunResult r = p.run(m);
    EXPECT_EQ(r.fault, nullptr);
    EXPECT_EQ(r.value.getInt(), 2 * 10000 + 4 * 100 + 7 + 1);
    EXPECT_EQ(probe().runs, 1);
    EXPECT_EQ(probe().frames, 4) << "Main, Middle, Inner and the native's own";
    // The depth counts the three script methods but not the native, whereas the number of frames
    // includes the native's own. The arena is in use while the probe runs and must be empty after
    // Main has returned.
    EXPECT_EQ(probe().callDepth, 3);
    EXPECT_GT(probe().loopArenaUsed, 0u) << "Middle and Inner ran in Main's loop";
    EXPECT_EQ(DotNet::gLoopArenaUsed, 0u);
    EXPECT_EQ(DotNet::getCallDepth(), 0);
  }
}

TEST(InterpreterLoopFrames, AFaultTwoCallsDownEndsTheThreadAndReleasesWhatEveryFrameHeld) {
  Program p("LoopFault");
  Hgl::Method gone;
  gone.declaringType = "Nowhere.Gone";
  gone.name = "Away";
  gone.flags = Hgl::kStatic;
  const int goneRef = p.w.addMethodRef(gone);
  const Hgl::TypeTriple object = p.w.classType("System.Object");
  // Bad(o): o in a local and on the stack, then a call that cannot resolve.
  IlBuilder bad(true);
  // When the call fails, the object is held by the parameter, the local and two stack slots of
  // this frame, and also by the parameters of Mid and Top and a stack slot of Mid. All of these
  // must be given up.
  bad.op(Op::Ldarg0).op(Op::Stloc0).op(Op::Ldarg0).op(Op::Ldloc0).call(Op::Call, Writer::refToken(goneRef), 0, false);
  bad.op(Op::Pop).op(Op::Pop).op(Op::LdcI4_1).ret();
  const int badM = p.addStatic("Bad", {object}, t(Hgl::kI4), bad, {object});
  // Mid(o) = o kept on the stack below Bad(o)'s result.
  IlBuilder mid(true);
  mid.op(Op::Ldarg0).op(Op::Ldarg0).call(Op::Call, Writer::defToken(badM), 1, true).op(Op::Pop).op(Op::Pop).op(Op::LdcI4_2).ret();
  const int midM = p.addStatic("Mid", {object}, t(Hgl::kI4), mid);
  IlBuilder top(true);
  top.op(Op::Ldarg0).call(Op::Call, Writer::defToken(midM), 1, true).ret();
  const int topM = p.addStatic("Top", {object}, t(Hgl::kI4), top);
  ASSERT_TRUE(p.load());
  Core::kwSmartPointer<kwtestCounter> counter = makeCounter();
  // The count before the run is the measure. After the fault it must be the same again, since a
  // missed release would leave it higher and a double one lower.
  const int held = counter->getRefCount();
  {
    Core::kwReportCapture capture;
    const RunResult r = p.run(topM, {objectValue(counter.get())});
    EXPECT_STREQ(r.fault, "calls a method reference that did not resolve");
    EXPECT_EQ(r.framesLeft, 0);
    ASSERT_EQ(capture.reports().size(), 1u);
    // The report has to name Bad, the innermost method, and not Top, which the test started.
    EXPECT_NE(capture.reports()[0].text.find(".Bad "), std::string::npos) << capture.reports()[0].text;
  }
  EXPECT_EQ(counter->getRefCount(), held) << "every reference the frames held is released";
  EXPECT_EQ(DotNet::gLoopArenaUsed, 0u);
  EXPECT_EQ(DotNet::getCallDepth(), 0);
}

TEST(InterpreterLoopFrames, ALoopFrameThatReturnsReleasesItsLocalsAndTheArgumentsItTook) {
  Program p("LoopKeep");
  const Hgl::TypeTriple object = p.w.classType("System.Object");
  // Keep(o, n) = o in a local, o left on the stack under the result: 5 + n.
  IlBuilder keep(true);
  // At ret the object is still in the local, on the stack below the result and in the parameter.
  // Returning must drop these three while handing over the number.
  keep.op(Op::Ldarg0).op(Op::Stloc0).op(Op::Ldloc0).op(Op::Ldarg1).op(Op::LdcI4_5).op(Op::Add).ret();
  const int keepM = p.addStatic("Keep", {object, t(Hgl::kI4)}, t(Hgl::kI4), keep, {object});
  // Twice the call: Keep(o, 1) + Keep(o, 2).
  IlBuilder top(true);
  // The two results are 6 and 7, hence 13. The second call starts after the first one's frame has
  // been given back, so leftovers of the first would show in the count or in the arena check.
  top.op(Op::Ldarg0).op(Op::LdcI4_1).call(Op::Call, Writer::defToken(keepM), 2, true);
  top.op(Op::Ldarg0).op(Op::LdcI4_2).call(Op::Call, Writer::defToken(keepM), 2, true).op(Op::Add).ret();
  const int topM = p.addStatic("Top", {object}, t(Hgl::kI4), top);
  ASSERT_TRUE(p.load());
  Core::kwSmartPointer<kwtestCounter> counter = makeCounter();
  const int held = counter->getRefCount();
  const RunResult r = p.run(topM, {objectValue(counter.get())});
  EXPECT_EQ(r.fault, nullptr);
  EXPECT_EQ(r.value.getInt(), 13);
  EXPECT_EQ(counter->getRefCount(), held);
  EXPECT_EQ(DotNet::gLoopArenaUsed, 0u);
}

TEST(InterpreterLoopFrames, ASuspensionOrABreakByteInALoopFrameSavesTheFramesAndTheRunGoesOnAfterIt) {
  Program p("LoopSuspend");
  const int twice = p.nativeRef("Twice", {t(Hgl::kI4)}, t(Hgl::kI4));
  const int probeRef = p.nativeRef("Probe", {}, t(Hgl::kI4));
  // Leaf(a) = Twice(a) + Probe() (a suspension, then a probe of the
  // resumed frames); Stop(a) = break, then a * 3.
  IlBuilder leaf(true);
  leaf.op(Op::Ldarg0).call(Op::Call, Writer::refToken(twice), 1, true);
  // Probe comes after Twice on purpose, so it sees the frames as they are after the resumption:
  // Main, Leaf and its own. The result 10 + 3 depends on that number.
  leaf.call(Op::Call, Writer::refToken(probeRef), 0, true).op(Op::Add).ret();
  const int leafM = p.addStatic("Leaf", {t(Hgl::kI4)}, t(Hgl::kI4), leaf);
  IlBuilder stop(true);
  stop.op(Op::Break).op(Op::Ldarg0).op(Op::LdcI4_3).op(Op::Mul).ret();
  const int stopM = p.addStatic("Stop", {t(Hgl::kI4)}, t(Hgl::kI4), stop);
  // Main(a) = Leaf(a) * 100 + Stop(a).
  IlBuilder main(true);
  main.op(Op::Ldarg0).call(Op::Call, Writer::defToken(leafM), 1, true).op(Op::LdcI4, 100).op(Op::Mul);
  main.op(Op::Ldarg0).call(Op::Call, Writer::defToken(stopM), 1, true).op(Op::Add).ret();
  const int m = p.addStatic("Main", {t(Hgl::kI4)}, t(Hgl::kI4), main);
  ASSERT_TRUE(p.load());
  probe() = ProbeRecord{};
  const RunResult r = p.run(m, {i4(5)});
  EXPECT_EQ(r.fault, nullptr);
  // A suspension ends a run and costs one more, but the break in Stop does not, although
  // runInterpreter returns for it when a frame is run by hand. The value is 13 * 100 + 5 * 3 =
  // 1315.
  EXPECT_EQ(r.runs, 2) << "one suspension; the break byte does not end the run";
  EXPECT_EQ(r.value.getInt(), (10 + 3) * 100 + 15);
  EXPECT_EQ(probe().frames, 3) << "Main and Leaf, saved, and the native";
  EXPECT_EQ(DotNet::gLoopArenaUsed, 0u);
  EXPECT_EQ(DotNet::getCallDepth(), 0);
}

TEST(InterpreterLoopFrames, FramesTooLargeForTheLoopArenaTakeTheNativeStackInTheSameRecursion) {
  Program p("LoopFull");
  const int probeRef = p.nativeRef("Probe", {}, t(Hgl::kI4));
  // Wide(n) = n == 0 ? Probe() : Wide(n - 1) + 1, with 400 locals, the
  // last of which carries n across the call.
  std::vector<Hgl::TypeTriple> locals(400, t(Hgl::kI4));
  IlBuilder wide(true);
  const IlBuilder::Label more = wide.newLabel();
  // Local 255 is the highest index that the one-byte operand of ldloc.s and stloc.s can name.
  wide.op(Op::Ldarg0).op(Op::StlocS, 255).op(Op::Ldarg0).branch(Op::BrtrueS, more);
  wide.call(Op::Call, Writer::refToken(probeRef), 0, true).ret();
  wide.mark(more).op(Op::LdlocS, 255).op(Op::LdcI4_1).op(Op::Sub).call(Op::Call, Writer::defToken(1), 1, true);
  // The local minus the argument is 0 only when the local came through the nested call unharmed.
  // Each level then adds exactly 1, and any damage to a frame's locals moves the final sum.
  wide.op(Op::LdlocS, 255).op(Op::Add).op(Op::Ldarg0).op(Op::Sub).op(Op::LdcI4_1).op(Op::Add).ret();
  // Takes definition 0, so that Wide becomes definition 1, the token its own body already uses.
  p.addStatic("Unused", {}, t(Hgl::kVoid), IlBuilder().ret());
  const int wideM = p.addStatic("Wide", {t(Hgl::kI4)}, t(Hgl::kI4), wide, locals);
  ASSERT_EQ(wideM, 1);
  ASSERT_TRUE(p.load());
  // About 9.6 KiB a frame: the arena holds some 27, the rest nest on the
  // native stack.
  for (int run = 0; run < 2; ++run) {
    probe() = ProbeRecord{};
    const RunResult r = p.run(wideM, {i4(60)});
    EXPECT_EQ(r.fault, nullptr);
    // Wide runs for n from 60 down to 0, which is 61 frames, and the native makes 62. Sixty of the
    // levels add 1, so the result is 122. The probe runs at the deepest point, when the arena is
    // in use to its fullest.
    EXPECT_EQ(r.value.getInt(), 62 + 60) << "the probe's 62 frames, one added per call";
    EXPECT_EQ(probe().frames, 62);
    EXPECT_EQ(probe().callDepth, 61);
    EXPECT_GT(probe().loopArenaUsed, 200u * 1024u);
    EXPECT_EQ(DotNet::gLoopArenaUsed, 0u);
    EXPECT_EQ(DotNet::getCallDepth(), 0);
  }
}

// The name and the signature are enough for the reference to be matched, but the method found
// takes one value and the reference passes two. Loading still succeeds, with the entry cleared and
// one report made, so a later call ends as any unresolved one does.
TEST(InterpreterFaults, AReferenceResolvedToAMethodOfAnotherShapeIsWithdrawn) {
  Program p("Shape");
  // Any(void) matches every signature by name; a call through a
  // two-argument reference to it would unbalance the stack.
  IlBuilder any(true);
  any.op(Op::LdcI4_1).ret();
  const int anyDef = p.addStatic("Any", {t(Hgl::kVoid)}, t(Hgl::kI4), any);
  (void)anyDef;
  Hgl::Method two;
  two.declaringType = p.mainClass();
  two.name = "Any";
  two.flags = Hgl::kStatic;
  two.parameters = {t(Hgl::kI4), t(Hgl::kI4)};
  two.returnType = t(Hgl::kI4);
  const int ref = p.w.addMethodRef(two);
  IlBuilder il(true);
  il.op(Op::LdcI4_1).op(Op::LdcI4_2).call(Op::Call, Writer::refToken(ref), 2, true).ret();
  const int m = p.addStatic("Calls", {}, t(Hgl::kI4), il);
  // Installed before load, because the report is made while loading. The number of reports is
  // checked before the run, whose own fault adds to them.
  Core::kwReportCapture capture;
  ASSERT_TRUE(p.load());
  EXPECT_EQ(p.library()->_methodRefs->getAt(ref), nullptr);
  ASSERT_EQ(capture.reports().size(), 1u);
  EXPECT_NE(capture.reports()[0].text.find("resolved to a method that takes 1 values"), std::string::npos)
      << capture.reports()[0].text;
  EXPECT_STREQ(p.run(m).fault, "calls a method reference that did not resolve");
}

}  // namespace
}  // namespace kwtest

namespace kwtest {
namespace {

// Counts the pool allocations made while a hook is installed.
int gAllocations = 0;
// Events of other kinds pass uncounted, so the figure is the number of allocations and not the
// balance of allocations and frees.
int countAllocation(const Core::kwAllocationEvent* event) {
  if (event->kind == Core::kwAllocationEventAllocated) ++gAllocations;
  return 0;
}

// No run goes before the measured ones, so the first execution of the call sites falls under the
// hook as well. Fib(15) takes 1973 calls counting itself, and Sum calls the native once for each
// of the 100 elements.
TEST(InterpreterCalls, ScriptCallsTakeNoPoolMemory) {
  Program p("NoAlloc");
  // Fib(n) = n < 2 ? n : Fib(n - 1) + Fib(n - 2), and a loop over an
  // array's elements calling a native.
  IlBuilder fib(true);
  const IlBuilder::Label recurse = fib.newLabel();
  fib.op(Op::Ldarg0).op(Op::LdcI4_2).branch(Op::BgeS, recurse).op(Op::Ldarg0).ret();
  fib.mark(recurse).op(Op::Ldarg0).op(Op::LdcI4_1).op(Op::Sub).call(Op::Call, Writer::defToken(0), 1, true);
  fib.op(Op::Ldarg0).op(Op::LdcI4_2).op(Op::Sub).call(Op::Call, Writer::defToken(0), 1, true).op(Op::Add).ret();
  ASSERT_EQ(p.addStatic("Fib", {t(Hgl::kI4)}, t(Hgl::kI4), fib), 0);
  const int add = p.nativeRef("Add", {t(Hgl::kI4), t(Hgl::kI4)}, t(Hgl::kI4));
  IlBuilder sum(true);
  const IlBuilder::Label loop = sum.newLabel();
  const IlBuilder::Label test = sum.newLabel();
  // The loop enters at its test, so an empty array would give 0 without reading an element.
  sum.op(Op::LdcI4_0).op(Op::Stloc0).op(Op::LdcI4_0).op(Op::Stloc1).branch(Op::BrS, test);
  sum.mark(loop).op(Op::Ldloc0).op(Op::Ldarg0).op(Op::Ldloc1).op(Op::LdelemI4).call(Op::Call, Writer::refToken(add), 2, true);
  sum.op(Op::Stloc0).op(Op::Ldloc1).op(Op::LdcI4_1).op(Op::Add).op(Op::Stloc1);
  sum.mark(test).op(Op::Ldloc1).op(Op::Ldarg0).op(Op::Ldlen).branch(Op::BltS, loop).op(Op::Ldloc0).ret();
  const int sumDef = p.addStatic("Sum", {Writer::arrayOf(t(Hgl::kI4))}, t(Hgl::kI4), sum, {t(Hgl::kI4), t(Hgl::kI4)});
  ASSERT_TRUE(p.load());

  DotNet::DotNetData array;
  // The array, the thread, the argument and the results are all made before the hook is installed,
  // so that only what the two calls take is counted.
  DotNet::DotNetArray::create(array, 100, nullptr, DotNet::kElementTypeI4 | DotNet::kIsSimple, nullptr);
  for (int i = 0; i < 100; ++i) static_cast<int32_t*>(static_cast<DotNet::DotNetArray*>(array.getObject())->_data)[i] = i;
  DotNet::DotNetThread temporary;
  temporary._runtime = runtime();
  DotNet::DotNetData fibArgument = i4(15);
  DotNet::DotNetData fibResult;
  DotNet::DotNetData sumResult;

  Core::kwAllocationHookSettings settings{};
  Core::kwMemoryPool::initAllocationHookSettings(&settings);
  gAllocations = 0;
  Core::kwMemoryPool::addAllocationHook(&countAllocation, &settings);
  const int fibCode = DotNet::callMethod(&temporary, p.definition(0), &fibArgument, &fibResult);
  const int sumCode = DotNet::callMethod(&temporary, p.definition(sumDef), &array, &sumResult);
  // The hook is removed before the checks, so nothing they do can add to the counter.
  Core::kwMemoryPool::removeAllocationHook(&countAllocation);
  EXPECT_EQ(fibCode, DotNet::kDotNetExitReturnValue);
  EXPECT_EQ(fibResult.getInt(), 610);
  EXPECT_EQ(sumCode, DotNet::kDotNetExitReturnValue);
  EXPECT_EQ(sumResult.getInt(), 4950);
  EXPECT_EQ(gAllocations, 0) << "1973 script calls and 100 native calls";
}

}  // namespace
}  // namespace kwtest

namespace kwtest {
namespace {

// Main calls Helper, which answers answer; the library is loaded and Main
// run twice (the second run through the resolved call site).
int runReloadable(int answer) {
  // The program is a local, so its library is given up when the function returns and the next call
  // can be placed where it lay. The results -1 for a failed load and -2 for two runs that disagree
  // cannot be mistaken for the answers 1 to 3.
  Program p("Reload");
  IlBuilder helper(true);
  // The answer is written with the long form of the constant, which has the same length for any
  // number. The bodies then differ in the operand alone, as the comparison between successive
  // libraries needs.
  helper.op(Op::LdcI4, answer).ret();
  const int helperDef = p.addStatic("Helper", {}, t(Hgl::kI4), helper);
  IlBuilder main(true);
  main.call(Op::Call, Writer::defToken(helperDef), 0, true).ret();
  const int mainDef = p.addStatic("Main", {}, t(Hgl::kI4), main);
  if (p.load() == nullptr) return -1;
  const RunResult first = p.run(mainDef);
  const RunResult second = p.run(mainDef);
  return first.value.getInt() == second.value.getInt() ? second.value.getInt() : -2;
}

TEST(InterpreterCalls, ACallSiteOfALibraryLoadedInAReleasedOnesPlaceCallsTheNewMethod) {
  // The same classes, tokens and code shape each time: the new library,
  // its code and its methods may well lie where the released one's did
  // (they do here), and its call must reach its own Helper.
  EXPECT_EQ(runReloadable(1), 1);
  // A call site that still led to the earlier library's Helper would answer 1 here instead of 2.
  EXPECT_EQ(runReloadable(2), 2);
  EXPECT_EQ(runReloadable(3), 3);
}

}  // namespace
}  // namespace kwtest
