/*
 * Suspends a script thread for a number of frames or seconds. On first entry a yield native
 * creates a YieldObject, attaches it to the thread and steps it at once; while the wait lasts the
 * native returns the yield code, and each later entry finds the same object and steps it again.
 * The thread's `_userData` is the only link between entries, so a wait that ends is detached
 * through releaseThreadWait.
 */
#include "scripting/component/script_flow.h"

#include <cmath>

#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/platform/time_arithmetic.h"
#include "core/runtime/platform/timer.h"
#include "framework/memory/memory_system.h"
#include "script/bindings/binding_support.h"
#include "script/system/native_tables.h"
#include "script/vm/thread.h"
#include "script/vm/value_types.h"

using namespace DotNet;

namespace ScriptTime {

// Expects both values inside the ring, so one wrap is enough. Taking half a period from each gives
// a + b less one period: with a period of 100, 70 + 60 becomes 20 + 10 = 30.
float ringAdd(float a, float b) {
  const float period = Core::kwTimeArithmetic::getWrapPeriod();
  const float half = Core::kwTimeArithmetic::getHalfWrapPeriod();
  if (a + b >= period) return (a - half) + (b - half);
  return a + b;
}

// The answer holds while the two lie less than half a period apart. With a period of 100, 5 has
// reached 95 because a gap of 90 means it wrapped, while 40 has not reached 45.
bool hasReached(float a, float b) {
  const float half = Core::kwTimeArithmetic::getHalfWrapPeriod();
  const float d = a - b;
  if (std::fabs(d) < Core::kwTimerEqualEpsilon) return true;
  if (a > b) return d < half;
  return b - a > half;
}

}  // namespace ScriptTime

namespace {

void releaseWaitOfThread(DotNetThread* thread) { releaseThreadWait(thread); }

// The runtime calls this for every thread it destroys; installed when the
// class registers.
void installThreadEndHook(Core::kwMetaObject*) { DotNetThread::_userDataRelease = &releaseWaitOfThread; }

// The wait of the thread: the attached one, or a new one set up by make
// (null when none could be made).
template <class Setup>
YieldObject* threadWait(DotNetThread* thread, Setup setup) {
  YieldObject* wait = getThreadWait(thread);
  // A re-entered native leaves here, so setup runs once and does not restart the wait.
  if (wait != nullptr) return wait;
  wait = YieldObject::create();
  if (wait == nullptr) return nullptr;
  setup(wait);
  attachThreadWait(thread, wait);
  return wait;
}

// One step of the thread's wait: 4 while it lasts, 3 (wait released) once
// over.
int stepWait(DotNetThread* thread, YieldObject* wait) {
  // With no wait object the script goes on at once instead of suspending.
  if (wait == nullptr) return kDotNetExitReturnVoid;
  if (!wait->isDone()) return kDotNetExitYield;
  // Left attached, the finished wait would be taken up by the thread's next yield.
  releaseThreadWait(thread);
  return kDotNetExitReturnVoid;
}

constexpr NativeEntry kScriptFlowEntries[] = {
    {"YieldFrames", &ScriptFlow::YieldFrames, "YieldFrames", "int"},
    {"YieldSeconds", &ScriptFlow::YieldSeconds, "YieldSeconds", "float"},
};

}  // namespace

KW_BINDING_NATIVE_TABLE(kScriptFlowNatives, "ScriptFlow", kScriptFlowEntries);

KW_REGISTER_CLASS(YieldObject, KW_FIELDS_YieldObject, ::Core::kwClassStep{&installThreadEndHook})
KW_REGISTER_CLASS(ScriptFlow, KW_NO_FIELDS, KW_BINDING_META, KW_BINDING_NATIVES(kScriptFlowNatives))

YieldObject* YieldObject::create() {
  YieldObject* wait = YieldObject::instantiateFromPool(Core::kwGetMemoryPool(kPoolIdPyrewellDotNet));
  if (wait == nullptr) return nullptr;
  // The clock counts from now: its first step is the time since creation.
  if (wait->_frameTime != nullptr) wait->_frameTime->_lastUpdateTime = Core::kwTimer::getCurrentTime();
  return wait;
}

// The first entry counts too: YieldFrames(2) goes from 2 to 1 and suspends, then from 1 to 0 and
// ends, while YieldFrames(1) ends without suspending.
bool YieldObject::isDone() {
  if (_frames >= 0) {
    --_frames;
    return _frames == 0;
  }
  float step = 0.0f;
  if (_frameTime != nullptr) {
    _frameTime->update();
    step = _frameTime->_secondsDelta;
  }
  _elapsed = ScriptTime::ringAdd(_elapsed, step);
  return ScriptTime::hasReached(_elapsed, _time);
}

YieldObject* getThreadWait(DotNetThread* thread) {
  return thread != nullptr ? static_cast<YieldObject*>(thread->_userData) : nullptr;
}

void attachThreadWait(DotNetThread* thread, YieldObject* wait) {
  if (thread == nullptr) {
    // The caller has given its reference away, so with no thread to hold it the object is released
    // here.
    Core::kwObjectRelease(wait);
    return;
  }
  releaseThreadWait(thread);
  thread->_userData = wait;
}

void releaseThreadWait(DotNetThread* thread) {
  if (thread == nullptr || thread->_userData == nullptr) return;
  auto* wait = static_cast<YieldObject*>(thread->_userData);
  // Cleared before the release, so the thread never points at an object that is gone.
  thread->_userData = nullptr;
  wait->release();
}

int ScriptFlow::YieldFrames(DotNetMethodCall* call, DotNetThread* thread, DotNetData*) {
  const int32_t frames = intArgument(call, 0);
  return stepWait(thread, threadWait(thread, [frames](YieldObject* wait) { wait->_frames = frames; }));
}

int ScriptFlow::YieldSeconds(DotNetMethodCall* call, DotNetThread* thread, DotNetData*) {
  const float seconds = floatArgument(call, 0);
  return stepWait(thread, threadWait(thread, [seconds](YieldObject* wait) {
                    wait->_time = seconds;
                    wait->_elapsed = 0.0f;
                  }));
}
