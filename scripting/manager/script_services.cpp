/*
 * Owns the script runtime: creates it, loads the script libraries into it, steps its threads and
 * takes it all down again. loadScripts builds a fresh runtime, with a development communicator
 * where one is made, and passes each library name to loadScriptLibrary, which live edit also calls
 * to replace a single library. The path table keeps the loaded libraries, and update steps first
 * the communicator and then the threads. Threads have frames in library code, so they must end
 * before their library goes; teardown therefore runs communicator, threads, libraries, runtime.
 * The natives of KeyValuePair are bound here as well.
 */
#include "scripting/manager/script_services.h"

#include <cstring>

#include "core/io/file_context.h"
#include "core/io/file_path.h"
#include "core/object/fields/memory_ref_kind.h"
#include "core/object/meta/meta_registry.h"
#include "core/runtime/memory/memory_context.h"
#include "core/runtime/memory/memory_pool_frame.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/text/report.h"
#include "framework/memory/memory_system.h"
#include "framework/systems/data_loading.h"
#include "script/debugger/debugger/dotnet_communicator.h"
#include "script/debugger/live_edit/message_handler.h"
#include "script/bindings/binding_support.h"
#include "script/system/native_tables.h"
#include "script/vm/library_loader.h"
#include "script/vm/method_call.h"
#include "script/vm/method_definition.h"
#include "script/vm/runtime.h"
#include "script/vm/thread.h"
#include "scripting/component/dotnet_component.h"

namespace {

// The framework's script library (the engine's classes for scripts and the
// framework's test classes), the file the build installs.
constexpr const char kFrameworkScriptsPath[] = "scripts:/pyrewell.hgl";

// The libraries in load order.
constexpr const char* kLibraryNames[] = {"Runtime", "Core", "pyrewell", "Scripts"};

// A library name names one file of the scripts media and nothing else:
// letters, digits and underscores only.
bool isPlainLibraryName(const char* name) {
  if (name == nullptr || name[0] == '\0') return false;
  for (const char* c = name; *c != '\0'; ++c) {
    // Path characters such as '/', '.' and ':' fail here, so the name cannot lead out of
    // "scripts:/" or change the extension: "../x" is refused at its first character. The
    // spelled-out ranges do not depend on the locale.
    const bool plain = (*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9') || *c == '_';
    if (!plain) return false;
  }
  return true;
}

// The live-edit call "reloadScript^<name>".
void reloadScript(Core::kwObject* object, int count, const Core::kwStringRef* arguments) {
  // The call may arrive on the manager itself or on some other object; in the second case, or with
  // no object, the manager is looked up.
  DotNetManager* manager = object != nullptr && object->isOfType(DotNetManager::getClassMetaSafe())
                               ? static_cast<DotNetManager*>(object)
                               : DotNetManager::findInstance();
  if (manager == nullptr || count < 1 || arguments == nullptr) return;
  manager->loadScriptLibrary(arguments[0].c_str());
}

// A library about to go: the debugger puts back the instructions it patched
// for breakpoints (they may lie in the library's code) and forgets its name.
void retireLibraryForDebugger(DotNet::DotNetRuntime* runtime, DotNet::DotNetLibrary* library) {
  DotNet::kwDotNetDebugger* debugger = runtime != nullptr ? runtime->_debugger : nullptr;
  // restoreAll belongs to the link debugger, so the cast needs this type test; another kind of
  // debugger skips the restore.
  if (debugger != nullptr && debugger->isOfType(DotNet::kwDebugLinkDebugger::getClassMetaSafe())) {
    static_cast<DotNet::kwDebugLinkDebugger*>(debugger)->restoreAll();
  }
  DotNet::nameLibraryForDebugger(runtime, library, "");
}

void addManagerFunctions(Core::kwMetaObject* meta) {
  // Both tables are static, so pointers to them stay valid after the call. The entries pair up by
  // index, and the null ends the list of names.
  static const uintptr_t records[][4] = {{reinterpret_cast<uintptr_t>(&reloadScript)}};
  static const char* const names[] = {"reloadScript", nullptr};
  meta->addMetaFunctions(records, names);
}

// Gives the table's key and value arrays element fields of the table's own kinds. Where no
// prototype is found, that array keeps the field it had.
void overrideLibraryElements(Core::kwMetaObject* meta) {
  using Table = PathToDotNetLibraryHashTable;
  Core::kwMetaField* key = Core::kwFindMetaFieldPrototype(Table::kElementKinds.keyKind);
  Core::kwMetaField* value = Core::kwFindMetaFieldPrototype(Table::kElementKinds.valueKind);
  if (key != nullptr) Core::kwReplaceElementField(meta, "_keys", key, true, &Table::_keysMetaField);
  if (value != nullptr) Core::kwReplaceElementField(meta, "_values", value, true, &Table::_valuesMetaField);
}

// While it lives, "Temporary" resolves to the pool of "PyrewellPersistent"
// on the calling thread.
class PersistentTemporaryFrame {
 public:
  // A failure at any step leaves `_pushed` false; the loads then run with the pools as they were.
  explicit PersistentTemporaryFrame(Core::kwMemoryPool* pool) {
    Core::kwMemoryContext* context = Core::kwMemoryContext::get();
    if (context == nullptr) return;
    Core::kwMemoryPoolFrame* frame = nullptr;
    if (context->createMemoryPoolFrame(&frame, pool, 0) != 0 || frame == nullptr) return;
    // Bound before the push, so the frame is complete when it takes effect.
    frame->bind(Core::kwPoolIdTemporary, Core::kwGetMemoryPool(kPoolIdPyrewellPersistent), "PyrewellPersistent");
    _pushed = context->pushMemoryPoolFrame(frame) == 0;
    frame->release();  // the thread's frame stack holds it
  }
  ~PersistentTemporaryFrame() {
    // The pop takes whatever frame is on top, so it must match a push that succeeded, on the same
    // thread and in reverse order of nesting. This is also why copying is ruled out: a copy would
    // pop twice.
    if (_pushed) Core::kwMemoryContext::get()->popMemoryPoolFrame();
  }
  PersistentTemporaryFrame(const PersistentTemporaryFrame&) = delete;
  PersistentTemporaryFrame& operator=(const PersistentTemporaryFrame&) = delete;

 private:
  bool _pushed = false;
};

// ---- Natives of KeyValuePair ----

KeyValuePair* pairOf(DotNet::DotNetMethodCall* call) { return dynamic_cast<KeyValuePair*>(DotNet::objectArgument(call, 0)); }

// An argument 0 that is not a KeyValuePair reads as null text; the setters ignore it in the same
// way.
int pairGetKey(DotNet::DotNetMethodCall* call, DotNet::DotNetThread*, DotNet::DotNetData* result) {
  KeyValuePair* pair = pairOf(call);
  return DotNet::returnText(result, pair != nullptr ? pair->_key.c_str() : nullptr);
}
// These are instance methods: argument 0 is the pair and argument 1 the new text.
int pairSetKey(DotNet::DotNetMethodCall* call, DotNet::DotNetThread*, DotNet::DotNetData*) {
  if (KeyValuePair* pair = pairOf(call)) pair->_key = Core::kwStringRef(DotNet::stringArgument(call, 1));
  return DotNet::kDotNetExitReturnVoid;
}
int pairGetValue(DotNet::DotNetMethodCall* call, DotNet::DotNetThread*, DotNet::DotNetData* result) {
  KeyValuePair* pair = pairOf(call);
  return DotNet::returnText(result, pair != nullptr ? pair->_value.c_str() : nullptr);
}
int pairSetValue(DotNet::DotNetMethodCall* call, DotNet::DotNetThread*, DotNet::DotNetData*) {
  if (KeyValuePair* pair = pairOf(call)) pair->_value = Core::kwStringRef(DotNet::stringArgument(call, 1));
  return DotNet::kDotNetExitReturnVoid;
}

constexpr DotNet::NativeEntry kKeyValuePairEntries[] = {
    {"get_Key_Internal", &pairGetKey, "get_Key", ""},
    {"set_Key_Internal", &pairSetKey, "set_Key", "string"},
    {"get_Value_Internal", &pairGetValue, "get_Value", ""},
    {"set_Value_Internal", &pairSetValue, "set_Value", "string"},
};


// Whether the thread was made for the library or has a frame in one of its
// methods.
bool runsIn(const DotNet::DotNetThread* thread, const DotNet::DotNetLibrary* library) {
  // Catches a thread made for the library even when none of its current frames is in one of the
  // library's methods.
  if (thread->_owner == library) return true;
  // Walks from the innermost call out through its callers, so a thread of another library that has
  // called into this one is found too.
  for (const DotNet::DotNetMethodCall* call = thread->_currentCall; call != nullptr; call = call->_previous) {
    if (call->_method != nullptr && call->_method->_owner == library) return true;
  }
  return false;
}

// Ends the threads that run in a library about to be replaced: their frames
// name its methods and bodies, which go with it. Answers how many ended.
int endThreadsIn(DotNet::DotNetRuntime* runtime, const DotNet::DotNetLibrary* library) {
  int ended = 0;
  // Runs from the end because destroying a thread shortens the list: the indices still to be
  // visited stay valid.
  for (int i = runtime->getThreadCount() - 1; i >= 0; --i) {
    DotNet::DotNetThread* thread = runtime->getThread(i);
    if (thread == nullptr || !runsIn(thread, library)) continue;
    runtime->destroyThread(thread);
    ++ended;
  }
  return ended;
}

}  // namespace

KW_BINDING_NATIVE_TABLE(kKeyValuePairNatives, "KeyValuePair", kKeyValuePairEntries);

KW_REGISTER_CLASS(PathToDotNetLibraryHashTable, KW_NO_FIELDS, Core::kwClassStep{&overrideLibraryElements})
KW_REGISTER_CLASS(DotNetManager, KW_FIELDS_DotNetManager, Core::kwClassStep{&addManagerFunctions})
KW_REGISTER_CLASS(KeyValuePair, KW_FIELDS_KeyValuePair, KW_BINDING_META, ::Core::kwOwnMetaField{},
                  KW_BINDING_NATIVES(kKeyValuePairNatives))
KW_REGISTER_CLASS(KeyValuePairList, KW_NO_FIELDS, Core::kwHolds<KeyValuePair>{})

DotNet::DotNetLibrary* PathToDotNetLibraryHashTable::find(const char* path) const {
  // The path has to be the text loadScriptLibrary used as its key, not the bare library name. The
  // result is borrowed: the table holds the reference, and loading the same path again can replace
  // the library.
  if (path == nullptr || path[0] == '\0') return nullptr;
  Core::kwSmartPointer<DotNet::DotNetLibrary>* slot = nullptr;
  const Core::kwStringRef key(path);
  if (!lookupWithHash(key, Core::kwHashTraits<Core::kwStringRef>::hash(key), slot)) return nullptr;
  return slot->get();
}

void DotNetManager::loadScripts() {
  releaseCommunicator();
  endThreads();
  if (_pathToLibraryTable != nullptr) {
    _pathToLibraryTable->clear();
    _pathToLibraryTable->activate(8);
  }
  Core::kwObjectRelease(_dotnetRuntime);
  _dotnetRuntime = DotNet::DotNetRuntime::instantiateFromPool(getMemoryPool());
  // The manager then stays without a runtime, and loadScriptLibrary, update and endThreads return
  // early on that.
  if (_dotnetRuntime == nullptr) return;

  // Made before the libraries load, so that a debugger attached with it is already there when
  // loadScriptLibrary names each one.
  _dotNetCommunicator = DotNet::createDevelopmentCommunicator(_dotnetRuntime);
  if (_dotNetCommunicator != nullptr) {
    DotNet::kwDotNetMessageHandler* handler = _dotNetCommunicator->_messageHandler;
    // Offers the manager's meta functions, reloadScript among them, to the handler.
    // releaseCommunicator has to undo this entry.
    if (handler != nullptr && handler->_metaFunctionProviders != nullptr) handler->_metaFunctionProviders->append(this);
  }

  // Has to live across the whole loop. A later call of loadScriptLibrary by itself, as from
  // reloadScript, runs without this frame.
  const PersistentTemporaryFrame frame(getMemoryPool());
  // A library that fails to load does not stop the ones after it.
  for (const char* name : kLibraryNames) loadScriptLibrary(name);
}

void DotNetManager::loadScriptLibrary(const char* name) {
  // Checked before anything else because the name can come from a live-edit call as well as from
  // the fixed list.
  if (!isPlainLibraryName(name)) {
    Core::kwReportWarning("DotNetManager: '%s' is not a script library name.", name != nullptr ? name : "");
    return;
  }
  if (_dotnetRuntime == nullptr || _pathToLibraryTable == nullptr) return;
  Core::kwFilePath* path = Core::kwFilePath::instantiate(Core::kwGetMemoryPool(kPoolIdPyrewellTemporary));
  if (path == nullptr) return;
  path->set("scripts:/");
  path->setFile(name);
  path->setExtension("hgl");
  const char* text = path->isValid() ? path->getPath() : nullptr;
  if (text == nullptr || text[0] == '\0') {
    path->release();
    return;
  }
  const Core::kwStringRef key(text);
  // Computed once and used for both the lookup and the insert, which must agree on it.
  const unsigned hash = Core::kwHashTraits<Core::kwStringRef>::hash(key);
  // The library loaded before outlives the load, even when it is replaced.
  Core::kwSmartPointer<DotNet::DotNetLibrary> previous;
  _pathToLibraryTable->lookupWithHash(key, hash, previous);
  Core::kwSmartPointer<DotNet::DotNetLibrary> library;
  {
    // The inner block ends the tracker with the load, so the work that follows is not counted
    // under this file.
    const FileLoadTracker scope(key.c_str());
    DotNet::loadLibrary(library, key.c_str(), _dotnetRuntime, nullptr, nullptr);
  }
  // When the load fails, the table entry, the old library and its threads all stay as they were.
  if (library) {
    // Nothing is ended on a first load, or when the load answers the library already in the table.
    if (previous && previous != library) {
      const int ended = endThreadsIn(_dotnetRuntime, previous.get());
      if (ended > 0) {
        Core::kwReportWarning("DotNetManager: %d script threads in methods of '%s' ended: the library was loaded again.",
                              ended, name);
      }
    }
    // This drops the table's reference to the old library; only `previous` is sure to keep it
    // alive for the next step.
    _pathToLibraryTable->insert(key, library, hash);
    // Comes while the old code still exists, since breakpoint instructions are written back into
    // it, and before the new library takes over the name.
    if (previous && previous != library) retireLibraryForDebugger(_dotnetRuntime, previous.get());
    DotNet::nameLibraryForDebugger(_dotnetRuntime, library.get(), name);
  }
  // Gives up the old library only now that its threads have ended and the debugger has let go of
  // it.
  previous = nullptr;
  path->release();
}

bool DotNetManager::hasFrameworkScripts() const { return Core::kwFileExists(kFrameworkScriptsPath); }

void DotNetManager::update() {
  if (_dotNetCommunicator != nullptr) {
    // The extra reference keeps the communicator alive if its own update leads to
    // releaseCommunicator, which clears the field and drops the manager's reference.
    const Core::kwSmartPointer<DotNet::kwDotNetCommunicatorBase> hold(_dotNetCommunicator);
    hold->update();
  }
  if (_dotnetRuntime == nullptr) return;
  // Each resumption counts as a script call.
  for (int i = 0; i < _dotnetRuntime->getThreadCount(); ++i) DotNetComponent::countScriptCall();
  // Comes after the counting, because threads that finish during the update leave the list and
  // would be missed.
  DotNet::updateThreads(_dotnetRuntime);
}

void DotNetManager::shutdown() {
  // The communicator first: its debugger is attached to the runtime and
  // keeps a reference to it.
  releaseCommunicator();
  endThreads();
  // The libraries go once no thread has frames in them and while their runtime still exists.
  if (_pathToLibraryTable != nullptr) _pathToLibraryTable->clear();
  Core::kwObjectRelease(_dotnetRuntime);
  _dotnetRuntime = nullptr;
}

void DotNetManager::endThreads() {
  // A thread still waiting (a message handler in the middle of a wait) has
  // frames of the libraries' methods: it goes before they do.
  if (_dotnetRuntime == nullptr) return;
  // The count is read again on each pass, and the last thread is taken until none is left.
  while (_dotnetRuntime->getThreadCount() > 0) {
    _dotnetRuntime->destroyThread(_dotnetRuntime->getThread(_dotnetRuntime->getThreadCount() - 1));
  }
}

void DotNetManager::releaseCommunicator() {
  DotNet::kwDotNetCommunicatorBase* communicator = _dotNetCommunicator;
  if (communicator == nullptr) return;
  // Cleared first, so a nested call during the teardown finds nothing to release a second time.
  _dotNetCommunicator = nullptr;
  if (communicator->isOfType(DotNet::kwDotNetCommunicator::getClassMetaSafe())) {
    // Detached explicitly, because the release below need not destroy the communicator: update may
    // still hold it.
    static_cast<DotNet::kwDotNetCommunicator*>(communicator)->setRuntime(nullptr);
  }
  // The handler's provider list holds the manager: drop it, or the two keep
  // each other.
  DotNet::kwDotNetMessageHandler* handler = communicator->_messageHandler;
  if (handler != nullptr && handler->_metaFunctionProviders != nullptr) {
    Core::kwObjectList* providers = handler->_metaFunctionProviders;
    // Repeats until find answers a negative index, so an entry that was added more than once goes
    // completely.
    for (int i = providers->find(this); i >= 0; i = providers->find(this)) providers->remove(i);
  }
  communicator->release();
}
