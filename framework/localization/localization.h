#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>

#include "core/io/objects/object_stream_manager.h"
#include "core/object/containers/hash_table.h"
#include "core/object/containers/object_list.h"
#include "core/object/containers/singleton.h"
#include "core/object/fields/handle_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/static_kind.h"
#include "core/object/meta/attributes.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/handles/handle.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/string_ref.h"
#include "devtools/debug/string_bool_hash_table.h"
#include "script/system/system_object.h"

// Localization and live update.
//
// The object stream manager of the program: whenever an object file has
// been loaded from a localizable mount, it loads the sibling file with the
// language code appended to the file name (menu.kwz -> menu_fr.kwz), copies
// each translated string into the field of the object it names, and unloads
// the sibling again. It also decides which loaded objects get handles.

// One translated text: the object (by handle) and its string field.
#define KW_FIELDS_LocalizedString(F)                                   \
  F(_string, Core::kwStringMetaField)                                  \
  F(_object, Core::kwHandleMetaField)                                  \
  F(_field, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwMetaField>())

class LocalizedString : public Core::kwObject {
  KW_CLASS(LocalizedString, Core::kwObject, KW_FIELDS_LocalizedString)
 public:
  explicit LocalizedString(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  void userRelease() override;

  Core::kwStringRef _string;
  Core::kwHandle _object;
  Core::kwMetaField* _field = nullptr;  // counted
};

class LocalizedStringList : public Core::kwTObjectList<LocalizedString> {
  KW_CLASS_VIA(LocalizedStringList, Core::kwObjectList, Core::kwTObjectList<LocalizedString>, KW_NO_FIELDS)
 public:
  explicit LocalizedStringList(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<LocalizedString>(pool) {}
};

// Marks a class or field whose strings are not translated (_value false).
#define KW_FIELDS_LocalizeAttribute(F) F(_value, Core::kwBoolMetaField, Core::kwDefault(true))
class LocalizeAttribute : public Core::kwObject {
  KW_CLASS(LocalizeAttribute, Core::kwObject, KW_FIELDS_LocalizeAttribute)
 public:
  explicit LocalizeAttribute(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  bool _value = true;
};

// Full path of a localized file -> the directory that waits for it, held
// without a reference.
using StringObjectDirectoryHashTableBase =
    Core::kwTUHashTable<Core::kwStringRef, Core::kwObjectDirectory*, Core::kwHashTraits<Core::kwStringRef>>;
class StringObjectDirectoryHashTable : public StringObjectDirectoryHashTableBase {
  KW_CLASS_VIA(StringObjectDirectoryHashTable, Core::kwHashTable, StringObjectDirectoryHashTableBase, KW_NO_FIELDS)
 public:
  explicit StringObjectDirectoryHashTable(Core::kwMemoryPool* pool = nullptr)
      : StringObjectDirectoryHashTableBase(pool) {}
  static constexpr Core::kwHashTableElementKinds kElementKinds{"kwStringMetaField", true, "kwObjectRefMetaField",
                                                               false};
  Core::kwHashTableElementKinds getElementKinds() const override { return kElementKinds; }
  inline static ::Core::kwMetaField* _valuesMetaField = nullptr;
  inline static ::Core::kwMetaField* _keysMetaField = nullptr;
};

// Directory (held without a reference) -> true while it waits.
using ObjectDirectoryBoolHashTableBase =
    Core::kwTUHashTable<Core::kwObjectDirectory*, bool, Core::kwHashTraits<Core::kwObjectDirectory*>>;
class ObjectDirectoryBoolHashTable : public ObjectDirectoryBoolHashTableBase {
  KW_CLASS_VIA(ObjectDirectoryBoolHashTable, Core::kwHashTable, ObjectDirectoryBoolHashTableBase, KW_NO_FIELDS)
 public:
  explicit ObjectDirectoryBoolHashTable(Core::kwMemoryPool* pool = nullptr) : ObjectDirectoryBoolHashTableBase(pool) {}
  static constexpr Core::kwHashTableElementKinds kElementKinds{"kwObjectRefMetaField", false, "kwBoolMetaField", true};
  Core::kwHashTableElementKinds getElementKinds() const override { return kElementKinds; }
  inline static ::Core::kwMetaField* _valuesMetaField = nullptr;
  inline static ::Core::kwMetaField* _keysMetaField = nullptr;
};

// The initial capacity of a class-wide table, as a capacity attribute.
template <int N>
struct LocalizationTableCapacity {
  void apply(Core::kwMetaField* field) const { Core::kwCapacity{N}.apply(field); }
};

// Registers the table class before the manager's class, so that the
// manager's registration can make its tables.
template <class Table>
struct LocalizationTableClass {
  using kwHookClass = Table;
  template <class K>
  void apply(K*) const {}
};

class LocalizedObjectStreamManager;

#define KW_LOCALIZATION_TABLE(F, name, table, capacity)                                                        \
  F(name, ::Core::kwStaticMetaField,                                                                          \
    ::Core::kwFieldStep<::Core::kwStaticMetaField>{                                                           \
        &::Core::kwStaticStorage<&LocalizedObjectStreamManager::name, &LocalizedObjectStreamManager::_classMeta, \
                                 ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<table>,                   \
                                 LocalizationTableCapacity<capacity>>},                                \
    LocalizationTableClass<table>{})

// The manager's class-wide tables, each made when the class registers (and
// again, when set to none, as the manager is created) with the initial
// capacity its field's capacity attribute gives. The tables are made by the
// class's own step rather than by the storage field: the storage of a
// class-wide field is no object to create values for.
#define KW_FIELDS_LocalizedObjectStreamManager(F)                                             \
  KW_LOCALIZATION_TABLE(F, _metaObjectBlacklist, StringBoolHashTable, 32)                     \
  KW_LOCALIZATION_TABLE(F, _virtualDeviceBlacklist, StringBoolHashTable, 8)                   \
  KW_LOCALIZATION_TABLE(F, _pendingLocalizationFiles, StringObjectDirectoryHashTable, 1)      \
  KW_LOCALIZATION_TABLE(F, _hasPendingLocalization, ObjectDirectoryBoolHashTable, 1)

class LocalizedObjectStreamManager : public Core::kwObjectStreamManager {
  KW_CLASS(LocalizedObjectStreamManager, Core::kwObjectStreamManager, KW_FIELDS_LocalizedObjectStreamManager)
 public:
  LocalizedObjectStreamManager() = default;
  // Fills the blacklists, then becomes the object stream manager.
  void userInstantiate(bool fromFile) override;

  // A directory finished loading: handles for its objects, then the arrival
  // of a localized file or the request of one.
  void addDirectoryHandles(Core::kwObjectDirectory* directory, Core::kwBlockingType blocking) override;
  // A directory leaves: its pending state goes, then its handles.
  void removeDirectoryHandles(Core::kwObjectDirectory* directory) override;

  // True while the directory, or a directory it depends on, waits for its
  // localized file.
  static bool isLocalizationPending(const Core::kwObjectDirectory* directory);
  // The device language when it is one of "en", "fr", "it", "de", "es";
  // else "en".
  static Core::kwStringRef getLocalizationLanguage();
  // The localized sibling of a path ("levels:/a/b.kwz" -> "levels:/a/b_fr.kwz");
  // empty when the path's mount is never localized.
  static std::string localizedPathOf(const char* path, const char* language);
  // Makes each class-wide table that is none.
  static void makeTables();
  // Gives the class-wide tables back when the object system stops.
  static void releaseTables();

  // Class names whose objects get no handle; mount names never localized.
  static inline StringBoolHashTable* _metaObjectBlacklist = nullptr;     // counted
  static inline StringBoolHashTable* _virtualDeviceBlacklist = nullptr;  // counted
  // Localized path -> the directory waiting for it (never dereferenced
  // after it left); directories waiting for their localized file.
  static inline StringObjectDirectoryHashTable* _pendingLocalizationFiles = nullptr;  // counted
  static inline ObjectDirectoryBoolHashTable* _hasPendingLocalization = nullptr;      // counted

 private:
  bool isBlacklisted(const Core::kwObject* object) const;
  void applyLocalizedFile(Core::kwObjectDirectory* localized);
  void requestLocalizedFile(Core::kwObjectDirectory* directory, Core::kwBlockingType blocking);
};

// Reloads one object file in place while the game tells its levels,
// sub-levels and entities that an asset update is under way.
class LiveUpdateManager : public Core::kwTSingleton<LiveUpdateManager> {
  KW_CLASS_VIA(LiveUpdateManager, Core::kwSingleton, Core::kwTSingleton<LiveUpdateManager>, KW_NO_FIELDS)
 public:
  explicit LiveUpdateManager(Core::kwMemoryPool* pool = nullptr) : kwTSingleton(pool) {}
  void userInstantiate(bool fromFile) override;
  void signalAssetUpdate(const char* path);
};

// Carries the meta function "signalAssetUpdate" of the live-edit link.
class LiveUpdateMetaFunctionProvider : public Core::kwTSingleton<LiveUpdateMetaFunctionProvider> {
  KW_CLASS_VIA(LiveUpdateMetaFunctionProvider, Core::kwSingleton, Core::kwTSingleton<LiveUpdateMetaFunctionProvider>,
               KW_NO_FIELDS)
 public:
  explicit LiveUpdateMetaFunctionProvider(Core::kwMemoryPool* pool = nullptr) : kwTSingleton(pool) {}
  // The meta function: signalAssetUpdate on the live update manager.
  static void signalAssetUpdate(const char* path);
};
