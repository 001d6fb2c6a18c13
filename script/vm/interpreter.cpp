#include "script/vm/interpreter.h"

#include "script/vm/call_path.h"
#include "script/vm/debug_hooks.h"
#include "script/vm/instructions.h"
#include "script/vm/method_definition.h"
#include "script/vm/thread.h"

// The run loop: one byte fetch and one table jump per instruction.
//
// The loop keeps the frame's program counter and stack top in locals and
// writes them back (SAVE) before anything that reads the frame: the slow
// paths, calls (which may move the frame when the thread suspends: the loop
// then returns at once and touches nothing of it) and every return. Each
// handler is a few lines; what does not fit is a named helper of
// instructions.h.
//
// A call of an interpreted method runs in the same loop (call_path.h): the
// call pushes the callee's loop frame and the loop goes on with it (the
// handlers and the paths that need it sit after all others, so that the
// handlers keep their code places); a code that ends a loop frame ends it
// as its call would have, and then either the caller goes on or the code
// ends it in turn, down to the frame the run began with, which returns it.
//
// The handler tables come from the opcode tables of instructions.h: 256
// entries for the one-byte opcodes (bytes that are no opcode pass over, as
// do unsupported opcodes without operands; one with operands ends the
// thread) and 32 for the byte after the prefix 0xFE.

namespace DotNet {

namespace {

// Whether op is ldloc.s or one of its private forms (an index byte follows).
inline bool isLoadLocalS(uint8_t op) {
  return op == OpCodes::kLdlocS || op == OpCodes::kLdlocSSimple || (op >= OpCodes::kLdlocSAdd && op <= OpCodes::kLdlocSMul);
}

// The local a load instruction at code reads (ldloc.s, ldloc.0 to
// ldloc.3 and their private forms), or null for any other instruction.
inline const DotNetData* localLoadAt(const uint8_t* code, const DotNetData* locals) {
  const uint8_t op = code[0];
  if (isLoadLocalS(op)) return &locals[code[1]];
  if (op >= OpCodes::kLdloc0 && op <= OpCodes::kLdloc0 + 3) return &locals[op - OpCodes::kLdloc0];
  if (op >= OpCodes::kLdloc0Simple && op <= OpCodes::kLdloc3Simple) return &locals[op - OpCodes::kLdloc0Simple];
  return nullptr;
}

// An ldloc.s just rewritten to its simple form takes its paired form when
// add, sub or mul follows it (once per instruction: out of the way).
[[gnu::noinline, gnu::cold]] void pairSimpleLoad(uint8_t* opcode) { *opcode = simpleLoadSForm(opcode + 2); }

// A borrowed load of a local that holds no counted object: the plain copy
// (out of the way of the loop's own copies).
[[gnu::noinline, gnu::cold]] void copyLocal(DotNetData* slot, const DotNetData& local) { copyInto(slot, local); }

[[gnu::noinline, gnu::cold]] int spendsStepBudget(DotNetMethodCall* frame, DotNetThread* thread) {
  return endThread(frame, thread, "spends the step budget of its run (setting \"DotNet/@stepLimit\")");
}

// A loop frame stopped at a break byte with a debugger attached: the
// debugger's answer, and 0 to go on after the instruction, which spends a
// step as a new run of the frame does (runInterpreter).
[[gnu::noinline, gnu::cold]] int servicedBreakCode(DotNetMethodCall* frame, DotNetThread* thread, DotNetData* result) {
  const int code = serviceBreak(frame, thread, result);
  if (code < kDotNetExitContinue || code > kDotNetExitEnded) return kDotNetExitReturnVoid;
  if (code == kDotNetExitContinue && --tStepsLeft <= 0) return spendsStepBudget(frame, thread);
  return code;
}

// Runs from the frame's `_pc` until an instruction reports a code
// (kRun), or executes the one instruction whose opcode byte `_pc` has
// passed (!kRun) and returns 0 to go on.
//
// The loop starts on a page of its own: how fast it runs was seen to swing
// by almost half (the integer loop kernel) with where the code before it in
// the library happened to end, the same instructions at another address.
template <bool kRun>
[[gnu::aligned(4096)]] int interpret(uint8_t op, DotNetMethodCall* frame, DotNetThread* thread, DotNetData* result) {
#define KW_HANDLER_ADDRESS(code, text, handler, operand, pops, pushes, flow) &&L_##handler,
  static const void* const kHandlers[256] = {KW_DOTNET_OPCODES(KW_HANDLER_ADDRESS)};
  static const void* const kPrefixed[32] = {KW_DOTNET_PREFIXED_OPCODES(KW_HANDLER_ADDRESS)};
#undef KW_HANDLER_ADDRESS

  uint8_t* pc = frame->_pc;
  // The frame changes when a call runs in this loop (a loop frame,
  // call_path.h) and when it returns; result stays the run's own frame's.
  DotNetData* locals = frame->_locals;
  DotNetData* sp = frame->_stack + frame->_stackHeight;  // the first free slot
  int exitCode = kDotNetExitContinue;

#define SAVE() (frame->_pc = pc, frame->_stackHeight = static_cast<int32_t>(sp - frame->_stack))
#define LOAD() (pc = frame->_pc, sp = frame->_stack + frame->_stackHeight)
// The frame ends with a code (the loop frames go first: L_exit).
#define EXIT(code)                                  \
  do {                                              \
    exitCode = (code);                              \
    if (!kRun || !isLoopFrame(frame)) return exitCode;  \
    goto L_exit;                                    \
  } while (0)
// The loop goes on with the frame of a called method.
#define ENTER(callee)                                                   \
  do {                                                                  \
    frame = (callee);                                                   \
    locals = frame->_locals;                                            \
    pc = frame->_pc;                                                    \
    sp = frame->_stack;                                                 \
    if (--tStepsLeft <= 0) [[unlikely]] EXIT(spendsStepBudget(frame, thread)); \
    NEXT();                                                             \
  } while (0)
#define NEXT()                        \
  do {                                \
    if constexpr (kRun) {             \
      op = *pc++;                     \
      goto* kHandlers[op];            \
    } else {                          \
      SAVE();                         \
      return kDotNetExitContinue;     \
    }                                 \
  } while (0)
#define CASE(name) L_##name:
// A load of an object followed by ldfld.resolved of a plain field pushes
// the field's value straight from the source slot: the object's reference
// count is never touched (the run loop only: executeOpcode executes one
// instruction). A break byte written over the ldfld stops the pairing.
#define LOAD_FIELD_OF(source)                                                                   \
  do {                                                                                          \
    if constexpr (kRun) {                                                                       \
      if (pc[0] == OpCodes::kLdfldResolved) {                                                   \
        if (const DotNetFieldAccess* access = plainFieldAccess(frame, readUInt32(pc + 1))) {    \
          if (const Core::kwObject* object = plainFieldHolder(source, *access)) {               \
            setPlain(sp++, access->typeWord, loadPlainField(object, *access));                  \
            pc += 5;                                                                            \
            NEXT();                                                                             \
          }                                                                                     \
        }                                                                                       \
      }                                                                                         \
    }                                                                                           \
  } while (0)
// A load of an array of 32-bit items followed by the load of a local that
// holds a plain integer (and, optionally, ldc.i4.1; add) and ldelem.i4
// pushes the item straight from the array: the array's reference count is
// never touched (the run loop only). An index outside the array, or a
// break byte written over one of the instructions, takes the plain path.
#define LOAD_ITEM_OF(source)                                                                  \
  do {                                                                                        \
    if constexpr (kRun) {                                                                     \
      if (DotNetArray* array = wordArrayOf(&(source))) {                                      \
        const uint8_t next = pc[0];                                                           \
        const DotNetData* position = nullptr;                                                    \
        const uint8_t* after = pc;                                                            \
        if (isLoadLocalS(next)) {                                                             \
          position = &locals[pc[1]];                                                             \
          after = pc + 2;                                                                     \
        } else if (next >= OpCodes::kLdloc0 && next <= OpCodes::kLdloc0 + 3) {                \
          position = &locals[next - OpCodes::kLdloc0];                                           \
          after = pc + 1;                                                                     \
        } else if (next >= OpCodes::kLdloc0Simple && next <= OpCodes::kLdloc3Simple) {        \
          position = &locals[next - OpCodes::kLdloc0Simple];                                     \
          after = pc + 1;                                                                     \
        }                                                                                     \
        if (position != nullptr && position->_representation == Normal && isIntegerWord(position->_type._flags)) { \
          uint32_t at = position->getWord();                                                     \
          if (after[0] == 0x17 && after[1] == 0x58) { /* ldc.i4.1; add */                     \
            at += 1;                                                                          \
            after += 2;                                                                       \
          }                                                                                   \
          if (after[0] == 0x94 && at < static_cast<uint32_t>(array->_count)) { /* ldelem.i4 */ \
            setPlain(sp++, kI4Word, static_cast<const uint32_t*>(array->_data)[at]);          \
            pc = const_cast<uint8_t*>(after) + 1;                                             \
            NEXT();                                                                           \
          }                                                                                   \
          /* The store of a plain local's number: ...; ldloc <value>; stelem.i4. */           \
          const DotNetData* value = localLoadAt(after, locals);                               \
          const uint8_t* store = after + (isLoadLocalS(after[0]) ? 2 : 1);                    \
          if (value != nullptr && store[0] == 0x9E && value->_representation == Normal &&        \
              (value->_type._flags & (kIsSimple | kIsArray)) == kIsSimple &&                      \
              at < static_cast<uint32_t>(array->_count)) {                                    \
            static_cast<uint32_t*>(array->_data)[at] = value->getWord();                      \
            pc = const_cast<uint8_t*>(store) + 1;                                             \
            NEXT();                                                                           \
          }                                                                                   \
        }                                                                                     \
      }                                                                                       \
    }                                                                                         \
  } while (0)
// ldelem of an array of 32-bit items: the word straight from the item.
#define LOAD_WORD_ELEMENT(typeWord)                                    \
  do {                                                                 \
    if (DotNetArray* array = wordArrayOf(sp - 2)) {                    \
      if (const uint32_t* item = wordItemOf(array, sp - 1)) {          \
        const uint32_t word = *item;                                   \
        dropOwned(sp - 1);                                             \
        dropOwned(sp - 2);                                             \
        setPlain(sp - 2, typeWord, word);                              \
        --sp;                                                          \
        NEXT();                                                        \
      }                                                                \
    }                                                                  \
  } while (0)
#define OPERATE_WITH_LOCAL(opcode, kind)                                                   \
  do {                                                                                     \
    const DotNetData* local = &locals[*pc++];                                              \
    if constexpr (kRun) {                                                                  \
      if (pc[0] == (opcode) && sp > frame->_stack) {                                       \
        DotNetData* a = sp - 1;                                                            \
        if (((a->_representation | local->_representation) & Complex) == 0) [[likely]] {   \
          ++pc;                                                                            \
          computeBinary<Arithmetic::kind>(a, local);                                       \
          break;                                                                           \
        }                                                                                  \
      }                                                                                    \
    }                                                                                      \
    copyInto(sp++, *local);                                                                \
  } while (0)
// The arguments are read through the frame: one load, where a register
// of their own was seen to push the loop's other values onto the stack.
#define ARGS (frame->_parameters)
#define LDARG(i) copyInto(sp++, ARGS[i])
#define STARG(i) moveInto(&ARGS[i], --sp)
#define LDLOC(i, opcode, simple)                                \
  do {                                                          \
    if ((locals[i]._representation & Complex) != 0) {           \
      LOAD_FIELD_OF(locals[i]);                                 \
      LOAD_ITEM_OF(locals[i]);                                  \
    }                                                           \
    copyInto(sp++, locals[i]);                                  \
    rewriteSimpleLoad(opcode, locals[i], simple);               \
  } while (0)
#define STLOC(i) moveInto(&locals[i], --sp)
// The borrowed forms of ldloc (borrowed_loads.h): a counted object is lent,
// its count untouched; anything else is copied as ldloc copies it.
#define LEND_LOCAL(i)                        \
  do {                                       \
    const DotNetData* local = &locals[i];    \
    if (isLendable(*local)) [[likely]]       \
      lendInto(sp++, *local);                \
    else                                     \
      copyLocal(sp++, *local);               \
  } while (0)
#define PUSH_I4(value) setPlain(sp++, kI4Word, static_cast<uint32_t>(value))
#define BINARY(kind)                                                            \
  do {                                                                          \
    DotNetData* b = sp - 1;                                                     \
    DotNetData* a = sp - 2;                                                     \
    if (((a->_representation | b->_representation) & Complex) == 0) [[likely]] \
      computeBinary<Arithmetic::kind>(a, b);                                    \
    else                                                                        \
      computeBinaryOwned<Arithmetic::kind>(a, b);                               \
    --sp;                                                                       \
  } while (0)
// Pushes Boolean (compare(value1, value2) test).
// The test is applied on each kind's own path, so that it folds into the
// kind's compare.
#define COMPARED(isUnsigned, test, outcome)                      \
  do {                                                           \
    switch (quickCompareOf(a, b)) {                              \
      case QuickCompare::kWords: {                               \
        const int c = compareWords(a, b, isUnsigned);            \
        outcome = (test);                                        \
        break;                                                   \
      }                                                          \
      case QuickCompare::kFloats: {                              \
        const int c = compareFloats(a, b);                       \
        outcome = (test);                                        \
        break;                                                   \
      }                                                          \
      default: {                                                 \
        const int c = compareValues(a, b, isUnsigned);           \
        dropOwned(b);                                            \
        dropOwned(a);                                            \
        outcome = (test);                                        \
        break;                                                   \
      }                                                          \
    }                                                            \
  } while (0)
#define COMPARE(isUnsigned, test)                      \
  do {                                                 \
    DotNetData* b = sp - 1;                            \
    DotNetData* a = sp - 2;                            \
    bool holds;                                        \
    COMPARED(isUnsigned, test, holds);                 \
    --sp;                                              \
    setPlain(a, kBoolWord, holds ? 1u : 0u);           \
  } while (0)
// A jump back is one step of the run's budget (thread.h).
#define JUMP(offset)                                       \
  do {                                                     \
    pc += (offset);                                        \
    if ((offset) < 0 && --tStepsLeft <= 0) [[unlikely]] {  \
      SAVE();                                              \
      EXIT(spendsStepBudget(frame, thread));               \
    }                                                      \
  } while (0)
#define BRANCH_IF(width, isUnsigned, test)                               \
  do {                                                                   \
    const int32_t offset = width == 1 ? readInt8(pc) : readInt32(pc);    \
    pc += width;                                                         \
    DotNetData* b = sp - 1;                                              \
    DotNetData* a = sp - 2;                                              \
    bool taken;                                                          \
    COMPARED(isUnsigned, test, taken);                                   \
    sp -= 2;                                                             \
    if (taken) JUMP(offset);                                             \
  } while (0)
#define BRANCH_ON(width, whenNonZero)                                    \
  do {                                                                   \
    const int32_t offset = width == 1 ? readInt8(pc) : readInt32(pc);    \
    pc += width;                                                         \
    DotNetData* v = --sp;                                                \
    const bool nonZero = v->_data != 0;                                  \
    dropOwned(v);                                                             \
    if (nonZero == (whenNonZero)) JUMP(offset);                          \
  } while (0)
#define CALL(helper, ...)                                   \
  do {                                                      \
    SAVE();                                                 \
    const int code = helper(frame, thread, __VA_ARGS__);    \
    if (code != kDotNetExitContinue) {                      \
      if (kRun && code == kEnteredLoopFrame) goto L_enter;  \
      EXIT(code);                                           \
    }                                                       \
    LOAD();                                                 \
  } while (0)

  if constexpr (kRun) op = *pc++;
  goto* kHandlers[op];

  // ---- Control ----
  CASE(Nop) NEXT();
  CASE(Unsupported) NEXT();  // passed over: no operands, no stack effect
  CASE(BadOperand) {
    SAVE();
    EXIT(endThread(frame, thread, "meets an unsupported opcode with operands"));
  }
  CASE(Break) {
    SAVE();
    EXIT(kDotNetExitBreak);
  }
  CASE(Prefix) {
    const uint8_t second = *pc++;
    if (second >= 32) NEXT();
    goto* kPrefixed[second];
  }
  CASE(Ret) {
    const uint32_t element = frame->_method->_retType._flags & kTypeMask;
    if (element == kElementTypeVoid) {
      SAVE();
      EXIT(kDotNetExitReturnVoid);
    }
    DotNetData* v = --sp;
    if constexpr (kRun) {
      if (isLoopFrame(frame)) goto L_loopReturnValue;
    }
    if (element == kElementTypeBoolean) {
      const bool value = v->_data != 0;
      dropOwned(v);
      if (result != nullptr) result->setBool(value);
    } else if (result != nullptr) {
      result->moveFrom(*v);
    } else {
      dropOwned(v);
    }
    SAVE();
    EXIT(kDotNetExitReturnValue);
  }
  CASE(Leave) {
    const int32_t offset = readInt32(pc);
    pc += 4 + offset;
    while (sp > frame->_stack) dropOwned(--sp);
    NEXT();
  }
  CASE(LeaveS) {
    const int32_t offset = readInt8(pc);
    pc += 1 + offset;
    while (sp > frame->_stack) dropOwned(--sp);
    NEXT();
  }

  // ---- Arguments and locals ----
  CASE(Ldarg0) {
    if ((ARGS[0]._representation & Complex) != 0) LOAD_FIELD_OF(ARGS[0]);
    LDARG(0);
    NEXT();
  }
  CASE(Ldarg1) LDARG(1); NEXT();
  CASE(Ldarg2) LDARG(2); NEXT();
  CASE(Ldarg3) LDARG(3); NEXT();
  CASE(LdargS) LDARG(*pc++); NEXT();
  CASE(Ldarg) LDARG(readUInt32(pc)); pc += 4; NEXT();
  CASE(LdargaS) setIndirect(sp++, &ARGS[*pc++]); NEXT();
  CASE(Ldarga) setIndirect(sp++, &ARGS[readUInt32(pc)]); pc += 4; NEXT();
  CASE(StargS) STARG(*pc++); NEXT();
  CASE(Starg) STARG(readUInt32(pc)); pc += 4; NEXT();
  CASE(Ldloc0) LDLOC(0, pc - 1, OpCodes::kLdloc0Simple); NEXT();
  CASE(Ldloc1) LDLOC(1, pc - 1, OpCodes::kLdloc1Simple); NEXT();
  CASE(Ldloc2) LDLOC(2, pc - 1, OpCodes::kLdloc2Simple); NEXT();
  CASE(Ldloc3) LDLOC(3, pc - 1, OpCodes::kLdloc3Simple); NEXT();
  CASE(LdlocS) {
    const uint8_t index = *pc++;
    LDLOC(index, pc - 2, OpCodes::kLdlocSSimple);
    if (pc[-2] == OpCodes::kLdlocSSimple) [[unlikely]] pairSimpleLoad(pc - 2);
    NEXT();
  }
  CASE(Ldloc) copyInto(sp++, locals[readUInt32(pc)]); pc += 4; NEXT();
  // The private forms: the copy of a plain value is its words; a local
  // that came to own something since the rewrite is copied with its
  // reference.
  CASE(Ldloc0Simple) copyInto(sp++, locals[0]); NEXT();
  CASE(Ldloc1Simple) copyInto(sp++, locals[1]); NEXT();
  CASE(Ldloc2Simple) copyInto(sp++, locals[2]); NEXT();
  CASE(Ldloc3Simple) copyInto(sp++, locals[3]); NEXT();
  CASE(LdlocSSimple) copyInto(sp++, locals[*pc++]); NEXT();
  CASE(LdlocaS) loadLocalAddress(sp++, &locals[*pc++]); NEXT();
  CASE(Stloc0) STLOC(0); NEXT();
  CASE(Stloc1) STLOC(1); NEXT();
  CASE(Stloc2) STLOC(2); NEXT();
  CASE(Stloc3) STLOC(3); NEXT();
  CASE(StlocS) STLOC(*pc++); NEXT();
  CASE(Stloc) STLOC(readUInt32(pc)); pc += 4; NEXT();

  // ---- Constants and the stack ----
  CASE(Ldnull) setNull(sp++); NEXT();
  CASE(LdcM1) PUSH_I4(-1); NEXT();
  CASE(Ldc0) PUSH_I4(0); NEXT();
  CASE(Ldc1) PUSH_I4(1); NEXT();
  CASE(Ldc2) PUSH_I4(2); NEXT();
  CASE(Ldc3) PUSH_I4(3); NEXT();
  CASE(Ldc4) PUSH_I4(4); NEXT();
  CASE(Ldc5) PUSH_I4(5); NEXT();
  CASE(Ldc6) PUSH_I4(6); NEXT();
  CASE(Ldc7) PUSH_I4(7); NEXT();
  CASE(Ldc8) PUSH_I4(8); NEXT();
  CASE(LdcS) PUSH_I4(readInt8(pc)); pc += 1; NEXT();
  CASE(Ldc) PUSH_I4(readInt32(pc)); pc += 4; NEXT();
  CASE(LdcR4) setPlain(sp++, kR4Word, readUInt32(pc)); pc += 4; NEXT();
  CASE(Dup) {
    if ((sp[-1]._representation & Complex) != 0) LOAD_FIELD_OF(sp[-1]);
    copyInto(sp, sp[-1]);
    ++sp;
    NEXT();
  }
  CASE(Pop) --sp; dropOwned(sp); NEXT();

  // ---- Arithmetic, logic and conversions ----
  CASE(Add) BINARY(kAdd); NEXT();
  CASE(Sub) BINARY(kSub); NEXT();
  CASE(Mul) BINARY(kMul); NEXT();
  CASE(Div) BINARY(kDiv); NEXT();
  CASE(DivUn) BINARY(kDivUn); NEXT();
  CASE(Rem) BINARY(kRem); NEXT();
  CASE(RemUn) BINARY(kRemUn); NEXT();
  CASE(And) BINARY(kAnd); NEXT();
  CASE(Or) BINARY(kOr); NEXT();
  CASE(Xor) BINARY(kXor); NEXT();
  CASE(Shl) BINARY(kShl); NEXT();
  CASE(Shr) BINARY(kShr); NEXT();
  CASE(ShrUn) BINARY(kShrUn); NEXT();
  CASE(MulOvfUn) BINARY(kMulOvfUn); NEXT();
  CASE(Neg) {
    DotNetData* a = sp - 1;
    if ((a->_representation & Complex) == 0) [[likely]]
      computeNeg(a);
    else
      computeNegOwned(a);
    NEXT();
  }
  CASE(Not) {
    DotNetData* a = sp - 1;
    if ((a->_representation & Complex) == 0) [[likely]]
      setPlain(a, kU4Word, ~a->getWord());
    else
      computeNotOwned(a);
    NEXT();
  }
  CASE(ConvI1) convert(sp - 1, Conversion::kI1); NEXT();
  CASE(ConvI2) convert(sp - 1, Conversion::kI2); NEXT();
  CASE(ConvI4) convert(sp - 1, Conversion::kI4); NEXT();
  CASE(ConvU1) convert(sp - 1, Conversion::kU1); NEXT();
  CASE(ConvU2) convert(sp - 1, Conversion::kU2); NEXT();
  CASE(ConvU4) convert(sp - 1, Conversion::kU4); NEXT();
  CASE(ConvR4) convert(sp - 1, Conversion::kR4); NEXT();
  CASE(ConvRUn) convert(sp - 1, Conversion::kRUn); NEXT();

  // ---- Comparisons and branches ----
  CASE(Ceq) COMPARE(false, c == 0); NEXT();
  CASE(Cgt) COMPARE(false, c == 1); NEXT();
  CASE(CgtUn) COMPARE(true, c >= 1); NEXT();
  CASE(Clt) COMPARE(false, c == -1); NEXT();
  CASE(CltUn) COMPARE(true, c == -1 || c == kUnordered); NEXT();
  CASE(BrS) {
    const int32_t offset = readInt8(pc);
    pc += 1;
    JUMP(offset);
    NEXT();
  }
  CASE(Br) {
    const int32_t offset = readInt32(pc);
    pc += 4;
    JUMP(offset);
    NEXT();
  }
  CASE(BrfalseS) BRANCH_ON(1, false); NEXT();
  CASE(BrtrueS) BRANCH_ON(1, true); NEXT();
  CASE(Brfalse) BRANCH_ON(4, false); NEXT();
  CASE(Brtrue) BRANCH_ON(4, true); NEXT();
  CASE(BeqS) BRANCH_IF(1, false, c == 0); NEXT();
  CASE(BgeS) BRANCH_IF(1, false, c == 0 || c == 1); NEXT();
  CASE(BgtS) BRANCH_IF(1, false, c == 1); NEXT();
  CASE(BleS) BRANCH_IF(1, false, c <= 0); NEXT();
  CASE(BltS) BRANCH_IF(1, false, c == -1); NEXT();
  CASE(BneUnS) BRANCH_IF(1, true, c != 0); NEXT();
  CASE(BgeUnS) BRANCH_IF(1, true, c >= 0); NEXT();
  CASE(BgtUnS) BRANCH_IF(1, true, c >= 1); NEXT();
  CASE(BleUnS) BRANCH_IF(1, true, c != 1); NEXT();
  CASE(BltUnS) BRANCH_IF(1, true, c == -1 || c == kUnordered); NEXT();
  CASE(Beq) BRANCH_IF(4, false, c == 0); NEXT();
  CASE(Bge) BRANCH_IF(4, false, c == 0 || c == 1); NEXT();
  CASE(Bgt) BRANCH_IF(4, false, c == 1); NEXT();
  CASE(Ble) BRANCH_IF(4, false, c <= 0); NEXT();
  CASE(Blt) BRANCH_IF(4, false, c == -1); NEXT();
  CASE(BneUn) BRANCH_IF(4, true, c != 0); NEXT();
  CASE(BgeUn) BRANCH_IF(4, true, c >= 0); NEXT();
  CASE(BgtUn) BRANCH_IF(4, true, c >= 1); NEXT();
  CASE(BleUn) BRANCH_IF(4, true, c != 1); NEXT();
  CASE(BltUn) BRANCH_IF(4, true, c == -1 || c == kUnordered); NEXT();
  CASE(Switch) {
    const uint32_t count = readUInt32(pc);
    const uint8_t* offsets = pc + 4;
    pc += 4 + 4 * static_cast<size_t>(count);
    DotNetData* v = --sp;
    const uint64_t value = v->_data;
    dropOwned(v);
    if (value < count) pc += readInt32(offsets + 4 * value);
    NEXT();
  }

  // ---- References ----
  CASE(LdindI) loadIndirectInt(sp - 1, false); NEXT();
  CASE(LdindU) loadIndirectInt(sp - 1, true); NEXT();
  CASE(LdindR4) loadIndirectFloat(sp - 1); NEXT();
  CASE(LdindRef) loadIndirectRef(sp - 1); NEXT();
  CASE(StindI1) storeIndirectNumber(sp - 2, kElementTypeI1 | kIsSimple); sp -= 2; NEXT();
  CASE(StindI2) storeIndirectNumber(sp - 2, kElementTypeI2 | kIsSimple); sp -= 2; NEXT();
  CASE(StindI4) storeIndirectNumber(sp - 2, kI4Word); sp -= 2; NEXT();
  CASE(StindI) storeIndirectNumber(sp - 2, kElementTypeI | kIsSimple); sp -= 2; NEXT();
  CASE(StindR4) storeIndirectNumber(sp - 2, kR4Word); sp -= 2; NEXT();
  CASE(StindRef) storeIndirectRef(sp - 2); sp -= 2; NEXT();

  // ---- Calls and method values ----
  CASE(Call) {
    const uint32_t token = readUInt32(pc);
    pc += 4;
    SAVE();
    if constexpr (kRun) {
      const QuickCall quick = quickResolvedCall(frame, thread, pc, token, false);
      if (quick == QuickCall::kEntered) ENTER(thread->_currentCall);
      if (quick == QuickCall::kNativeRan) {
        LOAD();
        NEXT();
      }
    }
    CALL((kRun ? invokeTokenInLoop : invokeToken), token, false);
    NEXT();
  }
  CASE(Callvirt) {
    const uint32_t token = readUInt32(pc);
    pc += 4;
    SAVE();
    if constexpr (kRun) {
      const QuickCall quick = quickResolvedCall(frame, thread, pc, token, true);
      if (quick == QuickCall::kEntered) ENTER(thread->_currentCall);
      if (quick == QuickCall::kNativeRan) {
        LOAD();
        NEXT();
      }
    }
    CALL((kRun ? invokeTokenInLoop : invokeToken), token, true);
    NEXT();
  }
  CASE(Newobj) {
    const uint32_t token = readUInt32(pc);
    pc += 4;
    CALL(newObject, token);
    NEXT();
  }
  CASE(Ldftn) {
    const uint32_t token = readUInt32(pc);
    pc += 4;
    CALL(loadMethodValue, token, false);
    NEXT();
  }
  CASE(Ldvirtftn) {
    const uint32_t token = readUInt32(pc);
    pc += 4;
    CALL(loadMethodValue, token, true);
    NEXT();
  }

  // ---- Fields ----
  CASE(Ldfld) {
    uint8_t* opcode = pc - 1;
    const uint32_t index = readUInt32(pc);
    pc += 4;
    CALL(loadField, index, opcode);
    NEXT();
  }
  CASE(LdfldResolved) {
    const uint32_t index = readUInt32(pc);
    pc += 4;
    if (const DotNetFieldAccess* access = plainFieldAccess(frame, index)) {
      DotNetData* top = sp - 1;
      if (Core::kwObject* object = plainFieldHolder(*top, *access)) {
        // Read before the reference goes: it may be the object's last.
        const uint32_t word = loadPlainField(object, *access);
        dropFieldHolder(top, object);
        setPlain(top, access->typeWord, word);
        NEXT();
      }
    }
    CALL(loadField, index, nullptr);
    NEXT();
  }
  CASE(Ldflda) {
    const uint32_t index = readUInt32(pc);
    pc += 4;
    CALL(loadFieldAddress, index);
    NEXT();
  }
  CASE(Stfld) {
    const uint32_t index = readUInt32(pc);
    pc += 4;
    if (const DotNetFieldAccess* access = plainFieldAccess(frame, index)) {
      DotNetData* value = sp - 1;
      DotNetData* objectSlot = sp - 2;
      if (Core::kwObject* object = plainFieldHolder(*objectSlot, *access)) {
        storePlainField(object, *access, *value);
        dropOwned(value);
        dropFieldHolder(objectSlot, object);
        sp -= 2;
        NEXT();
      }
    }
    CALL(storeField, index);
    NEXT();
  }
  CASE(Ldsfld) {
    const uint32_t index = readUInt32(pc);
    pc += 4;
    DotNetData* slot = staticSlot(frame, index);
    if (slot == nullptr) {
      SAVE();
      EXIT(endThread(frame, thread, "reads a static field outside its library's table"));
    }
    copyInto(sp++, *slot);
    NEXT();
  }
  CASE(Ldsflda) {
    const uint32_t index = readUInt32(pc);
    pc += 4;
    DotNetData* slot = staticSlot(frame, index);
    if (slot == nullptr) {
      SAVE();
      EXIT(endThread(frame, thread, "takes a static field outside its library's table"));
    }
    setIndirect(sp++, slot);
    NEXT();
  }
  CASE(Stsfld) {
    const uint32_t index = readUInt32(pc);
    pc += 4;
    DotNetData* slot = staticSlot(frame, index);
    if (slot == nullptr) {
      SAVE();
      EXIT(endThread(frame, thread, "writes a static field outside its library's table"));
    }
    moveInto(slot, --sp);
    NEXT();
  }

  // ---- Strings, types and casts ----
  CASE(Ldstr) loadString(frame, sp++, readUInt32(pc)); pc += 4; NEXT();
  CASE(Ldtoken) loadToken(frame, sp++, readUInt32(pc)); pc += 4; NEXT();
  CASE(Isinst) castTo(frame, sp - 1, readUInt32(pc)); pc += 4; NEXT();
  CASE(SkipToken) pc += 4; NEXT();
  CASE(Box) boxValue(frame, sp - 1, readUInt32(pc)); pc += 4; NEXT();
  CASE(Constrained) constrainReceiver(frame, sp, readUInt32(pc), pc + 4); pc += 4; NEXT();

  // ---- Arrays ----
  CASE(Newarr) newArray(frame, sp - 1, readUInt32(pc)); pc += 4; NEXT();
  CASE(Ldlen) loadLength(sp - 1); NEXT();
  CASE(Ldelema) loadElementAddress(frame, sp - 1, readUInt32(pc)); pc += 4; --sp; NEXT();
  CASE(LdelemI1) loadElement(sp - 1, Element::kI1); --sp; NEXT();
  CASE(LdelemU1) loadElement(sp - 1, Element::kU1); --sp; NEXT();
  CASE(LdelemI2) loadElement(sp - 1, Element::kI2); --sp; NEXT();
  CASE(LdelemU2) loadElement(sp - 1, Element::kU2); --sp; NEXT();
  CASE(LdelemI4) {
    LOAD_WORD_ELEMENT(kI4Word);
    loadElement(sp - 1, Element::kI4);
    --sp;
    NEXT();
  }
  CASE(LdelemR4) {
    LOAD_WORD_ELEMENT(kR4Word);
    loadElement(sp - 1, Element::kR4);
    --sp;
    NEXT();
  }
  CASE(LdelemRef) loadElementRef(sp - 1); --sp; NEXT();
  CASE(StelemI1) storeElement(sp - 1, 1); sp -= 3; NEXT();
  CASE(StelemI2) storeElement(sp - 1, 2); sp -= 3; NEXT();
  CASE(StelemI4) {
    // An array of 32-bit items and a plain number: the word in place.
    if (DotNetArray* array = wordArrayOf(sp - 3)) {
      if (uint32_t* item = wordItemOf(array, sp - 2); item != nullptr && (sp[-1]._representation & Complex) == 0) {
        *item = sp[-1].getWord();
        dropOwned(sp - 2);
        dropOwned(sp - 3);
        sp -= 3;
        NEXT();
      }
    }
    storeElement(sp - 1, 4);
    sp -= 3;
    NEXT();
  }
  CASE(StelemRef) storeElementRef(sp - 1); sp -= 3; NEXT();

  // The paired forms of ldloc.s: the operation that follows takes the local
  // where it lies, without the push and the next dispatch (the run loop
  // only: executeOpcode executes one instruction). A break byte written
  // over the operation, or a local that came to own something, takes the
  // plain load. (Last, so that the handlers before them keep their places.)
  CASE(LdlocSAdd) OPERATE_WITH_LOCAL(0x58, kAdd); NEXT();
  CASE(LdlocSSub) OPERATE_WITH_LOCAL(0x59, kSub); NEXT();
  CASE(LdlocSMul) OPERATE_WITH_LOCAL(0x5A, kMul); NEXT();
  CASE(Ldloc0Borrowed) LEND_LOCAL(0); NEXT();
  CASE(Ldloc1Borrowed) LEND_LOCAL(1); NEXT();
  CASE(Ldloc2Borrowed) LEND_LOCAL(2); NEXT();
  CASE(Ldloc3Borrowed) LEND_LOCAL(3); NEXT();
  CASE(LdlocSBorrowed) LEND_LOCAL(*pc++); NEXT();

  // A call runs in this loop: its frame is the head.
L_enter:
  __attribute__((unused));
  if constexpr (kRun) ENTER(thread->_currentCall);
  // ret of a value in a loop frame: into the call's result slot.
L_loopReturnValue:
  __attribute__((unused));
  if constexpr (kRun) {
    const uint32_t element = frame->_method->_retType._flags & kTypeMask;
    DotNetData* v = sp;  // the popped value
    DotNetData* out = loopFrameOf(frame)->result;
    if (element == kElementTypeBoolean) {
      const bool value = v->_data != 0;
      dropOwned(v);
      if (out != nullptr) out->setBool(value);
    } else if (out != nullptr) {
      out->moveFrom(*v);
    } else {
      dropOwned(v);
    }
    SAVE();
    EXIT(kDotNetExitReturnValue);
  }

  // A code ends the frame. The run's own frame returns it; a loop frame
  // ends as its call would (a break byte serviced by an attached debugger
  // first, as executeCall does), and its caller goes on or ends in turn.
L_exit:
  if constexpr (kRun) {
    if (isLoopFrame(frame) && (exitCode == kDotNetExitReturnValue || exitCode == kDotNetExitReturnVoid) &&
        !isDebuggerAttached()) [[likely]] {
      DotNetMethodCall* caller = loopFrameOf(frame)->caller;
      returnFromLoopFrame(thread, frame);
      frame = caller;
      locals = frame->_locals;
      LOAD();
      NEXT();
    }
    while (isLoopFrame(frame)) {
      if (exitCode == kDotNetExitBreak && isDebuggerAttached()) [[unlikely]] {
        exitCode = servicedBreakCode(frame, thread, loopFrameOf(frame)->result);
        if (exitCode == kDotNetExitContinue) {
          LOAD();
          NEXT();
        }
        continue;
      }
      DotNetMethodCall* caller = loopFrameOf(frame)->caller;
      exitCode = leaveLoopFrame(thread, frame, exitCode);
      frame = caller;
      if (exitCode == kDotNetExitContinue) {
        locals = frame->_locals;
          LOAD();
        NEXT();
      }
    }
  }
  return exitCode;

#undef SAVE
#undef LOAD
#undef NEXT
#undef CASE
#undef LOAD_FIELD_OF
#undef LOAD_ITEM_OF
#undef OPERATE_WITH_LOCAL
#undef LDARG
#undef ARGS
#undef LOAD_WORD_ELEMENT
#undef STARG
#undef LDLOC
#undef STLOC
#undef LEND_LOCAL
#undef PUSH_I4
#undef BINARY
#undef COMPARE
#undef COMPARED
#undef BRANCH_IF
#undef BRANCH_ON
#undef JUMP
#undef CALL
#undef EXIT
#undef ENTER
}

}  // namespace

int runInterpreter(DotNetMethodCall* call, DotNetThread* thread, DotNetData* result) {
  if (call->_pc == nullptr || call->_method->_IL.getCount() == 0) {
    return endThread(call, thread, "has neither a body nor a native");
  }
  if (--tStepsLeft <= 0) [[unlikely]] return spendsStepBudget(call, thread);
  return interpret<true>(0, call, thread, result);
}

int executeOpcode(uint8_t opcode, DotNetMethodCall* call, DotNetThread* thread, DotNetData* result) {
  return interpret<false>(opcode, call, thread, result);
}

}  // namespace DotNet
