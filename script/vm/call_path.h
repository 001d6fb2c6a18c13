#pragma once

#include <cstddef>
#include <cstdint>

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

// The call sites resolved so far: the code address after a call
// instruction, with the library and token it was resolved in, to the method
// it calls, its generic context and its parameter count, and for callvirt
// the target its last receiver's class gave; direct-mapped. An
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
