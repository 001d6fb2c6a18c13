#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "core/io/file_context.h"
#include "core/io/objects/object_directory.h"
#include "core/io/objects/object_saver.h"
#include "framework/level/level.h"
#include "framework/systems_level/level_systems.h"
#include "game/module/wyl3_module.h"
#include "game/render/wind_manager_component.h"
#include "tests/framework/level/game_tree_fixture.h"
#include "tests/support/report_capture.h"

// The wind: the shared generator, gusts and calms, the direction, and the
// level's two effect systems fed every update.

namespace {

uint32_t bitsOf(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

class WindTest : public GameTreeTest {
 protected:
  void SetUp() override {
    GameTreeTest::SetUp();
    resetGameModuleStatics();
    level = game->createLevel("windy");
    ASSERT_NE(level, nullptr);
    Entity* e = live(level->getDefaultSubLevel(), "weather");
    wind = WindManagerComponent::instantiateFromPool(nullptr);
    e->addComponent(wind);
    Core::kwObjectRelease(wind);
  }
  void TearDown() override {
    if (level != nullptr) game->unloadLevel(level);
    GameTreeTest::TearDown();
  }
  Level* level = nullptr;
  WindManagerComponent* wind = nullptr;
};

TEST(WindGenerator, DrawsZeroThenTheSeedsLowBitsOverTwoToThe23) {
  WindManagerComponent::resetRandom();
  EXPECT_EQ(bitsOf(WindManagerComponent::draw()), bitsOf(0.0f));
  EXPECT_EQ(bitsOf(WindManagerComponent::draw()), bitsOf(16807.0f / 8388608.0f));
  // The third: seed 16807^2 mod 2^32, low 23 bits.
  const uint32_t seed = 16807u * 16807u;
  EXPECT_EQ(bitsOf(WindManagerComponent::draw()), bitsOf(static_cast<float>(seed & 0x7FFFFFu) / 8388608.0f));
  resetGameModuleStatics();
  EXPECT_EQ(WindManagerComponent::draw(), 0.0f);
}

TEST_F(WindTest, WithoutGustsTheWindIsTheMinimumSpeedAlongTheDirection) {
  wind->_minimumSpeed = 40.0f;
  wind->setDirection(Math::kwVec3f(2, 0, 0));
  for (int frame = 0; frame < 5; ++frame) {
    wind->onUpdate(1.0f / 30.0f);
    EXPECT_EQ(wind->_speed, 40.0f);
    EXPECT_EQ(wind->_wind.x, 40.0f);
    EXPECT_EQ(wind->_wind.y, 0.0f);
    EXPECT_FALSE(wind->_inGust);
    EXPECT_EQ(wind->_gustTimer, 0.0f);
  }
  // Both effect systems of the level are handed the wind.
  ASSERT_NE(level->_vfxWorld, nullptr);
  ASSERT_NE(level->_vfxScreen, nullptr);
  EXPECT_EQ(level->_vfxWorld->getWind().x, 40.0f);
  EXPECT_EQ(level->_vfxScreen->getWind().x, 40.0f);
}

TEST_F(WindTest, TheFirstGustUsesTheFirstDrawsAndPeaksHalfWay) {
  wind->_enableGusts = true;
  wind->_minimumSpeed = 5.0f;
  wind->setDirection(Math::kwVec3f(0, 1, 0));
  wind->onUpdate(0.1f);
  EXPECT_TRUE(wind->_inGust);
  EXPECT_EQ(wind->_gustMaxSpeed, 0.0f);  // the first draw is 0
  const float length = 2.0f + (16807.0f / 8388608.0f) * 8.0f;
  EXPECT_EQ(bitsOf(wind->_gustDuration), bitsOf(length));
  EXPECT_GT(wind->_gustDuration, 2.0f);
  EXPECT_EQ(wind->_speed, 5.0f);
  // A gust of our own: half-way the extra speed is the peak, at the ends 0.
  wind->_gustMaxSpeed = 100.0f;
  wind->_gustDuration = 4.0f;
  wind->_gustTimer = 1.9f;
  wind->onUpdate(0.1f);
  EXPECT_NEAR(wind->_gustTimer, 2.0f, 1e-6f);
  EXPECT_NEAR(wind->_speed, 105.0f, 1e-3f);
  EXPECT_NEAR(wind->_wind.y, 105.0f, 1e-3f);
  // Ending: the calm's length is the range over the frequency.
  wind->_gustFrequency = 2.0f;
  wind->_gustTimer = 3.95f;
  wind->onUpdate(0.1f);
  EXPECT_FALSE(wind->_inGust);
  EXPECT_EQ(wind->_gustTimer, 0.0f);
  EXPECT_GE(wind->_gustDuration, 1.0f);
  EXPECT_LE(wind->_gustDuration, 5.0f);
  EXPECT_EQ(wind->_speed, 5.0f);
  // Gusts off: the calm is not timed any more.
  wind->_enableGusts = false;
  wind->onUpdate(0.5f);
  EXPECT_EQ(wind->_gustTimer, 0.0f);
}

TEST_F(WindTest, AGustStartedInACalmKeepsTheCalmsTimer) {
  wind->_enableGusts = true;
  wind->_gustSpeedRange = Math::kwVec2f(10.0f, 10.0f);
  wind->_gustDurationRange = Math::kwVec2f(3.0f, 3.0f);
  wind->_inGust = false;
  wind->_gustDuration = 100.0f;  // a long calm, 2.5 s in
  wind->_gustTimer = 2.5f;
  wind->startGust();
  EXPECT_TRUE(wind->_inGust);
  EXPECT_EQ(wind->_gustTimer, 2.5f);
  EXPECT_EQ(wind->_gustDuration, 3.0f);
  EXPECT_EQ(wind->_gustMaxSpeed, 10.0f);
  wind->startGust();  // during a gust: nothing
  EXPECT_EQ(wind->_gustTimer, 2.5f);
  // Part-way into its curve, it ends at the next update past its length.
  wind->onUpdate(0.6f);
  EXPECT_FALSE(wind->_inGust);
}

TEST_F(WindTest, LengthsThatCannotRunEndAtOnceAndNoNaNReachesTheWind) {
  wind->_enableGusts = true;
  wind->setDirection(Math::kwVec3f(1, 0, 0));
  const float kInfinity = std::numeric_limits<float>::infinity();
  const float kNaN = std::numeric_limits<float>::quiet_NaN();
  for (float frequency : {0.0f, -1.0f}) {
    wind->_gustFrequency = frequency;
    wind->_inGust = true;
    wind->_gustDuration = 1.0f;
    wind->_gustTimer = 0.99f;
    wind->onUpdate(0.1f);  // the gust ends; the calm's length is infinite or negative
    EXPECT_FALSE(wind->_inGust);
    wind->onUpdate(0.1f);  // the calm ends at once, a gust starts
    EXPECT_TRUE(wind->_inGust);
    EXPECT_TRUE(std::isfinite(wind->_wind.x)) << frequency;
  }
  for (float length : {kNaN, kInfinity, 0.0f, -3.0f}) {
    wind->_inGust = true;
    wind->_gustMaxSpeed = 50.0f;
    wind->_gustDuration = length;
    wind->_gustTimer = 0.0f;
    wind->onUpdate(0.1f);
    EXPECT_TRUE(std::isfinite(wind->_speed)) << length;
    EXPECT_TRUE(std::isfinite(wind->_wind.x)) << length;
  }
}

TEST_F(WindTest, TheDirectionIsStoredNormalisedAndRefusedWhenNotFinite) {
  wind->setDirection(Math::kwVec3f(0, 3, 4));
  EXPECT_EQ(wind->_directionInternal.x, 0.0f);
  EXPECT_NEAR(wind->_directionInternal.y, 0.6f, 1e-7f);
  EXPECT_NEAR(wind->_directionInternal.z, 0.8f, 1e-7f);
  // Through the reflected property, as object files and editors write it.
  Core::kwMetaField* field = wind->getMeta()->getMetaFieldByName("_direction");
  ASSERT_NE(field, nullptr);
  const Math::kwVec3f along(0, 0, 5);
  field->setValue(wind, &along);
  Math::kwVec3f read(9, 9, 9);
  field->getValue(wind, &read);
  EXPECT_EQ(read.z, 1.0f);
  wind->setDirection(Math::kwVec3f(0, 0, 0));
  EXPECT_EQ(wind->_directionInternal.z, 0.0f);  // zero stays zero
  wind->setDirection(Math::kwVec3f(1, 0, 0));
  Core::kwReportCapture capture;
  wind->setDirection(Math::kwVec3f(std::numeric_limits<float>::infinity(), 0, 0));
  EXPECT_EQ(wind->_directionInternal.x, 1.0f);
  EXPECT_EQ(capture.reports().size(), 1u);
}

TEST_F(WindTest, FieldsThatAreNotFiniteTakeTheirDefaultsWhenTheComponentInitialises) {
  wind->_minimumSpeed = std::numeric_limits<float>::quiet_NaN();
  wind->_gustSpeedRange = Math::kwVec2f(0.0f, std::numeric_limits<float>::infinity());
  Core::kwReportCapture capture;
  wind->onInitialize();
  EXPECT_EQ(wind->_minimumSpeed, 0.0f);
  EXPECT_EQ(wind->_gustSpeedRange.y, 2000.0f);
  EXPECT_EQ(capture.reports().size(), 2u);
}

// A level's file gives the wind its direction by the property alone (its
// stored field left out): the text reaches the set accessor when the file
// is read, and the packed file, which keeps only the stored field, blows
// the same way.
TEST_F(WindTest, ADirectionGivenOnlyByItsPropertySurvivesReadingAndPacking) {
  static const char kText[] =
      "<kwx>\n"
      "\t<object refname=\"wind\" type=\"WindManagerComponent\" root=\"true\">\n"
      "\t\t<var name=\"_direction\" value=\"2,0,0\"/>\n"
      "\t\t<var name=\"_minimumSpeed\" value=\"40\"/>\n"
      "\t</object>\n"
      "</kwx>\n";
  Core::kwFileContext* files = Core::kwFileContext::getInstance();
  ASSERT_EQ(files->addMemoryFile("ram:/wind.kwx", const_cast<char*>(kText), sizeof kText - 1, true), 0);
  std::vector<Core::kwObjectDirectory*> directories;
  auto loaded = [&directories](const char* path) -> WindManagerComponent* {
    auto* directory = Core::kwObjectDirectory::instantiateFromPool(nullptr);
    directories.push_back(directory);
    if (directory->load(path, Core::kBlocking, nullptr) != 0 || directory->getObjectCount() != 1) return nullptr;
    return dynamic_cast<WindManagerComponent*>(directory->getObject(0));
  };
  WindManagerComponent* fromText = loaded("ram:/wind.kwx");
  ASSERT_NE(fromText, nullptr);
  EXPECT_EQ(fromText->getDirection().x, 1.0f);
  EXPECT_EQ(fromText->getDirection().y, 0.0f);

  auto* packed = Core::kwObjectDirectory::instantiateFromPool(nullptr);
  packed->insertObject(0, fromText, "", "wind");
  Core::kwObjectSaver* saver = Core::kwObjectSaver::findSaverByExtension("kwz");
  ASSERT_NE(saver, nullptr);
  EXPECT_EQ(saver->write(packed, "ram:/wind.kwz", nullptr), 0);
  Core::kwObjectRelease(packed);
  WindManagerComponent* fromPack = loaded("ram:/wind.kwz");
  ASSERT_NE(fromPack, nullptr);
  EXPECT_EQ(fromPack->getDirection().x, 1.0f);
  // On an entity of the level it blows 40 along x from its first update.
  Entity* e = live(level->getDefaultSubLevel(), "packed weather");
  e->addComponent(fromPack);
  fromPack->onUpdate(0.1f);
  EXPECT_EQ(fromPack->_wind.x, 40.0f);
  EXPECT_EQ(fromPack->_wind.y, 0.0f);
  e->removeComponent(fromPack);
  for (Core::kwObjectDirectory* directory : directories) Core::kwObjectRelease(directory);
}

}  // namespace
