/*
 * Runs the life of one primitive's instances, from activation through repeated spawn steps to the
 * release of what is still alive. Activation stores the data and obtains a spawn rate and an
 * instance list from the manager. Each spawn step first ages the list and gives the dead back,
 * then asks the rate for a count and creates, initialises and appends that many. The data's meta
 * class selects the instances to create or release, so _source has to outlive them. Random numbers
 * pass from the manager's generator into each new instance and back again, which makes results
 * depend on creation order.
 */
#include <cmath>

#include "effects/vfx/vfx_animated_frame.h"
#include "effects/vfx/vfx_counted_fields.h"
#include "effects/vfx/vfx_curve.h"
#include "effects/vfx/vfx_draws.h"
#include "effects/vfx/vfx_manager.h"
#include "effects/vfx/vfx_primitive_data.h"
#include "effects/vfx/vfx_runtime_objects.h"

// The primitive base: activation, the spawn step (aging, then birth) and
// the common instance life cycle every kind starts from.

namespace Vfx {

namespace {

using Counted::hold;
using Counted::takeOut;

// The generator the next instance starts from: the seed rotated left by
// one bit (a seed of all one bits becomes all ones but the lowest).
Utils::kwRandomState nextInstanceGenerator(const Utils::kwRandomState& from) {
  Utils::kwRandomState next = from;
  const uint32_t seed = from._seed;
  // Rotating all one bits would give the same seed back, hence the separate case. Otherwise the
  // top bit re-enters at the bottom: 0x80000001 becomes 0x00000003.
  next._seed = seed == 0xFFFFFFFFu ? 0xFFFFFFFEu : ((seed << 1) | (seed >> 31));
  return next;
}

// The size of the pointer array spawn keeps on the stack, and so the most instances it requests in
// one call: 2500 are requested as 1024, 1024 and 452.
constexpr int kPrimitiveChunk = 1024;

}  // namespace

Core::kwMetaObject* kwVfxPrimitive::getDataClass() const { return _source != nullptr ? _source->getMeta() : nullptr; }

int kwVfxPrimitive::activate(kwVfxManager* manager, kwVfxPrimitiveInfo* /*info*/, kwVfxPrimitiveData* data) {
  // Stored ahead of the early returns, so an activation that ends with 1 still leaves _source set
  // until deactivate clears it.
  hold(_source, data);
  if (manager == nullptr) return 1;
  if (data != nullptr && data->_spawnRate != nullptr) {
    kwVfxSpawnRate* rate = manager->createSpawnRate(data->_spawnRate);
    if (rate == nullptr) return 1;
    hold(_spawnRate, rate);
  }
  return manager->setListCapacity(_instances, 4);
}

void kwVfxPrimitive::deactivate(kwVfxManager* manager, kwVfxPrimitiveInfo* /*info*/) {
  if (kwVfxSpawnRate* rate = takeOut(_spawnRate)) {
    if (manager != nullptr) manager->releaseSpawnRate(rate);
  }
  // Read before _source is released below, because the class comes from the data and
  // releaseInstance needs it.
  Core::kwMetaObject* dataClass = getDataClass();
  if (_instances != nullptr) {
    for (int i = 0; i < _instances->getCount(); ++i) {
      kwVfxPrimitiveInstance* instance = (*_instances)[i];
      deactivateInstance(manager, instance);
      if (manager != nullptr) manager->releaseInstance(dataClass, instance);
    }
    _instances->setCount(0);
    if (manager != nullptr) {
      manager->setListCapacity(_instances, 0);
    } else {
      _instances->setCapacity(0);
    }
  }
  Core::kwObjectReleaseAndClear(_source);
}

void kwVfxPrimitive::initInstance(kwVfxManager* manager, float /*t*/, kwVfxPrimitiveInstance* instance,
                                  float fraction) {
  const kwVfxPrimitiveData* data = _source;
  Utils::kwRandomState& random = manager->_rng;
  // The span is low plus draw times range: low 2, range 3 and a draw of 0.5 give 3.5.
  const float d = kwVfxFullDraw(random);
  float span = data != nullptr ? data->_instanceLifeSpan._low + d * data->_instanceLifeSpan._range : 1.0f;
  if (std::isnan(span)) span = 0.0f;  // damaged data: the instance lives one step
  // The instance starts with part of the step already lived, capped at its span: fraction 0.75 of
  // a 0.04 step gives an age of 0.03.
  const float lived = fraction * manager->_timeInfo->_delta;
  instance->_life = lived < span ? lived : span;
  instance->_lifeSpan = span;
  if (data != nullptr && data->_animatedFrame != nullptr) {
    initAnimatedFrame(*data->_animatedFrame, random, instance->_animatedFrame);
  }
  if (data != nullptr && data->_animatedFrameMask != nullptr) {
    initAnimatedFrame(*data->_animatedFrameMask, random, instance->_animatedFrameMask);
  }
  // Copied after the draws above; spawn derives the manager's next generator from this copy.
  instance->_rng = random;
  instance->setAdvancePgh(false);
}

void kwVfxPrimitive::updateInstance(kwVfxManager* manager, Sg::kwProcGeometryHelper* /*helper*/,
                                    kwVfxPrimitiveInstance* instance) {
  instance->setAdvancePgh(false);
  const kwVfxPrimitiveData* data = _source;
  if (data == nullptr || (data->_animatedFrame == nullptr && data->_animatedFrameMask == nullptr)) return;
  // The small addend keeps a span of 0 from dividing by zero. The negated test below also turns a
  // NaN into 1.
  float t = instance->_life / (instance->_lifeSpan + 5e-7f);
  if (!(t < 1.0f)) t = 1.0f;
  const float dt = manager->_timeInfo->_delta;
  if (data->_animatedFrame != nullptr) {
    updateAnimatedFrame(*data->_animatedFrame, dt, instance->_animatedFrame, t, instance->_rng);
  }
  if (data->_animatedFrameMask != nullptr) {
    updateAnimatedFrame(*data->_animatedFrameMask, dt, instance->_animatedFrameMask, t, instance->_rng);
  }
}

bool kwVfxPrimitive::hasLiveInstances() const { return _instances != nullptr && _instances->getCount() > 0; }

void kwVfxPrimitive::getInstanceTransform(kwVfxManager* /*manager*/, kwVfxPrimitiveInstance* /*instance*/,
                                          Math::kwMatrix44f& matrix, Math::kwVec3f& velocity) {
  // ageInstances places death effects with this matrix, so a kind that keeps this version gets
  // them at the identity transform.
  matrix.makeIdentity();
  velocity = Math::kwVec3f(0.0f, 0.0f, 0.0f);
}

void kwVfxPrimitive::ageInstances(kwVfxManager* manager, bool allowed) {
  if (_instances == nullptr || _source == nullptr) return;
  const float d = manager->_timeInfo->_delta;
  kwVfxPrimitiveInstanceList& instances = *_instances;
  const int count = instances.getCount();
  // Endless instances wrap instead of dying: age 0.75 plus 0.5 with span 1 gives 0.25. Once
  // allowed is false they take the path below and die out like the others.
  if (_source->infiniteInstanceLifeSpan() && allowed) {
    for (int i = 0; i < count; ++i) {
      kwVfxPrimitiveInstance* instance = instances[i];
      const float span = instance->_lifeSpan;
      // A span that is not positive pins the age to 0, since fmod by zero would give NaN.
      instance->_life = span > 0.0f ? std::fmod(instance->_life + d, span) : 0.0f;
    }
    return;
  }
  Core::kwMetaObject* dataClass = getDataClass();
  kwVfxEffect* deathFx = nullptr;
  if (Core::kwObject* object = _source->_deathFx.getObject()) {
    if (object->isOfType(kwVfxEffect::getClassMetaSafe())) deathFx = static_cast<kwVfxEffect*>(object);
  }
  // The survivors move down in order over the dead.
  int kept = 0;
  for (int i = 0; i < count; ++i) {
    kwVfxPrimitiveInstance* instance = instances[i];
    instance->_life += d;
    if (!(instance->_life >= instance->_lifeSpan)) {
      // kept never exceeds i, so no unread entry is overwritten. With entries 1 and 3 of five
      // dead, 0, 2 and 4 end up in the first three slots.
      instances[kept++] = instance;
      continue;
    }
    if (deathFx != nullptr) {
      Math::kwMatrix44f matrix;
      Math::kwVec3f velocity;
      // The transform is taken while the instance is still active, before it is deactivated and
      // released.
      getInstanceTransform(manager, instance, matrix, velocity);
      Core::kwHandle dropped;
      manager->spawnEffectAt(dropped, deathFx, matrix, 0xFFFF);
    }
    deactivateInstance(manager, instance);
    manager->releaseInstance(dataClass, instance);
  }
  instances.setCount(kept);
}

void kwVfxPrimitive::spawn(kwVfxManager* manager, float t, bool allowed) {
  // Ageing comes before any early return, so instances keep dying when spawning is barred or t is
  // outside 0 to 1. It also lowers the count used below.
  ageInstances(manager, allowed);
  if (_spawnRate == nullptr || !allowed || !(t >= 0.0f && t < 1.0f) || _instances == nullptr || _source == nullptr) {
    return;
  }
  Core::kwMetaObject* dataClass = getDataClass();
  const int count = _instances->getCount();
  int n = _spawnRate->computeSpawnCount(manager, t, getSpawnRateScale(), count,
                                        manager->getInstancesAvailable(dataClass));
  if (n < 1) return;
  if (static_cast<int64_t>(count) + n > _instances->getCapacity()) {
    manager->setListCapacity(_instances, count + n);
    // If the list could not grow enough, the request shrinks to the free slots: capacity 16 with
    // 10 in use cuts 8 to 6.
    const int left = _instances->getCapacity() - count;
    if (n > left) n = left;
  }
  const float lifeSpan = _source->_lifeSpan;
  const float delta = manager->_timeInfo->_delta;
  // The part of the primitive's life one step covers (none for a life
  // span that is not positive: such a primitive stays at its start).
  const float step = lifeSpan > 0.0f && std::isfinite(lifeSpan) ? delta / lifeSpan : 0.0f;
  const bool endless = _source->infiniteInstanceLifeSpan();
  kwVfxPrimitiveInstance* made[kPrimitiveChunk];
  while (n >= 1) {
    const int m = n < kPrimitiveChunk ? n : kPrimitiveChunk;
    const int k = manager->createInstances(dataClass, m, made);
    for (int i = 0; i < k; ++i) {
      // Births are spread over the step within each chunk: four instances get 0, 0.25, 0.5 and
      // 0.75. k is at least 1 here.
      const float f = static_cast<float>(i) / static_cast<float>(k);
      float ti = t + f * step;
      // With t 0.875, step 0.5 and four instances, the times are 0.875, 1, 1.125 and 1.25. Endless
      // data wraps them to 0.875, 0, 0.125 and 0.25; otherwise the last three become 1.
      if (ti >= 1.0f) ti = endless ? ti - std::floor(ti) : 1.0f;
      initInstance(manager, ti, made[i], f);
      // Must follow initInstance, which sets the instance's _rng. The rotated seed starts the next
      // instance on a different sequence from the one this instance keeps.
      manager->_rng = nextInstanceGenerator(made[i]->_rng);
    }
    _instances->append(k, made);
    n -= m;
    if (k < m) break;  // the pool gave no more
  }
}

void kwVfxPrimitive::updateInline(kwVfxManager* manager, Sg::kwProcGeometryHelperList* /*pghList*/,
                                  kwVfxPrimitiveList* primitives, int /*firstPgh*/, int firstPrimitive, int count) {
  if (primitives == nullptr) return;
  Utils::kwRandomState noise = kwVfxBatchNoise::seedFor(manager != nullptr ? manager->_frameCount : 0u,
                                                        static_cast<uint32_t>(firstPrimitive));
  kwVfxBatchNoise noiseScope(noise);
  const int first = firstPrimitive < 0 ? 0 : firstPrimitive;
  // Summed in 64 bits so that a large count cannot overflow before the range is cut to the list's
  // size.
  const int64_t last = static_cast<int64_t>(first) + (count > 0 ? count : 0);
  const int end = last < primitives->getCount() ? static_cast<int>(last) : primitives->getCount();
  for (int p = first; p < end; ++p) {
    kwVfxPrimitive* primitive = primitives->getAt(p);
    if (primitive == nullptr || primitive->_instances == nullptr) continue;
    for (int i = 0; i < primitive->_instances->getCount(); ++i) {
      kwVfxPrimitiveInstance* instance = (*primitive->_instances)[i];
      // The generator is put back after the update, so draws made there start from the same state
      // on every call and leave the stored one unchanged.
      const Utils::kwRandomState saved = instance->_rng;
      primitive->updateInstance(manager, nullptr, instance);
      instance->_rng = saved;
    }
  }
}

}  // namespace Vfx
