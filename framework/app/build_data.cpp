#include "framework/app/build_data.h"

#include "core/io/objects/object_directory.h"
#include "framework/systems/data_loading.h"

KW_REGISTER_CLASS(BuildData, KW_FIELDS_BuildData)
KW_REGISTER_CLASS(ArchetypeManager, KW_FIELDS_ArchetypeManager)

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
