#include <gtest/gtest.h>

#include <climits>

#include "core/object/handles/object_handle_manager.h"
#include "core/runtime/memory/core_startup.h"
#include "framework/entity/entity.h"
#include "scripting/handles/script_handles.h"

// The scripts' shared generator and handle lookups.

namespace {

class RandomTest : public ::testing::Test {
 protected:
  void SetUp() override { Random::_random = Utils::kwRandomState(); }
};

TEST_F(RandomTest, FromProgramStartTheDrawsFollowTheGenerator) {
  EXPECT_EQ(Random::getInt(), 443547652) << "16807 rotated right by 12";
  Random::_random = Utils::kwRandomState();
  EXPECT_FALSE(Random::getBool());
  Random::_random = Utils::kwRandomState();
  EXPECT_EQ(Random::getFloat(), 0.0f) << "the first float comes from the start value";
  Random::_random = Utils::kwRandomState();
  EXPECT_EQ(Random::getInt(0, 9), 2);
  EXPECT_EQ(Random::getInt(0, 9), 9);
}

TEST_F(RandomTest, EmptyAndReversedRangesGiveMinWithoutAStep) {
  EXPECT_EQ(Random::getInt(5, 5), 5);
  EXPECT_EQ(Random::getInt(5, 4), 5);
  EXPECT_EQ(Random::getSeed(), 1u) << "no step";
}

TEST_F(RandomTest, RangesWiderThanHalfTheIntegersDraw) {
  // The range is taken in 64 bits: a full-range draw steps and gives the
  // rotated seed itself, shifted by min.
  const int32_t full = Random::getInt(INT_MIN, INT_MAX);
  EXPECT_EQ(Random::getSeed(), 16807u);
  EXPECT_EQ(full, static_cast<int32_t>(static_cast<int64_t>(INT_MIN) + 443547652));
  const int32_t wide = Random::getInt(-2000000000, 2000000000);
  EXPECT_GE(wide, -2000000000);
  EXPECT_LE(wide, 2000000000);
  EXPECT_EQ(Random::getSeed(), 16807u * 16807u);
}

TEST_F(RandomTest, SeedsAreStoredTimesTheMultiplierAndZeroActsAsOne) {
  Random::setSeed(1);
  EXPECT_EQ(Random::getSeed(), 16807u);
  EXPECT_NEAR(Random::getFloat(), 0.0020036f, 1e-6f);
  Random::setSeed(0);
  EXPECT_EQ(Random::getSeed(), 16807u) << "a zero seed would stay zero";
  EXPECT_NE(Random::getInt(), 0);
}

TEST_F(RandomTest, FloatRangesScaleThePreparedValue) {
  Random::setSeed(1);
  const float next = Random::_random._cachedFloat;
  EXPECT_FLOAT_EQ(Random::getFloat(10.0f, 20.0f), 10.0f + (next - 1.0f) * 10.0f);
  // min > max draws from (max, min].
  const float reversed = Random::getFloat(20.0f, 10.0f);
  EXPECT_GT(reversed, 10.0f);
  EXPECT_LE(reversed, 20.0f);
}

class HandleLookupTest : public ::testing::Test {
 protected:
  void SetUp() override { Core::kwCoreInit(Core::kwCoreHeaderVersion); }
  void TearDown() override { Core::kwCoreShutdown(); }
};

TEST_F(HandleLookupTest, LookupsFindBoundObjectsAndNeverGrowTheTable) {
  Core::kwObjectHandleManager* manager = Core::kwObjectHandleManager::getInstance();
  ASSERT_NE(manager, nullptr);
  Entity* entity = Entity::instantiateFromPool(nullptr);
  Core::kwObject* plain = ObjectHandleManager::instantiateFromPool(nullptr);  // any object that is no entity
  Core::kwHandle a, b;
  manager->add(a, entity, Core::kwHandleName("actors.hero"), false);
  manager->add(b, plain, Core::kwHandleName("misc.thing"), false);
  const unsigned records = manager->getRecordCount();

  EXPECT_EQ(ObjectHandleManager::getObjectByHandle("actors.hero"), entity);
  EXPECT_EQ(ObjectHandleManager::getEntity("actors.hero"), entity);
  EXPECT_EQ(ObjectHandleManager::getObjectByHandle("misc.thing"), plain);
  EXPECT_EQ(ObjectHandleManager::getEntity("misc.thing"), nullptr) << "not an entity";
  for (const char* text : {"", "nobody.here", "bare", ".", "a.", "qr.payload-1", "qr.payload-2"}) {
    EXPECT_EQ(ObjectHandleManager::getObjectByHandle(text), nullptr) << text;
    EXPECT_EQ(ObjectHandleManager::getEntity(text), nullptr) << text;
  }
  EXPECT_EQ(ObjectHandleManager::getObjectByHandle(nullptr), nullptr);
  EXPECT_EQ(manager->getRecordCount(), records) << "unknown names leave no record behind";
  a.release();
  b.release();
  manager->removeObject(entity);
  manager->removeObject(plain);
  Core::kwObjectRelease(entity);
  Core::kwObjectRelease(plain);
}

}  // namespace
