/*
 * Manages the life of script call frames and the lookup tables that calls use. A frame is one
 * block holding a header and its value slots, taken from the thread's buffer or from script
 * memory. `pushMethodCall` only builds a frame; `pushCall` also links it as head, and
 * `popMethodCall` expects it to be unlinked again. When a thread suspends, `saveFrames` replaces
 * native-stack frames with persistent copies, or gives up the whole chain if memory runs out. The
 * virtual call table and the call site generation are reset together when dispatch may have
 * changed.
 */
#include "script/vm/thread.h"

#include <new>

#include "core/runtime/text/report.h"
#include "core/runtime/threads/thread.h"
#include "script/vm/call_path.h"
#include "script/vm/method_definition.h"
#include "script/vm/script_memory.h"
#include "script/vm/script_meta_object.h"

// Frames: making, saving and releasing them; results and the call path.
// The run loop itself (executeCall, runThread, callMethod) is run_loop.cpp.

namespace DotNet {

namespace {

// A height of zero or less means no stack slots. Building and releasing a frame both count through
// here, so they agree on how many slots there are.
int stackSlotsOf(const DotNetMethodDefinition* method) { return method->_stackHeight > 0 ? method->_stackHeight : 0; }

void presetLocalTypes(DotNetMethodCall* frame, const DotNetMethodDefinition* method) {
  const int count = method->getLocalCount();
  for (int i = 0; i < count; ++i) frame->_locals[i]._type = (*method->_locals)[i];
}

// The end is exclusive: with a buffer at 1000 and a size of 512, address 1511 is inside and 1512
// is not. Without a buffer the answer is false, so `popMethodCall` treats a persistent frame as a
// block of its own.
bool isInThreadBuffer(const DotNetThread* thread, const void* address) {
  const auto* start = static_cast<const uint8_t*>(thread->_stackBuffer);
  const auto* a = static_cast<const uint8_t*>(address);
  return start != nullptr && a >= start && a < start + thread->_stackSize;
}

}  // namespace

DotNetThread::DotNetThread() : _systemThread(Core::kwThread::getCurrentThread()) {}

// Slots follow the header in the order own arguments, stack, locals. With 2 parameters, a stack
// height of 3 and 1 local, a frame that owns its arguments has 6 slots: arguments at 0, stack at
// 2, locals at 5. If the caller lends the arguments there are 4 slots, with the stack at 0 and the
// local at 3.
DotNetMethodCall* pushMethodCall(DotNetThread* thread, DotNetMethodDefinition* method, DotNetData* parameters,
                                 DotNetType* templateParameters) {
  if (thread == nullptr || method == nullptr) return nullptr;
  const int parameterCount = method->getParameterCount();
  const int stackSlots = stackSlotsOf(method);
  const int localCount = method->getLocalCount();
  const bool ownsParameters = parameters == nullptr;
  const int slotCount = stackSlots + localCount + (ownsParameters ? parameterCount : 0);
  const size_t slotBytes = static_cast<size_t>(slotCount) * sizeof(DotNetData);

  // In the thread's buffer the frame takes what its slots' boundary asks
  // for; a block of its own has room for the most that can be.
  void* memory = nullptr;
  size_t size = 0;
  if (thread->_stackBuffer != nullptr) {
    auto* start = static_cast<uint8_t*>(thread->_stackBuffer) + thread->_usedSize;
    size = static_cast<size_t>(reinterpret_cast<uint8_t*>(alignSlots(start + sizeof(DotNetMethodCall))) - start) + slotBytes;
    // The comparison is strict, so a frame that would fill the buffer exactly goes to script
    // memory: with 400 of 512 bytes used, a frame of 112 does not fit here.
    if (static_cast<size_t>(thread->_usedSize) + size < static_cast<size_t>(thread->_stackSize)) {
      memory = start;
      thread->_usedSize += static_cast<int32_t>(size);
    }
  }
  if (memory == nullptr) {
    // The size is computed afresh, since the failed buffer attempt may have left its own figure in
    // `size`.
    size = sizeof(DotNetMethodCall) + kDotNetSlotPadding + slotBytes;
    memory = allocateScriptBlock(size);
    if (memory == nullptr) return nullptr;
  }

  auto* frame = static_cast<DotNetMethodCall*>(memory);
  DotNetData* slots = frame->slots();
  // The memory is raw, so each slot is constructed before use. The header gets no constructor
  // call: its fields are assigned one by one below, and a field added to the frame needs its line
  // there.
  for (int i = 0; i < slotCount; ++i) ::new (slots + i) DotNetData();
  DotNetData* afterParameters = slots + (ownsParameters ? parameterCount : 0);
  frame->_next = nullptr;
  frame->_previous = nullptr;
  frame->_method = method;
  frame->_parameters = ownsParameters ? slots : parameters;
  frame->_templateParameters = templateParameters;
  frame->_stack = afterParameters;
  frame->_locals = afterParameters + stackSlots;
  // This is the current depth, which starts empty; the method's `_stackHeight` is the capacity
  // reserved above.
  frame->_stackHeight = 0;
  frame->_pc = method->getFirstByte();
  // Includes the alignment gap in front of the slots, so that `popMethodCall` can step back over
  // exactly the bytes taken.
  frame->_totalSize = static_cast<int32_t>(size);
  // Marks the frame as persistent: `saveFrames` keeps it in place and `popMethodCall` gives back
  // its memory.
  frame->_yields = true;
  frame->_ownsParameters = ownsParameters;
  frame->_allocParameters = false;
  frame->_returnAllocated = false;
  frame->_constructorCall = false;
  presetLocalTypes(frame, method);
  return frame;
}

void popMethodCall(DotNetThread* thread, DotNetMethodCall* frame) {
  if (frame == nullptr) return;
  const DotNetMethodDefinition* method = frame->_method;
  const int stackSlots = stackSlotsOf(method);
  const int localCount = method->getLocalCount();
  // Goes over the reserved capacity, not just the current depth. Lent arguments are not released
  // here, because they belong to whoever passed them.
  for (int i = 0; i < stackSlots; ++i) frame->_stack[i].release();
  for (int i = 0; i < localCount; ++i) frame->_locals[i].release();
  if (frame->_ownsParameters) {
    const int parameterCount = method->getParameterCount();
    for (int i = 0; i < parameterCount; ++i) frame->_parameters[i].release();
  }
  if (frame->_allocParameters) freeScriptBlock(frame->_parameters);
  if (!frame->_yields) return;  // a native-stack frame: its call releases the memory
  if (thread != nullptr && isInThreadBuffer(thread, frame)) {
    // Frames are stacked last-in first-out in the buffer.
    auto* last = static_cast<uint8_t*>(thread->_stackBuffer) + thread->_usedSize - frame->_totalSize;
    // With 300 bytes used and a frame of 120, the last frame starts at 180; only a frame at that
    // address lowers the used size. One released out of order leaves the count as it is.
    if (last == reinterpret_cast<uint8_t*>(frame)) thread->_usedSize -= frame->_totalSize;
  } else {
    freeScriptBlock(frame);
  }
}

void popAllFrames(DotNetThread* thread) {
  if (thread == nullptr) return;
  while (DotNetMethodCall* head = thread->_currentCall) {
    DotNetMethodCall* caller = head->_previous;
    if (caller != nullptr) caller->_next = nullptr;
    thread->_currentCall = caller;
    popMethodCall(thread, head);
  }
  thread->_usedSize = 0;
}

DotNetMethodCall* DotNetThread::pushCall(DotNetMethodDefinition* method, DotNetData* parameters,
                                         DotNetType* templateParameters) {
  // The fault text of an ended run stays readable until the next first frame is pushed; calls
  // nested in a run do not clear it.
  if (_currentCall == nullptr) _fault = nullptr;  // a new run
  DotNetMethodCall* frame = pushMethodCall(this, method, parameters, templateParameters);
  if (frame == nullptr) return nullptr;
  DotNetMethodCall* oldHead = _currentCall;
  if (oldHead != nullptr) {
    // Cuts off a frame still linked beyond the old head, so that it no longer points back into
    // this chain.
    if (oldHead->_next != nullptr) oldHead->_next->_previous = nullptr;
    oldHead->_next = frame;
  }
  frame->_previous = oldHead;
  _currentCall = frame;
  return frame;
}

DotNetData* DotNetThread::prepareResult(DotNetMethodDefinition* method, DotNetMethodCall* caller, bool* keep) {
  return resultSlotOf(method, caller, keep);
}

int DotNetThread::invokeMethod(DotNetMethodDefinition* method, DotNetType* templateParameters, bool isVirtual) {
  // The null test only guards reading the parameter count; a null method is still passed on.
  return invokeFromStack(this, method, templateParameters, isVirtual, method != nullptr ? method->getParameterCount() : 0);
}

void flushVirtualCallCache() {
  for (VirtualCallEntry& entry : gVirtualCalls) entry = VirtualCallEntry{};
  forgetCallSites();
}

namespace {
DotNetNativeFunction gFrameFreeNatives[kFrameFreeNatives] = {};
int gFrameFreeNativeCount = 0;
}  // namespace

void addFrameFreeNative(DotNetNativeFunction native) {
  // A null, a duplicate or an entry beyond the table's capacity is dropped silently, and
  // `isFrameFreeNative` then answers false for a native that found no room.
  if (native == nullptr || isFrameFreeNative(native) || gFrameFreeNativeCount == kFrameFreeNatives) return;
  gFrameFreeNatives[gFrameFreeNativeCount++] = native;
}

bool isFrameFreeNative(DotNetNativeFunction native) {
  for (int i = 0; i < gFrameFreeNativeCount; ++i) {
    if (gFrameFreeNatives[i] == native) return true;
  }
  return false;
}

void forgetCallSites() {
  // Raising the generation outdates the stored call sites without touching them. Only when the
  // counter wraps to 0 is the table cleared, and counting restarts at 1, so 0 is never left as the
  // current generation.
  if (++gCallSiteGeneration == 0) {
    // A generation number comes round again only after every entry is gone.
    for (CallSite& entry : gCallSites) entry = CallSite{};
    gCallSiteGeneration = 1;
  }
}

// Falls back to `method` itself when the receiver has no script meta or the override differs in
// parameter count or in returning a value. The fallback for a differing shape is cached like a
// real override; the one for a missing meta is not.
DotNetMethodDefinition* findVirtualTarget(DotNetMethodDefinition* method, const DotNetData& receiver) {
  kwDotNetMetaObject* meta = asScriptMeta(receiver._type._meta);
  if (meta == nullptr) return method;
  DotNetMethodDefinition* target = method;
  // An override of another shape would unbalance the caller's stack.
  DotNetMethodDefinition* found = meta->findOverride(method);
  if (found != nullptr && found->getParameterCount() == method->getParameterCount() &&
      found->returnsVoid() == method->returnsVoid()) {
    target = found;
  }
  gVirtualCalls[virtualCallSlot(method, receiver._type._meta)] = VirtualCallEntry{method, receiver._type._meta, target};
  return target;
}

int DotNetThread::executeVirtualCall(DotNetMethodDefinition* method, DotNetData* parameters, DotNetData* result,
                                     DotNetType* templateParameters) {
  return executeCall(virtualTargetOf(method, parameters), parameters, result, templateParameters);
}

// Works from the outermost frame inward, so copies placed in the buffer lie in call order and can
// later be popped from the head. For persistent A calling native B calling native C, A stays, B
// gets a copy linked to A, and C's copy becomes the head.
void DotNetThread::saveFrames() {
  DotNetMethodCall* frame = _currentCall;
  if (frame == nullptr) return;
  while (frame->_previous != nullptr) frame = frame->_previous;
  DotNetMethodCall* last = nullptr;
  while (frame != nullptr) {
    DotNetMethodCall* next = frame->_next;
    if (frame->_yields) {
      frame->_previous = last;
      if (last != nullptr) last->_next = frame;
      last = frame;
      frame = next;
      continue;
    }
    DotNetMethodDefinition* method = frame->_method;
    // Null parameters make the copy own its argument slots, so it does not depend on storage the
    // native call used.
    DotNetMethodCall* saved = pushMethodCall(this, method, nullptr, frame->_templateParameters);
    if (saved == nullptr) {
      abandonAfterFailedSave(frame, last);
      return;
    }
    const int parameterCount = method->getParameterCount();
    for (int i = 0; i < parameterCount; ++i) saved->_parameters[i].moveFrom(frame->_parameters[i]);
    // Only the live part of the stack moves; the copy's slots above that depth stay as they were
    // constructed.
    for (int i = 0; i < frame->_stackHeight; ++i) saved->_stack[i].moveFrom(frame->_stack[i]);
    const int localCount = method->getLocalCount();
    for (int i = 0; i < localCount; ++i) saved->_locals[i].moveFrom(frame->_locals[i]);
    saved->_pc = frame->_pc;
    saved->_stackHeight = frame->_stackHeight;
    saved->_returnAllocated = frame->_returnAllocated;
    saved->_constructorCall = frame->_constructorCall;
    saved->_previous = last;
    if (last != nullptr) last->_next = saved;
    frame->_previous = nullptr;
    frame->_next = nullptr;
    if (frame == _currentCall) _currentCall = saved;
    last = saved;
    frame = next;
  }
}

// Takes the chain in two halves: from `unsaved` inward through `_next`, then from `saved` outward
// through `_previous`. If saving B fails in a chain A, B, C, the first loop releases B and C and
// the second releases A. Each link is read before the pop, which may free the frame.
void DotNetThread::abandonAfterFailedSave(DotNetMethodCall* unsaved, DotNetMethodCall* saved) {
  Core::kwReportError("DotNet: out of script memory while suspending %s; the script thread is abandoned.",
                      unsaved->_method->_name.c_str());
  // The frames from the unsaved one to the head still live on the native
  // stack: their values are released there, their memory is their calls'.
  for (DotNetMethodCall* frame = unsaved; frame != nullptr;) {
    DotNetMethodCall* next = frame->_next;
    popMethodCall(this, frame);
    frame = next;
  }
  for (DotNetMethodCall* frame = saved; frame != nullptr;) {
    DotNetMethodCall* previous = frame->_previous;
    popMethodCall(this, frame);
    frame = previous;
  }
  _currentCall = nullptr;
  // The first loop runs from outer to inner, so a buffer frame released there may not have been
  // the last one; this reset returns its bytes as well.
  _usedSize = 0;
}

int DotNetThread::getFrameCount() const {
  int count = 0;
  for (const DotNetMethodCall* frame = _currentCall; frame != nullptr; frame = frame->_previous) ++count;
  return count;
}

}  // namespace DotNet
