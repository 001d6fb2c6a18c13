/*
 * Launches the whole application on a run loop with virtual time and checks its state after it has
 * returned. A step listener takes the place of loaded data: it creates the build data and the
 * "Global" level when the framework reaches that step, counts frames, and presses Escape in the
 * third one so that the run ends by itself.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "components/input/input_services.h"
#include "framework/app/build_data.h"
#include "framework/app/device_system.h"
#include "framework/app/framework.h"
#include "framework/app/platform_bridge.h"
#include "framework/app/pyrewell_app_delegate.h"
#include "framework/game/game.h"
#include "platform/runloop/run_loop.h"

namespace {

struct BootRun {
  PlatformRunLoop::RunLoop* loop = nullptr;
  int frames = 0;
  uint64_t firstFrameAt = 0;
};

// Steps are told apart by their exact names, and others pass unnoticed.
void onStep(const char* step, void* user) {
  BootRun& run = *static_cast<BootRun*>(user);
  if (std::strcmp(step, "createFrameworkMetaObjects") == 0) {
    // The data a boot needs, as a loaded build and level would give it.
    auto* build = static_cast<BuildData*>(BuildData::getClassMetaSafe()->createInstance(nullptr));
    BuildData::setInstance(build);
    // Gives up the creating reference; the instance set above is cleared again at the systems'
    // shutdown step.
    Core::kwObjectRelease(build);
    Game::getInstance()->createLevel("Global");
  } else if (std::strcmp(step, "Utils::kwFrameTime::update") == 0) {
    // The old count is tested, so the time is taken in the first frame only, and the count already
    // includes the current frame on the next line.
    if (run.frames++ == 0) run.firstFrameAt = run.loop->nowMicroseconds();
    if (run.frames == 3) Input::press(Input::kKeyboardEscape);
  } else if (std::strcmp(step, "KilnworksSystems::shutdown") == 0) {
    BuildData::setInstance(nullptr);
  }
}

TEST(ApplicationRun, LaunchesRunsFramesAtIntervalTwoAndReturnsTheExitCode) {
  PlatformRunLoop::RunLoop loop;
  loop.setVirtualTime(1.0 / 30.0);
  PlatformShell::Application application;
  application.setRunLoop(loop);
  // Starts at 5 so that the 0 expected below shows the launch reset it.
  application.setApplicationIconBadgeNumber(5);
  char program[] = "pyrewell";
  char* argv[] = {program, nullptr};
  Shell::setArguments(1, argv);
  BootRun run{&loop};
  Framework::setStepListener(&onStep, &run);
  PyrewellAppDelegate delegate;
  const int code = application.run(delegate);
  // The listener holds a pointer to the local run, so it is removed before the test returns.
  Framework::setStepListener(nullptr, nullptr);
  Input::releaseAll();
  EXPECT_EQ(code, 0);
  EXPECT_EQ(run.frames, 3);  // Escape in the third frame ends the loop after it
  EXPECT_EQ(delegate.frameCount(), 3);
  EXPECT_EQ(delegate.displayLink(), 0);
  // The start timer's 0.1 s, then one frame per two refreshes.
  EXPECT_EQ(run.firstFrameAt, 100000u + 33333u);
  EXPECT_EQ(application.applicationIconBadgeNumber(), 0);
  EXPECT_EQ(DeviceSystem::getOrientationMask(), 12);
  EXPECT_EQ(Shell::rootViewController(), delegate.viewController());
  EXPECT_FLOAT_EQ(delegate.window().width, 1024.0f);
  EXPECT_EQ(Game::getLoadingCount(), 0);  // every loading scope closed
}

}  // namespace
