#pragma once

#include <string>

#include "core/runtime/text/string_ref.h"
#include "platform/shell/application.h"

class KeyValuePairList;
class PyrewellViewController;

// The plain functions through which framework code reaches the platform:
// device queries, alerts, the hidden text field, notifications, the idle
// timer and URLs. Main thread only.
namespace PlatformBridge {

// Opens the URL only while the application allows it and only for http and
// https (the opener is started with an argument vector, never a shell);
// true when it was opened.
bool openUrl(const char* url);
Core::kwStringRef getHardwareModel();
Core::kwStringRef getOsVersion();
// Entry 0 of the preferred languages; locale values over 255 characters
// are reported and read as unset.
Core::kwStringRef getPreferredLanguage();
float getOutputVolume();
Core::kwStringRef getBundleShortVersion();
// The main screen's size in pixels for the status-bar orientation; 0
// without a main screen.
int getScreenWidth();
int getScreenHeight();
void disableIdleTimer();
void enableIdleTimer();
bool isIdleTimerEnabled();
// A new list (one reference) of the payload's keys and text values, in
// order.
KeyValuePairList* toKeyValuePairList(const PlatformShell::Dictionary& dictionary);
// A polled alert: -1 while its button is not pressed, then the button's
// index once (0); a call while one is shown reports on that one.
int showBox(const char* title, const char* message, const char* button);
void showAlert(const char* title, const char* message, const char* button);
void openKeyboard(int maxLength);
void closeKeyboard();
void clearKeyboardText();
void setKeyboardTraits(int keyboardType, int returnKeyType);
std::string getKeyboardText();
void cancelLocalNotification(int year, int month, int day, int hour, int minute, int second);
void cancelAllLocalNotifications();
void registerForRemoteNotifications();

}  // namespace PlatformBridge

// What the shell keeps for the process: the arguments, the root view
// controller (null until launch and after the delegate goes) and whether a
// polled alert is on screen.
namespace Shell {
void setArguments(int argc, char** argv);
int argumentCount();
char** argumentVector();
PyrewellViewController* rootViewController();
void setRootViewController(PyrewellViewController* controller);
bool isBoxShown();
void resetBox();
void markBoxShown();
// Set while the Game Center authentication runs (the Game Center service
// sets it).
extern bool authenticationInProgress;
}  // namespace Shell
