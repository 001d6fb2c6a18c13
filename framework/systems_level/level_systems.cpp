/*
 * Ties a level to its pre-lit scenery through a handle that initialize() names and getModel()
 * resolves anew on each use, so the hooks cope with the model being absent. refresh() goes to the
 * renderer when the validity result changes, while the file and visibility hooks act on the model
 * without touching `_isActive`.
 */
#include "framework/systems_level/level_systems.h"

#include "framework/level/level.h"


#include "framework/entity/entity.h"
#include "framework/entity_list/entity_list.h"

KW_REGISTER_CLASS(GameSystem, KW_FIELDS_GameSystem)
KW_REGISTER_CLASS(LightMappedModelSystem, KW_FIELDS_LightMappedModelSystem)

// ---- LightMappedModelSystem

LightMappedModel* LightMappedModelSystem::getModel() const {
  Core::kwObject* object = _model.getObject();
  // The handle may resolve to nothing or to an object of another class. Both give null, which is
  // what makes the static cast below valid.
  if (object == nullptr || !object->isOfType(LightMappedModel::getClassMetaSafe())) return nullptr;
  return static_cast<LightMappedModel*>(object);
}

void LightMappedModelSystem::initialize() {
  trace("initialize");
  if (_level == nullptr) {
    _model.release();
    return;
  }
  const char* levelName = _level->getName().c_str();
  _model = Core::kwHandle(Core::kwHandleName(Core::kwName(levelName), Core::kwName("LightMappedModel")));
}

void LightMappedModelSystem::deinitialize() {
  trace("deinitialize");
  LightMappedModel* model = getModel();
  if (model != nullptr && _isActive) model->removeFromRenderer();
  _isActive = false;
  _model.release();
}

void LightMappedModelSystem::refresh() {
  trace("refreshModels");
  const bool previous = _isActive;
  // Cleared first, so a missing model or level counts as not valid. True before and false now
  // removes the scene; true before and after leaves the renderer alone.
  _isActive = false;
  LightMappedModel* model = getModel();
  if (model != nullptr && _level != nullptr) {
    EntityList* entities = _level->getAllEntities();
    _isActive = model->isLightMapValid(entities);
    // getAllEntities() hands over a counted reference, dropped here once the check is done.
    Core::kwObjectRelease(entities);
  }
  if (_isActive && !previous) {
    model->addToRenderer();
  } else if (!_isActive && previous && model != nullptr) {
    model->removeFromRenderer();
  }
}

void LightMappedModelSystem::onLevelFileUnloaded(const char* path) {
  trace("onPreAssetUpdate");
  if (LightMappedModel* model = getModel()) model->onLevelFileUnloaded(path);
}

void LightMappedModelSystem::onLevelFileLoaded(const char* path) {
  trace("onPostAssetUpdate");
  if (LightMappedModel* model = getModel()) model->onLevelFileLoaded(path);
}

void LightMappedModelSystem::setVisible(bool enabled) {
  trace(enabled ? "enable" : "disable");
  LightMappedModel* model = getModel();
  if (model == nullptr) return;
  if (enabled) {
    model->addToRenderer();
  } else {
    model->removeFromRenderer();
  }
}
