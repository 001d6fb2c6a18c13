#pragma once

#include <gtest/gtest.h>

#include <initializer_list>

#include "effects/vfx/vfx_effect.h"
#include "effects/vfx/vfx_manager.h"
#include "effects/vfx/vfx_primitive_data.h"
#include "effects/vfx/vfx_runtime_objects.h"
#include "effects/vfx/vfx_spawn_data.h"
#include "tests/effects/vfx/vfx_fixture.h"
#include "tests/effects/vfx/vfx_test_kinds.h"

// A manager with the test primitive and the recording builder, and
// effects made of test primitive data.

namespace VfxTest {

class ManagerFixture : public VfxFixture {
 protected:
  void SetUp() override {
    VfxFixture::SetUp();
    registerTestKinds();
  }
  void TearDown() override {
    Core::kwObjectReleaseAndClear(manager);
    for (Core::kwObject* o : owned) Core::kwObjectRelease(o);
    owned.clear();
    VfxFixture::TearDown();
  }

  // Objects the test releases at its end.
  template <class T>
  T* keep(T* object) {
    owned.push_back(object);
    return object;
  }
  template <class T>
  T* made() {
    return keep(make<T>());
  }

  void start(Vfx::kwVfxBudget* budget = nullptr, bool fixed = false, bool useJobQueue = false) {
    Core::kwObjectReleaseAndClear(manager);
    manager = makeManager(budget, fixed, useJobQueue);
    ASSERT_NE(manager, nullptr);
  }
  RecordingBuilder* builder() const { return static_cast<RecordingBuilder*>(manager->_pgb); }
  void frame(float dt = 0.1f) {
    manager->update(dt);
    manager->finishUpdate();
  }

  // A count curve: `count` instances at the first step, none after.
  Vfx::kwVfxRangedCurveSpawnCountData* countOf(float count) {
    auto* rate = made<Vfx::kwVfxRangedCurveSpawnCountData>();
    rate->_countCurve = Vfx::kwVfxRangedCurve::constant(count);
    rate->_minCount = 0;
    return rate;
  }
  // Test primitive data spawning `count` instances that live `life`
  // seconds, spawning over `lifeSpan` seconds.
  TestPrimitiveData* testData(float count, float life = 10.0f, float lifeSpan = 1.0f) {
    auto* data = made<TestPrimitiveData>();
    data->_instanceLifeSpan = Vfx::kwRangedFloat{life, 0.0f};
    data->_lifeSpan = lifeSpan;
    if (count > 0.0f) {
      Vfx::kwVfxSpawnRateData* rate = countOf(count);
      Core::kwObjectAddRef(rate);
      data->_spawnRate = rate;
    }
    return data;
  }
  // An effect of the data (not looping unless loopEnd is later than 0).
  Vfx::kwVfxEffect* effectOf(std::initializer_list<Vfx::kwVfxPrimitiveData*> data, float loopEnd = 0.0f) {
    auto* effect = made<Vfx::kwVfxEffect>();
    effect->_loopEnd = loopEnd;
    for (Vfx::kwVfxPrimitiveData* d : data) effect->append(d);
    return effect;
  }
  Core::kwHandle spawn(Vfx::kwVfxEffect* effect, uint16_t layers = 0xFFFF) {
    Core::kwHandle handle;
    manager->spawnEffect(handle, effect, nullptr, nullptr, layers);
    return handle;
  }
  static Vfx::kwVfxSpawnedEffect* spawned(const Core::kwHandle& handle) {
    return static_cast<Vfx::kwVfxSpawnedEffect*>(handle.getObject());
  }
  Vfx::kwVfxPrimitiveInfo* infoOf(Core::kwMetaObject* dataClass) const {
    return manager->_primitiveInfoTable->findPrimitive(dataClass);
  }
  Vfx::kwVfxPrimitiveInfo* testInfo() const { return infoOf(TestPrimitiveData::getClassMetaSafe()); }
  // Taken elements of a pool.
  static unsigned taken(const Core::kwPool* pool) { return pool != nullptr ? pool->getAllocatedCount() : 0; }
  unsigned takenBolts() const {
    return taken(manager->_boltInfoTable->find(Vfx::kwVfxBolt::getClassMetaSafe())->_runtimePool);
  }

  Vfx::kwVfxManager* manager = nullptr;
  std::vector<Core::kwObject*> owned;
};

}  // namespace VfxTest
