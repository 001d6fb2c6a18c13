#include "script/vm/borrowed_loads.h"

#include "script/vm/instructions.h"

namespace DotNet {

namespace {

// The stack above the load's slot as the run after the load leaves it: for
// each slot whether it holds a lent copy.
struct WindowStack {
  static constexpr int kCapacity = 32;
  bool lent[kCapacity] = {};
  int depth = 0;
  int lentCount = 0;

  bool push(bool isLent) {
    if (depth == kCapacity) return false;
    lent[depth++] = isLent;
    if (isLent) ++lentCount;
    return true;
  }
  // Pops one slot; false when the run would pop below the load's slot (the
  // value came from before the load) or, unless mayBeLent, pops a copy.
  bool pop(bool mayBeLent) {
    if (depth == 0) return false;
    const bool isLent = lent[--depth];
    if (isLent && !mayBeLent) return false;
    if (isLent) --lentCount;
    return true;
  }
};

// How an instruction of the run treats the slots it pops.
enum class Use : uint8_t {
  kRefuse,    // ends the run without lending
  kPush,      // pushes a value that is no copy
  kDup,       // pushes a copy of the top slot
  kPop,       // pops one slot, copy or not
  kLoadField, // pops an object, copy or not, pushes its field
  kUnary,     // pops one value (no copy), pushes one
  kBinary,    // pops two values (no copies), pushes one
  kStoreField,  // pops a value (no copy), then an object (copy or not)
};

Use useOf(uint8_t op) {
  if (op >= 0x02 && op <= 0x09) return Use::kPush;  // ldarg.0-3, ldloc.0-3
  if (op >= OpCodes::kFirstPrivate && op <= OpCodes::kLastPrivate) {
    return op == OpCodes::kLdfldResolved ? Use::kLoadField : Use::kPush;  // the private loads
  }
  if (op >= 0x58 && op <= 0x64) return Use::kBinary;  // add to shr.un
  switch (op) {
    case 0x0E:  // ldarg.s
    case 0x11:  // ldloc.s
    case 0x14:  // ldnull
    case 0x15: case 0x16: case 0x17: case 0x18: case 0x19: case 0x1A: case 0x1B: case 0x1C: case 0x1D: case 0x1E:
    case 0x1F:  // ldc.i4.s
    case 0x20:  // ldc.i4
    case 0x22:  // ldc.r4
    case 0x72:  // ldstr
    case 0x7E:  // ldsfld
      return Use::kPush;
    case 0x25: return Use::kDup;
    case 0x26: return Use::kPop;
    case 0x7B: return Use::kLoadField;
    case 0x7D: return Use::kStoreField;
    case 0x65:  // neg
    case 0x66:  // not
    case 0x67: case 0x68: case 0x69: case 0x6B: case 0x6D:  // conv.i1, i2, i4, r4, u4
    case 0x76:  // conv.r.un
    case 0xD1: case 0xD2:  // conv.u2, conv.u1
      return Use::kUnary;
    default:
      return Use::kRefuse;
  }
}

// The bytes of the instruction at pc, or 0 when it does not fit the body.
int instructionSize(const uint8_t* body, int length, int pc) {
  if (pc >= length) return 0;
  int size;
  if (body[pc] == OpCodes::kPrefix) {
    if (pc + 1 >= length) return 0;
    size = 2 + operandSize(prefixedOpcodeInfo(body[pc + 1]).operand);
  } else {
    const Operand operand = opcodeInfo(body[pc]).operand;
    size = 1 + operandSize(operand);
    if (operand == Operand::kSwitch) {
      if (pc + 5 > length) return 0;
      const uint64_t whole = 5 + 4 * static_cast<uint64_t>(readUInt32(body + pc + 1));
      if (whole > static_cast<uint64_t>(length - pc)) return 0;
      size = static_cast<int>(whole);
    }
  }
  return size > 0 && size <= length - pc ? size : 0;
}

// The borrowed form of a load at body[pc], or 0 when it is no ldloc.
uint8_t borrowedFormOf(uint8_t op) {
  if (op >= OpCodes::kLdloc0 && op <= OpCodes::kLdloc0 + 3) return static_cast<uint8_t>(OpCodes::kLdloc0Borrowed + (op - OpCodes::kLdloc0));
  if (op == OpCodes::kLdlocS) return OpCodes::kLdlocSBorrowed;
  return 0;
}

}  // namespace

bool lendsLoadedCopy(const uint8_t* body, int length, int next) {
  if (next >= length || body[next] == OpCodes::kLdfld || body[next] == OpCodes::kLdfldResolved) return false;
  WindowStack stack;
  stack.push(true);
  int pc = next;
  for (int step = 0; step < kBorrowWindow; ++step) {
    const int size = instructionSize(body, length, pc);
    if (size == 0) return false;
    const uint8_t op = body[pc];
    Use use;
    if (op == OpCodes::kPrefix) {
      const uint8_t second = body[pc + 1];
      use = second >= 0x01 && second <= 0x05 ? Use::kBinary : Use::kRefuse;  // ceq, cgt, cgt.un, clt, clt.un
    } else {
      use = useOf(op);
    }
    switch (use) {
      case Use::kRefuse:
        return false;
      case Use::kPush:
        if (!stack.push(false)) return false;
        break;
      case Use::kDup: {
        if (stack.depth == 0) return false;  // duplicates a value from before the load
        if (!stack.push(stack.lent[stack.depth - 1])) return false;
        break;
      }
      case Use::kPop:
        if (!stack.pop(true)) return false;
        break;
      case Use::kLoadField:
        if (!stack.pop(true) || !stack.push(false)) return false;
        break;
      case Use::kUnary:
        if (!stack.pop(false) || !stack.push(false)) return false;
        break;
      case Use::kBinary:
        if (!stack.pop(false) || !stack.pop(false) || !stack.push(false)) return false;
        break;
      case Use::kStoreField:
        if (!stack.pop(false) || !stack.pop(true)) return false;
        break;
    }
    if (stack.lentCount == 0) return true;
    pc += size;
  }
  return false;
}

int markBorrowedLoads(uint8_t* body, int length) {
  int marked = 0;
  int pc = 0;
  while (pc < length) {
    const int size = instructionSize(body, length, pc);
    if (size == 0) break;
    const uint8_t form = borrowedFormOf(body[pc]);
    if (form != 0 && lendsLoadedCopy(body, length, pc + size)) {
      body[pc] = form;
      ++marked;
    }
    pc += size;
  }
  return marked;
}

}  // namespace DotNet
