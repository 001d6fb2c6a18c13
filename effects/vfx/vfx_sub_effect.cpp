#include <cmath>
#include <cstdint>

#include "core/object/containers/element_pool.h"
#include "effects/vfx/vfx_manager.h"
#include "effects/vfx/vfx_placed_steps.h"
#include "effects/vfx/vfx_primitive_data.h"
#include "effects/vfx/vfx_runtime_objects.h"

// Sub-effects: a child effect per instance on a bolt of its own, chains of
// children and what an instance's death does to its child.
//
// Bolts are counted objects of the manager's bolt pool: whoever keeps one
// holds a reference and gives it up with releaseBolt, which returns the
// bolt to its pool once nothing else holds it. An instance's _childBolt is
// not counted: the child effect holds it, and the instance moves it only
// while the child lives.

namespace Vfx {

using namespace Placed;

namespace {

constexpr const char* kSpawnChild =
    "void Vfx::kwVfxSubEffect::initInstance(Vfx::kwVfxManager *, kwFloat, Vfx::kwVfxPrimitiveInstance *, kwFloat)";

const kwVfxSubEffectData* subEffectData(const kwVfxPrimitive* primitive) {
  const kwVfxPrimitiveData* data = primitive != nullptr ? primitive->_source : nullptr;
  return data != nullptr && data->isOfType(kwVfxSubEffectData::getClassMetaSafe())
             ? static_cast<const kwVfxSubEffectData*>(data)
             : nullptr;
}

kwVfxSpawnedEffect* spawnedOf(const Core::kwHandle& handle) {
  Core::kwObject* object = handle.getObject();
  return object != nullptr && object->isOfType(kwVfxSpawnedEffect::getClassMetaSafe())
             ? static_cast<kwVfxSpawnedEffect*>(object)
             : nullptr;
}

// Drops the caller's reference and gives the bolt back unless it is held
// elsewhere.
void dropBolt(kwVfxManager* manager, kwVfxBolt*& field) {
  kwVfxBolt* bolt = field;
  field = nullptr;
  if (bolt == nullptr) return;
  bolt->release();
  if (manager != nullptr) manager->releaseBolt(bolt);
}

// A new bolt at the matrix, or null.
kwVfxBolt* boltAt(kwVfxManager* manager, kwVfxEffect* effect, const Math::kwMatrix44f& m) {
  kwVfxBolt* bolt = manager->createBolt(effect, nullptr);
  if (bolt != nullptr) bolt->setMatrix(m);
  return bolt;
}

// The run length a draw gives, truncated toward zero (0 for a draw that is
// not a number, the int range's ends beyond it).
int32_t runLength(float value) {
  if (!(value == value)) return 0;
  if (value >= 2147483520.0f) return INT32_MAX;
  if (value <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(value);
}

}  // namespace

int kwVfxSubEffect::activate(kwVfxManager* manager, kwVfxPrimitiveInfo* info, kwVfxPrimitiveData* data) {
  const int result = kwVfxPlacedPrimitive::activate(manager, info, data);
  if (manager != nullptr) resetChain(manager);
  return result;
}

void kwVfxSubEffect::deactivate(kwVfxManager* manager, kwVfxPrimitiveInfo* info) {
  dropBolt(manager, _pairBolt);
  _lastEffect.release();
  _bolt2 = nullptr;
  kwVfxPlacedPrimitive::deactivate(manager, info);
}

void kwVfxSubEffect::setBolts(kwVfxBolt* bolt1, kwVfxBolt* bolt2) {
  kwVfxPlacedPrimitive::setBolts(bolt1, bolt2);
  _bolt2 = bolt2;
}

void kwVfxSubEffect::resetChain(kwVfxManager* manager) {
  _chainLength = 0;
  const kwVfxSubEffectData* data = subEffectData(this);
  const float u = kwVfxFullDraw(manager->_rng);
  _maxChainLength = data != nullptr ? runLength(data->_chainLength._low + u * data->_chainLength._range + 0.5f) : 0;
  _lastEffect.release();
  dropBolt(manager, _pairBolt);
}

kwVfxBolt* kwVfxSubEffect::getSecondBolt(kwVfxManager* manager, kwVfxEffect* effect, kwVfxBolt* b,
                                         const Math::kwMatrix44f& m) {
  const kwVfxSubEffectData* data = subEffectData(this);
  kwVfxBolt* own = spawnBolt();
  kwVfxBolt* second = nullptr;
  switch (data != nullptr ? data->_secondBolt : kBoltNone) {
    case kBolt1Follow:
      second = own;
      break;
    case kBolt1Position:
      if (own != nullptr) second = boltAt(manager, effect, own->_matrix);
      break;
    case kSpawnPosition:
      second = boltAt(manager, effect, m);
      break;
    case kBolt2Follow:
      second = _bolt2;
      break;
    case kBolt2Position:
      if (_bolt2 != nullptr) second = boltAt(manager, effect, _bolt2->_matrix);
      break;
    default:
      break;
  }
  // No bolt to be had: the child runs on the instance's own.
  return second != nullptr ? second : b;
}

void kwVfxSubEffect::initInstance(kwVfxManager* manager, float t, kwVfxPrimitiveInstance* record, float fraction) {
  kwVfxPlacedPrimitive::initInstance(manager, t, record, fraction);
  auto* instance = static_cast<kwVfxSubEffectInstance*>(record);
  const kwVfxSubEffectData* data = subEffectData(this);
  if (data == nullptr || !data->isVisible()) return;
  Core::kwObject* object = data->_effect.getObject();
  if (object == nullptr || !object->isOfType(kwVfxEffect::getClassMetaSafe())) return;
  auto* effect = static_cast<kwVfxEffect*>(object);

  Math::kwMatrix44f m;
  Math::kwVec3f velocity;
  getInstanceTransform(manager, instance, m, velocity);
  instance->_childMatrix = m;
  // Children take spawned-effect records within the budget, also when the
  // pool may grow: an effect among its own descendants ends there.
  if (manager->_spawnedEffectPool == nullptr ||
      manager->_spawnedEffectPool->getAllocatedCount() >= manager->_spawnedEffectPoolCapacity) {
    manager->recordOutOfMemory("_spawnedEffectPoolCapacity", "%s %s", kSpawnChild, "(the budget's spawned effects are in use)");
    return;
  }
  kwVfxBolt* b = manager->createBolt(effect, nullptr);
  if (b == nullptr) return;  // recorded by the manager; the instance lives on without a child
  kwVfxSpawnedEffect* last = spawnedOf(_lastEffect);
  const SubEffectChainMode chain = data->_chain;
  kwVfxBolt* s = nullptr;
  if (chain == kChainHead && _pairBolt != nullptr) {
    s = _pairBolt;
  } else {
    s = getSecondBolt(manager, effect, b, m);
    if (chain == kChainTail && last != nullptr) {
      // The last child's free end moves onto the new bolt.
      kwVfxBolt*& end = last->_bolt1 == _pairBolt ? last->_bolt2 : last->_bolt1;
      kwVfxBolt* given = end;
      Core::kwObjectAddRef(b);
      end = b;
      for (int i = 0; i < last->getCount(); ++i) last->getAt(i)->setBolts(last->_bolt1, last->_bolt2);
      if (given != nullptr) {
        given->release();
        manager->releaseBolt(given);
      }
    }
  }
  b->setMatrix(m);
  instance->_childBolt = b;

  Core::kwHandle h;
  const bool chained = chain != kChainNone && _maxChainLength != 0;
  if (chained && data->_floatingChain && _chainLength == _maxChainLength) {
    // The run's free end: no child; the bolts go back unless held.
    manager->releaseBolt(b);
    if (s != b) manager->releaseBolt(s);
  } else {
    bool reverse = false;
    switch (data->_chainOrientation) {
      case kChainOrientationReverse:
        reverse = true;
        break;
      case kChainOrientationAlternate:
        reverse = (_chainLength & 1) != 0;
        break;
      case kChainOrientationRandom:
        reverse = kwVfxBit12(kwVfxBitDraw(instance->_rng));
        break;
      default:
        break;
    }
    manager->spawnEffect(h, effect, reverse ? s : b, reverse ? b : s, _spawnLayers);
    dropBolt(manager, _pairBolt);
    if (!h.isNull()) {
      Core::kwObjectAddRef(b);
      _pairBolt = b;
    }
  }
  instance->_childEffect = h;
  _lastEffect = h;
  // Counted in 64 bits: a run may be as long as the int range, and the
  // floating end's extra step lies one past it.
  const int64_t length = static_cast<int64_t>(_chainLength) + 1;
  if (chained && length >= static_cast<int64_t>(_maxChainLength) + (data->_floatingChain ? 1 : 0)) {
    resetChain(manager);
  } else {
    _chainLength = length > INT32_MAX ? 0 : static_cast<int32_t>(length);
  }
}

void kwVfxSubEffect::updateInstance(kwVfxManager* manager, Sg::kwProcGeometryHelper* helper,
                                    kwVfxPrimitiveInstance* record) {
  kwVfxPlacedPrimitive::updateInstance(manager, helper, record);
  if (subEffectData(this) == nullptr) return;
  auto* instance = static_cast<kwVfxSubEffectInstance*>(record);
  Math::kwVec3f velocity;
  getInstanceTransform(manager, instance, instance->_childMatrix, velocity);
}

void kwVfxSubEffect::postUpdate(kwVfxManager* manager) {
  if (_instances != nullptr) {
    for (kwVfxPrimitiveInstance* record : *_instances) {
      auto* instance = static_cast<kwVfxSubEffectInstance*>(record);
      if (instance->_childBolt != nullptr && spawnedOf(instance->_childEffect) != nullptr) {
        instance->_childBolt->setMatrix(instance->_childMatrix);
      }
    }
  }
  kwVfxPlacedPrimitive::postUpdate(manager);
}

void kwVfxSubEffect::deactivateInstance(kwVfxManager* manager, kwVfxPrimitiveInstance* record) {
  auto* instance = static_cast<kwVfxSubEffectInstance*>(record);
  const kwVfxSubEffectData* data = subEffectData(this);
  if (spawnedOf(instance->_childEffect) == nullptr || data == nullptr) return;
  switch (data->_childKill) {
    case SubEffectChildKill::kDontKill:
      break;
    case SubEffectChildKill::kHardKill:
      manager->killSpawnedEffect(instance->_childEffect, 1);
      break;
    default:
      manager->killSpawnedEffect(instance->_childEffect, 0);
      break;
  }
}

}  // namespace Vfx
