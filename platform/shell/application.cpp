/*
 * Drives a delegate through launch and the run loop until an exit code is set, and passes
 * lifecycle changes and notifications on to it. The delegate pointer set by run or setDelegate is
 * kept after run returns, so the delegate has to outlive later deliveries. Without a delegate
 * those calls only update the application's own state. URLs are opened by child processes, whose
 * ids are kept until they are reaped.
 */
#include "platform/shell/application.h"
#include "platform/shell/url_schemes.h"

#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>

#include <cctype>
#include <cstring>

extern char** environ;

namespace PlatformShell {

Application::Application() : _loop(&PlatformRunLoop::RunLoop::main()) {}

// Blocks until the remaining openers have ended, so that no child is left unreaped.
Application::~Application() { reapOpeners(true); }

Application& Application::shared() {
  static Application application;
  return application;
}

int Application::run(ApplicationDelegate& delegate, const LaunchOptions& options) {
  _delegate = &delegate;
  // Clears the code of an earlier run. A terminate made before run is lost, while one made in
  // didFinishLaunching keeps the loop from turning at all.
  _exitCode.reset();
  _active = true;
  delegate.didFinishLaunching(*this, options);
  while (!_exitCode) {
    if (_loop->stopRequested() || !_loop->runOnce()) break;
  }
  return _exitCode.value_or(1);
}

void Application::terminate(int exitCode) {
  // The first code wins: terminate(0) followed by terminate(3) still makes run return 0.
  if (!_exitCode) _exitCode = exitCode;
}

void Application::resignActive() {
  if (_delegate != nullptr) _delegate->willResignActive(*this);
  // Changed after the delegate is told, so isActive() is still true inside willResignActive;
  // becomeActive sets it before its call, and didBecomeActive sees true as well.
  _active = false;
}

void Application::enterBackground() {
  if (_delegate != nullptr) _delegate->didEnterBackground(*this);
}

void Application::enterForeground() {
  if (_delegate != nullptr) _delegate->willEnterForeground(*this);
}

void Application::becomeActive() {
  _active = true;
  if (_delegate != nullptr) _delegate->didBecomeActive(*this);
}

void Application::deliverLocalNotification(const LocalNotification& notification) {
  if (_delegate != nullptr) _delegate->didReceiveLocalNotification(*this, notification);
}

void Application::deliverRemoteNotification(const std::optional<Dictionary>& payload) {
  if (_delegate != nullptr) _delegate->didReceiveRemoteNotification(*this, payload);
}

void Application::setStatusBarOrientation(int orientation, bool) {
  // A copy: an observer may remove itself.
  const std::vector<std::pair<int, std::function<void(int)>>> observers = _orientationObservers;
  // Observers get the new value while statusBarOrientation() still returns the old one. One
  // removed by an earlier observer in this round is still called, from the copy.
  for (const auto& [id, observer] : observers) observer(orientation);
  _statusBarOrientation = orientation;
  ++_orientationChanges;
}

int Application::addOrientationObserver(std::function<void(int)> observer) {
  const int id = _nextObserver++;
  _orientationObservers.emplace_back(id, std::move(observer));
  return id;
}

void Application::removeOrientationObserver(int id) {
  for (auto it = _orientationObservers.begin(); it != _orientationObservers.end(); ++it) {
    if (it->first == id) {
      _orientationObservers.erase(it);
      return;
    }
  }
}

void Application::scheduleLocalNotification(LocalNotification notification) {
  _scheduled.push_back(std::move(notification));
}

void Application::cancelLocalNotification(size_t index) {
  if (index < _scheduled.size()) _scheduled.erase(_scheduled.begin() + static_cast<std::ptrdiff_t>(index));
}

bool Application::hasWebScheme(const char* url) {
  if (url == nullptr) return false;
  const char* colon = std::strchr(url, ':');
  if (colon == nullptr) return false;
  const size_t length = static_cast<size_t>(colon - url);
  return (length == 4 && strncasecmp(url, "http", 4) == 0) || (length == 5 && strncasecmp(url, "https", 5) == 0);
}

void Application::reapOpeners(bool wait) {
  std::erase_if(_openers, [wait](pid_t pid) {
    int status = 0;
    // With WNOHANG, waitpid gives 0 for a child still running, which is kept. The child's id
    // (ended) or -1 (nothing to wait for) drops the entry.
    return waitpid(pid, &status, wait ? 0 : WNOHANG) != 0;
  });
}

bool Application::canOpenURL(const char* url) const {
  if (url == nullptr) return false;
  const char* colon = std::strchr(url, ':');
  if (colon == nullptr || colon == url) return false;
  std::string scheme(url, colon);
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const std::string& openable : _openableSchemes) {
    // Only the URL's scheme is lower-cased, so "TEL:5" matches "tel", but an entry set with
    // capitals would never match.
    if (openable == scheme) return true;
  }
  return UrlSchemes::canOpenUrl(url);
}

bool Application::openURL(const char* url) {
  reapOpeners(false);
  _requestedUrls.emplace_back(url != nullptr ? url : "");
  if (!_openUrlAllowed || !hasWebScheme(url)) return false;
  // Local copies, because argv needs writable strings. hasWebScheme has already turned a null url
  // away.
  std::string program = _urlOpener;
  std::string argument = url;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  // Looks the program up in PATH and returns an error number, not -1, on failure. Success only
  // means that the child was started; its exit status is not looked at.
  if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
  _openers.push_back(pid);
  return true;
}

}  // namespace PlatformShell
