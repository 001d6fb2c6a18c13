/*
 * Drives the application shell from code: touches, the hidden text field, message boxes, rotation,
 * notification payloads and activation. Scripted touches pass through the root controller's view
 * into a shared block of signals, which the tests read directly and the engine reads once a frame.
 * Message boxes are polled, and the press arrives only when the test turns the run loop. Several
 * pieces are shared by the whole process, among them the root controller, the alert center and the
 * input context, so a test that sets one has to think of the next test.
 */
#include <gtest/gtest.h>

#include "core/io/core_storage_services.h"
#include "core/runtime/memory/core_startup.h"
#include "framework/app/device_system.h"
#include "framework/app/framework_engine_services.h"
#include "framework/app/platform_bridge.h"
#include "framework/app/pyrewell_app_delegate.h"
#include "framework/app/pyrewell_text_field.h"
#include "framework/app/pyrewell_view_controller.h"
#include "framework/systems/kilnworks_systems.h"
#include "game/render_layer/graphics_render_layer.h"
#include "gfx/display/input_context.h"
#include "platform/shell/alert_view.h"
#include "gfx/display/window.h"
#include "render/context/render_context.h"
#include "scripting/manager/script_services.h"

namespace {

using PlatformView::Touch;

// The view of a root controller on a 320 x 480 screen at scale 2, its
// touches going into the touch device's block.
struct TouchRig {
  // The input context and its devices are made before the view, and the touch source is attached
  // last, once loadView and viewDidLoad have given it a view to feed.
  TouchRig() {
    installGraphicsRenderLayer();
    Core::kwInstallCoreStorageServices();
    Core::kwCoreInit(Core::kwCoreHeaderVersion);
    // The engine input context, as bring-up makes it.
    KilnworksSystems* systems = KilnworksSystems::getInstance();
    systems->_inputContext = static_cast<Display::kwInputContext*>(
        Display::kwInputContext::getClassMetaSafe()->createInstance(nullptr));
    systems->_inputContext->createDevices();
    PlatformShell::Screen screen{{0.0f, 0.0f, 320.0f, 480.0f}, 2.0f};
    controller.loadView(&screen);
    controller.viewDidLoad();
    controller.eaglInputView()->attach(&source);
  }
  // The context sits in the shared systems object, so its devices are released and the pointer
  // cleared while the Core still runs. The controller and the source are destroyed after this
  // body, hence after the Core has shut down, and their destructors must not need it.
  ~TouchRig() {
    KilnworksSystems* systems = KilnworksSystems::getInstance();
    systems->_inputContext->releaseDevices();
    Core::kwObjectReleaseAndClear(systems->_inputContext);
    Core::kwCoreShutdown();
  }
  // Signals 0 to 10 tell whether each of the 11 slots is touched. From 11 on come the positions in
  // pairs, x at 11 + 2t and y at 12 + 2t, so slot 3 uses 3, 17 and 18, and slot 10 ends the block
  // at 32.
  float signal(int i) const { return FrameworkEngineServices::shared().touchSignals()[i]; }
  // The frame's engine read of the touch block (an end of a touch whose
  // begin was not read yet waits for it).
  static void frameRead() { FrameworkEngineServices::shared().updateInputContext(); }

  PyrewellViewController controller;
  PlatformView::ScriptedTouchSource source;
};

TEST(ApplicationShell, TwelfthFingerIsIgnoredUntilASlotFrees) {
  TouchRig rig;
  std::vector<Touch> fingers;
  for (int i = 0; i < 12; ++i) fingers.push_back(Touch{static_cast<uintptr_t>(100 + i), 10.0f + i, 20.0f + i});
  rig.source.began(fingers);
  for (int t = 0; t < 11; ++t) {
    EXPECT_EQ(rig.signal(t), 1.0f) << t;
    EXPECT_EQ(rig.signal(11 + 2 * t), (10.0f + t) * 2.0f) << t;  // pixels: points times the scale
    EXPECT_EQ(rig.signal(12 + 2 * t), (20.0f + t) * 2.0f) << t;
  }
  // The slot holds the touch's identifier. Fingers carry 100 to 111, so the eleventh, 110, has the
  // last slot and 111 has none.
  EXPECT_EQ(rig.controller.eaglInputView()->slot(10), 110u);
  // Without this read the begins would still be pending, the lift of finger 3 below would wait for
  // them, and signal 3 would stay at 1.
  TouchRig::frameRead();
  rig.source.moved({Touch{111, 99.0f, 99.0f}});  // the 12th has no slot
  // Signal 32 is the y of slot 10 and remains 30 points, or 60 pixels; had the move been taken for
  // that slot it would be 198.
  EXPECT_EQ(rig.signal(32), (20.0f + 10) * 2.0f);
  // Lifting finger 3 frees slot 3 for the next new touch.
  rig.source.ended({Touch{103, 5.0f, 6.0f}});
  EXPECT_EQ(rig.signal(3), 0.0f);
  // Signal 17 is the x of slot 3, updated by the lift itself: 5 points give 10 pixels.
  EXPECT_EQ(rig.signal(11 + 6), 10.0f);  // the last position stays readable
  rig.source.began({Touch{200, 1.0f, 2.0f}});
  EXPECT_EQ(rig.controller.eaglInputView()->slot(3), 200u);
  EXPECT_EQ(rig.signal(3), 1.0f);
}

TEST(ApplicationShell, CancelledTouchEndsLikeALiftedOne) {
  TouchRig rig;
  rig.source.began({Touch{1, 3.0f, 4.0f}, Touch{2, 7.0f, 8.0f}});
  TouchRig::frameRead();
  rig.source.cancelled({Touch{1, 5.0f, 6.0f}});
  rig.source.ended({Touch{2, 9.0f, 10.0f}});
  EXPECT_EQ(rig.signal(0), rig.signal(1));
  EXPECT_EQ(rig.signal(0), 0.0f);
  // The cancelled touch leaves its final position as a lifted one does: 5 and 6 points become 10
  // and 12 pixels. The slot checked below reads 0 once free.
  EXPECT_EQ(rig.signal(11), 10.0f);
  EXPECT_EQ(rig.signal(12), 12.0f);
  EXPECT_EQ(rig.controller.eaglInputView()->slot(0), 0u);
}

// Each case replaces length characters at start and checks both the answer and the text left. The
// dash is added when an insertion starts at 5, not when a longer paste runs past it, and it counts
// towards the maximum: "FG" after "ABCDE" needs 5 + 1 + 2 = 8, so 8 accepts and 7 refuses. A
// single character at 5 gets in whatever the maximum. A maximum of -1 compares as a huge unsigned
// number and so sets no limit.
TEST(ApplicationShell, HiddenFieldFilter) {
  PyrewellUITextField field;
  PyrewellUITextFieldDelegate delegate;
  field.setDelegate(&delegate);
  struct Case {
    const char* before;
    int maxLength;
    size_t start;
    size_t length;
    const char* replacement;
    bool accepted;
    const char* after;
  };
  const Case cases[] = {
      {"ABCD", 10, 4, 0, "E", true, "ABCDE"},
      {"ABCDE", 10, 5, 0, "F", true, "ABCDE-F"},  // position 5: the dash comes first
      {"ABCDE", 3, 5, 0, "F", true, "ABCDE-F"},   // whatever the maximum
      {"ABCDE", 10, 5, 0, " ", false, "ABCDE"},   // space refused
      {"ABCDE", 10, 5, 0, "!", false, "ABCDE"},   // punctuation refused
      {"ABCDE-FGHI", 10, 10, 0, "J", false, "ABCDE-FGHI"},
      {"ABCDE-FGH", 10, 9, 0, "J", true, "ABCDE-FGHJ"},
      {"ABCDE-", 10, 5, 1, "", true, "ABCDE"},   // a deletion at 5
      {"AB", -1, 2, 0, "C", true, "ABC"},        // compared unsigned
      {"AB", 10, 2, 0, "CDEFGHIJK", false, "AB"},  // a paste that would not fit
      {"AB", 10, 2, 0, "CDEFGHI", true, "ABCDEFGHI"},
      {"ABCDE", 8, 5, 0, "FG", true, "ABCDE-FG"},
      {"ABCDE", 7, 5, 0, "FG", false, "ABCDE"},  // the dash counts
      {"AB", 10, 2, 0, "\xc3\xa9", false, "AB"},
  };
  for (const Case& c : cases) {
    field.setText(c.before);
    field.setMaxTextLength(c.maxLength);
    EXPECT_EQ(field.replace(c.start, c.length, c.replacement), c.accepted) << c.before << " + " << c.replacement;
    EXPECT_EQ(field.text(), c.after) << c.before << " + " << c.replacement;
  }
  field.becomeFirstResponder();
  // With type 4 the press is accepted and the field keeps the focus; with type 9 the press returns
  // false and the focus goes.
  field.setReturnKeyType(4);
  EXPECT_TRUE(field.pressReturn());
  EXPECT_TRUE(field.isFirstResponder());
  field.setReturnKeyType(9);  // Done
  EXPECT_FALSE(field.pressReturn());
  EXPECT_FALSE(field.isFirstResponder());
}

// The first call shows the alert and answers -1, and later calls answer -1 without showing another
// until the loop delivers the press. The next call returns the button's index, 0, and ends the
// box, so the call after that starts a new one. The shown list only grows, which is why its size
// counts alerts: 1, 2, then 4.
TEST(ApplicationShell, ShowBoxPollsMinusOneThenTheButtonOnce) {
  PlatformRunLoop::RunLoop loop;
  PlatformShell::AlertCenter& alerts = PlatformShell::AlertCenter::shared();
  FILE* output = std::tmpfile();
  alerts.setOutput(output);
  alerts.setRunLoop(&loop);
  PyrewellViewController controller;
  Shell::setRootViewController(&controller);
  EXPECT_EQ(PlatformBridge::showBox("T", "M", "OK"), -1);
  EXPECT_EQ(PlatformBridge::showBox("T", "M", "OK"), -1);  // not pressed yet: nothing new shown
  EXPECT_EQ(alerts.shown().size(), 1u);
  loop.runOnce();  // the press
  EXPECT_EQ(PlatformBridge::showBox("T", "M", "OK"), 0);
  EXPECT_FALSE(Shell::isBoxShown());
  EXPECT_EQ(PlatformBridge::showBox("T2", "M2", "OK"), -1);  // a new alert
  EXPECT_EQ(alerts.shown().size(), 2u);
  loop.runOnce();
  EXPECT_EQ(PlatformBridge::showBox("T2", "M2", "OK"), 0);
  // Without a root controller: shown, answered 0, and the next call shows
  // again.
  Shell::setRootViewController(nullptr);
  EXPECT_EQ(PlatformBridge::showBox("T3", "M3", "OK"), 0);
  EXPECT_EQ(PlatformBridge::showBox("T4", "M4", "OK"), 0);
  EXPECT_EQ(alerts.shown().size(), 4u);
  loop.runOnce();
  // The alert center outlives this test, while the loop and the temporary file do not. Both are
  // detached before the file is closed and the loop goes out of scope.
  alerts.setOutput(stderr);
  alerts.setRunLoop(nullptr);
  std::fclose(output);
}

// The mask counts from bit 0 for orientation 1, so 12 = 4 + 8 stands for orientations 3 and 4. The
// platform's own mask has bit n for orientation n, so the answer is shifted up by one: 8 + 16 =
// 24. Values 0 and 5 lie outside the four and are refused.
TEST(ApplicationShell, OrientationRules) {
  DeviceSystem::setOrientationMask(12);  // the two landscape orientations
  PyrewellViewController controller;
  const bool expected[] = {false, false, false, true, true, false};
  for (int o = 0; o <= 5; ++o) EXPECT_EQ(controller.shouldAutorotateToInterfaceOrientation(o), expected[o]) << o;
  EXPECT_EQ(controller.supportedInterfaceOrientations(), 24);
  EXPECT_TRUE(controller.shouldAutorotate());
}

class CoreShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Core::kwInstallCoreStorageServices();
    Core::kwCoreInit(Core::kwCoreHeaderVersion);
    installGraphicsRenderLayer();
  }
  void TearDown() override { Core::kwCoreShutdown(); }
};

// The new orientation is set first, and the callback is then given the one being left. The 320 x
// 480 point screen at scale 2 is 640 x 960 pixels upright, and the sides change places for
// landscape, giving 960 x 640.
TEST_F(CoreShellTest, RotationToLandscapeResizesToTheFrameInPixels) {
  PlatformShell::Screen screen{{0.0f, 0.0f, 320.0f, 480.0f}, 2.0f};
  PyrewellViewController controller;
  controller.loadView(&screen);
  Render::kwRenderContext* context = Render::kwRenderContext::getInstance();
  ASSERT_NE(context, nullptr);
  // Before the window opens nothing is resized.
  controller.setInterfaceOrientation(3);
  controller.didRotateFromInterfaceOrientation(1);
  EXPECT_EQ(context->_width, 0);
  Display::kwWindow* window = Display::kwWindow::instantiateFromPool(nullptr);
  window->setSize(640, 960);
  context->setWindow(window);
  Core::kwObjectRelease(window);
  controller.didRotateFromInterfaceOrientation(1);
  EXPECT_EQ(context->_width, 960);
  EXPECT_EQ(context->_height, 640);
  controller.setInterfaceOrientation(1);
  controller.didRotateFromInterfaceOrientation(3);
  EXPECT_EQ(context->_width, 640);
  EXPECT_EQ(context->_height, 960);
}

// The input starts with "b" so that a list sorted by key would fail, and the empty value must
// still come through as a pair. The caller owns the returned list and releases it.
TEST_F(CoreShellTest, NotificationPayloadBecomesKeyValuePairsInOrder) {
  KeyValuePairList* list = PlatformBridge::toKeyValuePairList({{"b", "2"}, {"a", "1"}, {"empty", ""}});
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->getCount(), 3);
  EXPECT_STREQ(list->getAt(0)->_key.c_str(), "b");
  EXPECT_STREQ(list->getAt(0)->_value.c_str(), "2");
  EXPECT_STREQ(list->getAt(1)->_key.c_str(), "a");
  EXPECT_STREQ(list->getAt(2)->_value.c_str(), "");
  Core::kwObjectRelease(list);
}

TEST(ApplicationShell, BecomingActiveDuringAuthenticationKeepsTheStatusBar) {
  PlatformShell::Application application;
  PyrewellAppDelegate delegate;
  Shell::authenticationInProgress = true;
  delegate.didBecomeActive(application);
  EXPECT_EQ(application.statusBarOrientationChanges(), 0);
  // The flag is shared state, so it is cleared here for the second activation and for whatever
  // runs next. That activation takes the ordinary path, which also clears the icon badge.
  Shell::authenticationInProgress = false;
  application.setApplicationIconBadgeNumber(3);
  delegate.didBecomeActive(application);
  EXPECT_EQ(application.applicationIconBadgeNumber(), 0);
}

}  // namespace
