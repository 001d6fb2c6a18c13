#pragma once

#include <cstdint>
#include <map>

#include "online/sdk/nhContainers/nh_array.h"
#include "online/sdk/nhContainers/nh_string.h"
#include "online/services/network/network_service.h"

namespace loamfast {

struct lfUserInterfaceParameters;

// The page cookies: kind, name. Every kind but LsgUserID and
// PreviouslyLoggedIn is read back from the pages.
#define LF_WEBSITE_COOKIE_LIST(X)                                                                        \
  X(LOAMFAST_VERSION, "LoamfastVersion") X(GAME_NAME, "GameName") X(LOG_ON_USER, "LogOnUser")            \
  X(CLOSE_BROWSER, "CloseBrowser") X(LOGIN_EVENT, "LoginEvent") X(FIRST_LOG_ON_REWARD, "FirstLogOnReward") \
  X(UI_TO_LOAD, "UiToLoad") X(FACEBOOK_USER_ACCESS_TOKEN, "FacebookUserAccessToken")                     \
  X(PAGE_TITLE, "PageTitle") X(PAGE_ID, "PageID") X(FRIEND_DATA_REQUEST, "FriendDataRequest")            \
  X(FRIEND_QUERY_RESPONSE, "FriendQueryResponse") X(CORVANE_ID, "CorvaneID")                             \
  X(CORVANE_TOKEN, "CorvaneToken") X(YR_TOKEN, "YrToken") X(YR_USER_ID, "YrUserID")                      \
  X(YR_PROFILE_CHANGED, "YrProfileChanged") X(DISPLAY_NAME, "DisplayName")                                \
  X(FACEBOOK_APP_REQUEST_DIALOG, "FacebookAppRequestDialog") X(GAME_CENTER_FRIEND, "GameCenterFriend")    \
  X(GAME_CENTER_ID, "GameCenterID") X(GAME_CENTER_NICKNAME, "GameCenterNickname")                         \
  X(DELETE_FOR_DOMAIN, "DeleteForDomain") X(LOGIN_PATH, "LoginPath") X(HARDWARE_CLASS, "HardwareClass")  \
  X(APP_FACEBOOK_INITIALIZED, "AppFacebookInitialized") X(ODIN, "ODIN") X(LSG_USER_ID, "LsgUserID")       \
  X(PREVIOUSLY_LOGGED_IN, "PreviouslyLoggedIn") X(EMBERLIN_SWRVE_TOKEN, "EmberlinSwrveToken")             \
  X(SWRVE_ID, "SwrveId") X(SWRVE_JOINED, "SwrveJoined")

enum lfWebsiteCookieType : int32_t {
#define LF_COOKIE_ENUM(kind, name) LF_COOKIE_##kind,
  LF_WEBSITE_COOKIE_LIST(LF_COOKIE_ENUM)
#undef LF_COOKIE_ENUM
      LF_COOKIE_COUNT
};

// The name of a kind ("" outside the list) and the kind of a name (-1).
const char* getCookieName(int32_t kind);
int32_t getCookieKind(const char* name);
const char* getScreenAnalyticsName(int32_t screen);
const char* getCloseReasonAnalyticsName(int32_t reason);

struct lfCookieData {
  nhString name;
  nhString value;
};

// The friend calls the pages' friend actions make (the flat interface's
// by default; tests put their own).
struct lfWebFriendCalls {
  int16_t (*sendInvite)(const uint8_t* record, uint64_t userId);
  int16_t (*removeFriend)(uint64_t userId);
  int16_t (*unlinkFriends)(uint32_t group);
};

// Kind 6: the account web pages and the cookies through which they talk to
// the game. While a page is open the service reads every registered cookie
// once per update and acts on the ones that carry a request. Page commands
// are read only from cookies of the cookie domain (its host or a
// subdomain), the login values only from secure ones. Main thread only.
class lfServiceWebsiteInteraction : public lfNetworkService {
 public:
  lfServiceWebsiteInteraction();
  ~lfServiceWebsiteInteraction() override;

  void start() override;
  void update() override;
  void stop() override;
  void handleEvent(lfNetworkEvent* event) override;

  void displayScreen(int32_t screen, const lfUserInterfaceParameters* settings);
  void preloadScreen(int32_t screen);
  void setCookie(int32_t kind, const char* value, const char* expiry, const char* domain, int32_t secure);
  // By name: a registered kind's setCookie, any other name straight to the
  // browser cookies.
  void setCookie(const char* name, const char* value, const char* expiry, const char* domain, int32_t secure);
  void clearCookie(int32_t kind);
  // The current trusted value of a cookie (empty when none).
  nhString getCookie(const char* name) const;
  bool tryCookieLogOn();
  // The login cookies are complete (read fresh).
  bool registeredLoginFromCookies();
  void saveCookies();
  void clearLoginCookies();
  void clearLoginCookiesAfterClose();
  void onBrowserClosed(int32_t reason);
  void onRegisteredLogOn();
  void linkGameCenterFromCookies(bool overrideLink);
  void writeGameCenterFriendResult(bool success);
  void writeFirstLogOnReward(const char* text);
  void writeLoginFailed();
  void reportLoginFailure() { writeLoginFailed(); }
  int32_t promptForSharedCredentials();
  const nhString& getCookieDomain() const { return _cookieDomain; }

  void buildScreenUrls();
  void writeClientCookies();
  void refreshCookies();
  bool hasLoginCookies() const;
  void logOnFromCookies();
  void writeUiToLoad();
  void writeAnalyticsCookies();
  void runFriendAction(const nhString& value, int32_t action);
  bool applyInterstitialRule(nhString& url);
  int32_t readCloseBrowser() const;
  // The cookie map's value of a kind (empty when none).
  const nhString& valueOf(int32_t kind) const;
  // The screen's URL, null when it has none.
  const nhString* screenUrl(int32_t screen) const;

  int32_t getCurrentScreen() const { return _currentScreen; }
  bool isAccountPageOpen() const { return _currentScreen != 0; }
  // Marks a page open (the log-on screen) or closed, as the pages would.
  void setAccountPageOpen(bool open) { _currentScreen = open ? 1 : 0; }
  // What the service did, in order ("loginFailure", "logOut", "reconnect",
  // "friendCache", "profile", "report <reason>", "resetCredentials").
  const nhArray<nhString>& getCalls() const { return _calls; }

  lfWebFriendCalls _friendCalls;

  // Set by the layer's start-up.
  uint32_t _layerVersion = 0;
  nhString _titleName;
  bool _facebookConfigured = false;
  void* _lobbyManager = nullptr;

  bool _reconnectDialogShown = false;
  int32_t _currentScreen = 0;
  std::map<int32_t, nhString> _screenUrls;
  std::map<int32_t, lfCookieData> _cookies;
  nhString _cookieDomain;
  nhString _logOnUrl;
  int16_t _pendingFriendTask = -1;
  uint8_t _inviteRecord[1024] = {};
  int32_t _adKind = 0;
  char _deviceUserName[64] = {};
  uint32_t _adsSinceConnectionLoss = 0;
  char* _cookieBuffer = nullptr;  // 4096 bytes while started

 private:
  void record(const char* call) { _calls.pushBack(nhString(call)); }
  void logOutActivePlayer();
  void reconnectActivePlayer();
  nhArray<nhString> _calls;
};

}  // namespace loamfast
