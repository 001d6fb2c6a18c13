// The player monitor: log-on and log-off, the stored identity, status and
// name events, the answers of the credential requests and the reactions to
// the network going and coming back.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "online/content/web.h"
#include "online/content/website_interaction.h"
#include "online/services/network/lsg_manager.h"
#include "online/services/network/lsg_service.h"
#include "online/services/network/network_error.h"
#include "online/services/network/network_context.h"
#include "online/services/network/player_monitor.h"
#include "platform/reachability/reachability.h"
#include "tests/online/services/store_test_support.h"

using namespace loamfast;

namespace {

// "L<code>" for Loamfast events, "P<status>:<user>" for player status events.
class Recorder : public lfNetworkEventHandler {
 public:
  void handleEvent(lfNetworkEvent* event) override {
    if (event->_type == LF_EVENT_LOAMFAST) {
      auto* e = static_cast<lfLoamfastEvent*>(event);
      if (e->_code == 22 || e->_code == 23) seen.push_back("L" + std::to_string(e->_code));
    } else if (event->_type == LF_EVENT_PLAYER_STATUS) {
      auto* e = static_cast<lfNetworkEventPlayerStatusUpdate*>(event);
      seen.push_back("P" + std::to_string(e->_status) + ":" + std::to_string(e->_userId));
    }
  }
  std::vector<std::string> seen;
};

class PlayerMonitorTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    PlatformReachability::reset();
    store = open();
    lfNetworkContext* context = lfNetworkContext::get();
    context->getRegistry().addService(LF_SERVICE_LSG);
    context->getRegistry().addService(LF_SERVICE_WEBSITE_INTERACTION);
    context->getRegistry().startServices(lfLSGSettings{});
    _recorder = nhNew<Recorder>();
    context->getDispatcher().addHandler(_recorder.get());
  }
  void TearDown() override {
    lfNetworkContext* context = lfNetworkContext::get();
    context->shutdownServices();
    context->getDispatcher().removeHandler(_recorder.get());
    context->getDispatcher().flush();
    _recorder.release();
    PlatformReachability::reset();
    StoreTest::TearDown();
  }
  std::vector<std::string> dispatch() {
    lfNetworkContext::get()->getDispatcher().flush();
    std::vector<std::string> seen = std::move(_recorder->seen);
    _recorder->seen.clear();
    return seen;
  }
  void post(lfNetworkEvent* event) { postNetworkEvent(event, nullptr); }
  void cable(int32_t status) {
    auto* event = nhNew<lfNetworkEventCableStatusUpdate>();
    event->_status = status;
    post(event);
  }
  lfNetworkUserCredentialsYRTicket* ticket(const char* name) {
    return nhNew<lfNetworkUserCredentialsYRTicket>(name, "secret-ticket", "secret-key");
  }
  lfKeyValueStore* store = nullptr;
  nhReference<Recorder> _recorder;
};

}  // namespace

TEST_F(PlayerMonitorTest, LogOnBeginsAnAnonymousLoginOnlyWhenLoggedOutAndAllowed) {
  struct Case {
    const char* what;
    lfUserConnectionStatus before;
    bool registered, anonymous;
    bool loginStarts;
  };
  for (Case c : {Case{"logged out", LF_LOGGED_OUT, true, true, true},
                 Case{"already logging in", LF_LOGGING_IN_REGISTERED, true, true, false},
                 Case{"both switches off", LF_LOGGED_OUT, false, false, false},
                 Case{"anonymous off", LF_LOGGED_OUT, true, false, false}}) {
    SCOPED_TRACE(c.what);
    lfNetworkServicePlayerMonitor* player = monitor();
    player->_status = c.before;
    player->logOn(0, c.registered, c.anonymous);
    EXPECT_EQ(player->_registeredLogonAllowed, c.registered);
    EXPECT_EQ(player->_anonymousLogonAllowed, c.anonymous);
    EXPECT_EQ(bool(player->_pendingLsgTask), c.loginStarts);
    EXPECT_EQ(player->_signedIn, c.loginStarts);
    if (c.loginStarts) {
      EXPECT_EQ(player->getStatus(0), LF_LOGGING_IN_ANONYMOUSLY);
      EXPECT_TRUE(player->isSignedIn(0, true)) << "status 1 counts as signed in";
      EXPECT_TRUE(player->isAnonymous(0));
    }
    player->logOff(0);
    player->_signedIn = false;
    player->_status = LF_LOGGED_OUT;
    dispatch();
  }
}

TEST_F(PlayerMonitorTest, StoredCookiesStartARegisteredLogin) {
  lfServiceWebsiteInteraction* web = getWebsiteInteractionService();
  ASSERT_NE(web, nullptr);
  web->setCookie("YrToken", "tok", "", nullptr, true);
  web->setCookie("YrUserID", "u1", "", nullptr, true);
  web->setCookie("LoginPath", "YRAccounts", "", nullptr, true);
  monitor()->logOn(0, true, true);
  ASSERT_TRUE(monitor()->_accountCredentials);
  EXPECT_STREQ(monitor()->_accountCredentials->_token, "tok");
  EXPECT_STREQ(monitor()->_accountCredentials->_loginPath, "YRAccounts");
  EXPECT_EQ(monitor()->getStatus(0), LF_LOGGING_IN_REGISTERED);
  EXPECT_TRUE(monitor()->isLoggedOn(0));
  EXPECT_FALSE(monitor()->isAnonymous(0));
}

TEST_F(PlayerMonitorTest, CredentialsArriveNamesAndLogOffForgets) {
  lfNetworkServicePlayerMonitor* player = monitor();
  ASSERT_EQ(store->setUInt64(lfNetworkServicePlayerMonitor::kOnlineIdKey, 42, LF_STORAGE_ANALYTICS), 0);
  player->beginLogin(0);
  EXPECT_EQ(player->_userId, 42u) << "the stored online id is taken first";
  player->requestAnonymousLsgCredentials();
  nhReference<lfNetworkTask> pending = player->_pendingLsgTask;

  // An answer of another task is ignored.
  nhReference<lfNetworkTask> stray(nhNew<lfNetworkTask>());
  nhReference<lfNetworkUserCredentials> credentials(ticket("anna"));
  player->onLsgCredentialsReceived(stray.get(), credentials.get());
  EXPECT_FALSE(player->_lsgCredentials);

  // Before the platform-ready event is delivered nothing is announced.
  player->onLsgCredentialsReceived(pending.get(), credentials.get());
  EXPECT_FALSE(player->_pendingLsgTask);
  EXPECT_EQ(player->getLsgCredentials(0), credentials.get());
  EXPECT_TRUE(player->isSignedIn(0, true));
  EXPECT_FALSE(player->isSignedIn(0, false));
  EXPECT_EQ(dispatch(), (std::vector<std::string>{"L22", "L23"}));
  player->setUserName("anna");
  EXPECT_TRUE(dispatch().empty()) << "the same name twice posts event 23 once";

  // The stored name comes before the credentials' name.
  ASSERT_EQ(store->setString(lfNetworkServicePlayerMonitor::kUserNameKey, "Anna B", LF_STORAGE_ANALYTICS), 0);
  EXPECT_STREQ(player->getUserName(0, false), "Anna B");
  EXPECT_EQ(player->getUserName(0, true), nullptr);
  EXPECT_EQ(player->getPlayerIndexByName("anna"), 0);
  EXPECT_EQ(player->getPlayerIndexByName("bob"), -1);
  EXPECT_EQ(player->getPlayerIndexByUserId(42), 0);
  EXPECT_EQ(player->getPlayerIndexByUserId(0), -1);
  EXPECT_TRUE(player->isSignedInAs("anna", true));

  // The platform is ready now: the player is announced signed in once.
  player->reportStatus(0);
  player->reportStatus(0);
  EXPECT_EQ(dispatch(), (std::vector<std::string>{"P0:42"}));

  // Log-off: announced signed out, status 0, stored identity gone.
  player->setStatus(0, LF_LOGGED_IN_ANONYMOUSLY_ONLINE);
  dispatch();
  player->logOff(0);
  EXPECT_EQ(dispatch(), (std::vector<std::string>{"P1:42", "L22"}));
  EXPECT_FALSE(player->_lsgCredentials);
  EXPECT_EQ(player->_userId, 0u);
  EXPECT_FALSE(store->exists(lfNetworkServicePlayerMonitor::kOnlineIdKey, LF_STORAGE_ANALYTICS));
  EXPECT_FALSE(store->exists(lfNetworkServicePlayerMonitor::kUserNameKey, LF_STORAGE_ANALYTICS));
  EXPECT_EQ(player->_userNameCache.getLength(), 0u);
  // A second log-off changes nothing.
  player->logOff(0);
  EXPECT_TRUE(dispatch().empty());
}

TEST_F(PlayerMonitorTest, ARefusedRegisteredLoginFallsBackToAnonymousWhenAllowed) {
  for (bool anonymous : {true, false}) {
    SCOPED_TRACE(anonymous ? "anonymous allowed" : "anonymous off");
    lfNetworkServicePlayerMonitor* player = monitor();
    player->_anonymousLogonAllowed = anonymous;
    player->logOnWithToken("tok", "u1", "ct", "cid", "YRAccounts");
    nhReference<lfNetworkTask> pending = player->_pendingLsgTask;
    ASSERT_TRUE(pending);
    EXPECT_EQ(player->getStatus(0), LF_LOGGING_IN_REGISTERED);
    player->onRegisteredLsgCredentialsRefused(pending.get());
    EXPECT_FALSE(player->_accountCredentials);
    EXPECT_TRUE(pending->_cancelled);
    EXPECT_EQ(player->getStatus(0), anonymous ? LF_LOGGING_IN_ANONYMOUSLY : LF_LOGGED_OUT);
    EXPECT_EQ(bool(player->_pendingLsgTask), anonymous);
    const nhArray<nhString>& calls = getWebsiteInteractionService()->getCalls();
    ASSERT_GT(calls.getCount(), 0u);
    EXPECT_STREQ(calls[calls.getCount() - 1], "clear");
    player->logOff(0);
    dispatch();
  }
}

TEST_F(PlayerMonitorTest, RegisteredLoginAnswerStoresCookiesThenAsksForLobbyCredentials) {
  lfNetworkServicePlayerMonitor* player = monitor();
  player->logOnRegistered("anna", "secret-password");
  nhReference<lfNetworkTask> login = player->_pendingLoginTask;
  ASSERT_TRUE(login);
  EXPECT_TRUE(player->isSignedIn(0, true)) << "a pending login counts";
  EXPECT_FALSE(player->isAnonymous(0));
  nhReference<lfNetworkYrLoginCredentials> answer(nhNew<lfNetworkYrLoginCredentials>());
  answer->_userId = "u7";
  answer->_token = "tok7";
  answer->_corvaneId = "c7";
  answer->_corvaneToken = "ct7";
  answer->_lsgUserId = "77";
  player->onRegisteredCredentialsReceived(login.get(), answer.get());
  lfServiceWebsiteInteraction* web = getWebsiteInteractionService();
  EXPECT_STREQ(web->getCookie("YrToken"), "tok7");
  EXPECT_STREQ(web->getCookie("LsgUserID"), "77");
  EXPECT_STREQ(web->getCookie("LoginPath"), "YRAccounts");
  EXPECT_STREQ(web->getCookie("PreviouslyLoggedIn"), "true");
  ASSERT_TRUE(player->_accountCredentials);
  EXPECT_STREQ(player->_accountCredentials->_corvaneToken, "ct7");
  EXPECT_TRUE(player->_pendingLsgTask);
  EXPECT_FALSE(player->_pendingLoginTask);
  EXPECT_TRUE(player->isLoggedOn(0));
}

TEST_F(PlayerMonitorTest, NetworkLostThenBack) {
  lfNetworkServicePlayerMonitor* player = monitor();
  dispatch();  // the platform is ready
  nhReference<lfNetworkUserCredentials> credentials(ticket("anna"));
  player->logOnWithLsgCredentials(credentials.get(), 0);
  EXPECT_EQ(dispatch(), (std::vector<std::string>{"P0:0"}));
  player->setStatus(0, LF_LOGGED_IN_ANONYMOUSLY_ONLINE);
  dispatch();

  // Gone: one signed-out announcement; the credentials stay.
  PlatformReachability::setFlags(0);
  lfNetworkContext::get()->update();
  EXPECT_EQ(dispatch(), (std::vector<std::string>{"P1:0"}));
  EXPECT_EQ(player->getLsgCredentials(0), credentials.get());
  EXPECT_TRUE(player->isSignedIn(0, true));

  // Back while offline with credentials: announced again.
  player->setStatus(0, LF_LOGGED_IN_ANONYMOUSLY_OFFLINE);
  dispatch();
  PlatformReachability::setFlags(PlatformReachability::kFlagReachable);
  lfNetworkContext::get()->update();
  EXPECT_EQ(dispatch(), (std::vector<std::string>{"P0:0"}));

  // Back while offline without credentials: new ones are asked for.
  player->_lsgCredentials.release();
  player->resumeLogin(0);
  EXPECT_TRUE(player->_pendingLsgTask);
  EXPECT_EQ(player->getStatus(0), LF_LOGGING_IN_ANONYMOUSLY);
}

TEST_F(PlayerMonitorTest, StaleCredentialsOnThePrimaryLobbyAreReplacedAndLobbyIdsAdopted) {
  nhReference<lfNetworkLSGData> primary(nhNew<lfNetworkLSGData>());
  primary->_titleId = 100;
  lfLSGManager::create();
  lfInitParameters parameters;
  std::strcpy(parameters.titleName, "sample");
  lfLSGManager::getInstance()->configure(parameters, primary.get());
  lfNetworkServicePlayerMonitor* player = monitor();
  dispatch();
  nhReference<lfNetworkUserCredentials> credentials(ticket("anna"));
  player->logOnWithLsgCredentials(credentials.get(), 0);

  // Lobby status 6 for the player's name: the lobby's user id is taken.
  auto* accepted = nhNew<lfNetworkEventLSGStatusUpdate>();
  accepted->_status = 6;
  accepted->_userName = "anna";
  accepted->_userId = 31;
  post(accepted);
  dispatch();
  EXPECT_EQ(player->getUserId(0), 31u);
  player->setStatus(0, LF_LOGGED_IN_ANONYMOUSLY_OFFLINE);

  for (uint32_t title : {555u, 100u}) {
    auto* error = nhNew<lfNetherhallLSGNetworkError>(11507, title, 0);
    error->_userId = 31;
    postNetworkError(error);
    dispatch();
    if (title == 555u) {
      EXPECT_EQ(player->getLsgCredentials(0), credentials.get()) << "another lobby's error changes nothing";
      EXPECT_FALSE(player->_pendingLsgTask);
    }
  }
  EXPECT_EQ(player->getLsgCredentials(0), nullptr);
  EXPECT_TRUE(player->_pendingLsgTask) << "fresh lobby credentials are asked for";
  EXPECT_EQ(player->getStatus(0), LF_LOGGING_IN_ANONYMOUSLY);
  lfLSGManager::destroy();
}
