/*
 * Links the account web pages and the game through cookies: the pages leave commands and login
 * data in the cookie jar, and the game answers with cookies of its own. While a screen is open,
 * update copies the jar into _cookies and acts on that copy; displayScreen opens a page, and
 * onBrowserClosed ends the screen, saves the jar and usually resumes the login. Network events
 * rebuild the URLs, drive the reconnection dialog and publish the login state. start must run
 * before update can see cookies, because refreshCookies needs the buffer made there.
 * _currentScreen is 0 while no screen is open.
 */
#include "online/content/website_interaction.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "online/content/analytics.h"
#include "online/content/browser_cookies.h"
#include "online/content/facebook.h"
#include "online/content/friends.h"
#include "online/content/gamecenter.h"
#include "online/content/web.h"
#include "online/content/web_view_controller.h"
#include "online/sdk/nhMemory/nh_memory.h"
#include "online/sdk/nhUtilities/nh_base64.h"
#include "online/sdk/nhUtilities/nh_random.h"
#include "online/services/config/online_config.h"
#include "online/services/front/flat_interface.h"
#include "online/services/network/lsg_manager.h"
#include "online/services/network/network_context.h"
#include "online/services/network/network_event.h"
#include "online/services/network/player_monitor.h"
#include "online/services/platform/lf_device.h"
#include "online/services/platform/lf_identity.h"
#include "online/services/platform/lf_text.h"
#include "online/services/store/key_value_store.h"
#include "online/services/tasks/http_tasks.h"
#include "platform/web/web_view.h"

namespace loamfast {

namespace {

constexpr uint32_t kCookieBufferBytes = 4096;
constexpr uint32_t kWhitelistBytes = 1024;
constexpr const char* kOtherTitleName = "Cinderholt";  // the maker's other advertised title
// The advertisement kinds use the same two numbers: kind 4 advertises the other title, kind 8 this
// one.
constexpr int32_t kApplicationThisGame = 8;
constexpr int32_t kApplicationOther = 4;

constexpr const char* kCookieNames[] = {
#define LF_COOKIE_NAME(kind, name) name,
    LF_WEBSITE_COOKIE_LIST(LF_COOKIE_NAME)
#undef LF_COOKIE_NAME
};

// Indexed by screen number; a new screen below LF_UI_MAX needs its name at the same position, or
// the range check in getScreenAnalyticsName lets an index past the end through.
constexpr const char* kScreenNames[] = {"UI_CLOSED",           "LOG_ON_UI",           "FRIENDS_UI",
                                        "ADD_FRIENDS_UI",      "GAMES_LIST_UI",       "CUSTOMER_SERVICE_UI",
                                        "UI_FACEBOOK_REAUTH",  "UI_ADVERTISEMENT",    "EMBERLIN_REGISTER_UI",
                                        "FACEBOOK_REGISTER_UI", "TERMS_OF_SERVICE_UI", "VANTREL_AUTH_UI"};

// Indexed by close reason, 0 to 12. A reason added after LF_UI_CLOSE_SHUTDOWN reports an empty
// name until the bound in getCloseReasonAnalyticsName moves with it.
constexpr const char* kReasonNames[] = {"UI_STILL_OPEN",
                                        "UI_CLOSE_LOGIN",
                                        "UI_CLOSE_LOGOUT",
                                        "UI_CLOSE_CANCEL",
                                        "UI_CLOSE_TERMINATE_LOGIN",
                                        "UI_CLOSE_UNKNOWN",
                                        "UI_CLOSE_INVALID_TOKEN",
                                        "UI_CLOSE_FACEBOOK_REAUTH",
                                        "UI_CLOSE_MULTIPLE_LOG_ON",
                                        "UI_CLOSE_AD_SHOWN_AND_ACCEPTED",
                                        "UI_CLOSE_AD_NOT_SHOWN",
                                        "UI_CLOSE_ACCOUNT_DELETED",
                                        "UI_CLOSE_SHUTDOWN"};

// The screens with a server path, in the order their URLs are built.
struct ScreenPath {
  int32_t screen;
  int32_t path;
};
constexpr ScreenPath kScreenPaths[] = {
    {LF_CUSTOMER_SERVICE_UI, LF_SERVER_PATH_CUSTOMER_SERVICE}, {LF_UI_FACEBOOK_REAUTH, LF_SERVER_PATH_FACEBOOK_REAUTH},
    {LF_GAMES_LIST_UI, LF_SERVER_PATH_GAMES_LIST},           {LF_FRIENDS_UI, LF_SERVER_PATH_FRIENDS},
    {LF_ADD_FRIENDS_UI, LF_SERVER_PATH_ADD_FRIENDS},         {LF_UI_ADVERTISEMENT, LF_SERVER_PATH_INTERSTITIAL_ADS},
    {LF_EMBERLIN_REGISTER_UI, LF_SERVER_PATH_EMBERLIN_REGISTER}, {LF_FACEBOOK_REGISTER_UI, LF_SERVER_PATH_FACEBOOK_REGISTER},
    {LF_TERMS_OF_SERVICE_UI, LF_SERVER_PATH_TERMS_OF_SERVICE}, {LF_VANTREL_AUTH_UI, LF_SERVER_PATH_VANTREL_AUTH},
};

// The position is the action number runFriendAction switches on, so the order is fixed.
constexpr const char* kFriendActions[] = {"sendInvite", "removeFriend", "unlinkFacebook", "reconcileFacebook",
                                          "unlinkGameCenter"};

// The kinds written only by the game (not read back).
bool isWriteOnly(int32_t kind) { return kind == LF_COOKIE_LSG_USER_ID || kind == LF_COOKIE_PREVIOUSLY_LOGGED_IN; }

bool isLoginKind(int32_t kind) { return isLoginCookieName(getCookieName(kind)); }

std::string hostWithoutPort(const char* text) {
  std::string host = text ? text : "";
  // "host:8080" gives "host". A text with a closing bracket is taken for an IPv6 literal, whose
  // colons are part of the address, and stays whole.
  const size_t colon = host.rfind(':');
  if (colon != std::string::npos && host.find(']') == std::string::npos) host.resize(colon);
  return host;
}

lfNetworkServicePlayerMonitor* players() { return getPlayerMonitorService(); }

// Every "%20" as a blank.
nhString decodeSpaces(const char* text) {
  std::string plain;
  for (const char* at = text ? text : ""; *at; ++at) {
    // The tests stop at the terminator, so a text ending in "%2" is not read past its end. Other
    // escapes stay: "a%20b%2B" gives "a b%2B".
    if (at[0] == '%' && at[1] == '2' && at[2] == '0') {
      plain.push_back(' ');
      at += 2;
    } else {
      plain.push_back(*at);
    }
  }
  return nhString(plain.c_str());
}

int16_t defaultSendInvite(const uint8_t* record, uint64_t userId) {
  return lfBeginSendFriendInvite(reinterpret_cast<const char*>(record), userId);
}
int16_t defaultRemoveFriend(uint64_t userId) { return lfBeginRemoveFriend(userId, true); }
int16_t defaultUnlink(uint32_t group) {
  lfFriendsManager* friends = lfFriendsManager::getInstance();
  return friends ? friends->unlinkFriends(group) : int16_t(-1);
}

void onWhitelistLoaded(lfNetworkTask* task) {
  auto* http = static_cast<lfNetworkTaskHttp*>(task);
  if (!http || !http->getCompletedSuccessfully() || !http->_responseBuffer) return;
  uint32_t length = http->getResponseLength();
  // A longer answer is cut to 1023 bytes. JSON cut short does not parse, and a list that does not
  // parse leaves the current one in place.
  if (length > kWhitelistBytes - 1) length = kWhitelistBytes - 1;
  const std::string text(static_cast<const char*>(http->_responseBuffer), length);
  setUrlWhitelist(text.c_str());
}

}  // namespace

const char* getCookieName(int32_t kind) { return kind >= 0 && kind < LF_COOKIE_COUNT ? kCookieNames[kind] : ""; }

int32_t getCookieKind(const char* name) {
  if (!name) return -1;
  for (int32_t kind = 0; kind < LF_COOKIE_COUNT; ++kind) {
    if (!std::strcmp(kCookieNames[kind], name)) return kind;
  }
  return -1;
}

const char* getScreenAnalyticsName(int32_t screen) { return screen >= 0 && screen < LF_UI_MAX ? kScreenNames[screen] : ""; }

const char* getCloseReasonAnalyticsName(int32_t reason) {
  return reason >= 0 && reason <= LF_UI_CLOSE_SHUTDOWN ? kReasonNames[reason] : "";
}

lfServiceWebsiteInteraction::lfServiceWebsiteInteraction() : lfNetworkService(LF_SERVICE_WEBSITE_INTERACTION) {
  _friendCalls = lfWebFriendCalls{&defaultSendInvite, &defaultRemoveFriend, &defaultUnlink};
  // Until the server paths are read, the cookie domain is the configured
  // host of the environment's web services.
  _cookieDomain = hostWithoutPort(getServerSettings().domains[getEnvironment()].c_str()).c_str();
  // A new service starts from an empty jar (its start restores the saved
  // cookies).
  deleteAllBrowserCookies();
  // refreshCookies reads just the kinds that have an entry, so the entries and their names must
  // exist before the first refresh.
  for (int32_t kind = 0; kind < LF_COOKIE_COUNT; ++kind) {
    if (!isWriteOnly(kind)) _cookies[kind] = lfCookieData{nhString(kCookieNames[kind]), nhString()};
  }
  // Replaces the configured cookie domain when the environment's server path can be read.
  buildScreenUrls();
}

lfServiceWebsiteInteraction::~lfServiceWebsiteInteraction() {
  if (_cookieBuffer) nhMemory::deallocate(_cookieBuffer);
}

// ---- Screens -----------------------------------------------------------------------------

void lfServiceWebsiteInteraction::buildScreenUrls() {
  // Runs at construction and again when new server paths arrive. The map is rebuilt from nothing,
  // so a screen whose path has gone can no longer be opened.
  char buffer[1024];
  if (getServerPath(LF_SERVER_PATH_WLS, buffer, sizeof(buffer))) _logOnUrl = buffer;
  if (getServerPath(static_cast<int32_t>(getEnvironment()), buffer, sizeof(buffer)) && buffer[0]) {
    _cookieDomain = hostWithoutPort(buffer).c_str();
  }
  _screenUrls.clear();
  _screenUrls[LF_LOG_ON_UI] = _logOnUrl;
  for (const ScreenPath& entry : kScreenPaths) {
    if (!getServerPath(entry.path, buffer, sizeof(buffer)) || !buffer[0]) continue;
    std::string url = buffer;
    if (entry.screen == LF_UI_ADVERTISEMENT) {
      char hashed[41] = {};
      getHashedMacAddress(hashed);
      // Starts the query here; applyInterstitialRule later appends its own parameter with "&" and
      // relies on this one.
      url += "?ODIN=";
      url += hashed;
    }
    _screenUrls[entry.screen] = url.c_str();
  }
}

const nhString* lfServiceWebsiteInteraction::screenUrl(int32_t screen) const {
  auto at = _screenUrls.find(screen);
  return at == _screenUrls.end() ? nullptr : &at->second;
}

// ---- Lifecycle -----------------------------------------------------------------------------

void lfServiceWebsiteInteraction::start() {
  // refreshCookies returns at once without this buffer, so it has to exist before the calls below.
  // A second start keeps the one it has.
  if (!_cookieBuffer) _cookieBuffer = static_cast<char*>(nhMemory::allocateZeroed(1, kCookieBufferBytes));
  lfNetworkService::start();
  createWebUi();
  writeClientCookies();
  refreshCookies();
  getAnonymousUserName(_deviceUserName, sizeof(_deviceUserName));
}

void lfServiceWebsiteInteraction::stop() {
  if (_cookieBuffer) {
    nhMemory::deallocate(_cookieBuffer);
    // Null makes refreshCookies do nothing from here on and keeps the destructor from freeing the
    // buffer twice.
    _cookieBuffer = nullptr;
  }
  destroyWebUi();
  lfNetworkService::stop();
}

void lfServiceWebsiteInteraction::writeClientCookies() {
  char text[64];
  std::snprintf(text, sizeof(text), "loamfast-iOS-Ver%u", _layerVersion);
  setCookie(LF_COOKIE_LOAMFAST_VERSION, text, nullptr, nullptr, 1);
  setCookie(LF_COOKIE_GAME_NAME, _titleName.getBuffer(), nullptr, nullptr, 1);
  std::snprintf(text, sizeof(text), "%u", static_cast<uint32_t>(getHardwareClass()));
  setCookie(LF_COOKIE_HARDWARE_CLASS, text, nullptr, nullptr, 1);
  setCookie(LF_COOKIE_APP_FACEBOOK_INITIALIZED, _facebookConfigured ? "true" : "false", nullptr, nullptr, 1);
  char hashed[41] = {};
  getHashedMacAddress(hashed);
  setCookie(LF_COOKIE_ODIN, hashed, nullptr, nullptr, 1);
  writeLanguageCookie();
  publishGameCenterPlayer();
}

// ---- Cookies -------------------------------------------------------------------------------

void lfServiceWebsiteInteraction::setCookie(int32_t kind, const char* value, const char* expiry, const char* domain,
                                            int32_t secure) {
  if (kind < 0 || kind >= LF_COOKIE_COUNT) return;
  if (_cookies.find(kind) == _cookies.end()) _cookies[kind] = lfCookieData{nhString(kCookieNames[kind]), nhString()};
  // The game's value replaces the page's cookie of that name on the cookie
  // domain, whatever domain form the page used, so that both sides read
  // the same one (a page's "begin" left beside the game's "processing"
  // would start the link again at every update).
  deleteTrustedBrowserCookies(kCookieNames[kind]);
  // This changes the jar but not the value in _cookies, so valueOf returns the old text until
  // refreshCookies runs. Code that needs the new value within the same update sets both.
  setBrowserCookie(kCookieNames[kind], value, expiry && expiry[0] ? expiry : nullptr, domain, secure);
}

void lfServiceWebsiteInteraction::setCookie(const char* name, const char* value, const char* expiry,
                                            const char* domain, int32_t secure) {
  const int32_t kind = getCookieKind(name);
  // A known name takes the numbered path, so that the page's cookie of that name is replaced too;
  // other names go straight to the jar.
  if (kind >= 0) {
    setCookie(kind, value, expiry, domain, secure);
  } else if (name) {
    setBrowserCookie(name, value, expiry && expiry[0] ? expiry : nullptr, domain, secure);
  }
}

void lfServiceWebsiteInteraction::clearCookie(int32_t kind) {
  if (kind < 0 || kind >= LF_COOKIE_COUNT) return;
  // Clears the copy as well as the jar, so later steps of the same update no longer see the value.
  // The entry is replaced, which ends the life of a reference got from valueOf: read or copy the
  // value before calling this.
  _cookies.erase(kind);
  _cookies[kind] = lfCookieData{nhString(kCookieNames[kind]), nhString()};
  deleteBrowserCookie(kCookieNames[kind]);
}

nhString lfServiceWebsiteInteraction::getCookie(const char* name) const {
  if (!name) return nhString();
  char value[kCookieBufferBytes] = {};
  const int32_t kind = getCookieKind(name);
  // Reads the jar itself, unlike valueOf, so it works before start and sees changes made since the
  // last refresh. The login flag is worked out for names without a kind as well.
  getTrustedBrowserCookie(name, kind >= 0 ? isLoginKind(kind) : isLoginCookieName(name), value, sizeof(value));
  return nhString(value);
}

const nhString& lfServiceWebsiteInteraction::valueOf(int32_t kind) const {
  static const nhString kEmpty;
  auto at = _cookies.find(kind);
  return at == _cookies.end() ? kEmpty : at->second.value;
}

void lfServiceWebsiteInteraction::refreshCookies() {
  if (!_cookieBuffer || _cookies.empty()) return;
  for (auto& [kind, data] : _cookies) {
    // Both texts are emptied first, so a cookie missing from the jar reads as empty and does not
    // inherit the value read before it.
    _cookieBuffer[0] = '\0';
    data.value = "";
    getTrustedBrowserCookie(data.name.getBuffer(), isLoginKind(kind), _cookieBuffer, kCookieBufferBytes);
    data.value = _cookieBuffer;
  }
}

bool lfServiceWebsiteInteraction::hasLoginCookies() const {
  // Token, user id and login path are needed for each login; the path "Corvane" needs that
  // account's token and id too. With the path "Corvane" and no Corvane id the answer is false,
  // with another path it is true.
  if (valueOf(LF_COOKIE_YR_TOKEN).getLength() == 0 || valueOf(LF_COOKIE_YR_USER_ID).getLength() == 0 ||
      valueOf(LF_COOKIE_LOGIN_PATH).getLength() == 0) {
    return false;
  }
  if (valueOf(LF_COOKIE_LOGIN_PATH) == "Corvane") {
    return valueOf(LF_COOKIE_CORVANE_TOKEN).getLength() != 0 && valueOf(LF_COOKIE_CORVANE_ID).getLength() != 0;
  }
  return true;
}

bool lfServiceWebsiteInteraction::registeredLoginFromCookies() {
  // Outside a started service there is no buffer: read each cookie fresh.
  for (int32_t kind : {LF_COOKIE_YR_TOKEN, LF_COOKIE_YR_USER_ID, LF_COOKIE_LOGIN_PATH, LF_COOKIE_CORVANE_TOKEN,
                       LF_COOKIE_CORVANE_ID}) {
    _cookies[kind].name = kCookieNames[kind];
    _cookies[kind].value = getCookie(kCookieNames[kind]);
  }
  return hasLoginCookies();
}

bool lfServiceWebsiteInteraction::tryCookieLogOn() {
  // Besides the five login cookies read afresh next, logOnFromCookies uses the display name, which
  // comes from this refresh.
  refreshCookies();
  if (!registeredLoginFromCookies()) return false;
  logOnFromCookies();
  return true;
}

void lfServiceWebsiteInteraction::logOnFromCookies() {
  // Copies, since valueOf returns references into the map that clearCookie rewrites.
  const nhString token = valueOf(LF_COOKIE_YR_TOKEN);
  const nhString userId = valueOf(LF_COOKIE_YR_USER_ID);
  const nhString loginPath = valueOf(LF_COOKIE_LOGIN_PATH);
  const nhString corvaneToken = valueOf(LF_COOKIE_CORVANE_TOKEN);
  const nhString corvaneId = valueOf(LF_COOKIE_CORVANE_ID);
  const nhString facebookToken = getCookie("FacebookUserAccessToken");
  const nhString displayName = valueOf(LF_COOKIE_DISPLAY_NAME);
  clearCookie(LF_COOKIE_LOGIN_EVENT);
  // Saved before the login starts, so the login cookies are kept even if the run ends during it.
  saveCookies();
  saveSharedCredentials(displayName.getBuffer());
  if (lfNetworkServicePlayerMonitor* monitor = players()) {
    monitor->logOnWithToken(token.getBuffer(), userId.getBuffer(), corvaneToken.getBuffer(), corvaneId.getBuffer(),
                            loginPath.getBuffer());
  }
  if (lfFacebookManager* facebook = lfFacebookManager::getInstance()) facebook->pageAccessToken = facebookToken;
  record("logOnFromCookies");
}

void lfServiceWebsiteInteraction::saveCookies() {
  saveBrowserCookies();
  record("save");
}

void lfServiceWebsiteInteraction::clearLoginCookies() {
  // clearCookie removes each from the jar and the copy; the save afterwards is needed because the
  // stored jar would otherwise bring them back at the next start.
  for (int32_t kind : {LF_COOKIE_FACEBOOK_USER_ACCESS_TOKEN, LF_COOKIE_YR_TOKEN, LF_COOKIE_YR_USER_ID,
                       LF_COOKIE_CORVANE_ID, LF_COOKIE_CORVANE_TOKEN, LF_COOKIE_LOGIN_PATH}) {
    clearCookie(kind);
  }
  if (lfFacebookManager* facebook = lfFacebookManager::getInstance()) facebook->pageAccessToken = "";
  saveBrowserCookies();
  record("clear");
}

void lfServiceWebsiteInteraction::clearLoginCookiesAfterClose() {
  lfNetworkServicePlayerMonitor* monitor = players();
  if (monitor) {
    // A registered login that is under way, online or offline still needs its cookies. In the
    // other states a user id left in the jar belongs to a login that was not completed or has
    // ended, and the whole set goes.
    const lfUserConnectionStatus status = monitor->getStatus(0);
    if (status == LF_LOGGING_IN_REGISTERED || status == LF_LOGGED_IN_REGISTERED_ONLINE ||
        status == LF_LOGGED_IN_REGISTERED_OFFLINE) {
      return;
    }
  }
  if (getCookie("YrUserID").getLength() != 0) clearLoginCookies();
}

void lfServiceWebsiteInteraction::writeGameCenterFriendResult(bool success) {
  setCookie(LF_COOKIE_GAME_CENTER_FRIEND, success ? "success" : "failed", nullptr, nullptr, 0);
}

void lfServiceWebsiteInteraction::writeFirstLogOnReward(const char* text) {
  if (text) setCookie(LF_COOKIE_FIRST_LOG_ON_REWARD, text, nullptr, nullptr, 1);
}

void lfServiceWebsiteInteraction::writeLoginFailed() {
  record("loginFailure");
  // With no screen open there is no page to tell, and the cookie would wait for the next one.
  if (_currentScreen != 0) setCookie(LF_COOKIE_LOGIN_EVENT, "failed", nullptr, nullptr, 1);
}

int32_t lfServiceWebsiteInteraction::promptForSharedCredentials() { return offerSharedCredentials(); }

void lfServiceWebsiteInteraction::linkGameCenterFromCookies(bool overrideLink) {
  refreshCookies();
  linkGameCenter(getGameCenterLinkState(), getCookie("CorvaneID").getBuffer(), getCookie("CorvaneToken").getBuffer(),
                 overrideLink ? 1 : 0);
}

void lfServiceWebsiteInteraction::logOutActivePlayer() {
  record("logOut");
  if (lfNetworkServicePlayerMonitor* monitor = players()) monitor->endRegisteredLogin(0);
}

void lfServiceWebsiteInteraction::reconnectActivePlayer() {
  record("reconnect");
  if (lfNetworkServicePlayerMonitor* monitor = players()) monitor->resumeLogin(0);
}

void lfServiceWebsiteInteraction::onRegisteredLogOn() {
  // Also run for the page's "reconcileFacebook" request, so it has to bear repeated calls.
  setCookie(LF_COOKIE_UI_TO_LOAD, "profile", nullptr, nullptr, 1);
  setCookie(LF_COOKIE_LOGIN_EVENT, "connected", nullptr, nullptr, 1);
  lfNetworkServicePlayerMonitor* monitor = players();
  if (isFeatureEnabled(LF_FEATURE_FRIENDS_LIST, true) && monitor && !monitor->isAnonymous(0)) {
    if (lfFriendsManager* friends = lfFriendsManager::getInstance()) {
      friends->reconcileFriends(getCookie("CorvaneID").getBuffer(), getCookie("CorvaneToken").getBuffer());
    }
  }
}

void lfServiceWebsiteInteraction::writeUiToLoad() {
  // The result of an earlier login must not reach the page about to load.
  clearCookie(LF_COOKIE_LOGIN_EVENT);
  lfNetworkServicePlayerMonitor* monitor = players();
  const lfUserConnectionStatus status = monitor ? monitor->getStatus(0) : LF_LOGGED_OUT;
  const char* page = "login";
  if (status == LF_LOGGED_IN_REGISTERED_OFFLINE) {
    // Opening the log-on screen is enough to retry an offline login, and the page starts at
    // "connecting" to wait for it.
    reconnectActivePlayer();
    page = "connecting";
  } else if (status == LF_LOGGED_IN_REGISTERED_ONLINE) {
    page = "profile";
  } else if (status == LF_LOGGING_IN_REGISTERED) {
    // The login's lobby connections try again at once.
    if (lfLSGManager* lobbies = lfLSGManager::getInstance()) lobbies->resetBackoff(0);
    page = "connecting";
  }
  setCookie(LF_COOKIE_UI_TO_LOAD, page, nullptr, nullptr, 1);
}

void lfServiceWebsiteInteraction::writeAnalyticsCookies() {
  lfAnalyticsManager* analytics = lfAnalyticsManager::getInstance();
  if (!analytics) return;
  lfNetworkServicePlayerMonitor* monitor = players();
  const uint64_t userId = monitor ? monitor->getUserId(0) : 0;
  const nhString userName = analytics->_platformClient.getUserName(userId);
  const char* token = analytics->_platformClient.getSessionToken(userName.getBuffer());
  setCookie(LF_COOKIE_EMBERLIN_SWRVE_TOKEN, token ? token : "", nullptr, nullptr, 1);
  setCookie(LF_COOKIE_SWRVE_ID, userName.getBuffer(), nullptr, nullptr, 1);
  uint64_t firstLaunch = 0;
  lfKeyValueStore* store = lfKeyValueStore::getInstance();
  if (store && store->getUInt64("Loamfast.FirstLaunchTime", &firstLaunch, LF_STORAGE_PERSISTENT) == 0) {
    char text[32];
    // The stored time is multiplied by 1000: 1700000000 becomes 1700000000000. Without a stored
    // time the cookie is not written.
    std::snprintf(text, sizeof(text), "%" PRIu64, firstLaunch * 1000u);
    setCookie(LF_COOKIE_SWRVE_JOINED, text, nullptr, nullptr, 1);
  }
}

// ---- Page commands -------------------------------------------------------------------------

void lfServiceWebsiteInteraction::update() {
  // Pages load on threads of their own; their ends reach the web UI here.
  PlatformWeb::WebView::deliverFinishedLoads();
  // Loads are delivered even with no screen open, so a preload can finish; page commands are for
  // an open screen.
  if (_currentScreen == 0) return;
  // The commands below work mainly from this snapshot; a cookie the page sets later usually waits
  // for the next update.
  refreshCookies();
  // The reference is used up before clearCookie replaces the entry behind it.
  if (const nhString& title = valueOf(LF_COOKIE_PAGE_TITLE); title.getLength() != 0) {
    setWebPageTitle(decodeSpaces(title.getBuffer()).getBuffer());
    clearCookie(LF_COOKIE_PAGE_TITLE);
  }
  // The request stays in place until the login cookies are complete, so a page that sets the flag
  // first is served at a later update. Clearing it before the log on makes the request run once.
  if (valueOf(LF_COOKIE_LOG_ON_USER) == "true" && hasLoginCookies()) {
    clearCookie(LF_COOKIE_LOG_ON_USER);
    logOnFromCookies();
  }
  if (const nhString name = valueOf(LF_COOKIE_DISPLAY_NAME); name.getLength() != 0) {
    lfNetworkServicePlayerMonitor* monitor = players();
    nhString shared;
    // The shared account follows a rename only if it holds the user's old name. The test must come
    // before setUserName, after which the old name could no longer be compared.
    if (getSharedAccountName(shared) && monitor) {
      const char* recent = monitor->getUserName(0, false);
      if (recent && decodeSpaces(shared.getBuffer()) == recent) setSharedAccountName(name.getBuffer());
    }
    if (monitor) monitor->setUserName(decodeSpaces(name.getBuffer()).getBuffer());
    clearCookie(LF_COOKIE_DISPLAY_NAME);
  }
  if (const nhString request = valueOf(LF_COOKIE_FRIEND_DATA_REQUEST); request.getLength() != 0) {
    for (int32_t action = 0; action < 5; ++action) {
      // A prefix match, since the user id follows the action name: "removeFriend123" matches
      // action 1. The working form "removeFriend123-working" matches as well, which is how a
      // running task is polled.
      if (std::strncmp(request.getBuffer(), kFriendActions[action], std::strlen(kFriendActions[action])) == 0) {
        runFriendAction(request, action);
        break;
      }
    }
  }
  if (valueOf(LF_COOKIE_YR_PROFILE_CHANGED).getLength() != 0) {
    record("profile");
    if (lfAnalyticsManager* analytics = lfAnalyticsManager::getInstance()) analytics->requestProfileData();
    clearCookie(LF_COOKIE_YR_PROFILE_CHANGED);
  }
  if (const int32_t reason = readCloseBrowser(); reason != 0) {
    // Removed before the page is hidden, because closing saves the jar and a command left there
    // would close the next page as soon as it opened.
    clearCookie(LF_COOKIE_CLOSE_BROWSER);
    switch (reason) {
      case LF_UI_CLOSE_LOGOUT:
      // The log out comes before hideWebUi: the close keeps the login cookies while a registered
      // login stands.
      case LF_UI_CLOSE_TERMINATE_LOGIN:
      case LF_UI_CLOSE_INVALID_TOKEN:
        logOutActivePlayer();
        break;
      case LF_UI_CLOSE_ACCOUNT_DELETED:
        logOutActivePlayer();
        record("resetCredentials");
        clearSharedCredentials();
        break;
      case LF_UI_CLOSE_AD_SHOWN_AND_ACCEPTED:
        if (_adKind != 0) {
          const char* pairs[1][2] = {{"Loamfast.Interstitial.Clicked", _adKind == 8 ? "Fraymarch" : kOtherTitleName}};
          lfAnalyticsLogEvent("Loamfast.Interstitial.Clicked", pairs, 1, 0);
        }
        break;
      default:
        record("friendCache");
        lfUpdateFriendCache();
        break;
    }
    hideWebUi(reason);
    _reconnectDialogShown = false;
  }
  if (valueOf(LF_COOKIE_FACEBOOK_APP_REQUEST_DIALOG).getLength() != 0) {
    if (lfFacebookManager* facebook = lfFacebookManager::getInstance()) facebook->showAppRequestDialog();
    clearCookie(LF_COOKIE_FACEBOOK_APP_REQUEST_DIALOG);
  }
  if (const nhString link = valueOf(LF_COOKIE_GAME_CENTER_FRIEND); link == "override" || link == "begin") {
    // "processing" goes into the jar and the copy, so that the same request does not start the
    // link again; link is a copy and still tells "override" from "begin".
    setCookie(LF_COOKIE_GAME_CENTER_FRIEND, "processing", nullptr, nullptr, 0);
    _cookies[LF_COOKIE_GAME_CENTER_FRIEND].value = "processing";
    linkGameCenterFromCookies(link == "override");
  }
  if (const nhString domain = valueOf(LF_COOKIE_DELETE_FOR_DOMAIN); domain.getLength() != 0) {
    deleteBrowserCookiesForDomain(domain.getBuffer());
    clearCookie(LF_COOKIE_DELETE_FOR_DOMAIN);
  }
}

int32_t lfServiceWebsiteInteraction::readCloseBrowser() const {
  const nhString& value = valueOf(LF_COOKIE_CLOSE_BROWSER);
  if (value.getLength() == 0) return 0;
  static const struct {
    const char* text;
    int32_t reason;
  } kCommands[] = {{"login", 1},        {"logout", 2},         {"cancel", 3},    {"terminateLogin", 4},
                   {"invalidToken", 6}, {"facebookReauth", 7}, {"clickedAd", 9}, {"delete", 11}};
  for (const auto& command : kCommands) {
    if (value == command.text) return command.reason;
  }
  // A command not in the table still closes the page, with the reason unknown (5); 0 is kept for
  // no command at all.
  return LF_UI_CLOSE_UNKNOWN;
}

void lfServiceWebsiteInteraction::runFriendAction(const nhString& value, int32_t action) {
  const char* text = value.getBuffer();
  lfNetworkContext* context = lfNetworkContext::get();
  // A request that starts a task comes back here. "removeFriend123" is rewritten as
  // "removeFriend123-working"; later updates land in this branch until the task completes, and the
  // page then gets "success" or, for error 7, "error-7".
  if (std::strstr(text, "-working")) {
    int32_t error = 0;
    const char* answer = nullptr;
    char response[32];
    // A working mark without a task, as a restored jar can hold, is answered with "error-0" so
    // that the page does not wait for ever.
    if (_pendingFriendTask == -1) {
      std::snprintf(response, sizeof(response), "error-%d", 0);
      answer = response;
    } else {
      // The cookie is left as it is, so the next update asks again.
      if (!lfIsTaskComplete(_pendingFriendTask)) return;
      lfTaskStatus status = LF_TASK_NOT_IN_USE;
      lfGetTaskStatus(_pendingFriendTask, &status);
      lfGetTaskErrorCode(_pendingFriendTask, &error);
      if (status == LF_TASK_SUCCESS) {
        answer = "success";
      } else {
        std::snprintf(response, sizeof(response), "error-%d", error);
        answer = response;
      }
    }
    clearCookie(LF_COOKIE_FRIEND_DATA_REQUEST);
    _cookies[LF_COOKIE_FRIEND_QUERY_RESPONSE].value = answer;
    setCookie(LF_COOKIE_FRIEND_QUERY_RESPONSE, answer, nullptr, nullptr, 1);
    _pendingFriendTask = -1;
    return;
  }
  const char* rest = text + std::strlen(kFriendActions[action]);
  // Parsing ends at the first character that is no digit: "sendInvite123 abc" gives user 123 and
  // the message "abc". A request without digits gives 0.
  const uint64_t userId = std::strtoull(rest, nullptr, 10);
  _pendingFriendTask = -1;
  switch (action) {
    case 0: {
      std::memset(_inviteRecord, 0, sizeof(_inviteRecord));
      const char* blank = std::strchr(rest, ' ');
      // The message field is 144 bytes and may be filled without a terminator; a longer or missing
      // message is replaced by the default, not cut.
      if (blank && std::strlen(blank + 1) <= 144) {
        std::memcpy(_inviteRecord, blank + 1, std::strlen(blank + 1));
      } else {
        const nhString plain = getLocalizedString("loc_LetsBeFriends");
        // The default is encoded in base64 here, while the page's own message is copied as it
        // came. strncpy fills the rest of the field with zeros.
        std::string encoded(nhBase64::getEncodedSize(plain.getLength()), '\0');
        nhBase64::encode(plain.getBuffer(), encoded.data(), plain.getLength(), encoded.size());
        std::strncpy(reinterpret_cast<char*>(_inviteRecord), encoded.c_str(), 144);
      }
      std::memcpy(_inviteRecord + 144, "DIRECT", 6);
      _pendingFriendTask = _friendCalls.sendInvite ? _friendCalls.sendInvite(_inviteRecord, userId) : int16_t(-1);
      break;
    }
    case 1:
      _pendingFriendTask = _friendCalls.removeFriend ? _friendCalls.removeFriend(userId) : int16_t(-1);
      break;
    case 2:
      _pendingFriendTask = _friendCalls.unlinkFriends ? _friendCalls.unlinkFriends(1) : int16_t(-1);
      break;
    case 3:
      // Starts no task that is followed here, so _pendingFriendTask stays -1 and the request ends
      // without a response cookie.
      onRegisteredLogOn();
      break;
    case 4:
      _pendingFriendTask = _friendCalls.unlinkFriends ? _friendCalls.unlinkFriends(3) : int16_t(-1);
      break;
    default:
      break;
  }
  clearCookie(LF_COOKIE_FRIEND_DATA_REQUEST);
  if (_pendingFriendTask == -1 || !context) return;
  lfStartTask(_pendingFriendTask);
  char working[256];
  std::snprintf(working, sizeof(working), "%s-working", text);
  setCookie(LF_COOKIE_FRIEND_DATA_REQUEST, working, nullptr, nullptr, 1);
}

// ---- Display ---------------------------------------------------------------------------------

void lfServiceWebsiteInteraction::displayScreen(int32_t screen, const lfUserInterfaceParameters* settings) {
  const nhString* found = screenUrl(screen);
  if (!found || _currentScreen != 0) return;
  // Both branches configure the web UI before the checks below, so a refusal that hides it can
  // report to this caller's callback.
  if (screen == LF_UI_ADVERTISEMENT) {
    lfUserInterfaceParameters advertisement;
    // The last layout value, -1, centres the panel vertically. Of the caller's settings just the
    // callback is used, so the size does not depend on the caller.
    advertisement.layout[0] = 480;
    advertisement.layout[1] = 271;
    advertisement.layout[2] = 0;
    advertisement.layout[3] = -1;
    advertisement.orientationFlags = 12;
    advertisement.closeCallback = settings ? settings->closeCallback : nullptr;
    configureWebUi(&advertisement);
  } else {
    configureWebUi(settings);
  }
  if (getOsVersion() < getMinimumOsVersion()) {
    const nhString minimum = getMinimumOsVersionString();
    showAlert(getLocalizedString("loc_Error").getBuffer(),
              getLocalizedString("loc_ErrorIOSOutOfDate", minimum.getBuffer()).getBuffer());
    hideWebUi(LF_UI_CLOSE_CANCEL);
    return;
  }
  char whitelist[1024];
  if (lfNetworkContext* context = lfNetworkContext::get();
      context && getServerPath(LF_SERVER_PATH_GET_URL_WHITELIST, whitelist, sizeof(whitelist)) && whitelist[0]) {
    // The page does not wait for this request. onWhitelistLoaded installs the list when it
    // arrives, and until then the present list applies.
    if (lfNetworkTaskHttp* task = nhNew<lfNetworkTaskHttp>(whitelist, nullptr, 0u)) {
      task->useOwnResponseBuffer(kWhitelistBytes);
      task->_completionCallback = &onWhitelistLoaded;
      context->getDefaultTaskManager().addTask(task);
    }
  }
  lfLSGManager* lobbies = lfLSGManager::getInstance();
  if (lobbies && lobbies->isOutOfDate(true)) {
    postLoamfastEvent(25, nullptr, 0);
    showAlert(getLocalizedString("loc_Error").getBuffer(), getLocalizedString("loc_ErrorLoamfastOutOfDate").getBuffer());
    hideWebUi(LF_UI_CLOSE_CANCEL);
    return;
  }
  // A copy, because applyInterstitialRule appends to it and the stored URL must not grow with each
  // advertisement.
  nhString url = *found;
  if (screen == LF_UI_ADVERTISEMENT && !applyInterstitialRule(url)) {
    hideWebUi(LF_UI_CLOSE_AD_NOT_SHOWN);
    return;
  }
  // Written before the load so that the page finds the cookie when it starts.
  if (screen == LF_LOG_ON_UI) writeUiToLoad();
  displayWebPage(url.getBuffer());
  _currentScreen = screen;
  dismissReconnectionDialog();
  _reconnectDialogShown = false;
}

bool lfServiceWebsiteInteraction::applyInterstitialRule(nhString& url) {
  if (!isFeatureEnabled(LF_FEATURE_INTERSTITIALS, true)) return false;
  const bool thisGame = lfIsApplicationInstalled(kApplicationThisGame);
  const bool other = lfIsApplicationInstalled(kApplicationOther);
  if (thisGame && other) return false;
  // Two are allowed before handleEvent sets the count back to 0, which it does on cable status 2
  // and on event code 3.
  if (_adsSinceConnectionLoss >= 2) return false;
  lfKeyValueStore* store = lfKeyValueStore::getInstance();
  const uint64_t nowMilliseconds = lfGetTimeMilliseconds();
  const uint32_t now = static_cast<uint32_t>(nowMilliseconds / 1000u);
  uint32_t start = 0;
  uint32_t count = 0;
  const bool hasStart = store && store->getUInt("LF_INTERSTITIAL_DAILY_AD_START", &start, LF_STORAGE_USER) == 0;
  if (store && store->getUInt("LF_INTERSTITIAL_ADS_SHOWN_TODAY", &count, LF_STORAGE_USER) != 0) count = 0;
  // The period lasts 86400 seconds from its first advertisement. With a start of 1000, 87399 still
  // belongs to it and 87400 opens a new one. A clock set back behind the start opens a new one
  // too, and the test now < start keeps the unsigned difference from wrapping.
  if (!hasStart || now < start || now - start > 86399u) {
    count = 0;
    if (store) store->setUInt("LF_INTERSTITIAL_DAILY_AD_START", now, LF_STORAGE_USER);
  } else if (count > 3) {
    // Counts 0 to 3 pass, so a period allows four advertisements.
    return false;
  }
  ++_adsSinceConnectionLoss;
  ++count;
  if (store) store->setUInt("LF_INTERSTITIAL_ADS_SHOWN_TODAY", count, LF_STORAGE_USER);
  int32_t kind = 8;
  // Advertises the title that is not installed; with neither installed, the lowest random bit
  // picks one.
  if (thisGame) {
    kind = 4;
  } else if (other) {
    kind = 8;
  } else {
    nhRandom random(static_cast<uint32_t>(nowMilliseconds));
    kind = (random.nextUInt() & 1u) ? 4 : 8;
  }
  _adKind = kind;
  char suffix[32];
  std::snprintf(suffix, sizeof(suffix), "&adToDisplay=%i", kind);
  url = url + suffix;
  const char* pairs[1][2] = {{"Loamfast.Interstitial.Displayed", kind == 8 ? "Fraymarch" : kOtherTitleName}};
  lfAnalyticsLogEvent("Loamfast.Interstitial.Displayed", pairs, 1, 0);
  return true;
}

void lfServiceWebsiteInteraction::preloadScreen(int32_t screen) {
  if (_currentScreen != 0) return;
  const nhString* found = screenUrl(screen);
  const nhString url = found ? *found : nhString();
  if (screen == LF_LOG_ON_UI) writeUiToLoad();
  if (getHardwareClass() > 1) preloadWebPage(url.getBuffer());
}

void lfServiceWebsiteInteraction::onBrowserClosed(int32_t reason) {
  if (reason != LF_UI_CLOSE_SHUTDOWN) {
    char report[64];
    std::snprintf(report, sizeof(report), "report %s", getCloseReasonAnalyticsName(reason));
    record(report);
    if (lfAnalyticsManager* analytics = lfAnalyticsManager::getInstance()) {
      char gameName[32];
      std::snprintf(gameName, sizeof(gameName), "%s", valueOf(LF_COOKIE_GAME_NAME).getBuffer());
      char pageId[32];
      std::snprintf(pageId, sizeof(pageId), "%s", valueOf(LF_COOKIE_PAGE_ID).getBuffer());
      const char* pairs[4][2] = {{"gameName", gameName},
                                 {"DashboardLaunchScreen", getScreenAnalyticsName(_currentScreen)},
                                 {"ReasonToClose", getCloseReasonAnalyticsName(reason)},
                                 {"PageId", pageId}};
      // PageId is the last pair, so a count of 3 leaves it out when the page gave none.
      // _currentScreen must still hold the screen here; it is reset below.
      analytics->_platformClient.logEvent("Loamfast.Dashboard.BrowserClosed", pairs, pageId[0] ? 4 : 3, false);
    }
  }
  if (_reconnectDialogShown) {
    dismissReconnectionDialog();
    _reconnectDialogShown = false;
  }
  _currentScreen = 0;
  saveCookies();
  if (reason != LF_UI_CLOSE_MULTIPLE_LOG_ON && reason != LF_UI_CLOSE_SHUTDOWN) reconnectActivePlayer();
}

// ---- Events -----------------------------------------------------------------------------------

void lfServiceWebsiteInteraction::handleEvent(lfNetworkEvent* event) {
  if (!event) return;
  lfNetworkServicePlayerMonitor* monitor = players();
  if (event->_type == LF_EVENT_CABLE_STATUS) {
    if (static_cast<lfNetworkEventCableStatusUpdate*>(event)->_status != 2) return;
    _adsSinceConnectionLoss = 0;
    // _reconnectDialogShown keeps repeated events from resuming the login and opening the dialog
    // again.
    if (_currentScreen != 0 && !_reconnectDialogShown) {
      reconnectActivePlayer();
      displayReconnectionDialog();
      _reconnectDialogShown = true;
    }
    return;
  }
  if (event->_type == LF_EVENT_LSG_GENERIC) {
    if (static_cast<lfNetworkEventLSGGeneric*>(event)->_code == 5 && _currentScreen != 0) {
      hideWebUi(LF_UI_CLOSE_MULTIPLE_LOG_ON);
    }
    return;
  }
  if (event->_type != LF_EVENT_LOAMFAST) return;
  auto* loamfast = static_cast<lfLoamfastEvent*>(event);
  switch (loamfast->_code) {
    case 2: {
      writeAnalyticsCookies();
      // Asked of the monitor, since this one event code covers registered and anonymous log ons.
      if (monitor && monitor->getStatus(0) == LF_LOGGED_IN_REGISTERED_ONLINE) onRegisteredLogOn();
      if (monitor && monitor->isAnonymous(0)) {
        char text[64];
        std::snprintf(text, sizeof(text), "%" PRIu64, loamfast->_userId);
        setCookie(LF_COOKIE_LSG_USER_ID, text, nullptr, nullptr, 1);
      }
      break;
    }
    case 3:
      _adsSinceConnectionLoss = 0;
      // An empty text or the device's anonymous name, read at start, opens no dialog.
      if (_currentScreen != 0 && loamfast->_text.getLength() != 0 && loamfast->_text != _deviceUserName &&
          !_reconnectDialogShown) {
        reconnectActivePlayer();
        displayReconnectionDialog();
        _reconnectDialogShown = true;
      }
      break;
    case 4:
      buildServerPaths();
      // Needs the server paths rebuilt by the line before; in the other order the URLs would be
      // built from the old ones.
      buildScreenUrls();
      checkCacheClearVersion();
      break;
    case 22:
      if (!_reconnectDialogShown || !monitor) break;
      // The dialog follows the login state: online closes it, a login in progress shows it
      // spinning again, offline changes it to the error texts.
      switch (monitor->getStatus(0)) {
        case LF_LOGGED_IN_ANONYMOUSLY_ONLINE:
        case LF_LOGGED_IN_REGISTERED_ONLINE:
          dismissReconnectionDialog();
          _reconnectDialogShown = false;
          break;
        case LF_LOGGED_IN_ANONYMOUSLY_OFFLINE:
        case LF_LOGGED_IN_REGISTERED_OFFLINE:
          // _reconnectDialogShown stays set because the dialog is still open, so a later event can
          // close it or start it spinning again.
          timeoutReconnectionDialog();
          break;
        case LF_LOGGING_IN_ANONYMOUSLY:
        case LF_LOGGING_IN_REGISTERED:
          displayReconnectionDialog();
          break;
        default:
          break;
      }
      break;
    default:
      break;
  }
}

}  // namespace loamfast
