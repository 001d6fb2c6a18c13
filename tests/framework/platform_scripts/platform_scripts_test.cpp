/*
 * Calls the natives that scripts use for the browser, local notifications, system time, calendar
 * dates and the keyboard, and checks their effect on the shell, the application object and the
 * views. Each call finds a class by name, takes a native from its function table and runs it on a
 * hand-built frame whose slot 0 is the object. The fixture replaces the wall clock with a settable
 * value and fixes the time zone, so dates and fire times are exact. Much of the state is
 * process-wide, so tests that install a source or layer remove it again and the fixture clears the
 * rest.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "core/object/meta/meta_function.h"
#include "core/object/meta/meta_object.h"
#include "core/runtime/platform/system_time.h"
#include "framework/app/platform_bridge.h"
#include "framework/app/pyrewell_view_controller.h"
#include "framework/keyboard/keyboard_interface.h"
#include "framework/platform_scripts/platform_scripts.h"
#include "framework/timers/wall_clock.h"
#include "online/services/loamfast/local_notifications.h"
#include "platform/shell/application.h"
#include "script/vm/dotnet_data.h"
#include "script/vm/method_call.h"
#include "script/values/script_values.h"
#include "tests/framework/memory/memory_fixture.h"

namespace {

using namespace DotNet;

// 2026-12-19 12:00:00 UTC.
constexpr time_t kNoon = 1797681600;

// A tick source whose reading moves only when a test changes it. At 1,000,000,000 ticks per second
// one tick is a nanosecond, so a whole second is set as 1000000000.
class FakeTicks : public Core::kwTickSource {
 public:
  uint64_t readTicks() override { return ticks; }
  uint64_t getTicksPerSecond() override { return 1000000000u; }
  uint64_t ticks = 0;
};

// Starts the core with a controlled clock, and gives the tests a way to run natives as the script
// machine would, by class and function name.
class PlatformScriptsTest : public MemorySystemTest {
 protected:
  void SetUp() override {
    // tzset must follow setenv, since it is what makes the C library read the new zone. Without
    // both, noon would turn into another hour on a machine in a different zone.
    setenv("TZ", "UTC", 1);
    tzset();
    // The lambda reads the member at each call, so a test moves time by changing clock. It
    // captures this, so TearDown must remove it before the fixture is destroyed.
    WallClock::setSource([this] { return clock; });
    startCore();
    // The tests look these classes up by name, so their meta objects are requested here, after the
    // core has started and before the first call.
    BrowserInterfaceBindings::getClassMetaSafe();
    NotificationInterfaceBindings::getClassMetaSafe();
    kwSystemTimeBindings::getClassMetaSafe();
    TimeOfDayScriptInterfaceBindings::getClassMetaSafe();
    KeyboardInterfaceBindings::getClassMetaSafe();
    KeyboardTraits::getClassMetaSafe();
  }
  void TearDown() override {
    WallClock::setSource(nullptr);
    // The flag and the scheduled list belong to the process, not the fixture; left alone, they
    // would carry over into the next test.
    lfSetLocalNotificationsOn(false);
    PlatformShell::Application::shared().cancelAllLocalNotifications();
    // The keyboard test's controller is local to its body, so the shell must not keep the pointer.
    Shell::setRootViewController(nullptr);
    MemorySystemTest::TearDown();
  }

  DotNetData call(const char* className, const char* name, std::vector<DotNetData> arguments) {
    Core::kwMetaObject* meta = Core::kwFindMetaObject(className);
    EXPECT_NE(meta, nullptr) << className;
    // EXPECT_NE above doesn't stop the function, so a missing class is carried on as a null
    // function and ends in the early return.
    Core::kwMetaFunction* function = meta != nullptr ? meta->getMetaFunction(name) : nullptr;
    EXPECT_NE(function, nullptr) << name;
    DotNetData result;
    if (function == nullptr) return result;
    auto native = reinterpret_cast<DotNetNativeFunction>(function->_functionPointer.words[0]);
    DotNetMethodCall frame{};
    // An empty vector may give a null data(), so a call without arguments still gets one empty
    // slot to point at.
    if (arguments.empty()) arguments.emplace_back();
    frame._parameters = arguments.data();
    native(&frame, nullptr, &result);
    return result;
  }
  // The singleton of a binding class, through its get_Instance native.
  DotNetData instance(const char* bindings) { return call(bindings, "get_Instance_Internal", {}); }
  static DotNetData i4(int value) {
    DotNetData v;
    v.setInt(value);
    return v;
  }
  static DotNetData text(const char* value) { return DotNetData(Core::kwStringRef(value)); }

  // The current time as the framework sees it, in seconds; each test starts at noon.
  time_t clock = kNoon;
};

TEST_F(PlatformScriptsTest, NotificationsAreCancelledOnlyAtTheirExactSecond) {
  PlatformShell::Application& app = PlatformShell::Application::shared();
  DotNetData self = instance("NotificationInterfaceBindings");
  ASSERT_NE(self.getObject(), nullptr);
  // Scheduling while the flag is off must leave nothing behind, and the same request with the flag
  // on then adds one entry.
  call("NotificationInterfaceBindings", "scheduleNotificationWrapped_Internal", {self, i4(90), text("Harvest")});
  EXPECT_TRUE(app.scheduledLocalNotifications().empty()) << "the online layer is off";

  lfSetLocalNotificationsOn(true);
  call("NotificationInterfaceBindings", "scheduleNotificationWrapped_Internal", {self, i4(90), text("Harvest")});
  ASSERT_EQ(app.scheduledLocalNotifications().size(), 1u);
  const PlatformShell::LocalNotification& n = app.scheduledLocalNotifications()[0];
  // 12:00:00 plus 90 seconds is 12:01:30.
  EXPECT_EQ(n.hour, 12);
  EXPECT_EQ(n.minute, 1);
  EXPECT_EQ(n.second, 30);
  EXPECT_EQ(n.alertBody, "Harvest");
  EXPECT_EQ(n.badgeNumber, 1);
  EXPECT_EQ(n.repeatInterval, 0);

  clock += 1;  // a later second: now + 90 no longer names the fire time
  // A notification is matched by its fire time, worked out from the clock at the moment of
  // cancelling. It is now 12:00:01, so 90 names 12:01:31 and misses, while 89 names 12:01:30 and
  // hits.
  call("NotificationInterfaceBindings", "cancelNotificationsWrapped_Internal", {self, i4(90)});
  EXPECT_EQ(app.scheduledLocalNotifications().size(), 1u);
  call("NotificationInterfaceBindings", "cancelNotificationsWrapped_Internal", {self, i4(89)});
  EXPECT_TRUE(app.scheduledLocalNotifications().empty());

  call("NotificationInterfaceBindings", "scheduleNotificationWrapped_Internal", {self, i4(5), text("a")});
  call("NotificationInterfaceBindings", "scheduleNotificationWrapped_Internal", {self, i4(6), text("b")});
  // These two fire at different seconds, 12:00:06 and 12:00:07, and one call removes both without
  // naming a time.
  call("NotificationInterfaceBindings", "cancelAllWrapped_Internal", {self});
  EXPECT_TRUE(app.scheduledLocalNotifications().empty());

  // A bad date is dropped; a null record is refused.
  lfLocalNotificationSettings bad;
  lfGetDefaultLocalNotification(&bad);
  // The rest of the record keeps its defaults, so month 0 alone makes the date bad. Notifications
  // are still on, so the flag isn't what drops it. A dropped date still answers 0; only the null
  // record answers 1.
  bad.month = 0;
  bad.alertBody = "x";
  EXPECT_EQ(lfScheduleLocalNotificationWithSettings(&bad, nullptr, 0), 0);
  EXPECT_EQ(lfScheduleLocalNotificationWithSettings(nullptr, nullptr, 0), 1);
  EXPECT_TRUE(app.scheduledLocalNotifications().empty());
}

// A stand-in for the online layer's notification calls.
struct FakeNotificationLayer {
  static void getDefault(lfLocalNotificationSettings* settings) {
    *settings = lfLocalNotificationSettings{};
    // An unlikely year marks the record as coming from this layer.
    settings->year = 1999;
  }
  static int schedule(const lfLocalNotificationSettings* settings, const char* const*, int) {
    // A null record or a null body is stored as an empty string, so each call leaves exactly one
    // entry.
    bodies.push_back(settings != nullptr && settings->alertBody != nullptr ? settings->alertBody : "");
    return settings != nullptr ? 0 : 1;
  }
  static bool areOn() { return true; }
  // The layer is a table of plain function pointers with no object behind them, so what they
  // record has to be static.
  static inline std::vector<std::string> bodies;
};

// With the online layer's calls installed, the notification natives reach
// them and the framework's own flag no longer decides.
TEST_F(PlatformScriptsTest, TheInstalledOnlineLayerTakesTheNotificationCalls) {
  using Layer = FakeNotificationLayer;
  // Installed by address, so it is static to stay valid for as long as it is in place.
  static constexpr lfLocalNotificationLayer layer{&Layer::getDefault, &Layer::schedule, &Layer::areOn};
  lfInstallLocalNotificationLayer(&layer);
  // This test never sets the framework's flag, so true can only come from the layer.
  EXPECT_TRUE(lfAreLocalNotificationsOn());
  lfLocalNotificationSettings settings;
  lfGetDefaultLocalNotification(&settings);
  EXPECT_EQ(settings.year, 1999);
  DotNetData self = instance("NotificationInterfaceBindings");
  call("NotificationInterfaceBindings", "scheduleNotificationWrapped_Internal", {self, i4(90), text("Harvest")});
  // The application's own list stays empty because the request went to the fake.
  EXPECT_TRUE(PlatformShell::Application::shared().scheduledLocalNotifications().empty());
  // Removed before the ASSERT below, which would leave the body on failure and keep the fake
  // installed for later tests.
  lfInstallLocalNotificationLayer(nullptr);
  ASSERT_EQ(Layer::bodies.size(), 1u);
  EXPECT_EQ(Layer::bodies[0], "Harvest");
  EXPECT_FALSE(lfAreLocalNotificationsOn()) << "the framework's flag again";
}

TEST_F(PlatformScriptsTest, DaysPassedAroundToday) {
  DotNetData self = instance("TimeOfDayScriptInterfaceBindings");
  EXPECT_EQ(call("TimeOfDayScriptInterfaceBindings", "getYearWrapped_Internal", {self}).getInt(), 2026);
  EXPECT_EQ(call("TimeOfDayScriptInterfaceBindings", "getMonthWrapped_Internal", {self}).getInt(), 12);
  EXPECT_EQ(call("TimeOfDayScriptInterfaceBindings", "getDayWrapped_Internal", {self}).getInt(), 19);
  struct Case {
    int month, day, year, days;
  };
  // The result is today minus the given date, so future dates are negative. Out-of-range parts
  // roll over: day 0 of December is November 30, 19 days back, and month 13 is January 2027, 13
  // days ahead. From January 1 to December 19 is 352 days.
  const Case cases[] = {{12, 19, 2026, 0},  {12, 18, 2026, 1},  {12, 20, 2026, -1}, {12, 0, 2026, 19},
                        {13, 1, 2026, -13}, {1, 1, 2026, 352}, {12, 19, 2025, 365}};
  for (const Case& c : cases) {
    EXPECT_EQ(call("TimeOfDayScriptInterfaceBindings", "calcNumDaysPassedWrapped_Internal",
                   {self, i4(c.month), i4(c.day), i4(c.year)})
                  .getInt(),
              c.days)
        << c.year << "-" << c.month << "-" << c.day;
  }
  DotNetData none;
  // 0 is no day of a month, so it can't be mistaken for a real answer.
  EXPECT_EQ(call("TimeOfDayScriptInterfaceBindings", "getDayWrapped_Internal", {none}).getInt(), 0) << "null this";
}

TEST_F(PlatformScriptsTest, TicksWrapEvery16384Seconds) {
  FakeTicks ticks;
  // Installed while it reads 0, so the values set below are also the time passed since the start.
  // The source is local and must be uninstalled before the test ends.
  Core::kwSystemTime::initialize(&ticks);
  ticks.ticks = 1000000000ull;  // 1 s
  // Script ticks run at 262144 a second, whatever the source's own rate. The margin of 1 allows
  // for rounding.
  EXPECT_NEAR(call("kwSystemTimeBindings", "getTicksWrapped_Internal", {}).getUInt(), 262144u, 1u);
  DotNetData seconds = call("kwSystemTimeBindings", "getSecondsWrapped_Internal", {});
  auto* time = static_cast<Time*>(seconds.getObject());
  ASSERT_NE(time, nullptr);
  EXPECT_NEAR(time->_storage, 1.0f, 1e-5f);
  // 16384 seconds times 262144 ticks is 4294967296, exactly 2 to the power 32, so the 32-bit count
  // is back at 0.
  ticks.ticks = 16384ull * 1000000000ull;
  // The bound is 2621 ticks, about 10 ms, the same margin as the 0.01 seconds asked of the next
  // call.
  EXPECT_LT(call("kwSystemTimeBindings", "getTicksWrapped_Internal", {}).getUInt(), 262144u / 100u) << "back near 0";
  EXPECT_LT(getSystemSeconds(), 0.01f);
  Core::kwSystemTime::initialize(nullptr);
}

TEST_F(PlatformScriptsTest, KeyboardTextReadsInCapitalsAndTraitsReachTheField) {
  PyrewellViewController controller;
  // The view must be loaded before the natives run, since they act on the keyboard view of the
  // shell's root controller.
  controller.loadView(nullptr);
  Shell::setRootViewController(&controller);
  DotNetData self = instance("KeyboardInterfaceBindings");
  ASSERT_NE(self.getObject(), nullptr);
  // The argument becomes the field's maximum text length.
  call("KeyboardInterfaceBindings", "openKeyboardWrapped_Internal", {self, i4(12)});
  EXPECT_TRUE(controller.keyboardInterfaceView()->isFirstResponder());
  EXPECT_EQ(controller.keyboardInterfaceView()->maxTextLength(), 12);
  controller.keyboardInterfaceView()->setText("ab3de-x9");
  DotNetData typed = call("KeyboardInterfaceBindings", "getKeyboardTextWrapped_Internal", {self});
  // Letters come back in capitals, while the digits and the hyphen are unchanged.
  EXPECT_STREQ(typed.getString(), "AB3DE-X9");

  auto* traits = static_cast<KeyboardTraits*>(KeyboardTraits::getClassMetaSafe()->createInstance(nullptr));
  DotNetData traitsValue;
  traitsValue.setObject(traits, true);
  // The two traits get different values, so swapping them on the way to the field would show.
  call("KeyboardTraits", "set_KeyboardType_Internal", {traitsValue, i4(4)});
  call("KeyboardTraits", "set_ReturnKeyType_Internal", {traitsValue, i4(9)});
  EXPECT_EQ(call("KeyboardTraits", "get_ReturnKeyType_Internal", {traitsValue}).getInt(), 9);
  call("KeyboardInterfaceBindings", "setKeyboardTraitsWrapped_Internal", {self, traitsValue});
  EXPECT_EQ(controller.keyboardInterfaceView()->keyboardType(), 4);
  EXPECT_EQ(controller.keyboardInterfaceView()->returnKeyType(), 9);
  DotNetData none;
  call("KeyboardInterfaceBindings", "setKeyboardTraitsWrapped_Internal", {self, none});  // changes nothing
  EXPECT_EQ(controller.keyboardInterfaceView()->keyboardType(), 4);
  EXPECT_EQ(call("KeyboardTraits", "get_KeyboardType_Internal", {none}).getInt(), 0);

  call("KeyboardInterfaceBindings", "clearKeyboardTextWrapped_Internal", {self});
  EXPECT_EQ(controller.keyboardInterfaceView()->text(), "");
  call("KeyboardInterfaceBindings", "closeKeyboardWrapped_Internal", {self});
  EXPECT_FALSE(controller.keyboardInterfaceView()->isFirstResponder());
  // Gives up the reference from createInstance, after the last native that uses the traits.
  Core::kwObjectRelease(traits);
}

TEST_F(PlatformScriptsTest, NativeNameTablesAndBindings) {
  struct Case {
    const char* className;
    // The expected names in table order; the loop compares them by index, so reordering a class's
    // natives fails as surely as renaming one.
    std::vector<std::string> natives;
    Core::kwMetaObject* native;
  };
  const Case cases[] = {
      {"BrowserInterfaceBindings", {"get_Instance_Internal", "openBrowserWrapped_Internal"},
       BrowserInterface::getClassMetaSafe()},
      {"NotificationInterfaceBindings",
       {"get_Instance_Internal", "scheduleNotificationWrapped_Internal", "cancelNotificationsWrapped_Internal",
        "cancelAllWrapped_Internal"},
       NotificationInterface::getClassMetaSafe()},
      {"kwSystemTimeBindings", {"getSecondsWrapped_Internal", "getTicksWrapped_Internal"}, nullptr},
      {"TimeOfDayScriptInterfaceBindings",
       {"get_Instance_Internal", "getMonthWrapped_Internal", "getDayWrapped_Internal", "getYearWrapped_Internal",
        "calcNumDaysPassedWrapped_Internal"},
       TimeOfDayScriptInterface::getClassMetaSafe()},
      {"KeyboardInterfaceBindings",
       {"get_Instance_Internal", "openKeyboardWrapped_Internal", "closeKeyboardWrapped_Internal",
        "clearKeyboardTextWrapped_Internal", "setKeyboardTraitsWrapped_Internal", "getKeyboardTextWrapped_Internal"},
       KeyboardInterface::getClassMetaSafe()},
      {"KeyboardTraits",
       {"get_KeyboardType_Internal", "set_KeyboardType_Internal", "get_ReturnKeyType_Internal",
        "set_ReturnKeyType_Internal"},
       nullptr},
  };
  for (const Case& c : cases) {
    Core::kwMetaObject* meta = Core::kwFindMetaObject(c.className);
    ASSERT_NE(meta, nullptr) << c.className;
    // This has to stop the test on a mismatch, because the loop below uses the meta object's count
    // to index the expected names.
    ASSERT_EQ(meta->getMetaFunctionCount(), static_cast<int>(c.natives.size())) << c.className;
    for (int i = 0; i < meta->getMetaFunctionCount(); ++i) {
      // One side is a std::string, so the text is compared and not the pointers.
      EXPECT_EQ(meta->getMetaFunctionByIndex(i)->_functionName.c_str(), c.natives[static_cast<size_t>(i)]) << i;
    }
  }
  // The browser opens web addresses only while allowed: the request is recorded.
  PlatformShell::Application& app = PlatformShell::Application::shared();
  // The application object is shared between tests and may already hold requests, so the check is
  // for one more than before.
  const size_t before = app.requestedUrls().size();
  call("BrowserInterfaceBindings", "openBrowserWrapped_Internal",
       {instance("BrowserInterfaceBindings"), text("https://example.org/")});
  ASSERT_EQ(app.requestedUrls().size(), before + 1);
  EXPECT_EQ(app.requestedUrls().back(), "https://example.org/");
}

}  // namespace
