/*
 * Checks a new Statistics object: its starting values, which of its fields are marked persistent,
 * and that update leaves the profile counter alone.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/object/meta/meta_field.h"
#include "core/object/meta/meta_object.h"
#include "core/runtime/memory/core_startup.h"
#include "framework/app/late_services.h"

namespace {

// Statistics needs only a running Core, since the object comes from a pool and its fields are
// described by a meta.
class StatisticsTest : public ::testing::Test {
 protected:
  void SetUp() override { Core::kwCoreInit(Core::kwCoreHeaderVersion); }
  void TearDown() override { Core::kwCoreShutdown(); }
};

TEST_F(StatisticsTest, OnlyTheProfilerSettingsAreSavedAndTheRestStartsAtTheDefaults) {
  Statistics* stats = Statistics::instantiateFromPool(nullptr);
  ASSERT_NE(stats, nullptr);
  EXPECT_NE(stats->_activeStats, nullptr);
  EXPECT_EQ(stats->_profiler, nullptr);
  EXPECT_FALSE(stats->_active);
  EXPECT_EQ(stats->_frameSpillFPS, 15.0f);
  EXPECT_EQ(stats->_framesToSpill, 5.0f);
  EXPECT_EQ(stats->_frameSpillCooldown, 10.0f);
  EXPECT_EQ(stats->_spillFramesLeft, 0);
  Core::kwMetaObject* meta = Statistics::getClassMetaSafe();
  // A field's persistence is a flag in its meta, so the two loops together pin which of these are
  // saved. A renamed field fails at the null check first, before it is dereferenced.
  for (const char* name : {"_profiler", "_activeStats", "_active"}) {
    ASSERT_NE(meta->getMetaFieldByName(name), nullptr) << name;
    EXPECT_TRUE(meta->getMetaFieldByName(name)->isPersistent()) << name;
  }
  for (const char* name : {"_frameSpill", "_frameSpillFPS", "_framesToSpill", "_spillFramesLeft", "_frameSpillCooldown",
                           "_cooldownFrames", "_lastProfileTime", "_profileCounter"}) {
    ASSERT_NE(meta->getMetaFieldByName(name), nullptr) << name;
    EXPECT_FALSE(meta->getMetaFieldByName(name)->isPersistent()) << name;
  }
  stats->update(0.5f);  // no effect
  EXPECT_EQ(stats->_profileCounter, 0);
  Core::kwObjectRelease(stats);
}

}  // namespace
