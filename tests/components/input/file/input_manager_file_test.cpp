#include <gtest/gtest.h>

#include <string>

#include "components/input/input_services.h"
#include "core/io/core_storage_services.h"
#include "core/io/file_context.h"
#include "core/io/objects/object_directory.h"
#include "core/runtime/memory/core_startup.h"
#include "core/runtime/memory/pool_ids.h"
#include "tests/support/input_feed.h"

namespace {

// An input manager read from object-file text: the file's manager becomes
// the singleton, its axes keep their stored settings (names compared
// without case, enums by name), the live values start at their defaults,
// and after initialise the axes answer from the built-in resolvers.
TEST(InputManagerFile, AxesComeFromTheObjectFile) {
  Core::kwInstallCoreStorageServices();
  Core::kwCoreInit(Core::kwCoreHeaderVersion);
  InputManager::getClassMetaSafe();
  static std::string text =
      "<kwx>\n"
      "<object refname=\"manager\" type=\"InputManager\" root=\"true\">\n"
      "<var name=\"_axisList\" ref=\"this.axes\"/>\n"
      "</object>\n"
      "<object refname=\"axes\" type=\"InputAxisList\" count=\"3\">\n"
      "<listitem ref=\"this.arrows\"/>\n"
      "<listitem ref=\"this.players\"/>\n"
      "<listitem ref=\"this.jump\"/>\n"
      "</object>\n"
      "<object refname=\"arrows\" type=\"InputAxis\">\n"
      "<var name=\"_name\" value=\"Horizontal\"/>\n"
      "<var name=\"_negativeButton\" value=\"KeyboardLeftArrow\"/>\n"
      "<var name=\"_positiveButton\" value=\"KeyboardRightArrow\"/>\n"
      "<var name=\"_invert\" value=\"true\"/>\n"
      "</object>\n"
      "<object refname=\"players\" type=\"InputAxis\">\n"
      "<var name=\"_scope\" value=\"AS_PLAYER\"/>\n"
      "<var name=\"_name\" value=\"Fire\"/>\n"
      "<var name=\"_positiveButton\" value=\"KeyboardSpace\"/>\n"
      "<var name=\"_gravity\" value=\"3\"/>\n"
      "</object>\n"
      "<object refname=\"jump\" type=\"InputAxis\">\n"
      "<var name=\"_name\" value=\"fire\"/>\n"
      "<var name=\"_type\" value=\"AT_DEVICE_AXIS\"/>\n"
      "<var name=\"_deviceAxis\" value=\"ControllerLeftThumbX\"/>\n"
      "</object>\n"
      "</kwx>\n";
  ASSERT_EQ(Core::kwFileContext::getInstance()->addMemoryFile("ram:/inputmanager.kwx", text.data(),
                                                               static_cast<uint32_t>(text.size()), true),
            0);
  Core::kwObjectDirectory* directory =
      Core::kwObjectDirectory::instantiateFromPool(Core::kwGetMemoryPool(Core::kwPoolIdDefault));
  ASSERT_EQ(directory->load("ram:/inputmanager.kwx", Core::kBlocking, nullptr), 0);
  auto* manager = dynamic_cast<InputManager*>(directory->getObjectByName("manager"));
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(InputManager::findInstance(), manager) << "a manager read from a file is the singleton";
  ASSERT_NE(manager->_axisList, nullptr);
  ASSERT_EQ(manager->_axisList->getCount(), 3);

  const InputAxis* arrows = manager->_axisList->getAt(0);
  const InputAxis* players = manager->_axisList->getAt(1);
  const InputAxis* jump = manager->_axisList->getAt(2);
  ASSERT_NE(arrows, nullptr);
  ASSERT_NE(players, nullptr);
  ASSERT_NE(jump, nullptr);
  EXPECT_STREQ(arrows->_name.c_str(), "Horizontal");
  EXPECT_EQ(arrows->_scope, AS_GLOBAL);
  EXPECT_EQ(arrows->_negativeButton, 73);
  EXPECT_EQ(arrows->_positiveButton, 75);
  EXPECT_EQ(arrows->_altNegativeButton, -1) << "an input the file leaves out is Invalid";
  EXPECT_TRUE(arrows->_invert);
  EXPECT_FLOAT_EQ(arrows->_gravity, 1000.0f);
  EXPECT_FLOAT_EQ(arrows->_dead, 0.001f);
  EXPECT_FLOAT_EQ(arrows->_sensitivity, 1000.0f);
  EXPECT_EQ(arrows->_globalState, AS_UP);
  for (int p = 0; p < 4; ++p) EXPECT_EQ(arrows->_playerState[p], AS_UP);
  EXPECT_EQ(players->_scope, AS_PLAYER);
  EXPECT_EQ(players->_positiveButton, 25);
  EXPECT_FLOAT_EQ(players->_gravity, 3.0f);
  EXPECT_EQ(jump->_type, AT_DEVICE_AXIS);
  EXPECT_EQ(jump->_deviceAxis, 14);

  InputFeed devices;
  setInputDevices(&devices);
  manager->initialize();
  devices.keys.set(130, 1.0f);  // Right Arrow
  devices.keys.set(32, 1.0f);   // Space
  manager->update(0.001f);
  EXPECT_FLOAT_EQ(manager->getAxis("horizontal", -1), -1.0f) << "inverted";
  EXPECT_TRUE(manager->getButtonDown("HORIZONTAL", -1));
  for (int p = 0; p < 4; ++p) EXPECT_FLOAT_EQ(manager->getAxis("Fire", p), 1.0f);
  EXPECT_FLOAT_EQ(manager->getAxis("Fire", -1), 0.0f) << "a player axis leaves the global value";
  manager->deinitialize();
  setInputDevices(nullptr);

  Core::kwObjectRelease(directory);
  Core::kwCoreShutdown();
}

}  // namespace
