/*
 * Builds menus, texts and boxes on the main thread for twelve frames while a second thread owns
 * the device, then checks that frames were drawn and that the menu is still the root's one child.
 */
#include <gtest/gtest.h>

#include <string>

#include "gfx/device/base_visual_context.h"
#include "tests/devtools/gui/gui_fixture.h"

KW_GUI_FIXTURE_CLASSES

// The GUI fills its pooled items on the main thread while the render
// context's draw thread draws the frame before.

namespace Gui {
namespace {

TEST_F(GuiTest, FramesOfMenusTextsAndBoxesDrawOnTheDrawThread) {
  render->setMultithreaded(true);
  ASSERT_NE(device->_deviceOwner, 0);
  ASSERT_NE(device->_deviceOwner, Gfx::kwBaseVisualContext::getCurrentThreadId());
  gui->_modelClass = Core::kwStringRef("hud");
  const int before = render->getFramesDrawn();
  for (int f = 0; f < 12; ++f) {
    gui->menu("Threads/Entry")->_open = true;
    for (int i = 0; i < 20; ++i) {
      const std::string s = "line " + std::to_string(f * 20 + i);
      gui->drawText(Math::kwVec2f(10.0f, 10.0f * static_cast<float>(i)), s.c_str(), Math::kwVec4uc(255, 255, 255, 255),
                    0.5f, 1.0f, 0);
      gui->drawBox(Math::kwVec2f(0.0f, 0.0f), Math::kwVec2f(5.0f + static_cast<float>(i), 5.0f),
                   Math::kwVec4uc(10, 20, 30, 40), 0.5f);
    }
    // Down in even frames and up in odd ones, so the last frame leaves no touch held.
    touch(static_cast<float>(f), 500.0f, f % 2 == 0);
    frame();
    render->renderFrame();
  }
  render->setMultithreaded(false);
  EXPECT_GT(render->getFramesDrawn(), before);
  EXPECT_EQ(gui->_rootWidget->getChildCount(), 1);
}

}  // namespace
}  // namespace Gui
