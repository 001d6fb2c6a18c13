#pragma once

#include "core/object/containers/singleton.h"
#include "core/object/containers/string_ref_list.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/string_ref.h"

// The build's data: the object "info" of "system:/build.kwz", and the
// archetype manager that post-initialisation starts.
//
// First form: getInstance finds the object among the loaded build data
// (or the one a test set) and nothing reads the build's level and archetype
// lists yet; the archetype manager only notes that it was initialised. The
// build data and archetypes part completes them.

#define KW_FIELDS_BuildData(F)                                                                   \
  F(_gameArchive, Core::kwBoolMetaField)                                                         \
  F(_levels, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwStringRefList>())              \
  F(_archetypes, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwStringRefList>())          \
  F(_autoLoadLevel, Core::kwStringMetaField)                                                     \
  F(_autoRun, Core::kwBoolMetaField)                                                             \
  F(_debugMenuEnabled, Core::kwBoolMetaField, Core::kwDefault(true))                             \
  F(_version, Core::kwStringMetaField, Core::kwDefault("no version"))

class BuildData : public Core::kwObject {
  KW_CLASS(BuildData, Core::kwObject, KW_FIELDS_BuildData)
 public:
  static constexpr const char* kBuildDataPath = "system:/build.kwz";

  explicit BuildData(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  void userRelease() override;

  // The build data object "info" of the loaded build file, or the one set;
  // null when there is none. Loads nothing.
  static BuildData* getInstance();
  // Replaces what getInstance finds (tests, tools); counted; null clears.
  static void setInstance(BuildData* data);

  bool _gameArchive = false;
  Core::kwStringRefList* _levels = nullptr;      // counted
  Core::kwStringRefList* _archetypes = nullptr;  // counted
  Core::kwStringRef _autoLoadLevel;
  bool _autoRun = false;
  bool _debugMenuEnabled = true;
  Core::kwStringRef _version;
};

#define KW_FIELDS_ArchetypeManager(F)                                                              \
  F(_archetypeNamespaceList, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwStringRefList>(), \
    Core::kwConstruct(), Core::kwReconstruct())                                                     \
  F(_initialized, Core::kwBoolMetaField, Core::kwNotPersistent())

class ArchetypeManager : public Core::kwTSingleton<ArchetypeManager> {
  KW_CLASS_VIA(ArchetypeManager, Core::kwSingleton, Core::kwTSingleton<ArchetypeManager>, KW_FIELDS_ArchetypeManager)
 public:
  explicit ArchetypeManager(Core::kwMemoryPool* pool = nullptr) : kwTSingleton(pool) {}
  virtual void initialize() { _initialized = true; }
  // Adds an archetype namespace unless one equal to it ignoring case is there.
  void addNamespace(const Core::kwStringRef& name);
  bool hasNamespace(const char* name) const;

  Core::kwStringRefList* _archetypeNamespaceList = nullptr;  // created
  bool _initialized = false;
};
