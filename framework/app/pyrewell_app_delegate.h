#pragma once

#include <memory>

#include "platform/shell/application.h"

class PyrewellViewController;

// The application delegate: the launch sequence, the frame pacing, the
// application lifecycle and the notifications the system delivers.
//
// Launch: the game module's orientations, the window and the root view
// controller with the OpenGL ES view, a one-shot 0.1-second timer that
// starts the frame loop, the launch notification for the online manager,
// the badge reset, then start-up, the game module's registration and
// initialisation inside one loading scope. The loop: a display link of
// frame interval 2 runs one frame per tick; the frame that reports the end
// shuts the framework down inside a loading scope and ends the application
// with the exit code, which the application's run() returns to main.
class PyrewellAppDelegate : public PlatformShell::ApplicationDelegate {
 public:
  static constexpr double kStartDelaySeconds = 0.1;
  static constexpr int kFrameInterval = 2;

  PyrewellAppDelegate();
  ~PyrewellAppDelegate() override;

  // The game module's two entry points (the program hands them in before
  // the application runs; the framework does not link the game module):
  // the orientations first thing at launch, the registration between
  // start-up and initialisation. Null: none.
  using GameModuleEntry = void (*)();
  static void setGameModule(GameModuleEntry setOrientations, GameModuleEntry registerModule);

  bool didFinishLaunching(PlatformShell::Application& application, const PlatformShell::LaunchOptions& options) override;
  void didReceiveLocalNotification(PlatformShell::Application& application,
                                   const PlatformShell::LocalNotification& notification) override;
  void didReceiveRemoteNotification(PlatformShell::Application& application,
                                    const std::optional<PlatformShell::Dictionary>& payload) override;
  void didRegisterForRemoteNotifications(PlatformShell::Application& application,
                                         const std::vector<uint8_t>& token) override;
  void didFailToRegisterForRemoteNotifications(PlatformShell::Application& application,
                                               const std::string& error) override;
  void willResignActive(PlatformShell::Application& application) override;
  void didEnterBackground(PlatformShell::Application& application) override;
  void willEnterForeground(PlatformShell::Application& application) override;
  void didBecomeActive(PlatformShell::Application& application) override;

  // Starts the display link (the start timer sends it).
  void run();
  // One display-link tick.
  void frame();

  PyrewellViewController* viewController() const { return _controller.get(); }
  // The window's frame (points).
  const PlatformShell::Rect& window() const { return _window; }
  int displayLink() const { return _displayLink; }
  int frameCount() const { return _frames; }

 private:
  void handOver(const PlatformShell::Dictionary& payload);

  static inline GameModuleEntry sSetGameOrientations = nullptr;
  static inline GameModuleEntry sRegisterGameModule = nullptr;

  PlatformShell::Application* _application = nullptr;
  std::unique_ptr<PyrewellViewController> _controller;
  PlatformShell::Rect _window;
  int _displayLink = 0;
  int _frames = 0;
};
