#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/object/containers/typed_data_list.h"
#include "core/utils/frame_time.h"
#include "devtools/gui/gui_bindings.h"
#include "devtools/gui/gui_context.h"
#include "devtools/gui/gui_menus.h"
#include "devtools/gui/gui_panels.h"
#include "devtools/gui/gui_widget.h"
#include "gfx/display/input_context.h"
#include "gfx/display/input_device.h"
#include "gfx/display/window.h"
#include "gfx/image/image2.h"
#include "core/object/meta/meta_enum.h"
#include "render/context/render_context.h"
#include "render/scene/font_classes.h"
#include "render/sprite/sprite_manager.h"
#include "render/text/text_manager.h"
#include "tests/gfx/gfx_fixture.h"

// The debug GUI over a render context on the recording fake of OpenGL ES
// (a window of a chosen size, the built-in font), with a fake input: a touch
// device whose signals the test sets, and an input context whose
// controllers or keyboard give the logical buttons.

namespace Gui {

// An input context with the test's controllers (none: its keyboard). Each
// test program registers it once: KW_GUI_FIXTURE_CLASSES at namespace scope
// in one of its sources.
class kwFakeInputContext : public Display::kwInputContext {
  KW_CLASS(kwFakeInputContext, Display::kwInputContext, KW_NO_FIELDS)
  kwFakeInputContext() = default;
  int getControllerCount() const override { return static_cast<int>(controllers.size()); }
  Display::kwController* getController(int index) const override { return controllers[index]; }
  std::vector<Display::kwController*> controllers;  // counted by the fixture
};

#define KW_GUI_FIXTURE_CLASSES \
  namespace Gui {                \
  using namespace Core;          \
  KW_REGISTER_CLASS(kwFakeInputContext, KW_NO_FIELDS) \
  }

class GuiTest : public Gfx::DeviceTest {
 protected:
  // The window's size in pixels (before SetUp).
  int windowWidth = 1000;
  int windowHeight = 600;

  void SetUp() override;
  void TearDown() override;

  // A frame: the touch state set since the last frame reaches the touch
  // device (its changes flagged), then the GUI updates with a step of dt.
  void frame(float dt = 1.0f / 30.0f);
  // The touch: down or up at (x, y) in window pixels.
  void touch(float x, float y, bool down);
  void moveTo(float x, float y) { touch(x, y, touchDown); }
  // A tap at the centre of a widget: down one frame, up the next.
  void tap(const kwGuiWidget* widget);
  void tapAt(float x, float y);
  // A controller whose button signals (8) the test sets; the first call
  // makes it.
  Display::kwController* controller();
  // Holds (or lets go of) a controller button signal.
  void hold(int signal, bool down);
  // The keyboard, made on first use (only read while no controller
  // exists).
  Display::kwKeyboardInputDevice* keyboard();

  // The pooled text or sprite queued at an index in the last cycle.
  Render::kwText* text(int index) const { return gui->_textList->getAt(index); }
  Render::kwSprite* sprite(int index) const { return gui->_spriteList->getAt(index); }
  // The texts shown (not hidden), in pool order.
  std::vector<std::string> shownTexts() const;
  // The index of the first shown text that reads s, or -1.
  int findText(const char* s) const;
  // The first shown sprite whose rectangle is (min, max), or null.
  const Render::kwSprite* findBox(const Math::kwVec2f& min, const Math::kwVec2f& max) const;

  float fh() const { return gui->getFontHeight(); }
  float w(const char* s) const { return gui->getStringWidth(s); }

  Display::kwQuernWindow* window = nullptr;
  Render::kwRenderContext* render = nullptr;
  kwFakeInputContext* input = nullptr;
  Display::kwInputDevice* touchDevice = nullptr;
  Utils::kwFrameTime* clock = nullptr;
  kwGuiContext* gui = nullptr;

 private:
  float touchX = 0.0f;
  float touchY = 0.0f;
  bool touchDown = false;
  float lastX = 0.0f;
  float lastY = 0.0f;
  bool lastDown = false;
};

inline void GuiTest::SetUp() {
  Gfx::DeviceTest::SetUp();
  window = static_cast<Display::kwQuernWindow*>(Display::kwQuernWindow::getClassMetaSafe()->createInstance(nullptr));
  ASSERT_NE(window, nullptr);
  window->_width = windowWidth;
  window->_height = windowHeight;
  Core::kwObjectReplaceRef(window->_vc, device);
  window->_vc = device;
  window->_open = true;
  device->setViewport(0, 0, windowWidth, windowHeight, 0.0f, 1.0f);
  render = Render::kwRenderContext::getInstance();
  ASSERT_NE(render, nullptr);
  render->setWindow(window);
  window->release();  // the context holds it
  render->setup();
  kwRegisterGuiClasses();
  input = static_cast<kwFakeInputContext*>(kwFakeInputContext::getClassMetaSafe()->createInstance(nullptr));
  touchDevice = static_cast<Display::kwInputDevice*>(Display::kwInputDevice::getClassMetaSafe()->createInstance(nullptr));
  ASSERT_EQ(Display::kwInputDevice::getCurrent(), touchDevice);
  clock = static_cast<Utils::kwFrameTime*>(Utils::kwFrameTime::getClassMetaSafe()->createInstance(nullptr));
  gui = kwGuiContext::getInstance();
  ASSERT_NE(gui, nullptr);
  gui->init(input);
}

inline void GuiTest::TearDown() {
  if (gui != nullptr) gui->deinit();
  for (Display::kwController* c : input->controllers) Core::kwObjectRelease(c);
  input->controllers.clear();
  Core::kwObjectRelease(input);
  Core::kwObjectRelease(touchDevice);
  Core::kwObjectRelease(clock);
  render->shutdown();
  Gfx::DeviceTest::TearDown();
}

inline void GuiTest::touch(float x, float y, bool down) {
  touchX = x;
  touchY = y;
  touchDown = down;
}

inline void GuiTest::frame(float dt) {
  // As the input context's update does: the values, and a flag on each
  // that changed.
  Core::kwFloatList& signals = *touchDevice->_signals;
  Core::kwBoolList& changed = *touchDevice->_signalsChanged;
  for (int i = 0; i < changed.getCount(); ++i) changed[i] = false;
  signals[0] = touchDown ? 1.0f : 0.0f;
  signals[11] = touchX;
  signals[12] = touchY;
  changed[0] = touchDown != lastDown;
  changed[11] = touchX != lastX;
  changed[12] = touchY != lastY;
  lastDown = touchDown;
  lastX = touchX;
  lastY = touchY;
  clock->_secondsDelta = dt;
  gui->update(clock);
}

inline void GuiTest::tapAt(float x, float y) {
  touch(x, y, true);
  frame();
  touch(x, y, false);
  frame();
}

inline void GuiTest::tap(const kwGuiWidget* widget) {
  tapAt((widget->_min.x + widget->_max.x) * 0.5f, (widget->_min.y + widget->_max.y) * 0.5f);
}

inline Display::kwController* GuiTest::controller() {
  if (input->controllers.empty()) {
    auto* c = static_cast<Display::kwController*>(Display::kwController::getClassMetaSafe()->createInstance(nullptr));
    c->_buttons->setCount(8);
    for (int i = 0; i < 8; ++i) (*c->_buttons)[i] = 0.0f;
    c->_leftStick = Math::kwVec3f(0.0f, 0.0f, 0.0f);
    input->controllers.push_back(c);
  }
  return input->controllers[0];
}

inline void GuiTest::hold(int signal, bool down) { (*controller()->_buttons)[signal] = down ? 1.0f : 0.0f; }

inline Display::kwKeyboardInputDevice* GuiTest::keyboard() {
  if (input->_keyboard == nullptr) {
    input->_keyboard = static_cast<Display::kwKeyboardInputDevice*>(
        Display::kwKeyboardInputDevice::getClassMetaSafe()->createInstance(nullptr));
  }
  return input->_keyboard;
}

inline std::vector<std::string> GuiTest::shownTexts() const {
  std::vector<std::string> out;
  for (int i = 0; i < gui->_textList->getCount(); ++i) {
    const Render::kwText* t = gui->_textList->getAt(i);
    if (!t->_hidden) out.emplace_back(t->_string.c_str());
  }
  return out;
}

inline int GuiTest::findText(const char* s) const {
  for (int i = 0; i < gui->_textList->getCount(); ++i) {
    const Render::kwText* t = gui->_textList->getAt(i);
    if (!t->_hidden && std::strcmp(t->_string.c_str(), s) == 0) return i;
  }
  return -1;
}

inline const Render::kwSprite* GuiTest::findBox(const Math::kwVec2f& min, const Math::kwVec2f& max) const {
  for (int i = 0; i < gui->_spriteList->getCount(); ++i) {
    const Render::kwSprite* s = gui->_spriteList->getAt(i);
    if (!s->_hidden && s->_positions[0] == min && s->_positions[3] == max) return s;
  }
  return nullptr;
}

}  // namespace Gui
