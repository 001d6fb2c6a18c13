#pragma once

#include <cstddef>
#include <cstdint>

#include "script/vm/debug_hooks.h"
#include "script/vm/interpreter.h"
#include "script/vm/method_definition.h"
#include "script/vm/thread.h"

// The call and callvirt path of a script thread (DotNetThread::invokeMethod
// and prepareResult), inline for the interpreter's call instructions, which
// take it for every call: one function less between the caller's run loop
// and the callee's frame.

namespace DotNet {

// DotNetThread::prepareResult.
[[gnu::always_inline]] inline DotNetData* resultSlotOf(const DotNetMethodDefinition* method, DotNetMethodCall* caller,
                                                       bool* keep) {
  *keep = false;
  if (method->returnsVoid() || caller == nullptr) return nullptr;
  const int parameterCount = method->getParameterCount();
  if (parameterCount > 0) {
    *keep = true;
    return caller->_stack + (caller->_stackHeight - parameterCount);
  }
  if (caller->_returnAllocated) return &caller->top();
  caller->_returnAllocated = true;
  caller->push(kZeroValue);
  return &caller->top();
}

// The targets of recent virtual calls: (named method, receiver's meta) to
// the method that runs, direct-mapped. Flushed whenever a dispatch table
// may change (flushVirtualCallCache), so an entry is never stale.
struct VirtualCallEntry {
  const DotNetMethodDefinition* method = nullptr;
  const Core::kwBaseMeta* meta = nullptr;
  DotNetMethodDefinition* target = nullptr;
};
constexpr size_t kVirtualCallEntries = 512;
inline VirtualCallEntry gVirtualCalls[kVirtualCallEntries];

inline size_t virtualCallSlot(const DotNetMethodDefinition* method, const Core::kwBaseMeta* meta) {
  const uintptr_t key = reinterpret_cast<uintptr_t>(method) ^ (reinterpret_cast<uintptr_t>(meta) >> 3);
  return (key >> 4 ^ key >> 13) & (kVirtualCallEntries - 1);
}

// The method a virtual call of method runs for receiver, found through its
// script meta's dispatch table (method itself for other receivers); the
// answer enters the cache.
DotNetMethodDefinition* findVirtualTarget(DotNetMethodDefinition* method, const DotNetData& receiver);

// The method a virtual call runs with these arguments: the cache's entry,
// else findVirtualTarget.
[[gnu::always_inline]] inline DotNetMethodDefinition* virtualTargetOf(DotNetMethodDefinition* method,
                                                                      const DotNetData* parameters) {
  if (method == nullptr || method->getParameterCount() == 0 || parameters[0].isSimple()) return method;
  const Core::kwBaseMeta* receiver = parameters[0]._type._meta;
  const VirtualCallEntry& entry = gVirtualCalls[virtualCallSlot(method, receiver)];
  if (entry.method == method && entry.meta == receiver && receiver != nullptr) [[likely]] return entry.target;
  return findVirtualTarget(method, parameters[0]);
}

// The frame of a method that runs in its caller's loop (below):
// stackSlots is -1 for a method that does not (a native, no body).
struct LoopShape {
  int32_t stackSlots = -1;
  int32_t localCount = 0;
};
inline LoopShape loopShapeOf(const DotNetMethodDefinition* method) {
  if (method == nullptr || method->_method != &runInterpreter || method->getFirstByte() == nullptr ||
      method->_IL.getCount() == 0) {
    return {};
  }
  return {method->_stackHeight > 0 ? method->_stackHeight : 0, method->getLocalCount()};
}

// The call sites resolved so far: the code address after a call
// instruction, with the library and token it was resolved in, to the method
// it calls, its generic context and its parameter count, and for callvirt
// the target its last receiver's class gave, with the frames they take
// in a loop; direct-mapped. An
// entry holds while the generation it was made in is the present one: the
// generation moves on whenever what a token resolves to may change
// (forgetCallSites: a library loaded, its misshapen methods withdrawn, its
// types withdrawn, a dispatch table built).
struct CallSite {
  const uint8_t* site = nullptr;
  const DotNetLibrary* library = nullptr;
  uint32_t token = 0;
  uint32_t generation = 0;
  DotNetMethodDefinition* method = nullptr;
  DotNetType* templateParameters = nullptr;
  int32_t parameterCount = 0;
  const Core::kwBaseMeta* receiverMeta = nullptr;  // callvirt: the last receiver's class, or null
  DotNetMethodDefinition* target = nullptr;        // and the method it runs
  LoopShape shape{};                               // method's frame in a loop
  LoopShape targetShape{};                         // and target's
  // The native the site last called on an object and whether it answers
  // from its argument slots alone (isFrameFreeNative), found once per native.
  DotNetNativeFunction boundNative = nullptr;
  bool frameFree = false;
};
constexpr size_t kCallSites = 1024;
inline CallSite gCallSites[kCallSites];
inline uint32_t gCallSiteGeneration = 1;

inline size_t callSiteSlot(const uint8_t* site) {
  const auto key = reinterpret_cast<uintptr_t>(site);
  return (key ^ key >> 10) & (kCallSites - 1);
}
// Makes every resolved call site resolve again.
void forgetCallSites();

// Natives that a call site may run without a frame of their own: each reads
// only its argument slots (the call's _method, _parameters and
// _templateParameters), writes only its result and what its by-reference
// arguments point to, never calls script code, never suspends and never
// uses the thread it is given. Such a call is made straight from the
// caller's stack with a bare call record. Registered while classes register
// (on one thread, before scripts run); at most kFrameFreeNatives.
constexpr int kFrameFreeNatives = 32;
void addFrameFreeNative(DotNetNativeFunction native);
bool isFrameFreeNative(DotNetNativeFunction native);

// The nesting of script calls (main thread only) and its limit
// (setCallDepthLimit).
inline int gCallDepth = 0;
inline int gCallDepthLimit = kDefaultCallDepthLimit;

// Calls from one interpreted method to another run in the caller's run
// loop: the callee's frame is built in the loop-frame arena, linked as the
// head, and the loop goes on with it; its return gives the loop back to the
// caller. A loop frame counts as a native-stack frame (`_yields` clear): a
// suspension saves it like the others. The arena is stacked last-in
// first-out, like the native stack it stands for (main thread only).
struct LoopFrame {
  DotNetMethodCall* caller;  // the head before the call
  DotNetData* result;        // the callee's result slot, or null
  int32_t size;              // bytes of the record, its frame and its slots
  int32_t popCount;          // the caller's slots popped after the return
  int32_t stackSlots;        // the frame's evaluation-stack slots
  int32_t localCount;        // and its locals
  DotNetMethodCall frame;    // followed by the slots
};
static_assert(sizeof(LoopFrame) == offsetof(LoopFrame, frame) + sizeof(DotNetMethodCall), "the slots follow the frame");
static_assert(offsetof(LoopFrame, frame) % alignof(DotNetData) == 0, "the slots are aligned");

constexpr size_t kLoopArenaBytes = 256u * 1024u;
alignas(64) inline uint8_t gLoopArena[kLoopArenaBytes];
inline size_t gLoopArenaUsed = 0;

// The code of a call whose frame was entered for the run loop to run: it
// never leaves the run loop.
constexpr int kEnteredLoopFrame = 7;

// Whether frame is a loop frame (its memory lies in the arena).
inline bool isLoopFrame(const DotNetMethodCall* frame) {
  const auto* at = reinterpret_cast<const uint8_t*>(frame);
  return at >= gLoopArena && at < gLoopArena + kLoopArenaBytes;
}

inline LoopFrame* loopFrameOf(DotNetMethodCall* frame) {
  return reinterpret_cast<LoopFrame*>(reinterpret_cast<uint8_t*>(frame) - offsetof(LoopFrame, frame));
}

// A call record's header: no frame called from it, nothing on its stack,
// nothing owned, not persistent.
[[gnu::always_inline]] inline void fillCallRecord(DotNetMethodCall& frame, DotNetMethodCall* previous,
                                                  DotNetMethodDefinition* method, DotNetData* parameters,
                                                  DotNetType* templateParameters, DotNetData* stack, DotNetData* locals,
                                                  uint8_t* pc, int32_t totalSize) {
  frame._next = nullptr;
  frame._previous = previous;
  frame._method = method;
  frame._parameters = parameters;
  frame._templateParameters = templateParameters;
  frame._stack = stack;
  frame._locals = locals;
  frame._stackHeight = 0;
  frame._pc = pc;
  frame._totalSize = totalSize;
  frame._yields = false;
  frame._ownsParameters = false;
  frame._allocParameters = false;
  frame._returnAllocated = false;
  frame._constructorCall = false;
}

// Fills a new frame of method over slots (stackSlots evaluation-stack slots,
// then localCount locals): nothing owned, the locals the empty value of
// their declared types, the code at the method's first byte.
[[gnu::always_inline]] inline void initFrame(DotNetMethodCall& frame, DotNetMethodDefinition* method,
                                             DotNetMethodCall* previous, DotNetData* parameters,
                                             DotNetType* templateParameters, DotNetData* slots, int stackSlots,
                                             int localCount) {
  // Evaluation-stack slots own nothing; every push writes all their words.
  for (int i = 0; i < stackSlots; ++i) slots[i]._representation = Normal;
  fillCallRecord(frame, previous, method, parameters, templateParameters, slots, slots + stackSlots,
                 method->getFirstByte(), static_cast<int32_t>(sizeof(DotNetMethodCall)));
  if (localCount > 0) {
    const DotNetType* types = method->_locals->getData();
    for (int i = 0; i < localCount; ++i) {
      DotNetData* local = frame._locals + i;
      local->_data = 0;
      local->_type = types[i];
      local->_representation = Normal;
    }
  }
}

// Builds method's frame (of that shape) in the arena over the head's top
// parameterCount stack slots (the arguments) and makes it the head, as
// executeCall does;
// null, with nothing changed, when the call takes the native stack
// instead: a debugger is attached, the call would reach the depth limit
// (executeCall reports it) or the arena has no room.
[[gnu::always_inline]] inline DotNetMethodCall* enterLoopFrame(DotNetThread* thread, DotNetMethodDefinition* method,
                                                               int parameterCount, DotNetType* templateParameters,
                                                               LoopShape shape) {
  if (isDebuggerAttached() || gCallDepth >= gCallDepthLimit) [[unlikely]] return nullptr;
  const int stackSlots = shape.stackSlots;
  const int localCount = shape.localCount;
  auto* record = reinterpret_cast<LoopFrame*>(gLoopArena + gLoopArenaUsed);
  auto* slots = alignSlots(record + 1);
  const size_t size = static_cast<size_t>(reinterpret_cast<uint8_t*>(slots + stackSlots + localCount) -
                                          reinterpret_cast<uint8_t*>(record));
  if (size > kLoopArenaBytes - gLoopArenaUsed) [[unlikely]] return nullptr;
  DotNetMethodCall* caller = thread->_currentCall;
  gLoopArenaUsed += size;
  bool keep = false;
  record->caller = caller;
  record->result = resultSlotOf(method, caller, &keep);
  record->size = static_cast<int32_t>(size);
  record->popCount = parameterCount - (keep ? 1 : 0);
  record->stackSlots = stackSlots;
  record->localCount = localCount;

  DotNetMethodCall& frame = record->frame;
  initFrame(frame, method, caller, caller->_stack + (caller->_stackHeight - parameterCount), templateParameters, slots,
            stackSlots, localCount);
  if (caller->_next != nullptr) caller->_next->_previous = nullptr;
  caller->_next = &frame;
  thread->_currentCall = &frame;
  ++gCallDepth;
  return &frame;
}

// A frame-free native (isFrameFreeNative) on the head's top count slots,
// called with a bare call record: the result replaces the receiver's slot,
// as invokeFromStack leaves it.
[[gnu::always_inline]] inline int callFrameFree(DotNetMethodCall* frame, DotNetMethodDefinition* method,
                                                DotNetType* templateParameters, int count) {
  DotNetData* arguments = frame->_stack + (frame->_stackHeight - count);
  const bool keep = !method->returnsVoid();
  // The record's fields one by one (as a zeroed record holds them): a
  // zeroed record of this size is a string store, slow to start.
  DotNetMethodCall call;
  fillCallRecord(call, frame, method, arguments, templateParameters, nullptr, nullptr, nullptr, 0);
  method->_method(&call, nullptr, keep ? arguments : nullptr);
  frame->_returnAllocated = false;
  frame->pop(count - (keep ? 1 : 0));
  return kDotNetExitContinue;
}

// The run loop's own quick call: a call or callvirt whose site is resolved
// (the entry the call path made for it holds) and whose method, or for
// callvirt the target the site's last receiver class gave, is interpreted
// enters its loop frame here (kEntered: the thread's head is the callee's
// frame); one whose method is the frame-free native the site bound last,
// on an object, runs it at once on the frame's slots (kNativeRan). Both as
// the call path would. kNone, with nothing changed, for every other call
// (the call path decides those): a site not resolved yet or resolved in
// another generation, no arguments, a null or plain `this` of an instance
// method, a receiver of another class, a native the site has not bound as
// frame-free, an attached debugger, a thread whose head is not the frame,
// and whatever makes enterLoopFrame refuse. frame's stack height is up to
// date.
enum class QuickCall { kNone, kEntered, kNativeRan };
[[gnu::always_inline]] inline QuickCall quickResolvedCall(DotNetMethodCall* frame, DotNetThread* thread,
                                                          const uint8_t* site, uint32_t token, bool isVirtual) {
  const CallSite& entry = gCallSites[callSiteSlot(site)];
  const DotNetLibrary* library = frame->_method->_owner;
  if (entry.site != site || entry.token != token || entry.library != library || library == nullptr ||
      entry.generation != gCallSiteGeneration) {
    return QuickCall::kNone;
  }
  const int count = entry.parameterCount;
  if (count <= 0 || count > frame->_stackHeight || thread->_currentCall != frame) return QuickCall::kNone;
  DotNetMethodDefinition* method = entry.method;
  if (method->_method == nullptr) return QuickCall::kNone;
  const DotNetData* receiver = frame->_stack + (frame->_stackHeight - count);
  const bool onObject = !receiver->isSimple() && receiver->_data != 0;
  LoopShape shape = entry.shape;
  if (isVirtual) {
    const Core::kwBaseMeta* meta = receiver->_type._meta;
    if (!onObject || entry.receiverMeta != meta || meta == nullptr) return QuickCall::kNone;
    method = entry.target;
    shape = entry.targetShape;
  }
  if (shape.stackSlots < 0) {
    // A native: one that needs no frame, on an object (an attached debugger
    // sees every call's frame).
    if (!onObject || !entry.frameFree || method == nullptr || method->_method != entry.boundNative ||
        isDebuggerAttached()) {
      return QuickCall::kNone;
    }
    callFrameFree(frame, method, entry.templateParameters, count);
    return QuickCall::kNativeRan;
  }
  if (!isVirtual && !onObject && !method->isStatic() && !receiver->isSimple()) {
    return QuickCall::kNone;  // null `this`: the call path answers it
  }
  if (method->_method != &runInterpreter) return QuickCall::kNone;
  return enterLoopFrame(thread, method, count, entry.templateParameters, shape) != nullptr ? QuickCall::kEntered
                                                                                          : QuickCall::kNone;
}

// The head loop frame returned (code 2 or 3, no debugger attached): what
// executeCall and the call path do then, as leaveLoopFrame does. The
// caller is the head again.
[[gnu::always_inline]] inline void returnFromLoopFrame(DotNetThread* thread, DotNetMethodCall* frame) {
  LoopFrame* record = loopFrameOf(frame);
  DotNetMethodCall* caller = record->caller;
  --gCallDepth;
  caller->_next = nullptr;
  thread->_currentCall = caller;
  const int stackSlots = record->stackSlots;
  const int height = frame->_stackHeight;
  const int used = height >= 0 && height <= stackSlots ? height : stackSlots;
  DotNetData* slots = frame->_stack;
  for (int i = 0; i < used; ++i) {
    if ((slots[i]._representation & Complex) != 0) slots[i].release();
  }
  for (int i = stackSlots, end = stackSlots + record->localCount; i < end; ++i) {
    if ((slots[i]._representation & Complex) != 0) slots[i].release();
  }
  gLoopArenaUsed -= static_cast<size_t>(record->size);
  caller->_returnAllocated = false;
  caller->pop(record->popCount);
}

// The head loop frame ended with code: what executeCall does after its run
// function returns (the method's exit reported to a debugger, the frame
// unlinked, or every frame saved when the code suspends, its slots
// released), then the call path's end (the arguments popped). Returns 0
// when its caller goes on, else the code that ends the caller as well.
int leaveLoopFrame(DotNetThread* thread, DotNetMethodCall* frame, int code);

// DotNetThread::invokeMethod, with the method's parameter count.
[[gnu::always_inline]] inline int invokeFromStack(DotNetThread* thread, DotNetMethodDefinition* method,
                                                  DotNetType* templateParameters, bool isVirtual, int parameterCount) {
  DotNetMethodCall* caller = thread->_currentCall;
  if (caller == nullptr || method == nullptr) return kDotNetExitReturnVoid;
  bool keep = false;
  DotNetData* slot = nullptr;
  if (!method->returnsVoid()) {
    if (parameterCount > 0) {
      keep = true;
      slot = caller->_stack + (caller->_stackHeight - parameterCount);
    } else {
      slot = resultSlotOf(method, caller, &keep);
    }
  }
  DotNetData* arguments = caller->_stack + (caller->_stackHeight - parameterCount);
  if (method->isStatic() || parameterCount == 0 || arguments[0].isSimple() || arguments[0]._data != 0) {
    const int code =
        thread->executeCall(isVirtual ? virtualTargetOf(method, arguments) : method, arguments, slot, templateParameters);
    if (code != kDotNetExitReturnValue && code != kDotNetExitReturnVoid && code != kDotNetExitLeave) return code;
  } else if (slot != nullptr) {
    // An instance call on a null reference: the method does not run.
    slot->setValue(method->_retType, 0);
  }
  caller->_returnAllocated = false;
  caller->pop(parameterCount - (keep ? 1 : 0));
  return kDotNetExitContinue;
}

}  // namespace DotNet
