// The log-on reward, make-good rewards, mail and friend reconciliation
// through the layer's front, on loopback: the lobby stand-ins keep the key
// archive, the mailbox and the friends; the HTTPS stand-in answers the
// account scripts, the social services and the Graph friend pages.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "online/content/friend_reconciliation.h"
#include "online/content/friends.h"
#include "online/content/rewards.h"
#include "online/content/social.h"
#include "online/content/web.h"
#include "online/content/website_interaction.h"
#include "online/services/config/online_config.h"
#include "online/services/config/title_config.h"
#include "online/services/network/credentials.h"
#include "online/services/front/flat_interface.h"
#include "online/services/front/front.h"
#include "online/services/network/lsg_manager.h"
#include "online/services/network/network_context.h"
#include "online/services/network/player_monitor.h"
#include "online/services/platform/lf_identity.h"
#include "online/services/tasks/lobby_tasks.h"
#include "online/testing/account_scripts.h"
#include "online/testing/lobby_services.h"
#include "online/testing/social_services.h"
#include "online/testing/test_https_server.h"
#include "online/testing/test_lobby_server.h"
#include "online/testing/tier_lobby.h"
#include "platform/directories/directories.h"
#include "platform/gamekit/game_kit.h"
#include "platform/keychain/secret_store.h"
#include "platform/shell/application.h"
#include "platform/shell/device_identifiers.h"
#include "platform/web/cookie_storage.h"
#include "platform/web/web_view.h"
#include "tests/online/services/online_test_support.h"

using namespace loamfast;

namespace {

constexpr uint64_t kPlayer = 4242;
// Equals the loamfastId that titleWith writes: the first log-on flag is kept in the player's
// archive under the title's id.
constexpr uint16_t kTitleKey = 12;

struct AnalyticsCalls {
  std::vector<std::string> calls;
};
// The analytics functions carry no context argument, so they reach the current fixture's record
// through this pointer. SetUp points it at the fixture and TearDown clears it.
AnalyticsCalls* gAnalytics = nullptr;
// Flattens a call into one string that a test can compare whole: a single pair a and 1 becomes
// "user a=1". The order of the pairs is kept.
int32_t recordUserInformation(const char* const (*pairs)[2], uint32_t count) {
  std::string call = "user";
  for (uint32_t i = 0; i < count; ++i) call += std::string(" ") + pairs[i][0] + "=" + pairs[i][1];
  if (gAnalytics) gAnalytics->calls.push_back(call);
  return 0;
}
// Works like the function above, with the event's name first and " timed" after it if the flag is
// not zero. An expected string without that word therefore also checks the flag.
int32_t recordEvent(const char* name, const char* const (*pairs)[2], uint32_t count, int32_t timed) {
  std::string call = std::string("event ") + name + (timed ? " timed" : "");
  for (uint32_t i = 0; i < count; ++i) call += std::string(" ") + pairs[i][0] + "=" + pairs[i][1];
  if (gAnalytics) gAnalytics->calls.push_back(call);
  return 0;
}
// Its address is handed to lfRewards, so it lives at namespace scope and outlasts each fixture.
const lfRewards::Analytics kRecordingAnalytics{&recordUserInformation, &recordEvent};

class OnlineSocialTest : public ::testing::Test {
 protected:
  void SetUp() override {
    nhCore::init(true);
    PlatformDirectories::Directories::setBaseOverride(scratch.path().c_str());
    PlatformKeychain::SecretStore::setFolderOverride((scratch.path() + "/keychain").c_str());
    static constexpr uint8_t kId[16] = {4, 2, 4, 2, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    PlatformShell::DeviceIdentifiers::setOverride(PlatformShell::DeviceIdentifiers::VENDOR, 0, kId);
    gAnalytics = &analytics;
    lfRewards::setAnalytics(&kRecordingAnalytics);
    // Log-ons are answered with this id, so the archive keys and friend lists that tests file
    // under kPlayer belong to the player who is online.
    authServer.authReply.userId = kPlayer;
    services.attach(lobbyServer);
    scripts.attach(https, authServer);
    social.attach(https);
    setCaBundlePath(https.authorityPath().c_str());
    PlatformWeb::WebView::setCertificateAuthority(https.authorityPath());
    // The pages' cookie jar is the process's: no test inherits a log-on.
    PlatformWeb::HTTPCookieStorage::shared().clear();
    lfServerSettings settings;
    settings.domains[0] = "127.0.0.1:" + std::to_string(https.port());
    settings.emergencyAddress = social.emergencyAddress();
    setServerSettings(settings);
    lfSetGraphApiBase(social.graphBase().c_str());
    lfPrimaryLobbySettings lobby;
    lobby.authHosts[0] = "127.0.0.2";
    lobby.lobbyHosts[0] = "127.0.0.1";
    lobby.port = lobbyServer.port();
    setPrimaryLobbySettings(lobby);
    lfGetDefaultInitParameters(&parameters);
    std::strcpy(parameters.titleName, "sample");
    std::strcpy(parameters.appVersion, "1.0");
    // In spite of the field's name this is plain text; it comes back as the value of the
    // FirstLogOnReward cookie.
    std::strcpy(parameters.logonRewardUrl, "a crate of gold");
  }
  void TearDown() override {
    // The layer goes first, while its servers still answer. The check is needed because some tests
    // end with their own shutDown.
    if (lfIsStarted()) shutDown();
    lfSetGraphApiBase("https://graph.social.loamfast.invalid/");
    setPrimaryLobbySettings(lfPrimaryLobbySettings{});
    setServerSettings(lfServerSettings{});
    setCaBundlePath("/etc/ssl/certs/ca-certificates.crt");
    lfRewards::setAnalytics(nullptr);
    gAnalytics = nullptr;
    PlatformGameKit::GameKitService::shared().reset();
    PlatformWeb::HTTPCookieStorage::shared().clear();
    PlatformShell::DeviceIdentifiers::clearOverrides();
    PlatformKeychain::SecretStore::setFolderOverride(nullptr);
    PlatformDirectories::Directories::setBaseOverride(nullptr);
    nhCore::init(true);
    nhCore::quit();
    EXPECT_EQ(nhMallocMemory::getTotalBytes(), 0u) << "blocks left at the end of the test";
  }
  // Replaces the title's configuration file. The argument is placed inside the platform element;
  // an empty string gives a title without further lobbies. To take effect at the log-on it is
  // called before startLayer.
  void titleWith(const std::string& lobbies) {
    services.publisherFiles["sample.xml"] =
        "<config version=\"1\" loamfastId=\"12\"><platform ios=\"true\">" + lobbies + "</platform></config>";
  }
  // Supplies the plain configuration if the test has published no file. The callback is added
  // after lfInitialize, through the network context's dispatcher; inside the class recordEvent
  // means the static method below, not the analytics function of the same name.
  void startLayer() {
    if (services.publisherFiles.empty()) titleWith("");
    ASSERT_EQ(lfInitialize(&parameters), 0);
    registration = lfNetworkContext::get()->getDispatcher().addCallback(&recordEvent, this);
  }
  // Takes the callback off while the network context still exists, then shuts down. Clearing the
  // registration keeps a later call from removing it twice.
  void shutDown() {
    if (registration) lfNetworkContext::get()->getDispatcher().removeCallback(registration);
    registration = nullptr;
    EXPECT_EQ(lfShutdown(), 0);
  }
  // The type is checked before the cast, since other kinds of event pass through the same
  // dispatcher. Codes are appended in order of delivery, which tests rely on when they compare
  // positions.
  static void recordEvent(lfNetworkEvent* event, void* self) {
    if (event->_type == LF_EVENT_LOAMFAST) {
      static_cast<OnlineSocialTest*>(self)->events.push_back(static_cast<lfLoamfastEvent*>(event)->_code);
    }
  }
  // One step of everything that the test thread drives itself. The title lobby is optional, and
  // the short sleep gives other threads time to run.
  void round() {
    lfUpdate();
    lobbyServer.pump();
    authServer.pump();
    if (title) title->pump();
    PlatformShell::Application::shared().runLoop().pump();
    std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
  // Returns without a single round if the condition already holds. It is tested ahead of the
  // deadline, so success in the last round is not lost.
  bool runUntil(const std::function<bool()>& done, int seconds = 20) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      round();
    }
    return true;
  }
  // A few more rounds, for what must not happen.
  void settle(int rounds = 300) {
    // With 300 microseconds of sleep in each, the default 300 rounds take at least 90
    // milliseconds.
    for (int i = 0; i < rounds; ++i) round();
  }
  // The status, and the events posted on the way delivered.
  bool online(lfUserConnectionStatus status) {
    const bool reached = runUntil([&] { return lfGetUserConnectionStatus() == status; });
    settle(10);
    return reached;
  }
  size_t count(int code) const { return size_t(std::count(events.begin(), events.end(), code)); }
  size_t lobbyRequests(const lobbytest::LobbyServices& s, uint8_t service, uint8_t task) const {
    size_t n = 0;
    for (const auto& r : s.handled) n += r.service == service && r.task == task;
    return n;
  }
  // Matches by substring and returns the requests in the order they were recorded, so index 0 is
  // the earliest.
  std::vector<httptest::RecordedRequest> httpsRequests(const char* path) {
    std::vector<httptest::RecordedRequest> out;
    for (const auto& r : https.requests()) {
      if (r.target.find(path) != std::string::npos) out.push_back(r);
    }
    return out;
  }

  ScratchDirectory scratch;
  lobbytest::TestServer lobbyServer{lobbytest::TestServer::Mode::Lobby};
  // Takes the lobby server's port in its initializer, so it must stay declared after lobbyServer.
  lobbytest::TestServer authServer{lobbytest::TestServer::Mode::Auth, 0x7F000002u, lobbyServer.port()};
  lobbytest::LobbyServices services;
  // Null unless a test creates it, which is why round checks it first.
  std::unique_ptr<lobbytest::TierLobby> title;
  httptest::TestHttpsServer https;
  httptest::AccountScripts scripts;
  httptest::SocialServices social;
  lfInitParameters parameters;
  lfEventCallbackRegistration* registration = nullptr;
  std::vector<int> events;
  AnalyticsCalls analytics;
};

}  // namespace

// ---- log-on rewards ----------------------------------------------------------------

TEST_F(OnlineSocialTest, TheFirstLogOnIsRewardedOnceAndTheNextReadsTheFlag) {
  startLayer();
  bool due = false;
  EXPECT_EQ(lfGetFirstLogOnState(&due), 2) << "nothing read yet";
  EXPECT_EQ(lfGetFirstLogOnState(nullptr), 3);
  // Anonymous, the flag never written: rewarded, and left at status 3;
  // without account credentials no analytics.
  ASSERT_TRUE(online(LF_LOGGED_IN_ANONYMOUSLY_ONLINE));
  EXPECT_EQ(lfGetFirstLogOnState(&due), 0);
  EXPECT_TRUE(due);
  EXPECT_EQ(count(24), 1u);
  EXPECT_EQ(count(2), 1u);
  EXPECT_EQ(getWebsiteInteractionService()->getCookie("FirstLogOnReward"), "a crate of gold");
  EXPECT_TRUE(analytics.calls.empty());
  EXPECT_EQ((services.keyArchive[{kPlayer, kTitleKey}]), 1) << "written under the title's id";
  // The event 2 comes only once the flag was read and written: the status
  // change (22) follows it.
  const auto rewarded = std::find(events.begin(), events.end(), 24);
  // Compares positions in the delivery order. Both codes were counted once above, so neither
  // search runs to the end of the vector.
  EXPECT_LT(rewarded - events.begin(), std::find(events.begin(), events.end(), 2) - events.begin());

  // A registered log-on of a player whose flag is 0 again: the cookie,
  // event 24 and both analytics calls exactly once, then status 4.
  services.keyArchive[{kPlayer, kTitleKey}] = 0;
  // Cleared so that the counts below cover the registered log-on alone.
  events.clear();
  ASSERT_EQ(lfLogOn("anna", "secret-password"), 0);
  ASSERT_TRUE(online(LF_LOGGED_IN_REGISTERED_ONLINE));
  settle(50);
  EXPECT_EQ(count(24), 1u);
  ASSERT_EQ(analytics.calls.size(), 2u);
  const lfYrTokenCredentials* credentials = getPlayerMonitorService()->getTokenCredentials(0);
  ASSERT_NE(credentials, nullptr);
  const std::string path = credentials->_loginPath.getBuffer();
  // The user information is recorded before the event. The path is read from the credentials, so
  // the test does not depend on its wording.
  EXPECT_EQ(analytics.calls[0], "user Loamfast.RegisteredLogin=1 Loamfast.RegisteredLoginPath=" + path);
  EXPECT_EQ(analytics.calls[1], "event Loamfast.RegisteredLogin Loamfast.RegisteredLogin=1 "
                                "Loamfast.RegisteredLoginPath=" + path);
  EXPECT_EQ(lfGetFirstLogOnState(&due), 0);
  EXPECT_TRUE(due);

  // The next log-on reads 1 and grants nothing.
  events.clear();
  analytics.calls.clear();
  // Posting event 1 by hand starts the flag check again without a new log-on. The flag was written
  // as 1 by the reward above, so event 2 still reports the end but 24 stays away.
  postLoamfastEvent(1, nullptr, kPlayer);
  settle();
  EXPECT_EQ(count(24), 0u);
  EXPECT_EQ(count(2), 1u);
  EXPECT_TRUE(analytics.calls.empty());
  EXPECT_EQ(lfGetFirstLogOnState(&due), 0);
  EXPECT_FALSE(due);

  // Lost connections: unknown again.
  postLoamfastEvent(3, nullptr, kPlayer);
  settle(5);
  EXPECT_EQ(lfGetFirstLogOnState(&due), 2);
}

// Covers a read that is answered after the rewards object was deinitialized: the answer must
// neither post an event nor write a flag nor bring back a known state.
TEST_F(OnlineSocialTest, ACompletionAfterDeinitializeOnlyFreesItsEntry) {
  startLayer();
  ASSERT_TRUE(online(LF_LOGGED_IN_ANONYMOUSLY_ONLINE));
  lfRewards* rewards = lfRewards::getInstance();
  ASSERT_NE(rewards, nullptr);
  // The log-on has already read the flag, so the wait below looks for a read beyond this number.
  const size_t reads = lobbyRequests(services, 15, 2);
  events.clear();
  postLoamfastEvent(1, nullptr, kPlayer);
  // The lobby server is not stepped here, so the answer cannot arrive before deinitialize is
  // called.
  lfUpdate();  // the read is queued
  rewards->deinitialize();
  ASSERT_TRUE(runUntil([&] { return lobbyRequests(services, 15, 2) > reads; }));
  settle();
  EXPECT_EQ(count(2), 0u) << "the read's completion finishes nothing";
  // The one write is the log-on's own, from when it found the flag unset.
  EXPECT_EQ(lobbyRequests(services, 15, 1), 1u) << "no second write";
  bool due = false;
  EXPECT_EQ(rewards->getFirstLogOnState(kPlayer, &due), 2);
  EXPECT_EQ(lfGetUserConnectionStatus(), LF_LOGGED_IN_ANONYMOUSLY_ONLINE);
  // Undoes the deinitialize above before TearDown shuts the layer down.
  rewards->initialize();
}

// Uses lfRewards alone, without starting the layer, so create and destroy are called by the test
// and destroy comes before the core quits.
TEST(OnlineRewards, TheRewardTextIsCutAndTheKeyFollowsTheTitleConfiguration) {
  nhCore::init(true);
  {
    lfRewards* rewards = lfRewards::create();
    EXPECT_STREQ(rewards->getRewardText(), "") << "empty by default";
    rewards->setRewardText(std::string(300, 'r').c_str());
    EXPECT_EQ(std::strlen(rewards->getRewardText()), 255u);
    rewards->setRewardText(nullptr);
    EXPECT_EQ(std::strlen(rewards->getRewardText()), 255u) << "a null text leaves the earlier one";
    rewards->setRewardText("short");
    EXPECT_STREQ(rewards->getRewardText(), "short");
    EXPECT_EQ(rewards->getKeyNumber(), 0u) << "key 0 before the title configuration";
    lfTitleConfig config;
    // A value above 255 would show a key number cut to one byte: 0x1234 would then read 0x34.
    config._loamfastId = 0x1234;
    lfNetworkEventGeneric finished;
    finished._code = 2;
    // The event only points at the configuration. That is enough here because handleEvent is
    // called directly while config is still in scope.
    finished._data = &config;
    rewards->handleEvent(&finished);
    EXPECT_EQ(rewards->getKeyNumber(), 0x1234u);
    lfRewards::destroy();
  }
  nhCore::quit();
}

// ---- make-good rewards ---------------------------------------------------------------

TEST_F(OnlineSocialTest, AMakeGoodRewardIsReadyOnceAndClearedOnce) {
  // Built before the configuration, which needs its lsgElement, and before startLayer, so the
  // log-on finds the lobby listening.
  title = std::make_unique<lobbytest::TierLobby>(authServer);
  ASSERT_TRUE(title->listening());
  titleWith(title->lsgElement(19001, "title"));
  title->services.publisherFiles["parameters.xml"] = R"(<config version="4"><platform ios="true"/></config>)";
  // Type 2, value 0 and a time: ready, with value 0.
  title->services.keyArchive[{kPlayer, 1}] = 2;
  // Keys 1, 2 and 3 hold type, value and time. A value of 0 does not cancel a reward; the type
  // decides, as the last part of the test shows.
  title->services.keyArchive[{kPlayer, 2}] = 0;
  // The upper half holds 7 so that a time taken from the wrong bits would show; the expected
  // result is 1700000000.
  title->services.keyArchive[{kPlayer, 3}] = (int64_t(7) << 32) | 1700000000;  // the low 32 bits count
  startLayer();
  // Filled with nines so that the zero expected in value later must have been written by the call.
  lfMakeGoodReward reward{9, 9, 9};
  EXPECT_EQ(lfGetMakeGoodReward(&reward), 3) << "no user yet";
  ASSERT_TRUE(online(LF_LOGGED_IN_ANONYMOUSLY_ONLINE));
  ASSERT_TRUE(runUntil([&] { return count(30) == 1; }));
  EXPECT_EQ(lfGetMakeGoodReward(&reward), 0);
  EXPECT_EQ(reward.type, 2);
  EXPECT_EQ(reward.value, 0);
  EXPECT_EQ(reward.timestamp, 1700000000u);

  const size_t writes = lobbyRequests(title->services, 15, 1);
  EXPECT_EQ(lfClearMakeGoodReward(), 0);
  // One more write request leaves keys 1 and 3 at zero, so the clearing is sent as a single
  // request.
  ASSERT_TRUE(runUntil([&] { return lobbyRequests(title->services, 15, 1) == writes + 1; }));
  EXPECT_EQ((title->services.keyArchive[{kPlayer, 1}]), 0);
  EXPECT_EQ((title->services.keyArchive[{kPlayer, 3}]), 0);
  EXPECT_EQ(lfGetMakeGoodReward(&reward), 0);
  EXPECT_EQ(reward.type, 0) << "none left: zeros";
  EXPECT_EQ(reward.timestamp, 0u);
  EXPECT_EQ(lfClearMakeGoodReward(), 0);
  settle(100);
  EXPECT_EQ(lobbyRequests(title->services, 15, 1), writes + 1) << "a second clear writes nothing";

  // Type 0 with a value: no reward at the next log-on.
  title->services.keyArchive[{kPlayer, 1}] = 0;
  title->services.keyArchive[{kPlayer, 2}] = 500;
  title->services.keyArchive[{kPlayer, 3}] = 1700000001;
  events.clear();
  const size_t reads = lobbyRequests(title->services, 15, 2);
  // Reads again directly instead of logging on a second time; the archive was refilled above with
  // type 0.
  lfMakeGoodRewardManager::getInstance()->readReward(kPlayer);
  // First waits until the read has reached the lobby, then gives further rounds, so the missing
  // event 30 means more than that nothing was read yet.
  ASSERT_TRUE(runUntil([&] { return lobbyRequests(title->services, 15, 2) > reads; }));
  settle(100);
  EXPECT_EQ(count(30), 0u);
  EXPECT_FALSE(lfMakeGoodRewardManager::getInstance()->hasReward(kPlayer));
  // User id 0 is refused with 3, by reading and by clearing alike.
  EXPECT_EQ(lfMakeGoodRewardManager::getInstance()->getReward(0, &reward), 3);
  EXPECT_EQ(lfMakeGoodRewardManager::getInstance()->clearReward(0), 3);
}

// ---- mail ---------------------------------------------------------------------------

TEST_F(OnlineSocialTest, MailIsSentWithItsOwnCopiesAndNeedsAUserToRead) {
  startLayer();
  lfMailRecord records[2] = {};
  // Starts at 7 so that the 0 expected after the later call shows that beginning the task resets
  // it.
  uint32_t found = 7;
  EXPECT_EQ(lfBeginGetMessages(0, records, &found, 2, 0, 0), -1) << "no user logged on";
  ASSERT_TRUE(online(LF_LOGGED_IN_ANONYMOUSLY_ONLINE));
  lfMailManager* mail = lfMailManager::getInstance();
  ASSERT_NE(mail, nullptr);
  auto* recipients = new uint64_t[3]{11, 12, 13};
  auto* bytes = new char[6]{'h', 'e', 'l', 'l', 'o', '!'};
  int16_t handle = mail->sendMail(0, kPlayer, lfOutgoingMail{bytes, 6}, recipients, 3);
  delete[] recipients;
  delete[] bytes;
  ASSERT_GE(handle, 0);
  ASSERT_EQ(lfStartTask(handle), 0);
  ASSERT_TRUE(runUntil([&] { return lfIsTaskComplete(handle); }));
  ASSERT_EQ(services.sentMails.size(), 1u);
  EXPECT_EQ(services.sentMails[0].recipients, (std::vector<uint64_t>{11, 12, 13}));
  EXPECT_EQ(std::string(services.sentMails[0].data.begin(), services.sentMails[0].data.end()), "hello!");
  EXPECT_EQ(lfEndTask(&handle), 0);
  EXPECT_EQ(mail->sendMail(1, kPlayer, lfOutgoingMail{"x", 1}, nullptr, 0), -1) << "no franchise lobby";

  // Reading: the count starts at 0 and the mailbox comes back.
  services.mails.push_back({77, "bob", 501, "see you", 3});
  char data[32] = {};
  // The record points at the test's own buffer, with its capacity beside it. The buffer has to
  // stay in place until the task has ended.
  records[0].data = data;
  records[0].dataCapacity = sizeof(data);
  handle = lfBeginGetMessages(0, records, &found, 1, 0, 0);
  ASSERT_GE(handle, 0);
  EXPECT_EQ(found, 0u);
  ASSERT_EQ(lfStartTask(handle), 0);
  ASSERT_TRUE(runUntil([&] { return lfIsTaskComplete(handle); }));
  EXPECT_EQ(found, 1u);
  EXPECT_EQ(records[0].mailId, 501u);
  EXPECT_EQ(lfEndTask(&handle), 0);
}

// ---- friend reconciliation ---------------------------------------------------------

namespace {

// Adds a friends service that keeps lists per user, and helpers to fill the sources and read back
// the outcome. The tests describe friends and answers first, call reconcile once per layer start,
// and then look at invitations and groups.
class ReconciliationTest : public OnlineSocialTest {
 protected:
  void SetUp() override {
    OnlineSocialTest::SetUp();
    services.perUserFriends = true;
    services.users[&lobbyServer] = kPlayer;
    services.userNames = {{kPlayer, "me"}};
  }
  // Puts a friend into the lobby's list before the log-on reads it. Group 0 means no group, 1 is
  // FACEBOOK and 3 is GAMECENTER.
  void friendOf(uint64_t id, uint8_t group) {
    services.friendLists[kPlayer].push_back({id, "f" + std::to_string(id), false, group});
  }
  // Facebook friends fb1..fbN, each with an account and an online id.
  void facebookFriends(uint32_t n, uint64_t firstId) {
    // The tables are shared with the code that answers HTTPS requests, so they are changed under
    // its mutex.
    std::lock_guard<std::mutex> lock(social.mutex);
    // Builds the chain that the lookup follows, from Facebook id to account to online id. For
    // facebookFriends(99, 100), fb1 leads through yr1 to 100 and fb99 through yr99 to 198.
    for (uint32_t i = 0; i < n; ++i) {
      const std::string fb = "fb" + std::to_string(i + 1);
      social.facebookFriends.push_back(fb);
      social.accountOfFacebook[fb] = "yr" + std::to_string(i + 1);
      social.onlineIdOfAccount["yr" + std::to_string(i + 1)] = firstId + i;
    }
  }
  // Logs on (registered), has the friend cache filled, reconciles and waits for the end.
  void reconcile(const char* token = "account-token") {
    startLayer();
    // Friends are a registered player's. The log-on's cookies are kept
    // between starts: a layer started again logs the player on from them.
    ASSERT_TRUE(runUntil([] {
      const lfUserConnectionStatus status = lfGetUserConnectionStatus();
      return status == LF_LOGGED_IN_ANONYMOUSLY_ONLINE || status == LF_LOGGED_IN_REGISTERED_ONLINE;
    })) << "status " << int(lfGetUserConnectionStatus());
    // A second start within a test may already be registered from the kept cookies, and then no
    // password log-on is made.
    if (lfGetUserConnectionStatus() == LF_LOGGED_IN_ANONYMOUSLY_ONLINE) {
      ASSERT_EQ(lfLogOn("anna", "secret-password"), 0);
    }
    ASSERT_TRUE(online(LF_LOGGED_IN_REGISTERED_ONLINE)) << "status " << int(lfGetUserConnectionStatus());
    manager = lfFriendsManager::getInstance();
    ASSERT_NE(manager, nullptr);
    // The log-on fills the cache of the player.
    ASSERT_TRUE(runUntil([&] {
      return manager->_cache._owner == kPlayer && manager->_cache._valid && !manager->_cache._updating;
    }));
    // A missing user is refused with 6, and the valid call that follows is still accepted.
    EXPECT_EQ(manager->reconcileFriends(nullptr, token), 6);
    ASSERT_EQ(manager->reconcileFriends("account-user", token), 0);
    lfReconciliationState& state = lfGetReconciliationState();
    // Started (the texts are kept), then both lookups end.
    ASSERT_TRUE(runUntil([&] {
      // The account text is emptied when the work starts. Without that condition the two flags,
      // still false before the start, would end the wait at once.
      return state.accountUserId.empty() && !state.reconcileRunning && !state.gameCenterPending;
    }));
    // Invitations, group changes and removals are sent to the lobby after the lookups, so they get
    // more rounds to arrive.
    settle();
  }
  // Lists the recipients in sending order, including invitations that a test placed there itself
  // beforehand.
  std::vector<uint64_t> invited() const {
    std::vector<uint64_t> out;
    for (const auto& invitation : services.invitations) {
      if (invitation.from == kPlayer) out.push_back(invitation.to);
    }
    return out;
  }
  uint8_t groupOf(uint64_t id) const {
    auto list = services.friendLists.find(kPlayer);
    if (list == services.friendLists.end()) return 0xFF;
    for (const auto& entry : list->second) {
      if (entry.userId == id) return entry.group;
    }
    return 0xFF;  // not a friend (any more)
  }
  // Set by reconcile after the log-on and null before it.
  lfFriendsManager* manager = nullptr;
};

}  // namespace

TEST_F(ReconciliationTest, APageOfFiftyFollowsNextAndFriendsAreInvitedGroupedAndRemoved) {
  // 50 friends on the first page (followed), 49 on the second (ends): 99
  // reconciled; 100 and 101 are friends without a group, 5000 a stale
  // FACEBOOK friend, 6000 a friend of no source (DIRECT), 7000 a
  // GAMECENTER friend the failed Game Center lookup protects.
  facebookFriends(99, 100);
  // The source holds ids 100 to 198, so these two friends are among the reconciled players and get
  // a group instead of an invitation.
  friendOf(100, 0);
  friendOf(101, 0);
  friendOf(5000, 1);
  friendOf(6000, 0);
  friendOf(7000, 3);
  // A fatal check inside reconcile returns from that helper alone; this wrapper also stops the
  // test.
  ASSERT_NO_FATAL_FAILURE(reconcile());
  const auto pages = httpsRequests("/graph/");
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_NE(pages[0].target.find("/graph/777/friends/?access_token=graph-token&limit=50"), std::string::npos);
  EXPECT_NE(pages[1].target.find("offset=50"), std::string::npos);
  // The account texts went as JSON built by escaping, the page unchanged.
  const auto account = httpsRequests("facebookAccount.php");
  ASSERT_EQ(account.size(), 1u);
  EXPECT_EQ(account[0].body, R"({"userId":"account-user","token":"account-token"})");
  EXPECT_EQ(account[0].header("Content-Type"), "application/json");
  const auto details = httpsRequests("facebookUserDetails.php");
  ASSERT_EQ(details.size(), 2u);
  EXPECT_NE(details[0].body.find("\"fb50\""), std::string::npos);
  const auto map = httpsRequests("lookupYrToNhIdMap.php");
  ASSERT_EQ(map.size(), 2u);
  // Searching backwards from position 0 tests for a prefix. The second request starts at yr51, so
  // the ids are looked up page by page, 50 at a time.
  EXPECT_EQ(map[1].body.rfind(R"({"YrAccountIDs":[{"YrId":"yr51"},)", 0), 0u);
  // Invited: the 97 reconciled players who are no friends, FACEBOOK marked.
  const std::vector<uint64_t> sent = invited();
  // 99 reconciled players less the friends 100 and 101 leave 97.
  EXPECT_EQ(sent.size(), 97u);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), 100), 0) << "a friend is grouped, never invited";
  ASSERT_FALSE(services.invitations.empty());
  EXPECT_TRUE(lfInviteData::markerEquals(
      reinterpret_cast<const uint8_t*>(services.invitations[0].data.data()), "FACEBOOK"));
  EXPECT_EQ(groupOf(100), LF_FRIEND_GROUP_FACEBOOK);
  EXPECT_EQ(groupOf(101), LF_FRIEND_GROUP_FACEBOOK);
  EXPECT_EQ(groupOf(5000), 0xFF) << "not listed any more: removed";
  EXPECT_EQ(groupOf(6000), LF_FRIEND_GROUP_DIRECT);
  EXPECT_EQ(groupOf(7000), LF_FRIEND_GROUP_GAMECENTER) << "Game Center not signed in: kept";
  // The lists gathered for the run are given back when it ends: the count is zero and the
  // exclusion list pointer is null.
  EXPECT_EQ(lfGetReconciliationState().reconciledCount, 0u);
  EXPECT_EQ(manager->_exclusionList, nullptr);
}

// The answer holds an error followed by usable data. Reading on would send fb1 to the details
// request and, with an incomplete list, remove friend 5000.
TEST_F(ReconciliationTest, AnErrorBeforeTheDataFailsTheLookupAndRemovesNobody) {
  {
    std::lock_guard<std::mutex> lock(social.mutex);
    social.graphAnswer = R"({"error":{"message":"x","code":1},"data":[{"id":"fb1"}],"paging":{}})";
  }
  friendOf(5000, 1);
  ASSERT_NO_FATAL_FAILURE(reconcile());
  EXPECT_TRUE(lfGetReconciliationState().facebookFailed);
  EXPECT_TRUE(httpsRequests("facebookUserDetails.php").empty());
  EXPECT_EQ(groupOf(5000), LF_FRIEND_GROUP_FACEBOOK);
}

// An account id of "0" is a successful answer that says there is no Facebook account. The source
// is then known to be empty and its friends go, unlike after a failed lookup, which leaves them
// alone.
TEST_F(ReconciliationTest, AnAccountWithoutFacebookRemovesEveryFacebookFriend) {
  {
    std::lock_guard<std::mutex> lock(social.mutex);
    social.accountAnswer = R"({"accountID":"0"})";
  }
  friendOf(5000, 1);
  friendOf(5001, 1);
  ASSERT_NO_FATAL_FAILURE(reconcile());
  EXPECT_FALSE(lfGetReconciliationState().facebookFailed);
  // The log-on's own start and this one overlap: one lookup, with the
  // newer texts, and none after it without an account.
  const auto account = httpsRequests("facebookAccount.php");
  ASSERT_EQ(account.size(), 1u);
  EXPECT_EQ(account[0].body, R"({"userId":"account-user","token":"account-token"})");
  EXPECT_TRUE(httpsRequests("/graph/").empty());
  EXPECT_EQ(groupOf(5000), 0xFF);
  EXPECT_EQ(groupOf(5001), 0xFF);
}

TEST_F(ReconciliationTest, LostAuthorisationPostsKind19) {
  struct Case {
    int accountStatus;
    std::string accountAnswer;
    int graphStatus;
    std::string graphAnswer;
  };
  // The first case is refused at the account request, before Graph is asked. The second passes
  // that request and is refused by Graph with code 190.
  const Case cases[] = {
      {500, R"({"errorCode":2001})", 200, ""},
      {200, R"({"accountID":"777","apiToken":"graph-token"})", 400, R"({"error":{"message":"expired","code":190}})"},
  };
  for (const Case& c : cases) {
    {
      std::lock_guard<std::mutex> lock(social.mutex);
      social.accountStatus = c.accountStatus;
      social.accountAnswer = c.accountAnswer;
      social.graphStatus = c.graphStatus;
      social.graphAnswer = c.graphAnswer;
    }
    // The layer is started anew in each turn, so the count of event 19 must begin at zero again.
    events.clear();
    ASSERT_NO_FATAL_FAILURE(reconcile());
    EXPECT_EQ(count(19), 1u) << c.accountAnswer << c.graphAnswer;
    EXPECT_TRUE(lfGetReconciliationState().facebookFailed);
    // Ends this turn's layer so that reconcile can start the next one; after the last turn
    // TearDown finds nothing to stop.
    shutDown();
  }
}

// The next link carries the access token, so it is followed only on the configured Graph host. The
// 50 friends of the first page are still used.
TEST_F(ReconciliationTest, ANextPageOnAnotherHostIsNotFollowed) {
  facebookFriends(50, 100);
  {
    std::lock_guard<std::mutex> lock(social.mutex);
    social.nextOverride = "https://elsewhere.invalid/777/friends/?access_token=graph-token&offset=50";
  }
  ASSERT_NO_FATAL_FAILURE(reconcile());
  EXPECT_EQ(httpsRequests("/graph/").size(), 1u);
  EXPECT_EQ(invited().size(), 50u);
}

TEST_F(ReconciliationTest, OnlyTheFirstHundredOfASourceAreInvitedAndKnownOnesAreNot) {
  // 120 reconciled players: 100 invited, in reconciled order; one has an
  // invitation out already and one is on the exclusion list.
  {
    std::lock_guard<std::mutex> lock(social.mutex);
    for (int page = 0; page < 3; ++page) {
      // Pages 0 and 1 give 50 players each and page 2 stops at 120, which makes the online ids
      // 1001 to 1120.
      for (uint32_t i = 0; i < 50 && page * 50 + i < 120; ++i) {
        const uint32_t n = page * 50 + i + 1;
        social.facebookFriends.push_back("fb" + std::to_string(n));
        social.accountOfFacebook["fb" + std::to_string(n)] = "yr" + std::to_string(n);
        social.onlineIdOfAccount["yr" + std::to_string(n)] = 1000 + n;
      }
    }
  }
  services.invitations.push_back({kPlayer, 1001, std::string(lfInviteData::kSize, '\0')});
  // The exclusion list is stored as a count followed by the ids, so one entry takes two keys.
  services.keyArchive[{kPlayer, kExclusionCountKey}] = 1;
  services.keyArchive[{kPlayer, uint16_t(kExclusionCountKey + 1)}] = 1002;
  ASSERT_NO_FATAL_FAILURE(reconcile());
  const std::vector<uint64_t> sent = invited();
  // The one sent before, then 100 new ones from 1003 on.
  ASSERT_EQ(sent.size(), 101u);
  EXPECT_EQ(sent[1], 1003u);
  // The limit of 100 applies to invitations really sent. 1001 and 1002 use up none of it, so the
  // run goes from 1003 to 1102 and 1103 to 1120 are left out.
  EXPECT_EQ(sent.back(), 1102u);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), 1002), 0) << "excluded";
  EXPECT_EQ(std::count(sent.begin(), sent.end(), 1001), 1) << "not invited twice";
}

// Shows both outcomes for one friend, 7000: a failed lookup keeps the friend, while a successful
// one that does not name them removes the friend.
TEST_F(ReconciliationTest, GameCenterFriendsAreReconciledAndAPlayerWithoutFriendsFails) {
  PlatformGameKit::GameKitService& gameKit = PlatformGameKit::GameKitService::shared();
  gameKit.setAuthenticated(1);
  gameKit.setPlayerID("G:local");
  // Without friends: the lookup fails at its start, GAMECENTER friends stay.
  friendOf(7000, 3);
  {
    std::lock_guard<std::mutex> lock(social.mutex);
    // Leaves the Facebook source empty, so the invitations checked below can come from Game Center
    // alone.
    social.accountAnswer = R"({"accountID":"0"})";
  }
  ASSERT_NO_FATAL_FAILURE(reconcile());
  EXPECT_TRUE(lfGetReconciliationState().gameCenterFailed);
  EXPECT_TRUE(httpsRequests("getGameCenterFriends.php").empty());
  EXPECT_EQ(groupOf(7000), LF_FRIEND_GROUP_GAMECENTER);
  EXPECT_EQ(getWebsiteInteractionService()->getCookie("GameCenterFriend"), "failed");
  shutDown();

  // With friends: their online ids are invited into GAMECENTER and the
  // friend the list no longer names goes.
  gameKit.setFriendList({"G:1", "G:\"2\""});
  {
    std::lock_guard<std::mutex> lock(social.mutex);
    social.onlineIdOfGameCenter = {{"G:1", 8001}, {"G:\"2\"", 8002}};
  }
  ASSERT_NO_FATAL_FAILURE(reconcile());
  EXPECT_FALSE(lfGetReconciliationState().gameCenterFailed);
  const auto request = httpsRequests("getGameCenterFriends.php");
  ASSERT_EQ(request.size(), 1u);
  EXPECT_EQ(request[0].body, R"({"GameCenterFriends":["G:1","G:\"2\""],"CorvaneID":"account-user",)"
                             R"("CorvaneToken":"account-token","GameCenterID":"G:local"})");
  EXPECT_EQ(invited(), (std::vector<uint64_t>{8001, 8002}));
  EXPECT_EQ(groupOf(7000), 0xFF);
  EXPECT_EQ(getWebsiteInteractionService()->getCookie("GameCenterFriend"), "success");
}
