#include "framework/systems_level/level_systems.h"

#include "framework/level/level.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "core/io/objects/object_directory.h"
#include "core/object/handles/object_handle_manager.h"
#include "effects/vfx/vfx_effect.h"
#include "effects/vfx/vfx_manager.h"
#include "effects/vfx/vfx_runtime_objects.h"
#include "render/camera/render_camera.h"
#include "render/context/render_context.h"
#include "render/model/model.h"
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

// ---- VfxSystem

namespace {

// The entity's transform, without its scale unless asked.
Math::kwMatrix44f entityPlacement(Entity* entity, bool useScale) {
  Math::kwMatrix44f m;
  entity->getTransform(m, TES_WORLD);
  if (useScale) return m;
  for (int r = 0; r < 3; ++r) {
    const float length = std::sqrt(m.m[r][0] * m.m[r][0] + m.m[r][1] * m.m[r][1] + m.m[r][2] * m.m[r][2]);
    if (length > 5e-7f) {
      for (int c = 0; c < 3; ++c) m.m[r][c] /= length;
    }
  }
  return m;
}

std::atomic<bool> gInlineBatches{false};
std::atomic<long long> gEffectsSpawned{0};

}  // namespace

void VfxSystem::setInlineBatches(bool inlineBatches) { gInlineBatches = inlineBatches; }
bool VfxSystem::getInlineBatches() { return gInlineBatches; }
long long VfxSystem::getEffectsSpawned() { return gEffectsSpawned; }

void VfxSystem::countSpawned() {
  const long long spawned = _manager != nullptr ? _manager->_spawnedEffectCount : 0;
  if (spawned > _spawnsCounted) gEffectsSpawned += spawned - _spawnsCounted;
  _spawnsCounted = spawned;
}

void VfxSystem::initializeWithBudget(Core::kwObject* budget) {
  _budget = budget;
  trace("initialize");
  Core::kwObjectReleaseAndClear(_manager);
  _spawnsCounted = 0;
  _manager = Vfx::kwVfxManager::instantiateFromPool(getMemoryPool());
  if (_manager == nullptr) return;
  if (budget != nullptr && budget->isOfType(Vfx::kwVfxBudget::getClassMetaSafe())) {
    _manager->applyBudget(static_cast<Vfx::kwVfxBudget*>(budget));
  } else if (Vfx::kwVfxBudget* defaults = Vfx::kwVfxBudget::instantiateFromPool(getMemoryPool())) {
    _manager->applyBudget(defaults);
    defaults->release();
  }
  if (gInlineBatches) _manager->_useJobQueue = false;
  _manager->activate();
  if (Render::kwRenderContext* context = Render::kwRenderContext::findInstance()) {
    if (_addedToRenderer && _vfxModel != nullptr) context->removeModel(_vfxModel);
    _addedToRenderer = false;
    Core::kwObjectReleaseAndClear(_vfxModel);
    _vfxModel = Render::kwModel::instantiateFromPool(getMemoryPool());
    if (_vfxModel != nullptr) {
      _vfxModel->_class = _renderClass;
      _vfxModel->setNode(_manager->_sceneRoot);
      _vfxModel->_flags = 1;
      if (_enabled) {
        context->addModel(_vfxModel);
        _addedToRenderer = true;
      }
    }
  }
}

void VfxSystem::setEnabled(bool enabled) {
  _enabled = enabled;
  trace(enabled ? "enable" : "disable");
  Render::kwRenderContext* context = Render::kwRenderContext::findInstance();
  if (context == nullptr || _vfxModel == nullptr) return;
  if (enabled && !_addedToRenderer) {
    context->addModel(_vfxModel);
    _addedToRenderer = true;
  } else if (!enabled && _addedToRenderer) {
    context->removeModel(_vfxModel);
    _addedToRenderer = false;
  }
}

void VfxSystem::userRelease() {
  _spawned.clear();
  if (_addedToRenderer && _vfxModel != nullptr) {
    if (Render::kwRenderContext* context = Render::kwRenderContext::findInstance()) context->removeModel(_vfxModel);
  }
  _addedToRenderer = false;
  Core::kwObjectReleaseAndClear(_vfxModel);
  Core::kwObjectReleaseAndClear(_manager);
  GameSystem::userRelease();
}

void VfxSystem::placeBolts(float step) {
  size_t kept = 0;
  for (size_t i = 0; i < _spawned.size(); ++i) {
    Spawned& record = _spawned[i];
    auto* spawned = static_cast<Vfx::kwVfxSpawnedEffect*>(record.effect.getObject());
    if (spawned == nullptr) continue;  // ended: its record goes
    auto* entity = static_cast<Entity*>(record.entity.getObject());
    if (entity != nullptr && spawned->_bolt1 != nullptr) {
      Math::kwMatrix44f world;
      world.multiply(record.local, entityPlacement(entity, record.useEntityScale));
      spawned->_bolt1->setMatrixAndVelocity(world, &step);
    }
    if (kept != i) _spawned[kept] = std::move(record);
    ++kept;
  }
  _spawned.resize(kept);
}

void VfxSystem::update(float step, ELiveEditState state) {
  GameSystem::update(step, state);
  if (_manager == nullptr) return;
  if (Render::kwRenderContext* context = Render::kwRenderContext::findInstance()) {
    Render::kwRenderCamera* camera = context->getCamera(_renderClass.c_str());
    if (camera == nullptr) camera = context->getCamera("main");
    if (camera != nullptr) _manager->setCamera(camera->_viewMatrix, camera->_projectionMatrix);
  }
  const float dt = state == LES_Run ? step : 0.0f;
  placeBolts(dt);
  _manager->update(dt);
}

void VfxSystem::finishUpdate() {
  trace("finishUpdate");
  if (_manager == nullptr) return;
  _manager->finishUpdate();
  countSpawned();  // the sub-effects its batches started too
}

void VfxSystem::endNow(Vfx::kwVfxSpawnedEffect* spawned) {
  Vfx::kwVfxSpawnedEffectList* effects = _manager != nullptr ? _manager->_effects : nullptr;
  if (effects == nullptr) return;
  // Between the manager's update and its finish the batches still read
  // the effect: it ends at the finish instead.
  if (_manager->_preUpdateCalled) {
    spawned->_flagStorage = static_cast<int8_t>(spawned->_flagStorage | Vfx::kVfxHardKilled);
    return;
  }
  const int at = effects->find(spawned);
  if (at < 0) return;
  effects->remove(at);
  _manager->releaseSpawnedEffect(spawned);
  // The children its sub-effects hard-killed go with it.
  _manager->releaseHardKilledEffects();
}

void VfxSystem::setWind(const Math::kwVec3f& wind) {
  _wind = wind;
  if (_manager != nullptr) _manager->_wind = wind;
}

Math::kwVec3f VfxSystem::getWind() const { return _manager != nullptr ? _manager->_wind : _wind; }

int VfxSystem::getSpawnedCount() const {
  return _manager != nullptr && _manager->_effects != nullptr ? _manager->_effects->getCount() : 0;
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
  if (_manager == nullptr || source == nullptr || entity == nullptr ||
      !source->isOfType(Vfx::kwVfxEffect::getClassMetaSafe())) {
    return;
  }
  Core::kwObjectHandleManager* handles = Core::kwObjectHandleManager::findInstance();
  if (handles == nullptr) return;
  auto* data = static_cast<Vfx::kwVfxEffect*>(source);
  Vfx::kwVfxBolt* bolt = _manager->createBolt(data, nullptr);
  if (bolt == nullptr) return;
  Math::kwMatrix44f world;
  world.multiply(local, entityPlacement(entity, useEntityScale));
  bolt->setMatrix(world);
  _manager->spawnEffect(out, data, bolt, nullptr, 0xFFFF);
  countSpawned();
  if (out.isNull()) return;
  Spawned record;
  record.effect = out;
  handles->getHandleForObject(record.entity, entity);
  if (record.entity.getObject() != entity) handles->addRuntime(record.entity, entity);
  record.local = local;
  record.useEntityScale = useEntityScale;
  _spawned.push_back(std::move(record));
  trace("spawnEffect");
}

void VfxSystem::killEffect(const Core::kwHandle& handle, bool immediate) {
  if (!isLive(handle) || _manager == nullptr) return;
  _manager->killSpawnedEffect(handle, immediate ? 1 : 0);
  if (immediate) endNow(static_cast<Vfx::kwVfxSpawnedEffect*>(handle.getObject()));
}

void VfxSystem::endEffect(const Core::kwHandle& handle) {
  if (isLive(handle)) endNow(static_cast<Vfx::kwVfxSpawnedEffect*>(handle.getObject()));
}

void VfxSystem::killDirectoryEffects(Core::kwObjectDirectory* directory) {
  trace("killDirectoryEffects");
  if (_manager != nullptr) _manager->releaseEffectsOfDirectory(directory);
}
