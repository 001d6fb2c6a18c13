/*
 * Lets scripts spawn, kill and query effects through the natives of VfxSystem. A spawn native
 * reads the system and the effect name with spawnCallOf, then its own slots, and returns a null
 * object when something it requires is missing. Otherwise spawnInto takes a handle object from the
 * system, stores the spawned effect in it and returns it to the script. The script later passes
 * that object back to kill, hardKill or isAlive, which read its _handle.
 */
#include "effects/framework/vfx_bindings.h"

#include "core/object/containers/element_pool.h"
#include "core/object/handles/object_handle_manager.h"
#include "effects/framework/vfx_system.h"
#include "effects/vfx/vfx_runtime_objects.h"
#include "framework/bindings/native_arguments.h"
#include "framework/entity/entity.h"
#include "script/bindings/binding_support.h"

using namespace FrameworkNatives;
using DotNet::NativeEntry;

// Registers no fields of its own; _handle is filled in by spawnInto.
KW_REGISTER_CLASS(VfxSpawnedEffectDotNetHandle, KW_NO_FIELDS, KW_BINDING_META)

namespace {

VfxSystem* systemOf(DotNetMethodCall* call) { return thisOf<VfxSystem>(call); }

// The effect named by the string in slot i, as a handle (empty when
// nothing of that name is registered).
Core::kwHandle effectNamed(DotNetMethodCall* call, int i) {
  Core::kwHandle handle;
  Core::kwObject* effect = VfxSystem::findEffectByName(textOf(call, i));
  // Nothing was found, so there is no reference to release either.
  if (effect == nullptr) return handle;
  if (Core::kwObjectHandleManager* handles = Core::kwObjectHandleManager::findInstance()) {
    handles->getHandleForObject(handle, effect);
    // The manager may not know this effect yet, in which case the handle doesn't lead back to it.
    // Registering it at run time makes the handle resolve, which hasEffect depends on.
    if (handle.getObject() != effect) handles->addRuntime(handle, effect);
  }
  // Gives back the reference that findEffectByName returned. It comes last because the steps above
  // still use the object.
  Core::kwObjectRelease(effect);
  return handle;
}

// The matrix in slot i; a null matrix reads as the identity.
Math::kwMatrix44f offsetOf(DotNetMethodCall* call, int i) {
  Math::kwMatrix44f m;
  if (!matrixOf(call, i, m)) m.makeIdentity();
  return m;
}

Math::kwMatrix44f identity() {
  Math::kwMatrix44f m;
  m.makeIdentity();
  return m;
}

// A handle object of the system's pool holding the spawned effect (null
// when the pool gives none: then nothing is spawned).
template <class Spawn>
int spawnInto(DotNetData* result, VfxSystem* system, Spawn spawn) {
  // Taken before the effect is spawned: with no object to carry the handle, the script would have
  // no way to kill the effect. The callable therefore runs once or not at all, and always before
  // this function returns, so the natives can capture their locals by reference.
  VfxSpawnedEffectDotNetHandle* object = system->takeScriptHandle();
  if (object == nullptr) return returnObject(result, nullptr);
  object->_handle = spawn();
  return returnObject(result, object);
}

VfxSpawnedEffectDotNetHandle* handleObjectOf(DotNetMethodCall* call, int i) {
  return objectOf<VfxSpawnedEffectDotNetHandle>(call, i);
}

// What every spawn native reads first: the system (slot 0) and the effect
// named in slot 1. False without a system.
struct SpawnCall {
  VfxSystem* system = nullptr;
  Core::kwHandle effect;
  // Tells whether the name led to an effect; spawnCallOf returns true for an unknown name as well.
  bool hasEffect() const { return effect.getObject() != nullptr; }
};
// Has to run before hasEffect is asked, since it fills out. The natives rely on the left-to-right
// order of || for that.
bool spawnCallOf(DotNetMethodCall* call, SpawnCall& out) {
  out.system = systemOf(call);
  if (out.system == nullptr) return false;
  out.effect = effectNamed(call, 1);
  return true;
}

// A place: the position in slot i and the angles in slot i + 1.
bool placeOf(DotNetMethodCall* call, int i, Math::kwVec3f& at, Math::kwVec3f& angles) {
  // Uses two slots, so placeOf(call, 2, ...) reads slots 2 and 3 and the next argument is in slot
  // 4. False if either vector can't be read; the outputs are then not to be used.
  return vector3Of(call, i, at) && vector3Of(call, i + 1, angles);
}

// Each entry sees call, with its arguments in numbered slots, and result, which takes the return
// value. Slot 0 is the system throughout, and the spawn forms are told apart by the digit in their
// name.
constexpr NativeEntry kVfxSystemEntries[] = {
    KW_NATIVE("reportPoolSizes", {
      if (VfxSystem* s = systemOf(call)) s->reportPoolSizes();
      return returnNone();
    }),
    KW_NATIVE("spawn", {
      SpawnCall c;
      Entity* entity = objectOf<Entity>(call, 2);
      if (!spawnCallOf(call, c) || !c.hasEffect() || entity == nullptr) return returnObject(result, nullptr);
      return spawnInto(result, c.system, [&] {
        // One entity, no second: null stands in its place, and the identity and false after it are
        // fillers.
        return c.system->spawnAttached(c.effect, entity, identity(), false, nullptr, identity(), false);
      });
    }),
    KW_NATIVE("spawn1", {
      SpawnCall c;
      Entity* entity = objectOf<Entity>(call, 2);
      if (!spawnCallOf(call, c) || !c.hasEffect() || entity == nullptr) return returnObject(result, nullptr);
      const Math::kwMatrix44f offset = offsetOf(call, 3);
      const bool scale = boolOf(call, 4);
      return spawnInto(result, c.system, [&] {
        // A null matrix in slot 3 means no offset here, because offsetOf replaces it with the
        // identity.
        return c.system->spawnAttached(c.effect, entity, offset, scale, nullptr, identity(), false);
      });
    }),
    KW_NATIVE("spawn2", {
      SpawnCall c;
      Entity* entity = objectOf<Entity>(call, 2);
      Entity* second = objectOf<Entity>(call, 3);
      if (!spawnCallOf(call, c) || entity == nullptr || second == nullptr) return returnObject(result, nullptr);
      return spawnInto(result, c.system, [&] {
        // Stretches between two entities, both of them required, each without an offset or scale
        // flag.
        return c.system->spawnAttached(c.effect, entity, identity(), false, second, identity(), false);
      });
    }),
    KW_NATIVE("spawn3", {
      SpawnCall c;
      Entity* entity = objectOf<Entity>(call, 2);
      Math::kwMatrix44f offset, secondOffset;
      const bool hasOffset = matrixOf(call, 3, offset);
      Entity* second = objectOf<Entity>(call, 5);
      const bool hasSecondOffset = matrixOf(call, 6, secondOffset);
      if (!spawnCallOf(call, c) || entity == nullptr || !hasOffset || second == nullptr || !hasSecondOffset) {
        // Both matrices must be present: unlike in spawn1, a null one refuses the spawn instead of
        // reading as the identity.
        return returnObject(result, nullptr);
      }
      const bool scale = boolOf(call, 4);
      const bool secondScale = boolOf(call, 7);
      return spawnInto(result, c.system, [&] {
        // Slots 2 to 4 hold the entity, offset and scale flag of the first end, slots 5 to 7 the
        // same for the second.
        return c.system->spawnAttached(c.effect, entity, offset, scale, second, secondOffset, secondScale);
      });
    }),
    KW_NATIVE("spawn4", {
      SpawnCall c;
      Math::kwVec3f at, angles;
      if (!spawnCallOf(call, c) || !c.hasEffect() || !placeOf(call, 2, at, angles)) {
        // The position is in slot 2 and the angles in slot 3; the scale is fixed at 1.
        return returnObject(result, nullptr);
      }
      return spawnInto(result, c.system, [&] { return c.system->spawnAt(c.effect, at, angles, 1.0f); });
    }),
    KW_NATIVE("spawn5", {
      SpawnCall c;
      Math::kwVec3f at, angles;
      if (!spawnCallOf(call, c) || !c.hasEffect() || !placeOf(call, 2, at, angles)) {
        return returnObject(result, nullptr);
      }
      const float scale = floatOf(call, 4);
      return spawnInto(result, c.system, [&] { return c.system->spawnAt(c.effect, at, angles, scale); });
    }),
    KW_NATIVE("spawn6", {
      SpawnCall c;
      Math::kwVec3f at, angles, at2, angles2;
      if (!spawnCallOf(call, c) || !c.hasEffect() || !placeOf(call, 2, at, angles) ||
          !placeOf(call, 4, at2, angles2)) {
        // With no scales in between, the second place follows directly in slots 4 and 5.
        return returnObject(result, nullptr);
      }
      return spawnInto(result, c.system,
                       [&] { return c.system->spawnBetween(c.effect, at, angles, 1.0f, at2, angles2, 1.0f); });
    }),
    KW_NATIVE("spawn7", {
      SpawnCall c;
      Math::kwVec3f at, angles, at2, angles2;
      if (!spawnCallOf(call, c) || !c.hasEffect() || !placeOf(call, 2, at, angles) ||
          !placeOf(call, 5, at2, angles2)) {
        // The second place starts at slot 5, not 4, because each end is followed by its own scale:
        // 2, 3 and 4, then 5, 6 and 7.
        return returnObject(result, nullptr);
      }
      const float scale = floatOf(call, 4);
      const float scale2 = floatOf(call, 7);
      return spawnInto(result, c.system,
                       [&] { return c.system->spawnBetween(c.effect, at, angles, scale, at2, angles2, scale2); });
    }),
    KW_NATIVE("kill", {
      VfxSystem* s = systemOf(call);
      if (VfxSpawnedEffectDotNetHandle* h = handleObjectOf(call, 1); s != nullptr && h != nullptr) {
        // The flag is the only difference from hardKill, which passes true. A null handle object
        // or a missing system makes both do nothing.
        s->killEffect(h->_handle, false);
      }
      return returnNone();
    }),
    KW_NATIVE("hardKill", {
      VfxSystem* s = systemOf(call);
      if (VfxSpawnedEffectDotNetHandle* h = handleObjectOf(call, 1); s != nullptr && h != nullptr) {
        s->killEffect(h->_handle, true);
      }
      return returnNone();
    }),
    KW_NATIVE("isAlive", {
      VfxSystem* s = systemOf(call);
      VfxSpawnedEffectDotNetHandle* h = handleObjectOf(call, 1);
      return returnBool(result, s != nullptr && h != nullptr && VfxSystem::isLive(h->_handle));
    }),
};

}  // namespace

// Publishes the entries under the class name "VfxSystem"; a native missing from the array above is
// not part of this table.
KW_BINDING_NATIVE_TABLE(kVfxSystemNatives, "VfxSystem", kVfxSystemEntries);
