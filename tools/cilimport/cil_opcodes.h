#pragma once

#include <cstdint>

// The whole ECMA-335 opcode set (Partition III), for decoding compiled
// bodies: each opcode's name, operand format and, for the opcodes the
// script runtime does not run, why not.

namespace Cil {

enum class OperandKind : uint8_t {
  kNone,
  kInt8,     // ldc.i4.s
  kUInt8,    // short argument and local indices, unaligned., no.
  kUInt16,   // long argument and local indices
  kInt32,    // ldc.i4
  kInt64,    // ldc.i8
  kFloat32,  // ldc.r4
  kFloat64,  // ldc.r8
  kToken,    // metadata tokens
  kBranch8,
  kBranch32,
  kSwitch,
};

// Why an opcode cannot be imported (kSupported when it can).
enum class Refusal : uint8_t {
  kSupported,
  kInt64,          // 64-bit integers
  kDouble,         // double-precision numbers
  kChecked,        // overflow-checked arithmetic
  kNativeInt,      // native-sized integers
  kException,      // exceptions
  kValueType,      // value types and token-typed array elements
  kIndirectCall,   // jmp and calli
  kTypedReference, // typed references and variable argument lists
  kMemory,         // unmanaged memory blocks
  kPrefix,         // prefixes
  kLongIndex,      // more than 255 arguments or locals
};

struct OpcodeInfo {
  uint16_t code = 0;  // 0xFE xx for the two-byte forms
  const char* name = nullptr;  // null: no such opcode
  OperandKind operand = OperandKind::kNone;
  Refusal refusal = Refusal::kSupported;
};

// The opcode of a one-byte code, or of 0xFE followed by `second`; a null
// name when the byte names none.
const OpcodeInfo& opcodeInfo(uint8_t first, uint8_t second);
// The words of a refusal, for messages ("64-bit integers").
const char* refusalText(Refusal refusal);

}  // namespace Cil
