/*
 * Mixes script methods into native call stacks and carries out breaks for the debugger. A captured
 * stack gets addresses of method definitions spliced in, and describeScriptAddress later turns
 * such an address into a name, knowing it by its virtual-table word; installDebugHooks sets both
 * callbacks. serviceBreak and reportMethodExit instead reach their debugger through the thread's
 * runtime.
 */
#include "script/vm/debug_hooks.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/platform/program_symbol_context.h"
#include "core/runtime/text/string_ref.h"
#include "script/vm/dotnet_data.h"
#include "core/object/containers/smart_pointer.h"
#include "script/vm/instructions.h"
#include "script/vm/interpreter.h"
#include "script/vm/runtime.h"
#include "script/vm/runtime_kinds.h"
#include "script/vm/value_types.h"
#include "script/vm/method_definition.h"
#include "script/vm/script_memory.h"
#include "script/vm/thread.h"

namespace DotNet {

namespace {

// The virtual-table word of a method definition, read once from an instance
// placed into zeroed memory (the no-init constructor acquires nothing).
const void* methodDefinitionTableWord() {
  // Filled on the first call and only read afterwards. Copying the first bytes relies on the
  // platform keeping the table pointer at the start of the object.
  static const void* const word = [] {
    alignas(DotNetMethodDefinition) unsigned char memory[sizeof(DotNetMethodDefinition)] = {};
    auto* probe = ::new (memory) DotNetMethodDefinition(Core::kwNoInit{});
    const void* value = nullptr;
    std::memcpy(&value, static_cast<const void*>(probe), sizeof(value));
    return value;
  }();
  return word;
}

bool inRunLoop(const void* address) {
  const auto* a = static_cast<const uint8_t*>(address);
  const auto* top = static_cast<const uint8_t*>(DotNetThread::_topOfRunLoop);
  const auto* bottom = static_cast<const uint8_t*>(DotNetThread::_bottomOfRunLoop);
  return top != nullptr && bottom != nullptr && a >= top && a < bottom;
}

}  // namespace

// With capacity 6, count 5, the first run-loop address at index 2 and 3 script frames, the frames
// take slots 2 to 4, one of the three later entries fits in slot 5, and the result is 6.
int addScriptFramesToCallStack(void** frames, int capacity, int count) {
  const DotNetThread* thread = DotNetThread::_activeThread;
  if (thread == nullptr || frames == nullptr || count <= 0 || capacity <= 0) return count;
  if (count > capacity) count = capacity;
  int at = -1;
  for (int i = 0; i < count && at < 0; ++i) {
    if (inRunLoop(frames[i])) at = i;
  }
  if (at < 0) return count;
  const int scriptFrames = std::min(thread->getFrameCount(), capacity - at);
  const int tail = std::min(count - at, capacity - at - scriptFrames);
  // The ranges can overlap, so memmove is needed, and it must run before the loop below overwrites
  // these slots.
  if (tail > 0) std::memmove(frames + at + scriptFrames, frames + at, static_cast<size_t>(tail) * sizeof(void*));
  const DotNetMethodCall* frame = thread->_currentCall;
  for (int i = 0; i < scriptFrames && frame != nullptr; ++i, frame = frame->_previous) {
    frames[at + i] = static_cast<void*>(frame->_method);
  }
  return at + scriptFrames + tail;
}

int describeScriptAddress(const void* address, char* buffer, size_t size) {
  if (address == nullptr || buffer == nullptr || size == 0) return 1;
  Core::kwMemoryPool* pool = getScriptPool();
  const auto* first = static_cast<const uint8_t*>(address);
  // Both ends of the first word must lie in the pool before it is read, since the address may be
  // any number from a stack.
  if (pool == nullptr || !pool->contains(first) || !pool->contains(first + sizeof(void*) - 1)) return 1;
  const void* word = nullptr;
  std::memcpy(&word, address, sizeof(word));
  if (word != methodDefinitionTableWord()) return 1;
  const auto* method = static_cast<const DotNetMethodDefinition*>(address);
  Core::kwStringRef typeName;
  DotNetData::getTypeName(typeName, method->_declaringType);
  const char* name = method->_name.get() != nullptr ? method->_name.get() : "(null)";
  std::snprintf(buffer, size, "[DotNet] %s.%s", typeName.c_str(), name);
  return 0;
}

void installDebugHooks() {
  Core::kwSetBacktraceCaptureCallback(&addScriptFramesToCallStack);
  Core::kwProgramSymbolContext::_scriptSymbolicateCallback = &describeScriptAddress;
}

void removeDebugHooks() {
  Core::kwSetBacktraceCaptureCallback(nullptr);
  // Cleared only while it is still this callback, so one set later by other code stays.
  if (Core::kwProgramSymbolContext::_scriptSymbolicateCallback == &describeScriptAddress) {
    Core::kwProgramSymbolContext::_scriptSymbolicateCallback = nullptr;
  }
}

int gAttachedDebuggers = 0;

kwDotNetDebugger* attachedDebugger(const DotNetThread* thread) {
  if (thread == nullptr || thread->_runtime == nullptr) return nullptr;
  return thread->_runtime->_debugger;
}

int serviceBreak(DotNetMethodCall* frame, DotNetThread* thread, DotNetData* result) {
  kwDotNetDebugger* debugger = attachedDebugger(thread);
  if (debugger == nullptr || frame == nullptr || frame->_pc == nullptr) return kDotNetExitContinue;
  // Keeps the debugger alive until the return, even if it is detached during the break or the
  // instruction.
  const Core::kwSmartPointer<kwDotNetDebugger> hold(debugger);
  uint8_t* address = frame->_pc - 1;
  uint32_t replaced = 0;
  const bool patched = debugger->findOldOpCode(address, &replaced);
  debugger->breakExecution(frame, thread, patched ? 1 : 0, patched ? "breakpoint" : "break");
  if (!patched) return kDotNetExitContinue;
  // The breakpoint may have been cleared meanwhile: run the instruction
  // as it stands now.
  uint32_t current = replaced;
  // While the patch stands, memory holds the break byte and current the opcode to run; once
  // cleared, the byte itself is the instruction.
  const bool stillPatched = debugger->findOldOpCode(address, &current);
  const uint8_t opcode = stillPatched ? static_cast<uint8_t>(current) : *address;
  const int code = executeOpcode(opcode, frame, thread, result);
  // Looked up again because the instruction may have changed the breakpoints. A byte other than
  // the break byte is a rewrite, so it is recorded before the break byte replaces it.
  if (stillPatched && debugger->findOldOpCode(address, nullptr) && *address != OpCodes::kBreak) {
    debugger->recordOldOpCode(address, *address);
    *address = OpCodes::kBreak;
  }
  return code;
}

void reportMethodExit(DotNetMethodCall* frame, DotNetThread* thread, int code, DotNetData* result) {
  if (kwDotNetDebugger* debugger = attachedDebugger(thread)) debugger->onMethodExit(frame, thread, code, result);
}

}  // namespace DotNet
