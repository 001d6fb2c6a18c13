/*
 * Feeds made-up touches to an InputManager and checks what comes out as named inputs: finger
 * presence and movement, pinch, virtual buttons and virtual sticks. Each test builds a
 * TouchFixture, adds its controls, calls start() and then repeats one cycle: change the feed,
 * frame() to let the manager update, read with value(), next() to settle the feed before the
 * following change. The feed is installed globally, so only one fixture can be in use at a time.
 */
#include <gtest/gtest.h>

#include <memory>

#include "components/input/input_services.h"
#include "components/input/touch_resolvers.h"
#include "tests/support/input_feed.h"

namespace {

// Members are destroyed in reverse order, so the manager goes before the feed it reads from; the
// destructor body has uninstalled the feed by then.
struct TouchFixture {
  TouchFixture() { setInputDevices(&feed); }
  ~TouchFixture() {
    setInputDevices(nullptr);
    // Still null in the tests that added no virtual control.
    Core::kwObjectRelease(virtualControls);
  }

  // The position is the button's centre and the size its full width and height, both in the pixels
  // the feed uses.
  TouchVirtualButton& button(const char* name, Math::kwVec2f at, Math::kwVec2f size) {
    TouchVirtualButton* control = TouchVirtualButton::instantiateFromPool(nullptr);
    control->_buttonName = Core::kwStringRef(name);
    control->_buttonPosition = at;
    control->_buttonSize = size;
    controls()->addControl(control);
    control->release();  // the list holds it
    return *control;
  }
  TouchVirtualStickMovable& stick(int bounds) {
    TouchVirtualStickMovable* control = TouchVirtualStickMovable::instantiateFromPool(nullptr);
    control->_XName = Core::kwStringRef("Stick X");
    control->_YName = Core::kwStringRef("Stick Y");
    control->_autoBounds = bounds;
    controls()->addControl(control);
    control->release();  // the list holds it
    return *control;
  }
  // Made with the first control, so the plain touch tests run without this resolver. The tests add
  // their controls before start().
  TouchVirtualInputResolver* controls() {
    if (virtualControls == nullptr) {
      virtualControls = TouchVirtualInputResolver::instantiateFromPool(nullptr);
      virtualControls->_resolverName = Core::kwStringRef("Virtual");
      manager.addResolver(virtualControls);
    }
    return virtualControls;
  }
  void start() { manager.initialize(); }
  // One frame: the device update already happened through the feed.
  void frame() {
    manager.update(1.0f / 60.0f);
    stepped = true;
  }
  void next() { feed.settle(); }
  float value(const char* name, bool* changed = nullptr) {
    // Both outputs start at rest, so a name for which getKey writes nothing reads as 0 and
    // unchanged.
    float v = 0.0f;
    bool c = false;
    manager.getKey(name, -1, v, c);
    if (changed != nullptr) *changed = c;
    return v;
  }

  InputFeed feed;
  InputManager manager;
  TouchVirtualInputResolver* virtualControls = nullptr;  // the fixture's reference
  bool stepped = false;
};

TEST(TouchResolver, PresenceAndMovementOfOneFinger) {
  TouchFixture f;
  f.start();
  f.feed.touchDown(0, 100.0f, 200.0f);
  f.frame();
  bool changed = false;
  EXPECT_FLOAT_EQ(f.value("Touch", &changed), 1.0f);
  EXPECT_TRUE(changed);
  EXPECT_EQ(f.manager.findInputId("Mouse Left"), 137);
  EXPECT_FLOAT_EQ(f.manager.getMousePosition().x, 100.0f);
  EXPECT_FLOAT_EQ(f.manager.getTouchPosition(0).y, 200.0f);
  f.next();
  f.frame();
  EXPECT_FLOAT_EQ(f.value("Touch 1", &changed), 1.0f);
  EXPECT_FALSE(changed) << "the flag is set in the first frame only";
  EXPECT_FLOAT_EQ(f.value("Touch X"), 0.0f);
  f.next();
  f.feed.touchDown(0, 132.0f, 200.0f);
  f.frame();
  // The finger moved 32 pixels, from 100 to 132, and 32 / 1024 = 0.03125. The movement lasts one
  // frame: held still, the finger gives 0 again below.
  EXPECT_FLOAT_EQ(f.value("Mouse X"), 0.03125f);
  f.next();
  f.frame();
  EXPECT_FLOAT_EQ(f.value("Mouse X"), 0.0f);
  // No finger is down at index 5 and -1 names none, so both read as zero and not as finger 0,
  // which is at 132.
  EXPECT_FLOAT_EQ(f.manager.getDevicePosition("Touch", 5).x, 0.0f);
  EXPECT_FLOAT_EQ(f.manager.getDevicePosition("Touch", -1).x, 0.0f);
}

TEST(TouchResolver, PinchStartsAtZeroFollowsTheFingersAndEndsOnAThird) {
  TouchFixture f;
  f.start();
  f.feed.touchDown(0, 100.0f, 100.0f);
  f.feed.touchDown(1, 200.0f, 100.0f);
  f.frame();
  bool changed = false;
  EXPECT_FLOAT_EQ(f.value("Pinch Active", &changed), 1.0f);
  EXPECT_TRUE(changed);
  EXPECT_FLOAT_EQ(f.value("Pinch Amount", &changed), 0.0f);
  EXPECT_FALSE(changed);
  f.next();
  f.feed.touchDown(1, 220.0f, 100.0f);
  f.frame();
  // Starting distance minus the present one: 100 - 120 = -20, so spreading the fingers gives
  // negative amounts.
  EXPECT_FLOAT_EQ(f.value("Pinch Amount", &changed), -20.0f);
  EXPECT_TRUE(changed);
  f.next();
  f.feed.touchDown(2, 500.0f, 500.0f);
  f.frame();
  EXPECT_FLOAT_EQ(f.value("Pinch Active", &changed), 0.0f);
  EXPECT_TRUE(changed);
  EXPECT_FLOAT_EQ(f.value("Pinch Amount"), 0.0f);
}

TEST(TouchVirtualButton, EdgesIncludedAndOnlyTheFirstTouchPresses) {
  struct Case {
    float x, y;
    bool down;
  };
  // Centre (500, 300) and size 100 by 50 span x 450 to 550 and y 275 to 325. The first and last
  // cases hit opposite corners exactly; 551 is one pixel outside.
  for (const Case& c : {Case{550.0f, 325.0f, true}, Case{551.0f, 325.0f, false}, Case{450.0f, 275.0f, true}}) {
    SCOPED_TRACE(c.x);
    TouchFixture f;
    f.button("Jump", Math::kwVec2f(500.0f, 300.0f), Math::kwVec2f(100.0f, 50.0f));
    f.start();
    f.feed.touchDown(0, c.x, c.y);
    f.frame();
    bool changed = false;
    // Registered as "Jump" and read as "jump": the lookup ignores case.
    EXPECT_EQ(f.value("jump", &changed), c.down ? 1.0f : 0.0f);
    EXPECT_EQ(changed, c.down);
  }
  TouchFixture f;
  TouchVirtualButton& jump = f.button("Jump", Math::kwVec2f(500.0f, 300.0f), Math::kwVec2f(100.0f, 50.0f));
  f.start();
  f.feed.touchDown(0, 10.0f, 10.0f);
  // The second finger is on the button's centre, but the first is elsewhere, so the button stays
  // up.
  f.feed.touchDown(1, 500.0f, 300.0f);
  f.frame();
  EXPECT_FALSE(jump._isButtonDown);
  EXPECT_EQ(f.manager.findInputId("Jump"), 157);
}

TEST(TouchVirtualStick, HalfLeftStickFollowsItsFingerAndLetsGo) {
  TouchFixture f;
  TouchVirtualStickMovable& stick = f.stick(VSMAB_HalfScreenLeft);
  f.start();
  f.feed.touchDown(0, 100.0f, 600.0f);
  f.frame();
  EXPECT_TRUE(stick._isStickActive);
  EXPECT_EQ(stick._trackingTouch, 1);
  f.next();
  f.feed.touchDown(0, 250.0f, 600.0f);
  f.frame();
  // The centre is where the finger landed, (100, 600). It is now 150 pixels to the right, beyond
  // the radius of 100, so the axis stops at 1 and the clamped position at 100 + 100 = 200.
  EXPECT_FLOAT_EQ(f.value("Stick X"), 1.0f);
  EXPECT_FLOAT_EQ(f.value("Stick Y"), 0.0f);
  EXPECT_FLOAT_EQ(stick._stickPositionClamped.x, 200.0f);
  EXPECT_FLOAT_EQ(stick._stickPositionClamped.y, 600.0f);
  f.next();
  f.feed.touchDown(0, 100.0f, 550.0f);
  f.frame();
  bool changed = false;
  // Screen y grows downwards and the stick's y upwards: (600 - 550) / 100 = 0.5.
  EXPECT_FLOAT_EQ(f.value("Stick Y", &changed), 0.5f);
  EXPECT_TRUE(changed);
  f.next();
  f.feed.touchDown(0, 150.0f, 550.0f);
  f.frame();
  EXPECT_FLOAT_EQ(f.value("Stick X"), 0.5f);
  f.next();
  f.feed.touchUp(0);
  f.frame();
  bool changedX = false;
  // Lifting the finger centres both axes and flags both as changed, so a reader of changes also
  // sees the return to zero.
  EXPECT_FLOAT_EQ(f.value("Stick X", &changedX), 0.0f);
  EXPECT_FLOAT_EQ(f.value("Stick Y", &changed), 0.0f);
  EXPECT_TRUE(changedX);
  EXPECT_TRUE(changed);
  EXPECT_EQ(stick._trackingTouch, -1);
}

TEST(TouchVirtualStick, AFingerSlidingInNeverTakesIt) {
  TouchFixture f;
  TouchVirtualStickMovable& stick = f.stick(VSMAB_HalfScreenLeft);
  f.start();
  f.feed.touchDown(0, 800.0f, 600.0f);
  f.frame();
  f.next();
  // Inside the left half now, but the touch began at 800, outside it. Only a touch that begins in
  // the area takes the stick.
  f.feed.touchDown(0, 300.0f, 600.0f);
  f.frame();
  EXPECT_FALSE(stick._isStickActive);
  EXPECT_FLOAT_EQ(f.value("Stick X"), 0.0f);
}

TEST(TouchVirtualStick, NoRadiusOrInvalidNamesGiveNothing) {
  TouchFixture f;
  TouchVirtualStickMovable& stick = f.stick(VSMAB_FullScreen);
  // With no radius the 80 pixels of travel have nothing to be divided by. The stick still takes
  // the finger, and its axis must read exactly 0, not infinity or NaN.
  stick._stickRadius = 0.0f;
  TouchVirtualStickMovable& unnamed = f.stick(VSMAB_FullScreen);
  unnamed._XName = Core::kwStringRef();
  unnamed._XStick = 169;
  unnamed._YStick = 170;
  f.start();
  f.feed.touchDown(0, 100.0f, 100.0f);
  f.frame();
  f.next();
  f.feed.touchDown(0, 180.0f, 100.0f);
  f.frame();
  EXPECT_TRUE(stick._isStickActive);
  EXPECT_EQ(f.value("Stick X"), 0.0f);
  EXPECT_FALSE(unnamed._isStickActive) << "a control without names is never updated";
  // Start values opposite to the expected ones, so the checks prove that getKey wrote both
  // outputs.
  float value = 1.0f;
  bool changed = true;
  f.manager.getKey(170, -1, value, changed);
  EXPECT_EQ(value, 0.0f);
  EXPECT_FALSE(changed);
}

}  // namespace
