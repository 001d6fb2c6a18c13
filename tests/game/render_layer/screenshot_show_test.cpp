/*
 * Captures a tiny picture twice under a fixed clock, first without and then with the show flag,
 * and inspects the debug GUI's widgets after each call. The fixture installs the graphics layer, a
 * test clock and a folder of its own, so the file name is predictable and the saved file can be
 * looked up. Clock, folder, hook and layer are process-wide settings, so TearDown clears them
 * again.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "devtools/gui/gui_context.h"
#include "devtools/gui/gui_panels.h"
#include "framework/systems/render_layer.h"
#include "game/render_layer/graphics_render_layer.h"
#include "gfx/image/image2.h"
#include "render/context/screenshot.h"
#include "tests/gfx/gfx_fixture.h"

// Showing a screenshot through the graphics layer's hook: the debug GUI
// gets an open popup under the file name and the picture under
// "<name>/Image"; without show it gets nothing.

namespace {

time_t clockValue = 1330837567;  // 2012-03-04 05:06:07 UTC
time_t testClock() { return clockValue; }

class ScreenshotShow : public Gfx::GfxTest {
 protected:
  void SetUp() override {
    // Pins the zone so that a clock value read as local time gives the same hour on every machine;
    // tzset makes the C library take up the changed variable.
    setenv("TZ", "UTC", 1);
    tzset();
    // The process id keeps programs running side by side out of each other's folder, which matters
    // because TearDown deletes it whole.
    folder = std::filesystem::temp_directory_path() / ("screenshot_show_" + std::to_string(getpid()));
    GfxTest::SetUp();
    installGraphicsRenderLayer();
    Render::kwSetScreenshotClock(&testClock);
    Render::kwSetScreenshotFolder(folder.c_str());
  }
  void TearDown() override {
    Render::kwSetScreenshotClock(nullptr);
    Render::kwSetScreenshotFolder(nullptr);
    Render::kwSetScreenshotShowHook(nullptr);
    setRenderLayer(nullptr);
    GfxTest::TearDown();
    std::filesystem::remove_all(folder);
  }
  std::filesystem::path folder;
};

TEST_F(ScreenshotShow, ShowMakesAPopupHoldingThePictureOnlyWhenAsked) {
  Gui::kwGuiContext* gui = Gui::kwGuiContext::getInstance();
  ASSERT_NE(gui, nullptr);
  const uint8_t pixels[8] = {1, 2, 3, 255, 4, 5, 6, 255};
  ASSERT_TRUE(Render::kwCaptureScreenshot(pixels, 2, 1, false, nullptr));
  EXPECT_EQ(gui->_rootWidget->getChildCount(), 0) << "no widgets without show";

  // One second on, 05:06:07 becomes 05:06:08, so the second picture gets its own name and the
  // expected seconds show that the clock was read again.
  clockValue += 1;
  Core::kwStringRef name;
  ASSERT_TRUE(Render::kwCaptureScreenshot(pixels, 2, 1, true, &name));
  EXPECT_STREQ(name.c_str(), "Screenshot_2012-03-04_05-06-08.png");
  ASSERT_EQ(gui->_rootWidget->getChildCount(), 1);
  auto* popup = dynamic_cast<Gui::kwGuiPopupWidget*>(gui->_rootWidget->getChild(0));
  ASSERT_NE(popup, nullptr);
  EXPECT_STREQ(popup->_text.c_str(), name.c_str());
  EXPECT_TRUE(popup->_autoFreshen) << "on screen until its close tab is tapped";
  EXPECT_STREQ(popup->_string.c_str(), "");
  ASSERT_EQ(popup->getChildCount(), 1);
  auto* sprite = dynamic_cast<Gui::kwGuiSpriteWidget*>(popup->getChild(0));
  ASSERT_NE(sprite, nullptr);
  EXPECT_STREQ(sprite->_text.c_str(), "Image");
  ASSERT_NE(sprite->_image, nullptr) << "the sprite keeps its own reference to the picture";
  EXPECT_EQ(sprite->_image->_width, 2);
  EXPECT_EQ(sprite->_image->_height, 1);
  EXPECT_TRUE(std::filesystem::exists(folder / name.c_str()));
  // The popup keeps itself and its picture through the GUI's updates.
  for (int i = 0; i < 3; ++i) gui->update(nullptr);
  ASSERT_EQ(gui->_rootWidget->getChildCount(), 1);
  EXPECT_EQ(popup->getChildCount(), 1) << "the picture instead of a message";
}

}  // namespace
