#pragma once

#include "core/object/containers/typed_data_list.h"
#include "core/object/containers/vector.h"
#include "core/object/meta/object.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/runtime/text/string_ref.h"

// DotNetRuntime: one loaded script world. It owns the persistent script
// threads (`_allocatedThreads`), which updateThreads resumes once per frame.
//
// Registering the class installs the hooks that put script frames into the
// engine's call stacks (debug_hooks.h); a Core shut-down callback removes
// them.
//
// `_methodLookup` holds the type system's singleton (kwDotNetMetaInterface)
// from instantiation to release.
//
// `_debugger` is the runtime's script debugger, or null; set it with
// setDebugger, which tells the thread runner that a debugger is attached.

namespace DotNet {

class DotNetLibrary;
struct DotNetThread;
class kwDotNetDebugger;

// The persistent threads of a runtime: plain pointers (the runtime owns the
// threads, not the list).
class DotNetThreadList : public Core::kwTDataList<DotNetThread*> {
  KW_CLASS_VIA(DotNetThreadList, Core::kwDataList, Core::kwTDataList<DotNetThread*>, KW_NO_FIELDS)
  explicit DotNetThreadList(Core::kwMemoryPool* pool = nullptr) : Core::kwTDataList<DotNetThread*>(pool) {}
  inline static ::Core::kwMetaField* _dataMetaField = nullptr;
};

#define KW_FIELDS_DotNetRuntime(F)                                                                         \
  F(_methodLookup, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Core::kwObject>())                    \
  F(_debugger, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::DotNet::kwDotNetDebugger>())                        \
  F(_prefix, ::Core::kwStringMetaField)                                                                     \
  F(_allocatedThreads, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::DotNet::DotNetThreadList>(),      \
    ::Core::kwConstruct())                                                                                  \
  F(_traceActive, ::Core::kwBoolMetaField)                                                                  \
  F(_trace, ::Core::kwVectorMetaField, ::Core::kwVectorOf<::Core::kwUnsignedIntMetaField>())                \
  F(_traceHead, ::Core::kwIntMetaField)

class DotNetRuntime : public Core::kwObject {
  KW_CLASS(DotNetRuntime, Core::kwObject, KW_FIELDS_DotNetRuntime)
  DotNetRuntime() = default;

  // A persistent thread for a method of owner: structure and a 512-byte
  // frame buffer from the script pool, appended to `_allocatedThreads`.
  // Null when the pool has no memory.
  DotNetThread* createThread(DotNetLibrary* owner);
  // Pops and releases every frame (head first), frees the thread and
  // removes it from `_allocatedThreads`.
  void destroyThread(DotNetThread* thread);
  int getThreadCount() const;
  DotNetThread* getThread(int index) const;

  // Takes the type system's singleton into `_methodLookup`.
  void userInstantiate(bool fromFile) override;
  // Destroys the threads that are left and drops `_methodLookup` and the
  // debugger.
  void userRelease() override;

  // Attaches a debugger (null detaches): the thread runner then reports
  // breaks and returns to it.
  void setDebugger(kwDotNetDebugger* debugger);

  Core::kwObject* _methodLookup = nullptr;        // counted; the type system's singleton
  kwDotNetDebugger* _debugger = nullptr;          // counted; the runtime's debugger, or null
  Core::kwStringRef _prefix;                      // name prefix of the runtime
  DotNetThreadList* _allocatedThreads = nullptr;  // counted; constructed with the runtime
  bool _traceActive = false;                      // trace switch (reserved)
  Core::kwVector<unsigned int> _trace;            // trace buffer (reserved)
  int32_t _traceHead = 0;                         // next trace position (reserved)
};

// Runs every persistent thread of the runtime once, in list order, and
// destroys those that finished.
void updateThreads(DotNetRuntime* runtime);

}  // namespace DotNet
