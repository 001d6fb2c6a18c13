/*
 * Checks that running script methods appear in native call stacks and can be named there. The test
 * pushes one method on a script thread; its native, callCallee, invokes gCallee, whose native,
 * capture, records the stack while both calls are active. Results travel back through the
 * file-level globals and are examined after runThread returns, so gCallee has to be set before the
 * run starts.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "core/runtime/platform/program_symbol_context.h"
#include "script/vm/debug_hooks.h"
#include "script/vm/runtime.h"
#include "script/vm/thread.h"
#include "tests/script/vm/script_test_support.h"

namespace {

using namespace DotNet;

constexpr int kCapacity = 64;
void* gFrames[kCapacity];
int gCount = 0;
void* gCut[4];
int gCutCount = 0;
DotNetMethodDefinition* gCallee = nullptr;

int capture(DotNetMethodCall*, DotNetThread*, DotNetData*) {
  gCount = Core::kwOsxBacktrace(gFrames, kCapacity);
  // A capture with little room: what does not fit is dropped.
  gCut[0] = reinterpret_cast<void*>(uintptr_t{1});
  gCut[1] = const_cast<void*>(DotNetThread::_topOfRunLoop);
  gCut[2] = reinterpret_cast<void*>(uintptr_t{2});
  // Four slots, three of them in use. Two script frames go in before the run-loop address at index
  // 1, which would make five entries, so the last one is lost and the returned count is 4.
  gCutCount = addScriptFramesToCallStack(gCut, 4, 3);
  return kDotNetExitReturnVoid;
}

int callCallee(DotNetMethodCall*, DotNetThread* thread, DotNetData*) {
  const int code = thread->invokeMethod(gCallee, nullptr, false);
  // kDotNetExitContinue only says the callee finished normally; this native must then report its
  // own void return. Other codes go up unchanged, so a failure in the callee reaches runThread.
  return code == kDotNetExitContinue ? kDotNetExitReturnVoid : code;
}

class DebugHooks : public kwtest::ScriptTest {};

TEST_F(DebugHooks, TheMarkersBracketTheRunLoop) {
  EXPECT_NE(getTopOfRunLoop(), nullptr);
  // The markers are code addresses with the top at the lower one; the next test uses them as a
  // half-open range.
  EXPECT_LT(reinterpret_cast<uintptr_t>(getTopOfRunLoop()), reinterpret_cast<uintptr_t>(getBottomOfRunLoop()));
}

TEST_F(DebugHooks, ScriptFramesStandInCapturedCallStacksAndAreNamed) {
  DotNetMethodDefinition* outer = kwtest::makeMethod("Update", &callCallee, {});
  gCallee = kwtest::makeMethod("Capture", &capture, {});
  // The declaring type supplies the "Counted" part of the names checked below.
  outer->_declaringType = DotNetType(kwtest::Counted::getClassMetaSafe(), kElementTypeObject);
  gCallee->_declaringType = DotNetType(kwtest::Counted::getClassMetaSafe(), kElementTypeObject);
  DotNetRuntime* runtime = DotNetRuntime::instantiateFromPool(getScriptPool());
  DotNetThread* thread = runtime->createThread(nullptr);
  // Only outer is pushed; gCallee gets its frame when callCallee invokes it.
  thread->pushCall(outer, nullptr, nullptr);
  DotNetData result;
  EXPECT_EQ(runThread(thread, &result), 0);

  // Head first, then its caller, then the run loop's own return address.
  int at = -1;
  for (int i = 0; i < gCount; ++i) {
    if (gFrames[i] == gCallee) at = i;
  }
  // At least one native frame must come before the script frames, and the check after it keeps at
  // + 1 and at + 2 inside the capture.
  ASSERT_GE(at, 1) << "no script frame in the capture";
  ASSERT_LT(at + 2, gCount);
  EXPECT_EQ(gFrames[at + 1], outer);
  const auto next = reinterpret_cast<uintptr_t>(gFrames[at + 2]);
  EXPECT_GE(next, reinterpret_cast<uintptr_t>(getTopOfRunLoop()));
  EXPECT_LT(next, reinterpret_cast<uintptr_t>(getBottomOfRunLoop()));

  Core::kwProgramSymbolContext* symbols = Core::kwProgramSymbolContext::getInstance();
  ASSERT_NE(symbols, nullptr);
  char name[128];
  ASSERT_EQ(symbols->getSymbolName(gFrames[at], name, sizeof(name)), 0);
  EXPECT_STREQ(name, "[DotNet] Counted.Capture");
  ASSERT_EQ(symbols->getSymbolName(gFrames[at + 1], name, sizeof(name)), 0);
  EXPECT_STREQ(name, "[DotNet] Counted.Update");
  // Cut to the buffer's size.
  char small[12];
  // Twelve bytes hold eleven characters and the terminator, and a cut name still returns 0, the
  // code for success.
  ASSERT_EQ(describeScriptAddress(outer, small, sizeof(small)), 0);
  EXPECT_STREQ(small, "[DotNet] Co");

  // The little capture: [1, Capture, Update, top]; the 2 did not fit.
  ASSERT_EQ(gCutCount, 4);
  EXPECT_EQ(gCut[1], gCallee);
  EXPECT_EQ(gCut[2], outer);
  EXPECT_EQ(gCut[3], DotNetThread::_topOfRunLoop);

  // Other addresses are not the runtime's to name.
  kwtest::Counted* object = kwtest::makeCounted();
  // 1 means the address is not a script method, whether it is an object, native code or null.
  EXPECT_EQ(describeScriptAddress(object, name, sizeof(name)), 1);
  EXPECT_EQ(describeScriptAddress(reinterpret_cast<const void*>(&capture), name, sizeof(name)), 1);
  EXPECT_EQ(describeScriptAddress(nullptr, name, sizeof(name)), 1);
  // Outside a run nothing is inserted.
  void* frames[2] = {const_cast<void*>(getTopOfRunLoop()), nullptr};
  EXPECT_EQ(addScriptFramesToCallStack(frames, 2, 1), 1);
  object->release();
  runtime->release();
  outer->release();
  gCallee->release();
}

}  // namespace
