/*
 * Connects the platform's application events to the framework. didFinishLaunching builds the view
 * controller, hands its layer to the engine and brings the framework up in the same call. The
 * frames start later: a timer calls run(), which registers a display link, and each tick of the
 * link enters frame() until an update answers 0. Payloads of notifications go through handOver, at
 * launch and later alike. willResignActive and didBecomeActive set and clear one suspend flag that
 * lives in KilnworksSystems.
 */
#include "framework/app/pyrewell_app_delegate.h"

#include "core/runtime/text/report.h"
#include "framework/app/framework.h"
#include "framework/app/framework_engine_services.h"
#include "framework/app/platform_bridge.h"
#include "framework/app/project.h"
#include "framework/app/pyrewell_view_controller.h"
#include "framework/game/game.h"
#include "framework/systems/kilnworks_systems.h"
#include "online/services/loamfast/loamfast_manager.h"
#include "scripting/manager/script_services.h"

namespace {

// The lifecycle events go to the project's device callbacks, whose script
// overrides they run; without a project (never created here) they are
// dropped.
DeviceCallbacks* deviceCallbacks() { return findProjectDeviceCallbacks(); }

}  // namespace

// Defined here and not in the header, where PyrewellViewController is only declared: the
// unique_ptr member needs the complete type.
PyrewellAppDelegate::PyrewellAppDelegate() = default;

// Both entries are static and are read during didFinishLaunching, so a call after the launch
// changes nothing for the running application.
void PyrewellAppDelegate::setGameModule(GameModuleEntry setOrientations, GameModuleEntry registerModule) {
  sSetGameOrientations = setOrientations;
  sRegisterGameModule = registerModule;
}

PyrewellAppDelegate::~PyrewellAppDelegate() {
  // The shell holds a plain pointer. It is cleared before _controller is destroyed, and only when
  // it still points to this controller, so another root set meanwhile stays.
  if (Shell::rootViewController() == _controller.get()) Shell::setRootViewController(nullptr);
}

bool PyrewellAppDelegate::didFinishLaunching(PlatformShell::Application& application,
                                             const PlatformShell::LaunchOptions& options) {
  _application = &application;
  if (sSetGameOrientations != nullptr) sSetGameOrientations();
  const PlatformShell::Screen* screen = application.mainScreen();
  _window = screen != nullptr ? screen->bounds : PlatformShell::Rect{};
  _controller = std::make_unique<PyrewellViewController>();
  // loadView must come first: viewDidLoad returns at once without a view, and the drawable below
  // is taken from that view's layer.
  _controller->loadView(screen);
  _controller->viewDidLoad();
  Shell::setRootViewController(_controller.get());
  PlatformView::EaglInputView* view = _controller->eaglInputView();
  FrameworkEngineServices::shared().setDrawable(view->layer(), view->layer()->width(), view->layer()->height());
  application.runLoop().addTimer(kStartDelaySeconds, [this] { run(); });
  if (options.localNotification && options.localNotification->userInfo) handOver(*options.localNotification->userInfo);
  if (options.remoteNotification) handOver(*options.remoteNotification);
  application.setApplicationIconBadgeNumber(0);
  // Opens the loading scope that closes after initialize. frame() opens it once more around the
  // shutdown.
  Game::setLoadingAllowed(true);
  Framework::startup(Shell::argumentCount(), Shell::argumentVector());
  if (sRegisterGameModule != nullptr) sRegisterGameModule();
  Framework::initialize();
  Game::setLoadingAllowed(false);
  return true;
}

// The converted list is released here whether or not an online manager took it. A payload that
// gives no list is dropped.
void PyrewellAppDelegate::handOver(const PlatformShell::Dictionary& payload) {
  KeyValuePairList* list = PlatformBridge::toKeyValuePairList(payload);
  if (list == nullptr) return;
  if (LoamfastManager* online = LoamfastManager::getInstance()) online->handleNotification(list);
  Core::kwObjectRelease(list);
}

void PyrewellAppDelegate::run() {
  // A link id of 0 means none is registered. A second call returns here, as a second link would
  // run two frames a tick.
  if (_application == nullptr || _displayLink != 0) return;
  Framework::startFrameClock();
  _displayLink = _application->runLoop().addDisplayLink(kFrameInterval, [this] { frame(); });
}

void PyrewellAppDelegate::frame() {
  ++_frames;
  // Any value but 0 means go on; 0 ends the game and leads to the shutdown below.
  if (Framework::update() != 0) return;
  Game::setLoadingAllowed(true);
  const int exitCode = Framework::shutdown();
  Game::setLoadingAllowed(false);
  if (_application != nullptr) {
    _application->runLoop().removeDisplayLink(_displayLink);
    // Back to the id that run() reads as no link.
    _displayLink = 0;
    _application->terminate(exitCode);
  }
}

void PyrewellAppDelegate::didReceiveLocalNotification(PlatformShell::Application& application,
                                                      const PlatformShell::LocalNotification& notification) {
  if (notification.userInfo) handOver(*notification.userInfo);
  application.setApplicationIconBadgeNumber(0);
}

void PyrewellAppDelegate::didReceiveRemoteNotification(PlatformShell::Application& application,
                                                       const std::optional<PlatformShell::Dictionary>& payload) {
  if (payload) handOver(*payload);
  application.setApplicationIconBadgeNumber(0);
}

void PyrewellAppDelegate::didRegisterForRemoteNotifications(PlatformShell::Application&,
                                                            const std::vector<uint8_t>& token) {
  lfSetRemoteNotificationToken(token.data(), token.size());
}

void PyrewellAppDelegate::didFailToRegisterForRemoteNotifications(PlatformShell::Application&,
                                                                  const std::string& error) {
  Core::kwOutput("Error registering for remote notifications. Error: %s\n", error.c_str());
}

void PyrewellAppDelegate::willResignActive(PlatformShell::Application&) {
  // Set before anything else, so the graphics and the script callbacks below already see the
  // suspended state. It is set even when no systems exist yet.
  KilnworksSystems::_isSuspended = true;
  if (KilnworksSystems* systems = KilnworksSystems::findInstance()) {
    // Drops the touches held at the interruption, so that none still counts as down afterwards.
    if (_controller != nullptr && _controller->eaglInputView() != nullptr) _controller->eaglInputView()->clearAllTouches();
    systems->finishGraphics();
  }
  if (DeviceCallbacks* callbacks = deviceCallbacks()) callbacks->applicationWillResignActive();
}

void PyrewellAppDelegate::didEnterBackground(PlatformShell::Application&) {
  if (DeviceCallbacks* callbacks = deviceCallbacks()) callbacks->applicationDidEnterBackground();
}

void PyrewellAppDelegate::willEnterForeground(PlatformShell::Application&) {
  if (DeviceCallbacks* callbacks = deviceCallbacks()) callbacks->applicationWillEnterForeground();
}

void PyrewellAppDelegate::didBecomeActive(PlatformShell::Application& application) {
  KilnworksSystems::_isSuspended = false;
  // The event can come without a project. Touches and script callbacks are then skipped, while the
  // flag, the badge and the status bar are still handled.
  if (Project::findInstance() != nullptr) {
    if (_controller != nullptr && _controller->eaglInputView() != nullptr) _controller->eaglInputView()->clearAllTouches();
    if (DeviceCallbacks* callbacks = deviceCallbacks()) callbacks->applicationDidBecomeActive();
  }
  application.setApplicationIconBadgeNumber(0);
  if (!Shell::authenticationInProgress && _controller != nullptr) {
    application.setStatusBarOrientation(_controller->interfaceOrientation(), true);
  }
}
