/*
 * Answers questions about the device and drives the shell's alert boxes, hidden text field, idle
 * timer and local notifications. The Shell half keeps plain, unlocked process-wide state: the
 * arguments, the root controller and whether a box is up. The bridge half reaches the application
 * through app() and the text field through the root controller, so keyboard calls do nothing until
 * a controller is set. A box's answer is polled, with showBox called again until it returns
 * something other than -1.
 */
#include "framework/app/platform_bridge.h"

#include <cstdlib>
#include <cstring>

#include "core/runtime/text/report.h"
#include "framework/app/pyrewell_view_controller.h"
#include "platform/shell/alert_view.h"
#include "platform/shell/device_facts.h"
#include "scripting/manager/script_services.h"

namespace Shell {

namespace {
int gArgc = 0;
char** gArgv = nullptr;
PyrewellViewController* gRoot = nullptr;
bool gBoxShown = false;
}  // namespace

bool authenticationInProgress = false;

// Keeps the pointer without copying the strings, so the array has to live as long as
// argumentVector is used.
void setArguments(int argc, char** argv) {
  gArgc = argc;
  gArgv = argv;
}
int argumentCount() { return gArgc; }
char** argumentVector() { return gArgv; }
PyrewellViewController* rootViewController() { return gRoot; }
void setRootViewController(PyrewellViewController* controller) { gRoot = controller; }
bool isBoxShown() { return gBoxShown; }
void resetBox() { gBoxShown = false; }
void markBoxShown() { gBoxShown = true; }

}  // namespace Shell

namespace PlatformBridge {

namespace {

PlatformShell::Application& app() { return PlatformShell::Application::shared(); }

PyrewellUITextField* hiddenField() {
  PyrewellViewController* root = Shell::rootViewController();
  return root != nullptr ? root->keyboardInterfaceView() : nullptr;
}

// Orientations 3 and 4 count as landscape; with any other value the screen size is reported
// unswapped.
bool isLandscape() {
  const int orientation = app().statusBarOrientation();
  return orientation == 3 || orientation == 4;
}

}  // namespace

bool openUrl(const char* url) { return app().openURL(url); }

Core::kwStringRef getHardwareModel() { return Core::kwStringRef(PlatformShell::DeviceFacts::hardwareModel().c_str()); }

Core::kwStringRef getOsVersion() { return Core::kwStringRef(PlatformShell::DeviceFacts::systemVersion().c_str()); }

Core::kwStringRef getPreferredLanguage() {
  // This loop only warns and does not choose the language. Each variable is checked on its own, so
  // one call can give up to three warnings; a value of exactly the maximum length passes.
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && std::strlen(value) > PlatformShell::DeviceFacts::kMaxLocaleLength) {
      Core::kwReportWarning("PlatformBridge: the locale variable %s is longer than %zu characters; ignored.", variable,
                            PlatformShell::DeviceFacts::kMaxLocaleLength);
    }
  }
  return Core::kwStringRef(PlatformShell::DeviceFacts::preferredLanguage().c_str());
}

float getOutputVolume() { return PlatformShell::DeviceFacts::outputVolume(); }

Core::kwStringRef getBundleShortVersion() {
  return Core::kwStringRef(PlatformShell::DeviceFacts::bundleShortVersion().c_str());
}

int getScreenWidth() {
  const PlatformShell::Screen* screen = app().mainScreen();
  if (screen == nullptr) return 0;
  // The bounds are swapped in landscape and then scaled to pixels. Bounds of 320 x 480 at scale 2
  // give a width of 960 in landscape and 640 in portrait; the cast drops any fraction.
  return static_cast<int>((isLandscape() ? screen->bounds.height : screen->bounds.width) * screen->scale);
}

int getScreenHeight() {
  const PlatformShell::Screen* screen = app().mainScreen();
  if (screen == nullptr) return 0;
  return static_cast<int>((isLandscape() ? screen->bounds.width : screen->bounds.height) * screen->scale);
}

void disableIdleTimer() { app().setIdleTimerDisabled(true); }
void enableIdleTimer() { app().setIdleTimerDisabled(false); }
bool isIdleTimerEnabled() { return !app().isIdleTimerDisabled(); }

KeyValuePairList* toKeyValuePairList(const PlatformShell::Dictionary& dictionary) {
  auto* list = static_cast<KeyValuePairList*>(KeyValuePairList::getClassMetaSafe()->createInstance(nullptr));
  if (list == nullptr) return nullptr;
  for (const auto& [key, value] : dictionary) {
    auto* pair = static_cast<KeyValuePair*>(KeyValuePair::getClassMetaSafe()->createInstance(nullptr));
    // A pair that could not be made is skipped, so the list can be shorter than the dictionary.
    if (pair == nullptr) continue;
    pair->_key = Core::kwStringRef(key.c_str());
    pair->_value = Core::kwStringRef(value.c_str());
    list->append(pair);
    Core::kwObjectRelease(pair);  // the list holds it
  }
  return list;
}

// Meant to be called repeatedly. The first call shows the box, later ones only look at the result,
// and -1 means no answer yet. An answer of 0, say, is returned once and clears the mark, so the
// next call opens a new box. Without a controller it returns 0 at once, and each call shows the
// box again.
int showBox(const char* title, const char* message, const char* button) {
  PyrewellViewController* root = Shell::rootViewController();
  if (!Shell::isBoxShown()) {
    // Reset before the box opens, so that the answer to an earlier box is not taken for this one.
    if (root != nullptr) root->setAlertResult(-1);
    PlatformShell::AlertCenter::shared().show(title, message, button, root);
    // Marked shown only while a controller can collect the result.
    if (root != nullptr) Shell::markBoxShown();
  }
  if (root == nullptr) return 0;
  const int result = root->alertResult();
  if (result == -1) return -1;
  Shell::resetBox();
  return result;
}

void showAlert(const char* title, const char* message, const char* button) {
  PlatformShell::AlertCenter::shared().show(title, message, button, Shell::rootViewController());
}

void openKeyboard(int maxLength) {
  if (PyrewellUITextField* field = hiddenField()) {
    field->setMaxTextLength(maxLength);
    field->becomeFirstResponder();
  }
}

void closeKeyboard() {
  if (PyrewellUITextField* field = hiddenField()) field->resignFirstResponder();
}

void clearKeyboardText() {
  if (PyrewellUITextField* field = hiddenField()) field->setText("");
}

void setKeyboardTraits(int keyboardType, int returnKeyType) {
  if (PyrewellUITextField* field = hiddenField()) {
    field->setKeyboardType(keyboardType);
    field->setReturnKeyType(returnKeyType);
  }
}

std::string getKeyboardText() {
  const PyrewellUITextField* field = hiddenField();
  return field != nullptr ? field->text() : std::string();
}

void cancelLocalNotification(int year, int month, int day, int hour, int minute, int second) {
  const auto& scheduled = app().scheduledLocalNotifications();
  // Runs from the end because cancelling shifts later entries down. If entries 1 and 2 both match,
  // removing 2 leaves 1 in place; going upwards, removing 1 would move 2 into its slot and skip
  // it. The loop continues after a match, so duplicates go too.
  for (size_t i = scheduled.size(); i-- > 0;) {
    const PlatformShell::LocalNotification& n = scheduled[i];
    if (n.year == year && n.month == month && n.day == day && n.hour == hour && n.minute == minute &&
        n.second == second) {
      app().cancelLocalNotification(i);
    }
  }
}

void cancelAllLocalNotifications() { app().cancelAllLocalNotifications(); }

void registerForRemoteNotifications() { app().registerForRemoteNotificationTypes(4); }

}  // namespace PlatformBridge
