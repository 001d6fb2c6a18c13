#pragma once

#include "core/object/containers/singleton.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/string_ref.h"
#include "ui/trellis/trellis_root.h"

// The UI instance the frame updates.
//
// First form: a UI without domains: initialise loads the root file and
// takes its first TrellisRoot (an empty one when the file does not load or
// holds none), updates are counted, closing domains does nothing and the
// clean-up drops the root and unloads the file. The UI framework completes
// it (domains, menus, the visual tree, events).

#define KW_FIELDS_TrellisInstance(F)                                        \
  F(_root, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisRoot>())      \
  F(_rootFile, Core::kwStringMetaField, Core::kwNotPersistent())            \
  F(_expectedResolutionX, Core::kwIntMetaField, Core::kwDefault(1024))      \
  F(_expectedResolutionY, Core::kwIntMetaField, Core::kwDefault(768))       \
  F(_initialized, Core::kwBoolMetaField, Core::kwNotPersistent())           \
  F(_updateCount, Core::kwIntMetaField, Core::kwNotPersistent())

class TrellisInstance : public Core::kwTSingleton<TrellisInstance> {
  KW_CLASS_VIA(TrellisInstance, Core::kwSingleton, Core::kwTSingleton<TrellisInstance>, KW_FIELDS_TrellisInstance)
 public:
  explicit TrellisInstance(Core::kwMemoryPool* pool = nullptr) : kwTSingleton(pool) {}
  // 0 on success.
  virtual int initialize(const char* rootFile);
  virtual void update(float) { ++_updateCount; }
  virtual void closeDomains() {}
  virtual void cleanup();
  void userRelease() override;

  TrellisRoot* _root = nullptr;  // counted
  Core::kwStringRef _rootFile;
  int _expectedResolutionX = 1024;
  int _expectedResolutionY = 768;
  bool _initialized = false;
  int _updateCount = 0;
};
