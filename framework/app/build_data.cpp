/*
 * Finds the build's settings object, turns its list of archetype files into namespaces, and offers
 * the settings to scripts through native getters. BuildData::getInstance is the lookup that both
 * the archetype manager and the scripts' instance getter go through. ArchetypeManager::initialize
 * therefore needs the build file loaded, or an object set by hand, before it runs; otherwise it
 * returns without registering a namespace. It notes the files it loads, and unloadArchetypeFiles
 * later works from that record.
 */
#include "framework/app/build_data.h"

#include <cstring>

#include "core/io/objects/object_directory.h"
#include "core/object/meta/attributes.h"
#include "core/runtime/text/string_utils.h"
#include "framework/app/project.h"
#include "framework/localization/localization.h"
#include "framework/systems/data_loading.h"
#include "script/system/native_tables.h"
#include "script/vm/script_meta_object.h"

KW_REGISTER_CLASS(ArchetypeManager, KW_FIELDS_ArchetypeManager)
KW_REGISTER_CLASS(FileDependencyAttribute, KW_FIELDS_FileDependencyAttribute,
                  ::Core::kwClassAttribute<::Core::kwRuntimeAttribute>{})
KW_REGISTER_CLASS(InstalledExtensionAttribute, KW_FIELDS_InstalledExtensionAttribute,
                  ::Core::kwClassAttribute<::Core::kwRuntimeAttribute>{})
KW_REGISTER_CLASS(FileDependencyObject, KW_FIELDS_FileDependencyObject)
KW_REGISTER_CLASS(FileDependencyList, KW_NO_FIELDS)
KW_REGISTER_CLASS(BuildDependencyObject, KW_FIELDS_BuildDependencyObject)
KW_REGISTER_CLASS(BuildDependencyList, KW_NO_FIELDS)

namespace {
BuildData* gSetInstance = nullptr;  // counted
}  // namespace

void BuildData::userRelease() {
  Core::kwObjectRelease(_levels);
  Core::kwObjectRelease(_archetypes);
  _levels = nullptr;
  _archetypes = nullptr;
  Core::kwObject::userRelease();
}

// A set object wins over the loaded file. The directory is searched again on each call without a
// set object, so loading or unloading the build file changes the answer. No reference is added for
// the caller.
BuildData* BuildData::getInstance() {
  if (gSetInstance != nullptr) return gSetInstance;
  Core::kwObjectDirectory* directory = findObjectDirectory(kBuildDataPath);
  if (directory == nullptr) return nullptr;
  Core::kwObject* info = directory->getObjectByName("info");
  // The type check guards the cast: an "info" object of another class counts as no build data.
  if (info != nullptr && info->isOfType(getClassMetaSafe())) return static_cast<BuildData*>(info);
  return nullptr;
}

void BuildData::setInstance(BuildData* data) {
  // The new reference is taken before the old one is dropped, so setting the object that is
  // already set cannot destroy it in between.
  Core::kwObjectAddRef(data);
  Core::kwObjectRelease(gSetInstance);
  gSetInstance = data;
}

// Does not unload the archetype files, and the list of their paths is gone afterwards, so
// unloadArchetypeFiles has to be called before this.
void ArchetypeManager::userRelease() {
  Core::kwObjectRelease(_archetypeNamespaceList);
  Core::kwObjectRelease(_archetypeFileNames);
  _archetypeNamespaceList = nullptr;
  _archetypeFileNames = nullptr;
  kwTSingleton::userRelease();
}

// Moves the start past each separator, then cuts at the last dot: "system:/types/Enemy.Boss.kwz"
// gives "Enemy.Boss". A null path, or one ending in a separator, gives an empty string.
std::string ArchetypeManager::namespaceOfPath(const char* path) {
  if (path == nullptr) return {};
  const char* name = path;
  for (const char* c = path; *c != '\0'; ++c) {
    if (*c == '/' || *c == '\\' || *c == ':') name = c + 1;
  }
  // The search starts at the file name, so a dot in a directory is not taken for an extension:
  // "a.b/c" gives "c".
  const char* dot = std::strrchr(name, '.');
  return dot != nullptr ? std::string(name, size_t(dot - name)) : std::string(name);
}

bool ArchetypeManager::hasNamespace(const char* name) const {
  if (name == nullptr || _archetypeNamespaceList == nullptr) return false;
  for (int i = 0; i < _archetypeNamespaceList->getCount(); ++i) {
    if (Core::kwStricmp((*_archetypeNamespaceList)[i].c_str(), name) == 0) return true;
  }
  return false;
}

void ArchetypeManager::addNamespace(const Core::kwStringRef& name) {
  if (_archetypeNamespaceList == nullptr) {
    _archetypeNamespaceList = Core::kwStringRefList::instantiateFromPool(getMemoryPool());
    if (_archetypeNamespaceList == nullptr) return;
  }
  // The first spelling stays: adding "enemy" after "Enemy" changes nothing.
  if (!hasNamespace(name.c_str())) _archetypeNamespaceList->append(name);
}

void ArchetypeManager::initialize() {
  const BuildData* build = BuildData::getInstance();
  if (build == nullptr || build->_archetypes == nullptr) return;
  const Project* project = Project::findInstance();
  const PyrewellSettings* settings = project != nullptr ? project->getPyrewellSettings() : nullptr;
  // Without a project or its settings the namespaces are still registered, but no file is loaded.
  const bool autoLoad = settings != nullptr && settings->_autoLoadArchetypes;
  if (_archetypeFileNames == nullptr) _archetypeFileNames = Core::kwStringRefList::instantiateFromPool(getMemoryPool());
  const Core::kwStringRefList& files = *build->_archetypes;
  for (int i = 0; i < files.getCount(); ++i) {
    const char* path = files[i].c_str();
    const std::string name = namespaceOfPath(path);
    // Registered before the load and whatever its outcome, so hasNamespace also knows files that
    // are not loaded.
    if (!name.empty()) addNamespace(Core::kwStringRef(name.c_str()));
    // A path is recorded after its load succeeded. Unlike namespaces, paths are not checked for
    // duplicates, so a file loaded twice is also unloaded twice.
    if (autoLoad && loadObjectDirectory(path, nullptr, true) != nullptr && _archetypeFileNames != nullptr) {
      _archetypeFileNames->append(files[i]);
    }
  }
}

void ArchetypeManager::unloadArchetypeFiles() {
  if (_archetypeFileNames == nullptr) return;
  for (int i = 0; i < _archetypeFileNames->getCount(); ++i) unloadObjectDirectory((*_archetypeFileNames)[i].c_str());
  // Emptying the list makes a second call do nothing.
  _archetypeFileNames->removeAll();
}

namespace {

using namespace DotNet;

// Argument 0 is the object the getter was called on. Null or an object of another class gives
// null, which the getters answer with false or an empty string.
const BuildData* thisBuild(DotNetMethodCall* call) {
  Core::kwObject* object = argument(call, 0).getObject();
  return object != nullptr && object->isOfType(BuildData::getClassMetaSafe()) ? static_cast<BuildData*>(object)
                                                                               : nullptr;
}

int getBuildDataInstance(DotNetMethodCall*, DotNetThread*, DotNetData* result) {
  result->setObject(BuildData::getInstance(), true);
  return kDotNetExitReturnValue;
}
int getGameArchive(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  const BuildData* build = thisBuild(call);
  return returnBool(result, build != nullptr && build->_gameArchive);
}
int getAutoLoadLevel(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  const BuildData* build = thisBuild(call);
  return returnString(result, build != nullptr ? build->_autoLoadLevel : Core::kwStringRef(""));
}
int getAutoRun(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  const BuildData* build = thisBuild(call);
  return returnBool(result, build != nullptr && build->_autoRun);
}
int getDebugMenuEnabled(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  const BuildData* build = thisBuild(call);
  return returnBool(result, build != nullptr && build->_debugMenuEnabled);
}
int getVersion(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  const BuildData* build = thisBuild(call);
  // The "no version" default belongs to the registered field, so a call without a build object
  // returns an empty string instead.
  return returnString(result, build != nullptr ? build->_version : Core::kwStringRef(""));
}

// Each row pairs a native name and its function with the script method and its parameter types,
// empty for none.
constexpr NativeEntry kBuildEntries[] = {
    {"get_Instance_Internal", &getBuildDataInstance, "get_Instance", ""},
    {"get_GameArchive_Internal", &getGameArchive, "get_GameArchive", ""},
    {"get_AutoLoadLevel_Internal", &getAutoLoadLevel, "get_AutoLoadLevel", ""},
    {"get_AutoRun_Internal", &getAutoRun, "get_AutoRun", ""},
    {"get_DebugMenuEnabled_Internal", &getDebugMenuEnabled, "get_DebugMenuEnabled", ""},
    {"get_Version_Internal", &getVersion, "get_Version", ""},
};
const NativeTable kBuildNatives{"BuildData", kBuildEntries,
                                static_cast<int>(sizeof(kBuildEntries) / sizeof(kBuildEntries[0]))};

}  // namespace

// The table's address is a template argument, so the table must keep static storage.
KW_REGISTER_CLASS(BuildData, KW_FIELDS_BuildData, ::Core::kwMetaMeta<DotNet::kwDotNetMetaObject>{},
                  ::Core::kwClassStep{&attachNativesStep<&kBuildNatives>})
