#pragma once

#include <string>

#include "core/object/containers/object_list.h"
#include "core/object/containers/singleton.h"
#include "core/object/containers/string_ref_list.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/string_ref.h"

// The build's data: the object "info" of "system:/build.kwz"; the archetype
// manager that turns the build's archetype files into namespaces; and the
// classes that mark data as depending on files.

#define KW_FIELDS_BuildData(F)                                                                   \
  F(_gameArchive, Core::kwBoolMetaField)                                                         \
  F(_levels, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwStringRefList>())              \
  F(_archetypes, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwStringRefList>())          \
  F(_autoLoadLevel, Core::kwStringMetaField)                                                     \
  F(_autoRun, Core::kwBoolMetaField)                                                             \
  F(_debugMenuEnabled, Core::kwBoolMetaField, Core::kwDefault(true))                             \
  F(_version, Core::kwStringMetaField, Core::kwDefault("no version"),                           \
    Core::kwFieldAttribute<LocalizeAttribute>{[](LocalizeAttribute* a) { a->_value = false; }})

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

#define KW_FIELDS_ArchetypeManager(F)                                                                        \
  F(_archetypeNamespaceList, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwStringRefList>(),               \
    Core::kwConstruct())                                                                                         \
  F(_archetypeFileNames, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwStringRefList>(), Core::kwConstruct())

class ArchetypeManager : public Core::kwTSingleton<ArchetypeManager> {
  KW_CLASS_VIA(ArchetypeManager, Core::kwSingleton, Core::kwTSingleton<ArchetypeManager>, KW_FIELDS_ArchetypeManager)
 public:
  explicit ArchetypeManager(Core::kwMemoryPool* pool = nullptr) : kwTSingleton(pool) {}
  void userRelease() override;

  // Registers the namespace of every archetype file of the build (its file
  // name), and loads the files when the project asks for it.
  virtual void initialize();
  // Appends the namespace unless one equal to it ignoring case is there.
  void addNamespace(const Core::kwStringRef& name);
  bool hasNamespace(const char* name) const;
  // Unloads the archetype files loaded by initialize and forgets them.
  void unloadArchetypeFiles();
  // The file name of a path without directory and extension.
  static std::string namespaceOfPath(const char* path);

  Core::kwStringRefList* _archetypeNamespaceList = nullptr;  // counted
  Core::kwStringRefList* _archetypeFileNames = nullptr;      // counted
};

// Marks a string field as naming a file the data depends on (with _value
// false: naming a file without the dependency).
#define KW_FIELDS_FileDependencyAttribute(F) F(_value, Core::kwBoolMetaField, Core::kwDefault(true))
class FileDependencyAttribute : public Core::kwObject {
  KW_CLASS(FileDependencyAttribute, Core::kwObject, KW_FIELDS_FileDependencyAttribute)
 public:
  explicit FileDependencyAttribute(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  bool _value = true;
};

// The extension with which the named file is installed.
#define KW_FIELDS_InstalledExtensionAttribute(F) F(_value, Core::kwStringMetaField)
class InstalledExtensionAttribute : public Core::kwObject {
  KW_CLASS(InstalledExtensionAttribute, Core::kwObject, KW_FIELDS_InstalledExtensionAttribute)
 public:
  explicit InstalledExtensionAttribute(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  Core::kwStringRef _value;
};

#define KW_FIELDS_FileDependencyObject(F) F(_path, Core::kwStringMetaField)
class FileDependencyObject : public Core::kwObject {
  KW_CLASS(FileDependencyObject, Core::kwObject, KW_FIELDS_FileDependencyObject)
 public:
  explicit FileDependencyObject(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  Core::kwStringRef _path;
};

class FileDependencyList : public Core::kwTObjectList<FileDependencyObject> {
  KW_CLASS_VIA(FileDependencyList, Core::kwObjectList, Core::kwTObjectList<FileDependencyObject>, KW_NO_FIELDS)
 public:
  explicit FileDependencyList(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<FileDependencyObject>(pool) {}
};

#define KW_FIELDS_BuildDependencyObject(F) F(_path, Core::kwStringMetaField)
class BuildDependencyObject : public Core::kwObject {
  KW_CLASS(BuildDependencyObject, Core::kwObject, KW_FIELDS_BuildDependencyObject)
 public:
  explicit BuildDependencyObject(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  Core::kwStringRef _path;
};

class BuildDependencyList : public Core::kwTObjectList<BuildDependencyObject> {
  KW_CLASS_VIA(BuildDependencyList, Core::kwObjectList, Core::kwTObjectList<BuildDependencyObject>, KW_NO_FIELDS)
 public:
  explicit BuildDependencyList(Core::kwMemoryPool* pool = nullptr)
      : Core::kwTObjectList<BuildDependencyObject>(pool) {}
};
