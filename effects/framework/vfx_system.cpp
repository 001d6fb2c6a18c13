/*
 * Runs one effect system of a level: it owns the effect manager and the render model that shows
 * the manager's scene, and gives scripts and game code ways to spawn and kill effects.
 * initializeWithBudget() must come first, as the spawns return empty handles without a manager.
 * Each frame calls update() and then finishUpdate(), which share the visual context flag and the
 * out-of-memory state. Spawn calls resolve the effect handle, make bolts or matrices, hand them to
 * the manager and add to a count kept across all systems.
 */
#include "effects/framework/vfx_system.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/io/objects/object_directory.h"
#include "core/object/containers/element_pool.h"
#include "core/object/handles/object_handle_manager.h"
#include "core/runtime/platform/device_kind.h"
#include "core/runtime/text/report.h"
#include "effects/framework/vfx_bindings.h"
#include "effects/framework/vfx_camera_shake.h"
#include "effects/framework/vfx_entity_bolt.h"
#include "effects/framework/vfx_sound.h"
#include "effects/framework/vfx_wind_speed_spawn_rate.h"
#include "effects/vfx/vfx_manager.h"
#include "effects/vfx/vfx_runtime_objects.h"
#include "framework/app/device_system.h"
#include "framework/app/project_budgets.h"
#include "framework/entity/entity.h"
#include "framework/level/level.h"
#include "framework/memory/memory_system.h"
#include "render/camera/render_camera.h"
#include "render/context/render_context.h"
#include "render/model/model.h"
#include "script/bindings/binding_support.h"

// The engine budget's counts whose framework default differs (the trail
// instances keep the engine's 32).
#define KW_VFX_FRAMEWORK_BUDGET_DEFAULTS(M) \
  M(_pghPoolSize, 64) \
  M(_geoAndMaterialPoolSize, 64) \
  M(_spawnedEffectPoolCapacity, 128) \
  M(_emitterCapacity, 512) \
  M(_instanceCapacity, 512) \
  M(_kwVfxRangedCurveSpawnCountCount, 128) \
  M(_kwVfxRangedCurveSpawnRateCount, 128) \
  M(_kwVfxBoltCount, 128) \
  M(_kwVfxBoxSpawnLocationCount, 128) \
  M(_kwVfxCylindricalSpawnLocationCount, 128) \
  M(_kwVfxSpawnLocationCount, 128) \
  M(_kwVfxSphericalSpawnLocationCount, 128) \
  M(_kwVfxCompositeSpawnLocationCount, 128) \
  M(_kwVfxBezierCount, 16) \
  M(_kwVfxBezierInstanceCount, 64) \
  M(_kwVfxCylinderCount, 16) \
  M(_kwVfxCylinderInstanceCount, 64) \
  M(_kwVfxDecalCount, 0) \
  M(_kwVfxDecalInstanceCount, 0) \
  M(_kwVfxLineCount, 16) \
  M(_kwVfxLineInstanceCount, 64) \
  M(_kwVfxModelCount, 64) \
  M(_kwVfxModelInstanceCount, 128) \
  M(_kwVfxPlacedPrimitiveCount, 0) \
  M(_kwVfxPlacedPrimitiveInstanceCount, 0) \
  M(_kwVfxSpriteCount, 64) \
  M(_kwVfxSpriteInstanceCount, 512) \
  M(_kwVfxSubEffectCount, 16) \
  M(_kwVfxSubEffectInstanceCount, 64) \
  M(_kwVfxTrailCount, 16)

namespace {
// Does nothing; it is the class step that the registration passes ahead of the overrides.
void budgetClassStep(Core::kwMetaObject* /*meta*/) {}
}  // namespace

// Each entry begins with its comma, so the list can be appended to the registration's arguments
// whatever its length.
#define KW_VFX_BUDGET_OVERRIDE(name, count) \
  , ::Core::kwOverride<::Core::kwUnsignedIntMetaField>(#name, ::Core::kwDefault<unsigned>(count))
KW_REGISTER_CLASS(VfxBudget, KW_FIELDS_VfxBudget,
                  ::Core::kwClassStep{&budgetClassStep} KW_VFX_FRAMEWORK_BUDGET_DEFAULTS(KW_VFX_BUDGET_OVERRIDE))
#undef KW_VFX_BUDGET_OVERRIDE
KW_REGISTER_CLASS(VfxSystem, KW_FIELDS_VfxSystem, KW_BINDING_META, KW_BINDING_NATIVES(kVfxSystemNatives))

// ---- VfxBudget

#define KW_VFX_BUDGET_SET_DEFAULT(name, count) name = count;
VfxBudget::VfxBudget(Core::kwMemoryPool* pool) : Vfx::kwVfxBudget(pool) {
  // The same list feeds the registered field defaults and this constructor, which keeps a budget
  // made in code equal to the defaults known to the class.
  KW_VFX_FRAMEWORK_BUDGET_DEFAULTS(KW_VFX_BUDGET_SET_DEFAULT)
}
#undef KW_VFX_BUDGET_SET_DEFAULT

uint32_t VfxBudget::getMostPerClass() {
  // The setting is wider than the counts, so both ends are bounded before the cast: 0 and -5
  // become 1, and 5000000000 becomes 4294967295.
  const long long most = ProjectBudgets::value(ProjectBudgets::kEffectClassElements);
  if (most < 1) return 1;
  return most > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<uint32_t>(most);
}

bool VfxBudget::clampCounts() {
  const uint32_t most = getMostPerClass();
  const char* setting = ProjectBudgets::settingPath(ProjectBudgets::kEffectClassElements);
  bool clamped = false;
#define KW_VFX_CLAMP_COUNT(F, name, count)                                                                 \
  if (name > most) {                                                                                      \
    Core::kwReportError("Effects: the budget's %s of %u is more than %u, taken as %u: raise the setting " \
                        "\"%s\" in the project settings",                                                 \
                        #name, name, most, most, setting);                                                \
    name = most;                                                                                           \
    clamped = true;                                                                                        \
  }
  // Engine counts and framework counts go through the same test. With a limit of 65536, a count of
  // 70000 is reported and lowered, while exactly 65536 passes.
  KW_VFX_BUDGET_COUNTS(KW_VFX_CLAMP_COUNT, _)
  KW_VFX_FRAMEWORK_BUDGET_COUNTS(KW_VFX_CLAMP_COUNT, _)
#undef KW_VFX_CLAMP_COUNT
  return clamped;
}

// ---- VfxSystem

namespace {

// Shared by all systems and read in initializeWithBudget(), so a change reaches only systems
// initialized after it.
std::atomic<bool> gInlineBatches{false};
// The total over all systems; each one adds its own share through countSpawned().
std::atomic<long long> gEffectsSpawned{0};

// Null for an empty handle, an effect that is gone or an object of another type; the spawn methods
// then return an empty handle.
Vfx::kwVfxEffect* effectOf(const Core::kwHandle& handle) {
  Core::kwObject* object = handle.getObject();
  if (object == nullptr || !object->isOfType(Vfx::kwVfxEffect::getClassMetaSafe())) return nullptr;
  return static_cast<Vfx::kwVfxEffect*>(object);
}

// Rotation from the angles (radians), its rows scaled, at the position.
Math::kwMatrix44f placementOf(const Math::kwVec3f& position, const Math::kwVec3f& angles, float scale) {
  Math::kwMatrix44f m;
  m.makeIdentity();
  m.makeRotation(angles.x, angles.y, angles.z);
  // Only the rotation part is scaled, so the position below is taken as given.
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) m.m[r][c] *= scale;
  }
  m.m[3][0] = position.x;
  m.m[3][1] = position.y;
  m.m[3][2] = position.z;
  m.m[3][3] = 1.0f;
  return m;
}

}  // namespace

VfxSystem::VfxSystem(Core::kwMemoryPool* pool) : GameSystem(pool) {}

void VfxSystem::setInlineBatches(bool inlineBatches) { gInlineBatches = inlineBatches; }
bool VfxSystem::getInlineBatches() { return gInlineBatches; }
long long VfxSystem::getEffectsSpawned() { return gEffectsSpawned; }

// Adds what the manager has spawned since the last call. With 5 counted before and 8 now, the
// total grows by 3. Calling it again without new spawns adds nothing, so both the spawn methods
// and finishUpdate() may call it.
void VfxSystem::countSpawned() {
  const long long spawned = _manager != nullptr ? _manager->_spawnedEffectCount : 0;
  if (spawned > _spawnsCounted) gEffectsSpawned += spawned - _spawnsCounted;
  _spawnsCounted = spawned;
}

// Gives the mask that the spawns pass to the manager, except spawnAtMatrix(), which takes its own.
// Each group has a single bit, and a device not listed falls into the last: an iPad 2 gives 2, an
// unknown kind gives 4.
uint16_t VfxSystem::spawnFlagsForDevice(int deviceKind) {
  switch (deviceKind) {
    case Core::KW_CORE_DEVICE_IPODTOUCH:
    case Core::KW_CORE_DEVICE_IPODTOUCH2:
    case Core::KW_CORE_DEVICE_IPODTOUCH3:
    case Core::KW_CORE_DEVICE_IPODTOUCH4:
    case Core::KW_CORE_DEVICE_IPHONE:
    case Core::KW_CORE_DEVICE_IPHONE3G:
    case Core::KW_CORE_DEVICE_IPHONE3GS:
    case Core::KW_CORE_DEVICE_IPAD:
      return 1;
    case Core::KW_CORE_DEVICE_IPHONE4:
    case Core::KW_CORE_DEVICE_IPHONE4S:
    case Core::KW_CORE_DEVICE_IPAD2:
      return 2;
    default:
      return 4;
  }
}

void VfxSystem::initializeWithBudget(VfxBudget*& budget) {
  trace("initialize");
  // The framework's effect types join the class tree before the manager
  // registers the tree's types.
  VfxEntityBolt::getClassMetaSafe();
  VfxWindSpeedSpawnRate::getClassMetaSafe();
  VfxCameraShake::getClassMetaSafe();
  VfxSound::getClassMetaSafe();
  // Initializing again starts over with a new manager, so the old one goes and the mark used by
  // countSpawned() returns to zero with it.
  Core::kwObjectReleaseAndClear(_manager);
  _spawnsCounted = 0;
  _manager = Vfx::kwVfxManager::instantiateFromPool(getMemoryPool());
  if (_manager == nullptr) return;
  // The budget is passed by reference: one made here is handed back through the parameter and is
  // not released in this method, so it stays with the caller.
  if (budget == nullptr) budget = VfxBudget::instantiateFromPool(Core::kwGetMemoryPool(kPoolIdPyrewellTemporary));
  if (Render::kwRenderContext* context = Render::kwRenderContext::findInstance()) {
    // The old model is taken out of the render context before its reference is dropped; otherwise
    // the context would still list a model this system has given up.
    if (_addedToRenderer && _vfxModel != nullptr) {
      context->removeModel(_vfxModel);
      _addedToRenderer = false;
    }
    Core::kwObjectReleaseAndClear(_vfxModel);
    _vfxModel = Render::kwModel::instantiateFromPool(getMemoryPool());
    if (_vfxModel != nullptr) {
      _vfxModel->_class = _renderClass;
      // The model draws the manager's scene root, so it has to be made after the manager. Without
      // a render context no model is made here and the rest of the setup still runs.
      _vfxModel->setNode(_manager->_sceneRoot);
      _vfxModel->_flags = 1;
      if (!_addedToRenderer) {
        context->addModel(_vfxModel);
        _addedToRenderer = true;
      }
    }
  }
  _manager->_pgbFlags = 177;
  _manager->_ownedPoolsFixed = true;
  if (budget != nullptr) {
    // Clamping comes before the budget is applied, so the manager sees only the lowered counts. It
    // writes to the caller's budget object.
    budget->clampCounts();
    _manager->applyBudget(budget);
  }
  // The name joins level and render class with a space: level "Arena" with class "main" gives
  // "Arena main", and no level with an empty class gives " (null)".
  const char* levelName = _level != nullptr ? _level->getName().c_str() : "";
  const char* renderClass = _renderClass.c_str();
  const std::string name = std::string(levelName != nullptr ? levelName : "") + " " +
                           (renderClass != nullptr && renderClass[0] != '\0' ? renderClass : "(null)");
  _name = Core::kwStringRef(name.c_str());
  _manager->_reportName = "the effect system \"" + name + "\"";
  _spawnFlags = spawnFlagsForDevice(DeviceSystem::getDeviceKind());
  if (gInlineBatches) _manager->_useJobQueue = false;
  // Activation comes last, after the budget, flags and job queue choice have been set on the
  // manager.
  _manager->activate();
}

// Only the model's place in the renderer changes. update() does not look at this state, so running
// effects go on while they are not drawn. The _addedToRenderer flag keeps repeated calls from
// adding or removing the model twice.
void VfxSystem::setEnabled(bool enabled) {
  trace(enabled ? "enable" : "disable");
  Render::kwRenderContext* context = Render::kwRenderContext::findInstance();
  if (enabled) {
    if (_vfxModel != nullptr && !_addedToRenderer && context != nullptr) {
      context->addModel(_vfxModel);
      _addedToRenderer = true;
    }
  } else if (_addedToRenderer) {
    if (context != nullptr && _vfxModel != nullptr) context->removeModel(_vfxModel);
    // Cleared even when the context is already gone, so that a later enable adds the model again.
    _addedToRenderer = false;
  }
}

void VfxSystem::deinitialize() {
  trace("deinitialize");
  releaseAll();
}

// Reached from both deinitialize() and userRelease(), so it may run twice; each step clears its
// flag, list or pointer and the second run finds nothing left to do.
void VfxSystem::releaseAll() {
  // Gives the visual context back if the system is torn down between update() and finishUpdate().
  if (_tookVisualContext) {
    _tookVisualContext = false;
    if (Render::kwRenderContext* context = Render::kwRenderContext::findInstance()) context->releaseVisualContext();
  }
  if (_addedToRenderer && _vfxModel != nullptr) {
    if (Render::kwRenderContext* context = Render::kwRenderContext::findInstance()) context->removeModel(_vfxModel);
  }
  _addedToRenderer = false;
  // Gives up the list's own references; an object that a script still holds lives on through the
  // script's reference.
  for (VfxSpawnedEffectDotNetHandle* handle : _scriptHandles) handle->release();
  _scriptHandles.clear();
  Core::kwObjectReleaseAndClear(_vfxModel);
  Core::kwObjectReleaseAndClear(_manager);
}

void VfxSystem::userRelease() {
  // The system's resources go before the base class releases the object itself.
  releaseAll();
  GameSystem::userRelease();
}

void VfxSystem::update(float step, ELiveEditState state) {
  GameSystem::update(step, state);
  if (_manager == nullptr) return;
  Render::kwRenderContext* context = Render::kwRenderContext::findInstance();
  Render::kwRenderCamera* camera = nullptr;
  if (context != nullptr) {
    // The camera named after the render class is preferred, with "main" as the fallback.
    camera = context->getCamera(_renderClass.c_str());
    if (camera == nullptr) camera = context->getCamera("main");
  }
  if (camera != nullptr) {
    _manager->setCamera(camera->_viewMatrix, camera->_projectionMatrix);
  } else if (context != nullptr && !_reportedNoCamera) {
    // The manager keeps the camera it had (nothing is in view until one is
    // found); said once.
    _reportedNoCamera = true;
    Core::kwReportError("Effects: %s follows no camera (neither \"%s\" nor \"main\")", _name.c_str(),
                        _renderClass.c_str());
  }
  // Without a draw thread the device is this thread's only while a frame
  // is drawn: the batches' dynamic buffers are made (in the update) and
  // closed (at its end) with the visual context taken.
  if (context != nullptr && !context->_multithreaded && !_tookVisualContext) {
    // Paired with the release in finishUpdate(). The flag prevents a second take if update() runs
    // again before that.
    context->takeVisualContext();
    _tookVisualContext = true;
  }
  // What was refused since the last frame (spawns) counts for this one.
  _outOfMemoryBeforeUpdate = _manager->_outOfMemory;
  // In edit mode the manager still updates, with a step of zero, so the effects' time does not
  // advance.
  _manager->update(state == LES_Edit ? 0.0f : step);
}

void VfxSystem::finishUpdate() {
  trace("finishUpdate");
  if (_manager == nullptr) return;
  // The manager finishes while the visual context is still held; only then is the context given
  // back.
  _manager->finishUpdate();
  if (_tookVisualContext) {
    _tookVisualContext = false;
    if (Render::kwRenderContext* context = Render::kwRenderContext::findInstance()) context->releaseVisualContext();
  }
  // The manager reported the first failure of each budget count.
  _outOfMemoryLastFrame = _outOfMemoryBeforeUpdate || _manager->_outOfMemory;
  _outOfMemoryBeforeUpdate = false;
  countSpawned();  // the sub-effects its batches started too
}

// Without a manager the wind is dropped, not remembered, so it has to be set after initialization.
void VfxSystem::setWind(const Math::kwVec3f& wind) {
  if (_manager != nullptr) _manager->_wind = wind;
}

Math::kwVec3f VfxSystem::getWind() const {
  return _manager != nullptr ? _manager->_wind : Math::kwVec3f(0.0f, 0.0f, 0.0f);
}

int VfxSystem::getSpawnedCount() const {
  return _manager != nullptr && _manager->_effects != nullptr ? _manager->_effects->getCount() : 0;
}

// Tests the spawned effect's type as well, so a handle to an effect's data does not count as live.
bool VfxSystem::isLive(const Core::kwHandle& handle) {
  Core::kwObject* object = handle.getObject();
  return object != nullptr && object->isOfType(Vfx::kwVfxSpawnedEffect::getClassMetaSafe());
}

// Reuses a free object before making a new one. Null means that all are held or that none could be
// made.
VfxSpawnedEffectDotNetHandle* VfxSystem::takeScriptHandle() {
  for (VfxSpawnedEffectDotNetHandle* handle : _scriptHandles) {
    // A count of one means that only the list's reference is left, so no script can see the object
    // being reused.
    if (handle->getRefCount() == 1) {
      // Empties the old engine handle, so the new holder does not start with the previous effect.
      handle->_handle.release();
      return handle;
    }
  }
  if (static_cast<int>(_scriptHandles.size()) >= kScriptHandles) {
    if (!_reportedHandlesHeld) {
      _reportedHandlesHeld = true;
      const char* name = _name.c_str();
      Core::kwReportWarning("Effects: scripts hold all %d effect handles of '%s'; its script spawns give null until "
                            "one is let go (reported once)",
                            kScriptHandles, name != nullptr ? name : "");
    }
    return nullptr;
  }
  // Made in the default pool: a script may keep its handle after the level
  // (and its memory) is gone.
  VfxSpawnedEffectDotNetHandle* handle = VfxSpawnedEffectDotNetHandle::instantiateFromPool(nullptr);
  // The list keeps the reference from creation, which is the one that the free test above counts.
  if (handle != nullptr) _scriptHandles.push_back(handle);
  return handle;
}

// Makes a bolt bound to the entity and already placed. It uses _manager unchecked, so the caller
// tests that first, as spawnAttached() does.
Vfx::kwVfxBolt* VfxSystem::entityBolt(Entity* entity, const Math::kwMatrix44f& offset, bool useEntityScale) {
  Core::kwObjectHandleManager* handles = Core::kwObjectHandleManager::findInstance();
  if (handles == nullptr || entity == nullptr) return nullptr;
  Vfx::kwVfxBolt* made = _manager->createBolt(nullptr, VfxEntityBolt::getClassMetaSafe());
  // A bolt of another class is returned as it is, without entity or offset, since the cast below
  // would not hold for it.
  if (made == nullptr || !made->isOfType(VfxEntityBolt::getClassMetaSafe())) return made;
  auto* bolt = static_cast<VfxEntityBolt*>(made);
  handles->getHandleForObject(bolt->_entity, entity);
  // If the lookup gave no handle that leads back to this entity, one is registered at runtime; the
  // bolt needs it to find the entity at each update.
  if (bolt->_entity.getObject() != entity) handles->addRuntime(bolt->_entity, entity);
  bolt->_transform = offset;
  bolt->_useEntityScale = useEntityScale;
  // Places the bolt now, so the effect starts at the entity rather than at the bolt's earlier
  // matrix.
  bolt->update(_manager);
  return bolt;
}

Core::kwHandle VfxSystem::spawnAttached(const Core::kwHandle& effect, Entity* entity, const Math::kwMatrix44f& offset,
                                        bool useEntityScale, Entity* secondEntity,
                                        const Math::kwMatrix44f& secondOffset, bool secondUseEntityScale) {
  Core::kwHandle out;
  Vfx::kwVfxEffect* data = effectOf(effect);
  if (_manager == nullptr || data == nullptr || entity == nullptr) return out;
  Vfx::kwVfxBolt* first = entityBolt(entity, offset, useEntityScale);
  if (first == nullptr) return out;
  // The second bolt is optional: without a second entity, or when its bolt cannot be made, the
  // effect is spawned with the first alone.
  Vfx::kwVfxBolt* second = secondEntity != nullptr ? entityBolt(secondEntity, secondOffset, secondUseEntityScale) : nullptr;
  _manager->spawnEffect(out, data, first, second, _spawnFlags);
  // Counted at once, so the total is current before the frame ends.
  countSpawned();
  trace("spawnAttached");
  return out;
}

Core::kwHandle VfxSystem::spawnAt(const Core::kwHandle& effect, const Math::kwVec3f& position,
                                  const Math::kwVec3f& angles, float scale) {
  Core::kwHandle out;
  Vfx::kwVfxEffect* data = effectOf(effect);
  if (_manager == nullptr || data == nullptr) return out;
  _manager->spawnEffectAt(out, data, placementOf(position, angles, scale), _spawnFlags);
  countSpawned();
  return out;
}

Core::kwHandle VfxSystem::spawnBetween(const Core::kwHandle& effect, const Math::kwVec3f& position,
                                       const Math::kwVec3f& angles, float scale, const Math::kwVec3f& secondPosition,
                                       const Math::kwVec3f& secondAngles, float secondScale) {
  Core::kwHandle out;
  Vfx::kwVfxEffect* data = effectOf(effect);
  if (_manager == nullptr || data == nullptr) return out;
  // Kept in a named variable because the call takes the second placement by address.
  const Math::kwMatrix44f second = placementOf(secondPosition, secondAngles, secondScale);
  _manager->spawnEffectBetween(out, data, placementOf(position, angles, scale), &second, _spawnFlags);
  countSpawned();
  return out;
}

Core::kwHandle VfxSystem::spawnAtMatrix(const Core::kwHandle& effect, const Math::kwMatrix44f& matrix, uint16_t mask) {
  Core::kwHandle out;
  Vfx::kwVfxEffect* data = effectOf(effect);
  if (_manager == nullptr || data == nullptr) return out;
  Vfx::kwVfxBolt* first = _manager->createBolt(nullptr, nullptr);
  if (first == nullptr) return out;
  first->setMatrix(matrix);
  // The second bolt is made from the first, so effects that use two bolts get both from the one
  // matrix.
  Vfx::kwVfxBolt* second = _manager->createOffsetBolt(nullptr, first, Vfx::kwVfxBolt::getClassMetaSafe());
  _manager->spawnEffect(out, data, first, second, mask);
  countSpawned();
  return out;
}

// A handle whose effect has already ended is ignored, so killing twice does no harm. The hard flag
// reaches the manager as 1, a normal kill as 0.
void VfxSystem::killEffect(const Core::kwHandle& handle, bool hard) {
  if (_manager == nullptr || !isLive(handle)) return;
  _manager->killSpawnedEffect(handle, hard ? 1 : 0);
}

void VfxSystem::releaseEffectsOfDirectory(Core::kwObjectDirectory* directory) {
  trace("releaseEffectsOfDirectory");
  if (_manager != nullptr && directory != nullptr) _manager->releaseEffectsOfDirectory(directory);
}

void VfxSystem::reportPoolSizes() {
  if (_manager != nullptr) _manager->reportPoolSizes();
}

void VfxSystem::selectEffect(const char* effectName, const char* primitiveName) {
  if (_manager != nullptr) _manager->selectEffect(effectName, primitiveName);
}

void VfxSystem::setVisualizeDebugSetting(const char* text) {
  if (_manager != nullptr) _manager->setDebugVisualizationLevel(text);
}

void VfxSystem::setDebugBoltOffset(const char* text) {
  if (_manager != nullptr) _manager->setDebugBoltOffset(text);
}

Core::kwObject* VfxSystem::findEffectByName(const char* name) {
  if (name == nullptr) return nullptr;
  Core::kwObjectHandleManager* handles = Core::kwObjectHandleManager::findInstance();
  if (handles == nullptr) return nullptr;
  // Splits at the first dot: "Fx.Spark" looks for Spark in Fx, "A.B.C" for "B.C" in A, and a plain
  // "Spark" uses the same word for both parts.
  const char* dot = std::strchr(name, '.');
  const std::string space = dot != nullptr ? std::string(name, static_cast<size_t>(dot - name)) : std::string(name);
  const std::string local = dot != nullptr ? std::string(dot + 1) : std::string(name);
  Core::kwObject* object =
      handles->find(Core::kwHandleName(Core::kwName(space.c_str()), Core::kwName(local.c_str())));
  // The result carries a reference of its own, which the caller has to release.
  Core::kwObjectAddRef(object);
  return object;
}
