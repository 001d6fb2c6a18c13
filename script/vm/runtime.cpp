/*
 * Owns the script threads of a runtime from creation to release, and applies the runtime's limits
 * and debugger. createThread puts each thread in the runtime's list, updateThreads runs the listed
 * threads and destroys those that have finished, and userRelease destroys whatever is left. The
 * call depth and step limits and the count of attached debuggers are shared by the whole program,
 * not kept per runtime.
 */
#include "script/vm/runtime.h"

#include <new>

#include "core/object/fields/memory_ref_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/fields/vector_kind.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/settings/registry.h"
#include "script/vm/debug_hooks.h"
#include "script/vm/library.h"
#include "script/vm/runtime_kinds.h"
#include "script/vm/script_memory.h"
#include "script/vm/script_meta_kinds.h"
#include "script/vm/thread.h"

namespace DotNet {

namespace {

void overrideThreadListElements(Core::kwMetaObject* meta) {
  Core::kwReplaceElementField(meta, "_data", Core::kwRawRefMetaField::getGenericMetaFieldSafe(), false,
                              &DotNetThreadList::_dataMetaField);
}

// The hooks go in when the class finishes registering and come out at Core
// shut-down.
void installHooksOnRegistration() {
  installDebugHooks();
  Core::kwAddShutdownCallback(&removeDebugHooks);
}

// A persistent thread and its frame buffer share one block.
struct ThreadBlock {
  // The thread has to stay the first member: destroyThread casts a thread's address back to its
  // block.
  DotNetThread thread;
  alignas(16) uint8_t buffer[kDotNetThreadBufferSize];
};

}  // namespace

KW_REGISTER_CLASS(DotNetThreadList, KW_NO_FIELDS, ::Core::kwClassStep{&overrideThreadListElements})
KW_REGISTER_CLASS(DotNetRuntime, KW_FIELDS_DotNetRuntime, ::Core::kwPostRegistration{&installHooksOnRegistration})

DotNetThread* DotNetRuntime::createThread(DotNetLibrary* owner) {
  if (_allocatedThreads == nullptr) return nullptr;
  void* memory = allocateScriptBlock(sizeof(ThreadBlock));
  if (memory == nullptr) return nullptr;
  // The empty parentheses value-initialise the block, so the buffer starts out zeroed.
  auto* block = ::new (memory) ThreadBlock();
  DotNetThread* thread = &block->thread;
  thread->_runtime = this;
  thread->_owner = owner;
  thread->_stackBuffer = block->buffer;
  thread->_stackSize = kDotNetThreadBufferSize;
  // A non-zero result means the thread was not listed. It has no frames or user data yet, so the
  // block is destroyed directly instead of through destroyThread.
  if (_allocatedThreads->append(thread) != 0) {
    block->~ThreadBlock();
    freeScriptBlock(memory);
    return nullptr;
  }
  return thread;
}

void DotNetRuntime::destroyThread(DotNetThread* thread) {
  if (thread == nullptr) return;
  // Frames and user data go first, while the thread and the buffer in its block still exist. The
  // thread must come from createThread, as its block is freed below.
  popAllFrames(thread);
  if (thread->_userData != nullptr && DotNetThread::_userDataRelease != nullptr) DotNetThread::_userDataRelease(thread);
  if (_allocatedThreads != nullptr) {
    for (int i = 0; i < _allocatedThreads->getCount(); ++i) {
      if ((*_allocatedThreads)[i] == thread) {
        _allocatedThreads->remove(i);
        break;
      }
    }
  }
  auto* block = reinterpret_cast<ThreadBlock*>(thread);
  block->~ThreadBlock();
  freeScriptBlock(block);
}

int DotNetRuntime::getThreadCount() const { return _allocatedThreads != nullptr ? _allocatedThreads->getCount() : 0; }

DotNetThread* DotNetRuntime::getThread(int index) const {
  return index >= 0 && index < getThreadCount() ? (*_allocatedThreads)[index] : nullptr;
}

void DotNetRuntime::userInstantiate(bool fromFile) {
  Core::kwObject::userInstantiate(fromFile);
  kwDotNetMetaInterface* lookup = kwDotNetMetaInterface::getInstance();
  Core::kwObjectReplaceRef(_methodLookup, lookup);
  _methodLookup = lookup;
  // How deep script calls may nest (thread.h).
  int limit = kDefaultCallDepthLimit;
  if (Core::kwRegistry* registry = Core::kwRegistry::getCurrent()) registry->getInt("DotNet/@callDepthLimit", limit);
  // A setting of zero or less becomes kDefaultCallDepthLimit in the setter; for steps below, it
  // becomes kNoStepLimit.
  setCallDepthLimit(limit);
  // How many steps one run may take (thread.h); none without the setting.
  int steps = static_cast<int>(getStepLimit());
  if (Core::kwRegistry* registry = Core::kwRegistry::getCurrent()) registry->getInt("DotNet/@stepLimit", steps);
  setStepLimit(steps);
}

void DotNetRuntime::setDebugger(kwDotNetDebugger* debugger) {
  if (debugger == _debugger) return;
  // The count changes only between having a debugger and having none: null to A adds 1, A to B
  // adds 0, and B to null subtracts 1.
  if ((debugger != nullptr) != (_debugger != nullptr)) gAttachedDebuggers += debugger != nullptr ? 1 : -1;
  // The new debugger is referenced and stored before the old one is released, so anything that
  // release sets off already sees the new one.
  Core::kwObjectAddRef(debugger);
  kwDotNetDebugger* old = _debugger;
  _debugger = debugger;
  Core::kwObjectRelease(old);
}

void DotNetRuntime::userRelease() {
  while (getThreadCount() > 0) destroyThread(getThread(getThreadCount() - 1));
  // Passing null also takes this runtime out of the attached debugger count, which releasing the
  // field alone would not do.
  setDebugger(nullptr);
  Core::kwObjectReleaseAndClear(_methodLookup);
  Core::kwObject::userRelease();
}

void updateThreads(DotNetRuntime* runtime) {
  if (runtime == nullptr) return;
  int i = 0;
  // The count is read again on each pass, because destroying a thread shortens the list and a
  // running script may change it.
  while (i < runtime->getThreadCount()) {
    DotNetThread* thread = runtime->getThread(i);
    DotNetData result;
    // Zero means no frames are left. A suspended thread returns 1, and so does one already in a
    // call, so a nested update does not destroy the thread it runs on.
    if (runThread(thread, &result) == 0) {
      // The next thread moves into this place.
      runtime->destroyThread(thread);
    } else {
      ++i;
    }
  }
}

}  // namespace DotNet
