/*
 * Builds small IL programs, runs them on script threads and checks what the interpreter leaves in
 * fields, arrays, references and result slots. A test collects field, type, string and method
 * tokens from the Program's writer, assembles bodies from them, adds the methods, then loads and
 * runs them by the index they were given. All classes, tokens and methods go in before load(),
 * since the loaded library is what runs. Several tests run a method twice, because the first run
 * rewrites some instructions and the second then takes another path. Results are checked by type
 * word and raw payload as well as by value, and reference counts are compared to catch references
 * leaked or dropped.
 */
#include <cstring>
#include <functional>

#include "core/object/meta/meta_object.h"
#include "core/object/meta/meta_registry.h"
#include "core/runtime/text/string_pool.h"
#include "script/vm/dotnet_array.h"
#include "script/vm/field_reference.h"
#include "script/vm/method_definition.h"
#include "script/vm/script_memory.h"
#include "script/values/script_values.h"
#include "tests/script/interpreter/interpreter_support.h"

// Fields, objects, type tests, arrays and references.

namespace kwtest {
namespace {

using Hgl::IlBuilder;
using Hgl::Op;
using Hgl::Writer;

TEST(InterpreterFields, LdfldIsRewrittenToTheResolvedFormKeepingItsIndex) {
  Program p("FieldRewrite");
  // Another field reference is added first so that _count does not get the first index; the
  // operand check further down then compares an index that differs from that of _name.
  p.w.addFieldRef("kwtestCounter._name");
  const int count = p.w.addFieldRef("kwtestCounter._count");
  IlBuilder il(true);
  il.op(Op::Ldarg0).op(Op::Ldfld, count).ret();
  const int m = p.addStatic("Get", {p.w.classType("kwtestCounter")}, t(Hgl::kI4), il);
  ASSERT_TRUE(p.load());
  const uint8_t* body = p.definition(m)->getFirstByte();
  // Byte 0 is the one-byte ldarg.0, so the opcode of ldfld is at byte 1 and its operand takes
  // bytes 2 to 5. Checking 0x7B here shows that loading alone does not rewrite the instruction;
  // the first run does.
  ASSERT_EQ(body[1], 0x7B);
  auto counter = makeCounter(41);
  EXPECT_EQ(p.run(m, {objectValue(counter.get())}).value.getInt(), 41);
  EXPECT_EQ(body[1], 0xF0) << "ldfld.resolved";
  uint32_t operand;
  // The operand starts at offset 2, which is not aligned for a uint32_t, so it is copied out
  // instead of read through a cast pointer.
  std::memcpy(&operand, body + 2, 4);
  EXPECT_EQ(operand, static_cast<uint32_t>(count)) << "the operand stays the field-reference index";
  // The field changes between the runs, so the rewritten instruction must read the instance again;
  // a value remembered from the first run would give 41.
  counter->_count = 42;
  EXPECT_EQ(p.run(m, {objectValue(counter.get())}).value.getInt(), 42);
}

TEST(InterpreterFields, NullObjectsAndObjectsWithoutTheFieldReadDefaultsAndTakeNoWrites) {
  Program p("FieldNull");
  const std::string holder = p.addClass("Holder", "System.Object", {{"_value", 0, 5, t(Hgl::kI4), {}}});
  const int value = p.w.addFieldRef(holder + "._value");
  const int count = p.w.addFieldRef("kwtestCounter._count");
  IlBuilder read(true);
  read.op(Op::Ldarg0).op(Op::Ldfld, value).ret();
  const int get = p.addStatic("Get", {p.w.classType("System.Object")}, t(Hgl::kI4), read);
  IlBuilder write;
  // Both stores aim at the same argument, each naming a field of a different class. Whatever
  // object is passed, a store whose field the object lacks must take its operands off the stack
  // and leave the next store undisturbed.
  write.op(Op::Ldarg0).op(Op::LdcI4, 77).op(Op::Stfld, value).op(Op::Ldarg0).op(Op::LdcI4, 78).op(Op::Stfld, count).ret();
  const int set = p.addStatic("Set", {p.w.classType("System.Object")}, t(Hgl::kVoid), write);
  IlBuilder number(true);
  number.op(Op::LdcI4, 1234).op(Op::Ldfld, count).ret();  // a number is no object
  const int fromNumber = p.addStatic("FromNumber", {}, t(Hgl::kI4), number);
  ASSERT_TRUE(p.load());

  // The null is made as an object value holding no object, so the methods receive an argument of
  // object kind and not an empty slot.
  DotNet::DotNetData null;
  null.setObject(nullptr, true);
  const RunResult r = p.run(get, {null});
  EXPECT_EQ(r.fault, nullptr);
  EXPECT_EQ(r.value.getType()._flags, kI4);
  EXPECT_EQ(r.value.getInt(), 0) << "the empty value of the field's type";
  EXPECT_EQ(p.run(set, {null}).fault, nullptr);

  // A counter has _count but not the script class's _value.
  auto counter = makeCounter(3);
  EXPECT_EQ(p.run(get, {objectValue(counter.get())}).value.getInt(), 0);
  // The counter starts at 3. The 77 meant for _value finds no such field in it and is dropped; the
  // 78 for _count lands.
  p.run(set, {objectValue(counter.get())});
  EXPECT_EQ(counter->_count, 78) << "only the field the object has is written";
  EXPECT_EQ(p.run(fromNumber).value.getInt(), 0);
}

TEST(InterpreterFields, StoresLoadsAndReferencesOfInstanceAndStaticFields) {
  Program p("FieldStore");
  const int count = p.w.addFieldRef("kwtestCounter._count");
  const int name = p.w.addFieldRef("kwtestCounter._name");
  Hgl::StaticField total;
  total.name = "total";
  total.type = t(Hgl::kI4);
  total.payload[0] = 10;
  const int totalField = p.w.addStatic(total);
  const uint32_t label = p.w.stringToken("label");
  // c._name = "label"; c._count += total; ref total += 5 through ldsflda;
  // through ldflda: c._count *= 2; return c._count.
  IlBuilder il(true);
  il.op(Op::Ldarg0).op(Op::Ldstr, static_cast<int32_t>(label)).op(Op::Stfld, name);
  // dup leaves one copy of the object under the sum: ldfld consumes the upper copy, and stfld
  // needs the lower one as its target. With _count 1 and total 10 this stores 11.
  il.op(Op::Ldarg0).op(Op::Dup).op(Op::Ldfld, count).op(Op::Ldsfld, totalField).op(Op::Add).op(Op::Stfld, count);
  // The reference is duplicated because ldind.i4 consumes one copy and stind.i4 needs the other.
  // This runs after total was added to _count, so total becomes 15 without changing the 11 already
  // stored.
  il.op(Op::Ldsflda, totalField).op(Op::Dup).op(Op::LdindI4).op(Op::LdcI4_5).op(Op::Add).op(Op::StindI4);
  il.op(Op::Ldarg0).op(Op::Ldflda, count).op(Op::Dup).op(Op::LdindI4).op(Op::LdcI4_2).op(Op::Mul).op(Op::StindI4);
  il.op(Op::Ldarg0).op(Op::Ldfld, count).ret();
  const int m = p.addStatic("Update", {p.w.classType("kwtestCounter")}, t(Hgl::kI4), il);
  ASSERT_TRUE(p.load());
  auto counter = makeCounter(1);
  const RunResult r = p.run(m, {objectValue(counter.get())});
  EXPECT_EQ(r.fault, nullptr);
  // 1 + 10 = 11, then doubled through the ldflda reference gives 22. Had total been raised before
  // the addition, the result would be (1 + 15) * 2 = 32.
  EXPECT_EQ(r.value.getInt(), 22);
  EXPECT_EQ(counter->_count, 22);
  EXPECT_STREQ(counter->_name.c_str(), "label");
  EXPECT_EQ((*p.library()->_staticFields)[totalField].Data.getInt(), 15);
  EXPECT_EQ(counter->getRefCount(), 1u) << "the field reference let go of its target";
}

// A reference to an engine object's float field writes the field: stind.r4
// through ldflda of Duration._storage, and an add through the same
// reference (ldind.r4 of it, then stind.r4).
TEST(InterpreterFields, StoresThroughAReferenceToAnEngineFloatFieldWriteIt) {
  ASSERT_NE(Duration::getClassMetaSafe(), nullptr);  // registered before the library names it
  Program p("FloatFieldRef");
  Hgl::Type native;  // as the library of the engine's classes declares it
  native.name = "Duration";
  native.base = p.w.classType("System.Object");
  native.native = true;
  p.w.addType(native);
  const int storage = p.w.addFieldRef("Duration._storage");
  IlBuilder set;
  // stind.r4 takes the reference from below the value, so ldflda comes before the constant.
  set.op(Op::Ldarg0).op(Op::Ldflda, storage).opFloat(Op::LdcR4, 2.5f).op(Op::StindR4).ret();
  const int store = p.addStatic("Store", {p.w.classType("Duration")}, t(Hgl::kVoid), set);
  IlBuilder add;
  add.op(Op::Ldarg0).op(Op::Ldflda, storage).op(Op::Dup).op(Op::LdindR4).opFloat(Op::LdcR4, 0.25f).op(Op::Add).op(Op::StindR4);
  add.ret();
  const int addTo = p.addStatic("Add", {p.w.classType("Duration")}, t(Hgl::kVoid), add);
  // Bump(ref float x) { x += 1; } called with a reference to the field.
  IlBuilder bumpBody;
  bumpBody.op(Op::Ldarg0).op(Op::Dup).op(Op::LdindR4).opFloat(Op::LdcR4, 1.0f).op(Op::Add).op(Op::StindR4).ret();
  // The parameter is declared as a plain float, yet the slot carries the reference that the caller
  // passes, and ldind.r4 and stind.r4 in the body work through it.
  const int bump = p.addStatic("Bump", {t(Hgl::kR4)}, t(Hgl::kVoid), bumpBody);
  IlBuilder passes;
  // The count given to call is the number of stack values the callee takes, and the flag tells
  // whether it leaves a result: here one reference goes in and nothing comes back.
  passes.op(Op::Ldarg0).op(Op::Ldflda, storage).call(Op::Call, Writer::defToken(bump), 1, false).ret();
  const int passRef = p.addStatic("Pass", {p.w.classType("Duration")}, t(Hgl::kVoid), passes);
  ASSERT_TRUE(p.load());
  Duration* duration = Duration::instantiateFromPool(DotNet::getScriptPool());
  ASSERT_NE(duration, nullptr);
  Core::kwSmartPointer<Duration> held(duration);
  // The new object comes with a reference of its own and the smart pointer adds another. Releasing
  // the first leaves the smart pointer as the only holder, which the count of 1 at the end of the
  // test relies on.
  duration->release();
  duration->_storage = 1.0f;
  EXPECT_EQ(p.run(store, {objectValue(duration)}).fault, nullptr);
  EXPECT_EQ(duration->_storage, 2.5f);
  EXPECT_EQ(p.run(addTo, {objectValue(duration)}).fault, nullptr);
  // 2.5 + 0.25 = 2.75. The values used in this test are all exactly representable as floats, so
  // they can be compared for equality.
  EXPECT_EQ(duration->_storage, 2.75f);
  // The second runs take the direct path of plain fields.
  EXPECT_EQ(p.run(store, {objectValue(duration)}).fault, nullptr);
  // The field held 2.75 before this run, so reading 2.5 again proves that the second store really
  // wrote.
  EXPECT_EQ(duration->_storage, 2.5f);
  EXPECT_EQ(p.run(addTo, {objectValue(duration)}).fault, nullptr);
  EXPECT_EQ(duration->_storage, 2.75f);
  EXPECT_EQ(p.run(passRef, {objectValue(duration)}).fault, nullptr);
  // 2.75 from the last add plus the 1.0 that Bump adds.
  EXPECT_EQ(duration->_storage, 3.75f) << "the callee writes through the reference it was given";
  {
    // A native's out argument: the value stored through the reference.
    DotNet::DotNetData reference;
    DotNet::DotNetFieldReference::create(reference, duration, Duration::getClassMetaSafe()->getMetaFieldByName("_storage"));
    DotNet::DotNetData value;
    value.setFloat(4.5f);
    reference.storeIndirect(value);
    EXPECT_EQ(duration->_storage, 4.5f);
    EXPECT_EQ(reference.getFloat(), 4.5f);
    // The reference must let go of the object before the count below is read, or that count would
    // include it.
    reference.release();
  }
  EXPECT_EQ(duration->getRefCount(), 1u) << "the field reference let go of its target";
}

// Fields that hold one plain number are read and written straight in the
// instance, by the library's access table; the first run of each method
// takes the table-driven path (and rewrites ldfld), the second the direct
// one, and both give what the field's kind says. The object is read
// through ldarg.0 and ldloc.0 paired with the ldfld, through dup, on its
// own (a nop between), as an instance of a derived class, and with the
// stack holding its last reference.
TEST(InterpreterFields, PlainFieldsReadAndWriteTheInstanceDirectlyByTheirWidth) {
  Program p("PlainFields");
  const std::string plain = p.addClass("Plain", "System.Object",
                                       {{"i", 0, 0, t(Hgl::kI4), {}},
                                        {"u", 0, 0, t(Hgl::kU4), {}},
                                        {"f", 0, 0, t(Hgl::kR4), {}},
                                        {"b", 0, 0, t(Hgl::kBoolean), {}},
                                        {"s", 0, 0, t(Hgl::kI2), {}},
                                        {"us", 0, 0, t(Hgl::kU2), {}},
                                        {"sb", 0, 0, t(Hgl::kI1), {}},
                                        {"by", 0, 0, t(Hgl::kU1), {}},
                                        {"name", 0, 0, t(Hgl::kString), {}}});
  const std::string derived = p.addClass("Derived", plain, {{"extra", 0, 0, t(Hgl::kI4), {}}});
  const uint32_t text = p.w.stringToken("text");
  // One field with the code that pushes the value to store, and the type word and raw payload
  // expected when the field is read back. The pushed value is often wider than the field, so the
  // payload shows how it was narrowed.
  struct Case {
    const char* field;
    std::function<void(IlBuilder&)> push;
    uint32_t type;
    uint32_t payload;
  };
  // Narrow fields keep the low bits and widen them again on reading. 0x18000 keeps 0x8000, which
  // reads as 0xFFFF8000 from the signed 16-bit field and as 0x8000 from the unsigned one; 200 in a
  // signed byte is 200 - 256 = -56; 0x1FF in a byte is 0xFF; 2 in a boolean becomes 1. The 8-bit
  // and 16-bit integers come back as I4, while the unsigned int, float and boolean keep their own
  // type word.
  const std::vector<Case> cases = {
      {"i", [](IlBuilder& il) { il.op(Op::LdcI4, -5); }, kI4, static_cast<uint32_t>(-5)},
      {"u", [](IlBuilder& il) { il.op(Op::LdcI4, -2); }, 0x40000009u, 0xFFFFFFFEu},
      {"f", [](IlBuilder& il) { il.opFloat(Op::LdcR4, 1.5f); }, 0x4000000Cu, bitsOf(1.5f)},
      {"b", [](IlBuilder& il) { il.op(Op::LdcI4, 2); }, 0x40000002u, 1u},
      {"s", [](IlBuilder& il) { il.op(Op::LdcI4, 0x18000); }, kI4, 0xFFFF8000u},
      {"us", [](IlBuilder& il) { il.op(Op::LdcI4, 0x18000); }, kI4, 0x8000u},
      {"sb", [](IlBuilder& il) { il.op(Op::LdcI4, 200); }, kI4, static_cast<uint32_t>(-56)},
      {"by", [](IlBuilder& il) { il.op(Op::LdcI4, 0x1FF); }, kI4, 0xFFu},
  };
  struct Methods {
    // Definition indices of the four methods made for one field, and the index of its field
    // reference, which is also its place in the library's access table.
    int set, viaLocal, viaDup, alone, index;
  };
  std::vector<Methods> methods;
  // The methods declare the base class as their parameter; the run loop below passes them
  // instances of the derived class too.
  const Hgl::TypeTriple object = p.w.classType(plain);
  for (const Case& c : cases) {
    const int field = p.w.addFieldRef(plain + "." + c.field);
    Methods m{};
    m.index = field;
    // o.F = v; return o.F (stfld, then ldarg.0 paired with ldfld).
    IlBuilder set(true);
    set.op(Op::Ldarg0);
    c.push(set);
    set.op(Op::Stfld, field).op(Op::Ldarg0).op(Op::Ldfld, field).ret();
    // The declared result is I4 for every field, but the checks expect a float, unsigned or
    // boolean type word where the field has one. The result slot therefore has to keep the type
    // the load produced.
    m.set = p.addStatic(std::string("Set_") + c.field, {object}, t(Hgl::kI4), set);
    IlBuilder local(true);
    local.op(Op::Ldarg0).op(Op::Stloc0).op(Op::Ldloc0).op(Op::Ldfld, field).ret();
    m.viaLocal = p.addStatic(std::string("Local_") + c.field, {object}, t(Hgl::kI4), local, {object});
    IlBuilder dup(true);
    // The duplicated object stays under the loaded value, so the value is parked in local 0, the
    // spare object is popped and the value is pushed back as the result. The local is declared I4
    // and, like the result, must keep the type of what is stored in it.
    dup.op(Op::Ldarg0).op(Op::Dup).op(Op::Ldfld, field).op(Op::Stloc0).op(Op::Pop).op(Op::Ldloc0).ret();
    m.viaDup = p.addStatic(std::string("Dup_") + c.field, {object}, t(Hgl::kI4), dup, {t(Hgl::kI4)});
    IlBuilder alone(true);
    alone.op(Op::Ldarg0).op(Op::Nop).op(Op::Ldfld, field).ret();
    m.alone = p.addStatic(std::string("Alone_") + c.field, {object}, t(Hgl::kI4), alone);
    methods.push_back(m);
  }
  // A string field keeps the table-driven path.
  const int name = p.w.addFieldRef(plain + ".name");
  IlBuilder named(true);
  named.op(Op::Ldarg0).op(Op::Ldstr, static_cast<int32_t>(text)).op(Op::Stfld, name).op(Op::Ldarg0).op(Op::Ldfld, name).ret();
  const int setName = p.addStatic("SetName", {object}, t(Hgl::kString), named);
  // new kwtestCounter()._count: the stack holds the object's last reference.
  const int count = p.w.addFieldRef("kwtestCounter._count");
  Hgl::Method counterCtor;
  counterCtor.declaringType = "kwtestCounter";
  counterCtor.name = ".ctor";
  // A constructor's parameter list begins with the object itself, so one without arguments still
  // lists one type. The count given to newobj leaves the object out, which is why it is 0 below.
  counterCtor.parameters = {p.w.classType("kwtestCounter")};
  counterCtor.flags = Hgl::kConstructor;
  const int synthetic = p.w.addMethodRef(counterCtor);
  IlBuilder fresh(true);
  // Nothing but the stack holds the new object when ldfld consumes it, so the field has to be read
  // before that last reference is dropped.
  fresh.call(Op::Newobj, Writer::refToken(synthetic), 0, true).op(Op::Ldfld, count).ret();
  const int freshCount = p.addStatic("FreshCount", {}, t(Hgl::kI4), fresh);
  // No class declares this field. The program must load all the same, with the reference left
  // unresolved in the table.
  const int unresolved = p.w.addFieldRef(plain + ".missing");
  ASSERT_TRUE(p.load());

  // The table: plain numbers get their place and kind, the rest is general.
  const DotNet::DotNetLibrary* library = p.library();
  // The table has one entry for each field reference in the same order, so an index returned by
  // addFieldRef selects its entry directly.
  ASSERT_EQ(library->_fieldAccessCount, library->_fields->getCount());
  for (size_t i = 0; i < cases.size(); ++i) {
    const DotNet::DotNetFieldAccess& access = library->_fieldAccess[methods[i].index];
    EXPECT_NE(access.width, DotNet::DotNetFieldAccess::kGeneral) << cases[i].field;
    EXPECT_EQ(access.typeWord, cases[i].type) << cases[i].field;
    EXPECT_EQ(access.field, library->_fields->getAt(methods[i].index)) << cases[i].field;
  }
  EXPECT_EQ(library->_fieldAccess[name].width, DotNet::DotNetFieldAccess::kGeneral);
  EXPECT_EQ(library->_fieldAccess[count].width, DotNet::DotNetFieldAccess::kWord) << "an engine class's int";
  EXPECT_EQ(library->_fieldAccess[unresolved].width, DotNet::DotNetFieldAccess::kGeneral);
  EXPECT_EQ(library->_fieldAccess[unresolved].field, nullptr);

  for (const char* className : {plain.c_str(), derived.c_str()}) {
    DotNet::DotNetData instance;
    Core::kwObject* created = instance.createInstance(dynamic_cast<Core::kwMetaObject*>(Core::kwFindMetaObject(className)));
    ASSERT_NE(created, nullptr) << className;
    // The count is taken once before any method runs and compared after all of them, so a
    // reference lost or leaked on any path, first run or second, shows up as a difference.
    const uint32_t references = created->getRefCount();
    for (size_t i = 0; i < cases.size(); ++i) {
      for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(std::string(className) + "." + cases[i].field + (run == 0 ? " (first run)" : " (second run)"));
        // The setter has to come first: the other three methods only read, and they expect the
        // value it left in the shared instance.
        for (const int m : {methods[i].set, methods[i].viaLocal, methods[i].viaDup, methods[i].alone}) {
          const RunResult r = p.run(m, {instance});
          EXPECT_EQ(r.fault, nullptr);
          EXPECT_EQ(r.value.getType()._flags, cases[i].type);
          EXPECT_EQ(r.value.getPayload(), cases[i].payload);
        }
      }
    }
    // The string is checked for both classes and on both runs too, within the span covered by the
    // reference count comparison.
    for (int run = 0; run < 2; ++run) EXPECT_STREQ(p.run(setName, {instance}).value.getString(), "text");
    EXPECT_EQ(created->getRefCount(), references) << "no reference taken or dropped on the way";
  }
  for (int run = 0; run < 2; ++run) EXPECT_EQ(p.run(freshCount).value.getInt(), 0);
}

TEST(InterpreterObjects, NewobjRunsConstructorsWithArgumentsAndSkipsOnesWithNothingToRun) {
  Program p("Newobj");
  const std::string pair = p.addClass("Pair", "System.Object",
                                      {{"_a", 0, 0, t(Hgl::kI4), {}}, {"_b", 0, 0, t(Hgl::kI4), {}}, {"_c", 0, 0, t(Hgl::kI4), {}}});
  const int a = p.w.addFieldRef(pair + "._a");
  const int b = p.w.addFieldRef(pair + "._b");
  const int c = p.w.addFieldRef(pair + "._c");
  Hgl::Method baseCtor;
  baseCtor.declaringType = "System.Object";
  baseCtor.name = ".ctor";
  baseCtor.parameters = {p.w.classType("System.Object")};
  baseCtor.flags = Hgl::kConstructor;
  const int objectCtor = p.w.addMethodRef(baseCtor);
  // Pair(a, b): base(); _a = a; _b = b.
  Hgl::Method two;
  two.declaringType = pair;
  two.name = ".ctor";
  // The object is argument 0, so a and b are ldarg.1 and ldarg.2 in the body.
  two.parameters = {p.w.classType(pair), t(Hgl::kI4), t(Hgl::kI4)};
  two.flags = Hgl::kConstructor;
  IlBuilder twoBody;
  // A plain call passes the object explicitly and counts it, hence 1 here, whereas newobj supplies
  // the object itself and counts only the arguments after it.
  twoBody.op(Op::Ldarg0).call(Op::Call, Writer::refToken(objectCtor), 1, false);
  twoBody.op(Op::Ldarg0).op(Op::Ldarg1).op(Op::Stfld, a).op(Op::Ldarg0).op(Op::Ldarg2).op(Op::Stfld, b).ret();
  const int twoCtor = p.addMethod(two, twoBody);
  // Pair(): _c = 7 (a parameterless constructor with a body of its own).
  Hgl::Method none = two;
  // The copy keeps the class, name and constructor flag of the other one; only the parameter list
  // tells the two constructors of Pair apart.
  none.parameters = {p.w.classType(pair)};
  IlBuilder noneBody;
  noneBody.op(Op::Ldarg0).op(Op::LdcI4_7).op(Op::Stfld, c).ret();
  const int noneCtor = p.addMethod(none, noneBody);
  // new Pair(3, 4): a - b, the stack holding the object alone in between.
  IlBuilder useTwo(true);
  // newobj takes 3 and 4 off the stack, passes them after the new object and then pushes that
  // object, which goes to local 0 to be read twice.
  useTwo.op(Op::LdcI4_3).op(Op::LdcI4_4).call(Op::Newobj, Writer::defToken(twoCtor), 2, true).op(Op::Stloc0);
  useTwo.op(Op::Ldloc0).op(Op::Ldfld, a).op(Op::Ldloc0).op(Op::Ldfld, b).op(Op::Sub).ret();
  const int makeTwo = p.addStatic("MakeTwo", {}, t(Hgl::kI4), useTwo, {p.w.classType(pair)});
  IlBuilder useNone(true);
  // _c starts at zero, so reading 7 shows that the constructor body ran even though there were no
  // arguments to pass.
  useNone.call(Op::Newobj, Writer::defToken(noneCtor), 0, true).op(Op::Ldfld, c).ret();
  const int makeNone = p.addStatic("MakeNone", {}, t(Hgl::kI4), useNone);
  // new kwtestCounter(): the engine class's synthetic constructor.
  Hgl::Method counterCtor = baseCtor;
  counterCtor.declaringType = "kwtestCounter";
  counterCtor.parameters = {p.w.classType("kwtestCounter")};
  const int synthetic = p.w.addMethodRef(counterCtor);
  IlBuilder useSynthetic(true);
  useSynthetic.call(Op::Newobj, Writer::refToken(synthetic), 0, true).ret();
  const int makeCounterObject = p.addStatic("MakeCounter", {}, p.w.classType("System.Object"), useSynthetic);
  ASSERT_TRUE(p.load());

  const RunResult r = p.run(makeTwo);
  EXPECT_EQ(r.fault, nullptr);
  // 3 - 4 = -1; arguments passed in the wrong order would give 1.
  EXPECT_EQ(r.value.getInt(), -1);
  EXPECT_EQ(p.run(makeNone).value.getInt(), 7);
  const RunResult made = p.run(makeCounterObject);
  // The pointer is borrowed from the run's result, so it is valid only while that result is alive.
  auto* counter = dynamic_cast<kwtestCounter*>(made.value.getObject());
  ASSERT_NE(counter, nullptr);
  EXPECT_EQ(counter->getRefCount(), 1u) << "the result holds the only reference";
}

TEST(InterpreterObjects, ASuspendingConstructorDeliversItsObjectWhenItEnds) {
  Program p("NewobjYield");
  const std::string box = p.addClass("Box", "System.Object", {{"_v", 0, 0, t(Hgl::kI4), {}}});
  const int v = p.w.addFieldRef(box + "._v");
  const int pause = p.nativeRef("Pause", {}, t(Hgl::kVoid));
  Hgl::Method ctor;
  ctor.declaringType = box;
  ctor.name = ".ctor";
  ctor.parameters = {p.w.classType(box), t(Hgl::kI4)};
  ctor.flags = Hgl::kConstructor;
  IlBuilder body;
  // The pause comes before the arguments are used, so both the object and the 9 must survive in
  // the constructor's frame while the thread is suspended.
  body.call(Op::Call, Writer::refToken(pause), 0, false).op(Op::Ldarg0).op(Op::Ldarg1).op(Op::Stfld, v).ret();
  const int made = p.addMethod(ctor, body);
  IlBuilder use(true);
  // The ldfld in the caller may run only once the constructor has finished. If newobj delivered
  // the object at the suspension, _v would still be 0.
  use.op(Op::LdcI4, 9).call(Op::Newobj, Writer::defToken(made), 1, true).op(Op::Ldfld, v).ret();
  const int m = p.addStatic("Make", {}, t(Hgl::kI4), use);
  ASSERT_TRUE(p.load());
  const RunResult r = p.run(m);
  // The first runThread call ends at the pause; the second resumes the constructor and carries on
  // through the caller to the end.
  EXPECT_EQ(r.runs, 2) << "suspended once";
  EXPECT_EQ(r.fault, nullptr);
  EXPECT_EQ(r.value.getInt(), 9);
}

TEST(InterpreterObjects, TypeTestsTokensAndNull) {
  Program p("Types");
  const std::string animal = p.addClass("Animal");
  const std::string dog = p.addClass("Dog", animal);
  const std::string stone = p.addClass("Stone");
  // isinst, castclass and ldtoken take the index of a referenced type as their operand, so the
  // three share this one.
  const int animalType = p.w.referencedType(p.w.classType(animal));
  Hgl::Method dogCtor;
  dogCtor.declaringType = dog;
  dogCtor.name = ".ctor";
  dogCtor.parameters = {p.w.classType(dog)};
  dogCtor.flags = Hgl::kConstructor;
  // Neither Dog nor Stone is given a constructor body, so these references only tell newobj which
  // class to create.
  const int newDog = p.w.addMethodRef(dogCtor);
  Hgl::Method stoneCtor = dogCtor;
  stoneCtor.declaringType = stone;
  stoneCtor.parameters = {p.w.classType(stone)};
  const int newStone = p.w.addMethodRef(stoneCtor);
  // Emits a method that creates an object through the given constructor, applies the given test
  // against Animal and returns what is left on the stack.
  auto test = [&](int ctor, Op cast) {
    IlBuilder il(true);
    il.call(Op::Newobj, Writer::refToken(ctor), 0, true).op(cast, animalType).ret();
    return il;
  };
  const int dogIsAnimal = p.addStatic("DogIsAnimal", {}, p.w.classType("System.Object"), test(newDog, Op::Isinst));
  const int stoneIsAnimal = p.addStatic("StoneIsAnimal", {}, p.w.classType("System.Object"), test(newStone, Op::Isinst));
  const int stoneCast = p.addStatic("StoneCast", {}, p.w.classType("System.Object"), test(newStone, Op::Castclass));
  IlBuilder token(true);
  token.op(Op::Ldtoken, animalType).ret();
  const int ldtoken = p.addStatic("Token", {}, p.w.classType("System.Object"), token);
  IlBuilder null(true);
  null.op(Op::Ldnull).ret();
  const int ldnull = p.addStatic("Null", {}, p.w.classType("System.Object"), null);
  ASSERT_TRUE(p.load());

  const RunResult kept = p.run(dogIsAnimal);
  ASSERT_NE(kept.value.getObject(), nullptr);
  // The object passes as an Animal but keeps its own class: the test returns the same kind of
  // object and does not turn it into its base.
  EXPECT_EQ(kept.value.getObject()->getMeta(), Core::kwFindMetaObject(dog.c_str()));
  // A Stone is no Animal. For both isinst and castclass the result is expected to be a null of the
  // root object class, the same value that ldnull gives below, not one typed as Animal.
  for (int m : {stoneIsAnimal, stoneCast}) {
    const RunResult r = p.run(m);
    EXPECT_EQ(r.value.getPayload(), 0u);
    EXPECT_EQ(r.value.getType()._flags, 0x1Cu);
    EXPECT_EQ(r.value.getType()._meta, Core::kwObject::getClassMetaSafe());
  }
  const RunResult t2 = p.run(ldtoken);
  EXPECT_EQ(t2.value.getType()._flags, 0x40000050u);
  // The token's value is the address of the class's meta object, so it can be compared with the
  // registry's entry for the name.
  EXPECT_EQ(t2.value.getPointer(), static_cast<void*>(Core::kwFindMetaObject(animal.c_str())));
  const RunResult n = p.run(ldnull);
  EXPECT_EQ(n.value.getType()._flags, 0x1Cu);
  EXPECT_EQ(n.value.getType()._meta, Core::kwObject::getClassMetaSafe());
  EXPECT_EQ(n.value.getRepresentation(), 0u);
}

// box gives a number or boolean the kind of the type it names (a value on
// the stack is I4 whatever it was stored as); other tokens, including one
// that names no type, leave the value as it is.
TEST(InterpreterObjects, BoxGivesNumbersTheKindOfItsType) {
  Program p("Boxes");
  struct Case {
    const char* name;
    int type;       // referenced type index (-1: a token naming no type)
    int32_t pushed;
    uint32_t flags;
    uint32_t payload;
  };
  const std::string animal = p.addClass("Animal");
  // The payload is cut to the width of the named type and widened again: 70000 becomes 70000 -
  // 65536 = 4464 as an unsigned 16-bit value, 0xFFFF becomes -1 as a signed one, and 2 becomes 1
  // as a boolean. Filling the table also adds type references to the writer, so it has to happen
  // before the program is loaded.
  const Case cases[] = {
      {"UInt", p.w.referencedType(t(Hgl::kU4)), -1, 0x40000009u, 0xFFFFFFFFu},
      {"UShort", p.w.referencedType(t(Hgl::kU2)), 70000, 0x40000007u, 70000u & 0xFFFFu},
      {"Short", p.w.referencedType(t(Hgl::kI2)), 0xFFFF, 0x40000006u, 0xFFFFFFFFu},
      {"Bool", p.w.referencedType(t(Hgl::kBoolean)), 2, 0x40000002u, 1u},
      {"Int", p.w.referencedType(t(Hgl::kI4)), -7, 0x40000008u, static_cast<uint32_t>(-7)},
      {"Class", p.w.referencedType(p.w.classType(animal)), 5, 0x40000008u, 5u},
      {"NoType", 9999, 5, 0x40000008u, 5u},
  };
  std::vector<int> methods;
  for (const Case& c : cases) {
    IlBuilder il(true);
    il.ldcI4(c.pushed).op(Op::Box, c.type).ret();
    methods.push_back(p.addStatic(c.name, {}, p.w.classType("System.Object"), il));
  }
  ASSERT_TRUE(p.load());
  for (size_t i = 0; i < methods.size(); ++i) {
    const RunResult r = p.run(methods[i]);
    EXPECT_EQ(r.value.getType()._flags, cases[i].flags) << cases[i].name;
    EXPECT_EQ(static_cast<uint32_t>(r.value.getPayload()), cases[i].payload) << cases[i].name;
  }
}

// ---- Arrays ----

struct ArrayCase {
  // Serves as the script method's name as well as the label of a failure, so it has to differ
  // between cases.
  const char* name;
  uint32_t itemType;  // element type of newarr
  // Size of the array, its items starting at zero; the store and the load below each have an index
  // of their own, so a case can write at one place and read at another.
  int32_t count;
  int32_t storeIndex;
  Op store;
  int32_t stored;
  int32_t loadIndex;
  Op load;
  uint32_t type;
  uint32_t payload;
};

TEST(InterpreterArrays, ElementsReadAndWriteByTheirWidthAndTestTheirIndex) {
  // The bits are stored and read as they are, without conversion: 0x80 in a byte reads as -128
  // signed and 128 unsigned, 0x1234 in an int gives its first byte 0x34, the integer 1 stored by
  // stelem.r4 comes back as 1, and 0x3F800000 loads as the float 1.0. In the cases with a bad
  // store index, a neighbouring item is read, so a write that landed next to the array's edge
  // would show.
  const std::vector<ArrayCase> cases = {
      {"U4AllOnesGivesMinusOne", Hgl::kU4, 2, 1, Op::StelemI4, -1, 1, Op::LdelemU4, kI4, 0xFFFFFFFFu},
      {"I1SignExtends", Hgl::kU1, 2, 0, Op::StelemI1, 0x80, 0, Op::LdelemI1, kI4, 0xFFFFFF80u},
      {"U1ZeroExtends", Hgl::kU1, 2, 0, Op::StelemI1, 0x80, 0, Op::LdelemU1, kI4, 0x80u},
      {"I1OnIntItemsReadsTheFirstByte", Hgl::kI4, 2, 1, Op::StelemI4, 0x1234, 1, Op::LdelemI1, kI4, 0x34u},
      {"Stelem1StoresTheLowByte", Hgl::kU1, 1, 0, Op::StelemI1, 0x1FF, 0, Op::LdelemU1, kI4, 0xFFu},
      {"StelemR4StoresTheBits", Hgl::kR4, 1, 0, Op::StelemR4, 1, 0, Op::LdelemI4, kI4, 1u},
      {"I2SignExtends", Hgl::kI2, 1, 0, Op::StelemI2, 0x18000, 0, Op::LdelemI2, kI4, 0xFFFF8000u},
      {"U2ZeroExtends", Hgl::kU2, 1, 0, Op::StelemI2, -1, 0, Op::LdelemU2, kI4, 0xFFFFu},
      {"R4Loads", Hgl::kR4, 1, 0, Op::StelemI4, 0x3F800000, 0, Op::LdelemR4, 0x4000000Cu, 0x3F800000u},
      {"StoreOutsideWritesNothing", Hgl::kI4, 2, 2, Op::StelemI4, 5, 1, Op::LdelemI4, kI4, 0u},
      {"StoreBelowWritesNothing", Hgl::kI4, 2, -1, Op::StelemI4, 5, 0, Op::LdelemI4, kI4, 0u},
      {"LoadOutsideReadsZero", Hgl::kI4, 2, 0, Op::StelemI4, 5, 2, Op::LdelemI4, kI4, 0u},
      {"LoadBelowReadsZero", Hgl::kI4, 2, 0, Op::StelemI4, 5, -1, Op::LdelemI4, kI4, 0u},
      {"ObjectItemsTakeNumbersAsValues", Hgl::kObject, 1, 0, Op::StelemI4, 6, 0, Op::LdelemRef, kI4, 6u},
  };
  Program p("Elements");
  std::vector<int> methods;
  for (const ArrayCase& c : cases) {
    // An object item needs a class type from the writer; the other item types are plain element
    // types.
    const Hgl::TypeTriple item = c.itemType == Hgl::kObject ? p.w.classType("System.Object") : t(c.itemType);
    const int type = p.w.referencedType(item);
    IlBuilder il(true);
    il.op(Op::LdcI4, c.count).op(Op::Newarr, type).op(Op::Stloc0);
    il.op(Op::Ldloc0).op(Op::LdcI4, c.storeIndex).op(Op::LdcI4, c.stored).op(c.store);
    il.op(Op::Ldloc0).op(Op::LdcI4, c.loadIndex).op(c.load).ret();
    methods.push_back(p.addStatic(c.name, {}, t(Hgl::kI4), il, {Writer::arrayOf(item)}));
  }
  ASSERT_TRUE(p.load());
  for (size_t i = 0; i < cases.size(); ++i) {
    const RunResult r = p.run(methods[i]);
    // An index outside the array is not a fault here: the store is dropped or the load gives zero,
    // and the method runs to its end.
    EXPECT_EQ(r.fault, nullptr) << cases[i].name;
    EXPECT_EQ(r.value.getType()._flags, cases[i].type) << cases[i].name;
    EXPECT_EQ(r.value.getPayload(), cases[i].payload) << cases[i].name;
  }
}

// An array local indexed by an int local (and, for the item after it,
// ldc.i4.1; add) reads and writes its items as the instructions one by one
// do: in range, outside it (nothing stored, zero read), with an unsigned
// index and a float's bits, through ldloc.s and ldloc.N, on the first run
// and on the next, when the loads are in their rewritten forms.
TEST(InterpreterArrays, ItemsThroughLocalIndicesReadAndWriteAsThePlainPathDoes) {
  // One array access whose index and value come from locals. The flags choose the instruction
  // sequence, and read is the payload expected back from the same index.
  struct Case {
    const char* name;
    uint32_t indexType;
    int32_t index;
    uint32_t valueType;
    uint32_t value;
    bool next;   // the item after the index (ldc.i4.1; add)
    bool shortForm;  // ldloc.s in place of ldloc.N
    uint32_t read;
  };
  // The array has 3 items. With next set, the item used is index + 1: index 1 reaches item 2,
  // while index 2 reaches 3, which is already outside. For the indices outside, the stored 5 must
  // vanish and the load must give 0.
  const Case cases[] = {
      {"InRange", Hgl::kI4, 1, Hgl::kI4, 77, false, false, 77},
      {"InRangeShort", Hgl::kI4, 2, Hgl::kI4, 78, false, true, 78},
      {"Next", Hgl::kI4, 1, Hgl::kI4, 79, true, false, 79},
      {"NextShort", Hgl::kI4, 0, Hgl::kI4, 80, true, true, 80},
      {"UnsignedIndex", Hgl::kU4, 2, Hgl::kI4, 81, false, false, 81},
      {"FloatBits", Hgl::kI4, 0, Hgl::kR4, 0x3F800000u, false, false, 0x3F800000u},
      {"Past", Hgl::kI4, 3, Hgl::kI4, 5, false, false, 0},
      {"NextPast", Hgl::kI4, 2, Hgl::kI4, 5, true, true, 0},
      {"Below", Hgl::kI4, -1, Hgl::kI4, 5, false, true, 0},
  };
  Program p("LocalIndices");
  const int intType = p.w.referencedType(t(Hgl::kI4));
  std::vector<int> methods;
  for (const Case& c : cases) {
    IlBuilder il(true);
    // The array is made anew inside the method, so the second run cannot pass by reading an item
    // that the first one stored.
    il.op(Op::LdcI4, 3).op(Op::Newarr, intType).op(Op::Stloc0);
    il.op(Op::LdcI4, c.index).op(Op::Stloc1);
    if (c.valueType == Hgl::kR4) {
      // The pushed float is fixed, so a float case has to give the bits of 1.0f, 0x3F800000, as
      // its value and expected read.
      il.opFloat(Op::LdcR4, 1.0f).op(Op::Stloc2);
    } else {
      il.op(Op::LdcI4, static_cast<int32_t>(c.value)).op(Op::Stloc2);
    }
    // Pushes the array and the index. The store and the load both use it, so they address the same
    // item through the same instruction sequence.
    auto index = [&] {
      il.op(Op::Ldloc0);
      if (c.shortForm) {
        il.op(Op::LdlocS, 1);
      } else {
        il.op(Op::Ldloc1);
      }
      if (c.next) il.op(Op::LdcI4_1).op(Op::Add);
    };
    index();
    if (c.shortForm) {
      il.op(Op::LdlocS, 2);
    } else {
      il.op(Op::Ldloc2);
    }
    il.op(Op::StelemI4);
    index();
    il.op(Op::LdelemI4).ret();
    methods.push_back(p.addStatic(c.name, {}, t(Hgl::kI4), il,
                                  {Writer::arrayOf(t(Hgl::kI4)), t(c.indexType), t(c.valueType)}));
  }
  ASSERT_TRUE(p.load());
  // The second run goes through the loads that the first one rewrote and must give the same
  // results.
  for (int run = 0; run < 2; ++run) {
    for (size_t i = 0; i < std::size(cases); ++i) {
      SCOPED_TRACE(std::string(cases[i].name) + (run == 0 ? " (first run)" : " (rewritten loads)"));
      const RunResult r = p.run(methods[i]);
      EXPECT_EQ(r.fault, nullptr);
      EXPECT_EQ(r.value.getType()._flags, kI4);
      EXPECT_EQ(static_cast<uint32_t>(r.value.getPayload()), cases[i].read);
    }
  }
}

TEST(InterpreterArrays, NullArraysHaveNoLengthAndNoElements) {
  Program p("NullArray");
  const int intType = p.w.referencedType(t(Hgl::kI4));
  IlBuilder length(true);
  length.op(Op::Ldnull).op(Op::Ldlen).ret();
  const int ldlen = p.addStatic("Length", {}, t(Hgl::kI4), length);
  IlBuilder load(true);
  load.op(Op::Ldnull).op(Op::LdcI4_0).op(Op::LdelemI4).ret();
  const int ldelem = p.addStatic("Load", {}, t(Hgl::kI4), load);
  IlBuilder ref(true);
  ref.op(Op::Ldnull).op(Op::LdcI4_0).op(Op::LdelemRef).ret();
  const int ldelemRef = p.addStatic("LoadRef", {}, p.w.classType("System.Object"), ref);
  IlBuilder store;
  // Covers both the numeric and the reference form of the store. Each must remove its three
  // operands although there is no array to write to.
  store.op(Op::Ldnull).op(Op::LdcI4_0).op(Op::LdcI4_1).op(Op::StelemI4).op(Op::Ldnull).op(Op::LdcI4_0).op(Op::Ldnull);
  store.op(Op::StelemRef).ret();
  const int stelem = p.addStatic("Store", {}, t(Hgl::kVoid), store);
  // ldelema outside the array (and on null) gives a raw reference to nothing.
  auto address = [&](bool nullArray, int32_t index) {
    IlBuilder il(true);
    if (nullArray) {
      il.op(Op::Ldnull);
    } else {
      il.op(Op::LdcI4_2).op(Op::Newarr, intType);
    }
    il.op(Op::LdcI4, index).op(Op::Ldelema, intType).ret();
    return il;
  };
  const int belowAddress = p.addStatic("Below", {}, t(Hgl::kI4), address(false, -1));
  const int pastAddress = p.addStatic("Past", {}, t(Hgl::kI4), address(false, 2));
  const int nullAddress = p.addStatic("OfNull", {}, t(Hgl::kI4), address(true, 0));
  const int inside = p.addStatic("Inside", {}, t(Hgl::kI4), address(false, 1));
  ASSERT_TRUE(p.load());
  EXPECT_EQ(p.run(ldlen).value.getInt(), 0);
  EXPECT_EQ(p.run(ldelem).value.getInt(), 0);
  const RunResult r = p.run(ldelemRef);
  EXPECT_EQ(r.value.getPayload(), 0u);
  EXPECT_EQ(r.value.getType()._flags, 0x1Cu);
  EXPECT_EQ(p.run(stelem).fault, nullptr);
  for (int m : {belowAddress, pastAddress, nullAddress}) {
    const RunResult a = p.run(m);
    EXPECT_EQ(a.value.getRepresentation(), DotNet::RawIndirect);
    EXPECT_EQ(a.value.getPayload(), 0u);
  }
  const RunResult in = p.run(inside);
  EXPECT_EQ(in.value.getRepresentation(), DotNet::RawIndirect);
  // The reference has the same representation inside and outside the array; only a payload other
  // than zero tells that it points at an item.
  EXPECT_NE(in.value.getPayload(), 0u);
}

TEST(InterpreterArrays, StringItemsHoldCountedInternedTexts) {
  Program p("Strings");
  const int stringType = p.w.referencedType(t(Hgl::kString));
  p.w.stringToken("0123456789abcdef");  // the literal below lies at offset 0x10
  const uint32_t literal = p.w.stringToken("kept literal");
  // The text above takes sixteen characters and a terminator, 17 bytes or 0x11, so the next
  // literal starts at that offset, which the token carries in its low bits.
  ASSERT_EQ(literal, 0x70000011u);
  // a = new string[1]; a[0] = "kept literal"; return a[0].
  IlBuilder il(true);
  il.op(Op::LdcI4_1).op(Op::Newarr, stringType).op(Op::Stloc0);
  il.op(Op::Ldloc0).op(Op::LdcI4_0).op(Op::Ldstr, static_cast<int32_t>(literal)).op(Op::StelemRef);
  il.op(Op::Ldloc0).op(Op::LdcI4_0).op(Op::LdelemRef).ret();
  const int m = p.addStatic("Store", {}, t(Hgl::kString), il, {Writer::arrayOf(t(Hgl::kString))});
  IlBuilder literalAt(true);
  // The token is written by hand from an offset, not taken from stringToken; the check at the end
  // expects the address at exactly that place in the string table.
  literalAt.op(Op::Ldstr, 0x70000010).ret();
  const int at = p.addStatic("At16", {}, t(Hgl::kString), literalAt);
  ASSERT_TRUE(p.load());
  const char* area = reinterpret_cast<const char*>(p.library()->_stringTable.getData());
  const RunResult r = p.run(m);
  EXPECT_STREQ(r.value.getString(), "kept literal");
  EXPECT_TRUE(r.value.isOwned()) << "the loaded item is a value of its own";
  EXPECT_NE(r.value.getString(), area + 0x11) << "the item holds an interned copy, not the literal";
  // The array was held only by the method's local and is gone once the run ends, so the result's
  // own reference is the one that remains.
  EXPECT_EQ(Core::kwStringPool::getRefCount(r.value.getString()), 1u) << "the array's reference went with it";
  const RunResult a = p.run(at);
  EXPECT_EQ(a.value.getString(), area + 0x10);
  EXPECT_FALSE(a.value.isOwned()) << "a literal is not owned";
}

TEST(InterpreterReferences, LocalAddressesAndIndirectLoadsOfStringsTakeAReference) {
  Program p("Refs");
  const uint32_t text = p.w.stringToken("through");
  // s = "through" (as an interned copy, via a string array); return *(&s).
  const int stringType = p.w.referencedType(t(Hgl::kString));
  IlBuilder il(true);
  // Going through an array turns the unowned literal into a counted text. With the bare literal, a
  // missing reference would go unnoticed, because a literal needs none. The dup keeps the array on
  // the stack for the load that follows the store.
  il.op(Op::LdcI4_1).op(Op::Newarr, stringType).op(Op::Dup).op(Op::LdcI4_0).op(Op::Ldstr, static_cast<int32_t>(text));
  il.op(Op::StelemRef).op(Op::LdcI4_0).op(Op::LdelemRef).op(Op::Stloc0);
  // The local is cleared after the indirect load and before the return, so the loaded value must
  // hold a reference of its own or the returned text would be gone.
  il.op(Op::LdlocaS, 0).op(Op::LdindRef).op(Op::Ldnull).op(Op::Stloc0).ret();
  const int m = p.addStatic("Through", {}, t(Hgl::kString), il, {t(Hgl::kString)});
  // ldloca.s of an I4 local gives an Indirect reference; stind.i4 through
  // it and through ldarga change the slots.
  IlBuilder slots(true);
  // The local is set to 1 and then overwritten with 40 through its address, and the argument 100
  // is overwritten with 2 in the same way. The sum is 42 only if both stores reach their slots.
  slots.op(Op::LdcI4_1).op(Op::Stloc0).op(Op::LdlocaS, 0).op(Op::LdcI4, 40).op(Op::StindI4);
  slots.op(Op::LdargaS, 0).op(Op::LdcI4_2).op(Op::StindI4);
  slots.op(Op::Ldloc0).op(Op::Ldarg0).op(Op::Add).ret();
  const int s = p.addStatic("Slots", {t(Hgl::kI4)}, t(Hgl::kI4), slots, {t(Hgl::kI4)});
  IlBuilder address(true);
  address.op(Op::LdlocaS, 0).ret();
  const int a = p.addStatic("Address", {}, t(Hgl::kI4), address, {t(Hgl::kI4)});
  // stind through a number is no store.
  IlBuilder bogus;
  // 4096 is pushed as a plain integer. Both forms of the store must look at the kind of the value
  // and ignore it, not write to memory at that address.
  bogus.op(Op::LdcI4, 4096).op(Op::LdcI4_1).op(Op::StindI4).op(Op::LdcI4, 4096).op(Op::Ldnull).op(Op::StindRef).ret();
  const int b = p.addStatic("Bogus", {}, t(Hgl::kVoid), bogus);
  ASSERT_TRUE(p.load());
  const RunResult r = p.run(m);
  EXPECT_STREQ(r.value.getString(), "through") << "the text outlives the local it was read from";
  EXPECT_TRUE(r.value.isOwned());
  EXPECT_EQ(p.run(s, {i4(100)}).value.getInt(), 42);
  // Only the kind of reference is checked, since the frame holding the local has ended by the time
  // the result is read.
  EXPECT_EQ(p.run(a).value.getRepresentation(), DotNet::Indirect);
  EXPECT_EQ(p.run(b).fault, nullptr);
}

}  // namespace
}  // namespace kwtest
