#pragma once

#include "core/object/containers/singleton.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/string_ref.h"

// The UI instance the frame updates.
//
// First form: a UI without domains: initialise keeps the root file's name,
// updates are counted, closing domains and the clean-up do nothing. The UI
// framework completes it (domains, menus, the visual tree, events).

#define KW_FIELDS_TrellisInstance(F)                                        \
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
  virtual void cleanup() { _initialized = false; }

  Core::kwStringRef _rootFile;
  int _expectedResolutionX = 1024;
  int _expectedResolutionY = 768;
  bool _initialized = false;
  int _updateCount = 0;
};
