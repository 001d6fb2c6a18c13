#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

// The IL assembler of the library writer: method bodies in the opcode
// encoding the script interpreter reads (ECMA-335 Partition III, with the
// interpreter's four-byte index operands on the 0xFE argument and local
// forms).
//
// Every supported opcode has an entry in the table below; branches take
// labels and are fixed up when the body is built (a short branch whose
// target lies beyond -128..127 makes the build fail). Raw bytes put any
// sequence into the body (break bytes, unsupported or private opcodes, bad
// operands): they do not take part in the stack computation.
//
// maxStack() follows every path from the first byte and gives the largest
// evaluation-stack height any instruction reaches; calls count the
// arguments and result their builder call gave.

namespace Hgl {

// X(name, text, code, operand, pops, pushes); codes above 0xFF are the
// two-byte forms 0xFE xx. Pops or pushes of -1 are given per call (calls,
// ret).
#define HGL_OPCODES(X)                                   \
  X(Nop, "nop", 0x00, kNone, 0, 0)                       \
  X(Break, "break", 0x01, kNone, 0, 0)                   \
  X(Ldarg0, "ldarg.0", 0x02, kNone, 0, 1)                \
  X(Ldarg1, "ldarg.1", 0x03, kNone, 0, 1)                \
  X(Ldarg2, "ldarg.2", 0x04, kNone, 0, 1)                \
  X(Ldarg3, "ldarg.3", 0x05, kNone, 0, 1)                \
  X(Ldloc0, "ldloc.0", 0x06, kNone, 0, 1)                \
  X(Ldloc1, "ldloc.1", 0x07, kNone, 0, 1)                \
  X(Ldloc2, "ldloc.2", 0x08, kNone, 0, 1)                \
  X(Ldloc3, "ldloc.3", 0x09, kNone, 0, 1)                \
  X(Stloc0, "stloc.0", 0x0A, kNone, 1, 0)                \
  X(Stloc1, "stloc.1", 0x0B, kNone, 1, 0)                \
  X(Stloc2, "stloc.2", 0x0C, kNone, 1, 0)                \
  X(Stloc3, "stloc.3", 0x0D, kNone, 1, 0)                \
  X(LdargS, "ldarg.s", 0x0E, kIndex8, 0, 1)              \
  X(LdargaS, "ldarga.s", 0x0F, kIndex8, 0, 1)            \
  X(StargS, "starg.s", 0x10, kIndex8, 1, 0)              \
  X(LdlocS, "ldloc.s", 0x11, kIndex8, 0, 1)              \
  X(LdlocaS, "ldloca.s", 0x12, kIndex8, 0, 1)            \
  X(StlocS, "stloc.s", 0x13, kIndex8, 1, 0)              \
  X(Ldnull, "ldnull", 0x14, kNone, 0, 1)                 \
  X(LdcI4M1, "ldc.i4.m1", 0x15, kNone, 0, 1)             \
  X(LdcI4_0, "ldc.i4.0", 0x16, kNone, 0, 1)              \
  X(LdcI4_1, "ldc.i4.1", 0x17, kNone, 0, 1)              \
  X(LdcI4_2, "ldc.i4.2", 0x18, kNone, 0, 1)              \
  X(LdcI4_3, "ldc.i4.3", 0x19, kNone, 0, 1)              \
  X(LdcI4_4, "ldc.i4.4", 0x1A, kNone, 0, 1)              \
  X(LdcI4_5, "ldc.i4.5", 0x1B, kNone, 0, 1)              \
  X(LdcI4_6, "ldc.i4.6", 0x1C, kNone, 0, 1)              \
  X(LdcI4_7, "ldc.i4.7", 0x1D, kNone, 0, 1)              \
  X(LdcI4_8, "ldc.i4.8", 0x1E, kNone, 0, 1)              \
  X(LdcI4S, "ldc.i4.s", 0x1F, kInt8, 0, 1)               \
  X(LdcI4, "ldc.i4", 0x20, kInt32, 0, 1)                 \
  X(LdcR4, "ldc.r4", 0x22, kFloat32, 0, 1)               \
  X(Dup, "dup", 0x25, kNone, 1, 2)                       \
  X(Pop, "pop", 0x26, kNone, 1, 0)                       \
  X(Call, "call", 0x28, kToken, -1, -1)                  \
  X(Ret, "ret", 0x2A, kNone, -1, 0)                      \
  X(BrS, "br.s", 0x2B, kBranch8, 0, 0)                   \
  X(BrfalseS, "brfalse.s", 0x2C, kBranch8, 1, 0)         \
  X(BrtrueS, "brtrue.s", 0x2D, kBranch8, 1, 0)           \
  X(BeqS, "beq.s", 0x2E, kBranch8, 2, 0)                 \
  X(BgeS, "bge.s", 0x2F, kBranch8, 2, 0)                 \
  X(BgtS, "bgt.s", 0x30, kBranch8, 2, 0)                 \
  X(BleS, "ble.s", 0x31, kBranch8, 2, 0)                 \
  X(BltS, "blt.s", 0x32, kBranch8, 2, 0)                 \
  X(BneUnS, "bne.un.s", 0x33, kBranch8, 2, 0)            \
  X(BgeUnS, "bge.un.s", 0x34, kBranch8, 2, 0)            \
  X(BgtUnS, "bgt.un.s", 0x35, kBranch8, 2, 0)            \
  X(BleUnS, "ble.un.s", 0x36, kBranch8, 2, 0)            \
  X(BltUnS, "blt.un.s", 0x37, kBranch8, 2, 0)            \
  X(Br, "br", 0x38, kBranch32, 0, 0)                     \
  X(Brfalse, "brfalse", 0x39, kBranch32, 1, 0)           \
  X(Brtrue, "brtrue", 0x3A, kBranch32, 1, 0)             \
  X(Beq, "beq", 0x3B, kBranch32, 2, 0)                   \
  X(Bge, "bge", 0x3C, kBranch32, 2, 0)                   \
  X(Bgt, "bgt", 0x3D, kBranch32, 2, 0)                   \
  X(Ble, "ble", 0x3E, kBranch32, 2, 0)                   \
  X(Blt, "blt", 0x3F, kBranch32, 2, 0)                   \
  X(BneUn, "bne.un", 0x40, kBranch32, 2, 0)              \
  X(BgeUn, "bge.un", 0x41, kBranch32, 2, 0)              \
  X(BgtUn, "bgt.un", 0x42, kBranch32, 2, 0)              \
  X(BleUn, "ble.un", 0x43, kBranch32, 2, 0)              \
  X(BltUn, "blt.un", 0x44, kBranch32, 2, 0)              \
  X(Switch, "switch", 0x45, kSwitch, 1, 0)               \
  X(LdindI1, "ldind.i1", 0x46, kNone, 1, 1)              \
  X(LdindU1, "ldind.u1", 0x47, kNone, 1, 1)              \
  X(LdindI2, "ldind.i2", 0x48, kNone, 1, 1)              \
  X(LdindU2, "ldind.u2", 0x49, kNone, 1, 1)              \
  X(LdindI4, "ldind.i4", 0x4A, kNone, 1, 1)              \
  X(LdindU4, "ldind.u4", 0x4B, kNone, 1, 1)              \
  X(LdindI, "ldind.i", 0x4D, kNone, 1, 1)                \
  X(LdindR4, "ldind.r4", 0x4E, kNone, 1, 1)              \
  X(LdindRef, "ldind.ref", 0x50, kNone, 1, 1)            \
  X(StindRef, "stind.ref", 0x51, kNone, 2, 0)            \
  X(StindI1, "stind.i1", 0x52, kNone, 2, 0)              \
  X(StindI2, "stind.i2", 0x53, kNone, 2, 0)              \
  X(StindI4, "stind.i4", 0x54, kNone, 2, 0)              \
  X(StindR4, "stind.r4", 0x56, kNone, 2, 0)              \
  X(Add, "add", 0x58, kNone, 2, 1)                       \
  X(Sub, "sub", 0x59, kNone, 2, 1)                       \
  X(Mul, "mul", 0x5A, kNone, 2, 1)                       \
  X(Div, "div", 0x5B, kNone, 2, 1)                       \
  X(DivUn, "div.un", 0x5C, kNone, 2, 1)                  \
  X(Rem, "rem", 0x5D, kNone, 2, 1)                       \
  X(RemUn, "rem.un", 0x5E, kNone, 2, 1)                  \
  X(And, "and", 0x5F, kNone, 2, 1)                       \
  X(Or, "or", 0x60, kNone, 2, 1)                         \
  X(Xor, "xor", 0x61, kNone, 2, 1)                       \
  X(Shl, "shl", 0x62, kNone, 2, 1)                       \
  X(Shr, "shr", 0x63, kNone, 2, 1)                       \
  X(ShrUn, "shr.un", 0x64, kNone, 2, 1)                  \
  X(Neg, "neg", 0x65, kNone, 1, 1)                       \
  X(Not, "not", 0x66, kNone, 1, 1)                       \
  X(ConvI1, "conv.i1", 0x67, kNone, 1, 1)                \
  X(ConvI2, "conv.i2", 0x68, kNone, 1, 1)                \
  X(ConvI4, "conv.i4", 0x69, kNone, 1, 1)                \
  X(ConvR4, "conv.r4", 0x6B, kNone, 1, 1)                \
  X(ConvU4, "conv.u4", 0x6D, kNone, 1, 1)                \
  X(Callvirt, "callvirt", 0x6F, kToken, -1, -1)          \
  X(Ldstr, "ldstr", 0x72, kToken, 0, 1)                  \
  X(Newobj, "newobj", 0x73, kToken, -1, -1)              \
  X(Castclass, "castclass", 0x74, kToken, 1, 1)          \
  X(Isinst, "isinst", 0x75, kToken, 1, 1)                \
  X(Ldfld, "ldfld", 0x7B, kToken, 1, 1)                  \
  X(Ldflda, "ldflda", 0x7C, kToken, 1, 1)                \
  X(Stfld, "stfld", 0x7D, kToken, 2, 0)                  \
  X(Ldsfld, "ldsfld", 0x7E, kToken, 0, 1)                \
  X(Ldsflda, "ldsflda", 0x7F, kToken, 0, 1)              \
  X(Stsfld, "stsfld", 0x80, kToken, 1, 0)                \
  X(Box, "box", 0x8C, kToken, 1, 1)                      \
  X(Newarr, "newarr", 0x8D, kToken, 1, 1)                \
  X(Ldlen, "ldlen", 0x8E, kNone, 1, 1)                   \
  X(Ldelema, "ldelema", 0x8F, kToken, 2, 1)              \
  X(LdelemI1, "ldelem.i1", 0x90, kNone, 2, 1)            \
  X(LdelemU1, "ldelem.u1", 0x91, kNone, 2, 1)            \
  X(LdelemI2, "ldelem.i2", 0x92, kNone, 2, 1)            \
  X(LdelemU2, "ldelem.u2", 0x93, kNone, 2, 1)            \
  X(LdelemI4, "ldelem.i4", 0x94, kNone, 2, 1)            \
  X(LdelemU4, "ldelem.u4", 0x95, kNone, 2, 1)            \
  X(LdelemI, "ldelem.i", 0x97, kNone, 2, 1)              \
  X(LdelemR4, "ldelem.r4", 0x98, kNone, 2, 1)            \
  X(LdelemRef, "ldelem.ref", 0x9A, kNone, 2, 1)          \
  X(StelemI, "stelem.i", 0x9B, kNone, 3, 0)              \
  X(StelemI1, "stelem.i1", 0x9C, kNone, 3, 0)            \
  X(StelemI2, "stelem.i2", 0x9D, kNone, 3, 0)            \
  X(StelemI4, "stelem.i4", 0x9E, kNone, 3, 0)            \
  X(StelemR4, "stelem.r4", 0xA0, kNone, 3, 0)            \
  X(StelemRef, "stelem.ref", 0xA2, kNone, 3, 0)          \
  X(UnboxAny, "unbox.any", 0xA5, kToken, 1, 1)           \
  X(Ldtoken, "ldtoken", 0xD0, kToken, 0, 1)              \
  X(ConvU2, "conv.u2", 0xD1, kNone, 1, 1)                \
  X(ConvU1, "conv.u1", 0xD2, kNone, 1, 1)                \
  X(MulOvfUn, "mul.ovf.un", 0xD9, kNone, 2, 1)           \
  X(Leave, "leave", 0xDD, kBranch32, 0, 0)               \
  X(LeaveS, "leave.s", 0xDE, kBranch8, 0, 0)             \
  X(StindI, "stind.i", 0xDF, kNone, 2, 0)                \
  X(Ceq, "ceq", 0xFE01, kNone, 2, 1)                     \
  X(Cgt, "cgt", 0xFE02, kNone, 2, 1)                     \
  X(CgtUn, "cgt.un", 0xFE03, kNone, 2, 1)                \
  X(Clt, "clt", 0xFE04, kNone, 2, 1)                     \
  X(CltUn, "clt.un", 0xFE05, kNone, 2, 1)                \
  X(Ldftn, "ldftn", 0xFE06, kToken, 0, 1)                \
  X(Ldvirtftn, "ldvirtftn", 0xFE07, kToken, 1, 1)        \
  X(Ldarg, "ldarg", 0xFE09, kIndex32, 0, 1)              \
  X(Ldarga, "ldarga", 0xFE0A, kIndex32, 0, 1)            \
  X(Starg, "starg", 0xFE0B, kIndex32, 1, 0)              \
  X(Ldloc, "ldloc", 0xFE0C, kIndex32, 0, 1)              \
  X(Stloc, "stloc", 0xFE0E, kIndex32, 1, 0)              \
  X(Constrained, "constrained.", 0xFE16, kToken, 0, 0)

enum class Op : uint16_t {
#define HGL_OPCODE_ENUM(name, text, code, operand, pops, pushes) name = code,
  HGL_OPCODES(HGL_OPCODE_ENUM)
#undef HGL_OPCODE_ENUM
};

enum class Operand : uint8_t { kNone, kInt8, kInt32, kFloat32, kIndex8, kIndex32, kToken, kBranch8, kBranch32, kSwitch };

struct OpInfo {
  Op op;
  const char* text;
  Operand operand;
  int pops;
  int pushes;
};

// The table entry of an opcode; every supported one has one.
const OpInfo& opInfo(Op op);
// Every supported opcode, in table order.
const std::vector<OpInfo>& allOps();

class IlBuilder {
 public:
  struct Label {
    int id = -1;
  };

  // returnsValue: what ret pops (1 for a method with a result).
  explicit IlBuilder(bool returnsValue = false) : _returnsValue(returnsValue) {}

  Label newLabel();
  // Places the label at the next instruction.
  IlBuilder& mark(Label label);

  // An opcode without operand, or with the one operand its format needs.
  IlBuilder& op(Op code);
  IlBuilder& op(Op code, int32_t value);  // int8, int32, index and token operands
  IlBuilder& opFloat(Op code, float value);
  IlBuilder& branch(Op code, Label target);
  IlBuilder& switchTable(const std::vector<Label>& targets);
  // call, callvirt and newobj: arguments popped (`this` included for call
  // and callvirt; newobj pops the constructor's arguments without `this`)
  // and whether a value is pushed.
  IlBuilder& call(Op code, uint32_t token, int arguments, bool pushesValue);
  // Bytes as they stand, outside the stack computation.
  IlBuilder& raw(std::initializer_list<uint8_t> bytes);
  IlBuilder& raw(const std::vector<uint8_t>& bytes);

  // Common shapes.
  IlBuilder& ldcI4(int32_t value);  // the shortest form
  IlBuilder& ret() { return op(Op::Ret); }

  // The body with every branch fixed up; empty with error() set when a
  // label is unplaced or a short branch does not reach.
  std::vector<uint8_t> bytes() const;
  const std::string& error() const { return _error; }
  // The largest stack height over every path (-1 when the stack would go
  // below zero, which no valid body does).
  int maxStack() const;

 private:
  struct Instruction {
    const OpInfo* info = nullptr;  // null for raw bytes
    int32_t value = 0;
    float floatValue = 0.0f;
    int label = -1;
    std::vector<int> labels;  // switch
    std::vector<uint8_t> rawBytes;
    int pops = 0;
    int pushes = 0;
  };
  int add(Instruction instruction);

  bool _returnsValue;
  std::vector<Instruction> _code;
  std::vector<int> _labelAt;  // label id -> instruction index (-1 unplaced)
  mutable std::string _error;
};

}  // namespace Hgl
