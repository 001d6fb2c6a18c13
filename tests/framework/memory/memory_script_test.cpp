/*
 * Checks the native functions behind the script class Memory by calling them as the script machine
 * would, with a hand-made call record, and comparing results with the pools themselves. The Core
 * has to be started first through the fixture.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/object/meta/meta_function.h"
#include "core/object/meta/meta_object.h"
#include "core/runtime/memory/memory_pool.h"
#include "framework/memory/memory_script.h"
#include "framework/memory/memory_system.h"
#include "script/vm/dotnet_data.h"
#include "script/vm/method_call.h"
#include "script/vm/script_meta_object.h"
#include "script/vm/value_types.h"
#include "tests/framework/memory/memory_fixture.h"
#include "tests/support/report_capture.h"

namespace {

using namespace Core;
using namespace DotNet;

// Calls the named native of the Memory class with one argument.
int callNative(const char* name, DotNetData& argument, DotNetData& result) {
  // A name the class lacks gives -1, so the caller's comparison with an exit code fails instead of
  // a null pointer being called.
  kwMetaFunction* function = Memory::getClassMetaSafe()->getMetaFunction(name);
  if (function == nullptr) return -1;
  // The function's address is kept in the first word of the stored pointer.
  auto native = reinterpret_cast<DotNetNativeFunction>(function->_functionPointer.words[0]);
  DotNetMethodCall call{};
  call._parameters = &argument;
  return native(&call, nullptr, &result);
}

TEST_F(MemorySystemTest, TheScriptClassCarriesItsFiveNatives) {
  startCore();
  kwMetaObject* meta = Memory::getClassMetaSafe();
  ASSERT_NE(meta, nullptr);
  EXPECT_NE(asScriptMeta(meta), nullptr);
  EXPECT_EQ(meta->getParent(), DotNet::Object::getClassMetaSafe());
  ASSERT_EQ(meta->getMetaFunctionCount(), 5);
  const char* const names[] = {"dumpPools_Internal", "printReport_Internal", "startLeakTracking_Internal",
                               "stopLeakTracking_Internal", "getMemoryUse_Internal"};
  for (int i = 0; i < 5; ++i) EXPECT_STREQ(meta->getMetaFunctionByIndex(i)->_functionName.c_str(), names[i]);

  DotNetData kind;
  DotNetData result;
  // Kind 4 names no pool: the call itself still succeeds, and -1 is the answer.
  kind.setInt(4);
  EXPECT_EQ(callNative("getMemoryUse_Internal", kind, result), kDotNetExitReturnValue);
  EXPECT_EQ(result.getInt(), -1);
  kind.setInt(1);
  EXPECT_EQ(callNative("getMemoryUse_Internal", kind, result), kDotNetExitReturnValue);
  // Kind 1 is the image pool, read here directly for comparison.
  EXPECT_EQ(result.getInt(), static_cast<int>(kwGetMemoryPool(kPoolIdPyrewellImage)->_totalAllocated));
  {
    kwReportCapture capture;
    EXPECT_EQ(callNative("printReport_Internal", kind, result), kDotNetExitReturnVoid);
    int persistentLines = 0;
    for (const std::string& line : capture.logLines()) {
      // Adds 1 for a matching line. The sizes agree: 36864 * 1024 = 37748736 bytes.
      persistentLines += line.find("  PyrewellPersistent: Size:  37748736 ( 36864 kB)  Allocated:") != std::string::npos;
    }
    EXPECT_EQ(persistentLines, 1);
  }
  EXPECT_EQ(callNative("dumpPools_Internal", kind, result), kDotNetExitReturnVoid);
}

}  // namespace
