/*
 * Exercises the alert center, text field, application and device facts, with small delegates that
 * record or steer what happens. Alert presses and application frames run from a run loop the test
 * supplies, so they wait until runOnce or run turns it. The alert center, the environment
 * variables and the hardware model override belong to the whole process, so the tests that change
 * them clear their settings before they end.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <string>

#include "platform/shell/alert_view.h"
#include "platform/shell/application.h"
#include "platform/shell/device_facts.h"
#include "platform/shell/text_field.h"

namespace {

using namespace PlatformShell;

struct Recorder : AlertViewDelegate {
  std::vector<int> clicks;
  void alertViewClickedButtonAtIndex(int index) override { clicks.push_back(index); }
};

// Flushes and rewinds, then reads to the end, which leaves the file positioned for later output to
// append. Lines over 255 characters arrive in pieces and are joined.
std::string readAll(FILE* file) {
  std::fflush(file);
  std::rewind(file);
  std::string text;
  char buffer[256];
  while (std::fgets(buffer, sizeof(buffer), file) != nullptr) text += buffer;
  return text;
}

TEST(AlertCenter, WritesTheAlertLineAndPressesOnTheNextTurn) {
  PlatformRunLoop::RunLoop loop;
  AlertCenter& center = AlertCenter::shared();
  FILE* output = std::tmpfile();
  center.setOutput(output);
  center.setRunLoop(&loop);
  Recorder recorder;
  center.show("Error", "Disk full", "OK", &recorder);
  EXPECT_EQ(readAll(output), "ALERT Error: Disk full [OK]\n");
  EXPECT_TRUE(recorder.clicks.empty());
  EXPECT_EQ(center.onScreen(), 1u);
  loop.runOnce();
  EXPECT_EQ(recorder.clicks, std::vector<int>{0});
  EXPECT_EQ(center.onScreen(), 0u);
  {
    // A delegate that goes before the press is not called.
    Recorder gone;
    center.show(nullptr, nullptr, nullptr, &gone);
  }
  loop.runOnce();
  // The shared center outlives this test, so it lets go of the file before fclose and of the loop
  // before loop is destroyed.
  center.setOutput(stderr);
  center.setRunLoop(nullptr);
  std::fclose(output);
}

// A delegate that changes the text while it is asked: the change goes to
// the new end of the text, as the platform's field moves its insertion
// point when its text is set.
struct Dasher : TextFieldDelegate {
  bool shouldChangeCharacters(TextField& field, size_t start, size_t, const std::string&) override {
    // Typing c at 2 first turns ab into ab-, so the insertion point moves to 3 and the accepted c
    // lands there: ab-c.
    if (start == 2) field.setText(field.text() + "-");
    return start < 4;
  }
  bool shouldReturn(TextField&) override { return false; }
};

TEST(TextField, EditsGoThroughTheDelegate) {
  TextField field;
  Dasher delegate;
  field.setDelegate(&delegate);
  EXPECT_TRUE(field.type("ab"));
  EXPECT_TRUE(field.type("c"));
  EXPECT_EQ(field.text(), "ab-c");
  EXPECT_FALSE(field.type("d"));  // refused at position 4
  EXPECT_EQ(field.text(), "ab-c");
  EXPECT_TRUE(field.replace(0, 100, "x"));  // range clamped to the text
  EXPECT_EQ(field.text(), "x");
  EXPECT_FALSE(field.pressReturn());
}

// Timer and display link are chained: the link is added only once the timer fires, and the third
// frame ends the run with 7. The callbacks refer to the application and this launcher, so both
// must outlive them.
struct Launcher : ApplicationDelegate {
  int frames = 0;
  bool didFinishLaunching(Application& application, const LaunchOptions&) override {
    application.runLoop().addTimer(0.1, [&application, this] {
      application.runLoop().addDisplayLink(2, [&application, this] {
        if (++frames == 3) application.terminate(7);
      });
    });
    return true;
  }
};

TEST(Application, RunReturnsTheCodeTheFrameHandlerEndsWith) {
  PlatformRunLoop::RunLoop loop;
  loop.setVirtualTime(1.0 / 30.0);
  Application application;
  application.setRunLoop(loop);
  Launcher launcher;
  EXPECT_EQ(application.run(launcher), 7);
  EXPECT_EQ(launcher.frames, 3);
}

TEST(Application, OpensOnlyWebUrlsAndOnlyWhenAllowed) {
  Application application;
  application.setUrlOpener("true");  // a program that accepts any argument
  EXPECT_FALSE(application.openURL("https://example.org/"));  // not allowed yet
  application.setOpenUrlAllowed(true);
  struct Case {
    const char* url;
    bool opened;
  };
  // The scheme is matched whole and without regard to case: HTTP passes, while httpx fails
  // although it begins with http.
  const Case cases[] = {
      {"https://example.org/a?b=c", true}, {"HTTP://example.org", true},      {"ftp://example.org", false},
      {"file:///etc/passwd", false},       {"javascript:alert(1)", false},    {"; rm -rf /", false},
      {"httpx://example.org", false},      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(application.openURL(c.url), c.opened) << c.url;
  EXPECT_FALSE(application.openURL(nullptr));
  // One refused before opening was allowed, eight from the table and the null one: refusals count
  // too.
  EXPECT_EQ(application.requestedUrls().size(), 10u);  // every request is recorded
  application.setUrlOpener("/nonexistent/opener");
  // An accepted scheme still gives false when the opener cannot be started.
  EXPECT_FALSE(application.openURL("http://example.org"));
}

TEST(Application, LocalNotificationsCancelByIndexOrAll) {
  Application application;
  LocalNotification a;
  a.alertBody = "a";
  LocalNotification b;
  b.alertBody = "b";
  application.scheduleLocalNotification(a);
  application.scheduleLocalNotification(b);
  application.cancelLocalNotification(5);  // out of range: nothing
  application.cancelLocalNotification(0);
  ASSERT_EQ(application.scheduledLocalNotifications().size(), 1u);
  // Cancelling index 0 moves b down to it, so an index holds only until an earlier entry is
  // cancelled.
  EXPECT_EQ(application.scheduledLocalNotifications()[0].alertBody, "b");
  application.cancelAllLocalNotifications();
  EXPECT_TRUE(application.scheduledLocalNotifications().empty());
}

TEST(DeviceFacts, LanguageOfLocaleValues) {
  // All letters, so only its length can rule it out as a language. It must outlive cases, which
  // keeps a pointer into it.
  const std::string longValue(300, 'f');
  struct Case {
    const char* value;
    const char* language;
  };
  const Case cases[] = {
      {"fr_FR.UTF-8", "fr"}, {"DE", "de"}, {"it", "it"}, {"C", ""}, {"C.UTF-8", ""}, {"POSIX", ""},
      {"", ""},             {"1a", ""},   {longValue.c_str(), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(DeviceFacts::languageOfLocale(c.value), c.language) << c.value;
  EXPECT_EQ(DeviceFacts::languageOfLocale(nullptr), "");
}

TEST(DeviceFacts, PreferredLanguageTakesTheFirstVariableSet) {
  setenv("LC_ALL", "", 1);
  setenv("LC_MESSAGES", "es_ES", 1);
  setenv("LANG", "fr_FR", 1);
  // The empty LC_ALL counts as not set, so the search goes on to LC_MESSAGES and stops there,
  // before LANG.
  EXPECT_EQ(DeviceFacts::preferredLanguage(), "es");
  setenv("LC_MESSAGES", "C", 1);
  // C ends the search too: the answer is the default en, not the fr that LANG still holds.
  EXPECT_EQ(DeviceFacts::preferredLanguage(), "en");  // set, but names no language
  unsetenv("LC_MESSAGES");
  EXPECT_EQ(DeviceFacts::preferredLanguage(), "fr");
  unsetenv("LANG");
  unsetenv("LC_ALL");
  EXPECT_EQ(DeviceFacts::preferredLanguage(), "en");
}

TEST(DeviceFacts, HardwareModelOverride) {
  DeviceFacts::setHardwareModelOverride("iPad2,1");
  EXPECT_EQ(DeviceFacts::hardwareModel(), "iPad2,1");
  DeviceFacts::setHardwareModelOverride(nullptr);
  EXPECT_FALSE(DeviceFacts::hardwareModel().empty());
}

}  // namespace
