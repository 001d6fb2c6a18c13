/*
 * Checks how the settings for the running device are chosen from the game data and how two
 * switches are packed into one bitfield. DeviceSystem::_device selects a row of Wyl3GameData, and
 * an empty or missing row falls back to _settingsDefault. The static getDeviceSettings() reaches
 * the same data through the Project singleton. Because the device kind and the project are global,
 * the fixture restores the one and deinitializes the other after a test.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/io/file_context.h"
#include "core/io/objects/object_directory.h"
#include "core/runtime/memory/pool_ids.h"
#include "framework/app/device_system.h"
#include "framework/app/project.h"
#include "game/module/device_settings.h"
#include "tests/game/module/game_module_fixture.h"

// The settings of the running device from the project's game data.

namespace {

// Objects put into made are released in TearDown, which also runs after a failed ASSERT. Tests can
// therefore leave early without losing a reference.
class DeviceTierTest : public GameModuleTest {
 protected:
  void SetUp() override {
    GameModuleTest::SetUp();
    kind = DeviceSystem::_device;
  }
  void TearDown() override {
    DeviceSystem::_device = kind;
    // findInstance() is used so that a test without a project does not create one here. The
    // project lets go of its data before the objects in made are released and the base fixture
    // shuts down.
    if (Project* project = Project::findInstance()) project->deinitialize();
    for (Core::kwObject* object : made) Core::kwObjectRelease(object);
    made.clear();
    GameModuleTest::TearDown();
  }
  Wyl3DeviceSettings* settings(uint32_t bits) {
    Wyl3DeviceSettings* s = Wyl3DeviceSettings::instantiateFromPool(nullptr);
    s->_settingsBitfield = bits;
    made.push_back(s);
    return s;
  }
  // Game data holding the settings objects (counted).
  Wyl3GameData* gameData() {
    Wyl3GameData* data = Wyl3GameData::instantiateFromPool(nullptr);
    made.push_back(data);
    return data;
  }
  // Stores a counted pointer in a slot. The new reference is taken before the old one is dropped,
  // so putting back the object already in the slot cannot destroy it.
  static void put(Wyl3DeviceSettings*& slot, Wyl3DeviceSettings* s) {
    Core::kwObjectAddRef(s);
    Core::kwObjectRelease(slot);
    slot = s;
  }

  int kind = 0;
  std::vector<Core::kwObject*> made;
};

TEST_F(DeviceTierTest, TheDevicesOwnRowElseTheDefault) {
  Wyl3GameData* data = gameData();
  Wyl3DeviceSettings* fallback = settings(1);
  Wyl3DeviceSettings* ipad2 = settings(2);
  put(data->_settingsDefault, fallback);
  put(data->_settingsIpad2, ipad2);
  // These rows get objects of their own that no case expects, so picking a wrong row shows up as a
  // different pointer.
  put(data->_settingsIphone4, settings(3));
  put(data->_settingsIpad3, settings(3));
  struct Case {
    int kind;
    Wyl3DeviceSettings* expected;
  };
  const Case cases[] = {
      {15, ipad2},      // KW_CORE_DEVICE_IPAD2 with its row
      {13, fallback},   // KW_CORE_DEVICE_IPHONE5: no row of its own
      {0, fallback},    // KW_CORE_DEVICE_UNKNOWN
      {3, fallback},    // the simulator
      {10, fallback},   // KW_CORE_DEVICE_IPHONE3GS with its row left null
  };
  for (const Case& c : cases) {
    DeviceSystem::_device = c.kind;
    EXPECT_EQ(data->getWyl3DeviceSettings(), c.expected) << c.kind;
  }
  // This gives back the reference put() took. The slot is set to null so that the data does not
  // release it a second time, and made still keeps the object alive. Device 15 now falls back to
  // the default, and once that is gone too the answer is null.
  Core::kwObjectRelease(data->_settingsIpad2);
  data->_settingsIpad2 = nullptr;
  DeviceSystem::_device = 15;
  EXPECT_EQ(data->getWyl3DeviceSettings(), fallback);
  Core::kwObjectRelease(data->_settingsDefault);
  data->_settingsDefault = nullptr;
  EXPECT_EQ(data->getWyl3DeviceSettings(), nullptr);
}

TEST_F(DeviceTierTest, BeforeTheProjectThereAreNoSettingsAndTheDeviceIsNotHighEnd) {
  EXPECT_EQ(Wyl3GameData::getDeviceSettings(), nullptr);
  // Null settings read as false for both switches, although a new settings object starts with both
  // on.
  EXPECT_FALSE(Wyl3DeviceSettings::isHighEndDevice(nullptr));
  EXPECT_FALSE(Wyl3DeviceSettings::getUnloadOverworld(nullptr));
  // With the project's game data the running device's row is answered.
  Wyl3GameData* data = gameData();
  Wyl3DeviceSettings* fallback = settings(3);
  put(data->_settingsDefault, fallback);
  ProjectData* project = ProjectData::instantiateFromPool(nullptr);
  made.push_back(project);
  // The project needs its own reference to data, because the field is assigned directly and the
  // creation reference belongs to made.
  Core::kwObjectAddRef(data);
  project->_gameData = data;
  Project::getInstance()->setProjectData(project);
  DeviceSystem::_device = 0;
  EXPECT_EQ(Wyl3GameData::getDeviceSettings(), fallback);
  // A game data of the framework's own class is not the game's.
  GameData* plain = GameData::instantiateFromPool(nullptr);
  // The project's reference to the old data is dropped before the field is overwritten. The plain
  // object is not added to made, since its creation reference passes to the project.
  Core::kwObjectRelease(project->_gameData);
  project->_gameData = plain;
  EXPECT_EQ(Wyl3GameData::getDeviceSettings(), nullptr);
}

TEST_F(DeviceTierTest, TheSwitchesAreTheLowTwoBitsAndStartOn) {
  struct Case {
    uint32_t bits;
    bool highEnd;
    bool unload;
  };
  // Bit 0 is the high-end switch and bit 1 the unload switch, so 2 means off and on. 0xFFFFFFFC
  // sets everything except those two bits and must read as both off.
  const Case cases[] = {{3, true, true}, {2, false, true}, {1, true, false}, {0, false, false}, {0xFFFFFFFC, false, false}};
  for (const Case& c : cases) {
    Wyl3DeviceSettings* s = settings(c.bits);
    EXPECT_EQ(Wyl3DeviceSettings::isHighEndDevice(s), c.highEnd) << c.bits;
    EXPECT_EQ(Wyl3DeviceSettings::getUnloadOverworld(s), c.unload) << c.bits;
  }
  Wyl3DeviceSettings* fresh = Wyl3DeviceSettings::instantiateFromPool(nullptr);
  made.push_back(fresh);
  EXPECT_EQ(fresh->_settingsBitfield, 3u);
}

TEST_F(DeviceTierTest, ObjectFilesNameTheSwitchesSeparately) {
  // The object fast names no switch and keeps the starting value 3. The object slow turns
  // _isHighEndDevice off, which clears bit 0 and leaves 2.
  static const char kText[] =
      "<kwx>\n"
      "<object refname=\"data\" type=\"Wyl3GameData\" root=\"true\">\n"
      "  <var name=\"_settingsDefault\" ref=\"this.fast\"/>\n"
      "  <var name=\"_settingsIphone3gs\" ref=\"this.slow\"/>\n"
      "</object>\n"
      "<object refname=\"fast\" type=\"Wyl3DeviceSettings\"/>\n"
      "<object refname=\"slow\" type=\"Wyl3DeviceSettings\">\n"
      "  <var name=\"_isHighEndDevice\" value=\"false\"/>\n"
      "</object>\n"
      "</kwx>\n";
  std::string text = kText;
  ASSERT_EQ(Core::kwFileContext::getInstance()->addMemoryFile("ram:/game.kwx", text.data(),
                                                               static_cast<uint32_t>(text.size()), true),
            0);
  Core::kwObjectDirectory* directory =
      Core::kwObjectDirectory::instantiateFromPool(Core::kwGetMemoryPool(Core::kwPoolIdDefault));
  // A blocking load has finished when it returns, so the objects can be looked up right away.
  ASSERT_EQ(directory->load("ram:/game.kwx", Core::kBlocking, nullptr), 0);
  auto* data = dynamic_cast<Wyl3GameData*>(directory->getObjectByName("data"));
  ASSERT_NE(data, nullptr);
  ASSERT_NE(data->_settingsDefault, nullptr);
  ASSERT_NE(data->_settingsIphone3gs, nullptr);
  EXPECT_EQ(data->_settingsDefault->_settingsBitfield, 3u);  // unnamed switches stay on
  EXPECT_EQ(data->_settingsIphone3gs->_settingsBitfield, 2u);
  // Kind 10 uses the row holding slow. The file fills no row for kind 11, so it gets the default,
  // fast.
  DeviceSystem::_device = 10;
  EXPECT_FALSE(Wyl3DeviceSettings::isHighEndDevice(data->getWyl3DeviceSettings()));
  DeviceSystem::_device = 11;
  EXPECT_TRUE(Wyl3DeviceSettings::isHighEndDevice(data->getWyl3DeviceSettings()));
  // The loaded objects are not in made and were taken without an extra reference, so data must not
  // be used after this.
  Core::kwObjectRelease(directory);
}

}  // namespace
