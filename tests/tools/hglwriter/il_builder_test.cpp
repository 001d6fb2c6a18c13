/*
 * Checks the IL builder by feeding instructions to a fresh IlBuilder for each case and comparing
 * the bytes, error text or stack depth it gives back. The opcode walk runs over the builder's own
 * table, with operandBytes as a separate statement of how long each operand is; the other tests
 * compare against results worked out by hand. A branch or switch may name a label before mark()
 * places it, so bytes() is read only once the code is complete.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <vector>

#include "tools/hglwriter/il_builder.h"

namespace Hgl {
namespace {

using Bytes = std::vector<uint8_t>;

// Length of what follows the opcode. Kinds not listed count as four bytes, so a new kind of
// another width needs its own case here or the size check in the opcode walk fails.
int operandBytes(Operand operand) {
  switch (operand) {
    case Operand::kNone:
      return 0;
    case Operand::kInt8:
    case Operand::kIndex8:
    case Operand::kBranch8:
      return 1;
    case Operand::kSwitch:
      return 8;  // a count of one and one offset
    default:
      return 4;
  }
}

// The supported set: 137 one-byte and 13 two-byte opcodes, each encoded
// with its code and the operand its format calls for.
TEST(IlBuilder, EverySupportedOpcodeEncodes) {
  ASSERT_EQ(allOps().size(), 150u);
  std::set<uint16_t> codes;
  int twoByte = 0;
  for (const OpInfo& info : allOps()) {
    SCOPED_TRACE(info.text);
    const uint16_t code = static_cast<uint16_t>(info.op);
    EXPECT_TRUE(codes.insert(code).second) << "codes are distinct";
    // Compares addresses, so the loop has to hold each entry by reference: a copy would never
    // match.
    EXPECT_EQ(&opInfo(info.op), &info);
    IlBuilder il;
    // Made for every opcode, though only branches and switches use it. Marked right after the
    // instruction, it gives an offset of 0, which even a short branch can reach.
    IlBuilder::Label label = il.newLabel();
    if (info.operand == Operand::kBranch8 || info.operand == Operand::kBranch32) {
      il.branch(info.op, label);
    } else if (info.operand == Operand::kSwitch) {
      il.switchTable({label});
    } else if (info.operand == Operand::kFloat32) {
      il.opFloat(info.op, 2.0f);
    } else if (info.op == Op::Call || info.op == Op::Callvirt || info.op == Op::Newobj) {
      il.call(info.op, 0x12345678u, 0, false);
    } else {
      il.op(info.op, 0x12345678);
    }
    il.mark(label);
    // Built before error() is read, so that a failure found while building shows up there too.
    const Bytes bytes = il.bytes();
    ASSERT_TRUE(il.error().empty()) << il.error();
    const int prefix = code > 0xFF ? 2 : 1;
    if (prefix == 2) {
      ++twoByte;
      EXPECT_EQ(bytes[0], 0xFE);
    }
    // The low byte of the code comes last in either form: Ldarg encodes as FE 09, so its 09 is at
    // index 1.
    EXPECT_EQ(bytes[prefix - 1], code & 0xFF);
    ASSERT_EQ(static_cast<int>(bytes.size()), prefix + operandBytes(info.operand));
    // Only these kinds carry 0x12345678 whole. One-byte operands are given the same value but are
    // checked for length alone.
    if (info.operand == Operand::kToken || info.operand == Operand::kInt32 || info.operand == Operand::kIndex32) {
      EXPECT_EQ(Bytes(bytes.begin() + prefix, bytes.end()), (Bytes{0x78, 0x56, 0x34, 0x12})) << "little-endian";
    }
  }
  EXPECT_EQ(twoByte, 13);
}

TEST(IlBuilder, OperandsTakeTheirEncodedForms) {
  struct Case {
    std::function<void(IlBuilder&)> emit;
    Bytes bytes;
  };
  // op() keeps the form it is told to use, while ldcI4() picks the shortest: -1 and 8 fit in the
  // opcode itself, 9 takes a signed byte, and 200 is past 127 and takes four bytes. Ldarg's 300 is
  // 0x12C, stored low byte first.
  const Case cases[] = {
      {[](IlBuilder& il) { il.op(Op::LdcI4, -5); }, {0x20, 0xFB, 0xFF, 0xFF, 0xFF}},
      {[](IlBuilder& il) { il.op(Op::LdcI4S, -2); }, {0x1F, 0xFE}},
      {[](IlBuilder& il) { il.opFloat(Op::LdcR4, 1.0f); }, {0x22, 0x00, 0x00, 0x80, 0x3F}},
      {[](IlBuilder& il) { il.op(Op::Ldarg, 300); }, {0xFE, 0x09, 0x2C, 0x01, 0x00, 0x00}},
      {[](IlBuilder& il) { il.op(Op::StlocS, 7); }, {0x13, 0x07}},
      {[](IlBuilder& il) { il.ldcI4(-1); }, {0x15}},
      {[](IlBuilder& il) { il.ldcI4(8); }, {0x1E}},
      {[](IlBuilder& il) { il.ldcI4(9); }, {0x1F, 0x09}},
      {[](IlBuilder& il) { il.ldcI4(200); }, {0x20, 0xC8, 0x00, 0x00, 0x00}},
      {[](IlBuilder& il) { il.op(Op::Ldstr, 0x70000010); }, {0x72, 0x10, 0x00, 0x00, 0x70}},
      {[](IlBuilder& il) { il.raw({0x01, 0xF0, 0x21}); }, {0x01, 0xF0, 0x21}},
  };
  for (const Case& c : cases) {
    IlBuilder il;
    c.emit(il);
    EXPECT_EQ(il.bytes(), c.bytes);
  }
}

// Branch offsets count from the end of the branch; short branches fail to
// build when the target is out of their reach.
TEST(IlBuilder, BranchesAndSwitchTablesAreFixedUp) {
  IlBuilder forward;
  IlBuilder::Label ahead = forward.newLabel();
  // The branch ends at 2 and the label is at 3, so the offset is 1.
  forward.branch(Op::BrS, ahead).op(Op::Nop).mark(ahead).ret();
  EXPECT_EQ(forward.bytes(), (Bytes{0x2B, 0x01, 0x00, 0x2A}));

  IlBuilder backward;
  IlBuilder::Label top = backward.newLabel();
  // The branch ends at 3 and the label is at 0: -3, or 0xFD as a signed byte.
  backward.mark(top).op(Op::Nop).branch(Op::BrS, top);
  EXPECT_EQ(backward.bytes(), (Bytes{0x00, 0x2B, 0xFD}));

  IlBuilder far;
  IlBuilder::Label end = far.newLabel();
  // The long form takes 5 bytes, so the label lands at 205 and the offset is 200, more than a
  // signed byte holds.
  far.branch(Op::Br, end);
  for (int i = 0; i < 200; ++i) far.op(Op::Nop);
  far.mark(end).ret();
  const Bytes farBytes = far.bytes();
  EXPECT_EQ(Bytes(farBytes.begin(), farBytes.begin() + 5), (Bytes{0x38, 200, 0x00, 0x00, 0x00}));

  IlBuilder tooFar;
  IlBuilder::Label beyond = tooFar.newLabel();
  tooFar.branch(Op::BrtrueS, beyond);
  // One more than the 127 a short branch can reach forward; the build then gives no bytes and sets
  // the error.
  for (int i = 0; i < 128; ++i) tooFar.op(Op::Nop);
  tooFar.mark(beyond).ret();
  EXPECT_TRUE(tooFar.bytes().empty());
  EXPECT_FALSE(tooFar.error().empty());

  IlBuilder unplaced;
  // This label is never marked, so there is no offset to write and the result is empty.
  unplaced.branch(Op::Br, unplaced.newLabel());
  EXPECT_TRUE(unplaced.bytes().empty());

  IlBuilder table(true);
  IlBuilder::Label zero = table.newLabel();
  IlBuilder::Label one = table.newLabel();
  table.op(Op::Ldarg0).switchTable({zero, one}).op(Op::LdcI4M1).ret();
  table.mark(zero).op(Op::LdcI4_0).ret();
  table.mark(one).op(Op::LdcI4_1).ret();
  // switch at 1: 1 + 4 + 8 bytes, so offsets count from 14; the fall-through
  // is 2 bytes, zero at 16, one at 18.
  EXPECT_EQ(table.bytes(), (Bytes{0x02, 0x45, 0x02, 0, 0, 0, 0x02, 0, 0, 0, 0x04, 0, 0, 0, 0x15, 0x2A, 0x16, 0x2A,
                                  0x17, 0x2A}));
}

TEST(IlBuilder, MaxStackFollowsEveryPath) {
  struct Case {
    const char* what;
    std::function<void(IlBuilder&)> emit;
    int stack;
  };
  const Case cases[] = {
      {"a diamond",
       [](IlBuilder& il) {
         IlBuilder::Label other = il.newLabel();
         IlBuilder::Label join = il.newLabel();
         il.op(Op::Ldarg0).branch(Op::Brtrue, other);
         // Three pushes set the peak; the two adds bring the depth back to 1, the same depth the
         // other path brings to the join.
         il.ldcI4(1).ldcI4(2).ldcI4(3).op(Op::Add).op(Op::Add).branch(Op::Br, join);
         il.mark(other).ldcI4(4);
         il.mark(join).ret();
       },
       3},
      {"calls take their arguments and give their result",
       [](IlBuilder& il) {
         // The call turns three values into one and Dup makes two, which Newobj consumes. Were
         // arguments not taken off, the peak would pass 3.
         il.ldcI4(1).ldcI4(2).ldcI4(3).call(Op::Call, 0, 3, true);
         il.op(Op::Dup).call(Op::Newobj, 0, 2, true).ret();
       },
       3},
      {"leave empties the stack",
       [](IlBuilder& il) {
         IlBuilder::Label out = il.newLabel();
         // Two values are dropped here, so the push after the label reaches 1; if they were kept
         // it would reach 3.
         il.ldcI4(1).ldcI4(2).branch(Op::Leave, out);
         il.mark(out).ldcI4(5).ret();
       },
       2},
      {"raw bytes take no part", [](IlBuilder& il) { il.raw({0x14, 0x14, 0x14}).ldcI4(1).ret(); }, 1},
      {"an underflow", [](IlBuilder& il) { il.op(Op::Pop).ret(); }, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IlBuilder il(true);
    c.emit(il);
    // An underflow is reported as -1 in place of a depth.
    EXPECT_EQ(il.maxStack(), c.stack);
  }
}

}  // namespace
}  // namespace Hgl
