#pragma once

#include "core/object/containers/hash_table.h"
#include "core/object/containers/object_list.h"
#include "core/object/containers/singleton.h"
#include "core/object/containers/smart_pointer.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/string_ref.h"
#include "script/debugger/live_edit/communicator.h"
#include "script/system/system_object.h"
#include "script/vm/library.h"
#include "script/vm/runtime.h"
#include "script/values/dotnet_pools.h"
#include "script/values/register_all_types.h"

// What the framework's spine calls of the script integration: the script
// manager and the key-value pairs that carry notification payloads (the
// registration of every script type and the pools of script values are the
// script library's, included here).
//
// The script manager owns the one script runtime. loadScripts makes the
// runtime and loads the libraries "Runtime", "Core", "pyrewell" (the
// framework's) and "Scripts", in this order, from "scripts:/<name>.hgl",
// keeping each loaded library under its full path; update resumes the script
// threads once per frame; shutdown drops the libraries and the runtime. While the libraries
// load, allocations asking for "Temporary" (26) land in
// "PyrewellPersistent" (44).
//
// Development link: when the setting "DebugLink/@communicator" asks for one
// ("liveedit" or "debugger", see createDevelopmentCommunicator), loadScripts
// makes the communicator for the new runtime before the libraries load (the
// debugger learns each library's name as it loads), update services it
// first in every frame, and shutdown releases it before the libraries go.
// The manager is then one of the link's function providers: the tool's
// call "reloadScript^<name>" loads that library again (the debugger first
// puts back every instruction it patched for a breakpoint, so the tool sets
// its breakpoints again). Without the setting there is no communicator.
//
// Library names are plain names of letters, digits and underscores: any
// other is refused with a report (the tool's reload names one too).
//
// Main thread only.

// Full library path -> loaded library (one reference each).
using PathToDotNetLibraryHashTableBase =
    Core::kwTUHashTable<Core::kwStringRef, Core::kwSmartPointer<DotNet::DotNetLibrary>,
                        Core::kwHashTraits<Core::kwStringRef>>;

class PathToDotNetLibraryHashTable : public PathToDotNetLibraryHashTableBase {
  KW_CLASS_VIA(PathToDotNetLibraryHashTable, Core::kwHashTable, PathToDotNetLibraryHashTableBase, KW_NO_FIELDS)
 public:
  explicit PathToDotNetLibraryHashTable(Core::kwMemoryPool* pool = nullptr) : PathToDotNetLibraryHashTableBase(pool) {}
  static constexpr Core::kwHashTableElementKinds kElementKinds{"kwStringMetaField", true, "kwObjectRefMetaField",
                                                               true};
  Core::kwHashTableElementKinds getElementKinds() const override { return kElementKinds; }
  inline static ::Core::kwMetaField* _valuesMetaField = nullptr;
  inline static ::Core::kwMetaField* _keysMetaField = nullptr;

  // The library kept under path, or null.
  DotNet::DotNetLibrary* find(const char* path) const;
};

#define KW_FIELDS_DotNetManager(F)                                                                          \
  F(_dotnetRuntime, Core::kwObjectRefMetaField, Core::kwRefersTo<DotNet::DotNetRuntime>(),                  \
    Core::kwNotPersistent())                                                                                \
  F(_pathToLibraryTable, Core::kwObjectRefMetaField, Core::kwRefersTo<PathToDotNetLibraryHashTable>(),      \
    Core::kwConstruct(), Core::kwReconstruct(), Core::kwNotPersistent())                                    \
  F(_dotNetCommunicator, Core::kwObjectRefMetaField, Core::kwRefersTo<DotNet::kwDotNetCommunicatorBase>(),  \
    Core::kwNotPersistent())

class DotNetManager : public Core::kwTSingleton<DotNetManager> {
  KW_CLASS_VIA(DotNetManager, Core::kwSingleton, Core::kwTSingleton<DotNetManager>, KW_FIELDS_DotNetManager)
 public:
  explicit DotNetManager(Core::kwMemoryPool* pool = nullptr) : kwTSingleton(pool) {}

  // A new runtime in the manager's pool (any previous runtime, its
  // libraries and communicator released first), the development
  // communicator when one is asked for, then the five libraries.
  void loadScripts();
  // Loads "scripts:/<name>.hgl" into the runtime and keeps it under that
  // path, replacing (and only then releasing) an earlier library of the
  // path. A file that cannot be opened or a refused library changes
  // nothing.
  void loadScriptLibrary(const char* name);
  // The framework's script library, "scripts:/pyrewell.hgl", exists.
  bool hasFrameworkScripts() const;
  // The communicator's update, then one run of every persistent script
  // thread.
  void update();
  // Releases the communicator, ends the script threads still running,
  // empties the library table and releases the runtime.
  void shutdown();

  DotNet::DotNetRuntime* _dotnetRuntime = nullptr;                // counted
  PathToDotNetLibraryHashTable* _pathToLibraryTable = nullptr;    // counted, constructed with the manager
  DotNet::kwDotNetCommunicatorBase* _dotNetCommunicator = nullptr;  // counted; only when a setting asks

 private:
  void releaseCommunicator();
  // Destroys the runtime's script threads (before the libraries go).
  void endThreads();
};

#define KW_FIELDS_KeyValuePair(F)       \
  F(_key, Core::kwStringMetaField)      \
  F(_value, Core::kwStringMetaField)

// A script class: scripts read and set the key and the value.
class KeyValuePair : public DotNet::Object {
  KW_CLASS_MEMBERS(KeyValuePair, DotNet::Object, DotNet::Object, KW_FIELDS_KeyValuePair)
 public:

  Core::kwStringRef _key;
  Core::kwStringRef _value;
};

class KeyValuePairList : public Core::kwTObjectList<KeyValuePair> {
  KW_CLASS_VIA(KeyValuePairList, Core::kwObjectList, Core::kwTObjectList<KeyValuePair>, KW_NO_FIELDS)
  explicit KeyValuePairList(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<KeyValuePair>(pool) {}
};
