#include <cstdint>
#include <vector>

#include "script/vm/borrowed_loads.h"
#include "script/vm/method_definition.h"
#include "script/vm/script_memory.h"
#include "tests/script/interpreter/interpreter_support.h"

// Loads that lend a local's object: which runs after an ldloc let it lend,
// and what lent objects do when the run loop uses them.

namespace kwtest {
namespace {

using Hgl::IlBuilder;
using Hgl::Op;

struct WindowCase {
  const char* name;
  std::vector<uint8_t> body;
  std::vector<uint8_t> expected;  // the body after markBorrowedLoads
};

TEST(BorrowedLoads, OnlyLoadsWhoseCopyIsUsedUpBeforeAnythingCouldChangeTheLocalLend) {
  // Field operands are 4 bytes of index; the pass never reads them.
  const std::vector<WindowCase> cases = {
      // p.x += p.vx: the load before dup lends, the one before ldfld is paired.
      {"AddToField",
       {0x06, 0x25, 0x7B, 1, 0, 0, 0, 0x06, 0x7B, 2, 0, 0, 0, 0x58, 0x7D, 1, 0, 0, 0, 0x2A},
       {0xF9, 0x25, 0x7B, 1, 0, 0, 0, 0x06, 0x7B, 2, 0, 0, 0, 0x58, 0x7D, 1, 0, 0, 0, 0x2A}},
      // p.v = -p.v with ldloc.s, constants and a conversion between.
      {"NegateField",
       {0x11, 5, 0x11, 5, 0x7B, 1, 0, 0, 0, 0x65, 0x1F, 3, 0x5A, 0x6B, 0x7D, 1, 0, 0, 0, 0x2A},
       {0xFD, 5, 0x11, 5, 0x7B, 1, 0, 0, 0, 0x65, 0x1F, 3, 0x5A, 0x6B, 0x7D, 1, 0, 0, 0, 0x2A}},
      // p.next = q: the object lends, the stored value never does.
      {"StoredValueKeepsItsReference",
       {0x07, 0x08, 0x7D, 1, 0, 0, 0, 0x2A},
       {0xFA, 0x08, 0x7D, 1, 0, 0, 0, 0x2A}},
      // p.next = p through dup: the stored value is the copy.
      {"DupStored", {0x06, 0x25, 0x7D, 1, 0, 0, 0, 0x2A}, {0x06, 0x25, 0x7D, 1, 0, 0, 0, 0x2A}},
      {"PoppedCopy", {0x09, 0x26, 0x2A}, {0xFC, 0x26, 0x2A}},
      // The copy leaves through a call, a local, a return or an operation.
      {"PassedToACall", {0x06, 0x28, 2, 0, 0, 0, 0x2A}, {0x06, 0x28, 2, 0, 0, 0, 0x2A}},
      {"StoredInALocal", {0x06, 0x0B, 0x2A}, {0x06, 0x0B, 0x2A}},
      {"Returned", {0x06, 0x2A}, {0x06, 0x2A}},
      {"Operand", {0x06, 0x07, 0x58, 0x26, 0x2A}, {0x06, 0x07, 0x58, 0x26, 0x2A}},
      {"Compared", {0x06, 0x14, 0xFE, 0x01, 0x26, 0x2A}, {0x06, 0x14, 0xFE, 0x01, 0x26, 0x2A}},
      // The local could change, or the run branches, before the copy is used.
      {"LocalStoredFirst",
       {0x06, 0x14, 0x0A, 0x16, 0x7D, 1, 0, 0, 0, 0x2A},
       {0x06, 0x14, 0x0A, 0x16, 0x7D, 1, 0, 0, 0, 0x2A}},
      {"AddressTaken",
       {0x06, 0x12, 0, 0x50, 0x7D, 1, 0, 0, 0, 0x2A},
       {0x06, 0x12, 0, 0x50, 0x7D, 1, 0, 0, 0, 0x2A}},
      {"Branch", {0x06, 0x16, 0x2B, 0, 0x7D, 1, 0, 0, 0, 0x2A}, {0x06, 0x16, 0x2B, 0, 0x7D, 1, 0, 0, 0, 0x2A}},
      // Paired with ldfld, in either form: no copy is pushed.
      {"Paired", {0x06, 0x7B, 1, 0, 0, 0, 0x2A}, {0x06, 0x7B, 1, 0, 0, 0, 0x2A}},
      {"PairedResolved", {0x06, 0xF0, 1, 0, 0, 0, 0x2A}, {0x06, 0xF0, 1, 0, 0, 0, 0x2A}},
      // A body that ends inside the run, or whose last instruction is cut.
      {"EndsInsideTheRun", {0x06, 0x16}, {0x06, 0x16}},
      {"CutOperand", {0x06, 0x16, 0x7D, 1, 0}, {0x06, 0x16, 0x7D, 1, 0}},
      {"CutLoad", {0x2A, 0x11}, {0x2A, 0x11}},
  };
  for (const WindowCase& c : cases) {
    std::vector<uint8_t> body = c.body;
    DotNet::markBorrowedLoads(body.data(), static_cast<int>(body.size()));
    EXPECT_EQ(body, c.expected) << c.name;
  }

  // A run longer than the window keeps the plain load.
  for (const int pushes : {DotNet::kBorrowWindow / 2, DotNet::kBorrowWindow / 2 + 1}) {
    std::vector<uint8_t> body = {0x06};
    for (int i = 0; i < pushes; ++i) body.push_back(0x16);         // ldc.i4.0
    for (int i = 1; i < pushes; ++i) body.push_back(0x58);         // add
    for (const uint8_t b : {0x7D, 1, 0, 0, 0, 0x2A}) body.push_back(b);
    DotNet::markBorrowedLoads(body.data(), static_cast<int>(body.size()));
    const int instructions = 2 * pushes;  // pushes, adds and the stfld after the load
    EXPECT_EQ(body[0], instructions <= DotNet::kBorrowWindow ? 0xF9 : 0x06) << pushes;
  }
}

// A lent object takes the plain-field path, the table-driven one (object
// and string fields) and ldfld; the object's count ends where it began, and
// a local that holds null when the load runs is copied as ldloc copies it.
TEST(BorrowedLoads, LentObjectsReadAndWriteFieldsAndLeaveTheirCountAsItWas) {
  Program p("Borrowed");
  const int count = p.w.addFieldRef("kwtestCounter._count");
  const int name = p.w.addFieldRef("kwtestCounter._name");
  const int next = p.w.addFieldRef("kwtestCounter._next");
  const uint32_t label = p.w.stringToken("label");
  const Hgl::TypeTriple counterType = p.w.classType("kwtestCounter");
  // c = arg0; c._count += 5; c._next = arg1; c._name = "label";
  // c._count = c._count * 3 - c._count; return c._count.
  IlBuilder il(true);
  il.op(Op::Ldarg0).op(Op::Stloc0);
  il.op(Op::Ldloc0).op(Op::Dup).op(Op::Ldfld, count).op(Op::LdcI4_5).op(Op::Add).op(Op::Stfld, count);  // at 2
  il.op(Op::Ldloc0).op(Op::Ldarg1).op(Op::Stfld, next);                                                    // at 16
  il.op(Op::Ldloc0).op(Op::Ldstr, static_cast<int32_t>(label)).op(Op::Stfld, name);                        // at 23
  il.op(Op::Ldloc0).op(Op::Ldloc0).op(Op::Ldfld, count).op(Op::LdcI4_3).op(Op::Mul);                      // at 34
  il.op(Op::Ldloc0).op(Op::Ldfld, count).op(Op::Sub).op(Op::Stfld, count);
  il.op(Op::Ldloc0).op(Op::Ldfld, count).ret();
  const int update = p.addStatic("Update", {counterType, counterType}, t(Hgl::kI4), il, {counterType});
  // The same run on a null local: stfld on null takes no write.
  IlBuilder none(true);
  none.op(Op::Ldnull).op(Op::Stloc0).op(Op::Ldloc0).op(Op::LdcI4_1).op(Op::Stfld, count).op(Op::LdcI4, 7).ret();
  const int onNull = p.addStatic("OnNull", {}, t(Hgl::kI4), none, {counterType});
  ASSERT_TRUE(p.load());

  const uint8_t* body = p.definition(update)->getFirstByte();
  for (const int at : {2, 16, 23, 34}) EXPECT_EQ(body[at], 0xF9) << "ldloc.0 at " << at << " lends";
  EXPECT_EQ(body[35], 0x06) << "paired with ldfld";

  auto counter = makeCounter(1);
  auto other = makeCounter(0);
  const RunResult r = p.run(update, {objectValue(counter.get()), objectValue(other.get())});
  EXPECT_EQ(r.fault, nullptr);
  EXPECT_EQ(r.value.getInt(), 12);
  EXPECT_EQ(counter->_count, 12);
  EXPECT_STREQ(counter->_name.c_str(), "label");
  EXPECT_EQ(counter->_next, other.get());
  EXPECT_EQ(counter->getRefCount(), 1u) << "the lent copies took and dropped nothing";
  EXPECT_EQ(other->getRefCount(), 2u) << "the field holds its reference";
  Core::kwObjectReleaseAndClear(counter->_next);
  EXPECT_EQ(other->getRefCount(), 1u);

  const RunResult n = p.run(onNull);
  EXPECT_EQ(n.fault, nullptr);
  EXPECT_EQ(n.value.getInt(), 7);
}

}  // namespace
}  // namespace kwtest
