#include <gtest/gtest.h>

#include "components/input/input_services.h"
#include "components/input/touch_resolvers.h"
#include "tests/devtools/gui/gui_fixture.h"
#include "tests/support/input_feed.h"

KW_GUI_FIXTURE_CLASSES

// The touch controls' debug visuals on the debug GUI.

namespace {

// An input manager with virtual controls on the fed touches.
struct Fixture {
  Fixture() { setInputDevices(&feed); }
  ~Fixture() {
    setInputDevices(nullptr);
    Core::kwObjectRelease(virtualControls);
  }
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
  TouchVirtualInputResolver* controls() {
    if (virtualControls == nullptr) {
      virtualControls = TouchVirtualInputResolver::instantiateFromPool(nullptr);
      virtualControls->_resolverName = Core::kwStringRef("Virtual");
      manager.addResolver(virtualControls);
    }
    return virtualControls;
  }
  void start() { manager.initialize(); }
  void frame() { manager.update(1.0f / 60.0f); }
  void next() { feed.settle(); }
  float value(const char* name) {
    float v = 0.0f;
    bool c = false;
    manager.getKey(name, -1, v, c);
    return v;
  }

  InputFeed feed;
  InputManager manager;
  TouchVirtualInputResolver* virtualControls = nullptr;  // the fixture's reference
};

// Outlines of the controls through the debug GUI's boxes: the button white
// when up and red when down, the held stick a red box on its centre and a
// green one on the finger; queued each update and each read into the GUI's
// pooled sprites (at most 1000 a frame); nothing without a GUI context.
class TouchVirtualVisuals : public Gui::GuiTest {};

TEST_F(TouchVirtualVisuals, OutlinesGoToTheDebugBoxes) {
  Fixture f;
  TouchVirtualButton& jump = f.button("Jump", Math::kwVec2f(800.0f, 300.0f), Math::kwVec2f(100.0f, 50.0f));
  TouchButtonVisualDebug* buttonVisual = TouchButtonVisualDebug::instantiateFromPool(nullptr);
  jump.setVisual(buttonVisual);
  buttonVisual->release();
  TouchVirtualStickMovable& stick = f.stick(VSMAB_HalfScreenLeft);
  TouchStickMovableVisualDebug* stickVisual = TouchStickMovableVisualDebug::instantiateFromPool(nullptr);
  stick.setVisual(stickVisual);
  stickVisual->release();
  f.start();
  f.frame();
  ASSERT_EQ(gui->_spriteCount, 1) << "an idle stick draws nothing";
  const Render::kwSprite* up = sprite(0);
  EXPECT_EQ(up->_positions[0], Math::kwVec2f(750.0f, 275.0f));
  EXPECT_EQ(up->_positions[3], Math::kwVec2f(850.0f, 325.0f));
  EXPECT_EQ(up->_colors[0], Math::kwVec4uc(255, 255, 255, 255));
  EXPECT_FLOAT_EQ(up->_depth, 0.5f);
  frame();
  EXPECT_EQ(gui->_spriteCount, 0);
  EXPECT_FALSE(sprite(0)->_hidden) << "shown in the frame after the update";

  f.next();
  f.feed.touchDown(0, 800.0f, 300.0f);
  f.feed.touchDown(1, 100.0f, 600.0f);
  f.frame();
  f.next();
  f.feed.touchDown(1, 150.0f, 600.0f);
  f.frame();
  frame();
  f.next();
  f.frame();
  ASSERT_EQ(gui->_spriteCount, 3);
  EXPECT_EQ(sprite(0)->_colors[0], Math::kwVec4uc(255, 0, 0, 255)) << "a pressed button is red";
  const Render::kwSprite* centre = sprite(1);
  EXPECT_EQ(centre->_positions[0], stick._stickCenter - Math::kwVec2f(15.0f, 15.0f));
  EXPECT_EQ(centre->_colors[0], Math::kwVec4uc(255, 0, 0, 255));
  const Render::kwSprite* finger = sprite(2);
  EXPECT_EQ(finger->_positions[3], stick._stickPositionClamped + Math::kwVec2f(15.0f, 15.0f));
  EXPECT_EQ(finger->_colors[0], Math::kwVec4uc(0, 255, 0, 255));
  f.value("Jump");
  EXPECT_EQ(gui->_spriteCount, 4) << "a read queues the outline again";

  for (int i = 0; i < 1100; ++i) f.value("Jump");
  EXPECT_EQ(gui->_spriteCount, Gui::kGuiMaxSprites);
  frame();
  f.manager.deinitialize();
}

}  // namespace
