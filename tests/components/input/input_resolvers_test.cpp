/*
 * Runs the built-in resolvers that initialize() sets up against a simulated set of devices. Tests
 * write device signals by device code, then read them back through the manager by input name or
 * id, which checks the mapping between the two numberings. Keys and buttons can be read straight
 * after a signal is set, while mouse movement and axes need an update() first.
 */
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "components/input/input_resolvers.h"
#include "components/input/input_services.h"
#include "tests/support/input_feed.h"

namespace {

using Signals = InputFeedSignals;
using Devices = InputFeed;

// The devices are installed through a global pointer, so the destructor clears it before the
// members go away. Declaring devices ahead of manager also means the manager is destroyed first.
struct ResolverFixture {
  ResolverFixture() { setInputDevices(&devices); }
  ~ResolverFixture() { setInputDevices(nullptr); }
  void start() { manager.initialize(); }
  float value(const char* name, int player, bool* changed = nullptr) {
    float v = 0.0f;
    bool c = false;
    manager.getKey(name, player, v, c);
    if (changed != nullptr) *changed = c;
    return v;
  }
  // Reading by id reaches inputs whose name has been taken over: "Mouse Left" resolves to 137, so
  // the mouse's own button is asked for as 124.
  float value(int id, int player) {
    float v = 0.0f;
    bool c = false;
    manager.getKey(id, player, v, c);
    return v;
  }
  Devices devices;
  InputManager manager;
};

TEST(KeyboardResolver, NamesMapToCodesAndEveryPlayerSeesTheSameKeys) {
  ResolverFixture f;
  // These are device codes, not input ids. The Right Arrow, for example, is code 130 on the device
  // but id 75 in an axis.
  f.devices.keys.set(32, 1.0f);   // Space
  f.devices.keys.set(186, 1.0f);  // Scroll Lock
  f.devices.keys.set(92, 1.0f);   // backslash
  f.start();
  for (int player = -1; player <= 3; ++player) {
    bool changed = false;
    EXPECT_FLOAT_EQ(f.value("space", player, &changed), 1.0f);
    EXPECT_TRUE(changed);
    EXPECT_FLOAT_EQ(f.value("Scroll Lock", player), 1.0f);
    EXPECT_FLOAT_EQ(f.value("\\", player), 1.0f);
    EXPECT_FLOAT_EQ(f.value("A", player), 0.0f);
  }
  EXPECT_EQ(f.manager.findInputId("Escape"), Input::kKeyboardEscape);
  EXPECT_EQ(f.manager.findInputId("Context Menu"), 123);
  EXPECT_EQ(f.manager.findInputId("Mouse Left"), 137) << "the touch resolver registers the name last";
  EXPECT_NE(f.manager.getInputResolver("keyboard"), nullptr);
  EXPECT_NE(f.manager.getInputResolver("CONTROLLERS"), nullptr);
}

TEST(KeyboardResolver, AKeyAxisFollowsTheKeyboard) {
  ResolverFixture f;
  InputAxis axis;
  axis._name = Core::kwStringRef("Horizontal");
  axis._negativeButton = 73;
  axis._positiveButton = 75;
  f.manager.addAxis(axis);
  f.start();
  f.devices.keys.set(130, 1.0f);  // Right Arrow
  f.manager.update(0.001f);
  EXPECT_FLOAT_EQ(f.manager.getAxis("Horizontal", 2), 0.0f) << "a global axis has no player values";
  EXPECT_FLOAT_EQ(f.manager.getAxis("Horizontal", -1), 1.0f);
}

TEST(MouseResolver, MovementIsAFractionOfTheWindowAndZeroOutside) {
  ResolverFixture f;
  f.start();
  // Pointer signal 8 is the horizontal position. Movement is the difference between two updates
  // divided by the window width, so going from 100 to 132 gives 32 / 1024 = 0.03125.
  f.devices.pointer.set(8, 100.0f);
  f.manager.update(0.016f);
  EXPECT_FLOAT_EQ(f.value(132, -1), 100.0f / 1024.0f) << "the first update moves from (0, 0)";
  f.devices.pointer.set(8, 132.0f);
  f.manager.update(0.016f);
  EXPECT_FLOAT_EQ(f.value(132, -1), 0.03125f);
  // With no new position the difference is 0, yet the position itself stays at 132 and is the same
  // for each index asked.
  f.devices.pointer.settle();
  f.manager.update(0.016f);
  EXPECT_FLOAT_EQ(f.value(132, -1), 0.0f);
  const Math::kwVec4f p3 = f.manager.getDevicePosition("Mouse", 3);
  EXPECT_FLOAT_EQ(p3.x, 132.0f);
  EXPECT_FLOAT_EQ(p3.x, f.manager.getDevicePosition("Mouse", 0).x);

  f.devices.pointer.set(0, 1.0f);
  EXPECT_FLOAT_EQ(f.value(124, -1), 1.0f);
  // Outside the window a held button reads 0 and unchanged, although its signal is still 1.
  f.devices.inside = false;
  bool changed = true;
  EXPECT_FLOAT_EQ(f.value(124, -1), 0.0f);
  float v = 1.0f;
  f.manager.getKey(124, -1, v, changed);
  EXPECT_FALSE(changed);
}

TEST(MouseResolver, AWindowWithoutSizeGivesNoMovement) {
  ResolverFixture f;
  // A zero size must not reach the division, since 50 / 0 in floating point would be infinity.
  f.devices.size = Math::kwVec2f(0.0f, 0.0f);
  f.start();
  f.devices.pointer.set(8, 50.0f);
  f.devices.pointer.set(9, 50.0f);
  f.manager.update(0.016f);
  EXPECT_EQ(f.value(132, -1), 0.0f);
  EXPECT_EQ(f.value(133, -1), 0.0f);
}

TEST(ControllerResolver, GlobalIsTheMaximumOverSlotsAndThumbAxesAreZero) {
  ResolverFixture f;
  // Slots 0 and 2 have pads and slot 1 is left empty. A global query takes the larger of 0.3 and
  // 0.8, and the empty slot answers 0 instead of borrowing from a neighbour.
  f.devices.pads.emplace(0, Signals(21));
  f.devices.pads.emplace(2, Signals(21));
  f.devices.pads.at(0).set(5, 0.3f);
  f.devices.pads.at(2).set(5, 0.8f);
  f.devices.pads.at(0).set(15, 1.0f);
  f.start();
  bool changed = false;
  EXPECT_FLOAT_EQ(f.value("A Button", -1, &changed), 0.8f);
  EXPECT_TRUE(changed);
  EXPECT_FLOAT_EQ(f.value("A Button", 0), 0.3f);
  EXPECT_FLOAT_EQ(f.value("A Button", 1), 0.0f);
  EXPECT_FLOAT_EQ(f.value("A Button", 2), 0.8f);
  for (int player = -1; player <= 3; ++player) {
    EXPECT_FLOAT_EQ(f.value("Left Thumb X", player, &changed), 0.0f);
    EXPECT_FALSE(changed);
  }
}

TEST(BuiltInResolvers, NoDevicesAnswerZero) {
  // No devices are installed here, which relies on ResolverFixture having cleared the global
  // pointer in earlier tests.
  InputManager manager;
  manager.initialize();
  manager.update(0.016f);
  // Both start at nonzero values so the first query has to overwrite them.
  float value = 1.0f;
  bool changed = true;
  for (const char* name : {"Space", "Mouse X", "A Button"}) {
    manager.getKey(name, -1, value, changed);
    EXPECT_EQ(value, 0.0f) << name;
    EXPECT_FALSE(changed) << name;
  }
  EXPECT_FLOAT_EQ(manager.getDevicePosition("Mouse", 0).x, 0.0f);
}

}  // namespace
