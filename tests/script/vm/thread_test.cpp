#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/runtime/platform/statistics.h"
#include "script/vm/dotnet_data.h"
#include "script/vm/library.h"
#include "script/vm/method_call.h"
#include "script/vm/runtime.h"
#include "script/vm/script_meta_object.h"
#include "script/vm/thread.h"
#include "tests/script/vm/script_test_support.h"
#include "tests/support/report_capture.h"

// Script threads driven by natives as run functions. The natives that call
// other methods play the interpreter: they keep their progress in local 0
// and push arguments on their own evaluation stack before invokeMethod.

namespace {

using namespace DotNet;
using kwtest::intValue;
using kwtest::kI4;
using kwtest::makeMethod;

// ---- Natives ----

int state(DotNetMethodCall* call) { return call->_locals[0].getInt(); }
void setState(DotNetMethodCall* call, int value) { call->_locals[0].setInt(value); }

// Suspends on its first run, finishes on the next.
int yieldOnce(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (state(call) == 0) {
    setState(call, 1);
    return kDotNetExitYield;
  }
  return kDotNetExitReturnVoid;
}

// (int x) -> int: suspends once, then returns 2x.
int doubleAfterYield(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  if (state(call) == 0) {
    setState(call, 1);
    return kDotNetExitYield;
  }
  result->setInt(call->_parameters[0].getInt() * 2);
  return kDotNetExitReturnValue;
}

DotNetMethodDefinition* gInner = nullptr;  // what the callers below call
std::vector<int32_t> gSeen;                // what the callers saw on resume

// (int x) -> int: calls gInner(x + 1) and returns its result + 100.
int middleCaller(DotNetMethodCall* call, DotNetThread* thread, DotNetData* result) {
  if (state(call) == 0) {
    setState(call, 1);
    call->push(intValue(call->_parameters[0].getInt() + 1));
    const int code = thread->invokeMethod(gInner, nullptr, false);
    if (code != kDotNetExitContinue) return code;  // the frame may have moved: touch nothing
  }
  gSeen.push_back(call->_stackHeight);
  result->setInt(call->top().getInt() + 100);
  return kDotNetExitReturnValue;
}

DotNetMethodDefinition* gMiddle = nullptr;

// () -> void: calls gMiddle(10), or gInner() when gMiddle is null, and
// records the stack height and the result it finds on resume.
int outerCaller(DotNetMethodCall* call, DotNetThread* thread, DotNetData*) {
  if (state(call) == 0) {
    setState(call, 1);
    DotNetMethodDefinition* callee = gMiddle != nullptr ? gMiddle : gInner;
    if (callee->getParameterCount() > 0) call->push(intValue(10));
    const int code = thread->invokeMethod(callee, nullptr, false);
    if (code != kDotNetExitContinue) return code;
  }
  gSeen.push_back(call->_stackHeight);
  gSeen.push_back(call->_stackHeight > 0 ? call->top().getInt() : -1);
  return kDotNetExitReturnVoid;
}

// () -> int: suspends three times, then returns 99.
int countedYields(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  if (state(call) < 3) {
    setState(call, state(call) + 1);
    return kDotNetExitYield;
  }
  result->setInt(99);
  return kDotNetExitReturnValue;
}

// Suspends once, then leaves the thread (5).
int leaveAfterYield(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (state(call) == 0) {
    setState(call, 1);
    return kDotNetExitYield;
  }
  return kDotNetExitLeave;
}

// Breaks once (1), then returns.
int breakOnce(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (state(call) == 0) {
    setState(call, 1);
    return kDotNetExitBreak;
  }
  gSeen.push_back(call->_yields ? 1 : 0);
  return kDotNetExitReturnVoid;
}

int mustNotRun(DotNetMethodCall*, DotNetThread*, DotNetData*) {
  ADD_FAILURE() << "the native ran";
  return kDotNetExitReturnVoid;
}

int returnSeven(DotNetMethodCall*, DotNetThread*, DotNetData* result) {
  result->setInt(7);
  return kDotNetExitReturnValue;
}

// () -> void: calls the instance method gInner on a null `this` and
// records the code, the stack height and the slot left there.
int nullThisCaller(DotNetMethodCall* call, DotNetThread* thread, DotNetData*) {
  DotNetData null;
  null.setObject(nullptr, true);
  call->push(null);
  gSeen.push_back(thread->invokeMethod(gInner, nullptr, false));
  gSeen.push_back(call->_stackHeight);
  gSeen.push_back(static_cast<int32_t>(call->top().getType()._flags));
  gSeen.push_back(static_cast<int32_t>(call->top().getPayload()));
  return kDotNetExitReturnVoid;
}

// () -> void: newobj of gInner: creates the object, places it as `this`
// and calls the constructor; when it suspends, marks its frame.
int constructingCaller(DotNetMethodCall* call, DotNetThread* thread, DotNetData*) {
  if (state(call) == 0) {
    setState(call, 1);
    DotNetData object;
    object.createInstance(kwtest::Counted::_classMeta);
    call->push(object);
    object.setVoid();
    const int code = thread->invokeMethod(gInner, nullptr, false);
    if (code == kDotNetExitYield) {
      for (DotNetMethodCall* f = thread->_currentCall; f != nullptr; f = f->_previous) {
        if (f->_method == gInner && !f->_constructorCall) {
          f->_constructorCall = true;
          break;
        }
      }
    }
    if (code != kDotNetExitContinue) return code;
  }
  gSeen.push_back(call->_stackHeight);
  auto* object = static_cast<Core::kwObject*>(call->top().getObject());
  gSeen.push_back(object != nullptr && object->getMeta() == kwtest::Counted::_classMeta ? 1 : 0);
  gSeen.push_back(object != nullptr ? static_cast<int32_t>(object->getRefCount()) : -1);
  return kDotNetExitReturnVoid;
}

int gReentry[2] = {-1, -1};
DotNetMethodDefinition* gAny = nullptr;
int tryReentry(DotNetMethodCall*, DotNetThread* thread, DotNetData*) {
  DotNetData result;
  gReentry[0] = runThread(thread, &result);
  gReentry[1] = callMethod(thread, gAny, nullptr, &result);
  return kDotNetExitReturnVoid;
}

// ---- Fixture ----

class ScriptThreads : public kwtest::ScriptTest {
 protected:
  void SetUp() override {
    kwtest::ScriptTest::SetUp();
    runtime = DotNetRuntime::instantiateFromPool(getScriptPool());
    ASSERT_NE(runtime, nullptr);
    gInner = nullptr;
    gMiddle = nullptr;
    gSeen.clear();
  }
  void TearDown() override {
    runtime->release();
    for (DotNetMethodDefinition* method : methods) method->release();
  }
  DotNetMethodDefinition* method(const char* name, DotNetNativeFunction run, std::initializer_list<DotNetType> parameters,
                                 DotNetType returnType = kVoidType, int stackHeight = 2, bool withState = true,
                                 uint32_t flags = StaticMethod) {
    DotNetMethodDefinition* m = withState ? makeMethod(name, run, parameters, returnType, flags, stackHeight, {kI4})
                                          : makeMethod(name, run, parameters, returnType, flags, stackHeight);
    methods.push_back(m);
    return m;
  }
  DotNetThread* start(DotNetMethodDefinition* m, DotNetData* parameters = nullptr) {
    DotNetThread* thread = runtime->createThread(nullptr);
    thread->pushCall(m, parameters, nullptr);
    return thread;
  }
  static bool allPersistent(const DotNetThread* thread) {
    for (const DotNetMethodCall* f = thread->_currentCall; f != nullptr; f = f->_previous) {
      if (!f->_yields) return false;
    }
    return true;
  }
  DotNetRuntime* runtime = nullptr;
  std::vector<DotNetMethodDefinition*> methods;
};

// ---- Tests ----

TEST_F(ScriptThreads, SuspendOnceThenFinishInTheSameUpdate) {
  DotNetThread* thread = start(method("yieldOnce", &yieldOnce, {}));
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(thread->_stackSize, 512);
  EXPECT_EQ(thread->_runtime, runtime);
  DotNetData result;
  EXPECT_EQ(runThread(thread, &result), 1);
  EXPECT_EQ(thread->getFrameCount(), 1);
  EXPECT_FALSE(thread->_inCall);
  EXPECT_EQ(runtime->getThreadCount(), 1);
  updateThreads(runtime);
  EXPECT_EQ(runtime->getThreadCount(), 0);  // finished and destroyed in that update
  EXPECT_NE(Core::kwStatisticContext::findInstance(), nullptr);
}

TEST_F(ScriptThreads, SuspensionTwoCallsDeepMakesEveryFramePersistent) {
  gInner = method("inner", &doubleAfterYield, {kI4}, kI4, 1);
  gMiddle = method("middle", &middleCaller, {kI4}, kI4);
  DotNetThread* thread = start(method("outer", &outerCaller, {}));
  DotNetData result;
  EXPECT_EQ(runThread(thread, &result), 1);
  ASSERT_EQ(thread->getFrameCount(), 3);
  EXPECT_TRUE(allPersistent(thread));
  EXPECT_EQ(thread->_currentCall->_method, gInner);
  // The callers' arguments stay on their stacks while they wait.
  EXPECT_EQ(thread->_currentCall->_previous->_stackHeight, 1);
  EXPECT_EQ(thread->_currentCall->_previous->_previous->_stackHeight, 1);
  EXPECT_EQ(runThread(thread, &result), 0);
  // middle resumed with inner's 22 as its only stack slot; outer with 122.
  EXPECT_EQ(gSeen, (std::vector<int32_t>{1, 1, 122}));
  EXPECT_EQ(thread->_usedSize, 0);
}

TEST_F(ScriptThreads, AParameterlessCallThatSuspendsThreeTimesPushesOneResultSlot) {
  gInner = method("counted", &countedYields, {}, kI4, 1);
  DotNetThread* thread = start(method("outer", &outerCaller, {}));
  DotNetData result;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(runThread(thread, &result), 1);
    ASSERT_EQ(thread->getFrameCount(), 2);
    EXPECT_EQ(thread->_currentCall->_previous->_stackHeight, 1);
  }
  EXPECT_EQ(runThread(thread, &result), 0);
  EXPECT_EQ(gSeen, (std::vector<int32_t>{1, 99}));
}

TEST_F(ScriptThreads, LeaveFromAResumedNativeEmptiesTheThread) {
  gInner = method("leave", &leaveAfterYield, {}, kVoidType, 1);
  DotNetThread* thread = start(method("outer", &outerCaller, {}));
  kwtest::Counted* object = kwtest::makeCounted();
  DotNetData held;
  held.setObject(object, true);
  thread->_currentCall->_locals[0] = intValue(0);
  thread->_currentCall->_stack[1] = held;  // a value the frames own
  held.setVoid();
  DotNetData result;
  EXPECT_EQ(runThread(thread, &result), 1);
  EXPECT_EQ(kwtest::countOf(object), 2u);
  EXPECT_EQ(runThread(thread, &result), 0);
  EXPECT_EQ(thread->_currentCall, nullptr);
  EXPECT_TRUE(gSeen.empty());  // the outer frame was abandoned, not resumed
  EXPECT_EQ(kwtest::countOf(object), 1u);
  object->release();
}

TEST_F(ScriptThreads, ARunningThreadRefusesToBeEnteredAgain) {
  gAny = method("any", &mustNotRun, {});
  DotNetThread* thread = start(method("reentry", &tryReentry, {}));
  DotNetData result;
  EXPECT_EQ(runThread(thread, &result), 0);
  EXPECT_EQ(gReentry[0], 1);
  EXPECT_EQ(gReentry[1], 1);
}

TEST_F(ScriptThreads, AFrameTooBigForTheBufferComesFromThePool) {
  DotNetThread* thread = runtime->createThread(nullptr);
  // Frames of a size that fills the buffer after a few of them, stacked one
  // after the other, each with its slots on a boundary of a slot's size (so
  // that no slot straddles two cache lines).
  DotNetMethodDefinition* m = method("sized", &yieldOnce, {}, kVoidType, 3);
  auto* buffer = static_cast<uint8_t*>(thread->_stackBuffer);
  int used = 0;
  int fit = 0;
  for (;;) {
    const uintptr_t slots = (reinterpret_cast<uintptr_t>(buffer + used + sizeof(DotNetMethodCall)) + 31) & ~uintptr_t{31};
    const int frameSize = static_cast<int>(slots - reinterpret_cast<uintptr_t>(buffer + used)) + 4 * 32;
    if (used + frameSize >= kDotNetThreadBufferSize) break;
    DotNetMethodCall* frame = thread->pushCall(m, nullptr, nullptr);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(frame), buffer + used);
    EXPECT_EQ(frame->_totalSize, frameSize);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(frame->_stack), slots);
    used += frameSize;
    ++fit;
  }
  EXPECT_GE(fit, 2);
  EXPECT_EQ(thread->_usedSize, used);
  const size_t allocations = ObjectSystemEnvironment::pool->allocations;
  DotNetMethodCall* outside = thread->pushCall(m, nullptr, nullptr);
  EXPECT_EQ(thread->_usedSize, used);  // unchanged
  EXPECT_EQ(ObjectSystemEnvironment::pool->allocations, allocations + 1);
  EXPECT_TRUE(ObjectSystemEnvironment::pool->contains(outside));
  const size_t frees = ObjectSystemEnvironment::pool->frees;
  runtime->destroyThread(thread);
  EXPECT_EQ(ObjectSystemEnvironment::pool->frees, frees + 2);  // the frame and the thread
}

TEST_F(ScriptThreads, AnInstanceMethodWithANullThisGivesTheReturnTypesDefault) {
  const DotNetType returnType = kI4;
  DotNetMethodDefinition* m = method("instance", &mustNotRun, {kwtest::kObjectType}, returnType, 1, false, 0);
  DotNetData parameters[1];
  parameters[0].setObject(nullptr, true);
  DotNetThread* thread = start(m, parameters);
  DotNetData result;
  result.setString("replaced");
  EXPECT_EQ(runThread(thread, &result), 0);
  EXPECT_EQ(result.getType(), returnType);
  EXPECT_EQ(result.getPayload(), 0u);
  EXPECT_EQ(result.getRepresentation(), Normal);

  // Through invokeMethod the same: the slot of `this` keeps the default.
  gInner = m;
  DotNetThread* caller = start(method("nullThisCaller", &nullThisCaller, {}));
  EXPECT_EQ(runThread(caller, &result), 0);
  EXPECT_EQ(gSeen, (std::vector<int32_t>{kDotNetExitContinue, 1, static_cast<int32_t>(returnType._flags), 0}));
}

TEST_F(ScriptThreads, ASuspendedConstructorPushesItsObjectOnceWhenItFinishes) {
  gInner = method(".ctor", &yieldOnce, {kwtest::kObjectType}, kVoidType, 1, true, Constructor);
  DotNetThread* thread = start(method("newobj", &constructingCaller, {}));
  DotNetData result;
  EXPECT_EQ(runThread(thread, &result), 1);
  ASSERT_EQ(thread->getFrameCount(), 2);
  EXPECT_TRUE(thread->_currentCall->_constructorCall);
  EXPECT_EQ(runThread(thread, &result), 0);
  ASSERT_EQ(gSeen.size(), 3u);
  EXPECT_EQ(gSeen[0], 1);  // one value on the caller's stack
  EXPECT_EQ(gSeen[1], 1);  // the new object
  EXPECT_EQ(gSeen[2], 1);  // held by that stack slot alone
}

TEST_F(ScriptThreads, VirtualCallsRunTheReceiversOverride) {
  DotNetMethodDefinition* base = method("Speak", &mustNotRun, {kwtest::kObjectType}, kI4, 1, false, 0);
  DotNetMethodDefinition* override = method("Speak", &returnSeven, {kwtest::kObjectType}, kI4, 1, false, 0);
  auto* klass = static_cast<kwDotNetMetaObject*>(kwDotNetMetaObject::getClassMetaSafe()->createInstance(getScriptPool()));
  ASSERT_NE(klass->_vTable, nullptr);
  klass->_vTable->insert(base, Core::kwSmartPointer<DotNetMethodDefinition>(override),
                         Core::kwHashTraits<DotNetMethodDefinition*>::hash(base));
  EXPECT_EQ(klass->findOverride(base), override);
  EXPECT_EQ(klass->findOverride(override), override);
  kwtest::Counted* object = kwtest::makeCounted();
  DotNetData arguments[1];
  arguments[0].setValue(DotNetType(klass, kElementTypeObject), reinterpret_cast<uintptr_t>(object));
  DotNetThread temporary;
  temporary._runtime = runtime;
  DotNetData result;
  temporary._inCall = true;  // as inside a run
  EXPECT_EQ(temporary.executeVirtualCall(base, arguments, &result, nullptr), kDotNetExitReturnValue);
  EXPECT_EQ(result.getInt(), 7);
  temporary._inCall = false;
  object->release();
  klass->release();
}

TEST_F(ScriptThreads, UpdateRunsTheThreadThatMovedIntoAFinishedOnesPlace) {
  DotNetMethodDefinition* once = method("yieldOnce", &yieldOnce, {});
  DotNetMethodDefinition* counted = method("counted", &countedYields, {}, kI4, 1);
  DotNetThread* first = start(once);
  DotNetThread* second = start(counted);
  updateThreads(runtime);  // both suspend
  EXPECT_EQ(runtime->getThreadCount(), 2);
  updateThreads(runtime);  // the first finishes; the second runs in the same update
  ASSERT_EQ(runtime->getThreadCount(), 1);
  EXPECT_EQ(runtime->getThread(0), second);
  EXPECT_EQ(second->_currentCall->_locals[0].getInt(), 2);
  (void)first;
}

TEST_F(ScriptThreads, ANestedBreakSavesItsFramesAndRunsTheHeadAgain) {
  gInner = method("break", &breakOnce, {}, kVoidType, 1);
  DotNetThread* thread = start(method("outer", &outerCaller, {}));
  DotNetData result;
  EXPECT_EQ(runThread(thread, &result), 0);
  // The breaking frame ran again as a persistent frame, then outer finished.
  EXPECT_EQ(gSeen, (std::vector<int32_t>{1, 0, -1}));
}

TEST_F(ScriptThreads, SynchronousCallsRunAndRefuseToBeResumed) {
  DotNetMethodDefinition* seven = method("seven", &returnSeven, {}, kI4, 1, false);
  DotNetThread temporary;
  alignas(16) uint8_t buffer[512];
  temporary._runtime = runtime;
  temporary._stackBuffer = buffer;
  temporary._stackSize = sizeof(buffer);
  DotNetData result;
  EXPECT_EQ(callMethod(&temporary, seven, nullptr, &result), kDotNetExitReturnValue);
  EXPECT_EQ(result.getInt(), 7);
  EXPECT_EQ(temporary._currentCall, nullptr);

  // A callee that suspends: its frames go at once, and it is reported.
  kwtest::Counted* object = kwtest::makeCounted();
  DotNetMethodDefinition* suspending = method("suspending", &doubleAfterYield, {kwtest::kObjectType}, kI4, 1);
  DotNetData arguments[1];
  arguments[0].setObject(object, true);
  {
    Core::kwReportCapture capture;
    EXPECT_EQ(callMethod(&temporary, suspending, arguments, &result), kDotNetExitYield);
    EXPECT_EQ(capture.count(Core::kWarning), 1);
  }
  EXPECT_EQ(temporary._currentCall, nullptr);
  EXPECT_EQ(temporary._usedSize, 0);
  EXPECT_FALSE(temporary._inCall);
  EXPECT_EQ(DotNetThread::_activeThread, nullptr);
  arguments[0].setVoid();  // the caller releases its arguments afterwards
  EXPECT_EQ(kwtest::countOf(object), 1u);
  object->release();
}

}  // namespace
