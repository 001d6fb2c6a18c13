#include <cstdlib>
#include <cstring>

#include "gfx/device/surface.h"
#include "gfx/display/input_context.h"
#include "gfx/display/window.h"
#include "platform/eagl/eagl_input_view.h"
#include "tests/gfx/gfx_fixture.h"

// Opening the window on the real OpenGL ES of headless Mesa, with the
// application shell's view as its drawable.

namespace {
// Before EGL loads the driver.
const bool kEnvironment = [] {
  setenv("EGL_PLATFORM", "surfaceless", 0);
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
  return true;
}();
}  // namespace

namespace Display {
namespace {

class WindowGlesTest : public Gfx::GfxTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kEnvironment);
    GfxTest::SetUp();
    view.layer()->setBounds(64, 48);
    window = kwWindow::instantiateFromPool(nullptr);
    ASSERT_NE(window, nullptr);
    window->setNativeWindowHandle(view.layer());
  }
  void TearDown() override {
    Core::kwObjectRelease(window);
    GfxTest::TearDown();
  }
  static Gfx::kwVideoFormat format(const char* name, int width, int height, const char* color = "r8g8b8a8") {
    Gfx::kwVideoFormat f;
    f._name = name;
    f._width = width;
    f._height = height;
    f._colorFormat = color;
    f._depthFormat = "d24s8";
    return f;
  }
  std::pair<int, int> size() const {
    int w = 0;
    int h = 0;
    window->getSize(&w, &h);
    return {w, h};
  }

  PlatformView::EaglInputView view;
  kwWindow* window = nullptr;
};

using Size = std::pair<int, int>;

TEST_F(WindowGlesTest, OpensOnTheViewAndTakesTheDrawableSize) {
  const Gfx::kwVideoFormat f = format("Game", 100, 200);
  ASSERT_TRUE(window->open(&f));
  EXPECT_TRUE(window->isOpen());
  EXPECT_STREQ(window->getTitle().c_str(), "Game");
  EXPECT_EQ(size(), Size(64, 48));
  Gfx::kwVisualContext* vc = window->getVisualContext();
  ASSERT_NE(vc, nullptr);
  EXPECT_EQ(vc->getNativeWindowHandle(), view.layer());
  EXPECT_TRUE(vc->_contextOpen);
  Gfx::kwSurface* color = vc->getCurrentColorSurface(static_cast<Gfx::KW_GFX_RENDER_TARGET_INDEX>(0));
  ASSERT_NE(color, nullptr);
  EXPECT_EQ(color->_width, 64);

  // Opening again reuses the visual context.
  ASSERT_TRUE(window->open(&f));
  EXPECT_EQ(window->getVisualContext(), vc);

  // Closing drops it; the next open makes a new one.
  window->close();
  EXPECT_FALSE(window->isOpen());
  EXPECT_EQ(window->getVisualContext(), nullptr);
  EXPECT_TRUE(window->getTitle().isEmpty());
  EXPECT_EQ(Gfx::kwVisualContext::getClassMetaSafe()->getInstanceCount(), 0);
  ASSERT_TRUE(window->open(&f));
  EXPECT_NE(window->getVisualContext(), nullptr);
}

TEST_F(WindowGlesTest, WithoutAFormatTheNameIsTheEngines) {
  ASSERT_TRUE(window->open(nullptr));
  EXPECT_STREQ(window->getTitle().c_str(), "Kilnworks");
  EXPECT_EQ(size(), Size(64, 48));
  // A format without a name gets the same.
  window->close();
  const Gfx::kwVideoFormat f = format(nullptr, 64, 48);
  ASSERT_TRUE(window->open(&f));
  EXPECT_STREQ(window->getTitle().c_str(), "Kilnworks");
}

TEST_F(WindowGlesTest, AFailedOpenKeepsTheSizeItWasGiven) {
  struct Case {
    int width, height;
    Size kept;
  };
  // A width or height of -1 takes the window's size for both.
  for (const Case& c : {Case{-1, 768, Size(320, 480)}, Case{1024, -1, Size(320, 480)}, Case{100, 200, Size(100, 200)}}) {
    SCOPED_TRACE(c.width);
    window->setSize(320, 480);
    const Gfx::kwVideoFormat f = format("Game", c.width, c.height, "no_such_format");
    EXPECT_FALSE(window->open(&f));
    EXPECT_FALSE(window->isOpen());
    EXPECT_EQ(size(), c.kept);
  }
  // The visual context of the failed open serves the next one.
  Gfx::kwVisualContext* vc = window->getVisualContext();
  ASSERT_NE(vc, nullptr);
  const Gfx::kwVideoFormat good = format("Game", 64, 48);
  ASSERT_TRUE(window->open(&good));
  EXPECT_TRUE(window->isOpen());
  EXPECT_EQ(window->getVisualContext(), vc);
  EXPECT_EQ(size(), Size(64, 48));
}

// What the application shell does: the window on the view's layer, the
// input context on the window, and the view's touches into device 0.
TEST_F(WindowGlesTest, TheShellsTouchesReachTheTouchDevice) {
  Gfx::kwVideoFormat f = format("Game", 64, 48);
  ASSERT_TRUE(window->open(&f));
  auto* input = static_cast<kwInputContext*>(kwInputContext::getClassMetaSafe()->createInstance(nullptr));
  ASSERT_NE(input, nullptr);
  Core::kwObjectReplaceRef(input->_window, window);
  input->_window = window;
  ASSERT_EQ(input->createDevices(), Keel::kSuccess);
  PlatformView::EaglInputView touchView(11, 2.0f);
  touchView.setSignalSource([input] { return kwInputContext::getTouchHardwareSignals(input); });
  PlatformView::ScriptedTouchSource touches;
  touchView.attach(&touches);

  touches.began({{7, 10.0f, 20.0f}});
  input->update();
  EXPECT_TRUE(kwInputDevice::wasSignalPressed(0));
  float position[2] = {};
  kwInputDevice::getTouchPosition(position);
  EXPECT_EQ(position[0], 20.0f);
  EXPECT_EQ(position[1], 40.0f);

  // A touch that begins and ends between two updates: its down signal
  // stays 0.0 and unchanged, its position changes.
  touches.ended({{7, 10.0f, 20.0f}});
  input->update();
  EXPECT_TRUE(kwInputDevice::wasSignalReleased(0));
  touches.began({{8, 1.0f, 2.0f}});
  touches.ended({{8, 3.0f, 4.0f}});
  input->update();
  kwInputDevice* device = input->getDevice(0);
  EXPECT_EQ(device->getSignal(0), 0.0f);
  EXPECT_FALSE(device->isSetInState(0));
  EXPECT_TRUE(device->isSetInState(11));
  EXPECT_TRUE(device->isSetInState(12));
  EXPECT_EQ(device->getSignal(11), 6.0f);
  EXPECT_EQ(device->getSignal(12), 8.0f);

  // Once the input context is gone the view's writes go nowhere.
  touchView.setSignalSource(nullptr);
  Core::kwObjectRelease(input);
  touches.began({{9, 1.0f, 1.0f}});
  EXPECT_EQ(touchView.slot(0), 9u);
}

}  // namespace
}  // namespace Display
