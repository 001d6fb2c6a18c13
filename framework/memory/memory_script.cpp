/*
 * Gives scripts their access to the memory system by tying native functions to the class Memory.
 * The registration step at the end attaches the table of natives, so a script call lands in one of
 * these functions. Each either forwards to a static MemorySystem function or has no effect, and
 * each returns an exit code; getMemoryUse also passes a number back through the result slot.
 */
#include "framework/memory/memory_script.h"

#include "core/object/registration/class_registration.h"
#include "core/runtime/memory/memory_context.h"
#include "framework/memory/memory_system.h"
#include "script/system/native_tables.h"
#include "script/vm/script_meta_object.h"

using namespace DotNet;

namespace {

int dumpPools(DotNetMethodCall*, DotNetThread*, DotNetData*) {
  Core::kwAlwaysTrue(nullptr);
  return kDotNetExitReturnVoid;
}

int printReport(DotNetMethodCall*, DotNetThread*, DotNetData*) {
  MemorySystem::printPoolReport();
  return kDotNetExitReturnVoid;
}

// Leak tracking records nothing in this program (and takes no argument).
int startLeakTracking(DotNetMethodCall*, DotNetThread*, DotNetData*) { return kDotNetExitReturnVoid; }

int stopLeakTracking(DotNetMethodCall*, DotNetThread*, DotNetData*) { return kDotNetExitReturnVoid; }

int getMemoryUse(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return returnInt(result, MemorySystem::getMemoryUse(argument(call, 0).getInt()));
}

// The last string of a row lists the script's argument types and must agree with what the function
// reads: getMemoryUse declares "int" and takes argument 0 as one.
constexpr NativeEntry kMemoryEntries[] = {
    {"dumpPools_Internal", &dumpPools, "dumpPools", ""},
    {"printReport_Internal", &printReport, "printReport", ""},
    {"startLeakTracking_Internal", &startLeakTracking, "startLeakTracking", ""},
    {"stopLeakTracking_Internal", &stopLeakTracking, "stopLeakTracking", ""},
    {"getMemoryUse_Internal", &getMemoryUse, "getMemoryUse", "int"},
};
const NativeTable kMemoryNatives{"Memory", kMemoryEntries,
                                 static_cast<int>(sizeof(kMemoryEntries) / sizeof(kMemoryEntries[0]))};

}  // namespace

KW_REGISTER_CLASS(Memory, KW_NO_FIELDS, ::Core::kwMetaMeta<kwDotNetMetaObject>{},
                  ::Core::kwClassStep{&attachNativesStep<&kMemoryNatives>})
