#pragma once

#include "core/object/containers/object_list.h"
#include "core/object/containers/singleton.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/string_ref.h"
#include "scripting/values/dotnet_pools.h"
#include "scripting/values/register_all_types.h"

// What the framework's spine calls of the script integration: the script
// manager and the key-value pairs that carry notification payloads (the
// registration of every script type and the pools of script values are the
// script library's, included here).
//
// First form: the script manager loads a script
// library only when its file is there (a missing one is skipped: the program
// then runs without game rules) and keeps no runtime. The script
// integration part completes them (value pools, the runtime, the library
// table, the communicator).

#define KW_FIELDS_DotNetManager(F)                                        \
  F(_libraryPath, Core::kwStringMetaField, Core::kwNotPersistent())       \
  F(_libraryLoaded, Core::kwBoolMetaField, Core::kwNotPersistent())       \
  F(_updateCount, Core::kwIntMetaField, Core::kwNotPersistent())

class DotNetManager : public Core::kwTSingleton<DotNetManager> {
  KW_CLASS_VIA(DotNetManager, Core::kwSingleton, Core::kwTSingleton<DotNetManager>, KW_FIELDS_DotNetManager)
 public:
  explicit DotNetManager(Core::kwMemoryPool* pool = nullptr) : kwTSingleton(pool) {}
  // Loads the library at the path; a missing file is skipped. 0 in both
  // cases.
  virtual int loadScripts(const char* libraryPath);
  virtual void update(float) { ++_updateCount; }
  virtual bool hasFrameworkScripts() const { return _libraryLoaded; }
  virtual void shutdown() { _libraryLoaded = false; }

  Core::kwStringRef _libraryPath;
  bool _libraryLoaded = false;
  int _updateCount = 0;
};

#define KW_FIELDS_KeyValuePair(F)       \
  F(_key, Core::kwStringMetaField)      \
  F(_value, Core::kwStringMetaField)

class KeyValuePair : public Core::kwObject {
  KW_CLASS(KeyValuePair, Core::kwObject, KW_FIELDS_KeyValuePair)
 public:
  explicit KeyValuePair(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}

  Core::kwStringRef _key;
  Core::kwStringRef _value;
};

class KeyValuePairList : public Core::kwTObjectList<KeyValuePair> {
  KW_CLASS_VIA(KeyValuePairList, Core::kwObjectList, Core::kwTObjectList<KeyValuePair>, KW_NO_FIELDS)
  explicit KeyValuePairList(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<KeyValuePair>(pool) {}
};
