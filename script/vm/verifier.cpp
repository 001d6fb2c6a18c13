/*
 * Checks the method bodies of a library image before they run and works out how many stack slots
 * each definition needs. verifyLibraryBodies gives every non-empty body its own BodyVerifier,
 * while one Scratch block is shared by them all. A first pass decodes the body from front to back
 * and marks where instructions start; a second follows control flow from offset 0 through a
 * worklist and keeps one stack height per reached instruction. The first fault writes a message to
 * the caller's buffer and ends the whole check. Separately, withdrawMisshapenMethods compares
 * resolved methods with the records those heights were computed from and clears the table entries
 * that disagree.
 */
#include "script/vm/verifier.h"

#include <cstdarg>
#include <cstdio>

#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/text/report.h"
#include "script/vm/call_path.h"
#include "script/vm/instructions.h"
#include "script/vm/library.h"
#include "script/vm/library_image.h"
#include "script/vm/method_definition.h"

namespace DotNet {

namespace {

// One decoded instruction.
struct Decoded {
  const OpcodeInfo* info = nullptr;
  uint8_t code = 0;     // the opcode byte (the second byte for 0xFE forms)
  bool prefixed = false;
  // For a switch this also covers the target table: one opcode byte, four count bytes and four per
  // target, so three targets make 17.
  uint32_t size = 0;    // opcode and operand bytes
  uint32_t operand = 0;  // the operand word (index, token, count), sign-extended for int8
};

// Scratch memory of one library's verification (Temporary pool).
class Scratch {
 public:
  Scratch() = default;
  // The destructor frees the block, so a copy would free it a second time.
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  ~Scratch() {
    if (_block != nullptr) pool()->free(_block);
  }
  // Room for a body of length bytes: heights (int32 per byte, -1 for no
  // instruction start seen yet), instruction starts and the worklist.
  bool reserve(uint32_t length) {
    // The block only grows, and a shorter body reuses it with the previous body's data still
    // inside; verify therefore resets heights and starts itself.
    if (length <= _capacity) return true;
    if (_block != nullptr) pool()->free(_block);
    // Nine bytes per body byte: four for the height, four for the worklist entry, one for the
    // start mark. With a capacity of 100 the heights begin at byte 0, the worklist at 400 and the
    // starts at 800; the byte array comes last so that both int32 arrays stay aligned.
    _block = pool()->allocate(static_cast<size_t>(length) * 9u);
    // After a failed allocation the capacity drops to 0, so the next non-empty body tries again
    // instead of using a null block.
    _capacity = _block != nullptr ? length : 0;
    return _block != nullptr;
  }
  int32_t* heights() const { return static_cast<int32_t*>(_block); }
  // Offsets come from the capacity, not from the current body's length, and reserve may move the
  // block: fetch all three pointers again after each reserve.
  int32_t* worklist() const { return static_cast<int32_t*>(_block) + _capacity; }
  uint8_t* starts() const { return reinterpret_cast<uint8_t*>(static_cast<int32_t*>(_block) + 2u * _capacity); }

 private:
  static Core::kwMemoryPool* pool() { return Core::kwGetMemoryPool(Core::kwPoolIdTemporary); }
  void* _block = nullptr;
  uint32_t _capacity = 0;
};

// Verifies a single body. It keeps references to the image and the record and writes to the
// caller's message buffer, so all of these must outlive it.
class BodyVerifier {
 public:
  BodyVerifier(const LibraryImage& image, const LibraryMethodRecord& record, const uint8_t* body, char* why, size_t size)
      : _image(image), _record(record), _body(body), _length(record.bodyLength), _why(why), _size(size) {}

  // The slots the body's frames need, or -1 after a message.
  int verify(Scratch& scratch);

 private:
  // The format attribute counts the implicit this as argument 1, hence 2 and 3. The -1 result lets
  // verify return a failure directly, while the bool methods return false themselves.
  int fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
  bool decode(uint32_t at, Decoded& out, bool* bad);
  bool checkOperand(uint32_t at, const Decoded& d);
  bool stackEffect(uint32_t at, const Decoded& d, int* pops, int* pushes, int* transient);
  bool reach(uint32_t from, int64_t target, int height);
  const char* text(uint32_t offset) const {
    const char* t = _image.text(offset);
    // A null pointer must not reach a %s conversion, so a missing name prints as a question mark.
    return t != nullptr ? t : "?";
  }
  // The record a call token names, or null when it lies outside its table.
  bool callRecord(uint32_t token, LibraryMethodRecord* out) const;

  const LibraryImage& _image;
  const LibraryMethodRecord& _record;
  const uint8_t* _body;
  uint32_t _length;
  char* _why;
  size_t _size;
  // One entry per body byte: -1 until control flow reaches an instruction there, then the stack
  // height before it executes.
  int32_t* _heights = nullptr;
  uint8_t* _starts = nullptr;
  int32_t* _worklist = nullptr;
  // Number of worklist entries still to be followed; the next one is taken from the top.
  int _pending = 0;
};

int BodyVerifier::fail(const char* format, ...) {
  // The detail is cut at 255 characters, then joined to the method's name in a second bounded
  // print, so a long name cannot overrun either buffer.
  char detail[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(detail, sizeof(detail), format, args);
  va_end(args);
  std::snprintf(_why, _size, "the body of %s.%s %s", text(_record.declaringType), text(_record.name), detail);
  return -1;
}

// Expects at to be below the body length. On failure the message is already written and bad
// mirrors the false result; on success the size is at least 1, which is what makes the linear pass
// advance.
bool BodyVerifier::decode(uint32_t at, Decoded& out, bool* bad) {
  *bad = false;
  const uint8_t code = _body[at];
  uint32_t opcodeBytes = 1;
  if (code == OpCodes::kPrefix) {
    if (at + 1 >= _length) {
      fail("runs past its end at IL offset %u", at);
      *bad = true;
      return false;
    }
    out.code = _body[at + 1];
    out.prefixed = true;
    out.info = &prefixedOpcodeInfo(out.code);
    opcodeBytes = 2;
  } else {
    out.code = code;
    out.prefixed = false;
    out.info = &opcodeInfo(code);
  }
  const char* name = out.info->text != nullptr ? out.info->text : "?";
  // Only the one-byte form is tested: after a prefix the same byte value selects an entry of the
  // other opcode table.
  if (!out.prefixed && code >= OpCodes::kFirstPrivate && code <= OpCodes::kLastPrivate) {
    fail("holds the private opcode 0x%02X (%s) at IL offset %u", code, name, at);
    *bad = true;
    return false;
  }
  const Operand operand = out.info->operand;
  if (operand == Operand::kBad1 || operand == Operand::kBad2 || operand == Operand::kBad4 || operand == Operand::kBad8) {
    fail("holds the unsupported opcode %s, whose operands cannot be decoded, at IL offset %u", name, at);
    *bad = true;
    return false;
  }
  const uint32_t operandBytes = static_cast<uint32_t>(operandSize(operand));
  if (at + opcodeBytes + operandBytes > _length) {
    fail("runs past its end in %s at IL offset %u", name, at);
    *bad = true;
    return false;
  }
  const uint8_t* p = _body + at + opcodeBytes;
  switch (operandBytes) {
    case 1:
      // Signed bytes are widened so that a later cast to int32 restores them: 0xFE as a short
      // branch becomes 0xFFFFFFFE, which is -2, while 0xFE as an argument or local index stays
      // 254.
      out.operand = operand == Operand::kInt8 || operand == Operand::kBranch8 ? static_cast<uint32_t>(readInt8(p)) : *p;
      break;
    case 4:
      out.operand = readUInt32(p);
      break;
    default:
      out.operand = 0;
      break;
  }
  out.size = opcodeBytes + operandBytes;
  if (operand == Operand::kSwitch) {
    // Compares the count with the room left instead of multiplying it first, since 0x40000000
    // targets times 4 would wrap to 0 in 32 bits. In a 20-byte body a switch at offset 3 leaves
    // (20 - 3 - 5) / 4 = 3 targets.
    const uint64_t room = (_length - at - out.size) / 4u;
    if (out.operand > room) {
      fail("runs past its end in a switch of %u targets at IL offset %u", out.operand, at);
      *bad = true;
      return false;
    }
    out.size += 4u * out.operand;
  }
  return true;
}

bool BodyVerifier::callRecord(uint32_t token, LibraryMethodRecord* out) const {
  // Bit 0 picks the table and the 15 bits above it are the index: token 7 is reference 3, token 6
  // is definition 3. The mask keeps the index from being negative, so an upper bound is enough.
  const int index = static_cast<int>((token >> 1) & 0x7FFFu);
  if ((token & 1u) != 0) {
    if (index >= _image.methodRefCount()) return false;
    *out = _image.methodRef(index);
  } else {
    if (index >= _image.methodDefCount()) return false;
    *out = _image.methodDef(index);
  }
  return true;
}

// Runs on reachable instructions only, and before stackEffect, which relies on a call token
// already being inside its table.
bool BodyVerifier::checkOperand(uint32_t at, const Decoded& d) {
  const char* name = d.info->text != nullptr ? d.info->text : "?";
  uint32_t argument = UINT32_MAX;
  uint32_t local = UINT32_MAX;
  // The short forms carry the index in the opcode itself: 0x04 loads argument 2, 0x08 loads local
  // 2 and 0x0C stores to local 2.
  if (!d.prefixed && d.code >= 0x02 && d.code <= 0x05) argument = d.code - 0x02u;
  if (!d.prefixed && d.code >= 0x06 && d.code <= 0x09) local = d.code - 0x06u;
  if (!d.prefixed && d.code >= 0x0A && d.code <= 0x0D) local = d.code - 0x0Au;
  switch (d.info->operand) {
    case Operand::kArg8:
    case Operand::kArg32:
      argument = d.operand;
      break;
    case Operand::kLoc8:
    case Operand::kLoc32:
      local = d.operand;
      break;
    case Operand::kMethod: {
      LibraryMethodRecord record;
      if (!callRecord(d.operand, &record)) {
        fail("names method %s %u of %d in %s at IL offset %u", (d.operand & 1u) != 0 ? "reference" : "definition",
             (d.operand >> 1) & 0x7FFFu, (d.operand & 1u) != 0 ? _image.methodRefCount() : _image.methodDefCount(), name, at);
        return false;
      }
      break;
    }
    case Operand::kField:
      if (d.operand >= static_cast<uint32_t>(_image.fieldRefCount())) {
        fail("names field reference %u of %d in %s at IL offset %u", d.operand, _image.fieldRefCount(), name, at);
        return false;
      }
      break;
    case Operand::kStatic:
      if (d.operand >= static_cast<uint32_t>(_image.staticFieldCount())) {
        fail("names static field %u of %d in %s at IL offset %u", d.operand, _image.staticFieldCount(), name, at);
        return false;
      }
      break;
    case Operand::kType:
      if (d.operand >= static_cast<uint32_t>(_image.referencedTypeCount())) {
        fail("names referenced type %u of %d in %s at IL offset %u", d.operand, _image.referencedTypeCount(), name, at);
        return false;
      }
      break;
    case Operand::kString: {
      // Bits 28 to 30 are masked off before the bounds test, so 0x10000020 is checked as offset
      // 0x20.
      const uint32_t offset = d.operand & 0x8FFFFFFFu;
      if (offset >= _image.stringAreaSize()) {
        fail("names string offset %u of %u in %s at IL offset %u", offset, _image.stringAreaSize(), name, at);
        return false;
      }
      break;
    }
    default:
      break;
  }
  if (argument != UINT32_MAX && argument >= static_cast<uint32_t>(_record.parameterCount)) {
    fail("uses argument %u of %d in %s at IL offset %u", argument, _record.parameterCount, name, at);
    return false;
  }
  if (local != UINT32_MAX && local >= static_cast<uint32_t>(_record.localCount)) {
    fail("uses local %u of %d in %s at IL offset %u", local, _record.localCount, name, at);
    return false;
  }
  return true;
}

// The opcode table gives the usual effect. Calls take theirs from the target's record, and ret
// takes one value or none depending on what this body's own record returns. transient counts slots
// needed only while the instruction executes.
bool BodyVerifier::stackEffect(uint32_t at, const Decoded& d, int* pops, int* pushes, int* transient) {
  *pops = d.info->pops;
  *pushes = d.info->pushes;
  *transient = 0;
  // These are call, callvirt and newobj, whose effects depend on the method they name.
  if (d.info->operand == Operand::kMethod && !d.prefixed && (d.code == 0x28 || d.code == 0x6F || d.code == 0x73)) {
    LibraryMethodRecord target;
    // The result can be ignored because checkOperand has already accepted this token; calling
    // stackEffect without that check would leave target unfilled.
    callRecord(d.operand, &target);
    const bool gives = target.returnType.elementType != kElementTypeVoid;
    if (d.code == 0x73) {
      // A constructor's record counts the new object as its first parameter and returns nothing.
      // With three parameters newobj takes two values from the stack and leaves one, so a height
      // of 2 becomes 1 but needs 3 slots in between.
      if (target.parameterCount < 1 || gives) {
        fail("creates an object with %s.%s, which is no constructor, at IL offset %u", text(target.declaringType),
             text(target.name), at);
        return false;
      }
      // The arguments move up one slot for the object below them.
      *pops = target.parameterCount - 1;
      *pushes = 1;
      *transient = 1;
    } else {
      *pops = target.parameterCount;
      *pushes = gives ? 1 : 0;
    }
  } else if (!d.prefixed && d.code == 0x2A) {
    *pops = _record.returnType.elementType != kElementTypeVoid ? 1 : 0;
    *pushes = 0;
  }
  return true;
}

// Records that control arrives at target with the given height. An offset is queued only when its
// height changes from -1, so it enters the worklist at most once: the array cannot overflow and
// loops in the body end.
bool BodyVerifier::reach(uint32_t from, int64_t target, int height) {
  // The range tests must come before the start mark is read. The target is 64 bits wide so that a
  // large offset in either direction is caught here rather than wrapped into the body.
  if (target < 0 || target >= static_cast<int64_t>(_length) || _starts[target] == 0) {
    if (target == static_cast<int64_t>(_length)) {
      fail("runs past its end after IL offset %u", from);
    } else {
      fail("branches from IL offset %u to %lld, which is no instruction of the body", from, static_cast<long long>(target));
    }
    return false;
  }
  int32_t& known = _heights[target];
  if (known < 0) {
    known = height;
    _worklist[_pending++] = static_cast<int32_t>(target);
    return true;
  }
  // Paths that meet must agree: if one branch arrives with 1 value and another with 2, no single
  // height holds for the code after the join.
  if (known != height) {
    fail("reaches IL offset %lld with two stack heights (%d and %d)", static_cast<long long>(target), known, height);
    return false;
  }
  return true;
}

// Returns the slots needed, never below the declared maximum, or -1 once the message is written.
// The body must not be empty, since offset 0 has to hold an instruction.
int BodyVerifier::verify(Scratch& scratch) {
  if (!scratch.reserve(_length)) return fail("cannot be checked: out of memory");
  _heights = scratch.heights();
  _starts = scratch.starts();
  _worklist = scratch.worklist();
  for (uint32_t i = 0; i < _length; ++i) {
    _heights[i] = -1;
    _starts[i] = 0;
  }
  // Every byte decodes.
  for (uint32_t at = 0; at < _length;) {
    // The start marks must be complete before any flow is followed, because a forward branch is
    // checked against marks further down the body.
    Decoded d;
    bool bad = false;
    if (!decode(at, d, &bad)) return -1;
    _starts[at] = 1;
    at += d.size;
  }
  // Reachable code keeps its stack.
  const int declared = _record.maxStack;
  // Stack heights never exceed the declared maximum, so only newobj's extra slot can raise the
  // peak, and by one at most: a declared 2 with newobj executed at height 2 gives 3.
  int peak = declared;
  _pending = 0;
  if (!reach(0, 0, 0)) return -1;
  while (_pending > 0) {
    const uint32_t at = static_cast<uint32_t>(_worklist[--_pending]);
    const int height = _heights[at];
    Decoded d;
    bool bad = false;
    // Cannot fail here: reach queues only offsets that the first pass decoded.
    decode(at, d, &bad);
    const char* name = d.info->text != nullptr ? d.info->text : "?";
    if (!checkOperand(at, d)) return -1;
    int pops = 0;
    int pushes = 0;
    int transient = 0;
    if (!stackEffect(at, d, &pops, &pushes, &transient)) return -1;
    if (pops > height) {
      return fail("takes %d values from a stack of %d in %s at IL offset %u", pops, height, name, at);
    }
    const int after = height - pops + pushes;
    if (after > declared) {
      return fail("goes past its stack of %d values in %s at IL offset %u", declared, name, at);
    }
    // The extra slot is added to the height before the pops, as the arguments are still on the
    // stack when they move up.
    if (height + transient > peak) peak = height + transient;
    const uint32_t next = at + d.size;
    switch (d.info->flow) {
      case Flow::kNext:
        if (!reach(at, next, after)) return -1;
        break;
      case Flow::kJump:
        // Branch offsets count from the end of the instruction: a two-byte branch at 10 with
        // offset -4 goes to 12 - 4 = 8.
        if (!reach(at, static_cast<int64_t>(next) + static_cast<int32_t>(d.operand), after)) return -1;
        break;
      case Flow::kCond:
        // Both ways out carry the same height, since the condition's values are popped whether or
        // not the branch is taken.
        if (!reach(at, next, after) || !reach(at, static_cast<int64_t>(next) + static_cast<int32_t>(d.operand), after)) {
          return -1;
        }
        break;
      case Flow::kSwitch: {
        // A value outside the table falls through to the next instruction, so that path is
        // followed as well.
        if (!reach(at, next, after)) return -1;
        // The targets start after the opcode byte and the four-byte count, but are relative to the
        // end of the whole table: for a switch at 20 with three targets next is 37, and an offset
        // of 6 leads to 43.
        const uint8_t* offsets = _body + at + 5;
        for (uint32_t k = 0; k < d.operand; ++k) {
          if (!reach(at, static_cast<int64_t>(next) + readInt32(offsets + 4 * k), after)) return -1;
        }
        break;
      }
      case Flow::kLeave:
        // leave empties the evaluation stack, so its target is entered at height 0 whatever was on
        // it.
        if (!reach(at, static_cast<int64_t>(next) + static_cast<int32_t>(d.operand), 0)) return -1;
        break;
      case Flow::kReturn:
        break;
    }
  }
  return peak;
}

}  // namespace

// stackSlots needs room for every method definition. The check stops at the first fault, leaving
// the entries of later definitions unwritten.
int verifyLibraryBodies(const LibraryImage& image, int32_t* stackSlots, char* why, size_t size) {
  Scratch scratch;
  for (int i = 0; i < image.methodDefCount(); ++i) {
    // A local copy that lasts for the whole iteration, as the verifier keeps a reference to it.
    const LibraryMethodRecord record = image.methodDef(i);
    stackSlots[i] = record.maxStack > 0 ? record.maxStack : 0;
    // Definitions without a body keep the slots set above; verify would report an empty one as
    // running past its end.
    if (record.bodyLength == 0) continue;
    const uint8_t* body = image.body(record.bodyOffset, record.bodyLength);
    if (body == nullptr) {
      std::snprintf(why, size, "the body of method definition %d lies outside the library", i);
      return 1;
    }
    BodyVerifier verifier(image, record, body, why, size);
    const int slots = verifier.verify(scratch);
    if (slots < 0) return 1;
    stackSlots[i] = slots;
  }
  return 0;
}

namespace {

// Compares the two things stackEffect reads from a call's record, the parameter count and whether
// there is a result. Parameter types are not compared.
bool fitsRecord(const DotNetMethodDefinition* method, const LibraryMethodRecord& record) {
  if (method->getParameterCount() != record.parameterCount) return false;
  // A constructor with nothing to run stands in for an engine class's; it
  // gives the new object, where its record gives nothing.
  if (method->_method == nullptr) return true;
  return method->returnsVoid() == (record.returnType.elementType == kElementTypeVoid);
}

void withdrawFrom(DotNetMethodDefinitionList* table, const LibraryImage& image, bool references) {
  if (table == nullptr) return;
  const int count = references ? image.methodRefCount() : image.methodDefCount();
  // Table and image may differ in length; only indexes present in both are compared.
  for (int i = 0; i < count && i < table->getCount(); ++i) {
    DotNetMethodDefinition* method = table->getAt(i);
    // An empty entry has no method to compare and stays as it is.
    if (method == nullptr) continue;
    const LibraryMethodRecord record = references ? image.methodRef(i) : image.methodDef(i);
    if (fitsRecord(method, record)) continue;
    const char* type = image.text(record.declaringType);
    const char* name = image.text(record.name);
    Core::kwReportWarning(
        "DotNet: method %s %d (%s.%s) resolved to a method that takes %d values and %s, where its record says %d and %s; "
        "calls through it end their thread.",
        references ? "reference" : "definition", i, type != nullptr ? type : "?", name != nullptr ? name : "?",
        method->getParameterCount(), method->returnsVoid() ? "gives none" : "gives a result", record.parameterCount,
        record.returnType.elementType == kElementTypeVoid ? "none" : "a result");
    table->setAt(i, nullptr);
  }
}

}  // namespace

void withdrawMisshapenMethods(const LibraryImage& image, DotNetLibrary* library) {
  if (library == nullptr) return;
  forgetCallSites();
  withdrawFrom(library->_methodDefs, image, false);
  withdrawFrom(library->_methodRefs, image, true);
}

}  // namespace DotNet
