/*
 * Puts translated texts into loaded object directories, and reloads an asset when a live edit
 * reports that it changed. When a directory gets its handles, a sibling file with a language
 * suffix is looked for and loaded at once. That nested load comes back through
 * addDirectoryHandles, where the texts are copied into string fields of their target objects.
 * Class-wide tables link the outer call to the nested one, so their entries must be in place
 * before the load starts. Live edits arrive from a script native or a meta function and meet in
 * LiveUpdateManager::signalAssetUpdate, which reloads between two notices to the game.
 */
#include "framework/localization/localization.h"

#include <cstring>

#include "core/io/file_context.h"
#include "core/io/objects/object_directory.h"
#include "core/object/fields/memory_ref_kind.h"
#include "core/object/handles/object_handle_manager.h"
#include "core/object/meta/attributes.h"
#include "core/object/meta/meta_object.h"
#include "core/object/meta/meta_registry.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/text/report.h"
#include "framework/app/device_system.h"
#include "framework/game/game.h"
#include "framework/bindings/bool_argument.h"
#include "framework/timers/script_args.h"
#include "script/system/native_tables.h"
#include "script/vm/script_meta_object.h"
#include "framework/memory/memory_system.h"
#include "framework/systems/data_loading.h"

// The manager's tables are made once its class is registered, because makeTable reads the static
// fields' attributes from that class's meta object. The shutdown callback releases them.
KW_REGISTER_CLASS(LocalizedString, KW_FIELDS_LocalizedString)
KW_REGISTER_CLASS(LocalizedStringList, KW_NO_FIELDS)
KW_REGISTER_CLASS(LocalizeAttribute, KW_FIELDS_LocalizeAttribute, ::Core::kwClassAttribute<::Core::kwRuntimeAttribute>{})
KW_REGISTER_CLASS(LocalizedObjectStreamManager, KW_FIELDS_LocalizedObjectStreamManager,
                  ::Core::kwPostRegistration{&LocalizedObjectStreamManager::makeTables},
                  ::Core::kwShutdownCallback{&LocalizedObjectStreamManager::releaseTables})

namespace {

// The tables' element fields take their key and value kinds.
template <class Table>
void overrideElements(Core::kwMetaObject* meta) {
  // The kinds come from the table type's own constants. When no prototype is found for a kind,
  // that element field stays as it was registered.
  Core::kwMetaField* key = Core::kwFindMetaFieldPrototype(Table::kElementKinds.keyKind);
  Core::kwMetaField* value = Core::kwFindMetaFieldPrototype(Table::kElementKinds.valueKind);
  if (key != nullptr) {
    Core::kwReplaceElementField(meta, "_keys", key, Table::kElementKinds.keyRefCounted, &Table::_keysMetaField);
  }
  if (value != nullptr) {
    Core::kwReplaceElementField(meta, "_values", value, Table::kElementKinds.valueRefCounted, &Table::_valuesMetaField);
  }
}

// The names keep their colon because localizedPathOf cuts the device from a path with the colon
// included. Files on these devices get no localized sibling.
constexpr const char* kVirtualDeviceBlacklist[] = {
    "animations:", "effects:", "fonts:", "materials:", "models:", "loosetextures:", "sounds:", "textures:",
};

// Objects of these classes, and of classes derived from them, get no handle in
// addDirectoryHandles.
constexpr const char* kMetaObjectBlacklist[] = {
    "TrellisKeyframe",       "TrellisFloatKeyframeList",  "TrellisBox",           "TrellisFunctionalList",
    "TrellisFunctionalEventList", "TrellisVisualList",    "TrellisVisualEventList", "TrellisValueList",
    "TrellisFieldValueList", "TrellisAnimationList",      "TrellisAnimationInstanceList", "TrellisTrack",
    "kwHashTable",           "kwFloatList",               "kwAttr",               "kwAttrList",
    "kwAttrListList",        "kwNameList",                "kwShaderConstantData", "kwShaderConstantDataList",
    "kwCharMetrics",         "kwAnimation2Info",          "kwSkeleton2Info",      "AbsoluteTimer",
    "EntityHandleList",
};
// Stops the build when a name is added or removed without this count being changed too.
static_assert(sizeof(kMetaObjectBlacklist) / sizeof(kMetaObjectBlacklist[0]) == 25);

// The codes double as file suffixes. A device language outside this list falls back to "en".
constexpr const char* kLanguages[] = {"en", "fr", "it", "de", "es"};

// The string field of the object's class (or a base) that a localized text
// names, or null. A field that file loading made as a copy of its own (not
// one of a class's live fields) is found by its name on the object's class.
Core::kwMetaField* stringFieldOf(const Core::kwObject* object, Core::kwMetaField* field) {
  // The result is null or a string field that is valid for this object's class, which is what lets
  // applyLocalizedFile write through the field's address as a string reference.
  const Core::kwMetaObject* meta = object->getMeta();
  if (meta == nullptr || field == nullptr) return nullptr;
  Core::kwMetaField* found = nullptr;
  if (meta->getFieldIndex(field) >= 0) {
    found = field;
  } else if (field->getParentMetaObject() == nullptr && !field->_fieldName.isEmpty()) {
    // Only a field without a parent class is looked up by name. A live field of an unrelated class
    // is refused, even if the object's class has a field of the same name.
    found = meta->getMetaFieldByName(field->_fieldName.c_str());
  }
  if (found == nullptr || !found->isOfType(Core::kwStringMetaField::getClassMetaSafe())) return nullptr;
  return found;
}

// The class-wide tables' operations; a table that could not be made holds
// nothing.
template <class Table, class K>
bool has(const Table* table, const K& key) {
  // The value found is dropped: being in the table is what counts, so a key stored with false
  // would still be reported as present.
  typename Table::ValueType value{};
  return table != nullptr && table->lookup(key, value);
}
template <class Table, class K, class V>
void put(Table* table, const K& key, const V& value) {
  if (table != nullptr) table->insert(key, value, Table::TraitsType::hash(key));
}
template <class Table, class K>
void drop(Table* table, const K& key) {
  if (table != nullptr) table->remove(key, Table::TraitsType::hash(key));
}

Core::kwStringRef textKey(const std::string& text) { return Core::kwStringRef(text.c_str()); }
// The tables' key type is a plain pointer, while the dependency walk holds const ones. The cast
// serves the look-up only; the directory is not changed through it.
Core::kwObjectDirectory* directoryKey(const Core::kwObjectDirectory* directory) {
  return const_cast<Core::kwObjectDirectory*>(directory);
}

// A table of the class named by its static field, with the capacity of the
// field's capacity attribute; nothing when the table exists.
template <class Table>
void makeTable(Table*& table, const char* fieldName) {
  // The early return for an existing table lets makeTables run both after registration and again
  // in userInstantiate without losing entries.
  if (table != nullptr || LocalizedObjectStreamManager::_classMeta == nullptr) return;
  auto* field =
      dynamic_cast<Core::kwStaticMetaField*>(LocalizedObjectStreamManager::_classMeta->getMetaFieldByName(fieldName));
  // A static field describes its value through a second field, and the capacity attribute sits on
  // that one. If either cast fails, the table is still made, only without the capacity applied.
  auto* storage = field != nullptr ? dynamic_cast<Core::kwObjectRefMetaField*>(field->_storageMetaField) : nullptr;
  auto* made = static_cast<Table*>(Table::getClassMetaSafe()->createInstance(Core::kwGetMemoryPool(Core::kwPoolIdMetaData)));
  if (made != nullptr && storage != nullptr) storage->applyCapacityAttribute(made);
  table = made;
}

}  // namespace

void LocalizedObjectStreamManager::releaseTables() {
  // The pointers are set to null afterwards, so has, put and drop treat the tables as absent and a
  // later makeTables can make new ones.
  Core::kwObjectRelease(_metaObjectBlacklist);
  Core::kwObjectRelease(_virtualDeviceBlacklist);
  Core::kwObjectRelease(_pendingLocalizationFiles);
  Core::kwObjectRelease(_hasPendingLocalization);
  _metaObjectBlacklist = nullptr;
  _virtualDeviceBlacklist = nullptr;
  _pendingLocalizationFiles = nullptr;
  _hasPendingLocalization = nullptr;
}

void LocalizedObjectStreamManager::makeTables() {
  makeTable(_metaObjectBlacklist, "_metaObjectBlacklist");
  makeTable(_virtualDeviceBlacklist, "_virtualDeviceBlacklist");
  makeTable(_pendingLocalizationFiles, "_pendingLocalizationFiles");
  makeTable(_hasPendingLocalization, "_hasPendingLocalization");
}

// Each table class gets its element fields replaced as a step of its own registration, with the
// kinds of that table type.
KW_REGISTER_CLASS(StringObjectDirectoryHashTable, KW_NO_FIELDS, ::Core::kwClassStep{&overrideElements<StringObjectDirectoryHashTable>})
KW_REGISTER_CLASS(ObjectDirectoryBoolHashTable, KW_NO_FIELDS, ::Core::kwClassStep{&overrideElements<ObjectDirectoryBoolHashTable>})

void LocalizedString::userRelease() {
  // The field is released here, so an entry holds a counted reference to it, while the target
  // object is held by handle only. The base class goes last, after the members are cleared.
  Core::kwObjectRelease(_field);
  _field = nullptr;
  _object = Core::kwHandle();
  Core::kwObject::userRelease();
}

void LocalizedObjectStreamManager::userInstantiate(bool fromFile) {
  // The tables must exist before the names go in, since put silently does nothing on a null table.
  // The base class is set up after both blacklists are filled.
  makeTables();
  for (const char* name : kVirtualDeviceBlacklist) put(_virtualDeviceBlacklist, Core::kwStringRef(name), true);
  for (const char* name : kMetaObjectBlacklist) put(_metaObjectBlacklist, Core::kwStringRef(name), true);
  Core::kwObjectStreamManager::userInstantiate(fromFile);
}

bool LocalizedObjectStreamManager::isBlacklisted(const Core::kwObject* object) const {
  // Climbs from the object's class to the root, so one listed base excludes its whole family.
  for (const Core::kwMetaObject* meta = object->getMeta(); meta != nullptr; meta = meta->getParent()) {
    if (has(_metaObjectBlacklist, Core::kwStringRef(meta->getName().c_str()))) return true;
  }
  return false;
}

Core::kwStringRef LocalizedObjectStreamManager::getLocalizationLanguage() {
  // The match is exact: "fr" gives "fr", but a longer form such as "fr-CA" matches no code and
  // gives "en".
  const char* language = DeviceSystem::getLanguageString().c_str();
  for (const char* code : kLanguages) {
    if (std::strcmp(language, code) == 0) return Core::kwStringRef(code);
  }
  return Core::kwStringRef("en");
}

std::string LocalizedObjectStreamManager::localizedPathOf(const char* path, const char* language) {
  // An empty result means that the path has no localized form, and requestLocalizedFile then asks
  // for nothing.
  if (path == nullptr || path[0] == '\0' || language == nullptr) return {};
  const std::string text(path);
  const size_t colon = text.find(':');
  if (colon != std::string::npos && has(_virtualDeviceBlacklist, textKey(text.substr(0, colon + 1)))) return {};
  // The file name starts after the device's colon or the last slash of either kind, whichever
  // comes later.
  size_t nameStart = colon == std::string::npos ? 0 : colon + 1;
  const size_t slash = text.find_last_of("/\\");
  if (slash != std::string::npos && slash + 1 > nameStart) nameStart = slash + 1;
  // Searching from the name's start keeps a dot in a folder name from being taken for the
  // extension. The first dot counts, not the last: "data:ui/menu.main.txt" with "fr" becomes
  // "data:ui/menu_fr.main.txt". Without a dot, the suffix goes at the end.
  const size_t dot = text.find('.', nameStart);
  const size_t nameEnd = dot == std::string::npos ? text.size() : dot;
  // A name that is empty or begins with its dot has nothing to put the suffix on.
  if (nameEnd == nameStart) return {};
  return text.substr(0, nameEnd) + "_" + language + text.substr(nameEnd);
}

bool LocalizedObjectStreamManager::isLocalizationPending(const Core::kwObjectDirectory* directory) {
  if (directory == nullptr) return false;
  // Walks the dependencies once each (they may form cycles).
  std::unordered_set<const Core::kwObjectDirectory*> seen;
  // An explicit stack replaces recursion, so a long dependency chain does not use up the call
  // stack. The directory itself is the first one tested.
  std::vector<const Core::kwObjectDirectory*> work{directory};
  while (!work.empty()) {
    const Core::kwObjectDirectory* current = work.back();
    work.pop_back();
    // Null dependencies are skipped here, as are directories already visited, which is what ends
    // the walk on a cycle.
    if (current == nullptr || !seen.insert(current).second) continue;
    if (has(_hasPendingLocalization, directoryKey(current))) return true;
    for (int i = 0; i < current->getDependencyCount(); ++i) work.push_back(current->getDependency(i));
  }
  return false;
}

void LocalizedObjectStreamManager::addDirectoryHandles(Core::kwObjectDirectory* directory,
                                                       Core::kwBlockingType blocking) {
  if (directory == nullptr) return;
  // Handles, except for the blacklisted classes.
  if (Core::kwObjectHandleManager* handles = Core::kwObjectHandleManager::getInstance()) {
    // Handles are made before any text is handled, because the localized texts find their targets
    // through handles.
    const int count = directory->getObjectCount();
    for (int i = 0; i < count; ++i) {
      Core::kwObject* object = directory->getObject(i);
      if (object == nullptr || isBlacklisted(object)) continue;
      Core::kwHandle handle;
      const Core::kwName& name = directory->getObjectName(i);
      // A named object is registered under its namespace and name. One without a name, or in a
      // directory that keeps no names, gets a runtime handle instead.
      if (directory->_useNameList && !name.isEmpty()) {
        const Core::kwName& own = directory->_useNamespaceList ? directory->getObjectNamespace(i) : Core::kwName();
        // An object without a namespace of its own takes the directory's name as its namespace.
        const Core::kwName& nameSpace = own.isEmpty() ? directory->getName() : own;
        handles->add(handle, object, Core::kwHandleName(nameSpace, name), false);
      } else {
        handles->addRuntime(handle, object);
      }
      // The bit is set only when a handle was really given, so it can be trusted as a sign that
      // one exists.
      if (!handle.isNull()) object->setCountBits(Core::kwObjectHasHandleBit);
    }
  }

  const std::string path = directory->_path.c_str();
  // A path in this table means that this directory is itself a localized file someone waits for.
  // Returning here also keeps it from asking for a localized file of its own, such as
  // "menu_fr_fr".
  if (!path.empty() && has(_pendingLocalizationFiles, textKey(path))) {
    applyLocalizedFile(directory);
    return;
  }
  requestLocalizedFile(directory, blocking);
}

void LocalizedObjectStreamManager::applyLocalizedFile(Core::kwObjectDirectory* localized) {
  const std::string path = localized->_path.c_str();
  Core::kwObjectDirectory* waiting = nullptr;
  // The waiting directory is read before the entry is dropped below, since this table is the only
  // link from the localized path back to it.
  if (_pendingLocalizationFiles != nullptr) _pendingLocalizationFiles->lookup(textKey(path), waiting);
  auto* list = static_cast<LocalizedStringList*>(
      localized->getObjectByType(LocalizedStringList::getClassMetaSafe(), 0));
  // A file without a list changes no text but still reaches the two drops below, so the waiting
  // directory does not stay pending.
  if (list != nullptr) {
    for (int i = 0; i < list->_count; ++i) {
      LocalizedString* entry = list->getAt(i);
      if (entry == nullptr || entry->_field == nullptr || entry->_object.isNull()) continue;
      // The redirect is resolved first, so that getObject is asked for the handle's final target.
      // An entry whose target is not there is skipped without a warning.
      entry->_object.resolveRedirect();
      Core::kwObject* target = entry->_object.getObject();
      if (target == nullptr) continue;
      // Only a string field of the target's class (or a base) takes a text.
      Core::kwMetaField* field = stringFieldOf(target, entry->_field);
      if (field == nullptr) {
        Core::kwReportWarning("LocalizedObjectStreamManager: '%s' names a field that is not a string field of its "
                              "object's class; the text is skipped.",
                              path.c_str());
        continue;
      }
      *reinterpret_cast<Core::kwStringRef*>(field->valueIn(target)) = entry->_string;
    }
  }
  // From here the localized path counts as arrived. requestLocalizedFile tests for this very entry
  // after its load to decide whether to unload the file.
  drop(_pendingLocalizationFiles, textKey(path));
  drop(_hasPendingLocalization, waiting);
  // The localized directory is unloaded by the request that loaded it, once
  // its load has returned (see requestLocalizedFile).
}

void LocalizedObjectStreamManager::requestLocalizedFile(Core::kwObjectDirectory* directory,
                                                        Core::kwBlockingType /*blocking*/) {
  // The fallback language is treated like the others, so "en" looks for an "_en" file too. A
  // missing file is normal: the texts already in the directory stay.
  const Core::kwStringRef language = getLocalizationLanguage();
  const std::string localized = localizedPathOf(directory->_path.c_str(), language.c_str());
  if (localized.empty() || !Core::kwFileExists(localized.c_str())) return;
  // Both entries go in before the load, because the nested addDirectoryHandles call recognises the
  // localized file by its path in the second table.
  put(_hasPendingLocalization, directory, true);
  put(_pendingLocalizationFiles, textKey(localized), directory);
  ::LoadingScope scope;
  Core::kwObjectDirectory* loaded = nullptr;
  {
    // The inner block ends the tracker as soon as the load returns, before the result is looked
    // at.
    FileLoadTracker tracker(localized.c_str());
    Core::kwObjectLoadParameters parameters{};
    parameters._targetMemoryPool = Core::kwGetMemoryPool(kPoolIdPyrewellPersistent);
    // Read at once, whatever the waiting directory's load asked: the file is
    // applied and unloaded before this returns.
    loaded = load(localized.c_str(), Core::kBlocking, &parameters);
  }
  if (loaded == nullptr) {
    // Nothing will arrive: the directory stops waiting.
    drop(_pendingLocalizationFiles, textKey(localized));
    // Without these drops, isLocalizationPending would go on returning true for this directory and
    // for those that depend on it.
    drop(_hasPendingLocalization, directory);
    return;
  }
  // Gives back the load's reference before the unload by path. If the path is still in the table,
  // the texts have not been applied and the file stays loaded.
  Core::kwObjectRelease(loaded);
  // Arrived during the load: unload it now that its load has been counted.
  if (!has(_pendingLocalizationFiles, textKey(localized))) unloadObjectDirectory(localized.c_str());
}

void LocalizedObjectStreamManager::removeDirectoryHandles(Core::kwObjectDirectory* directory) {
  if (directory != nullptr) {
    // The first drop matters when the leaving directory is a localized file, the second when it is
    // one that waits. Clearing them keeps the tables from answering for a directory that is gone.
    drop(_pendingLocalizationFiles, Core::kwStringRef(directory->_path.c_str()));
    drop(_hasPendingLocalization, directory);
  }
  Core::kwObjectStreamManager::removeDirectoryHandles(directory);
}

void LiveUpdateManager::userInstantiate(bool fromFile) {
  kwTSingleton::userInstantiate(fromFile);
  LiveUpdateMetaFunctionProvider::getInstance();
}

// The game tells its levels, sub-levels and entities before and after the
// reload, whether or not the file was loaded.
void LiveUpdateManager::signalAssetUpdate(const char* path) {
  // A null or empty path ends here, before the game is told anything.
  if (path == nullptr || path[0] == '\0') return;
  ::LoadingScope scope;
  // The game is optional: without one the reload still takes place, only the notices are left out.
  Game* game = Game::findInstance();
  if (game != nullptr) game->notifyPreAssetUpdate(path);
  Core::kwObjectStreamManager* manager = Core::kwObjectStreamManager::findInstance();
  Core::kwObjectDirectory* found = manager != nullptr ? manager->findByPath(path) : nullptr;
  if (found != nullptr) {
    Core::kwObjectRelease(found);  // the look-up's reference
    manager->reload(path, Core::kBlocking, nullptr);  // the directory stays the manager's: no reference of ours
  }
  // The reload above is a blocking one, so this notice comes after it has returned. It is sent
  // even when the path was not found, which keeps the two notices paired.
  if (game != nullptr) game->notifyPostAssetUpdate(path);
}

void LiveUpdateMetaFunctionProvider::signalAssetUpdate(const char* path) {
  if (LiveUpdateManager* manager = LiveUpdateManager::getInstance()) manager->signalAssetUpdate(path);
}

// ---- The natives and the live-edit meta function ----

namespace {

using namespace DotNet;
using FrameworkNatives::kVoid;

// Argument 0 of an instance call is the manager itself, so the script's own arguments start at 1.
LiveUpdateManager* thisManager(DotNetMethodCall* call) {
  return FrameworkNatives::objectOf<LiveUpdateManager>(call, 0);
}

int userInstantiateNative(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (LiveUpdateManager* manager = thisManager(call)) manager->userInstantiate(FrameworkNatives::truthOf(DotNet::argument(call, 1)));
  return kVoid;
}

// A static getter on the script side, so it reads no arguments.
int getInstanceNative(DotNetMethodCall*, DotNetThread*, DotNetData* result) {
  return FrameworkNatives::returnObject(result, LiveUpdateManager::getInstance());
}

int signalAssetUpdateNative(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (LiveUpdateManager* manager = thisManager(call)) {
    const char* path = DotNet::argument(call, 1).getString();
    // A null script string becomes an empty one, which signalAssetUpdate ignores.
    manager->signalAssetUpdate(path != nullptr ? path : "");
  }
  return kVoid;
}

// The last text of each entry lists the script method's parameter types. It must agree with what
// the function reads: a truth value for userInstantiate, a string for signalAssetUpdate.
constexpr NativeEntry kLiveUpdateEntries[] = {
    {"userInstantiate_Internal", &userInstantiateNative, "userInstantiate", "bool"},
    {"get_Instance_Internal", &getInstanceNative, "get_Instance", ""},
    {"signalAssetUpdate_Internal", &signalAssetUpdateNative, "signalAssetUpdate", "string"},
};

// The live-edit link's call: the first text argument is the path.
void signalAssetUpdateFunction(Core::kwObject*, int count, const Core::kwStringRef* arguments) {
  // Further arguments are ignored, and a call with none does nothing.
  if (count >= 1 && arguments != nullptr) LiveUpdateMetaFunctionProvider::signalAssetUpdate(arguments[0].c_str());
}

void addProviderFunctions(Core::kwMetaObject* meta) {
  // The two arrays run in parallel, one record per name, and the names end with a null. Both are
  // static, so the pointers passed on stay valid after this function returns.
  static const uintptr_t records[][4] = {{reinterpret_cast<uintptr_t>(&signalAssetUpdateFunction)}};
  static const char* const names[] = {"signalAssetUpdate", nullptr};
  meta->addMetaFunctions(records, names);
}

}  // namespace

// Ties the entries to the script class name. The registration below attaches this table to the
// class by its address.
KW_NATIVE_TABLE(kLiveUpdateManagerNatives, "LiveUpdateManager", kLiveUpdateEntries);

// LiveUpdateManager gets a script meta object and its natives, while the provider gets the meta
// function. Both routes end in the same signalAssetUpdate.
KW_REGISTER_CLASS(LiveUpdateManager, KW_NO_FIELDS, ::Core::kwMetaMeta<kwDotNetMetaObject>{},
                  ::Core::kwClassStep{&attachNativesStep<&kLiveUpdateManagerNatives>})
KW_REGISTER_CLASS(LiveUpdateMetaFunctionProvider, KW_NO_FIELDS, ::Core::kwClassStep{&addProviderFunctions})
