/*
 * Starts, stops and watches the effects of a component's items. Setup finds each item's loaded
 * directory; start and enabling spawn the items that have no start message; a message runs kill
 * over the list and then spawn. Both take the message's class, null standing for a call by the
 * component itself. Each item keeps a handle to the instance started last and one to the instance
 * killed last, and the queries answer from these and _spawned.
 */
#include "components/effect/effect_component.h"

#include <mutex>
#include <set>
#include <string>

#include "core/io/file_path.h"
#include "core/io/objects/object_directory.h"
#include "core/object/handles/object_handle_manager.h"
#include "core/runtime/text/report.h"
#include "effects/vfx/vfx_effect.h"
#include "framework/entity/entity.h"
#include "framework/level/level.h"
#include "framework/systems/data_loading.h"
#include "effects/framework/vfx_system.h"
#include "math/matrix44.h"

namespace {

void anyMessageFunction(Core::kwObject* self, Core::kwObject* message) {
  static_cast<EffectComponent*>(self)->onAnyMessage(message);
}

void addEffectFunctions(Core::kwMetaObject* meta) {
  static const uintptr_t records[][4] = {{reinterpret_cast<uintptr_t>(&anyMessageFunction)}};
  static const char* const names[] = {"onAnyMessage", nullptr};
  meta->addMetaFunctions(records, names);
}

// The handle of an object (made at run time when it has none).
Core::kwHandle handleOf(Core::kwObject* object) {
  Core::kwHandle handle;
  Core::kwObjectHandleManager* manager = Core::kwObjectHandleManager::findInstance();
  if (object == nullptr || manager == nullptr) return handle;
  manager->getHandleForObject(handle, object);
  // A handle counts only when it resolves back to this very object; otherwise a runtime one is
  // registered for it.
  if (handle.getObject() != object) manager->addRuntime(handle, object);
  return handle;
}

}  // namespace

KW_REGISTER_CLASS(EffectComponentItem, KW_FIELDS_EffectComponentItem)
KW_REGISTER_CLASS(EffectComponentItemList, KW_NO_FIELDS, Core::kwHolds<EffectComponentItem>{})
KW_REGISTER_CLASS(EffectComponent, KW_FIELDS_EffectComponent, Core::kwClassStep{&addEffectFunctions})

// ---- Items ----

void EffectComponentItem::userRelease() {
  // Comes before the handles are released, since the kill needs _spawnedEffect to name the
  // instance and _component to reach the level. A null _component means the item is not spawned.
  if (_component != nullptr) kill(nullptr, _component);
  Core::kwObjectReleaseAndClear(_objectDirectory);
  _spawnedEffect.release();
  _killedEffect.release();
  Core::kwObject::userRelease();
}

void EffectComponentItem::markDirty(Core::kwObject* object) {
  if (auto* item = dynamic_cast<EffectComponentItem*>(object)) item->_dirty = true;
}

void EffectComponentItem::loadEffect() {
  Core::kwObjectReleaseAndClear(_objectDirectory);
  if (_effectFileName.isEmpty()) return;
  Core::kwFilePath* path = Core::kwFilePath::instantiate(getMemoryPool());
  if (path == nullptr) return;
  // Both path calls must answer 0 before the look-up is tried. When one does not, the directory
  // stays null without a warning.
  if (path->set(_effectFileName.c_str()) == 0 && path->setExtension("kwz") == 0) {
    _objectDirectory = findObjectDirectory(path->getPath());
    Core::kwObjectAddRef(_objectDirectory);
    if (_objectDirectory == nullptr) warnNotLoaded(path->getPath());
  }
  Core::kwObjectRelease(path);
}

void EffectComponentItem::warnNotLoaded(const char* path) {
  // Said once for each path however many items name it.
  static std::mutex lock;
  static std::set<std::string> said;
  {
    std::lock_guard<std::mutex> hold(lock);
    // insert tells whether the path was new. The lock covers only this test, so the report is made
    // without holding it.
    if (!said.insert(path).second) return;
  }
  Core::kwReportWarning("Effects: the effect '%s' of an effect component is not loaded (a missing file, or one no "
                        "dependency of the level loads): its items play nothing",
                        path);
}

VfxSystem* EffectComponentItem::systemOf(const EffectComponent* component) const {
  Level* level = component != nullptr ? component->getLevel() : nullptr;
  if (level == nullptr) return nullptr;
  return _isScreenEffect ? level->_vfxScreen : level->_vfxWorld;
}

void EffectComponentItem::spawn(const Core::kwMetaObject* message, EffectComponent* component) {
  // Null matches an item with no start message. A class matches only itself, so a subclass of the
  // start message starts nothing.
  if (_spawnMessage != message) return;
  if (component == nullptr || !component->getEnabled()) return;
  if (_objectDirectory == nullptr) return;
  Core::kwObject* effect = _objectDirectory->getObjectByType(Vfx::kwVfxEffect::getClassMetaSafe(), 0);
  if (effect == nullptr) return;
  // The tests above return before the kill, so a spawn that finds no effect leaves the running
  // instance alone. This reference holds the effect through the kill and the start.
  Core::kwObjectAddRef(effect);
  kill(nullptr, component);
  if (VfxSystem* system = systemOf(component)) startEffect(system, effect, component->getEntity());
  _component = component;
  _spawned = true;
  Core::kwObjectRelease(effect);
}

void EffectComponentItem::startEffect(VfxSystem* system, Core::kwObject* effect, Entity* entity) {
  Math::kwMatrix44f local;
  local.makeIdentity();
  constexpr float kRadians = 0.017453292f;
  local.makeRotation(_rotation.x * kRadians, _rotation.y * kRadians, _rotation.z * kRadians);
  // Scaling only the upper 3x3 leaves the offset, written to row 3 afterwards, unscaled. With
  // _scale 2, no rotation and _offset (1, 0, 0), the diagonal is 2 and the translation stays 1.
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) local.m[r][c] *= _scale;
  }
  local.m[3][0] = _offset.x;
  local.m[3][1] = _offset.y;
  local.m[3][2] = _offset.z;
  Math::kwMatrix44f second;
  second.makeIdentity();
  _spawnedEffect = system->spawnAttached(handleOf(effect), entity, local, _useEntityScale, nullptr, second, false);
}

void EffectComponentItem::kill(const Core::kwMetaObject* message, EffectComponent* component) {
  // A message cannot stop an item that has no kill message, since its class never equals null.
  if (message != nullptr && _killMessage != message) return;
  VfxSystem* system = component != nullptr && component->getLevel() != nullptr ? systemOf(component) : nullptr;
  if (system != nullptr) system->killEffect(_spawnedEffect, message == nullptr);
  // A fading instance is still live after the kill. Only one such handle is kept, so an older one
  // still fading is ended at once: if A fades when a message kills B, A is cut off and B is
  // remembered.
  if (VfxSystem::isLive(_spawnedEffect)) {
    if (VfxSystem::isLive(_killedEffect) && system != nullptr) system->killEffect(_killedEffect, true);
    _killedEffect = _spawnedEffect;
  }
  _spawnedEffect.release();
  _component = nullptr;
  _spawned = false;
}

// ---- The component ----

EffectComponentItem* EffectComponent::itemAt(int index) const {
  if (_effects == nullptr || index < 0 || index >= _effects->getCount()) return nullptr;
  return _effects->getAt(index);
}

EffectComponentItem* EffectComponent::firstItem() const {
  for (int i = 0; _effects != nullptr && i < _effects->getCount(); ++i) {
    if (EffectComponentItem* item = _effects->getAt(i)) return item;
  }
  return nullptr;
}

void EffectComponent::onInitialize() {
  for (int i = 0; _effects != nullptr && i < _effects->getCount(); ++i) {
    if (EffectComponentItem* item = _effects->getAt(i)) item->loadEffect();
  }
}

void EffectComponent::onStart() {
  for (int i = 0; _effects != nullptr && i < _effects->getCount(); ++i) {
    if (EffectComponentItem* item = _effects->getAt(i)) item->spawn(nullptr, this);
  }
}

// Enabling after a start does not double the effects, as spawn kills the running instance before
// it starts another.
void EffectComponent::onEnabled() { onStart(); }

void EffectComponent::killEffects() {
  for (int i = 0; _effects != nullptr && i < _effects->getCount(); ++i) {
    if (EffectComponentItem* item = _effects->getAt(i)) item->kill(nullptr, this);
  }
}

void EffectComponent::onDisabled() { killEffects(); }

void EffectComponent::onDeinitialize() {
  killEffects();
  for (int i = 0; _effects != nullptr && i < _effects->getCount(); ++i) {
    if (EffectComponentItem* item = _effects->getAt(i)) {
      item->_component = nullptr;
      Core::kwObjectReleaseAndClear(item->_objectDirectory);
    }
  }
}

void EffectComponent::onAnyMessage(Core::kwObject* message) {
  // A null message gives a null class, which kills every item at once. The kills run before the
  // spawns; otherwise an item whose two messages are one class would lose the instance it had just
  // started.
  const Core::kwMetaObject* m = message != nullptr ? message->getMeta() : nullptr;
  for (int i = 0; _effects != nullptr && i < _effects->getCount(); ++i) {
    if (EffectComponentItem* item = _effects->getAt(i)) item->kill(m, this);
  }
  for (int i = 0; _effects != nullptr && i < _effects->getCount(); ++i) {
    if (EffectComponentItem* item = _effects->getAt(i)) item->spawn(m, this);
  }
}

bool EffectComponent::isActive(int index) const {
  auto live = [](const EffectComponentItem* item) {
    return VfxSystem::isLive(item->_spawnedEffect) || VfxSystem::isLive(item->_killedEffect);
  };
  if (index == -1) {
    for (int i = 0; _effects != nullptr && i < _effects->getCount(); ++i) {
      if (const EffectComponentItem* item = _effects->getAt(i); item != nullptr && live(item)) return true;
    }
    return false;
  }
  const EffectComponentItem* item = itemAt(index);
  return item != nullptr && live(item);
}

bool EffectComponent::isDone(int index) const {
  const EffectComponentItem* item = index == -1 ? firstItem() : itemAt(index);
  // kill clears _spawned, so a stopped item is not done. For -1 the flag is the first item's, but
  // isActive looks at all: with item 0 ended and item 1 playing, isDone(0) is true and isDone(-1)
  // is false.
  if (item == nullptr || !item->_spawned) return false;
  return !isActive(index);
}

bool EffectComponent::isSpawned(int index) const {
  const EffectComponentItem* item = index == -1 ? firstItem() : itemAt(index);
  return item != nullptr && item->_spawned;
}
