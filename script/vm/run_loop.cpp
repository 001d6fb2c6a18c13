#include <alloca.h>
#include <sys/resource.h>

#include <cstdint>
#include <new>

#include "core/runtime/platform/statistics.h"
#include "core/runtime/text/report.h"
#include "script/vm/call_path.h"
#include "script/vm/debug_hooks.h"
#include "script/vm/method_definition.h"
#include "script/vm/script_memory.h"
#include "script/vm/thread.h"

// The run loop: the native-stack call (executeCall), the loop that runs a
// thread's head frames (runThread) and the synchronous call from native
// code (callMethod).
//
// These three functions lie between two marker functions, so that every
// native return address inside them falls in [_topOfRunLoop,
// _bottomOfRunLoop): the call-stack hook puts the script frames there. The
// file is compiled with its functions kept in source order and unsplit
// (script/CMakeLists.txt); helpers stay before the first marker.

// The markers are never inlined and always emitted (clang has no noipa; it
// keeps a used function where it is written).
#if defined(__clang__)
#define KW_RUN_LOOP_MARKER [[gnu::noinline, gnu::used]]
#else
#define KW_RUN_LOOP_MARKER [[gnu::noinline, gnu::noipa, gnu::used]]
#endif

namespace DotNet {

namespace {

// Codes outside the exit reasons count as a finished void call.
int normalizeCode(int code) {
  return code >= kDotNetExitContinue && code <= kDotNetExitEnded ? code : kDotNetExitReturnVoid;
}

int64_t gStepLimit = kNoStepLimit;
// The frame address of the outermost run or synchronous call, or 0 when
// none is running: the native stack below it is what script calls use.
uintptr_t gStackBase = 0;

// Half the native stack's size limit, between 256 KiB and 16 MiB.
size_t stackBudget() {
  static const size_t budget = [] {
    constexpr size_t kMin = 256u * 1024u;
    constexpr size_t kMax = 16u * 1024u * 1024u;
    rlimit limit{};
    if (getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kMax;
    const size_t half = static_cast<size_t>(limit.rlim_cur / 2);
    return half < kMin ? kMin : (half > kMax ? kMax : half);
  }();
  return budget;
}

// Whether a call whose frame takes slotBytes more may nest here.
const char* nestingFault(size_t slotBytes) {
  if (gCallDepth >= gCallDepthLimit) return "goes past the call depth limit";
  const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  if (gStackBase != 0 && gStackBase > here && gStackBase - here + slotBytes > stackBudget()) {
    return "would take the native stack past its budget";
  }
  return nullptr;
}

int endThreadForNesting(DotNetThread* thread, const DotNetMethodDefinition* method, const char* fault) {
  Core::kwReportError("DotNet: a call of %s %s (%d calls deep, limit %d); the script thread is ended.",
                      method->_name.c_str(), fault, gCallDepth, gCallDepthLimit);
  thread->_fault = fault;
  return kDotNetExitEnded;
}

// Marks the outermost entry into script code.
struct RunEntry {
  bool outermost;
  RunEntry() : outermost(DotNetThread::_activeThread == nullptr) {
    if (outermost) {
      gStackBase = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
      tStepsLeft = gStepLimit > 0 ? gStepLimit : INT64_MAX;
    }
  }
  ~RunEntry() {
    if (outermost) gStackBase = 0;
  }
  RunEntry(const RunEntry&) = delete;
  RunEntry& operator=(const RunEntry&) = delete;
};

int runFunction(DotNetMethodDefinition* method, DotNetMethodCall* frame, DotNetThread* thread, DotNetData* result) {
  if (method->_method == nullptr) return kDotNetExitReturnVoid;  // a method with nothing to run
  return normalizeCode(method->_method(frame, thread, result));
}

bool keepsResult(const DotNetMethodDefinition* method) {
  return !method->returnsVoid() && method->getParameterCount() > 0;
}

bool mayRun(const DotNetMethodDefinition* method, const DotNetData* parameters) {
  return method->isStatic() || method->getParameterCount() == 0 || parameters[0].isSimple() || parameters[0]._data != 0;
}

void touchStatistics() { Core::kwStatisticContext::getInstance(); }

// Both bounds are code addresses that never change; they are recorded when a
// run starts (so that the first run's captures already see them) and again
// when it ends.
void recordRunLoop() {
  DotNetThread::_topOfRunLoop = getTopOfRunLoop();
  DotNetThread::_bottomOfRunLoop = getBottomOfRunLoop();
}

// Ends the head frame (runThread step 3): a finished constructor's object
// goes onto the caller's stack, the caller pops the arguments, and a leave
// (5) ends every frame.
void endHeadFrame(DotNetThread* thread, bool keep, int code) {
  for (;;) {
    DotNetMethodCall* head = thread->_currentCall;
    DotNetMethodCall* caller = head->_previous;
    DotNetMethodDefinition* method = head->_method;
    const bool constructed = head->_constructorCall && method->getParameterCount() > 0;
    DotNetData object;
    if (constructed) object = head->_parameters[0];
    if (caller != nullptr) caller->_next = nullptr;
    thread->_currentCall = caller;
    popMethodCall(thread, head);
    if (caller == nullptr) {
      thread->_inCall = false;
      return;
    }
    caller->_returnAllocated = false;
    if ((caller->_method->_flags & RuntimeImplMethod) == 0) caller->pop(method->getParameterCount() - (keep ? 1 : 0));
    if (constructed && caller->_stackHeight < caller->_method->_stackHeight) caller->pushMoved(object);
    if (code != kDotNetExitLeave || !thread->_inCall) return;
    keep = keepsResult(caller->_method);
  }
}

// The outermost frame of a suspended thread owns its arguments: the
// caller's argument memory may go away now.
void takeOverArguments(DotNetThread* thread) {
  DotNetMethodCall* outer = thread->_currentCall;
  while (outer->_previous != nullptr) outer = outer->_previous;
  if (outer->_ownsParameters) return;
  const int count = outer->_method->getParameterCount();
  DotNetData* block = nullptr;
  if (count > 0) {
    block = static_cast<DotNetData*>(allocateScriptBlock(static_cast<size_t>(count) * sizeof(DotNetData)));
    if (block == nullptr) {
      Core::kwReportError("DotNet: out of script memory for the arguments of suspended %s.", outer->_method->_name.c_str());
      return;
    }
    for (int i = 0; i < count; ++i) ::new (block + i) DotNetData(outer->_parameters[i]);
  }
  outer->_parameters = block;
  outer->_ownsParameters = true;
  outer->_allocParameters = true;
}

// Releases the frames a synchronous call left behind above before.
void releaseUnfinished(DotNetThread* thread, DotNetMethodCall* before, DotNetMethodDefinition* method, int code) {
  if (!method->_reportedUnfinished) {
    method->_reportedUnfinished = true;
    Core::kwReportWarning("DotNet: %s did not finish in a synchronous call (code %d); its frames were released.",
                          method->_name.c_str(), code);
  }
  while (thread->_currentCall != nullptr && thread->_currentCall != before) {
    DotNetMethodCall* head = thread->_currentCall;
    DotNetMethodCall* caller = head->_previous;
    if (caller != nullptr) caller->_next = nullptr;
    thread->_currentCall = caller;
    popMethodCall(thread, head);
  }
}

KW_RUN_LOOP_MARKER int runLoopTopMarker() { return 1; }

}  // namespace

// ---- Inside the markers ----

int DotNetThread::executeCall(DotNetMethodDefinition* method, DotNetData* parameters, DotNetData* result,
                              DotNetType* templateParameters) {
  if (method == nullptr) return kDotNetExitReturnVoid;
  const int stackSlots = method->_stackHeight > 0 ? method->_stackHeight : 0;
  const int localCount = method->getLocalCount();
  const int slotCount = stackSlots + localCount;
  if (const char* fault = nestingFault(static_cast<size_t>(slotCount) * sizeof(DotNetData))) {
    return endThreadForNesting(this, method, fault);
  }
  auto* slots = slotCount > 0 ? alignSlots(alloca(static_cast<size_t>(slotCount) * sizeof(DotNetData) + kDotNetSlotPadding))
                              : nullptr;
  DotNetMethodCall frame;
  initFrame(frame, method, nullptr, parameters, templateParameters, slots, stackSlots, localCount);

  DotNetMethodCall* oldHead = _currentCall;
  if (oldHead != nullptr) {
    if (oldHead->_next != nullptr) oldHead->_next->_previous = nullptr;
    oldHead->_next = &frame;
  }
  frame._previous = oldHead;
  _currentCall = &frame;

  ++gCallDepth;
  int code = runFunction(method, &frame, this, result);
  // With a debugger attached, a break byte of this frame stops here and
  // execution goes on after its instruction.
  while (code == kDotNetExitBreak && isDebuggerAttached()) [[unlikely]] {
    code = normalizeCode(serviceBreak(&frame, this, result));
    if (code == kDotNetExitContinue) code = runFunction(method, &frame, this, result);
  }
  if ((code == kDotNetExitReturnValue || code == kDotNetExitReturnVoid) && isDebuggerAttached()) [[unlikely]] {
    reportMethodExit(&frame, this, code, result);
  }
  --gCallDepth;
  if (code == kDotNetExitReturnValue || code == kDotNetExitReturnVoid || code == kDotNetExitLeave ||
      code == kDotNetExitEnded) {
    if (oldHead != nullptr) oldHead->_next = nullptr;
    _currentCall = oldHead;
  } else {
    // Suspending (4), or a break (1) or 0 travelling up: the frame must
    // outlive this call, so every native-stack frame becomes persistent.
    saveFrames();
  }
  // Slots above the stack height own nothing, unless a fault left the
  // frame half-way through an instruction.
  const int used = code == kDotNetExitEnded || frame._stackHeight < 0 || frame._stackHeight > stackSlots ? stackSlots
                                                                                                         : frame._stackHeight;
  // The slots go with this call: only what they own is released.
  for (int i = 0; i < used; ++i) {
    if ((slots[i]._representation & Complex) != 0) slots[i].release();
  }
  for (int i = stackSlots; i < slotCount; ++i) {
    if ((slots[i]._representation & Complex) != 0) slots[i].release();
  }
  return code;
}

int runThread(DotNetThread* thread, DotNetData* result) {
  if (thread == nullptr) return 0;
  if (thread->_inCall) return 1;
  if (thread->_currentCall == nullptr) return 0;
  touchStatistics();
  recordRunLoop();
  const RunEntry entry;
  DotNetThread* previousActive = DotNetThread::_activeThread;
  DotNetThread::_activeThread = thread;
  thread->_inCall = true;
  DotNetData scratch;  // the result slot when the caller gives none
  if (result == nullptr) result = &scratch;

  while (thread->_inCall) {
    DotNetMethodCall* head = thread->_currentCall;
    if (head == nullptr) {
      thread->_inCall = false;
      break;
    }
    DotNetMethodDefinition* method = head->_method;
    DotNetMethodCall* caller = head->_previous;
    bool keep = false;
    DotNetData* slot = caller != nullptr ? thread->prepareResult(method, caller, &keep) : result;
    int code;
    if (mayRun(method, head->_parameters)) {
      code = runFunction(method, head, thread, slot);
      while (code == kDotNetExitBreak && isDebuggerAttached()) [[unlikely]] {
        code = normalizeCode(serviceBreak(head, thread, slot));
        if (code == kDotNetExitContinue) code = runFunction(method, head, thread, slot);
      }
      if ((code == kDotNetExitReturnValue || code == kDotNetExitReturnVoid) && isDebuggerAttached()) [[unlikely]] {
        reportMethodExit(head, thread, code, slot);
      }
      if (code == kDotNetExitYield) {
        thread->_inCall = false;
        break;
      }
      if (code == kDotNetExitEnded) {
        // A fault ended the thread: every frame that is left goes.
        popAllFrames(thread);
        thread->_inCall = false;
        break;
      }
      if (code == kDotNetExitContinue || code == kDotNetExitBreak) continue;
    } else if (method->returnsVoid()) {
      code = kDotNetExitReturnVoid;
    } else {
      // An instance method on a null `this`: the return type's default.
      if (slot != nullptr) slot->setValue(method->_retType, 0);
      code = kDotNetExitReturnValue;
    }
    endHeadFrame(thread, keep, code);
  }

  thread->_inCall = false;
  DotNetThread::_activeThread = previousActive;
  recordRunLoop();
  touchStatistics();
  if (thread->_currentCall == nullptr) {
    thread->_usedSize = 0;
    return 0;
  }
  takeOverArguments(thread);
  return 1;
}

int callMethod(DotNetThread* thread, DotNetMethodDefinition* method, DotNetData* parameters, DotNetData* result) {
  if (thread == nullptr || thread->_inCall) return 1;
  if (method == nullptr) return kDotNetExitReturnVoid;
  touchStatistics();
  recordRunLoop();
  const RunEntry entry;
  thread->_fault = nullptr;
  DotNetThread* previousActive = DotNetThread::_activeThread;
  DotNetThread::_activeThread = thread;
  thread->_inCall = true;
  DotNetMethodCall* before = thread->_currentCall;
  const int code = thread->executeCall(method, parameters, result, nullptr);
  // A callee that did not finish cannot be resumed here: its frames would
  // outlive the caller's arguments.
  if (thread->_currentCall != before) releaseUnfinished(thread, before, method, code);
  thread->_inCall = false;
  DotNetThread::_activeThread = previousActive;
  recordRunLoop();
  touchStatistics();
  return code;
}

namespace {

KW_RUN_LOOP_MARKER int runLoopBottomMarker() { return 2; }

}  // namespace

// ---- After the markers ----

int leaveLoopFrame(DotNetThread* thread, DotNetMethodCall* frame, int code) {
  LoopFrame* record = loopFrameOf(frame);
  if ((code == kDotNetExitReturnValue || code == kDotNetExitReturnVoid) && isDebuggerAttached()) [[unlikely]] {
    reportMethodExit(frame, thread, code, record->result);
  }
  --gCallDepth;
  DotNetMethodCall* caller = record->caller;
  const bool finished = code == kDotNetExitReturnValue || code == kDotNetExitReturnVoid || code == kDotNetExitLeave;
  if (finished || code == kDotNetExitEnded) {
    caller->_next = nullptr;
    thread->_currentCall = caller;
  } else {
    thread->saveFrames();
  }
  // As executeCall: the slots above the stack height own nothing unless a
  // fault left the frame half-way through an instruction.
  const int stackSlots = record->stackSlots;
  const int slotCount = stackSlots + record->localCount;
  const int used = code == kDotNetExitEnded || frame->_stackHeight < 0 || frame->_stackHeight > stackSlots
                       ? stackSlots
                       : frame->_stackHeight;
  DotNetData* slots = frame->_stack;
  for (int i = 0; i < used; ++i) {
    if ((slots[i]._representation & Complex) != 0) slots[i].release();
  }
  for (int i = stackSlots; i < slotCount; ++i) {
    if ((slots[i]._representation & Complex) != 0) slots[i].release();
  }
  gLoopArenaUsed -= static_cast<size_t>(record->size);
  if (!finished) return code;
  caller->_returnAllocated = false;
  caller->pop(record->popCount);
  return kDotNetExitContinue;
}

int getCallDepthLimit() { return gCallDepthLimit; }
void setCallDepthLimit(int limit) { gCallDepthLimit = limit > 0 ? limit : kDefaultCallDepthLimit; }
int getCallDepth() { return gCallDepth; }
int64_t getStepLimit() { return gStepLimit; }
void setStepLimit(int64_t limit) { gStepLimit = limit > 0 ? limit : kNoStepLimit; }

const void* getTopOfRunLoop() { return reinterpret_cast<const void*>(&runLoopTopMarker); }
const void* getBottomOfRunLoop() { return reinterpret_cast<const void*>(&runLoopBottomMarker); }

}  // namespace DotNet
