/*
 * Loads input managers from object-file text held in memory files, then feeds them made-up keys
 * and touches to see what their axes, buttons and virtual controls answer. Each test starts the
 * core, reads a file into an object directory, and takes the manager from it or from the
 * singleton. Where input is played, the device feed is installed before the manager is initialised
 * and taken away after it is deinitialised. The directory is released before the core shuts down,
 * and that release also ends the manager. Damaged files, a save and reload, the sample's own file
 * and the installed ".kwz" form are covered as well.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "components/input/input_manager_file.h"
#include "components/input/input_services.h"
#include "components/input/touch_resolvers.h"
#include "core/runtime/platform/statistics.h"
#include "core/io/objects/object_saver.h"
#include "core/runtime/text/report.h"
#include "core/io/core_storage_services.h"
#include "core/io/file_context.h"
#include "core/io/objects/object_directory.h"
#include "core/runtime/memory/core_startup.h"
#include "core/runtime/memory/pool_ids.h"
#include "framework/systems/data_loading.h"
#include "tests/support/input_feed.h"

namespace {

// An input manager read from object-file text: the file's manager becomes
// the singleton, its axes keep their stored settings (names compared
// without case, enums by name), the live values start at their defaults,
// and after initialise the axes answer from the built-in resolvers.
TEST(InputManagerFile, AxesComeFromTheObjectFile) {
  // The storage services are in place before the core starts, and the matching shutdown is the
  // last line of the test. The other tests follow the same frame, so each begins with a fresh
  // core.
  Core::kwInstallCoreStorageServices();
  Core::kwCoreInit(Core::kwCoreHeaderVersion);
  // Asking for the meta object makes the class known, so that the loader can find it by the type
  // name in the file. The axis and axis list types need no call of their own.
  InputManager::getClassMetaSafe();
  // Static, so the bytes behind text.data() outlive the test body and whatever the file context
  // still refers to. The second and third axes are named "Fire" and "fire" on purpose: lookups
  // ignore case, so both answer to one name.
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
  // The directory owns what it loads. Pointers taken from it below are borrowed and end with the
  // release at the foot of the test.
  Core::kwObjectDirectory* directory =
      Core::kwObjectDirectory::instantiateFromPool(Core::kwGetMemoryPool(Core::kwPoolIdDefault));
  // A blocking load has finished when it returns, so the objects can be looked up on the next
  // line. Zero means success.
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
  // The file names the input and the field holds its id. These ids are not the key numbers of the
  // devices: the right arrow is input 75 here but key 130 in the feed below, and space is 25
  // against 32.
  EXPECT_EQ(arrows->_negativeButton, 73);
  EXPECT_EQ(arrows->_positiveButton, 75);
  EXPECT_EQ(arrows->_altNegativeButton, -1) << "an input the file leaves out is Invalid";
  EXPECT_TRUE(arrows->_invert);
  // Gravity, dead zone and sensitivity are absent from this axis in the file, so these are the
  // defaults. The "Fire" axis stores a gravity of 3 and keeps it.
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
  // The manager's world now reads from a local object. The pointer has to be cleared before the
  // test returns, which the call with null does once the manager is deinitialised.
  setInputDevices(&devices);
  manager->initialize();
  devices.keys.set(130, 1.0f);  // Right Arrow
  devices.keys.set(32, 1.0f);   // Space
  // One very short step is enough to take the axes to their full value with the settings they
  // have.
  manager->update(0.001f);
  // The right arrow is the positive button and would give 1; the stored invert flag turns it into
  // -1. The name is asked for in lower case and still found.
  EXPECT_FLOAT_EQ(manager->getAxis("horizontal", -1), -1.0f) << "inverted";
  EXPECT_TRUE(manager->getButtonDown("HORIZONTAL", -1));
  // One keyboard drives a player axis for each of the four players, so the single space press
  // reads 1 for players 0 to 3.
  for (int p = 0; p < 4; ++p) EXPECT_FLOAT_EQ(manager->getAxis("Fire", p), 1.0f);
  EXPECT_FLOAT_EQ(manager->getAxis("Fire", -1), 0.0f) << "a player axis leaves the global value";
  // Comes while the devices and the directory still exist, since the manager is using both.
  manager->deinitialize();
  setInputDevices(nullptr);

  Core::kwObjectRelease(directory);
  Core::kwCoreShutdown();
}

// A damaged file: a null entry in the axis list is skipped; an unknown
// scope never updates, an unknown type reads 0 and input ids out of range
// contribute nothing, while the sound axis beside them works.
TEST(InputManagerFile, UnknownValuesGiveEmptyAnswers) {
  Core::kwInstallCoreStorageServices();
  Core::kwCoreInit(Core::kwCoreHeaderVersion);
  InputManager::getClassMetaSafe();
  // "Scope" and "Type" both listen to input 25, the space key that is pressed below, and differ
  // from the good axis in the damaged field. Their zero answers therefore come from that field and
  // not from a key at rest. "Ids" has three ids that must not reach any input.
  static std::string text =
      "<kwx>\n"
      "<object refname=\"manager\" type=\"InputManager\" root=\"true\">\n"
      "<var name=\"_axisList\" ref=\"this.axes\"/>\n"
      "</object>\n"
      "<object refname=\"axes\" type=\"InputAxisList\" count=\"5\">\n"
      "<listitem/>\n"
      "<listitem ref=\"this.scope\"/>\n"
      "<listitem ref=\"this.type\"/>\n"
      "<listitem ref=\"this.ids\"/>\n"
      "<listitem ref=\"this.good\"/>\n"
      "</object>\n"
      "<object refname=\"scope\" type=\"InputAxis\"><var name=\"_name\" value=\"Scope\"/>"
      "<var name=\"_scope\" value=\"7\"/><var name=\"_positiveButton\" value=\"25\"/></object>\n"
      "<object refname=\"type\" type=\"InputAxis\"><var name=\"_name\" value=\"Type\"/>"
      "<var name=\"_type\" value=\"5\"/><var name=\"_positiveButton\" value=\"25\"/></object>\n"
      "<object refname=\"ids\" type=\"InputAxis\"><var name=\"_name\" value=\"Ids\"/>"
      "<var name=\"_positiveButton\" value=\"999\"/><var name=\"_negativeButton\" value=\"-7\"/>"
      "<var name=\"_altPositiveButton\" value=\"175\"/></object>\n"
      "<object refname=\"good\" type=\"InputAxis\"><var name=\"_name\" value=\"Good\"/>"
      "<var name=\"_positiveButton\" value=\"KeyboardSpace\"/></object>\n"
      "</kwx>\n";
  ASSERT_EQ(Core::kwFileContext::getInstance()->addMemoryFile("ram:/damaged.kwx", text.data(),
                                                               static_cast<uint32_t>(text.size()), true),
            0);
  Core::kwObjectDirectory* directory =
      Core::kwObjectDirectory::instantiateFromPool(Core::kwGetMemoryPool(Core::kwPoolIdDefault));
  ASSERT_EQ(directory->load("ram:/damaged.kwx", Core::kBlocking, nullptr), 0);
  auto* manager = dynamic_cast<InputManager*>(directory->getObjectByName("manager"));
  ASSERT_NE(manager, nullptr);
  // The empty entry keeps its place: the list still counts five, with null at index 0. Code that
  // walks the axes has to test each one.
  ASSERT_EQ(manager->_axisList->getCount(), 5);
  EXPECT_EQ(manager->_axisList->getAt(0), nullptr);
  InputFeed devices;
  setInputDevices(&devices);
  manager->initialize();
  devices.keys.set(32, 1.0f);  // Space
  // Two frames, so that both the first press and a key already held are seen by the damaged axes.
  for (int frame = 0; frame < 2; ++frame) manager->update(0.01f);
  for (const char* name : {"Scope", "Type", "Ids"}) {
    SCOPED_TRACE(name);
    // -1 asks for the global value and 0 to 3 for the players, so a damaged axis is silent under
    // each of them.
    for (int p = -1; p < 4; ++p) {
      EXPECT_EQ(manager->getAxis(name, p), 0.0f);
      EXPECT_FALSE(manager->getButton(name, p));
    }
  }
  EXPECT_EQ(manager->getAxis("Good", -1), 1.0f);
  manager->deinitialize();
  setInputDevices(nullptr);
  Core::kwObjectRelease(directory);
  Core::kwCoreShutdown();
}

// The virtual controls come with the manager's resolver list from the
// file: a half-left movable stick feeding two device axes and a button
// feeding a key axis, each with its debug visual; a null resolver entry is
// skipped. The manager's reflected fields are there, the tables and
// resolvers not stored.
TEST(InputManagerFile, VirtualControlsComeFromTheObjectFile) {
  Core::kwInstallCoreStorageServices();
  Core::kwCoreInit(Core::kwCoreHeaderVersion);
  // The classes the file names (the framework's class list registers them
  // in the program).
  for (Core::kwMetaGetFunction registered :
       {&InputManager::getClassMetaSafe, &TouchVirtualInputResolver::getClassMetaSafe,
        &TouchVirtualInputList::getClassMetaSafe, &TouchVirtualStickMovable::getClassMetaSafe,
        &TouchVirtualButton::getClassMetaSafe, &TouchStickMovableVisualDebug::getClassMetaSafe,
        &TouchButtonVisualDebug::getClassMetaSafe})
    ASSERT_NE(registered(), nullptr);
  // The chain runs from the manager to its resolver list, to the resolver, to its control list, to
  // a stick and a button, each with a visual. The axes are tied to the controls only through input
  // ids: the stick writes the two stick inputs and the axes read them.
  static std::string text =
      "<kwx>\n"
      "<object refname=\"manager\" type=\"InputManager\" root=\"true\">"
      "<var name=\"_axisList\" ref=\"this.axes\"/><var name=\"_inputResolverList\" ref=\"this.resolvers\"/></object>\n"
      "<object refname=\"axes\" type=\"InputAxisList\" count=\"3\"><listitem ref=\"this.h\"/>"
      "<listitem ref=\"this.v\"/><listitem ref=\"this.jump\"/></object>\n"
      "<object refname=\"h\" type=\"InputAxis\"><var name=\"_name\" value=\"Horizontal\"/>"
      "<var name=\"_type\" value=\"AT_DEVICE_AXIS\"/><var name=\"_deviceAxis\" value=\"ETouchStickTouchStickX0\"/></object>\n"
      "<object refname=\"v\" type=\"InputAxis\"><var name=\"_name\" value=\"Vertical\"/>"
      "<var name=\"_type\" value=\"AT_DEVICE_AXIS\"/><var name=\"_deviceAxis\" value=\"ETouchStickTouchStickY0\"/></object>\n"
      "<object refname=\"jump\" type=\"InputAxis\"><var name=\"_name\" value=\"Jump\"/>"
      "<var name=\"_positiveButton\" value=\"ETouchButtonTouchButton0\"/></object>\n"
      "<object refname=\"resolvers\" type=\"InputResolverList\" count=\"2\"><listitem/>"
      "<listitem ref=\"this.controls\"/></object>\n"
      "<object refname=\"controls\" type=\"TouchVirtualInputResolver\">"
      "<var name=\"_resolverName\" value=\"VirtualControls\"/><var name=\"_virtualInputList\" ref=\"this.list\"/></object>\n"
      "<object refname=\"list\" type=\"TouchVirtualInputList\" count=\"2\"><listitem ref=\"this.stick\"/>"
      "<listitem ref=\"this.button\"/></object>\n"
      "<object refname=\"stick\" type=\"TouchVirtualStickMovable\"><var name=\"_XName\" value=\"Move X\"/>"
      "<var name=\"_YName\" value=\"Move Y\"/><var name=\"_autoBounds\" value=\"VSMAB_HalfScreenLeft\"/>"
      "<var name=\"_touchStickVisual\" ref=\"this.stickLook\"/></object>\n"
      "<object refname=\"stickLook\" type=\"TouchStickMovableVisualDebug\"/>\n"
      "<object refname=\"button\" type=\"TouchVirtualButton\"><var name=\"_buttonName\" value=\"Jump Button\"/>"
      "<var name=\"_buttonPosition\" value=\"800,300\"/><var name=\"_buttonSize\" value=\"100,50\"/>"
      "<var name=\"_touchButtonVisual\" ref=\"this.buttonLook\"/></object>\n"
      "<object refname=\"buttonLook\" type=\"TouchButtonVisualDebug\"/>\n"
      "</kwx>\n";
  ASSERT_EQ(Core::kwFileContext::getInstance()->addMemoryFile("ram:/controls.kwx", text.data(),
                                                               static_cast<uint32_t>(text.size()), true),
            0);
  Core::kwObjectDirectory* directory =
      Core::kwObjectDirectory::instantiateFromPool(Core::kwGetMemoryPool(Core::kwPoolIdDefault));
  ASSERT_EQ(directory->load("ram:/controls.kwx", Core::kBlocking, nullptr), 0);
  auto* manager = dynamic_cast<InputManager*>(directory->getObjectByName("manager"));
  ASSERT_NE(manager, nullptr);
  ASSERT_NE(manager->_inputResolverList, nullptr);
  ASSERT_EQ(manager->_inputResolverList->getCount(), 2);
  // Index 1, as the first entry of the list is the empty one.
  auto* controls = dynamic_cast<TouchVirtualInputResolver*>(manager->_inputResolverList->getAt(1));
  ASSERT_NE(controls, nullptr);
  ASSERT_NE(controls->_virtualInputList, nullptr);
  ASSERT_EQ(controls->_virtualInputList->getCount(), 2);
  auto* stick = dynamic_cast<TouchVirtualStickMovable*>(controls->_virtualInputList->getAt(0));
  auto* button = dynamic_cast<TouchVirtualButton*>(controls->_virtualInputList->getAt(1));
  ASSERT_NE(stick, nullptr);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(stick->_autoBounds, VSMAB_HalfScreenLeft);
  // The axes name their inputs ETouchStickTouchStickX0 and Y0, while the stick relies on its
  // defaults. Both sides must arrive at 167 and 168, or the stick would move nothing.
  EXPECT_EQ(stick->_XStick, 167) << "the ids the file leaves out are their defaults";
  EXPECT_EQ(stick->_YStick, 168);
  EXPECT_FLOAT_EQ(stick->_stickRadius, 100.0f);
  EXPECT_EQ(stick->_trackingTouch, -1);
  EXPECT_NE(dynamic_cast<TouchStickMovableVisualDebug*>(stick->_touchStickVisual), nullptr);
  EXPECT_EQ(button->_touchButton, 157);
  EXPECT_EQ(button->_buttonSize, Math::kwVec2f(100.0f, 50.0f));
  // A fresh button starts out marked as changed, before any touch has reached it.
  EXPECT_TRUE(button->_hasButtonChanged);
  EXPECT_NE(dynamic_cast<TouchButtonVisualDebug*>(button->_touchButtonVisual), nullptr);

  // The reflected manager: stored lists, tables and resolvers not stored.
  Core::kwMetaObject* meta = InputManager::getClassMetaSafe();
  // Persistent fields are the ones written to a file. The second list below is built or found
  // again at run time, so storing it would put working state into the data.
  for (const char* name : {"_axisList", "_inputResolverList"}) {
    ASSERT_NE(meta->getMetaFieldByName(name), nullptr) << name;
    EXPECT_TRUE(meta->getMetaFieldByName(name)->isPersistent()) << name;
  }
  for (const char* name : {"_inputLookupList", "_nameToInputTable", "_inputResolverTable", "_axisListTable", "_reset",
                           "_mouseResolver", "_touchResolver", "_inputManagerStat"}) {
    ASSERT_NE(meta->getMetaFieldByName(name), nullptr) << name;
    EXPECT_FALSE(meta->getMetaFieldByName(name)->isPersistent()) << name;
  }
  // Abstract classes cannot be created from a file; the movable stick is the concrete one.
  EXPECT_TRUE(InputResolver::getClassMetaSafe()->isAbstract());
  EXPECT_TRUE(TouchVirtualStick::getClassMetaSafe()->isAbstract());
  EXPECT_FALSE(TouchVirtualStickMovable::getClassMetaSafe()->isAbstract());
  EXPECT_NE(manager->_inputManagerStat, 0);
  // The statistic is found by its path and must be the very handle the manager keeps, so the two
  // do not count separately.
  EXPECT_EQ(Core::kwStatisticContext::getInstance()->findHandle("Pyrewell/InputManager"), manager->_inputManagerStat);

  // Written again and read back, the controls keep their settings.
  ASSERT_EQ(Core::kwObjectSaver::findSaverByExtension("kwx")->write(directory, "ram:/controls_again.kwx", nullptr), 0);

  InputFeed devices;
  setInputDevices(&devices);
  manager->initialize();
  // The lookup ignores case and returns the object from the file itself, not a copy, so the checks
  // below can watch the stick and button directly.
  EXPECT_EQ(manager->getInputResolver("virtualcontrols"), controls);
  EXPECT_NE(manager->_mouseResolver, nullptr);
  EXPECT_NE(manager->_touchResolver, nullptr);
  // Initialising registers the controls' names as inputs. The name leads to the same id the
  // control writes to.
  EXPECT_EQ(manager->findInputId("Move X"), 167);
  EXPECT_EQ(manager->findInputId("jump button"), 157);
  // One frame: the manager reads the feed first and the feed settles afterwards. The checks run
  // after both, so they see what the manager kept from the frame.
  const auto frame = [&] {
    manager->update(0.01f);
    devices.settle();
  };
  // The stick has no fixed place: where the finger lands in the left half becomes its centre, here
  // (100, 600).
  devices.touchDown(0, 100.0f, 600.0f);
  frame();
  EXPECT_TRUE(stick->_isStickActive);
  devices.touchDown(0, 250.0f, 600.0f);
  frame();
  // The finger is 150 to the right of the centre, beyond the radius of 100. The stick is held at x
  // = 200 and the axis stops at 1 instead of reaching 1.5.
  EXPECT_FLOAT_EQ(manager->getAxis("Horizontal", -1), 1.0f);
  EXPECT_EQ(stick->_stickPositionClamped, Math::kwVec2f(200.0f, 600.0f));
  devices.touchDown(0, 100.0f, 550.0f);
  frame();
  // The finger is 50 above the centre, and 50 / 100 gives 0.5. Screen y grows downwards, so the
  // sign is turned to make up positive. The centre has stayed at (100, 600), which is why the
  // horizontal axis is back at 0.
  EXPECT_FLOAT_EQ(manager->getAxis("Vertical", -1), 0.5f);
  EXPECT_FLOAT_EQ(manager->getAxis("Horizontal", -1), 0.0f);
  devices.touchUp(0);
  frame();
  EXPECT_FALSE(stick->_isStickActive);
  EXPECT_FALSE(manager->getButton("Jump", -1));
  // The position is the middle of the button: 800 + 100 / 2 = 850 and 300 + 50 / 2 = 325. The edge
  // itself still counts as inside.
  devices.touchDown(0, 850.0f, 325.0f);  // the button's corner
  frame();
  EXPECT_TRUE(button->_isButtonDown);
  EXPECT_TRUE(manager->getButtonDown("Jump", -1));
  EXPECT_FALSE(stick->_isStickActive) << "the right half does not take the stick";
  manager->deinitialize();
  setInputDevices(nullptr);
  // Releases the manager along with its directory, which the check for the singleton then
  // confirms. Loading the second file earlier would put two managers side by side.
  Core::kwObjectRelease(directory);
  // Read back once the first manager is gone (one lives at a time).
  ASSERT_EQ(InputManager::findInstance(), nullptr);
  {
    Core::kwObjectDirectory* again =
        Core::kwObjectDirectory::instantiateFromPool(Core::kwGetMemoryPool(Core::kwPoolIdDefault));
    ASSERT_EQ(again->load("ram:/controls_again.kwx", Core::kBlocking, nullptr), 0);
    auto* copy = dynamic_cast<InputManager*>(again->getObjectByName("manager"));
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->_inputResolverList, nullptr);
    ASSERT_EQ(copy->_inputResolverList->getCount(), 2);
    // The empty entry survives the round trip, so the resolver keeps its index of 1.
    EXPECT_EQ(copy->_inputResolverList->getAt(0), nullptr);
    auto* copiedControls = dynamic_cast<TouchVirtualInputResolver*>(copy->_inputResolverList->getAt(1));
    ASSERT_NE(copiedControls, nullptr);
    // From here on the checks follow the same chain in the copy: a name, an enum, a vector and
    // both visuals, one sample of each kind of stored value.
    EXPECT_STREQ(copiedControls->_resolverName.c_str(), "VirtualControls");
    ASSERT_EQ(copiedControls->_virtualInputList->getCount(), 2);
    auto* copiedStick = dynamic_cast<TouchVirtualStickMovable*>(copiedControls->_virtualInputList->getAt(0));
    auto* copiedButton = dynamic_cast<TouchVirtualButton*>(copiedControls->_virtualInputList->getAt(1));
    ASSERT_NE(copiedStick, nullptr);
    ASSERT_NE(copiedButton, nullptr);
    EXPECT_EQ(copiedStick->_autoBounds, VSMAB_HalfScreenLeft);
    EXPECT_STREQ(copiedStick->_YName.c_str(), "Move Y");
    EXPECT_NE(dynamic_cast<TouchStickMovableVisualDebug*>(copiedStick->_touchStickVisual), nullptr);
    EXPECT_EQ(copiedButton->_buttonPosition, Math::kwVec2f(800.0f, 300.0f));
    EXPECT_NE(dynamic_cast<TouchButtonVisualDebug*>(copiedButton->_touchButtonVisual), nullptr);
    // This manager was never initialised, so it needs no deinitialise, just the release.
    Core::kwObjectRelease(again);
  }
  Core::kwCoreShutdown();
}

// A damaged file: objects of the wrong class in the resolver and control
// lists and in the visual and list fields are read as null, values out of
// range register nothing, and the manager runs without them.
TEST(InputManagerFile, WrongClassesAndValuesAreLeftOut) {
  Core::kwInstallCoreStorageServices();
  Core::kwCoreInit(Core::kwCoreHeaderVersion);
  // The stick's debug visual is not among these, because no object in this file is of that type.
  for (Core::kwMetaGetFunction registered :
       {&InputManager::getClassMetaSafe, &TouchVirtualInputResolver::getClassMetaSafe,
        &TouchVirtualInputList::getClassMetaSafe, &TouchVirtualStickMovable::getClassMetaSafe,
        &TouchVirtualButton::getClassMetaSafe, &TouchButtonVisualDebug::getClassMetaSafe})
    ASSERT_NE(registered(), nullptr);
  // Each reference of a wrong class points to an object that exists and loads, so the class check
  // is what rejects it. The axis stands in as resolver, control and button visual, and the
  // resolver list as a control list. The numbers are bad as well: bounds 99, radius -5 and input
  // id 999.
  static std::string text =
      "<kwx>\n"
      "<object refname=\"manager\" type=\"InputManager\" root=\"true\">"
      "<var name=\"_inputResolverList\" ref=\"this.resolvers\"/></object>\n"
      "<object refname=\"resolvers\" type=\"InputResolverList\" count=\"3\"><listitem ref=\"this.axis\"/>"
      "<listitem ref=\"this.controls\"/><listitem ref=\"this.wrongList\"/></object>\n"
      "<object refname=\"axis\" type=\"InputAxis\"><var name=\"_name\" value=\"Sneaky\"/></object>\n"
      "<object refname=\"wrongList\" type=\"TouchVirtualInputResolver\">"
      "<var name=\"_resolverName\" value=\"Other\"/><var name=\"_virtualInputList\" ref=\"this.resolvers\"/></object>\n"
      "<object refname=\"controls\" type=\"TouchVirtualInputResolver\">"
      "<var name=\"_resolverName\" value=\"Controls\"/><var name=\"_virtualInputList\" ref=\"this.list\"/></object>\n"
      "<object refname=\"list\" type=\"TouchVirtualInputList\" count=\"4\"><listitem ref=\"this.axis\"/>"
      "<listitem ref=\"this.stick\"/><listitem ref=\"this.button\"/><listitem ref=\"this.far\"/></object>\n"
      "<object refname=\"stick\" type=\"TouchVirtualStickMovable\"><var name=\"_XName\" value=\"SX\"/>"
      "<var name=\"_YName\" value=\"SY\"/><var name=\"_autoBounds\" value=\"99\"/>"
      "<var name=\"_stickRadius\" value=\"-5\"/><var name=\"_touchStickVisual\" ref=\"this.buttonLook\"/></object>\n"
      "<object refname=\"button\" type=\"TouchVirtualButton\"><var name=\"_buttonName\" value=\"B\"/>"
      "<var name=\"_buttonSize\" value=\"2000,2000\"/><var name=\"_touchButtonVisual\" ref=\"this.axis\"/></object>\n"
      "<object refname=\"far\" type=\"TouchVirtualButton\"><var name=\"_buttonName\" value=\"Far\"/>"
      "<var name=\"_touchButton\" value=\"999\"/></object>\n"
      "<object refname=\"buttonLook\" type=\"TouchButtonVisualDebug\"/>\n"
      "</kwx>\n";
  ASSERT_EQ(Core::kwFileContext::getInstance()->addMemoryFile("ram:/wrong.kwx", text.data(),
                                                               static_cast<uint32_t>(text.size()), true),
            0);
  Core::kwObjectDirectory* directory =
      Core::kwObjectDirectory::instantiateFromPool(Core::kwGetMemoryPool(Core::kwPoolIdDefault));
  ASSERT_EQ(directory->load("ram:/wrong.kwx", Core::kBlocking, nullptr), 0);
  auto* manager = dynamic_cast<InputManager*>(directory->getObjectByName("manager"));
  ASSERT_NE(manager, nullptr);
  // Rejected entries stay as null places and do not shorten the list, so the later entries keep
  // their indices 1 and 2.
  ASSERT_EQ(manager->_inputResolverList->getCount(), 3);
  EXPECT_EQ(manager->_inputResolverList->getAt(0), nullptr) << "an axis is no resolver";
  auto* other = dynamic_cast<TouchVirtualInputResolver*>(manager->_inputResolverList->getAt(2));
  ASSERT_NE(other, nullptr);
  // A resolver list is no control list: the field keeps the empty list
  // made with the resolver.
  ASSERT_NE(other->_virtualInputList, nullptr);
  EXPECT_EQ(other->_virtualInputList->getCount(), 0);
  auto* controls = dynamic_cast<TouchVirtualInputResolver*>(manager->_inputResolverList->getAt(1));
  ASSERT_NE(controls, nullptr);
  // The button with id 999 is of the right class and is still in the list. It is turned away
  // later, when the manager registers names.
  ASSERT_EQ(controls->_virtualInputList->getCount(), 4);
  EXPECT_EQ(controls->_virtualInputList->getAt(0), nullptr);
  auto* stick = dynamic_cast<TouchVirtualStickMovable*>(controls->_virtualInputList->getAt(1));
  auto* button = dynamic_cast<TouchVirtualButton*>(controls->_virtualInputList->getAt(2));
  ASSERT_NE(stick, nullptr);
  ASSERT_NE(button, nullptr);
  // Both visuals are null here, so the control code has to run without one.
  EXPECT_EQ(stick->_touchStickVisual, nullptr) << "a button's visual draws no stick";
  EXPECT_EQ(button->_touchButtonVisual, nullptr);

  InputFeed devices;
  setInputDevices(&devices);
  manager->initialize();
  // -1 means the name is not known. The button's name was left out because its id fits no input,
  // and "Sneaky" was an axis name that never belonged to a control.
  EXPECT_EQ(manager->findInputId("Far"), -1) << "an id outside the inputs";
  EXPECT_EQ(manager->findInputId("Sneaky"), -1);
  devices.touchDown(0, 10.0f, 10.0f);
  // The finger goes down at (10, 10) and has moved to x = 60 by the second frame. A stick that had
  // wrongly taken the touch would show a push to the right.
  for (int frame = 0; frame < 2; ++frame) {
    manager->update(0.01f);
    devices.settle();
    devices.touchDown(0, 60.0f, 10.0f);
  }
  EXPECT_FALSE(stick->_isStickActive) << "bounds left unset: (0, 0) to (0, 0)";
  // Starting from 5 and true makes the reading meaningful: getKey has to write the 0 itself, as a
  // value left alone would still be 5.
  float value = 5.0f;
  bool changed = true;
  manager->getKey("SX", -1, value, changed);
  EXPECT_EQ(value, 0.0f);
  // The oversized button covers the finger, so a control with odd but usable values works next to
  // the rejected ones.
  manager->getKey("B", -1, value, changed);
  EXPECT_EQ(value, 1.0f) << "the button still works";
  manager->deinitialize();
  setInputDevices(nullptr);
  Core::kwObjectRelease(directory);
  Core::kwCoreShutdown();
}

// The sample's input manager file under the sample's scripted touches: the
// drag on the left half steers the two axes, the tap at the right presses
// "Jump".
TEST(InputManagerFile, TheSampleControlsSteerAndJump) {
  Core::kwInstallCoreStorageServices();
  Core::kwCoreInit(Core::kwCoreHeaderVersion);
  for (Core::kwMetaGetFunction registered :
       {&InputManager::getClassMetaSafe, &TouchVirtualInputResolver::getClassMetaSafe,
        &TouchVirtualInputList::getClassMetaSafe, &TouchVirtualStickMovable::getClassMetaSafe,
        &TouchVirtualButton::getClassMetaSafe, &TouchStickMovableVisualDebug::getClassMetaSafe,
        &TouchButtonVisualDebug::getClassMetaSafe})
    ASSERT_NE(registered(), nullptr);
  static std::string text;
  {
    // The path climbs four levels from the test's source directory to the sample data, so moving
    // either one breaks this test. The assertion below then fails before anything is loaded.
    std::ifstream in(std::string(KW_TEST_SOURCE_DIR) + "/../../../../data/sample/system/inputmanager.kwx");
    ASSERT_TRUE(in.good());
    std::stringstream whole;
    // Takes over the whole stream in one go, line ends included. The inner block closes the file
    // before the text is handed on.
    whole << in.rdbuf();
    text = whole.str();
  }
  ASSERT_EQ(Core::kwFileContext::getInstance()->addMemoryFile("ram:/sample.kwx", text.data(),
                                                               static_cast<uint32_t>(text.size()), true),
            0);
  Core::kwObjectDirectory* directory =
      Core::kwObjectDirectory::instantiateFromPool(Core::kwGetMemoryPool(Core::kwPoolIdDefault));
  ASSERT_EQ(directory->load("ram:/sample.kwx", Core::kBlocking, nullptr), 0);
  // Found through the singleton and not by object name, so the sample is free to name its manager
  // as it likes.
  InputManager* manager = InputManager::findInstance();
  ASSERT_NE(manager, nullptr);
  InputFeed devices;
  setInputDevices(&devices);
  manager->initialize();
  const auto frame = [&] {
    // The step is a thirtieth of a second, so the axes must follow the finger within one frame at
    // that rate.
    manager->update(1.0f / 30.0f);
    devices.settle();
  };
  // The first contact sets the centre at (200, 600), so the axis reads 0 although a finger is
  // down.
  devices.touchDown(0, 200.0f, 600.0f);
  frame();
  EXPECT_FLOAT_EQ(manager->getAxis("Horizontal", -1), 0.0f);
  devices.touchDown(0, 240.0f, 600.0f);
  frame();
  // 40 to the right over a radius of 100 gives 0.4. The next point is 80 right and 10 up of the
  // same centre, so 0.8 and 0.1. The sample's radius and sensitivity both enter into these
  // numbers.
  EXPECT_NEAR(manager->getAxis("Horizontal", -1), 0.4f, 1e-6f);
  devices.touchDown(0, 280.0f, 590.0f);
  frame();
  EXPECT_NEAR(manager->getAxis("Horizontal", -1), 0.8f, 1e-6f);
  EXPECT_NEAR(manager->getAxis("Vertical", -1), 0.1f, 1e-6f) << "up the screen is up";
  devices.touchUp(0);
  frame();
  // Lifting the finger brings the axis back to 0 within one frame; a slower return set in the file
  // would fail here.
  EXPECT_FLOAT_EQ(manager->getAxis("Horizontal", -1), 0.0f);
  EXPECT_FALSE(manager->getButton("Jump", -1));
  devices.touchDown(0, 900.0f, 650.0f);
  frame();
  // True in the frame of the press. The release below is likewise looked for in the very next
  // frame.
  EXPECT_TRUE(manager->getButtonDown("Jump", -1));
  EXPECT_FLOAT_EQ(manager->getAxis("Horizontal", -1), 0.0f) << "the right half leaves the stick alone";
  devices.touchUp(0);
  frame();
  EXPECT_TRUE(manager->getButtonUp("Jump", -1));
  manager->deinitialize();
  setInputDevices(nullptr);
  Core::kwObjectRelease(directory);
  Core::kwCoreShutdown();
}

// The report callback is a plain function without a context argument, so what it collects has to
// live outside it.
std::vector<std::string> reports;
int keepReport(int, const char* text) {
  // Copies the text, so the list does not depend on the caller's buffer once the report is over.
  reports.emplace_back(text);
  return 0;
}

// The installed file (".kwz") is what loads; one that is not there is
// reported once however often it is asked for and leaves the manager
// without axes; a file without a manager changes nothing.
TEST(InputManagerFile, TheInstalledFileLoadsAndAMissingOneIsReportedOnce) {
  EXPECT_EQ(installedInputManagerPath("system:/InputManager.kwx"), "system:/InputManager.kwz");
  // Only a dot in the last part of the path begins an extension. The one in the folder
  // "input.manager" is left alone and ".kwz" is appended.
  EXPECT_EQ(installedInputManagerPath("system:/input.manager/InputManager"), "system:/input.manager/InputManager.kwz");
  Core::kwInstallCoreStorageServices();
  Core::kwCoreInit(Core::kwCoreHeaderVersion);
  InputManager::getClassMetaSafe();
  // The callback is global to the core, so the former one is kept and put back at the end of the
  // test.
  const Core::kwReportCallback previous = Core::kwGetReportCallback();
  Core::kwSetReportCallback(&keepReport);

  EXPECT_FALSE(loadInputManagerFile("ram:/missing/InputManager.kwx"));
  // Asked twice on purpose: both calls must answer false, but the second must not add a report.
  EXPECT_FALSE(loadInputManagerFile("ram:/missing/InputManager.kwx"));
  int missing = 0;
  // The search is for the ".kwz" path although ".kwx" was asked for, since the report names the
  // file that was really tried.
  for (const std::string& text : reports) missing += text.find("ram:/missing/InputManager.kwz") != std::string::npos;
  EXPECT_EQ(missing, 1);

  static std::string text =
      "<kwx>\n"
      "<object refname=\"manager\" type=\"InputManager\" root=\"true\">\n"
      "<var name=\"_axisList\" ref=\"this.axes\"/>\n"
      "</object>\n"
      "<object refname=\"axes\" type=\"InputAxisList\" count=\"1\">\n"
      "<listitem ref=\"this.jump\"/>\n"
      "</object>\n"
      "<object refname=\"jump\" type=\"InputAxis\">\n"
      "<var name=\"_name\" value=\"Jump\"/>\n"
      "<var name=\"_positiveButton\" value=\"ETouchButtonTouchButton0\"/>\n"
      "</object>\n"
      "</kwx>\n";
  // A sound file whose only object is an axis list. It loads, yet it has no manager to offer.
  static std::string other = "<kwx>\n<object refname=\"list\" type=\"InputAxisList\" root=\"true\"/>\n</kwx>\n";
  // Turns each text into an installed file: read as ".kwx", written as ".kwz". The tuple carries
  // the address of the static string, so the memory file refers to bytes that outlast the loop.
  for (auto [source, target, body] : {std::tuple{"ram:/a.kwx", "ram:/data/InputManager.kwz", &text},
                                      std::tuple{"ram:/b.kwx", "ram:/data/Other.kwz", &other}}) {
    ASSERT_EQ(Core::kwFileContext::getInstance()->addMemoryFile(source, body->data(),
                                                                 static_cast<uint32_t>(body->size()), true),
              0);
    Core::kwObjectDirectory* directory =
        Core::kwObjectDirectory::instantiateFromPool(Core::kwGetMemoryPool(Core::kwPoolIdDefault));
    ASSERT_EQ(directory->load(source, Core::kBlocking, nullptr), 0);
    Core::kwObjectSaver* saver = Core::kwObjectSaver::findSaverByExtension("kwz");
    ASSERT_NE(saver, nullptr);
    ASSERT_EQ(saver->write(directory, target, nullptr), 0);
    // The manager created while converting must be gone before the installed file brings its own,
    // as one lives at a time. The null check after the loop relies on this.
    Core::kwObjectRelease(directory);
  }
  // False even though the file is there, because what counts is whether a manager came out of it.
  EXPECT_FALSE(loadInputManagerFile("ram:/data/Other.kwx"));
  EXPECT_EQ(InputManager::findInstance(), nullptr);
  ASSERT_TRUE(loadInputManagerFile("ram:/data/InputManager.kwx"));
  InputManager* manager = InputManager::findInstance();
  ASSERT_NE(manager, nullptr);
  ASSERT_EQ(manager->_axisList->getCount(), 1);
  // The name ETouchButtonTouchButton0 went through the ".kwz" form and came back as id 157, the
  // default input of a virtual button.
  EXPECT_EQ(manager->_axisList->getAt(0)->_positiveButton, 157);
  EXPECT_TRUE(loadInputManagerFile("ram:/data/InputManager.kwx")) << "a loaded file counts as there";

  Core::kwSetReportCallback(previous);
  // Two calls for the manager's file, as it was asked for twice with success, and one for the
  // other file, which was loaded even though its call answered false. They come before shutdown so
  // that no directory is still held then.
  unloadObjectDirectory("ram:/data/InputManager.kwz");
  unloadObjectDirectory("ram:/data/InputManager.kwz");
  unloadObjectDirectory("ram:/data/Other.kwz");
  Core::kwCoreShutdown();
}

}  // namespace
