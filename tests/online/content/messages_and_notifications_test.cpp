// The emergency message (its document rules on a fake wall clock, and its
// fetches from the HTTPS stand-in), local and remote notifications in the
// device calendar (TZ set), and the challenge definitions read from user
// resources.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "online/content/challenges.h"
#include "online/content/emergency_messages.h"
#include "online/content/notifications.h"
#include "online/services/config/online_config.h"
#include "online/services/network/network_context.h"
#include "online/services/platform/lf_device.h"
#include "online/services/platform/lf_identity.h"
#include "online/testing/social_services.h"
#include "online/testing/test_https_server.h"
#include "platform/shell/application.h"
#include "tests/online/sdk/sdk_test_support.h"
#include "tests/online/services/online_test_support.h"
#include "tests/online/services/store_test_support.h"

using namespace loamfast;

namespace {

// Wall-clock base in seconds, fixed so that each planned check and each window in the emergency
// tests can be written as an exact offset from it, such as kNow + 600.
constexpr uint32_t kNow = 1750000000;

class SecondsWallClock : public lfWallClock {
 public:
  // The cast widens before the multiplication: 1750000000 * 1000 does not fit in 32 bits.
  uint64_t getMilliseconds() override { return uint64_t(seconds) * 1000u; }
  // Tests move time by assigning this field; it does not advance on its own.
  uint32_t seconds = kNow;
};

// Gives each test a fresh manager on a wall clock that the test sets, and collects the codes of
// the loamfast events that the manager posts. Tests either feed a response straight in with
// answer() or run real fetches against a local server.
class EmergencyTest : public StoreTest {
 protected:
  // The fake clock goes in before the manager exists, and the callback is registered before
  // initialize(), so no time is read from the real clock and no early event is missed.
  void SetUp() override {
    StoreTest::SetUp();
    lfWallClock::set(&wall);
    context = lfNetworkContext::get();
    registration = context->getDispatcher().addCallback(&record, this);
    manager = lfEmergencyMessageManager::create();
    manager->initialize();
  }
  // Undoes SetUp from the manager outwards. The clock pointer refers to a member of this fixture,
  // so it has to be cleared before the fixture is destroyed.
  void TearDown() override {
    manager->deinitialize();
    lfEmergencyMessageManager::destroy();
    context->getDispatcher().removeCallback(registration);
    freeServerPaths();
    // Default settings replace the address that a test may have set; that test's local server is
    // already gone when TearDown runs.
    setServerSettings(lfServerSettings{});
    lfWallClock::set(nullptr);
    StoreTest::TearDown();
  }
  // Static because the dispatcher takes a plain function and a user pointer, here the fixture. The
  // type test must come before the downcast, as only LF_EVENT_LOAMFAST events are read as
  // lfLoamfastEvent.
  static void record(lfNetworkEvent* event, void* self) {
    if (event->_type == LF_EVENT_LOAMFAST) {
      static_cast<EmergencyTest*>(self)->events.push_back(static_cast<lfLoamfastEvent*>(event)->_code);
    }
  }
  // A fetch that answered the document.
  void answer(const std::string& document, int status = 200) {
    // Calls the completion handler directly, without a network. The success flag follows from the
    // status: 200 to 299 is a success, 404 and 500 are not.
    manager->onFetched(status >= 200 && status < 300, status, document.data(), uint32_t(document.size()));
    // Delivers the queued events now, so the caller can check the events vector as soon as
    // answer() returns.
    context->getDispatcher().flush();
  }
  std::string message(const char* language, uint32_t bufferSize = 64, int32_t* status = nullptr) {
    // Filled with 'x' so that the terminator has to come from getMessage() and not from a buffer
    // that happened to be zeroed.
    std::vector<char> buffer(bufferSize, 'x');
    uint32_t size = bufferSize;
    const int32_t result = manager->getMessage(language, buffer.data(), &size);
    if (status) *status = result;
    // Result 5 means the text was cut to fit, and the buffer still holds a terminated string; any
    // other nonzero result is reported as an empty text.
    return result == 0 || result == 5 ? std::string(buffer.data()) : "";
  }
  SecondsWallClock wall;
  lfNetworkContext* context = nullptr;
  lfEventCallbackRegistration* registration = nullptr;
  lfEmergencyMessageManager* manager = nullptr;
  std::vector<int> events;
};

}  // namespace

TEST_F(EmergencyTest, TheDocumentDecidesWhereAndWhenAMessageApplies) {
  struct Case {
    const char* name;
    // A std::string and not a char pointer, because some rows are joined at run time with times
    // computed from kNow.
    std::string document;
    bool active;
  };
  const std::string now = std::to_string(kNow);
  // A start equal to the current second already counts as started, while an end one second back
  // has passed. In the last row either time would make the message inactive if it were honoured:
  // 1e12 as a start lies far ahead, and -5 as an end lies far back.
  const Case cases[] = {
      {"only another platform", R"({"platforms":["android"],"localizedMessages":{"en":"down"}})", false},
      {"another platform and all", R"({"platforms":["android","all"],"localizedMessages":{"en":"down"}})", true},
      {"this platform", R"({"platforms":["ios"],"localizedMessages":{"en":"down"}})", true},
      {"no platforms", R"({"localizedMessages":{"en":"down"}})", true},
      {"platforms not a list", R"({"platforms":"all","localizedMessages":{"en":"down"}})", false},
      {"platforms of any kind", R"({"platforms":[1,null,{"all":1},"all"],"localizedMessages":{"en":"down"}})", true},
      {"no en", R"({"localizedMessages":{"de":"weg"}})", false},
      {"en not a text", R"({"localizedMessages":{"en":5}})", false},
      {"not JSON", "{\"localizedMessages\":", false},
      {"not an object", R"(["en"])", false},
      {"ended", R"({"localizedMessages":{"en":"down"},"endTime":)" + std::to_string(kNow - 1) + "}", false},
      {"started", R"({"localizedMessages":{"en":"down"},"startTime":)" + now + "}", true},
      {"times out of range are absent",
       R"({"localizedMessages":{"en":"down"},"startTime":1e12,"endTime":-5})", true},
  };
  for (const Case& c : cases) {
    // Puts an active message in place first, so that a rejected document causes a visible change
    // from active to inactive. The 33 this posts is cleared before the document under test is
    // answered.
    answer(R"({"localizedMessages":{"en":"reset"}})");
    events.clear();
    answer(c.document);
    EXPECT_EQ(manager->isActive(), c.active) << c.name;
    EXPECT_EQ(message("en") == "down", c.active) << c.name;
    // Every case followed an active message: inactive posts 34.
    EXPECT_EQ(events, c.active ? std::vector<int>{} : std::vector<int>{34}) << c.name;
    // A 404 removes the message, so the next case starts without one.
    answer("", 404);
  }
}

TEST_F(EmergencyTest, TextsFallBackToEnglishAndAreCutToTheBuffer) {
  int32_t status = 0;
  // Only the status matters here; the returned text is empty because 6 is neither 0 nor 5.
  message("en", 64, &status);
  EXPECT_EQ(status, 6) << "no message";
  answer(R"({"localizedMessages":{"en":"The servers are down.","fr":7,"es":"Caidos"}})");
  // Going from no message to an active one posts 33 once.
  EXPECT_EQ(events, std::vector<int>{33});
  EXPECT_EQ(message("de"), "The servers are down.") << "de falls back to en";
  EXPECT_EQ(message("fr"), "The servers are down.") << "a text that is no text is not kept";
  EXPECT_EQ(message("es"), "Caidos");
  answer(R"({"localizedMessages":{"en":"twenty characters!!!"}})");
  // Ten bytes hold nine characters and the terminator, hence "twenty ch". The size comes back as
  // 21, which is the 20 characters of the whole text plus the terminator.
  char buffer[10];
  uint32_t size = sizeof(buffer);
  EXPECT_EQ(manager->getMessage("en", buffer, &size), 5);
  EXPECT_EQ(size, 21u);
  EXPECT_STREQ(buffer, "twenty ch");
  // The size reported by the cut call is exactly enough for a second call. A null language reads
  // the English text.
  size = 21;
  char whole[21];
  EXPECT_EQ(manager->getMessage(nullptr, whole, &size), 0);
  EXPECT_STREQ(whole, "twenty characters!!!");
}

// Each answer replaces the plan, and _nextCheck is the earliest moment at which something can
// change: the start, the end or the regular refresh. Zero means that no check is planned.
TEST_F(EmergencyTest, ChecksArePlannedFromTheWindowAndTheMinimumGap) {
  // A start an hour ahead: inactive, the check planned at the start.
  answer(R"({"localizedMessages":{"en":"soon"},"startTime":)" + std::to_string(kNow + 3600) + "}");
  EXPECT_FALSE(manager->isActive());
  // The message was not active before either, so this answer posts nothing; the event list checked
  // further down begins with the 33 of the next answer.
  EXPECT_EQ(manager->_nextCheck, kNow + 3600);
  // Active with an end in 400 s: the end comes before the 600 s refresh.
  answer(R"({"localizedMessages":{"en":"now"},"endTime":)" + std::to_string(kNow + 400) + "}");
  EXPECT_TRUE(manager->isActive());
  EXPECT_EQ(manager->_nextCheck, kNow + 400);
  // Active without an end: every 600 s.
  answer(R"({"localizedMessages":{"en":"now"}})");
  EXPECT_EQ(manager->_nextCheck, kNow + 600);
  // The end passes: at the next fetch the message is inactive (34) and no
  // check is planned.
  wall.seconds = kNow + 700;
  answer(R"({"localizedMessages":{"en":"now"},"endTime":)" + std::to_string(kNow + 650) + "}");
  // Four answers give only two events: 33 when the message became active and 34 when it expired.
  // Replacing one active message by another posts nothing.
  EXPECT_EQ(events, (std::vector<int>{33, 34}));
  EXPECT_EQ(manager->_nextCheck, 0u);
  // Failures other than 404 keep the message as it is.
  answer(R"({"localizedMessages":{"en":"again"}})");
  // A server error says nothing about the message, so both the active state and the text must
  // survive it.
  answer("", 500);
  EXPECT_TRUE(manager->isActive());
  EXPECT_EQ(message("en"), "again");
}

TEST_F(EmergencyTest, FetchesComeFromTheServerAtMostEveryFiveMinutes) {
  httptest::TestHttpsServer https;
  httptest::SocialServices social;
  social.attach(https);
  // Makes the client accept the certificate of the local server; the path is process-wide and is
  // set back at the end of the test.
  setCaBundlePath(https.authorityPath().c_str());
  lfServerSettings settings;
  settings.emergencyAddress = social.emergencyAddress();
  // The settings must be in place before buildServerPaths() is called, so that the paths are built
  // with the local server's address.
  setServerSettings(settings);
  buildServerPaths();
  {
    // The document is shared with the server side, so it is written under the mutex. The inner
    // scope releases the lock before the update loop runs and the server has to answer.
    std::lock_guard<std::mutex> lock(social.mutex);
    social.emergencyDocument = R"({"platforms":["all"],"localizedMessages":{"en":"Maintenance tonight"}})";
  }
  // Counts by target, so other requests to the same server do not disturb the result.
  auto fetches = [&] {
    size_t n = 0;
    for (const auto& r : https.requests()) n += r.target.find("/emergency/message.php") != std::string::npos;
    return n;
  };
  // Drives the client by hand until the condition holds. The 20 s limit runs on the real steady
  // clock, while _clock moves 1 ms a turn and the wall clock stands still, which keeps the
  // _nextCheck values exact. The final done() also accepts a condition met on the last turn.
  auto runUntil = [&](const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      context->update();
      manager->update();  // the layer's update calls it
      _clock.advanceMicroseconds(1000);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  };
  postLoamfastEvent(1, nullptr, 5);  // connected to every lobby
  // Waits for the end of the fetch as well as for the message, since a pending fetch would change
  // how the next triggers are handled.
  ASSERT_TRUE(runUntil([&] { return manager->isActive() && !manager->_fetchPending; }));
  context->getDispatcher().flush();
  EXPECT_EQ(events.back(), 33);
  EXPECT_EQ(fetches(), 1u);
  EXPECT_EQ(https.requests().back().method, "GET");
  // Two triggers within 300 s: one check at completion + 300.
  wall.seconds = kNow + 10;
  postLoamfastEvent(3, nullptr, 5);
  context->update();
  wall.seconds = kNow + 20;
  postLoamfastEvent(21, nullptr, 5);
  context->update();
  EXPECT_EQ(manager->_nextCheck, kNow + 300);
  EXPECT_EQ(fetches(), 1u);
  // Past the check: the update fetches; the message went (404).
  {
    std::lock_guard<std::mutex> lock(social.mutex);
    social.emergencyDocument.clear();
  }
  // One second past the planned check, so the manager's own update starts the second fetch without
  // a new trigger.
  wall.seconds = kNow + 301;
  // The server counts a request before the client has handled its response, so the count alone
  // would not be enough to wait for.
  ASSERT_TRUE(runUntil([&] { return fetches() == 2 && !manager->_fetchPending; }));
  context->getDispatcher().flush();
  EXPECT_FALSE(manager->isActive());
  EXPECT_EQ(events.back(), 34);
  EXPECT_EQ(manager->_nextCheck, 0u);
  // Switched off: no fetch.
  manager->_enabled = false;
  // Far beyond 300 s after the last fetch, so the gap cannot be what holds this request back; only
  // the switch can.
  wall.seconds = kNow + 2000;
  manager->requestFetch();
  EXPECT_FALSE(manager->_fetchPending);
  setCaBundlePath("/etc/ssl/certs/ca-certificates.crt");
}

// ---- notifications ---------------------------------------------------------------

namespace {

// Runs the notification code in a fixed UTC calendar and reads back what it scheduled from the
// shared application object. The time zone and that object outlive a test, so both are restored or
// emptied afterwards.
class NotificationsTest : public OnlineTest {
 protected:
  void SetUp() override {
    OnlineTest::SetUp();
    const char* zone = std::getenv("TZ");
    // The value is copied because the pointer from getenv may become invalid once setenv changes
    // the variable. hadZone separates an unset variable from an empty one, which TearDown restores
    // differently.
    if (zone) savedZone = zone;
    hadZone = zone != nullptr;
    setenv("TZ", "UTC", 1);
    // Makes the C library take up the changed TZ; without it local-time conversions could still
    // use the old zone.
    tzset();
    lfWallClock::set(&wall);
    application().cancelAllLocalNotifications();
    // A record that passes every check, 5 June 2031 at 09:30; tests change only the fields they
    // are about.
    record.day = 5;
    record.month = 6;
    record.year = 2031;
    record.hour = 9;
    record.minute = 30;
    record.alertBody = "Your crops are ready";
  }
  void TearDown() override {
    application().cancelAllLocalNotifications();
    lfWallClock::set(nullptr);
    if (hadZone) setenv("TZ", savedZone.c_str(), 1); else unsetenv("TZ");
    tzset();
    OnlineTest::TearDown();
  }
  static PlatformShell::Application& application() { return PlatformShell::Application::shared(); }
  const std::vector<PlatformShell::LocalNotification>& scheduled() const {
    return application().scheduledLocalNotifications();
  }
  SecondsWallClock wall;
  lfNotifications notifications;
  lfLocalNotificationSettings record;
  std::string savedZone;
  bool hadZone = false;
};

}  // namespace

TEST_F(NotificationsTest, TheDateIsCheckedAndTheCalendarMakesIt) {
  sdktest::LogCapture log("warn");
  // Day 31 of month 2 passes: the calendar rolls it into March.
  record.day = 31;
  record.month = 2;
  EXPECT_EQ(notifications.scheduleLocalNotification(&record, nullptr, 0), 0);
  ASSERT_EQ(scheduled().size(), 1u);
  EXPECT_EQ(scheduled()[0].month, 3);
  EXPECT_EQ(scheduled()[0].day, 3);
  EXPECT_EQ(scheduled()[0].fireDate, 1930296600);  // 2031-03-03 09:30 UTC
  EXPECT_EQ(scheduled()[0].timeZone, "UTC");
  EXPECT_EQ(scheduled()[0].soundName, "default");
  EXPECT_EQ(log.count("Date is set incorrectly"), 0);
  // Month 0 or day 0: refused with the log, nothing scheduled.
  struct Bad {
    int day, month, year, hour;
  };
  // Each row puts one field out of range: month 0, day 0, day 32, month 13, year 0 and hour -1.
  // The call still returns 0 for them, so a refusal shows only in the log and in the unchanged
  // number of scheduled notifications.
  for (Bad bad : {Bad{5, 0, 2031, 9}, Bad{0, 6, 2031, 9}, Bad{32, 6, 2031, 9}, Bad{5, 13, 2031, 9},
                  Bad{5, 6, 0, 9}, Bad{5, 6, 2031, -1}}) {
    lfLocalNotificationSettings wrong = record;
    wrong.day = bad.day;
    wrong.month = bad.month;
    wrong.year = bad.year;
    wrong.hour = bad.hour;
    EXPECT_EQ(notifications.scheduleLocalNotification(&wrong, nullptr, 0), 0);
  }
  EXPECT_EQ(scheduled().size(), 1u);
  // The log writes the month before the day, so the first row, day 5 and month 0, reads 0/5/2031.
  EXPECT_EQ(log.count("lfScheduleLocalNotificationWithSettings: Date is set incorrectly - 9:30 0/5/2031"), 1);
  EXPECT_EQ(log.count("Date is set incorrectly"), 6);
  lfLocalNotificationSettings silent = record;
  // The record still holds day 31 of month 2, which passed above, so the missing text is the only
  // cause for refusal.
  silent.alertBody = nullptr;
  EXPECT_EQ(notifications.scheduleLocalNotification(&silent, nullptr, 0), 0);
  EXPECT_EQ(log.count("lfScheduleLocalNotificationWithSettings: alertBody equals nil"), 1);
  EXPECT_EQ(scheduled().size(), 1u);
}

TEST_F(NotificationsTest, RepeatsActionsAndUserInformation) {
  record.repeatUnit = LF_TIME_UNIT_DAY;
  record.hasAction = true;
  record.alertAction = "Harvest";
  record.soundName = "bell.caf";
  record.launchImage = "farm.png";
  record.badgeNumber = 3;
  // A flat list of keys and values. The count passed with it is in pairs, so 3 covers all six
  // strings; the pair with the null key is left out of the dictionary.
  const char* pairs[] = {"screen", "farm", "plot", "7", nullptr, "dropped"};
  EXPECT_EQ(notifications.scheduleLocalNotification(&record, pairs, 3), 0);
  record.repeatUnit = LF_TIME_UNIT_NONE;
  // alertAction keeps its text here, which shows that hasAction alone decides whether it is passed
  // on.
  record.hasAction = false;
  // With a count of 0 the pairs are not read, and the notification gets no user information at all
  // instead of an empty dictionary.
  EXPECT_EQ(notifications.scheduleLocalNotification(&record, pairs, 0), 0);
  ASSERT_EQ(scheduled().size(), 2u);
  const PlatformShell::LocalNotification& daily = scheduled()[0];
  EXPECT_EQ(daily.repeatInterval, 16) << "the day unit shifted left by one";
  EXPECT_FALSE(daily.repeatCalendar.empty());
  EXPECT_EQ(daily.alertAction.value_or(""), "Harvest");
  EXPECT_EQ(daily.soundName, "bell.caf");
  EXPECT_EQ(daily.launchImage.value_or(""), "farm.png");
  EXPECT_EQ(daily.badgeNumber, 3);
  ASSERT_TRUE(daily.userInfo.has_value());
  EXPECT_EQ(*daily.userInfo, (PlatformShell::Dictionary{{"screen", "farm"}, {"plot", "7"}}));
  const PlatformShell::LocalNotification& once = scheduled()[1];
  EXPECT_EQ(once.repeatInterval, 0);
  EXPECT_TRUE(once.repeatCalendar.empty());
  EXPECT_FALSE(once.alertAction.has_value()) << "no action: no action text";
  EXPECT_FALSE(once.userInfo.has_value());
  EXPECT_EQ(lfPlatformCalendarUnit(LF_TIME_UNIT_WEEK), 256);
  // 0x300 shifted left by one is 0x600, which has no bit among the low nine; the week unit's 256
  // is the highest of those nine.
  EXPECT_EQ(lfPlatformCalendarUnit(0x300), 0) << "within nine bits";
}

TEST_F(NotificationsTest, SwitchesAndTheRemoteRegistration) {
  // A null record is an error, 1, only while local notifications are on. The switch is tested
  // first, so once it is off the same call returns 0.
  EXPECT_EQ(notifications.scheduleLocalNotification(nullptr, nullptr, 0), 1);
  notifications._localEnabled = false;
  EXPECT_EQ(notifications.scheduleLocalNotification(&record, nullptr, 0), 0);
  EXPECT_EQ(notifications.scheduleLocalNotification(nullptr, nullptr, 0), 0);
  EXPECT_TRUE(scheduled().empty()) << "local notifications off";
  // The current date of the device calendar.
  wall.seconds = 1930296600;
  lfLocalNotificationSettings now{};
  notifications.getCurrentDate(&now);
  EXPECT_EQ(now.year, 2031);
  EXPECT_EQ(now.month, 3);
  EXPECT_EQ(now.day, 3);
  EXPECT_EQ(now.hour, 9);
  EXPECT_EQ(now.minute, 30);
  // Log-on: types 0 register nothing and log nothing; types 4 register.
  sdktest::LogCapture log("info");
  lfLoamfastEvent connected;
  connected._code = 1;
  // The counter belongs to the shared application and may already be above zero, so the checks
  // compare with this starting value.
  const int before = application().remoteRegistrations();
  notifications._typeMask = 0;
  notifications.handleEvent(&connected);
  EXPECT_EQ(application().remoteRegistrations(), before);
  EXPECT_EQ(log.count("Calling registerForRemoteNotificationTypes"), 0);
  // 0x14 is binary 10100; keeping the low four bits leaves 4, and the higher bit is dropped.
  notifications._typeMask = 0x14;
  notifications.handleEvent(&connected);
  EXPECT_EQ(application().remoteRegistrations(), before + 1);
  EXPECT_EQ(application().remoteNotificationTypes(), 4) << "the low four bits";
  EXPECT_EQ(log.count("Calling registerForRemoteNotificationTypes\n"), 1);
  // The type mask is still nonzero, so the unchanged count is due to this switch alone.
  notifications._remoteEnabled = false;
  notifications.handleEvent(&connected);
  EXPECT_EQ(application().remoteRegistrations(), before + 1);
}

// ---- challenges ------------------------------------------------------------------

namespace {

// The resource reader is a plain function without a user pointer, so it reaches the current
// fixture's maps through these two globals. They are valid only between SetUp and TearDown.
std::map<std::string, std::string>* gResources = nullptr;
std::vector<std::string>* gAsked = nullptr;

// Stands in for the user resources: 6 for an unknown key, 5 with the needed size when the buffer
// is too small, 0 when the text was copied.
int32_t readResource(const char* key, char* buffer, uint32_t* size) {
  // Noted before the lookup, so missing keys and repeated reads show up in the list too.
  gAsked->push_back(key);
  auto found = gResources->find(key);
  if (found == gResources->end()) return 6;
  // The size includes the terminator, which the copy below also takes from c_str().
  const uint32_t needed = uint32_t(found->second.size() + 1);
  if (*size < needed) {
    *size = needed;
    return 5;
  }
  std::memcpy(buffer, found->second.c_str(), needed);
  return 0;
}

// Builds a definition whose numbers are all JSON strings, as the loader requires. Start date and
// leaderboard follow from n: 7 gives "1007" and "7".
std::string definition(int n, bool withResets = true) {
  std::string text = R"({"startdate":")" + std::to_string(1000 + n) + R"(","activeduration":"3600",)" +
                     R"("inactiveduration":"60","invalidduration":"0","leaderboardid":")" + std::to_string(n) + "\"";
  if (withResets) text += R"(,"numresets":"12abc")";
  return text + "}";
}

class ChallengesTest : public OnlineTest {
 protected:
  void SetUp() override {
    OnlineTest::SetUp();
    gResources = &resources;
    gAsked = &asked;
    lfChallengeManager::setResourceReader(&readResource);
    manager = lfChallengeManager::create();
  }
  // The manager goes first and the reader next, because readResource uses the globals without
  // testing them for null.
  void TearDown() override {
    lfChallengeManager::destroy();
    lfChallengeManager::setResourceReader(nullptr);
    gResources = nullptr;
    gAsked = nullptr;
    OnlineTest::TearDown();
  }
  // Sends the event with code 5, on which the manager loads its list. The asked keys are cleared
  // first, so they describe this load only.
  void downloaded() {
    asked.clear();
    lfLoamfastEvent event;
    event._code = 5;
    manager->handleEvent(&event);
  }
  std::map<std::string, std::string> resources;
  std::vector<std::string> asked;
  lfChallengeManager* manager = nullptr;
};

}  // namespace

TEST_F(ChallengesTest, TheUnbrokenRunFromChallengeZeroIsLoaded) {
  EXPECT_FALSE(manager->isLoaded());
  resources = {{"challenge0", definition(0)}, {"challenge2", definition(2)}};
  downloaded();
  EXPECT_TRUE(manager->isLoaded());
  ASSERT_EQ(manager->getCount(), 1u) << "a gap ends the list";
  const lfChallengeDefinition* first = manager->getDefinition(0);
  EXPECT_EQ(first->startDate, 1000);
  EXPECT_EQ(first->activeDuration, 3600);
  EXPECT_EQ(first->numResets, 12) << "12abc reads as 12";
  EXPECT_NE(first->source, nullptr);
  // The miss on challenge1 ends the search, so challenge2 is not even requested although it
  // exists.
  EXPECT_EQ(asked, (std::vector<std::string>{"challenge0", "challenge1"}));
  // A missing "numresets" stops the run there.
  resources = {{"challenge0", definition(0)}, {"challenge1", definition(1, false)}, {"challenge2", definition(2)}};
  downloaded();
  EXPECT_EQ(manager->getCount(), 1u);
  // An index at or beyond the count gives null.
  EXPECT_EQ(manager->getDefinition(1), nullptr);
  // Text that is not JSON, a member that is no text, a long text read again.
  resources = {{"challenge0", definition(0) + std::string(2000, ' ')},
               {"challenge1", R"({"startdate":5,"activeduration":"1","inactiveduration":"1",)"
                              R"("invalidduration":"1","numresets":"1","leaderboardid":"1"})"}};
  downloaded();
  EXPECT_EQ(manager->getCount(), 1u) << "the long one is read with its size";
  // The 2000 trailing spaces keep the JSON valid but overflow the first buffer, so challenge0 is
  // asked twice: once to learn the size and once to read. challenge1 then ends the run because its
  // startdate is a number, not a text.
  EXPECT_EQ(asked, (std::vector<std::string>{"challenge0", "challenge0", "challenge1"}));
  resources = {{"challenge0", "{\"startdate\":"}};
  downloaded();
  // A load that finds nothing usable replaces the earlier list with an empty one.
  EXPECT_EQ(manager->getCount(), 0u);
}

TEST_F(ChallengesTest, AHundredAreHeldAndTheHundredAndFirstIsNeverAsked) {
  // Fills 101 keys, 0 to 100, one more than the manager holds.
  for (int n = 0; n <= 100; ++n) resources["challenge" + std::to_string(n)] = definition(n);
  downloaded();
  ASSERT_EQ(manager->getCount(), 100u);
  EXPECT_EQ(manager->getDefinition(99)->leaderboardId, 99);
  EXPECT_EQ(manager->getDefinition(99)->index, 99u);
  // One request per entry: these short texts fit the first buffer, and challenge100 is not
  // requested.
  EXPECT_EQ(asked.size(), 100u);
  EXPECT_EQ(asked.back(), "challenge99");
}

TEST(ChallengeNumbers, ReadLikeADecimalScan) {
  struct Case {
    const char* text;
    int32_t value;
  };
  // Leading blanks and one sign are accepted, reading stops at the first character that is no
  // digit, and no digits at all give 0. Values past the 32-bit range are held at its limits:
  // 2147483648 is one too many and becomes INT32_MAX, while -2147483648 is INT32_MIN itself.
  for (Case c : {Case{"12abc", 12}, Case{"-7", -7}, Case{"+3", 3}, Case{" 42", 42}, Case{"abc", 0}, Case{"", 0},
                 Case{"-", 0}, Case{"99999999999", INT32_MAX}, Case{"-99999999999", INT32_MIN},
                 Case{"2147483648", INT32_MAX}, Case{"-2147483648", INT32_MIN}}) {
    EXPECT_EQ(lfChallengeNumber(c.text), c.value) << c.text;
  }
}
