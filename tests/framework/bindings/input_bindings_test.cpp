/*
 * Drives the script-facing input natives by name and compares their answers with the input manager
 * behind them. The fixture puts a device feed in place before it starts the manager, so a test
 * writes a key or a touch into the feed, runs a manager update, and then reads the outcome through
 * a native. Natives of the bindings class go through call() and have no `this`, so their first
 * argument sits in slot 0. The manager's own natives take the manager there. The resolver test
 * also depends on its order of registering, updating, replacing and releasing.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "components/input/input_resolvers.h"
#include "components/input/input_services.h"
#include "components/input/touch_resolvers.h"
#include "framework/bindings/input_bindings.h"
#include "script/values/script_values.h"
#include "tests/framework/bindings/bindings_fixture.h"
#include "tests/framework/bindings/native_call.h"
#include "tests/support/input_feed.h"

namespace {

// The Input natives over a started manager whose keyboard and touches come
// from a feed.
class InputBindingsTest : public BindingsTest {
 protected:
  // The feed is installed before initialize(), so the manager starts on it. A null manager is a
  // fatal failure here, and gtest then skips the test body.
  void SetUp() override {
    BindingsTest::SetUp();
    setInputDevices(&devices);
    manager = InputManager::getInstance();
    ASSERT_NE(manager, nullptr);
    manager->initialize();
    meta = InputBindings::getClassMetaSafe();
  }
  // Undoes SetUp in reverse: the manager stops while the feed is still installed, and the device
  // pointer is cleared before the fixture, which owns the feed, is destroyed.
  void TearDown() override {
    manager->deinitialize();
    setInputDevices(nullptr);
    BindingsTest::TearDown();
  }
  // The first entry of `slots` lands in slot 0, because these natives are class-level and take no
  // `this`. callNative adds void slots behind the given ones.
  NativeAnswer call(const char* name, std::vector<DotNet::DotNetData> slots) {
    return callNative(meta, name, std::move(slots));
  }

  // Lent to the input code by address, so it has to stay alive until TearDown sets the devices
  // back to null.
  InputFeed devices;
  InputManager* manager = nullptr;
  Core::kwMetaObject* meta = nullptr;
};

// The set drops repeated names, so equal sizes mean that no name occurs twice. That matters
// because findNativeFunction stops at the first match, and a second native of the same name could
// never be reached through it.
TEST_F(InputBindingsTest, SixtyThreeNativesAndInputDispatchesToThem) {
  const std::vector<std::string> names = nativeNames(meta);
  EXPECT_EQ(names.size(), 63u);
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
  for (const char* name : {"getMouseInput_Internal", "getInputWrapped3_Internal", "getTouchInputRaw1_Internal",
                           "getInputUpWrapped3_Internal", "getButtonUpWrapped1_Internal",
                           "getDevicePositionWrapped_Internal", "ResetInputAxesWrapped_Internal"})
    EXPECT_NE(findNativeFunction(meta, name), nullptr) << name;
}

// Any family takes any id: the touch family answers for Escape; ids out of
// range, null names and players out of range give the empty answers.
TEST_F(InputBindingsTest, IdsNamesAndPlayers) {
  // Two numberings meet in these tests. The feed takes key codes (27 for Escape, 32 for Space),
  // while the natives take input ids (24 and 25 for the same keys). Setting key 27 is therefore
  // what makes id 24 answer below.
  devices.keys.set(27, 1.0f);  // Escape
  manager->update(0.016f);
  for (const char* name : {"getTouchInput_Internal", "getKeyboardInput_Internal", "getInputWrapped2_Internal"}) {
    NativeAnswer answer = call(name, {intSlot(Input::kKeyboardEscape)});
    EXPECT_EQ(answer.code, 2) << name;
    EXPECT_EQ(answer.typeWord(), kBoolWord) << name;
    EXPECT_TRUE(answer.result.getBool()) << name;
  }
  // Only one update has run since the key went down, so the press edge is still visible and there
  // is no release edge. Player 3 is accepted here, while player 4 gets the neutral answer further
  // down.
  EXPECT_TRUE(call("getTouchInputDown1_Internal", {intSlot(24), intSlot(3)}).result.getBool());
  EXPECT_FALSE(call("getTouchInputUp_Internal", {intSlot(24)}).result.getBool());
  EXPECT_FLOAT_EQ(call("getControllerInputRaw_Internal", {intSlot(24)}).result.getFloat(), 1.0f);
  EXPECT_TRUE(call("getInputWrapped_Internal", {textSlot("escape")}).result.getBool());
  // One id below the range and one above it. The plain form answers with a bool and the raw form
  // with a float, and expectNeutral picks its check by the type it finds in the result.
  for (int id : {-1, 175}) {
    expectNeutral(call("getKeyboardInput_Internal", {intSlot(id)}), "id " + std::to_string(id));
    expectNeutral(call("getKeyboardInputRaw_Internal", {intSlot(id)}), "raw id " + std::to_string(id));
  }
  expectNeutral(call("getKeyboardInput1_Internal", {intSlot(24), intSlot(4)}), "player 4");
  expectNeutral(call("getInputWrapped_Internal", {DotNet::DotNetData()}), "no name");
  expectNeutral(call("getAxisWrapped_Internal", {DotNet::DotNetData()}), "no axis name");
  expectNeutral(call("getButtonWrapped1_Internal", {textSlot("Nothing"), intSlot(-2)}), "no axis");
  auto* none = dynamic_cast<Vector4Const*>(call("getDevicePositionWrapped_Internal", {textSlot("Nobody"), intSlot(0)}).object());
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->_storage, Math::kwVec4f(0.0f, 0.0f, 0.0f, 0.0f)) << "an unknown resolver gives the zero vector";
}

// The axes through the natives, and the reset freezing one update.
TEST_F(InputBindingsTest, AxesAndTheirReset) {
  // The manager is stopped, given the axis and started again, so the axis is already there when
  // initialize() runs. The deinitialize() in TearDown then pairs with this second start.
  manager->deinitialize();
  InputAxis axis;
  axis._name = Core::kwStringRef("Fire");
  // An input id, not a key code: the feed has to press key 32 to move this axis.
  axis._positiveButton = 25;  // Space
  manager->addAxis(axis);
  manager->initialize();
  devices.keys.set(32, 1.0f);
  // A step of just 1 ms already takes the axis to 1.0, so with the fields left at their defaults
  // no gradual rise shows.
  manager->update(0.001f);
  // The axis was added as "Fire" and is found as "fire": the lookup ignores case.
  EXPECT_FLOAT_EQ(call("getAxisWrapped_Internal", {textSlot("fire")}).result.getFloat(), 1.0f);
  EXPECT_FLOAT_EQ(call("getAxisRawWrapped1_Internal", {textSlot("Fire"), intSlot(-1)}).result.getFloat(), 1.0f);
  EXPECT_TRUE(call("getButtonDownWrapped_Internal", {textSlot("Fire")}).result.getBool());
  EXPECT_EQ(call("ResetInputAxesWrapped_Internal", {}).code, 3);
  devices.settle();
  // The key is released before the next update, but the reset makes that update keep the old
  // state, so the button still counts as just pressed. The second update is the first to notice
  // the release, and only then does the button report up.
  devices.keys.set(32, 0.0f);
  manager->update(0.001f);
  EXPECT_TRUE(call("getButtonDownWrapped_Internal", {textSlot("Fire")}).result.getBool()) << "frozen";
  manager->update(0.001f);
  EXPECT_TRUE(call("getButtonUpWrapped_Internal", {textSlot("Fire")}).result.getBool());
}

// Each position call gives a fresh pooled vector with the same contents.
TEST_F(InputBindingsTest, PositionsArePooledVectors) {
  devices.touchDown(0, 300.0f, 200.0f);
  manager->update(0.016f);
  // Both answers stay in locals so that both vectors are alive at once. If the first were released
  // before the second call, the pool could hand out the same object again and the pointer
  // comparison would prove nothing.
  NativeAnswer first = call("getMousePositionWrapped_Internal", {});
  NativeAnswer second = call("getMousePositionWrapped_Internal", {});
  auto* a = dynamic_cast<Vector2Const*>(first.object());
  auto* b = dynamic_cast<Vector2Const*>(second.object());
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(a->_storage, b->_storage);
  // Compared with the manager's own value and not with 300 and 200, so the test does not depend on
  // how the manager maps touch coordinates.
  EXPECT_EQ(a->_storage, manager->getMousePosition());
  auto* touch = dynamic_cast<Vector2Const*>(call("getTouchPositionWrapped_Internal", {intSlot(0)}).object());
  ASSERT_NE(touch, nullptr);
  EXPECT_EQ(touch->_storage, manager->getTouchPosition(0));
  NativeAnswer device = call("getDevicePositionWrapped_Internal", {textSlot("Touch"), intSlot(0)});
  auto* four = dynamic_cast<Vector4Const*>(device.object());
  ASSERT_NE(four, nullptr);
  EXPECT_EQ(four->_storage, manager->getDevicePosition("Touch", 0));
}

}  // namespace

namespace {

// Builds an out argument: the slot carries the address of `target` and the type it has at this
// moment. The target therefore needs a value of the right type first, and has to stay in place
// until the native returns.
DotNet::DotNetData referenceTo(DotNet::DotNetData& target) {
  DotNet::DotNetData slot;
  slot.setReference(&target, target.getType());
  return slot;
}

// The manager's own natives: the singleton, axis queries, getKey through
// its out arguments (an unknown name stores 0 and false, a null `this`
// leaves them), and positions as values.
TEST_F(InputBindingsTest, ManagerNatives) {
  Core::kwMetaObject* managerMeta = InputManager::getClassMetaSafe();
  EXPECT_EQ(nativeNames(managerMeta).size(), 15u);
  EXPECT_EQ(callNative(managerMeta, "get_Instance_Internal", {}).object(), manager);
  devices.keys.set(32, 1.0f);
  manager->update(0.016f);

  // Starting values that the calls must overwrite: 7 is neither the 1 of a held key nor the 0 of
  // an unknown one. The second call starts from 1 and true, so its stores of 0 and false are
  // visible as well.
  DotNet::DotNetData value = floatSlot(7.0f);
  DotNet::DotNetData changed = boolSlot(true);
  callNative(managerMeta, "getKey_Internal",
             {objectSlot(manager), textSlot("space"), intSlot(-1), referenceTo(value), referenceTo(changed)});
  EXPECT_FLOAT_EQ(value.getFloat(), 1.0f);
  EXPECT_TRUE(changed.getBool());
  callNative(managerMeta, "getKey_Internal",
             {objectSlot(manager), textSlot("No Such Key"), intSlot(-1), referenceTo(value), referenceTo(changed)});
  EXPECT_FLOAT_EQ(value.getFloat(), 0.0f);
  EXPECT_FALSE(changed.getBool());
  // A marker that no successful call here would store: held Space gives 1 and an unknown key gives
  // 0. If 5 is still there afterwards, the native did not write.
  value = floatSlot(5.0f);
  callNative(managerMeta, "getKey1_Internal",
             {DotNet::DotNetData(), intSlot(25), intSlot(-1), referenceTo(value), referenceTo(changed)});
  EXPECT_FLOAT_EQ(value.getFloat(), 5.0f) << "a null this keeps the out arguments";
  callNative(managerMeta, "getKey1_Internal",
             {objectSlot(manager), intSlot(25), intSlot(0), referenceTo(value), referenceTo(changed)});
  EXPECT_FLOAT_EQ(value.getFloat(), 1.0f) << "the keyboard is the same for every player";
  // Plain value slots in place of out arguments are left alone.
  EXPECT_EQ(callNative(managerMeta, "getKey1_Internal", {objectSlot(manager), intSlot(25), intSlot(0), intSlot(3), intSlot(4)}).code, 3);

  EXPECT_FALSE(callNative(managerMeta, "getButton_Internal", {DotNet::DotNetData(), textSlot("Fire"), intSlot(-1)})
                   .result.getBool());
  expectNeutral(callNative(managerMeta, "getAxis_Internal", {objectSlot(manager), textSlot("Fire"), intSlot(9)}),
                "player 9");
  devices.touchDown(0, 64.0f, 32.0f);
  manager->update(0.016f);
  NativeAnswer position = callNative(managerMeta, "getMousePosition_Internal", {objectSlot(manager)});
  EXPECT_EQ(position.code, 2) << "a two-float value";
}

}  // namespace

namespace {

// Resolvers through the natives: the scripts get the manager's resolvers by
// name and hand in their own; a replaced resolver takes its inputs with it,
// and a resolver that goes leaves no input naming it. Missing names,
// resolvers or `this` do nothing.
TEST_F(InputBindingsTest, ResolversGoBothWays) {
  Core::kwMetaObject* managerMeta = InputManager::getClassMetaSafe();
  EXPECT_EQ(call("getInputResolverWrapped_Internal", {textSlot("touch")}).object(),
            manager->getInputResolver("Touch"));
  // The comparison above would also hold for two nulls, so this rules that out.
  EXPECT_NE(manager->getInputResolver("Touch"), nullptr);
  EXPECT_EQ(call("getInputResolverWrapped_Internal", {textSlot("Nobody")}).object(), nullptr);
  EXPECT_EQ(callNative(managerMeta, "getInputResolver_Internal", {objectSlot(manager), textSlot("KEYBOARD")}).object(),
            manager->getInputResolver("Keyboard"));
  EXPECT_EQ(callNative(managerMeta, "getInputResolver_Internal", {DotNet::DotNetData(), textSlot("Keyboard")}).object(),
            nullptr);

  // A script's resolver serves an input it registers: the touch resolver's
  // presence signal 0 under a new name and id.
  TouchInputResolver* mine = TouchInputResolver::instantiateFromPool(nullptr);
  // The test owns the reference it got from the pool and keeps it until the release near the end.
  // Until then `mine` stays alive even when the manager drops it.
  mine->initialize();
  EXPECT_EQ(callNative(managerMeta, "registerInputResolver_Internal",
                       {objectSlot(manager), textSlot("Mine"), objectSlot(mine)})
                .code,
            3);
  EXPECT_EQ(manager->getInputResolver("mine"), mine);
  // The slots are `this`, name, input id, the resolver's signal, input class and resolver.
  // registerInput_Internal has the same order without the class.
  callNative(managerMeta, "registerInput1_Internal",
             {objectSlot(manager), textSlot("My Touch"), intSlot(160), intSlot(0), intSlot(TIC_Touch), objectSlot(mine)});
  // Three registrations that must have no effect, each lacking one thing: the name, the resolver,
  // then `this`. Each uses an id of its own, so none can collide with 160.
  callNative(managerMeta, "registerInput_Internal",
             {objectSlot(manager), DotNet::DotNetData(), intSlot(161), intSlot(0), objectSlot(mine)});
  callNative(managerMeta, "registerInput_Internal",
             {objectSlot(manager), textSlot("No Resolver"), intSlot(162), intSlot(0), DotNet::DotNetData()});
  callNative(managerMeta, "registerInput_Internal",
             {DotNet::DotNetData(), textSlot("No This"), intSlot(163), intSlot(0), objectSlot(mine)});
  EXPECT_EQ(manager->findInputId("My Touch"), 160);
  // The entry without a name cannot be looked up by name, so only the other two are checked.
  for (const char* name : {"No Resolver", "No This"}) EXPECT_EQ(manager->findInputId(name), -1) << name;
  devices.touchDown(0, 10.0f, 10.0f);
  manager->update(0.016f);
  EXPECT_TRUE(call("getInputWrapped_Internal", {textSlot("my touch")}).result.getBool());

  // Replaced from a script: the old resolver's inputs answer nothing.
  TouchInputResolver* other = TouchInputResolver::instantiateFromPool(nullptr);
  // "MINE" matches the entry "Mine" because resolver names ignore case, so this replaces the
  // resolver and does not add another one.
  callNative(managerMeta, "registerInputResolver_Internal", {objectSlot(manager), textSlot("MINE"), objectSlot(other)});
  EXPECT_EQ(manager->getInputResolver("Mine"), other);
  // The touch is still down and `mine` still exists, so the false comes from the replacement
  // alone.
  EXPECT_FALSE(call("getInputWrapped_Internal", {textSlot("My Touch")}).result.getBool());
  // Registered without the table, then let go: the entry goes with it.
  callNative(managerMeta, "registerInput1_Internal",
             {objectSlot(manager), textSlot("Loose"), intSlot(164), intSlot(0), intSlot(TIC_Touch), objectSlot(mine)});
  // An input refers to its resolver directly, so it answers although `mine` is no longer in the
  // resolver table.
  EXPECT_TRUE(call("getInputWrapped_Internal", {textSlot("Loose")}).result.getBool());
  // Ends `mine`: neither the replaced table entry nor the input "Loose" keeps it alive. The
  // pointer must not be used after this, and the input has to stop answering even though the touch
  // is still down.
  Core::kwObjectRelease(mine);
  EXPECT_FALSE(call("getInputWrapped_Internal", {textSlot("Loose")}).result.getBool());
  Core::kwObjectRelease(other);
}

}  // namespace
