#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/runloop/run_loop.h"
#include "platform/shell/text_field.h"

// The application object, standing in for the platform's shared
// application: it runs the application delegate's launch, turns the main
// run loop until the frame handler ends the program with an exit code
// (which run() then returns to main), and keeps what the application holds
// for the program: the badge number, the idle-timer switch, the status-bar
// orientation, the scheduled local notifications (an in-memory centre), the
// remote-notification registration and the URLs it was asked to open.
// Lifecycle changes (resign, background, foreground, active) come from
// whoever drives the application: tests, or a headless host. Main thread
// only.

namespace PlatformShell {

// A notification payload: keys and their text values, in order.
using Dictionary = std::vector<std::pair<std::string, std::string>>;

struct LocalNotification {
  // Fire date, calendar fields of the local time.
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  std::string alertBody;
  int badgeNumber = 0;
  int repeatInterval = 0;  // 0: none
  std::optional<Dictionary> userInfo;
  // The fire date the calendar made of the fields (seconds since 1970),
  // the time zone it is read in, the calendar of a repeat (empty: none),
  // the action button, launch image and sound ("default": the system's).
  int64_t fireDate = 0;
  std::string timeZone;
  std::string repeatCalendar;
  bool hasAction = false;
  std::optional<std::string> alertAction;
  std::optional<std::string> launchImage;
  std::string soundName = "default";
};

struct LaunchOptions {
  std::optional<LocalNotification> localNotification;
  std::optional<Dictionary> remoteNotification;
};

class Application;

class ApplicationDelegate {
 public:
  virtual ~ApplicationDelegate() = default;
  virtual bool didFinishLaunching(Application& application, const LaunchOptions& options) = 0;
  virtual void didReceiveLocalNotification(Application&, const LocalNotification&) {}
  virtual void didReceiveRemoteNotification(Application&, const std::optional<Dictionary>&) {}
  virtual void didRegisterForRemoteNotifications(Application&, const std::vector<uint8_t>&) {}
  virtual void didFailToRegisterForRemoteNotifications(Application&, const std::string&) {}
  virtual void willResignActive(Application&) {}
  virtual void didEnterBackground(Application&) {}
  virtual void willEnterForeground(Application&) {}
  virtual void didBecomeActive(Application&) {}
};

// The device's main screen.
struct Screen {
  Rect bounds{0.0f, 0.0f, 1024.0f, 768.0f};  // points
  float scale = 1.0f;
};

class Application {
 public:
  Application();
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // The application of the process (the one main runs).
  static Application& shared();

  PlatformRunLoop::RunLoop& runLoop() { return *_loop; }
  void setRunLoop(PlatformRunLoop::RunLoop& loop) { _loop = &loop; }

  // The main screen, or null when the device has none.
  const Screen* mainScreen() const { return _screen ? &*_screen : nullptr; }
  void setMainScreen(std::optional<Screen> screen) { _screen = std::move(screen); }

  // Launches (the delegate's didFinishLaunching) and turns the run loop
  // until terminate(); the exit code. 1 when the loop runs dry first.
  int run(ApplicationDelegate& delegate, const LaunchOptions& options = {});
  // Ends run() after the current turn with the code.
  void terminate(int exitCode);
  std::optional<int> exitCode() const { return _exitCode; }
  ApplicationDelegate* delegate() const { return _delegate; }
  void setDelegate(ApplicationDelegate* delegate) { _delegate = delegate; }

  // Lifecycle and notification deliveries, as the system makes them.
  void resignActive();
  void enterBackground();
  void enterForeground();
  void becomeActive();
  void deliverLocalNotification(const LocalNotification& notification);
  void deliverRemoteNotification(const std::optional<Dictionary>& payload);
  bool isActive() const { return _active; }

  int applicationIconBadgeNumber() const { return _badge; }
  void setApplicationIconBadgeNumber(int badge) { _badge = badge; }
  bool isIdleTimerDisabled() const { return _idleTimerDisabled; }
  void setIdleTimerDisabled(bool disabled) { _idleTimerDisabled = disabled; }
  int statusBarOrientation() const { return _statusBarOrientation; }
  // Tells the orientation observers (the will-change notification, with
  // the new orientation), then changes it.
  void setStatusBarOrientation(int orientation, bool animated);
  // An observer of the status bar's orientation changes: its id for the
  // removal.
  int addOrientationObserver(std::function<void(int orientation)> observer);
  void removeOrientationObserver(int id);
  int statusBarOrientationChanges() const { return _orientationChanges; }

  // Local notifications: scheduled in order; cancelling removes one.
  void scheduleLocalNotification(LocalNotification notification);
  const std::vector<LocalNotification>& scheduledLocalNotifications() const { return _scheduled; }
  void cancelLocalNotification(size_t index);
  void cancelAllLocalNotifications() { _scheduled.clear(); }
  void registerForRemoteNotificationTypes(int typeMask) {
    _remoteTypes = typeMask;
    ++_remoteRegistrations;
  }
  int remoteNotificationTypes() const { return _remoteTypes; }
  int remoteRegistrations() const { return _remoteRegistrations; }

  // Opening URLs. Every request is recorded. A URL is opened only while
  // opening is allowed (off by default) and only when its scheme is http or
  // https: the opener program (default "xdg-open") is started with the URL
  // as its one argument, never through a shell. True when it was started.
  bool openURL(const char* url);
  // Whether some application handles the URL's scheme: the system's own
  // (http, https and tel by default; replaceable) or one registered with
  // the installed-application probe (url_schemes.h).
  bool canOpenURL(const char* url) const;
  void setOpenableSchemes(std::vector<std::string> schemes) { _openableSchemes = std::move(schemes); }
  const std::vector<std::string>& requestedUrls() const { return _requestedUrls; }
  void setOpenUrlAllowed(bool allowed) { _openUrlAllowed = allowed; }
  bool isOpenUrlAllowed() const { return _openUrlAllowed; }
  void setUrlOpener(std::string program) { _urlOpener = std::move(program); }
  // Whether the URL's scheme (before ':', case-insensitive) is http or https.
  static bool hasWebScheme(const char* url);

 private:
  void reapOpeners(bool wait);

  PlatformRunLoop::RunLoop* _loop;
  std::optional<Screen> _screen = Screen{};
  ApplicationDelegate* _delegate = nullptr;
  std::optional<int> _exitCode;
  bool _active = false;
  int _badge = 0;
  bool _idleTimerDisabled = false;
  int _statusBarOrientation = 3;  // landscape right
  int _orientationChanges = 0;
  std::vector<LocalNotification> _scheduled;
  int _remoteTypes = 0;
  int _remoteRegistrations = 0;
  std::vector<std::string> _requestedUrls;
  bool _openUrlAllowed = false;
  std::string _urlOpener = "xdg-open";
  std::vector<pid_t> _openers;
  std::vector<std::string> _openableSchemes{"http", "https", "tel"};
  std::vector<std::pair<int, std::function<void(int)>>> _orientationObservers;
  int _nextObserver = 1;
};

}  // namespace PlatformShell
