#include "framework/app/build_data.h"

#include "core/io/objects/object_directory.h"
#include "core/runtime/text/string_utils.h"
#include "framework/systems/data_loading.h"

KW_REGISTER_CLASS(BuildData, KW_FIELDS_BuildData)
KW_REGISTER_CLASS(ArchetypeManager, KW_FIELDS_ArchetypeManager)

void ArchetypeManager::addNamespace(const Core::kwStringRef& name) {
  if (name.isEmpty() || _archetypeNamespaceList == nullptr || hasNamespace(name.c_str())) return;
  _archetypeNamespaceList->append(name);
}

bool ArchetypeManager::hasNamespace(const char* name) const {
  if (name == nullptr || _archetypeNamespaceList == nullptr) return false;
  for (int i = 0; i < _archetypeNamespaceList->getCount(); ++i) {
    if (Core::kwStricmp((*_archetypeNamespaceList)[i].c_str(), name) == 0) return true;
  }
  return false;
}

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

BuildData* BuildData::getInstance() {
  if (gSetInstance != nullptr) return gSetInstance;
  Core::kwObjectDirectory* directory = findObjectDirectory(kBuildDataPath);
  if (directory == nullptr) return nullptr;
  Core::kwObject* info = directory->getObjectByName("info");
  if (info != nullptr && info->isOfType(getClassMetaSafe())) return static_cast<BuildData*>(info);
  return static_cast<BuildData*>(directory->getObjectByType(getClassMetaSafe(), 0));
}

void BuildData::setInstance(BuildData* data) {
  Core::kwObjectAddRef(data);
  Core::kwObjectRelease(gSetInstance);
  gSetInstance = data;
}
