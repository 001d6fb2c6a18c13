#include "framework/systems_level/level_systems.h"

#include "framework/level/level.h"

#include <algorithm>

#include "core/io/objects/object_directory.h"
#include "core/object/handles/object_handle_manager.h"
#include "effects/vfx/vfx_effect.h"
#include "effects/vfx/vfx_runtime_objects.h"
#include "framework/entity/entity.h"
#include "framework/entity_list/entity_list.h"

KW_REGISTER_CLASS(GameSystem, KW_FIELDS_GameSystem)
KW_REGISTER_CLASS(VfxSystem, KW_FIELDS_VfxSystem)
KW_REGISTER_CLASS(LightMappedModelSystem, KW_FIELDS_LightMappedModelSystem)

// ---- LightMappedModelSystem

LightMappedModel* LightMappedModelSystem::getModel() const {
  Core::kwObject* object = _model.getObject();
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
  _isActive = false;
  LightMappedModel* model = getModel();
  if (model != nullptr && _level != nullptr) {
    EntityList* entities = _level->getAllEntities();
    _isActive = model->isLightMapValid(entities);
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

void VfxSystem::userRelease() {
  while (!_spawned.empty()) endAt(_spawned.size() - 1);
  GameSystem::userRelease();
}

void VfxSystem::update(float step, ELiveEditState state) {
  GameSystem::update(step, state);
  for (size_t i = _spawned.size(); i-- > 0;) {
    Vfx::kwVfxSpawnedEffect* effect = _spawned[i].effect;
    if (effect->isSoftKilled() || effect->isHardKilled()) {
      endAt(i);
    } else {
      effect->_age += step;
    }
  }
}

void VfxSystem::endAt(size_t index) {
  Vfx::kwVfxSpawnedEffect* effect = _spawned[index].effect;
  _spawned.erase(_spawned.begin() + static_cast<std::ptrdiff_t>(index));
  if (Core::kwObjectHandleManager* manager = Core::kwObjectHandleManager::findInstance()) manager->removeObject(effect);
  Core::kwObjectRelease(effect);
}

bool VfxSystem::isLive(const Core::kwHandle& handle) {
  Core::kwObject* object = handle.getObject();
  return object != nullptr && object->isOfType(Vfx::kwVfxSpawnedEffect::getClassMetaSafe());
}

void VfxSystem::spawnEffect(Core::kwHandle& out, const Core::kwHandle& effect, Entity* entity,
                            const Math::kwMatrix44f& local, bool useEntityScale, Entity* /*secondEntity*/,
                            const Math::kwMatrix44f& /*secondLocal*/, bool /*secondUseScale*/) {
  out.release();
  Core::kwObject* source = effect.getObject();
  if (source == nullptr || entity == nullptr || !source->isOfType(Vfx::kwVfxEffect::getClassMetaSafe())) return;
  Core::kwObjectHandleManager* manager = Core::kwObjectHandleManager::findInstance();
  if (manager == nullptr) return;
  auto* spawned = Vfx::kwVfxSpawnedEffect::instantiateFromPool(getMemoryPool());
  if (spawned == nullptr) return;
  Core::kwObjectAddRef(source);
  spawned->_source = static_cast<Vfx::kwVfxEffect*>(source);
  Spawned record;
  record.effect = spawned;
  manager->getHandleForObject(record.entity, entity);
  if (record.entity.getObject() != entity) manager->addRuntime(record.entity, entity);
  record.local = local;
  record.useEntityScale = useEntityScale;
  manager->addRuntime(out, spawned);
  if (out.getObject() != spawned) {
    out.release();
    Core::kwObjectRelease(spawned);
    return;
  }
  _spawned.push_back(std::move(record));
  trace("spawnEffect");
}

void VfxSystem::killEffect(const Core::kwHandle& handle, bool immediate) {
  Core::kwObject* object = handle.getObject();
  if (object == nullptr) return;
  auto found = std::find_if(_spawned.begin(), _spawned.end(), [object](const Spawned& s) { return s.effect == object; });
  if (found == _spawned.end()) return;
  Vfx::kwVfxSpawnedEffect* effect = found->effect;
  effect->_flagStorage = static_cast<int8_t>(effect->_flagStorage | (immediate ? Vfx::kVfxHardKilled : Vfx::kVfxSoftKilled));
  if (immediate) endAt(static_cast<size_t>(found - _spawned.begin()));
}

void VfxSystem::endEffect(const Core::kwHandle& handle) {
  Core::kwObject* object = handle.getObject();
  auto found = object != nullptr ? std::find_if(_spawned.begin(), _spawned.end(),
                                                 [object](const Spawned& s) { return s.effect == object; })
                                  : _spawned.end();
  if (found != _spawned.end()) endAt(static_cast<size_t>(found - _spawned.begin()));
}

void VfxSystem::killDirectoryEffects(Core::kwObjectDirectory* directory) {
  trace("killDirectoryEffects");
  if (directory == nullptr) return;
  for (size_t i = _spawned.size(); i-- > 0;) {
    const Core::kwObject* source = _spawned[i].effect->_source;
    for (int j = 0; j < directory->getObjectCount(); ++j) {
      if (directory->getObject(j) == source) {
        endAt(i);
        break;
      }
    }
  }
}
