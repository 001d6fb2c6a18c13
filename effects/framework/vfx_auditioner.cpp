/*
 * Puts effects into the running game for inspection and takes them away again, driven by calls
 * that carry nothing but texts. A named meta function reaches a small adapter, which checks the
 * object's type and forwards to the method. spawnEffect turns the name into a handle, picks a
 * level and a place, and appends the new handle to _spawnedEffects; the two destroy methods work
 * from the end of that list. The remaining methods hand their text unchanged to each world effect
 * system, disabled levels included.
 */
#include "effects/framework/vfx_auditioner.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/object/handles/object_handle_manager.h"
#include "effects/framework/vfx_system.h"
#include "effects/vfx/vfx_effect.h"
#include "effects/vfx/vfx_manager.h"
#include "framework/entity/entity.h"
#include "framework/entity_list/entity_list.h"
#include "framework/game/game.h"
#include "framework/level/level.h"
#include "framework/level/sub_level.h"

namespace {

// The method is a template argument, so each instantiation has an address of its own to put in the
// table below. An object of another type, or null, fails the dynamic_cast and the call does
// nothing.
template <void (VfxAuditioner::*Method)(const char*, const char*)>
void twoTexts(Core::kwObject* self, const char* a, const char* b) {
  if (auto* auditioner = dynamic_cast<VfxAuditioner*>(self)) (auditioner->*Method)(a, b);
}
template <void (VfxAuditioner::*Method)(const char*)>
void oneText(Core::kwObject* self, const char* a) {
  if (auto* auditioner = dynamic_cast<VfxAuditioner*>(self)) (auditioner->*Method)(a);
}
template <void (VfxAuditioner::*Method)()>
void noText(Core::kwObject* self) {
  if (auto* auditioner = dynamic_cast<VfxAuditioner*>(self)) (auditioner->*Method)();
}

void addVfxAuditionerFunctions(Core::kwMetaObject* meta) {
  // A row sets only its first word, the adapter's address; the other three are zero. The cast
  // drops the signature, so an adapter must take as many texts as its method does.
  static const uintptr_t records[][4] = {
      {reinterpret_cast<uintptr_t>(&twoTexts<&VfxAuditioner::spawnEffect>)},
      {reinterpret_cast<uintptr_t>(&noText<&VfxAuditioner::destroySpawnedEffect>)},
      {reinterpret_cast<uintptr_t>(&noText<&VfxAuditioner::destroyAllSpawnedEffects>)},
      {reinterpret_cast<uintptr_t>(&twoTexts<&VfxAuditioner::selectEffect>)},
      {reinterpret_cast<uintptr_t>(&oneText<&VfxAuditioner::setVisualizeDebugSetting>)},
      {reinterpret_cast<uintptr_t>(&oneText<&VfxAuditioner::setDebugBoltOffset>)}};
  // Parallel to records: names[3], selectEffect, belongs to records[3]. The closing null has no
  // row there, so a new function goes before it, at the same index in both tables.
  static const char* const names[] = {"spawnEffect",       "destroySpawnedEffect",     "destroyAllSpawnedEffects",
                                      "selectEffect",      "setVisualizeDebugSetting", "setDebugBoltOffset",
                                      nullptr};
  meta->addMetaFunctions(records, names);
}

// The world effect system of every level of the game that has one.
template <class F>
void forEachWorld(F f) {
  Game* game = Game::findInstance();
  for (int i = 0; game != nullptr && game->_levels != nullptr && i < game->_levels->getCount(); ++i) {
    Level* level = game->_levels->getAt(i);
    // Callbacks may use _vfxWorld without a test of their own, but must look at _enabled
    // themselves.
    if (level != nullptr && level->_vfxWorld != nullptr) f(level);
  }
}

// The sum of the positions of the level's "Player" entities and their count.
int players(Level* level, Math::kwVec3f& sum) {
  // Adds to sum without clearing it, so the caller has to pass it in as zero.
  int count = 0;
  for (int i = 0; level->_subLevelList != nullptr && i < level->_subLevelList->getCount(); ++i) {
    SubLevel* sub = level->_subLevelList->getAt(i);
    if (sub == nullptr) continue;
    EntityList* tagged = sub->findEntitiesWithTag("Player");
    for (int j = 0; tagged != nullptr && j < tagged->getCount(); ++j) {
      Entity* e = tagged->getAt(j);
      if (e == nullptr) continue;
      const Math::kwVec3f p = e->getPosition(TES_WORLD);
      sum = Math::kwVec3f(sum.x + p.x, sum.y + p.y, sum.z + p.z);
      ++count;
    }
    // The lookup may return the sub-level's own list, which must stay, or a separate one that is
    // released here once the loop is done with it.
    if (tagged != nullptr && !sub->isOwnTagList(tagged)) Core::kwObjectRelease(tagged);
  }
  return count;
}

}  // namespace

KW_REGISTER_CLASS(VfxAuditioner, KW_FIELDS_VfxAuditioner, Core::kwClassStep{&addVfxAuditionerFunctions})

void VfxAuditioner::spawnEffect(const char* effectName, const char* layers) {
  Core::kwObjectHandleManager* handles = Core::kwObjectHandleManager::findInstance();
  if (handles == nullptr || effectName == nullptr) return;
  // The first dot splits the text: "fx.fire.big" gives the namespace "fx" and the name "fire.big".
  const char* dot = std::strchr(effectName, '.');
  const std::string space = dot != nullptr ? std::string(effectName, static_cast<size_t>(dot - effectName)) : "";
  const std::string name = dot != nullptr ? std::string(dot + 1) : std::string(effectName);
  Core::kwObject* object = handles->find(Core::kwHandleName(Core::kwName(space.c_str()), Core::kwName(name.c_str())));
  Core::kwHandle effect;
  // An object of another type leaves the handle empty; the spawn below still goes ahead with it.
  if (object != nullptr && object->isOfType(Vfx::kwVfxEffect::getClassMetaSafe())) {
    handles->getHandleForObject(effect, object);
  }
  int mask = 0;
  // Text that holds no number, such as "abc" or "", gives mask 0.
  if (layers == nullptr || std::sscanf(layers, " %d ", &mask) != 1) mask = 0;
  Level* chosen = nullptr;
  Math::kwMatrix44f place;
  place.makeIdentity();
  bool placed = false;
  forEachWorld([&](Level* level) {
    // The walk can't be stopped early, so placed turns the later levels away. Until a level with
    // players turns up, each enabled level replaces the one chosen before, with place still the
    // identity.
    if (placed || !level->_enabled) return;
    chosen = level;
    Math::kwVec3f sum(0.0f, 0.0f, 0.0f);
    const int count = players(level, sum);
    if (count == 0) return;
    // The average position: players at x = 2 and x = 6 sum to 8, times 0.5 gives 4. The return
    // above keeps the count from being zero.
    const float f = 1.0f / static_cast<float>(count);
    place.makeTranslation(Math::kwVec3f(sum.x * f, sum.y * f, sum.z * f));
    placed = true;
  });
  if (chosen == nullptr || _spawnedEffects == nullptr) return;
  _spawnedEffects->append(chosen->_vfxWorld->spawnAtMatrix(effect, place, static_cast<uint16_t>(mask)));
}

void VfxAuditioner::destroySpawnedEffect() {
  if (_spawnedEffects == nullptr || _spawnedEffects->getCount() == 0) return;
  const int last = _spawnedEffects->getCount() - 1;
  const Core::kwHandle handle = _spawnedEffects->getData()[last];
  Core::kwObject* object = handle.getObject();
  // The list holds handles, so the effect may be gone by now; its entry is dropped below all the
  // same.
  if (object != nullptr && object->isOfType(Vfx::kwVfxSpawnedEffect::getClassMetaSafe())) {
    static_cast<Vfx::kwVfxSpawnedEffect*>(object)->_flagStorage =
        static_cast<int8_t>(static_cast<Vfx::kwVfxSpawnedEffect*>(object)->_flagStorage | Vfx::kVfxSoftKilled);
  }
  _spawnedEffects->remove(last);
}

void VfxAuditioner::destroyAllSpawnedEffects() {
  if (_spawnedEffects == nullptr) return;
  for (int i = _spawnedEffects->getCount() - 1; i >= 0; --i) {
    Core::kwObject* object = _spawnedEffects->getData()[i].getObject();
    if (object != nullptr && object->isOfType(Vfx::kwVfxSpawnedEffect::getClassMetaSafe())) {
      auto* spawned = static_cast<Vfx::kwVfxSpawnedEffect*>(object);
      // The flag is or-ed in, which keeps the effect's other flags.
      spawned->_flagStorage = static_cast<int8_t>(spawned->_flagStorage | Vfx::kVfxHardKilled);
    }
  }
  _spawnedEffects->setCount(0);
}

void VfxAuditioner::selectEffect(const char* effectName, const char* primitiveName) {
  forEachWorld([&](Level* level) { level->_vfxWorld->selectEffect(effectName, primitiveName); });
}

void VfxAuditioner::setVisualizeDebugSetting(const char* text) {
  forEachWorld([&](Level* level) { level->_vfxWorld->setVisualizeDebugSetting(text); });
}

void VfxAuditioner::setDebugBoltOffset(const char* text) {
  forEachWorld([&](Level* level) { level->_vfxWorld->setDebugBoltOffset(text); });
}
