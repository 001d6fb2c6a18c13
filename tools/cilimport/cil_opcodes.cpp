/*
 * Turns the one or two bytes of a CIL instruction's opcode into a description: its code, its name,
 * the kind of operand that follows it, and whether the importer accepts it or on what ground it
 * refuses it. One macro list holds the rows, and expanding it inside a constructor fills two
 * arrays of 256 entries, one for plain opcodes and one for those behind the 0xFE prefix byte. The
 * arrays are built on the first lookup and only read afterwards, so a lookup is a single array
 * index. A second function turns the refusal of a row into words for a message.
 */
#include "tools/cilimport/cil_opcodes.h"

#include <array>

namespace Cil {

namespace {

// X(code, name, operand, refusal)
#define CIL_OPCODES(X)                                  \
  X(0x00, "nop", kNone, kSupported)                     \
  X(0x01, "break", kNone, kSupported)                   \
  X(0x02, "ldarg.0", kNone, kSupported)                 \
  X(0x03, "ldarg.1", kNone, kSupported)                 \
  X(0x04, "ldarg.2", kNone, kSupported)                 \
  X(0x05, "ldarg.3", kNone, kSupported)                 \
  X(0x06, "ldloc.0", kNone, kSupported)                 \
  X(0x07, "ldloc.1", kNone, kSupported)                 \
  X(0x08, "ldloc.2", kNone, kSupported)                 \
  X(0x09, "ldloc.3", kNone, kSupported)                 \
  X(0x0A, "stloc.0", kNone, kSupported)                 \
  X(0x0B, "stloc.1", kNone, kSupported)                 \
  X(0x0C, "stloc.2", kNone, kSupported)                 \
  X(0x0D, "stloc.3", kNone, kSupported)                 \
  X(0x0E, "ldarg.s", kUInt8, kSupported)                \
  X(0x0F, "ldarga.s", kUInt8, kSupported)               \
  X(0x10, "starg.s", kUInt8, kSupported)                \
  X(0x11, "ldloc.s", kUInt8, kSupported)                \
  X(0x12, "ldloca.s", kUInt8, kSupported)               \
  X(0x13, "stloc.s", kUInt8, kSupported)                \
  X(0x14, "ldnull", kNone, kSupported)                  \
  X(0x15, "ldc.i4.m1", kNone, kSupported)               \
  X(0x16, "ldc.i4.0", kNone, kSupported)                \
  X(0x17, "ldc.i4.1", kNone, kSupported)                \
  X(0x18, "ldc.i4.2", kNone, kSupported)                \
  X(0x19, "ldc.i4.3", kNone, kSupported)                \
  X(0x1A, "ldc.i4.4", kNone, kSupported)                \
  X(0x1B, "ldc.i4.5", kNone, kSupported)                \
  X(0x1C, "ldc.i4.6", kNone, kSupported)                \
  X(0x1D, "ldc.i4.7", kNone, kSupported)                \
  X(0x1E, "ldc.i4.8", kNone, kSupported)                \
  X(0x1F, "ldc.i4.s", kInt8, kSupported)                \
  X(0x20, "ldc.i4", kInt32, kSupported)                 \
  X(0x21, "ldc.i8", kInt64, kInt64)                     \
  X(0x22, "ldc.r4", kFloat32, kSupported)               \
  X(0x23, "ldc.r8", kFloat64, kDouble)                  \
  X(0x25, "dup", kNone, kSupported)                     \
  X(0x26, "pop", kNone, kSupported)                     \
  X(0x27, "jmp", kToken, kIndirectCall)                 \
  X(0x28, "call", kToken, kSupported)                   \
  X(0x29, "calli", kToken, kIndirectCall)               \
  X(0x2A, "ret", kNone, kSupported)                     \
  X(0x2B, "br.s", kBranch8, kSupported)                 \
  X(0x2C, "brfalse.s", kBranch8, kSupported)            \
  X(0x2D, "brtrue.s", kBranch8, kSupported)             \
  X(0x2E, "beq.s", kBranch8, kSupported)                \
  X(0x2F, "bge.s", kBranch8, kSupported)                \
  X(0x30, "bgt.s", kBranch8, kSupported)                \
  X(0x31, "ble.s", kBranch8, kSupported)                \
  X(0x32, "blt.s", kBranch8, kSupported)                \
  X(0x33, "bne.un.s", kBranch8, kSupported)             \
  X(0x34, "bge.un.s", kBranch8, kSupported)             \
  X(0x35, "bgt.un.s", kBranch8, kSupported)             \
  X(0x36, "ble.un.s", kBranch8, kSupported)             \
  X(0x37, "blt.un.s", kBranch8, kSupported)             \
  X(0x38, "br", kBranch32, kSupported)                  \
  X(0x39, "brfalse", kBranch32, kSupported)             \
  X(0x3A, "brtrue", kBranch32, kSupported)              \
  X(0x3B, "beq", kBranch32, kSupported)                 \
  X(0x3C, "bge", kBranch32, kSupported)                 \
  X(0x3D, "bgt", kBranch32, kSupported)                 \
  X(0x3E, "ble", kBranch32, kSupported)                 \
  X(0x3F, "blt", kBranch32, kSupported)                 \
  X(0x40, "bne.un", kBranch32, kSupported)              \
  X(0x41, "bge.un", kBranch32, kSupported)              \
  X(0x42, "bgt.un", kBranch32, kSupported)              \
  X(0x43, "ble.un", kBranch32, kSupported)              \
  X(0x44, "blt.un", kBranch32, kSupported)              \
  X(0x45, "switch", kSwitch, kSupported)                \
  X(0x46, "ldind.i1", kNone, kSupported)                \
  X(0x47, "ldind.u1", kNone, kSupported)                \
  X(0x48, "ldind.i2", kNone, kSupported)                \
  X(0x49, "ldind.u2", kNone, kSupported)                \
  X(0x4A, "ldind.i4", kNone, kSupported)                \
  X(0x4B, "ldind.u4", kNone, kSupported)                \
  X(0x4C, "ldind.i8", kNone, kInt64)                    \
  X(0x4D, "ldind.i", kNone, kSupported)                 \
  X(0x4E, "ldind.r4", kNone, kSupported)                \
  X(0x4F, "ldind.r8", kNone, kDouble)                   \
  X(0x50, "ldind.ref", kNone, kSupported)               \
  X(0x51, "stind.ref", kNone, kSupported)               \
  X(0x52, "stind.i1", kNone, kSupported)                \
  X(0x53, "stind.i2", kNone, kSupported)                \
  X(0x54, "stind.i4", kNone, kSupported)                \
  X(0x55, "stind.i8", kNone, kInt64)                    \
  X(0x56, "stind.r4", kNone, kSupported)                \
  X(0x57, "stind.r8", kNone, kDouble)                   \
  X(0x58, "add", kNone, kSupported)                     \
  X(0x59, "sub", kNone, kSupported)                     \
  X(0x5A, "mul", kNone, kSupported)                     \
  X(0x5B, "div", kNone, kSupported)                     \
  X(0x5C, "div.un", kNone, kSupported)                  \
  X(0x5D, "rem", kNone, kSupported)                     \
  X(0x5E, "rem.un", kNone, kSupported)                  \
  X(0x5F, "and", kNone, kSupported)                     \
  X(0x60, "or", kNone, kSupported)                      \
  X(0x61, "xor", kNone, kSupported)                     \
  X(0x62, "shl", kNone, kSupported)                     \
  X(0x63, "shr", kNone, kSupported)                     \
  X(0x64, "shr.un", kNone, kSupported)                  \
  X(0x65, "neg", kNone, kSupported)                     \
  X(0x66, "not", kNone, kSupported)                     \
  X(0x67, "conv.i1", kNone, kSupported)                 \
  X(0x68, "conv.i2", kNone, kSupported)                 \
  X(0x69, "conv.i4", kNone, kSupported)                 \
  X(0x6A, "conv.i8", kNone, kInt64)                     \
  X(0x6B, "conv.r4", kNone, kSupported)                 \
  X(0x6C, "conv.r8", kNone, kDouble)                    \
  X(0x6D, "conv.u4", kNone, kSupported)                 \
  X(0x6E, "conv.u8", kNone, kInt64)                     \
  X(0x6F, "callvirt", kToken, kSupported)               \
  X(0x70, "cpobj", kToken, kValueType)                  \
  X(0x71, "ldobj", kToken, kValueType)                  \
  X(0x72, "ldstr", kToken, kSupported)                  \
  X(0x73, "newobj", kToken, kSupported)                 \
  X(0x74, "castclass", kToken, kSupported)              \
  X(0x75, "isinst", kToken, kSupported)                 \
  X(0x76, "conv.r.un", kNone, kSupported)               \
  X(0x79, "unbox", kToken, kValueType)                  \
  X(0x7A, "throw", kNone, kException)                   \
  X(0x7B, "ldfld", kToken, kSupported)                  \
  X(0x7C, "ldflda", kToken, kSupported)                 \
  X(0x7D, "stfld", kToken, kSupported)                  \
  X(0x7E, "ldsfld", kToken, kSupported)                 \
  X(0x7F, "ldsflda", kToken, kSupported)                \
  X(0x80, "stsfld", kToken, kSupported)                 \
  X(0x81, "stobj", kToken, kValueType)                  \
  X(0x82, "conv.ovf.i1.un", kNone, kChecked)            \
  X(0x83, "conv.ovf.i2.un", kNone, kChecked)            \
  X(0x84, "conv.ovf.i4.un", kNone, kChecked)            \
  X(0x85, "conv.ovf.i8.un", kNone, kInt64)              \
  X(0x86, "conv.ovf.u1.un", kNone, kChecked)            \
  X(0x87, "conv.ovf.u2.un", kNone, kChecked)            \
  X(0x88, "conv.ovf.u4.un", kNone, kChecked)            \
  X(0x89, "conv.ovf.u8.un", kNone, kInt64)              \
  X(0x8A, "conv.ovf.i.un", kNone, kNativeInt)           \
  X(0x8B, "conv.ovf.u.un", kNone, kNativeInt)           \
  X(0x8C, "box", kToken, kSupported)                    \
  X(0x8D, "newarr", kToken, kSupported)                 \
  X(0x8E, "ldlen", kNone, kSupported)                   \
  X(0x8F, "ldelema", kToken, kSupported)                \
  X(0x90, "ldelem.i1", kNone, kSupported)               \
  X(0x91, "ldelem.u1", kNone, kSupported)               \
  X(0x92, "ldelem.i2", kNone, kSupported)               \
  X(0x93, "ldelem.u2", kNone, kSupported)               \
  X(0x94, "ldelem.i4", kNone, kSupported)               \
  X(0x95, "ldelem.u4", kNone, kSupported)               \
  X(0x96, "ldelem.i8", kNone, kInt64)                   \
  X(0x97, "ldelem.i", kNone, kSupported)                \
  X(0x98, "ldelem.r4", kNone, kSupported)               \
  X(0x99, "ldelem.r8", kNone, kDouble)                  \
  X(0x9A, "ldelem.ref", kNone, kSupported)              \
  X(0x9B, "stelem.i", kNone, kSupported)                \
  X(0x9C, "stelem.i1", kNone, kSupported)               \
  X(0x9D, "stelem.i2", kNone, kSupported)               \
  X(0x9E, "stelem.i4", kNone, kSupported)               \
  X(0x9F, "stelem.i8", kNone, kInt64)                   \
  X(0xA0, "stelem.r4", kNone, kSupported)               \
  X(0xA1, "stelem.r8", kNone, kDouble)                  \
  X(0xA2, "stelem.ref", kNone, kSupported)              \
  X(0xA3, "ldelem", kToken, kValueType)                 \
  X(0xA4, "stelem", kToken, kValueType)                 \
  X(0xA5, "unbox.any", kToken, kSupported)              \
  X(0xB3, "conv.ovf.i1", kNone, kChecked)               \
  X(0xB4, "conv.ovf.u1", kNone, kChecked)               \
  X(0xB5, "conv.ovf.i2", kNone, kChecked)               \
  X(0xB6, "conv.ovf.u2", kNone, kChecked)               \
  X(0xB7, "conv.ovf.i4", kNone, kChecked)               \
  X(0xB8, "conv.ovf.u4", kNone, kChecked)               \
  X(0xB9, "conv.ovf.i8", kNone, kInt64)                 \
  X(0xBA, "conv.ovf.u8", kNone, kInt64)                 \
  X(0xC2, "refanyval", kToken, kTypedReference)         \
  X(0xC3, "ckfinite", kNone, kDouble)                   \
  X(0xC6, "mkrefany", kToken, kTypedReference)          \
  X(0xD0, "ldtoken", kToken, kSupported)                \
  X(0xD1, "conv.u2", kNone, kSupported)                 \
  X(0xD2, "conv.u1", kNone, kSupported)                 \
  X(0xD3, "conv.i", kNone, kNativeInt)                  \
  X(0xD4, "conv.ovf.i", kNone, kNativeInt)              \
  X(0xD5, "conv.ovf.u", kNone, kNativeInt)              \
  X(0xD6, "add.ovf", kNone, kChecked)                   \
  X(0xD7, "add.ovf.un", kNone, kChecked)                \
  X(0xD8, "mul.ovf", kNone, kChecked)                   \
  X(0xD9, "mul.ovf.un", kNone, kChecked)                \
  X(0xDA, "sub.ovf", kNone, kChecked)                   \
  X(0xDB, "sub.ovf.un", kNone, kChecked)                \
  X(0xDC, "endfinally", kNone, kException)              \
  X(0xDD, "leave", kBranch32, kSupported)               \
  X(0xDE, "leave.s", kBranch8, kSupported)              \
  X(0xDF, "stind.i", kNone, kSupported)                 \
  X(0xE0, "conv.u", kNone, kNativeInt)                  \
  X(0xFE00, "arglist", kNone, kTypedReference)          \
  X(0xFE01, "ceq", kNone, kSupported)                   \
  X(0xFE02, "cgt", kNone, kSupported)                   \
  X(0xFE03, "cgt.un", kNone, kSupported)                \
  X(0xFE04, "clt", kNone, kSupported)                   \
  X(0xFE05, "clt.un", kNone, kSupported)                \
  X(0xFE06, "ldftn", kToken, kSupported)                \
  X(0xFE07, "ldvirtftn", kToken, kSupported)            \
  X(0xFE09, "ldarg", kUInt16, kLongIndex)               \
  X(0xFE0A, "ldarga", kUInt16, kLongIndex)              \
  X(0xFE0B, "starg", kUInt16, kLongIndex)               \
  X(0xFE0C, "ldloc", kUInt16, kLongIndex)               \
  X(0xFE0D, "ldloca", kUInt16, kLongIndex)              \
  X(0xFE0E, "stloc", kUInt16, kLongIndex)               \
  X(0xFE0F, "localloc", kNone, kMemory)                 \
  X(0xFE11, "endfilter", kNone, kException)             \
  X(0xFE12, "unaligned.", kUInt8, kPrefix)              \
  X(0xFE13, "volatile.", kNone, kPrefix)                \
  X(0xFE14, "tail.", kNone, kPrefix)                    \
  X(0xFE15, "initobj", kToken, kValueType)              \
  X(0xFE16, "constrained.", kToken, kSupported)         \
  X(0xFE17, "cpblk", kNone, kMemory)                    \
  X(0xFE18, "initblk", kNone, kMemory)                  \
  X(0xFE19, "no.", kUInt8, kPrefix)                     \
  X(0xFE1A, "rethrow", kNone, kException)               \
  X(0xFE1C, "sizeof", kToken, kValueType)               \
  X(0xFE1D, "refanytype", kNone, kTypedReference)       \
  X(0xFE1E, "readonly.", kNone, kPrefix)

// The lookup form of the opcode list, indexed directly by opcode byte. Both arrays span all 256
// byte values, so an index of type uint8_t cannot leave them and lookups need no range check, even
// for bytes read from a malformed body.
struct Tables {
  // Opcodes of one byte, at their own value. The list has gaps, such as 0x24, 0x77 and 0xA6 to
  // 0xB2. Those slots keep the value-initialised OpcodeInfo, so a reader of the table must be able
  // to tell such an entry from a listed one. Slot 0xFE is also left that way, because that byte is
  // the prefix and lookups with it go to the other array.
  std::array<OpcodeInfo, 256> single{};
  // Opcodes of two bytes, at the value of the byte after 0xFE. Gaps such as 0xFE08, 0xFE10 and
  // 0xFE1B stay value-initialised here too.
  std::array<OpcodeInfo, 256> twoByte{};
  // Runs after the braces on the two members have value-initialised every slot, so it only has to
  // write the listed opcodes.
  Tables() {
// Expands one row of the list into one store. The outer braces give each row its own scope, so
// that every expansion can declare its own info. The macro adds the enum names itself, which is
// why a row may say kInt64 twice: for "ldc.i8" the first is the operand kind and the second the
// refusal. The code's size picks the array and its low byte the slot: 0x01 ("break") goes to
// single[0x01], while 0xFE01 ("ceq") is above 0xFF and goes to twoByte[0x01]. The entry itself
// keeps the full code. Two rows with the same code would not be reported; the later one would win.
#define CIL_OPCODE_ENTRY(code, text, operandKind, why)                                          \
  {                                                                                             \
    const OpcodeInfo info{code, text, OperandKind::operandKind, Refusal::why};                  \
    if ((code) > 0xFF) {                                                                        \
      twoByte[(code) & 0xFF] = info;                                                            \
    } else {                                                                                    \
      single[(code) & 0xFF] = info;                                                             \
    }                                                                                           \
  }
    // The rows become plain statements run in list order, so the order of the list matters only if
    // a code appears twice.
    CIL_OPCODES(CIL_OPCODE_ENTRY)
#undef CIL_OPCODE_ENTRY
  }
};

// The single shared instance. A function-local static is built on the first call, so a lookup made
// while other files' globals are still being initialised finds it filled, and the language makes
// that first construction happen once even when threads race for it.
const Tables& tables() {
  static const Tables instance;
  return instance;
}

}  // namespace

// Finds the entry for an opcode from its first two bytes. The result refers into the shared
// tables, so it stays valid for the rest of the program's normal run and need not be copied. An
// unassigned opcode is not signalled separately: the caller gets the value-initialised entry of
// its slot.
const OpcodeInfo& opcodeInfo(uint8_t first, uint8_t second) {
  // The second byte counts only after 0xFE: (0xFE, 0x01) gives "ceq", while (0x01, anything) gives
  // "break". For a one-byte opcode that is the last byte of a body, the caller can therefore pass
  // any value as second instead of reading past the end.
  return first == 0xFE ? tables().twoByte[second] : tables().single[first];
}

// Gives the ground of a refusal as a noun phrase, to be set into a longer sentence. The results
// are string literals, so nobody frees them and they outlive the call.
const char* refusalText(Refusal refusal) {
  // There is no default label, so a compiler that checks switches over enums can point out an
  // enumerator added later without a text.
  switch (refusal) {
    case Refusal::kSupported:
      return "supported";
    // Width is named before overflow checking: conv.ovf.i8 and conv.ovf.u8 carry this ground, not
    // the one for checked arithmetic.
    case Refusal::kInt64:
      return "64-bit integers";
    // Besides the r8 loads, stores and conversions, ckfinite is listed under this ground.
    case Refusal::kDouble:
      return "double-precision numbers";
    // Covers the checked add, sub and mul and the checked conversions to 32 bits or fewer.
    case Refusal::kChecked:
      return "overflow-checked arithmetic";
    // Only the conversions to a native-sized integer, checked or not, have this ground. The
    // indirect and array accesses of that size, such as ldind.i and stelem.i, are marked as
    // supported.
    case Refusal::kNativeInt:
      return "native-sized integers";
    // Stands for throw, rethrow, endfinally and endfilter. The two leave opcodes are marked as
    // supported, since they act as branches.
    case Refusal::kException:
      return "exceptions";
    // Used by the opcodes that copy, initialise, measure or unbox in place a value named by a type
    // token, the token forms of ldelem and stelem included. box and unbox.any are marked as
    // supported.
    case Refusal::kValueType:
      return "value types";
    // jmp shares this ground with calli.
    case Refusal::kIndirectCall:
      return "indirect calls";
    case Refusal::kTypedReference:
      return "typed references and variable argument lists";
    case Refusal::kMemory:
      return "unmanaged memory";
    // constrained. is the one prefix in the list that does not have this ground; it is marked as
    // supported.
    case Refusal::kPrefix:
      return "instruction prefixes";
    // Belongs to the forms of ldarg, ldloc and their kin with a 16-bit index. The short forms hold
    // the index in one byte and so reach 0 to 255; index 256 is the first that needs the long
    // form. The opcode alone decides, so a long form is marked this way even if its index is
    // small.
    case Refusal::kLongIndex:
      return "more than 255 arguments or locals";
  }
  // Reached only by a value that matches no enumerator, for example one made by a cast. The caller
  // then still gets a valid, empty string and not a null pointer.
  return "";
}

}  // namespace Cil
