#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <typeinfo>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/object/meta/meta_field.h"
#include "core/object/meta/meta_object.h"
#include "script/system/system_object.h"
#include "script/vm/dotnet_array.h"
#include "script/vm/dotnet_data.h"
#include "script/vm/field_access.h"
#include "script/vm/library.h"
#include "script/vm/method_call.h"
#include "script/vm/method_definition.h"

// The instruction format of method bodies and the helpers every handler of
// the interpreter uses.
//
// A body is CLI bytecode (ECMA-335 Partition III): one-byte opcodes and
// two-byte opcodes behind the prefix 0xFE. Operands follow the opcode,
// little-endian and unaligned; a branch offset counts from the byte after
// the whole instruction. Differences from ECMA-335:
//   - the 0xFE forms of ldarg, ldarga, starg, ldloc and stloc take a
//     four-byte index (ECMA-335: two);
//   - box of a number or boolean type gives the value that type's kind,
//     everything else it boxes stays as it is; constrained. before a
//     callvirt on a number or boolean type passes the referred value, of
//     that type's kind, as the receiver; unbox.any skips its token;
//     castclass behaves like isinst; ldvirtftn consumes its object and takes the override;
//   - conv.r.un gives a single-precision float (there are no doubles);
//     signed instructions read every integer kind as signed and the .un
//     forms as unsigned, whatever kind the value has;
//   - fourteen private opcodes (0xF0-0xFD) exist only where the interpreter has
//     rewritten an instruction in place (a file that holds one is refused);
//   - an unsupported opcode without operands is passed over; one with
//     operands (which would make the decoder read them as opcodes) ends the
//     thread, and the verifier refuses libraries that hold one.
//
// The two tables below are the one description of every byte: the
// interpreter's dispatch, the verifier and the opcode names are read from
// them.
//
// Columns: X(code, text, handler, operand, pops, pushes, flow)
//   handler  the interpreter's handler (several opcodes share one)
//   operand  what follows the opcode (kNone, constants, indices, branch
//            offsets, tokens by what they index, kBadN: the N operand bytes
//            of an unsupported opcode)
//   pops, pushes  stack effect as this interpreter executes it; -1: given
//            by the call's method, or by the executing method (ret)
//   flow     kNext, kJump (never falls through), kCond (branch or fall
//            through), kSwitch, kReturn, kLeave

namespace DotNet {

// Operand kinds.
enum class Operand : uint8_t {
  kNone,
  kInt8,      // ldc.i4.s
  kInt32,     // ldc.i4
  kFloat32,   // ldc.r4
  kArg8,      // uint8 argument index
  kLoc8,      // uint8 local index
  kArg32,     // uint32 argument index (the 0xFE forms)
  kLoc32,     // uint32 local index (the 0xFE forms)
  kBranch8,   // int8 offset
  kBranch32,  // int32 offset
  kSwitch,    // uint32 count N, then N int32 offsets
  kMethod,    // call token: [31..16 referenced type | 15..1 index | 0 reference table]
  kField,     // index into the library's field references
  kStatic,    // index into the library's static fields
  kType,      // index into the referenced types
  kString,    // ldstr: string-area offset | 0x70000000
  kSkip,      // a token that is not read (box, unbox.any, constrained.)
  kResolved,  // ldfld.resolved: the field-reference index, checked when it was rewritten
  kBad1,      // unsupported opcodes with 1, 2, 4 or 8 operand bytes
  kBad2,
  kBad4,
  kBad8,
};

enum class Flow : uint8_t { kNext, kJump, kCond, kSwitch, kReturn, kLeave };

// clang-format off
#define KW_DOTNET_OPCODES(X)                                                  \
  X(0x00, "nop", Nop, kNone, 0, 0, kNext)                                     \
  X(0x01, "break", Break, kNone, 0, 0, kNext)                                 \
  X(0x02, "ldarg.0", Ldarg0, kNone, 0, 1, kNext)                              \
  X(0x03, "ldarg.1", Ldarg1, kNone, 0, 1, kNext)                              \
  X(0x04, "ldarg.2", Ldarg2, kNone, 0, 1, kNext)                              \
  X(0x05, "ldarg.3", Ldarg3, kNone, 0, 1, kNext)                              \
  X(0x06, "ldloc.0", Ldloc0, kNone, 0, 1, kNext)                              \
  X(0x07, "ldloc.1", Ldloc1, kNone, 0, 1, kNext)                              \
  X(0x08, "ldloc.2", Ldloc2, kNone, 0, 1, kNext)                              \
  X(0x09, "ldloc.3", Ldloc3, kNone, 0, 1, kNext)                              \
  X(0x0A, "stloc.0", Stloc0, kNone, 1, 0, kNext)                              \
  X(0x0B, "stloc.1", Stloc1, kNone, 1, 0, kNext)                              \
  X(0x0C, "stloc.2", Stloc2, kNone, 1, 0, kNext)                              \
  X(0x0D, "stloc.3", Stloc3, kNone, 1, 0, kNext)                              \
  X(0x0E, "ldarg.s", LdargS, kArg8, 0, 1, kNext)                              \
  X(0x0F, "ldarga.s", LdargaS, kArg8, 0, 1, kNext)                            \
  X(0x10, "starg.s", StargS, kArg8, 1, 0, kNext)                              \
  X(0x11, "ldloc.s", LdlocS, kLoc8, 0, 1, kNext)                              \
  X(0x12, "ldloca.s", LdlocaS, kLoc8, 0, 1, kNext)                            \
  X(0x13, "stloc.s", StlocS, kLoc8, 1, 0, kNext)                              \
  X(0x14, "ldnull", Ldnull, kNone, 0, 1, kNext)                               \
  X(0x15, "ldc.i4.m1", LdcM1, kNone, 0, 1, kNext)                             \
  X(0x16, "ldc.i4.0", Ldc0, kNone, 0, 1, kNext)                               \
  X(0x17, "ldc.i4.1", Ldc1, kNone, 0, 1, kNext)                               \
  X(0x18, "ldc.i4.2", Ldc2, kNone, 0, 1, kNext)                               \
  X(0x19, "ldc.i4.3", Ldc3, kNone, 0, 1, kNext)                               \
  X(0x1A, "ldc.i4.4", Ldc4, kNone, 0, 1, kNext)                               \
  X(0x1B, "ldc.i4.5", Ldc5, kNone, 0, 1, kNext)                               \
  X(0x1C, "ldc.i4.6", Ldc6, kNone, 0, 1, kNext)                               \
  X(0x1D, "ldc.i4.7", Ldc7, kNone, 0, 1, kNext)                               \
  X(0x1E, "ldc.i4.8", Ldc8, kNone, 0, 1, kNext)                               \
  X(0x1F, "ldc.i4.s", LdcS, kInt8, 0, 1, kNext)                               \
  X(0x20, "ldc.i4", Ldc, kInt32, 0, 1, kNext)                                 \
  X(0x21, "ldc.i8", BadOperand, kBad8, 0, 0, kNext)                           \
  X(0x22, "ldc.r4", LdcR4, kFloat32, 0, 1, kNext)                             \
  X(0x23, "ldc.r8", BadOperand, kBad8, 0, 0, kNext)                           \
  X(0x24, nullptr, Unsupported, kNone, 0, 0, kNext)                           \
  X(0x25, "dup", Dup, kNone, 1, 2, kNext)                                     \
  X(0x26, "pop", Pop, kNone, 1, 0, kNext)                                     \
  X(0x27, "jmp", BadOperand, kBad4, 0, 0, kNext)                              \
  X(0x28, "call", Call, kMethod, -1, -1, kNext)                               \
  X(0x29, "calli", BadOperand, kBad4, 0, 0, kNext)                            \
  X(0x2A, "ret", Ret, kNone, -1, 0, kReturn)                                  \
  X(0x2B, "br.s", BrS, kBranch8, 0, 0, kJump)                                 \
  X(0x2C, "brfalse.s", BrfalseS, kBranch8, 1, 0, kCond)                       \
  X(0x2D, "brtrue.s", BrtrueS, kBranch8, 1, 0, kCond)                         \
  X(0x2E, "beq.s", BeqS, kBranch8, 2, 0, kCond)                               \
  X(0x2F, "bge.s", BgeS, kBranch8, 2, 0, kCond)                               \
  X(0x30, "bgt.s", BgtS, kBranch8, 2, 0, kCond)                               \
  X(0x31, "ble.s", BleS, kBranch8, 2, 0, kCond)                               \
  X(0x32, "blt.s", BltS, kBranch8, 2, 0, kCond)                               \
  X(0x33, "bne.un.s", BneUnS, kBranch8, 2, 0, kCond)                          \
  X(0x34, "bge.un.s", BgeUnS, kBranch8, 2, 0, kCond)                          \
  X(0x35, "bgt.un.s", BgtUnS, kBranch8, 2, 0, kCond)                          \
  X(0x36, "ble.un.s", BleUnS, kBranch8, 2, 0, kCond)                          \
  X(0x37, "blt.un.s", BltUnS, kBranch8, 2, 0, kCond)                          \
  X(0x38, "br", Br, kBranch32, 0, 0, kJump)                                   \
  X(0x39, "brfalse", Brfalse, kBranch32, 1, 0, kCond)                         \
  X(0x3A, "brtrue", Brtrue, kBranch32, 1, 0, kCond)                           \
  X(0x3B, "beq", Beq, kBranch32, 2, 0, kCond)                                 \
  X(0x3C, "bge", Bge, kBranch32, 2, 0, kCond)                                 \
  X(0x3D, "bgt", Bgt, kBranch32, 2, 0, kCond)                                 \
  X(0x3E, "ble", Ble, kBranch32, 2, 0, kCond)                                 \
  X(0x3F, "blt", Blt, kBranch32, 2, 0, kCond)                                 \
  X(0x40, "bne.un", BneUn, kBranch32, 2, 0, kCond)                            \
  X(0x41, "bge.un", BgeUn, kBranch32, 2, 0, kCond)                            \
  X(0x42, "bgt.un", BgtUn, kBranch32, 2, 0, kCond)                            \
  X(0x43, "ble.un", BleUn, kBranch32, 2, 0, kCond)                            \
  X(0x44, "blt.un", BltUn, kBranch32, 2, 0, kCond)                            \
  X(0x45, "switch", Switch, kSwitch, 1, 0, kSwitch)                           \
  X(0x46, "ldind.i1", LdindI, kNone, 1, 1, kNext)                             \
  X(0x47, "ldind.u1", LdindU, kNone, 1, 1, kNext)                             \
  X(0x48, "ldind.i2", LdindI, kNone, 1, 1, kNext)                             \
  X(0x49, "ldind.u2", LdindU, kNone, 1, 1, kNext)                             \
  X(0x4A, "ldind.i4", LdindI, kNone, 1, 1, kNext)                             \
  X(0x4B, "ldind.u4", LdindU, kNone, 1, 1, kNext)                             \
  X(0x4C, "ldind.i8", Unsupported, kNone, 0, 0, kNext)                        \
  X(0x4D, "ldind.i", LdindI, kNone, 1, 1, kNext)                              \
  X(0x4E, "ldind.r4", LdindR4, kNone, 1, 1, kNext)                            \
  X(0x4F, "ldind.r8", Unsupported, kNone, 0, 0, kNext)                        \
  X(0x50, "ldind.ref", LdindRef, kNone, 1, 1, kNext)                          \
  X(0x51, "stind.ref", StindRef, kNone, 2, 0, kNext)                          \
  X(0x52, "stind.i1", StindI1, kNone, 2, 0, kNext)                            \
  X(0x53, "stind.i2", StindI2, kNone, 2, 0, kNext)                            \
  X(0x54, "stind.i4", StindI4, kNone, 2, 0, kNext)                            \
  X(0x55, "stind.i8", Unsupported, kNone, 0, 0, kNext)                        \
  X(0x56, "stind.r4", StindR4, kNone, 2, 0, kNext)                            \
  X(0x57, "stind.r8", Unsupported, kNone, 0, 0, kNext)                        \
  X(0x58, "add", Add, kNone, 2, 1, kNext)                                     \
  X(0x59, "sub", Sub, kNone, 2, 1, kNext)                                     \
  X(0x5A, "mul", Mul, kNone, 2, 1, kNext)                                     \
  X(0x5B, "div", Div, kNone, 2, 1, kNext)                                     \
  X(0x5C, "div.un", DivUn, kNone, 2, 1, kNext)                                \
  X(0x5D, "rem", Rem, kNone, 2, 1, kNext)                                     \
  X(0x5E, "rem.un", RemUn, kNone, 2, 1, kNext)                                \
  X(0x5F, "and", And, kNone, 2, 1, kNext)                                     \
  X(0x60, "or", Or, kNone, 2, 1, kNext)                                       \
  X(0x61, "xor", Xor, kNone, 2, 1, kNext)                                     \
  X(0x62, "shl", Shl, kNone, 2, 1, kNext)                                     \
  X(0x63, "shr", Shr, kNone, 2, 1, kNext)                                     \
  X(0x64, "shr.un", ShrUn, kNone, 2, 1, kNext)                                \
  X(0x65, "neg", Neg, kNone, 1, 1, kNext)                                     \
  X(0x66, "not", Not, kNone, 1, 1, kNext)                                     \
  X(0x67, "conv.i1", ConvI1, kNone, 1, 1, kNext)                              \
  X(0x68, "conv.i2", ConvI2, kNone, 1, 1, kNext)                              \
  X(0x69, "conv.i4", ConvI4, kNone, 1, 1, kNext)                              \
  X(0x6A, "conv.i8", Unsupported, kNone, 0, 0, kNext)                         \
  X(0x6B, "conv.r4", ConvR4, kNone, 1, 1, kNext)                              \
  X(0x6C, "conv.r8", Unsupported, kNone, 0, 0, kNext)                         \
  X(0x6D, "conv.u4", ConvU4, kNone, 1, 1, kNext)                              \
  X(0x6E, "conv.u8", Unsupported, kNone, 0, 0, kNext)                         \
  X(0x6F, "callvirt", Callvirt, kMethod, -1, -1, kNext)                       \
  X(0x70, "cpobj", BadOperand, kBad4, 0, 0, kNext)                            \
  X(0x71, "ldobj", BadOperand, kBad4, 0, 0, kNext)                            \
  X(0x72, "ldstr", Ldstr, kString, 0, 1, kNext)                               \
  X(0x73, "newobj", Newobj, kMethod, -1, -1, kNext)                           \
  X(0x74, "castclass", Isinst, kType, 1, 1, kNext)                            \
  X(0x75, "isinst", Isinst, kType, 1, 1, kNext)                               \
  X(0x76, "conv.r.un", ConvRUn, kNone, 1, 1, kNext)                           \
  X(0x77, nullptr, Unsupported, kNone, 0, 0, kNext)                           \
  X(0x78, nullptr, Unsupported, kNone, 0, 0, kNext)                           \
  X(0x79, "unbox", BadOperand, kBad4, 0, 0, kNext)                            \
  X(0x7A, "throw", Unsupported, kNone, 0, 0, kNext)                           \
  X(0x7B, "ldfld", Ldfld, kField, 1, 1, kNext)                                \
  X(0x7C, "ldflda", Ldflda, kField, 1, 1, kNext)                              \
  X(0x7D, "stfld", Stfld, kField, 2, 0, kNext)                                \
  X(0x7E, "ldsfld", Ldsfld, kStatic, 0, 1, kNext)                             \
  X(0x7F, "ldsflda", Ldsflda, kStatic, 0, 1, kNext)                           \
  X(0x80, "stsfld", Stsfld, kStatic, 1, 0, kNext)                             \
  X(0x81, "stobj", BadOperand, kBad4, 0, 0, kNext)                            \
  X(0x82, "conv.ovf.i1.un", Unsupported, kNone, 0, 0, kNext)                  \
  X(0x83, "conv.ovf.i2.un", Unsupported, kNone, 0, 0, kNext)                  \
  X(0x84, "conv.ovf.i4.un", Unsupported, kNone, 0, 0, kNext)                  \
  X(0x85, "conv.ovf.i8.un", Unsupported, kNone, 0, 0, kNext)                  \
  X(0x86, "conv.ovf.u1.un", Unsupported, kNone, 0, 0, kNext)                  \
  X(0x87, "conv.ovf.u2.un", Unsupported, kNone, 0, 0, kNext)                  \
  X(0x88, "conv.ovf.u4.un", Unsupported, kNone, 0, 0, kNext)                  \
  X(0x89, "conv.ovf.u8.un", Unsupported, kNone, 0, 0, kNext)                  \
  X(0x8A, "conv.ovf.i.un", Unsupported, kNone, 0, 0, kNext)                   \
  X(0x8B, "conv.ovf.u.un", Unsupported, kNone, 0, 0, kNext)                   \
  X(0x8C, "box", Box, kSkip, 0, 0, kNext)                                     \
  X(0x8D, "newarr", Newarr, kType, 1, 1, kNext)                               \
  X(0x8E, "ldlen", Ldlen, kNone, 1, 1, kNext)                                 \
  X(0x8F, "ldelema", Ldelema, kType, 2, 1, kNext)                             \
  X(0x90, "ldelem.i1", LdelemI1, kNone, 2, 1, kNext)                          \
  X(0x91, "ldelem.u1", LdelemU1, kNone, 2, 1, kNext)                          \
  X(0x92, "ldelem.i2", LdelemI2, kNone, 2, 1, kNext)                          \
  X(0x93, "ldelem.u2", LdelemU2, kNone, 2, 1, kNext)                          \
  X(0x94, "ldelem.i4", LdelemI4, kNone, 2, 1, kNext)                          \
  X(0x95, "ldelem.u4", LdelemI4, kNone, 2, 1, kNext)                          \
  X(0x96, "ldelem.i8", Unsupported, kNone, 0, 0, kNext)                       \
  X(0x97, "ldelem.i", LdelemI4, kNone, 2, 1, kNext)                           \
  X(0x98, "ldelem.r4", LdelemR4, kNone, 2, 1, kNext)                          \
  X(0x99, "ldelem.r8", Unsupported, kNone, 0, 0, kNext)                       \
  X(0x9A, "ldelem.ref", LdelemRef, kNone, 2, 1, kNext)                        \
  X(0x9B, "stelem.i", StelemI4, kNone, 3, 0, kNext)                           \
  X(0x9C, "stelem.i1", StelemI1, kNone, 3, 0, kNext)                          \
  X(0x9D, "stelem.i2", StelemI2, kNone, 3, 0, kNext)                          \
  X(0x9E, "stelem.i4", StelemI4, kNone, 3, 0, kNext)                          \
  X(0x9F, "stelem.i8", Unsupported, kNone, 0, 0, kNext)                       \
  X(0xA0, "stelem.r4", StelemI4, kNone, 3, 0, kNext)                          \
  X(0xA1, "stelem.r8", Unsupported, kNone, 0, 0, kNext)                       \
  X(0xA2, "stelem.ref", StelemRef, kNone, 3, 0, kNext)                        \
  X(0xA3, "ldelem", BadOperand, kBad4, 0, 0, kNext)                           \
  X(0xA4, "stelem", BadOperand, kBad4, 0, 0, kNext)                           \
  X(0xA5, "unbox.any", SkipToken, kSkip, 0, 0, kNext)                         \
  X(0xA6, nullptr, Unsupported, kNone, 0, 0, kNext)                           \
  X(0xA7, nullptr, Unsupported, kNone, 0, 0, kNext)                           \
  X(0xA8, nullptr, Unsupported, kNone, 0, 0, kNext)                           \
  X(0xA9, nullptr, Unsupported, kNone, 0, 0, kNext)                           \
  X(0xAA, nullptr, Unsupported, kNone, 0, 0, kNext)                           \
  X(0xAB, nullptr, Unsupported, kNone, 0, 0, kNext)                           \
  X(0xAC, nullptr, Unsupported, kNone, 0, 0, kNext)                           \
  X(0xAD, nullptr, Unsupported, kNone, 0, 0, kNext)                           \
  X(0xAE, nullptr, Unsupported, kNone, 0, 0, kNext)                           \
  X(0xAF, nullptr, Unsupported, kNone, 0, 0, kNext)                           \
  X(0xB0, nullptr, Unsupported, kNone, 0, 0, kNext)                           \
  X(0xB1, nullptr, Unsupported, kNone, 0, 0, kNext)                           \
  X(0xB2, nullptr, Unsupported, kNone, 0, 0, kNext)                           \
  X(0xB3, "conv.ovf.i1", Unsupported, kNone, 0, 0, kNext)                     \
  X(0xB4, "conv.ovf.u1", Unsupported, kNone, 0, 0, kNext)                     \
  X(0xB5, "conv.ovf.i2", Unsupported, kNone, 0, 0, kNext)                     \
  X(0xB6, "conv.ovf.u2", Unsupported, kNone, 0, 0, kNext)                     \
  X(0xB7, "conv.ovf.i4", Unsupported, kNone, 0, 0, kNext)                     \
  X(0xB8, "conv.ovf.u4", Unsupported, kNone, 0, 0, kNext)                     \
  X(0xB9, "conv.ovf.i8", Unsupported, kNone, 0, 0, kNext)                     \
  X(0xBA, "conv.ovf.u8", Unsupported, kNone, 0, 0, kNext)                     \
  X(0xBB, nullptr, Unsupported, kNone, 0, 0, kNext)                           \
  X(0xBC, nullptr, Unsupported, kNone, 0, 0, kNext)                           \
  X(0xBD, nullptr, Unsupported, kNone, 0, 0, kNext)                           \
  X(0xBE, nullptr, Unsupported, kNone, 0, 0, kNext)                           \
  X(0xBF, nullptr, Unsupported, kNone, 0, 0, kNext)                           \
  X(0xC0, nullptr, Unsupported, kNone, 0, 0, kNext)                           \
  X(0xC1, nullptr, Unsupported, kNone, 0, 0, kNext)                           \
  X(0xC2, "refanyval", BadOperand, kBad4, 0, 0, kNext)                        \
  X(0xC3, "ckfinite", Unsupported, kNone, 0, 0, kNext)                        \
  X(0xC4, nullptr, Unsupported, kNone, 0, 0, kNext)                           \
  X(0xC5, nullptr, Unsupported, kNone, 0, 0, kNext)                           \
  X(0xC6, "mkrefany", BadOperand, kBad4, 0, 0, kNext)                         \
  X(0xC7, nullptr, Unsupported, kNone, 0, 0, kNext)                           \
  X(0xC8, nullptr, Unsupported, kNone, 0, 0, kNext)                           \
  X(0xC9, nullptr, Unsupported, kNone, 0, 0, kNext)                           \
  X(0xCA, nullptr, Unsupported, kNone, 0, 0, kNext)                           \
  X(0xCB, nullptr, Unsupported, kNone, 0, 0, kNext)                           \
  X(0xCC, nullptr, Unsupported, kNone, 0, 0, kNext)                           \
  X(0xCD, nullptr, Unsupported, kNone, 0, 0, kNext)                           \
  X(0xCE, nullptr, Unsupported, kNone, 0, 0, kNext)                           \
  X(0xCF, nullptr, Unsupported, kNone, 0, 0, kNext)                           \
  X(0xD0, "ldtoken", Ldtoken, kType, 0, 1, kNext)                             \
  X(0xD1, "conv.u2", ConvU2, kNone, 1, 1, kNext)                              \
  X(0xD2, "conv.u1", ConvU1, kNone, 1, 1, kNext)                              \
  X(0xD3, "conv.i", Unsupported, kNone, 0, 0, kNext)                          \
  X(0xD4, "conv.ovf.i", Unsupported, kNone, 0, 0, kNext)                      \
  X(0xD5, "conv.ovf.u", Unsupported, kNone, 0, 0, kNext)                      \
  X(0xD6, "add.ovf", Unsupported, kNone, 0, 0, kNext)                         \
  X(0xD7, "add.ovf.un", Unsupported, kNone, 0, 0, kNext)                      \
  X(0xD8, "mul.ovf", Unsupported, kNone, 0, 0, kNext)                         \
  X(0xD9, "mul.ovf.un", MulOvfUn, kNone, 2, 1, kNext)                         \
  X(0xDA, "sub.ovf", Unsupported, kNone, 0, 0, kNext)                         \
  X(0xDB, "sub.ovf.un", Unsupported, kNone, 0, 0, kNext)                      \
  X(0xDC, "endfinally", Unsupported, kNone, 0, 0, kNext)                      \
  X(0xDD, "leave", Leave, kBranch32, 0, 0, kLeave)                            \
  X(0xDE, "leave.s", LeaveS, kBranch8, 0, 0, kLeave)                          \
  X(0xDF, "stind.i", StindI, kNone, 2, 0, kNext)                              \
  X(0xE0, "conv.u", Unsupported, kNone, 0, 0, kNext)                          \
  X(0xE1, nullptr, Unsupported, kNone, 0, 0, kNext)                           \
  X(0xE2, nullptr, Unsupported, kNone, 0, 0, kNext)                           \
  X(0xE3, nullptr, Unsupported, kNone, 0, 0, kNext)                           \
  X(0xE4, nullptr, Unsupported, kNone, 0, 0, kNext)                           \
  X(0xE5, nullptr, Unsupported, kNone, 0, 0, kNext)                           \
  X(0xE6, nullptr, Unsupported, kNone, 0, 0, kNext)                           \
  X(0xE7, nullptr, Unsupported, kNone, 0, 0, kNext)                           \
  X(0xE8, nullptr, Unsupported, kNone, 0, 0, kNext)                           \
  X(0xE9, nullptr, Unsupported, kNone, 0, 0, kNext)                           \
  X(0xEA, nullptr, Unsupported, kNone, 0, 0, kNext)                           \
  X(0xEB, nullptr, Unsupported, kNone, 0, 0, kNext)                           \
  X(0xEC, nullptr, Unsupported, kNone, 0, 0, kNext)                           \
  X(0xED, nullptr, Unsupported, kNone, 0, 0, kNext)                           \
  X(0xEE, nullptr, Unsupported, kNone, 0, 0, kNext)                           \
  X(0xEF, nullptr, Unsupported, kNone, 0, 0, kNext)                           \
  X(0xF0, "ldfld.resolved", LdfldResolved, kResolved, 1, 1, kNext)            \
  X(0xF1, "ldloc.s.simple", LdlocSSimple, kLoc8, 0, 1, kNext)                 \
  X(0xF2, "ldloc.0.simple", Ldloc0Simple, kNone, 0, 1, kNext)                 \
  X(0xF3, "ldloc.1.simple", Ldloc1Simple, kNone, 0, 1, kNext)                 \
  X(0xF4, "ldloc.2.simple", Ldloc2Simple, kNone, 0, 1, kNext)                 \
  X(0xF5, "ldloc.3.simple", Ldloc3Simple, kNone, 0, 1, kNext)                 \
  X(0xF6, "ldloc.s.add", LdlocSAdd, kLoc8, 0, 1, kNext)                      \
  X(0xF7, "ldloc.s.sub", LdlocSSub, kLoc8, 0, 1, kNext)                      \
  X(0xF8, "ldloc.s.mul", LdlocSMul, kLoc8, 0, 1, kNext)                      \
  X(0xF9, "ldloc.0.borrowed", Ldloc0Borrowed, kNone, 0, 1, kNext)            \
  X(0xFA, "ldloc.1.borrowed", Ldloc1Borrowed, kNone, 0, 1, kNext)            \
  X(0xFB, "ldloc.2.borrowed", Ldloc2Borrowed, kNone, 0, 1, kNext)            \
  X(0xFC, "ldloc.3.borrowed", Ldloc3Borrowed, kNone, 0, 1, kNext)            \
  X(0xFD, "ldloc.s.borrowed", LdlocSBorrowed, kLoc8, 0, 1, kNext)            \
  X(0xFE, "prefix", Prefix, kNone, 0, 0, kNext)                               \
  X(0xFF, nullptr, Unsupported, kNone, 0, 0, kNext)

// The second byte after 0xFE (0x00 and bytes above 0x1F are nothing: the
// two bytes are passed over).
#define KW_DOTNET_PREFIXED_OPCODES(X)                                          \
  X(0x00, "arglist", Unsupported, kNone, 0, 0, kNext)                          \
  X(0x01, "ceq", Ceq, kNone, 2, 1, kNext)                                      \
  X(0x02, "cgt", Cgt, kNone, 2, 1, kNext)                                      \
  X(0x03, "cgt.un", CgtUn, kNone, 2, 1, kNext)                                 \
  X(0x04, "clt", Clt, kNone, 2, 1, kNext)                                      \
  X(0x05, "clt.un", CltUn, kNone, 2, 1, kNext)                                 \
  X(0x06, "ldftn", Ldftn, kMethod, 0, 1, kNext)                                \
  X(0x07, "ldvirtftn", Ldvirtftn, kMethod, 1, 1, kNext)                        \
  X(0x08, nullptr, Unsupported, kNone, 0, 0, kNext)                            \
  X(0x09, "ldarg", Ldarg, kArg32, 0, 1, kNext)                                 \
  X(0x0A, "ldarga", Ldarga, kArg32, 0, 1, kNext)                               \
  X(0x0B, "starg", Starg, kArg32, 1, 0, kNext)                                 \
  X(0x0C, "ldloc", Ldloc, kLoc32, 0, 1, kNext)                                 \
  X(0x0D, "ldloca", BadOperand, kBad2, 0, 0, kNext)                            \
  X(0x0E, "stloc", Stloc, kLoc32, 1, 0, kNext)                                 \
  X(0x0F, "localloc", Unsupported, kNone, 0, 0, kNext)                         \
  X(0x10, nullptr, Unsupported, kNone, 0, 0, kNext)                            \
  X(0x11, "endfilter", Unsupported, kNone, 0, 0, kNext)                        \
  X(0x12, "unaligned.", BadOperand, kBad1, 0, 0, kNext)                        \
  X(0x13, "volatile.", Unsupported, kNone, 0, 0, kNext)                        \
  X(0x14, "tail.", Unsupported, kNone, 0, 0, kNext)                            \
  X(0x15, "initobj", BadOperand, kBad4, 0, 0, kNext)                           \
  X(0x16, "constrained.", Constrained, kSkip, 0, 0, kNext)                     \
  X(0x17, "cpblk", Unsupported, kNone, 0, 0, kNext)                            \
  X(0x18, "initblk", Unsupported, kNone, 0, 0, kNext)                          \
  X(0x19, "no.", BadOperand, kBad1, 0, 0, kNext)                               \
  X(0x1A, "rethrow", Unsupported, kNone, 0, 0, kNext)                          \
  X(0x1B, nullptr, Unsupported, kNone, 0, 0, kNext)                            \
  X(0x1C, "sizeof", BadOperand, kBad4, 0, 0, kNext)                            \
  X(0x1D, "refanytype", Unsupported, kNone, 0, 0, kNext)                       \
  X(0x1E, "readonly.", Unsupported, kNone, 0, 0, kNext)                        \
  X(0x1F, nullptr, Unsupported, kNone, 0, 0, kNext)
// clang-format on

// The type of one opcode byte: the one-byte opcodes, the prefix and the
// private opcodes (the debugger's replacement table stores these).
namespace OpCodes {
enum Values : uint8_t {
  kNop = 0x00,
  kBreak = 0x01,
  kLdloc0 = 0x06,
  kLdlocS = 0x11,
  kLdfld = 0x7B,
  kPrefix = 0xFE,
  kLdfldResolved = 0xF0,  // written over ldfld; the operand stays the field-reference index
  kLdlocSSimple = 0xF1,   // written over ldloc.s; the index byte stays
  kLdloc0Simple = 0xF2,   // written over ldloc.0 to ldloc.3
  kLdloc1Simple = 0xF3,
  kLdloc2Simple = 0xF4,
  kLdloc3Simple = 0xF5,
  kLdlocSAdd = 0xF6,  // written over ldloc.s of a plain local before add, sub or mul;
  kLdlocSSub = 0xF7,  // the index byte and the operation stay
  kLdlocSMul = 0xF8,
  kLdloc0Borrowed = 0xF9,  // written over ldloc.0 to ldloc.3 when the load lends the local's
  kLdloc1Borrowed = 0xFA,  // object (borrowed_loads.h)
  kLdloc2Borrowed = 0xFB,
  kLdloc3Borrowed = 0xFC,
  kLdlocSBorrowed = 0xFD,  // the same over ldloc.s; the index byte stays
  kFirstPrivate = 0xF0,
  kLastPrivate = 0xFD,
};
}  // namespace OpCodes

// One row of the tables.
struct OpcodeInfo {
  const char* text;  // null for bytes that are no opcode
  Operand operand;
  int8_t pops;
  int8_t pushes;
  Flow flow;
  bool supported;  // executed (not passed over, not ending the thread)
};

// The row of a one-byte opcode, and of the byte after the prefix (bytes
// above 0x1F give the row of "nothing").
const OpcodeInfo& opcodeInfo(uint8_t code);
const OpcodeInfo& prefixedOpcodeInfo(uint8_t second);
// Operand bytes of a kind (kSwitch: the count word alone).
int operandSize(Operand operand);

// ---- Operands ----

inline int8_t readInt8(const uint8_t* p) { return static_cast<int8_t>(*p); }
inline int32_t readInt32(const uint8_t* p) {
  int32_t value;
  std::memcpy(&value, p, sizeof(value));
  return value;
}
inline uint32_t readUInt32(const uint8_t* p) {
  uint32_t value;
  std::memcpy(&value, p, sizeof(value));
  return value;
}

// ---- Stack slots ----
//
// A slot at or above the stack height owns nothing, so a push writes over
// it without releasing anything.

// The layout setPlain writes: payload, meta, type word, representation.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(DotNetData, _data) == 0 && offsetof(DotNetData, _type) == 8 &&
                  offsetof(DotNetData, _representation) == 24 && offsetof(DotNetType, _meta) == 0 &&
                  offsetof(DotNetType, _flags) == 8,
              "a value slot is payload, meta, type word and representation at 0, 8, 16 and 24");
#pragma GCC diagnostic pop

// The value kinds instructions make.
constexpr uint32_t kI4Word = kElementTypeI4 | kIsSimple;        // 0x40000008
constexpr uint32_t kU4Word = kElementTypeU4 | kIsSimple;        // 0x40000009
constexpr uint32_t kR4Word = kElementTypeR4 | kIsSimple;        // 0x4000000c
constexpr uint32_t kBoolWord = kElementTypeBoolean | kIsSimple;  // 0x40000002
constexpr uint32_t kSystemTypeWord = kElementTypeSystemType | kIsSimple;  // 0x40000050
constexpr uint32_t kCallWord = kElementTypeCall | kIsSimple;    // 0x4000005b

// Writes a plain number into a slot that owns nothing. The slot is written
// whole, in the two 16-byte halves the copies read it by (copyInto,
// moveInto): a half read back at once then comes straight from the store
// instead of waiting for narrower stores to reach the cache.
inline void setPlain(DotNetData* slot, uint32_t typeWord, uint64_t payload) {
#if defined(__SSE2__)
  const __m128i low = _mm_set_epi64x(0, static_cast<long long>(payload));  // payload, meta null
  const __m128i high = _mm_set_epi32(0, static_cast<int>(Normal), 0, static_cast<int>(typeWord));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(static_cast<void*>(slot)), low);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(static_cast<void*>(slot)) + 1, high);
#else
  slot->_data = payload;
  slot->_type._meta = nullptr;
  slot->_type._flags = typeWord;
  slot->_representation = Normal;
#endif
}
inline void setFloatPlain(DotNetData* slot, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  setPlain(slot, kR4Word, bits);
}
inline float floatOf(const DotNetData* slot) {
  const uint32_t word = slot->getWord();
  float value;
  std::memcpy(&value, &word, sizeof(value));
  return value;
}
// An Indirect reference to a value slot (meta and type word copied from it)
// in a slot that owns nothing.
inline void setIndirect(DotNetData* slot, DotNetData* target) {
  slot->_data = reinterpret_cast<uintptr_t>(target);
  slot->_type = target->_type;
  slot->_representation = Indirect;
}
// Copies a value into a slot that owns nothing (the copy takes the
// reference an owned value calls for). Always inline: whether the compiler
// inlines it at each handler of the run loop otherwise depends on how much
// code the loop holds.
[[gnu::always_inline]] inline void copyInto(DotNetData* slot, const DotNetData& source) {
  if ((source._representation & Complex) == 0) [[likely]] {
    __builtin_memcpy(static_cast<void*>(slot), static_cast<const void*>(&source), sizeof(DotNetData));
  } else {
    ::new (static_cast<void*>(slot)) DotNetData(source);
  }
}
// Whether ldloc of a local would take a reference of a counted object (an
// Object, not an array), which a borrowed load lends instead.
inline bool isLendable(const DotNetData& local) {
  return local._representation == kCountedObject &&
         (local._type._flags & (kIsArray | kIsSimple | kTypeMask)) == kElementTypeObject;
}
// The borrowed load's push: the local's words, held without a reference
// (the local keeps the object alive while the lent copy lives).
inline void lendInto(DotNetData* slot, const DotNetData& local) {
  __builtin_memcpy(static_cast<void*>(slot), static_cast<const void*>(&local), sizeof(DotNetData));
  slot->_representation = kUncountedObject;
}
// Drops what a popped slot owns (the slot then stands above the height and
// owns nothing).
inline void dropOwned(DotNetData* slot) {
  if ((slot->_representation & Complex) != 0) slot->release();
}
// Moves a popped stack slot into a destination that may own something.
inline void moveInto(DotNetData* destination, DotNetData* slot) {
  if (((destination->_representation | slot->_representation) & Complex) == 0) [[likely]] {
    __builtin_memcpy(static_cast<void*>(destination), static_cast<const void*>(slot), sizeof(DotNetData));
  } else {
    destination->moveFrom(*slot);
  }
}

// ---- Arithmetic ----
//
// The result kind follows the element type of value1 (the lower operand)
// alone: signed (I1, I2, I4, I) gives I4, unsigned (U1, U2, U4, U) U4, R4
// R4; any other element type computes as I4. Signedness is the
// instruction's, never the value's: div, rem and shr compute signed and
// div.un, rem.un and shr.un unsigned whatever kind value1 has (and, or,
// xor and not give U4 values that compiled code goes on using as int).
// Division never traps: a zero divisor gives the quotient 0 and the
// remainder value1, and -2147483648 / -1 gives itself with the remainder
// 0. A shift count is the low 8 bits of value2; counts from 32 to 255
// shift every bit out.

enum class NumberKind : uint8_t { kSigned, kUnsigned, kFloat };

inline NumberKind numberKindOf(const DotNetData* value) {
  switch (value->_type._flags & kTypeMask) {
    case kElementTypeU1:
    case kElementTypeU2:
    case kElementTypeU4:
    case kElementTypeU:
      return NumberKind::kUnsigned;
    case kElementTypeR4:
      return NumberKind::kFloat;
    default:
      return NumberKind::kSigned;
  }
}

inline int32_t signedQuotient(int32_t a, int32_t b) {
  if (b == 0) return 0;
  if (b == -1) return static_cast<int32_t>(0u - static_cast<uint32_t>(a));
  return a / b;
}
inline int32_t signedRemainder(int32_t a, int32_t b) {
  if (b == 0) return a;
  if (b == -1) return 0;
  return a % b;
}
inline uint32_t unsignedQuotient(uint32_t a, uint32_t b) { return b == 0 ? 0 : a / b; }
inline uint32_t unsignedRemainder(uint32_t a, uint32_t b) { return b == 0 ? a : a % b; }
inline uint32_t shiftLeft(uint32_t a, uint32_t count) {
  count &= 0xFFu;
  return count >= 32 ? 0 : a << count;
}
inline uint32_t shiftRightLogical(uint32_t a, uint32_t count) {
  count &= 0xFFu;
  return count >= 32 ? 0 : a >> count;
}
inline int32_t shiftRightArithmetic(int32_t a, uint32_t count) {
  count &= 0xFFu;
  if (count >= 32) return a < 0 ? -1 : 0;
  return a >> count;
}

enum class Arithmetic : uint8_t { kAdd, kSub, kMul, kDiv, kRem, kDivUn, kRemUn, kAnd, kOr, kXor, kShl, kShr, kShrUn, kMulOvfUn };

// Computes a op b into a (a slot that owns nothing afterwards).
template <Arithmetic kOp>
inline void computeBinary(DotNetData* a, const DotNetData* b) {
  const uint32_t wa = a->getWord();
  const uint32_t wb = b->getWord();
  if constexpr (kOp == Arithmetic::kDivUn) {
    setPlain(a, kU4Word, unsignedQuotient(wa, wb));
  } else if constexpr (kOp == Arithmetic::kRemUn) {
    setPlain(a, kU4Word, unsignedRemainder(wa, wb));
  } else if constexpr (kOp == Arithmetic::kMulOvfUn) {
    setPlain(a, kU4Word, wa * wb);
  } else if constexpr (kOp == Arithmetic::kAnd) {
    setPlain(a, kU4Word, wa & wb);
  } else if constexpr (kOp == Arithmetic::kOr) {
    setPlain(a, kU4Word, wa | wb);
  } else if constexpr (kOp == Arithmetic::kXor) {
    setPlain(a, kU4Word, wa ^ wb);
  } else if constexpr (kOp == Arithmetic::kShrUn) {
    setPlain(a, kU4Word, shiftRightLogical(wa, wb));
  } else {
    // Floats first: the element test alone decides them, where the
    // integer kinds take the unsigned test as well.
    const bool isFloat = (a->_type._flags & kTypeMask) == kElementTypeR4;
    if (isFloat) {
      const float fa = floatOf(a);
      const float fb = floatOf(b);
      if constexpr (kOp == Arithmetic::kAdd) {
        setFloatPlain(a, fa + fb);
        return;
      } else if constexpr (kOp == Arithmetic::kSub) {
        setFloatPlain(a, fa - fb);
        return;
      } else if constexpr (kOp == Arithmetic::kMul) {
        setFloatPlain(a, fa * fb);
        return;
      } else if constexpr (kOp == Arithmetic::kDiv) {
        setFloatPlain(a, fa / fb);
        return;
      } else if constexpr (kOp == Arithmetic::kRem) {
        setFloatPlain(a, std::fmod(fa, fb));
        return;
      }
      // Shifts of a float word compute as I4.
    }
    const bool isUnsigned = !isFloat && numberKindOf(a) == NumberKind::kUnsigned;
    const uint32_t typeWord = isUnsigned ? kU4Word : kI4Word;
    uint32_t r = 0;
    if constexpr (kOp == Arithmetic::kAdd) {
      r = wa + wb;
    } else if constexpr (kOp == Arithmetic::kSub) {
      r = wa - wb;
    } else if constexpr (kOp == Arithmetic::kMul) {
      r = wa * wb;
    } else if constexpr (kOp == Arithmetic::kDiv) {
      r = static_cast<uint32_t>(signedQuotient(static_cast<int32_t>(wa), static_cast<int32_t>(wb)));
    } else if constexpr (kOp == Arithmetic::kRem) {
      r = static_cast<uint32_t>(signedRemainder(static_cast<int32_t>(wa), static_cast<int32_t>(wb)));
    } else if constexpr (kOp == Arithmetic::kShl) {
      r = shiftLeft(wa, wb);
    } else if constexpr (kOp == Arithmetic::kShr) {
      r = static_cast<uint32_t>(shiftRightArithmetic(static_cast<int32_t>(wa), wb));
    }
    setPlain(a, typeWord, r);
  }
}

// neg: I4 for integers (U4 included), R4 with the sign bit flipped; U1 and
// U2, outside neg's own row, give U4 as add does.
inline void computeNeg(DotNetData* a) {
  const uint32_t element = a->_type._flags & kTypeMask;
  const uint32_t w = a->getWord();
  if (element == kElementTypeR4) {
    setPlain(a, kR4Word, w ^ 0x80000000u);
  } else if (element == kElementTypeU1 || element == kElementTypeU2) {
    setPlain(a, kU4Word, 0u - w);
  } else {
    setPlain(a, kI4Word, 0u - w);
  }
}

// ---- Comparisons ----

// Whether a type word is an integer kind (I1, U1, I2, U2, I4, U4, I or U;
// not an array of them).
inline bool isIntegerWord(uint32_t flags) {
  if ((flags & kIsArray) != 0) return false;
  const uint32_t element = flags & kTypeMask;
  return (element >= kElementTypeI1 && element <= kElementTypeU4) || element == kElementTypeI ||
         element == kElementTypeU;
}

// The outcome of compareValues when a float operand is NaN.
constexpr int kUnordered = 2;

// The three-way comparison of value1 with value2 (-1, 0, 1; kUnordered for
// floats when either is NaN: the ordered comparisons and branches are false
// on it, their unsigned forms true, as compiled code assumes). Integer kinds compare as the instruction says,
// whatever kind value1 has: as signed 32-bit numbers, or as unsigned words
// with unsignedCompare. Floats compare as floats; everything else
// (strings by text, objects and null by reference) as the value compares.
[[gnu::always_inline]] inline int compareWords(const DotNetData* a, const DotNetData* b, bool unsignedCompare) {
  if (unsignedCompare) {
    const uint32_t x = a->getWord();
    const uint32_t y = b->getWord();
    return x < y ? -1 : (x == y ? 0 : 1);
  }
  const int32_t x = static_cast<int32_t>(a->getWord());
  const int32_t y = static_cast<int32_t>(b->getWord());
  return x < y ? -1 : (x == y ? 0 : 1);
}
[[gnu::always_inline]] inline int compareFloats(const DotNetData* a, const DotNetData* b) {
  const float x = floatOf(a);
  const float y = floatOf(b);
  if (x < y) return -1;
  if (x == y) return 0;
  return x > y ? 1 : kUnordered;
}
inline int compareValues(const DotNetData* a, const DotNetData* b, bool unsignedCompare) {
  const uint32_t flags = a->_type._flags;
  if ((flags & (kIsArray | kTypeMask)) == kElementTypeI4) [[likely]] return compareWords(a, b, unsignedCompare);
  if ((flags & (kIsArray | kTypeMask)) == kElementTypeR4) return compareFloats(a, b);
  if (isIntegerWord(flags)) return compareWords(a, b, unsignedCompare);
  return a->equals(*b, unsignedCompare);
}

// The kind of comparison two operands of a compare or branch take in the
// run loop's quick paths: both plain and value1 an Int32, or a Single;
// anything else takes compareValues.
enum class QuickCompare : uint8_t { kNone, kWords, kFloats };
[[gnu::always_inline]] inline QuickCompare quickCompareOf(const DotNetData* a, const DotNetData* b) {
  if (((a->_representation | b->_representation) & Complex) != 0) return QuickCompare::kNone;
  const uint32_t kind = a->_type._flags & (kIsArray | kTypeMask);
  if (kind == kElementTypeI4) return QuickCompare::kWords;
  if (kind == kElementTypeR4) return QuickCompare::kFloats;
  return QuickCompare::kNone;
}

// ---- Plain fields ----
//
// ldfld.resolved and stfld on a field that holds one plain number, of a
// value that holds a counted object whose class has the field, read and
// write the instance's bytes at the field's offset (the library's field
// access table, indexed by the field-reference index the instruction
// carries). Everything else takes loadField and storeField.

// The entry of a field-reference index, or null when the field is general
// (or the index lies outside the table).
inline const DotNetFieldAccess* plainFieldAccess(const DotNetMethodCall* frame, uint32_t index) {
  const DotNetLibrary* library = frame->_method->_owner;
  if (library == nullptr || index >= static_cast<uint32_t>(library->_fieldAccessCount)) return nullptr;
  const DotNetFieldAccess* access = library->_fieldAccess + index;
  return access->width != DotNetFieldAccess::kGeneral ? access : nullptr;
}

// The object a value holds when it is an object, counted or lent by a local
// (borrowed_loads.h), whose class has the field (its own or inherited: a
// field keeps its place in derived classes), else null.
[[gnu::always_inline]] inline Core::kwObject* plainFieldHolder(const DotNetData& value, const DotNetFieldAccess& access) {
  const uint32_t representation = value._representation;
  if ((representation != kCountedObject && representation != kUncountedObject) ||
      (value._type._flags & (kIsSimple | kIsArray)) != 0) {
    return nullptr;
  }
  auto* object = reinterpret_cast<Core::kwObject*>(static_cast<uintptr_t>(value._data));
  if (object == nullptr) return nullptr;
  // Instances of script classes are Objects, which carry their class in
  // `_meta`: read it without the virtual call.
  const Core::kwMetaObject* meta;
  if (&typeid(*object) == &typeid(Object)) [[likely]]
    meta = static_cast<const Object*>(object)->_meta;
  else
    meta = object->getMeta();
  const int at = access.field->_internalIndex;
  if (meta == nullptr || static_cast<unsigned>(at) >= static_cast<unsigned>(meta->getMetaFieldCount()) ||
      meta->getMetaField(at) != access.field) {
    return nullptr;
  }
  return object;
}

// Drops the reference of a popped slot whose object plainFieldHolder gave:
// the release rule of a counted object; a lent one owns nothing. The
// release is kept out of line: the run loop's registers stay as they are.
[[gnu::noinline]] inline void releaseFieldHolder(DotNetData* slot, Core::kwObject* object) {
  static_assert((kCountedObject & ~BaseRepFilter) == KwObject);
  slot->_representation = Normal;
  if ((slot->_type._flags & kTypeMask) == kElementTypeObject && object->getRefCount() != 0) object->release();
}
[[gnu::always_inline]] inline void dropFieldHolder(DotNetData* slot, Core::kwObject* object) {
  if (slot->_representation == kCountedObject) releaseFieldHolder(slot, object);
}

inline uint32_t loadPlainField(const Core::kwObject* object, const DotNetFieldAccess& access) {
  const uint8_t* storage = reinterpret_cast<const uint8_t*>(object) + access.offset;
  if (access.width == DotNetFieldAccess::kWord) [[likely]] {
    uint32_t word;
    __builtin_memcpy(&word, storage, sizeof(word));
    return word;
  }
  if (access.width == DotNetFieldAccess::kHalf) {
    uint16_t half;
    __builtin_memcpy(&half, storage, sizeof(half));
    return access.extension == DotNetFieldAccess::kSign ? static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(half)))
                                                        : half;
  }
  const uint8_t byte = *storage;
  if (access.extension == DotNetFieldAccess::kBool) return byte & 1u;
  return access.extension == DotNetFieldAccess::kSign ? static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(byte)))
                                                      : byte;
}

inline void storePlainField(Core::kwObject* object, const DotNetFieldAccess& access, const DotNetData& value) {
  uint8_t* storage = reinterpret_cast<uint8_t*>(object) + access.offset;
  const uint32_t word = value.getWord();
  if (access.width == DotNetFieldAccess::kWord) [[likely]] {
    __builtin_memcpy(storage, &word, sizeof(word));
  } else if (access.width == DotNetFieldAccess::kHalf) {
    const auto half = static_cast<uint16_t>(word);
    __builtin_memcpy(storage, &half, sizeof(half));
  } else if (access.extension == DotNetFieldAccess::kBool) {
    *storage = value.getPayload() != 0 ? 1 : 0;
  } else {
    *storage = static_cast<uint8_t>(word);
  }
}

// ---- Slow paths (instructions.cpp) ----
//
// Helpers that take the frame expect its `_pc` (past the instruction's
// operands) and `_stackHeight` to be up to date, and return 0 to go on or
// an exit code to pass up; helpers that take a slot work on the values at
// and below it.

class DotNetArray;
class DotNetMethodDefinition;
struct DotNetThread;

// Ends the thread for a fault of the executing instruction: reports it,
// naming the method and the instruction's offset, and returns
// kDotNetExitEnded (the thread releases every frame on the way up).
int endThread(DotNetMethodCall* frame, DotNetThread* thread, const char* what);

// The object a value holds, following references; null for numbers,
// strings, arrays of simple items, raw references and null.
Core::kwObject* objectOfValue(const DotNetData& value);
// The array a value holds, following references; null when it holds none.
DotNetArray* arrayOfValue(const DotNetData& value);

// a op b with owned operands: both are released, the result is in a.
template <Arithmetic kOp>
[[gnu::noinline]] void computeBinaryOwned(DotNetData* a, DotNetData* b) {
  DotNetData left;
  DotNetData right;
  right.moveFrom(*b);
  left.moveFrom(*a);
  __builtin_memcpy(static_cast<void*>(a), static_cast<const void*>(&left), sizeof(DotNetData));
  a->_representation = Normal;
  computeBinary<kOp>(a, &right);
}
void computeNegOwned(DotNetData* a);
void computeNotOwned(DotNetData* a);
// The conversions (conv.i1 ... conv.r4, conv.r.un) of the top value in
// place. conv.r4 reads an integer kind as signed, conv.r.un as unsigned.
enum class Conversion : uint8_t { kI1, kI2, kI4, kU1, kU2, kU4, kR4, kRUn };
void convert(DotNetData* top, Conversion conversion);

// Arguments and locals.
void loadLocalAddress(DotNetData* slot, DotNetData* local);
// ldloc: the rewrite to the private form when the local holds a plain
// simple value (opcode is the instruction's opcode byte).
inline void rewriteSimpleLoad(uint8_t* opcode, const DotNetData& local, uint8_t privateForm) {
  const uint32_t flags = local._type._flags;
  if (local._representation == Normal && (flags & (kIsSimple | kIsArray)) == kIsSimple &&
      (flags & kTypeMask) != kElementTypeString) {
    *opcode = privateForm;
  }
}
// The private form of an ldloc.s whose next instruction begins at next: the
// paired forms before add, sub and mul (the local then takes part in the
// operation where it lies), else the simple form.
inline uint8_t simpleLoadSForm(const uint8_t* next) {
  switch (next[0]) {
    case 0x58: return OpCodes::kLdlocSAdd;
    case 0x59: return OpCodes::kLdlocSSub;
    case 0x5A: return OpCodes::kLdlocSMul;
    default: return OpCodes::kLdlocSSimple;
  }
}

// References (ldind, stind): top is the reference (stind: the reference,
// then the value above it).
void loadIndirectInt(DotNetData* top, bool isUnsigned);
void loadIndirectFloat(DotNetData* top);
void loadIndirectRef(DotNetData* top);
void storeIndirectNumber(DotNetData* reference, uint32_t typeWord);
void storeIndirectRef(DotNetData* reference);

// box and constrained. (index: the token, which may name no type).
void boxValue(DotNetMethodCall* frame, DotNetData* top, uint32_t index);
void constrainReceiver(DotNetMethodCall* frame, DotNetData* sp, uint32_t index, const uint8_t* next);

// Calls and method values.
// invokeTokenInLoop (the run loop's): a call of an interpreted method may
// run in the caller's loop instead (call_path.h): its frame is then the
// head, nothing of it has run yet and the code is kEnteredLoopFrame.
int invokeToken(DotNetMethodCall* frame, DotNetThread* thread, uint32_t token, bool isVirtual);
int invokeTokenInLoop(DotNetMethodCall* frame, DotNetThread* thread, uint32_t token, bool isVirtual);
int newObject(DotNetMethodCall* frame, DotNetThread* thread, uint32_t token);
int loadMethodValue(DotNetMethodCall* frame, DotNetThread* thread, uint32_t token, bool isVirtual);

// Fields. loadField rewrites the opcode byte at rewrite (when not null) to
// ldfld.resolved once the token is known to resolve.
int loadField(DotNetMethodCall* frame, DotNetThread* thread, uint32_t index, uint8_t* rewrite);
int loadFieldAddress(DotNetMethodCall* frame, DotNetThread* thread, uint32_t index);
int storeField(DotNetMethodCall* frame, DotNetThread* thread, uint32_t index);
DotNetData* staticSlot(DotNetMethodCall* frame, uint32_t index);

// Strings, types and casts.
void loadString(DotNetMethodCall* frame, DotNetData* slot, uint32_t token);
void loadToken(DotNetMethodCall* frame, DotNetData* slot, uint32_t index);
void castTo(DotNetMethodCall* frame, DotNetData* top, uint32_t index);
void setNull(DotNetData* slot);

// Arrays: top is the topmost operand of the instruction.
void newArray(DotNetMethodCall* frame, DotNetData* top, uint32_t index);
void loadLength(DotNetData* top);
// The array a stack slot holds in its own words when its items are raw
// 32-bit words (Int32, UInt32, Single), for the run loop's inline element
// access; null for anything else (the out-of-line paths decide then).
inline DotNetArray* wordArrayOf(const DotNetData* slot) {
  const uint32_t representation = slot->_representation & BaseRepFilter;
  if ((slot->_type._flags & kIsArray) == 0 || slot->_data == 0 || (representation != Normal && representation != Complex)) {
    return nullptr;
  }
  auto* array = reinterpret_cast<DotNetArray*>(static_cast<uintptr_t>(slot->_data));
  return array->_itemSize == 4 && array->_data != nullptr ? array : nullptr;
}
// The item of such an array at the index slot's word; null outside it.
inline uint32_t* wordItemOf(DotNetArray* array, const DotNetData* index) {
  const uint32_t i = index->getWord();
  return i < static_cast<uint32_t>(array->_count) ? static_cast<uint32_t*>(array->_data) + i : nullptr;
}

void loadElementAddress(DotNetMethodCall* frame, DotNetData* top, uint32_t index);
enum class Element : uint8_t { kI1, kU1, kI2, kU2, kI4, kR4 };
void loadElement(DotNetData* top, Element element);
void loadElementRef(DotNetData* top);
void storeElement(DotNetData* top, int width);
void storeElementRef(DotNetData* top);

}  // namespace DotNet
