// The Facebook module over the Facebook client stand-in (sessions the
// tests open, Graph requests to the HTTPS stand-in's Graph route) and the
// Game Center account link over the game service stand-in and the link
// script on loopback.

#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <string>
#include <vector>

#include "online/content/facebook.h"
#include "online/content/gamecenter.h"
#include "online/services/network/network_event.h"
#include "online/services/store/key_value_store.h"
#include "platform/keychain/secret_store.h"
#include "platform/runloop/run_loop.h"
#include "platform/shell/device_facts.h"
#include "tests/online/content/web_test_support.h"

using namespace loamfast;
using PlatformWeb::FacebookClient;
using PlatformWeb::SessionState;

namespace {

class SocialTest : public WebTest {
 protected:
  void SetUp() override {
    WebTest::SetUp();
    lfFacebookManager::sPublishPermissionWanted = false;
    registration = context()->getDispatcher().addCallback(
        [](lfNetworkEvent* event, void* self) {
          if (event->_type == LF_EVENT_LOAMFAST) {
            static_cast<SocialTest*>(self)->events.push_back(static_cast<lfLoamfastEvent*>(event)->_code);
          }
        },
        this);
  }
  void TearDown() override {
    context()->getDispatcher().removeCallback(registration);
    lfFacebookManager::destroyInstance();
    destroyGameCenterLinkState();
    PlatformShell::DeviceFacts::setSystemVersionOverride(nullptr);
    WebTest::TearDown();
  }
  lfFacebookManager* facebook(bool enabled = true) {
    if (enabled) lfKeyValueStore::getInstance()->setInt("LF_FACEBOOK_ENABLED", 1, LF_STORAGE_USER);
    return lfFacebookManager::create("app-1");
  }
  PlatformWeb::FacebookSession* session() { return FacebookClient::shared().activeSession(); }
  void dispatch() { context()->update(); }
  std::vector<httptest::RecordedRequest> requestsTo(const std::string& path) {
    std::vector<httptest::RecordedRequest> found;
    for (const httptest::RecordedRequest& request : server.requests()) {
      if (request.target.rfind(path, 0) == 0) found.push_back(request);
    }
    return found;
  }
  std::string member(const std::string& json, const char* name) {
    cJSON* root = cJSON_Parse(json.c_str());
    cJSON* item = cJSON_GetObjectItemCaseSensitive(root, name);
    std::string text = cJSON_IsString(item) ? item->valuestring : "(none)";
    cJSON_Delete(root);
    return text;
  }

  lfEventCallbackRegistration* registration = nullptr;
  std::vector<int32_t> events;
};

}  // namespace

TEST_F(SocialTest, AWallPostWaitsForTheSessionAndTheLastRequestWins) {
  lfFacebookManager* module = facebook();
  ASSERT_EQ(session()->state(), SessionState::CREATED);
  EXPECT_EQ(session()->requestedPermissions(), std::vector<std::string>{"publish_actions"});
  lfFacebookPost first;
  first.message = "first";
  EXPECT_EQ(module->postToWall(&first), 0);
  EXPECT_EQ(session()->state(), SessionState::OPENING);
  lfFacebookPost second;
  second.message = "second & more";
  second.linkURL = "https://example.com/l";
  EXPECT_EQ(module->postToWall(&second), 0);
  EXPECT_TRUE(FacebookClient::shared().graphRequests().empty()) << "held while the session opens";
  session()->finishOpening(SessionState::OPEN, "tok-1", {"publish_actions"});
  dispatch();
  ASSERT_EQ(FacebookClient::shared().graphRequests().size(), 1u) << "sent once";
  const PlatformWeb::GraphRequestRecord& sent = FacebookClient::shared().graphRequests()[0];
  EXPECT_EQ(sent.path, "me/feed");
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.parameters, (std::map<std::string, std::string>{{"link", "https://example.com/l"},
                                                                  {"message", "second & more"}}));
  const std::vector<httptest::RecordedRequest> graph = requestsTo("/graph/me/feed");
  ASSERT_EQ(graph.size(), 1u);
  EXPECT_NE(graph[0].body.find("message=second%20%26%20more"), std::string::npos) << graph[0].body;
  EXPECT_NE(graph[0].body.find("access_token=tok-1"), std::string::npos);
  EXPECT_EQ(events, (std::vector<int32_t>{17, 20}));
  pages.setGraphStatus(400);
  module->postToWall(&first);
  dispatch();
  EXPECT_EQ(events.back(), 21) << "a refused Graph request";
}

TEST_F(SocialTest, WithTheSystemAccountThePublishPermissionComesAtTheNextActivation) {
  FacebookClient::shared().systemAccountAvailable = true;
  lfFacebookManager* module = facebook();
  EXPECT_FALSE(session()->requestedPermissions()) << "basic permissions first";
  lfFacebookPost post;
  post.message = "hello";
  module->postToWall(&post);
  EXPECT_EQ(session()->openedWith(), PlatformWeb::LoginBehavior::USE_SYSTEM_ACCOUNT_IF_PRESENT);
  session()->finishOpening(SessionState::OPEN, "tok", {"basic_info"});
  dispatch();
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(FacebookClient::shared().graphRequests().empty());
  EXPECT_TRUE(lfFacebookManager::sPublishPermissionWanted);
  EXPECT_EQ(module->appBecameActive(), 0);
  EXPECT_EQ(session()->activations(), 1);
  EXPECT_EQ(session()->publishRequests(), std::vector<std::string>{"publish_actions"});
  EXPECT_FALSE(lfFacebookManager::sPublishPermissionWanted);
  session()->finishPermissionRequest(true);
  dispatch();
  EXPECT_EQ(events, (std::vector<int32_t>{17, 20}));
  ASSERT_EQ(FacebookClient::shared().graphRequests().size(), 1u) << "the held post goes out";
  module->appBecameActive();
  EXPECT_EQ(session()->publishRequests().size(), 1u) << "asked once";
}

TEST_F(SocialTest, DisablingClearsTheTokenInformation) {
  lfFacebookManager* module = facebook();
  lfFacebookPost post;
  module->postToWall(&post);
  session()->finishOpening(SessionState::OPEN, "tok-2", {"publish_actions"});
  lfFacebookTokenCachingStrategy cache;
  const PlatformWeb::TokenInformation stored = cache.fetchTokenInformation();
  EXPECT_EQ(stored.token, "tok-2");
  EXPECT_EQ(stored.isFacebookLogin, 1) << "the stored is-Facebook-login flag comes back";
  EXPECT_EQ(stored.permissions, std::vector<std::string>{"publish_actions"});
  lfKeyValueStore* store = lfKeyValueStore::getInstance();
  EXPECT_FALSE(store->exists("FACEBOOK_SDK_USER_ACCESS_TOKEN", LF_STORAGE_USER)) << "not in the synced database";
  // A new module finds the token: its session starts with it.
  lfFacebookManager::destroyInstance();
  module = facebook();
  EXPECT_EQ(session()->state(), SessionState::CREATED_TOKEN_LOADED);
  EXPECT_EQ(module->setEnabled(false), 0);
  EXPECT_FALSE(cache.fetchTokenInformation().token);
  EXPECT_EQ(session()->state(), SessionState::CREATED);
  int32_t enabled = 1;
  ASSERT_EQ(store->getInt("LF_FACEBOOK_ENABLED", &enabled, LF_STORAGE_USER), 0);
  EXPECT_EQ(enabled, 0);
  module->postToWall(&post);
  EXPECT_EQ(session()->state(), SessionState::OPENING) << "the next post asks for a new login";
  // A failed login: event 18 and a fresh session; the post stays held.
  session()->finishOpening(SessionState::CLOSED_LOGIN_FAILED);
  dispatch();
  EXPECT_EQ(events.back(), 18);
  EXPECT_EQ(session()->state(), SessionState::CREATED);
}

TEST_F(SocialTest, AnActionPostsTheObjectUrlWithItsParameters) {
  lfFacebookManager* module = facebook();
  const char* const extras[2][2] = {{"a", "1"}, {"b", "2"}};
  lfFacebookAction action;
  action.actionNamespaceAndType = "pyre:cook";
  action.objectType = "recipe";
  action.objectURL = "https://example.com/r";
  action.extraParameters = extras;
  action.extraParameterCount = 2;
  EXPECT_EQ(module->postAction(&action), 0);
  session()->finishOpening(SessionState::OPEN, "tok", {"publish_actions"});
  ASSERT_EQ(FacebookClient::shared().graphRequests().size(), 1u);
  const PlatformWeb::GraphRequestRecord& sent = FacebookClient::shared().graphRequests()[0];
  EXPECT_EQ(sent.path, "me/pyre:cook");
  EXPECT_EQ(sent.parameters, (std::map<std::string, std::string>{{"recipe", "https://example.com/r?a=1&b=2"}}));
}

TEST_F(SocialTest, TheAppRequestDialogAsksToEnableFacebook) {
  lfFacebookManager* module = facebook(false);
  module->appRequestTitle = "Join";
  module->appRequestMessage = "Play with me";
  PlatformShell::AlertCenter& alerts = PlatformShell::AlertCenter::shared();
  EXPECT_EQ(module->showAppRequestDialog(), 4);
  ASSERT_EQ(alerts.onScreen(), 1u);
  EXPECT_EQ(alerts.shown().back().otherButtons.size(), 1u);
  ASSERT_TRUE(alerts.pressOldest(1)) << "the enable button";
  EXPECT_EQ(session()->state(), SessionState::OPENING);
  session()->finishOpening(SessionState::OPEN_TOKEN_EXTENDED, "tok-3");
  ASSERT_EQ(FacebookClient::shared().dialogs().size(), 1u);
  const PlatformWeb::AppRequestDialogRecord& dialog = FacebookClient::shared().dialogs()[0];
  EXPECT_EQ(dialog.dialog, "apprequests");
  EXPECT_EQ(dialog.appId, "app-1");
  EXPECT_EQ(dialog.accessToken, "tok-3");
  EXPECT_EQ(dialog.parameters, (std::map<std::string, std::string>{{"message", "Play with me"}, {"title", "Join"}}));
  // The user's database opened: the switch is written as on when absent.
  lfKeyValueStore::getInstance()->removeKey("LF_FACEBOOK_ENABLED", LF_STORAGE_USER);
  lfLoamfastEvent opened;
  opened._code = 10;
  module->handleEvent(&opened);
  int32_t enabled = 0;
  ASSERT_EQ(lfKeyValueStore::getInstance()->getInt("LF_FACEBOOK_ENABLED", &enabled, LF_STORAGE_USER), 0);
  EXPECT_EQ(enabled, 1);
}

// ---- Game Center link --------------------------------------------------------------------

TEST_F(SocialTest, WithThePromptDisabledALinkOnlyPostsEvent29) {
  lfGameCenterLinkState* state = createGameCenterLinkState();
  state->promptDisabled = 1;
  linkGameCenter(state, "c1", "t1", 0);
  dispatch();
  EXPECT_EQ(events, std::vector<int32_t>{29});
  EXPECT_EQ(PlatformGameKit::GameKitService::shared().signInViewsOffered(), 0);
  EXPECT_FALSE(PlatformGameKit::GameKitService::shared().hasAuthenticateHandler());
  runTasks();
  EXPECT_TRUE(requestsTo(httptest::AccountPages::kLinkPath).empty());
  EXPECT_EQ(loadGameCenterFriends(1, "c1", "t1"), 0) << "no friends without a sign-in";
}

TEST_F(SocialTest, AConflictAnswerLogsOnAndItsSecondButtonOverrides) {
  createGameCenterLinkState();
  PlatformGameKit::GameKitService& gameKit = PlatformGameKit::GameKitService::shared();
  gameKit.setAuthenticated(1);
  gameKit.setPlayerID("G:1");
  gameKit.setAlias("Ann");
  pages.setLinkAnswers({R"({"userID":"5","linkConflict":true})", R"({"userID":"5"})"});
  pages.setPage("/", "<html>account</html>");
  openPage();
  pageCookie("CorvaneID", "c1");
  pageCookie("CorvaneToken", "t\"1\\");
  pageCookie("GameCenterFriend", "begin");
  web->update();
  EXPECT_EQ(browserCookie("GameCenterFriend"), "processing");
  EXPECT_EQ(browserCookie("GameCenterID"), "G:1");
  EXPECT_EQ(browserCookie("GameCenterNickname"), "Ann");
  runTasks();
  std::vector<httptest::RecordedRequest> links = requestsTo(httptest::AccountPages::kLinkPath);
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0].header("Content-Type"), "application/json");
  EXPECT_EQ(member(links[0].body, "GameCenterID"), "G:1");
  EXPECT_EQ(member(links[0].body, "CorvaneToken"), "t\"1\\") << "the body is built, not formatted";
  EXPECT_EQ(member(links[0].body, "OverrideLink"), "0");
  EXPECT_EQ(browserCookie("UiToLoad"), "profile") << "the log-on step ran";
  EXPECT_EQ(browserCookie("LoginEvent"), "connected");
  PlatformShell::AlertCenter& alerts = PlatformShell::AlertCenter::shared();
  ASSERT_EQ(alerts.onScreen(), 1u);
  EXPECT_EQ(alerts.shown().back().title, getLocalizedString("loc_GameCenterLinkConflictTitle").getBuffer());
  ASSERT_TRUE(alerts.pressOldest(1));
  runTasks();
  links = requestsTo(httptest::AccountPages::kLinkPath);
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(member(links[1].body, "OverrideLink"), "1");
  EXPECT_EQ(member(links[1].body, "CorvaneID"), "c1");
  EXPECT_EQ(browserCookie("GameCenterFriend"), "success");
}

TEST_F(SocialTest, ASignInThroughTheAuthenticateHandlerThenLinks) {
  PlatformShell::DeviceFacts::setSystemVersionOverride("7.1");
  linkGameCenter(createGameCenterLinkState(), "c2", "t2", 0);
  PlatformGameKit::GameKitService& gameKit = PlatformGameKit::GameKitService::shared();
  EXPECT_TRUE(gameKit.hasAuthenticateHandler());
  PlatformShell::Application::shared().runLoop().pump();
  EXPECT_EQ(gameKit.signInViewsOffered(), 1);
  runTasks();
  EXPECT_TRUE(requestsTo(httptest::AccountPages::kLinkPath).empty()) << "no request before the sign-in";
  gameKit.setPlayerID("G:2");
  gameKit.finishSignIn(true);
  runTasks();
  const std::vector<httptest::RecordedRequest> links = requestsTo(httptest::AccountPages::kLinkPath);
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(member(links[0].body, "CorvaneID"), "c2");
}

TEST_F(SocialTest, LinkAnswersOfAnyShape) {
  const std::string answers[] = {"", "{", "[]", "\"userID\"", "{\"other\":1}", "{\"userID\":", std::string(600, '{'),
                                 std::string("{\"userID\":1}\0garbage", 20)};
  for (const std::string& answer : answers) parseGameCenterLinkResponse(answer.data(), answer.size());
  EXPECT_EQ(PlatformShell::AlertCenter::shared().onScreen(), 0u);
  EXPECT_EQ(browserCookie("UiToLoad"), "profile") << "only the last answer holds a user id";
}
