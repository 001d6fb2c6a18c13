// The in-game web pages on loopback: the page cookie protocol of the
// website interaction service, the browser cookies and web cache, the web
// view controller's layout, hiding and load failures, and the external
// link controller's decisions.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "online/content/web.h"
#include "online/services/network/network_event.h"
#include "online/services/network/player_monitor.h"
#include "online/services/store/key_value_store.h"
#include "online/services/tasks/task_handle_table.h"
#include "online/sdk/nhUtilities/nh_base64.h"
#include "tests/online/content/web_test_support.h"

using namespace loamfast;

namespace {

// The friend calls of the friend actions: each records what it was given
// and answers a registered task whose outcome the test sets.
struct FriendCalls {
  // The friend calls are plain static functions with no context argument, so they reach their
  // record through this single instance. It outlives each test, which is why the fixture's SetUp
  // assigns a fresh one.
  static FriendCalls& get() {
    static FriendCalls calls;
    return calls;
  }
  std::vector<std::string> messages;
  std::vector<uint64_t> users;
  bool refuse = false;
  // The outcome of a friend call is decided here. With refuse set it answers -1, which the service
  // takes as "no task started". Otherwise it registers a task with the default manager, so a test
  // can finish it with runTasks() and see the answer at the next update.
  static int16_t task() {
    if (get().refuse) return -1;
    lfNetworkContext* context = lfNetworkContext::get();
    return context->getTaskHandleTable().addTask(nhNew<lfNetworkTask>(), &context->getDefaultTaskManager(), nullptr);
  }
  // The record is a fixed layout: the message fills bytes 0 to 143 and a second string starts at
  // byte 144. A message of exactly 144 characters has no terminator inside its field, so strnlen
  // with the limit 144 keeps the read from running on into "DIRECT".
  static int16_t sendInvite(const uint8_t* record, uint64_t user) {
    get().messages.emplace_back(reinterpret_cast<const char*>(record), strnlen(reinterpret_cast<const char*>(record), 144));
    get().users.push_back(user);
    EXPECT_STREQ(reinterpret_cast<const char*>(record + 144), "DIRECT");
    return task();
  }
  static int16_t removeFriend(uint64_t user) {
    get().users.push_back(user);
    return task();
  }
  // The group goes into the same list as the user ids, so after an unlink users.back() is a group
  // number and not a player.
  static int16_t unlink(uint32_t group) {
    get().users.push_back(group);
    return task();
  }
};

// The buffer is sized by getEncodedSize and filled with zeros. Returning through c_str() ends the
// string at the first zero, so unused bytes at its end do not count towards the length when
// messages are compared.
std::string base64(const std::string& text) {
  std::string out(nhBase64::getEncodedSize(text.size()), '\0');
  nhBase64::encode(text.data(), out.data(), text.size(), out.size());
  return out.c_str();
}

// Adds two things to the general web fixture: the friend calls are replaced by the recording ones
// above, and the server has a plain log-on page at "/". A test that needs page cookies replaces
// that page before it opens it.
class PageTest : public WebTest {
 protected:
  void SetUp() override {
    WebTest::SetUp();
    // Without this reset, messages, users and above all refuse = true would carry over from an
    // earlier test in the same process.
    FriendCalls::get() = FriendCalls{};
    web->_friendCalls = lfWebFriendCalls{&FriendCalls::sendInvite, &FriendCalls::removeFriend, &FriendCalls::unlink};
    pages.setPage("/", "<html><body>log on</body></html>");
  }
};

}  // namespace

TEST_F(PageTest, APageLoadsOverLoopbackAndItsCookiesCloseIt) {
  pages.setPage("/", "<html>log on</html>", {"PageTitle=Welcome%20back; Path=/; Secure", "CloseBrowser=cancel; Secure"});
  openPage();
  ASSERT_EQ(web->getCurrentScreen(), LF_LOG_ON_UI);
  EXPECT_EQ(controller->_webView.content(), "<html>log on</html>");
  EXPECT_EQ(controller->_view.superview(), &window) << "shown once the page loaded";
  EXPECT_EQ(browserCookie("UiToLoad"), "login");
  EXPECT_EQ(browserCookie("LoamfastVersion"), "loamfast-iOS-Ver0");
  const httptest::RecordedRequest request = server.requests().back();
  EXPECT_NE(request.header("Cookie").find("UiToLoad=login"), std::string::npos) << "the game's cookies go to the page";
  EXPECT_NE(request.header("User-Agent").find(" Loamfast/"), std::string::npos);
  // The page's cookies arrived with the load, yet the screen was still open above. Commands are
  // carried out in update(), so each test needs one update after setting a cookie before it can
  // check the effect.
  web->update();
  // The title cookie is percent-decoded, "Welcome%20back" to "Welcome back", and the controller
  // puts a tab in front of it.
  EXPECT_EQ(controller->_pageTitle, "\tWelcome back");
  EXPECT_EQ(closes(), std::vector<int32_t>{LF_UI_CLOSE_CANCEL});
  EXPECT_EQ(web->getCurrentScreen(), 0);
  EXPECT_TRUE(called("friendCache"));
  EXPECT_TRUE(called("report UI_CLOSE_CANCEL"));
  EXPECT_EQ(controller->_webView.currentUrl(), "about:blank");
  EXPECT_EQ(controller->_view.superview(), nullptr);
}

TEST_F(PageTest, CloseCommandsMapToTheirReasons) {
  // Each value is the text of a CloseBrowser cookie. The match respects case: "login" gives 1,
  // while "LOGIN" is not taken for it and gives 5.
  struct Case {
    const char* value;
    int32_t reason;  // 0: the page stays
  } cases[] = {{"login", 1}, {"logout", 2}, {"cancel", 3}, {"terminateLogin", 4}, {"LOGIN", 5}, {"invalidToken", 6},
               {"facebookReauth", 7}, {"clickedAd", 9}, {"delete", 11}, {"", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    closes().clear();
    openPage();
    ASSERT_EQ(web->getCurrentScreen(), LF_LOG_ON_UI);
    pageCookie("CloseBrowser", c.value);
    web->update();
    if (c.reason == 0) {
      EXPECT_TRUE(closes().empty());
      EXPECT_EQ(web->getCurrentScreen(), LF_LOG_ON_UI) << "an empty command does nothing";
      // The empty command left the page open, so it is closed by hand here instead of by a
      // command.
      controller->hide();
      continue;
    }
    EXPECT_EQ(closes(), std::vector<int32_t>{c.reason});
    EXPECT_EQ(browserCookie("CloseBrowser"), "") << "the command is emptied";
  }
  EXPECT_TRUE(called("logOut"));
  EXPECT_TRUE(called("resetCredentials")) << "delete resets the shared credentials";
}

TEST_F(PageTest, OnlyTheCookieDomainsPagesGiveCommands) {
  openPage();
  PlatformWeb::HTTPCookie foreign;
  foreign.name = "CloseBrowser";
  foreign.value = "cancel";
  // This domain begins with the full text of the cookie domain but ends in another one. A
  // comparison by prefix or substring would accept it, so the case fails if the domain check is
  // loosened to that.
  foreign.domain = ".127.0.0.1.evil.example";
  PlatformWeb::HTTPCookieStorage::shared().setCookie(foreign);
  foreign.name = "LogOnUser";
  foreign.value = "true";
  PlatformWeb::HTTPCookieStorage::shared().setCookie(foreign);
  for (const char* name : {"YrToken", "YrUserID"}) {
    foreign.name = name;
    foreign.value = "stolen";
    // The values are marked secure so that the domain is the one thing wrong with them. Otherwise
    // the missing flag could explain the refusal and the domain rule would go untested.
    foreign.secure = true;
    PlatformWeb::HTTPCookieStorage::shared().setCookie(foreign);
  }
  pageCookie("LoginPath", "YRAccounts");
  web->update();
  EXPECT_EQ(web->getCurrentScreen(), LF_LOG_ON_UI) << "a foreign CloseBrowser is not read";
  EXPECT_FALSE(called("logOnFromCookies")) << "a foreign page's LogOnUser and login values are not read";
  // Login values from the cookie domain but not secure are not read either.
  pageCookie("YrToken", "t", false);
  pageCookie("YrUserID", "u", false);
  // The command and the login path now come from the right domain, so the missing secure flag on
  // the two login values is what holds the log-on back.
  pageCookie("LogOnUser", "true");
  web->update();
  EXPECT_FALSE(called("logOnFromCookies"));
}

TEST_F(PageTest, LogOnUserWaitsForCompleteLoginCookies) {
  openPage();
  pageCookie("YrToken", "tok");
  pageCookie("YrUserID", "u1");
  // This login path asks for more than the token and user id: CorvaneID and CorvaneToken must be
  // there too. The test leaves out the last one first, to show that an incomplete set starts
  // nothing.
  pageCookie("LoginPath", "Corvane");
  pageCookie("CorvaneID", "c1");
  pageCookie("LogOnUser", "TRUE");
  web->update();
  EXPECT_FALSE(called("logOnFromCookies")) << "only the exact value true counts";
  pageCookie("LogOnUser", "true");
  web->update();
  EXPECT_FALSE(called("logOnFromCookies")) << "the Corvane token is missing";
  EXPECT_EQ(browserCookie("LogOnUser"), "true") << "the request stays until the token arrives";
  pageCookie("CorvaneToken", "ct1");
  // No new LogOnUser is written before this update. The request kept from the previous one is
  // tried again, now finds the complete set, and is emptied once the log-on has started.
  web->update();
  EXPECT_TRUE(called("logOnFromCookies"));
  EXPECT_EQ(browserCookie("LogOnUser"), "");
  ASSERT_TRUE(monitor()->_accountCredentials);
  EXPECT_STREQ(monitor()->_accountCredentials->_token, "tok");
  EXPECT_STREQ(monitor()->_accountCredentials->_corvaneToken, "ct1");
}

TEST_F(PageTest, SendInviteMessageRules) {
  // The expected default message is the localized text in base64, cut to the 144 characters that
  // the message field of the invite record can hold.
  const std::string fallback = base64(getLocalizedString("loc_LetsBeFriends").getBuffer()).substr(0, 144);
  const std::string m144(144, 'm');
  // The rules by example: no space after the id gives the default text, and a space with nothing
  // behind it gives an empty message. 144 characters pass unchanged, while 145 are not shortened
  // but replaced by the default.
  struct Case {
    std::string value;
    std::string message;
  } cases[] = {{"sendInvite42", fallback},
               {"sendInvite42 " + std::string(145, 'm'), fallback},
               {"sendInvite42 " + m144, m144},
               {"sendInvite42 ", ""},
               {"sendInvite42 hi there", "hi there"}};
  openPage();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.substr(0, 20));
    FriendCalls::get().messages.clear();
    pageCookie("FriendDataRequest", c.value.c_str());
    // The first update reads the digits after the prefix as the user id, starts the task and
    // appends "-working" to the request. The mark tells a request under way from a new one, so
    // later updates wait for the task and do not send the invite again.
    web->update();
    ASSERT_EQ(FriendCalls::get().messages.size(), 1u);
    EXPECT_EQ(FriendCalls::get().messages[0], c.message);
    EXPECT_EQ(FriendCalls::get().users.back(), 42u);
    EXPECT_EQ(browserCookie("FriendDataRequest"), c.value + "-working");
    runTasks();
    // The task is finished by now. This second update turns its result into FriendQueryResponse
    // for the page, empties the request and sets the pending task back to -1, which leaves the
    // service ready for the next case.
    web->update();
    EXPECT_EQ(browserCookie("FriendQueryResponse"), "success");
    EXPECT_EQ(browserCookie("FriendDataRequest"), "");
    EXPECT_EQ(web->_pendingFriendTask, -1);
  }
}

TEST_F(PageTest, FriendRequestsWithoutTaskOrPrefix) {
  openPage();
  // The mark says that a task is running, but none was started. The page gets an error as its
  // answer, so it is not left waiting for a result that cannot come.
  pageCookie("FriendDataRequest", "removeFriend7-working");
  web->update();
  EXPECT_EQ(browserCookie("FriendQueryResponse"), "error-0") << "-working with no task";
  pageCookie("FriendDataRequest", "befriend7");
  web->update();
  // A second update shows that an unknown request is left alone on later passes as well, and is
  // not marked or emptied with a delay.
  web->update();
  EXPECT_EQ(browserCookie("FriendDataRequest"), "befriend7") << "no prefix matches: left as it is";
  FriendCalls::get().refuse = true;
  // The "error-0" from the first part is still stored. It must go, or the check below could not
  // show that a refused call writes no response at all.
  deleteBrowserCookie("FriendQueryResponse");
  pageCookie("FriendDataRequest", "unlinkGameCenter");
  web->update();
  EXPECT_EQ(browserCookie("FriendDataRequest"), "") << "a call that starts no task empties the request";
  EXPECT_EQ(browserCookie("FriendQueryResponse"), "");
  EXPECT_EQ(FriendCalls::get().users.back(), 3u) << "group 3";
}

TEST_F(PageTest, InterstitialLimits) {
  lfKeyValueStore* store = lfKeyValueStore::getInstance();
  // The rule changes the URL in place when it grants an ad, so each request starts with a fresh
  // string. The result says whether an ad may be shown.
  auto request = [&]() {
    nhString url("https://ads/");
    return web->applyInterstitialRule(url);
  };
  // Status 2 reports the link as lost. Besides its other effects, this restarts the count of ads
  // allowed since the last loss.
  auto linkLost = [&]() {
    lfNetworkEventCableStatusUpdate event;
    event._status = 2;
    web->handleEvent(&event);
  };
  // Two limits work side by side: four ads in a day and two after each link loss. Losing the link
  // before each request keeps the second limit out of play, so the refusal that follows comes from
  // the daily one.
  for (int i = 0; i < 4; ++i) {
    linkLost();
    EXPECT_TRUE(request()) << i;
    wallClock.milliseconds += 1000;
  }
  linkLost();
  // The loop moved the clock by 4 s, so the fifth request comes 80004 s after the first ad, still
  // inside the 86400 s of its day.
  wallClock.milliseconds += 80000u * 1000u;
  EXPECT_FALSE(request()) << "a fifth ad within the day";
  uint32_t start = 0;
  ASSERT_EQ(store->getUInt("LF_INTERSTITIAL_DAILY_AD_START", &start, LF_STORAGE_USER), 0);
  // The stored start is in seconds and the clock in milliseconds. The clock is set to exactly
  // start + 86400 s, which pins the boundary: at that very second a new day has begun.
  wallClock.milliseconds = (uint64_t(start) + 86400u) * 1000u;
  EXPECT_TRUE(request()) << "86400 s after the day's first ad the count restarts";
  EXPECT_TRUE(request());
  // Two more days put the daily limit out of the question. The two ads just granted both came
  // after the last link loss, so the limit per loss alone refuses this one.
  wallClock.milliseconds += 2 * 86400u * 1000u;
  EXPECT_FALSE(request()) << "a third ad since the link was lost, even on a new day";
  // This game installed, the other title not: always ad kind 4.
  PlatformShell::UrlSchemes::registerScheme(getApplicationUrlScheme(8));
  for (int i = 0; i < 3; ++i) {
    linkLost();
    // The URL already has a query, so the ad kind is joined with "&". Three ads on this day stay
    // below the daily four, and each follows its own link loss.
    nhString url("https://ads/?ODIN=x");
    ASSERT_TRUE(web->applyInterstitialRule(url));
    EXPECT_STREQ(url, "https://ads/?ODIN=x&adToDisplay=4");
    EXPECT_EQ(web->_adKind, 4);
  }
  PlatformShell::UrlSchemes::registerScheme(getApplicationUrlScheme(4));
  // After this loss neither limit is reached, as the day has seen three ads and the loss count is
  // fresh. The refusal below therefore comes from the installed titles.
  linkLost();
  EXPECT_FALSE(request()) << "both titles installed";
}

TEST_F(PageTest, ClosingBookkeepingByReason) {
  pageCookie("YrUserID", "u");
  pageCookie("YrToken", "t");
  openPage();
  controller->hideWithReason(LF_UI_CLOSE_AD_SHOWN_AND_ACCEPTED);
  EXPECT_EQ(controller->_webView.content(), "<html><body>log on</body></html>") << "reason 9 keeps the page";
  EXPECT_EQ(browserCookie("YrUserID"), "u") << "and the login cookies";
  EXPECT_TRUE(called("reconnect"));
  for (int32_t reason : {LF_UI_CLOSE_MULTIPLE_LOG_ON, LF_UI_CLOSE_SHUTDOWN}) {
    SCOPED_TRACE(reason);
    openPage();
    // The call log still holds the "reconnect" of the first close. Only entries added from this
    // index on belong to the close under test, so the loop below starts there.
    const uint32_t before = web->getCalls().getCount();
    controller->hideWithReason(reason);
    bool reconnected = false;
    bool reported = false;
    for (uint32_t i = before; i < web->getCalls().getCount(); ++i) {
      reconnected = reconnected || web->getCalls()[i] == "reconnect";
      // A report entry carries the reason's name after the word, as in "report UI_CLOSE_CANCEL",
      // so the first six characters are compared and not the whole entry.
      reported = reported || strncmp(web->getCalls()[i].getBuffer(), "report", 6) == 0;
    }
    EXPECT_FALSE(reconnected);
    EXPECT_EQ(reported, reason == LF_UI_CLOSE_MULTIPLE_LOG_ON) << "reason 12 sends no closing report";
    EXPECT_EQ(controller->_webView.currentUrl(), "about:blank");
  }
  EXPECT_EQ(browserCookie("YrUserID"), "") << "an anonymous player's login cookies go with the page";
  // A lobby event of kind 5 closes an open page with reason 8.
  openPage();
  closes().clear();
  lfNetworkEventLSGGeneric event;
  event._code = 5;
  web->handleEvent(&event);
  EXPECT_EQ(closes(), std::vector<int32_t>{LF_UI_CLOSE_MULTIPLE_LOG_ON});
}

TEST_F(PageTest, DisplayAndPreloadWhileAPageIsOpenDoNothing) {
  openPage();
  const int loads = controller->_webView.loads();
  // A screen other than the open one is asked for. If the call were carried out, it would show in
  // the load count as well as in the current screen.
  web->displayScreen(LF_TERMS_OF_SERVICE_UI, nullptr);
  web->preloadScreen(LF_TERMS_OF_SERVICE_UI);
  EXPECT_EQ(controller->_webView.loads(), loads);
  EXPECT_EQ(web->getCurrentScreen(), LF_LOG_ON_UI);
}

TEST_F(PageTest, ConfigurationCodeFourRebuildsTheUrlsAndClearsTheCache) {
  lfKeyValueStore* store = lfKeyValueStore::getInstance();
  const nhString before = *web->screenUrl(LF_FRIENDS_UI);
  EXPECT_NE(std::string(before.getBuffer()).find("127.0.0.1"), std::string::npos);
  PlatformWeb::URLCache* cache = PlatformWeb::URLCache::shared();
  ASSERT_NE(cache, nullptr);
  PlatformWeb::CachedURLResponse response;
  response.data = "cached";
  // One response is stored by hand so that the cache has content and a file on disk, whatever the
  // controller itself has loaded so far.
  cache->storeCachedResponse(response, PlatformWeb::URLRequest{"https://x/", "GET"});
  const size_t cached = PlatformWeb::URLCache::shared()->storedCount();
  const std::string file = cache->diskFile();
  EXPECT_EQ(file, std::string(getCachesDirectory()) + PlatformWeb::URLCache::bundleIdentifier() + "/WebCache.db");
  EXPECT_TRUE(std::filesystem::exists(file)) << "stored on disk too";
  ASSERT_GE(cached, 1u) << "with the server-cache page the controller loaded at its start";
  // The remote variable holds the version that is asked for, the analytics entry the version last
  // applied. Equal values, 3 and 3, mean there is nothing to do. Raising the remote one to 4
  // clears the cache, and the 4 is then written back as applied.
  ASSERT_EQ(store->setInt("CACHE_CLEAR_VERSION", 3, LF_STORAGE_REMOTE_VARIABLE), 0);
  ASSERT_EQ(store->setInt("CACHE_CLEAR_VERSION", 3, LF_STORAGE_ANALYTICS), 0);
  lfServerSettings settings;
  // The host changes while the port stays, so the rebuilt URLs can be told from the old ones. The
  // cookie domain checked below is the host alone, without the port.
  settings.domains[0] = "127.0.0.2:" + std::to_string(server.port());
  setServerSettings(settings);
  lfLoamfastEvent event;
  event._code = 4;
  web->handleEvent(&event);
  EXPECT_NE(std::string(web->screenUrl(LF_FRIENDS_UI)->getBuffer()).find("127.0.0.2"), std::string::npos);
  EXPECT_STREQ(web->getCookieDomain(), "127.0.0.2");
  EXPECT_EQ(PlatformWeb::URLCache::shared()->storedCount(), cached) << "3 applied: nothing to clear";
  ASSERT_EQ(store->setInt("CACHE_CLEAR_VERSION", 4, LF_STORAGE_REMOTE_VARIABLE), 0);
  web->handleEvent(&event);
  EXPECT_EQ(PlatformWeb::URLCache::shared()->storedCount(), 0u);
  EXPECT_FALSE(std::filesystem::exists(file)) << "the cache's file goes with it";
  int32_t applied = 0;
  ASSERT_EQ(store->getInt("CACHE_CLEAR_VERSION", &applied, LF_STORAGE_ANALYTICS), 0);
  EXPECT_EQ(applied, 4);
  // Clearing leaves a working cache behind, set up with the same file name and a disk capacity of
  // 0x2000000 bytes, which is 32 MiB.
  EXPECT_EQ(PlatformWeb::URLCache::shared()->diskPath(), "WebCache.db");
  EXPECT_EQ(PlatformWeb::URLCache::shared()->diskCapacity(), 0x2000000u);
}

// ---- Browser cookies -------------------------------------------------------------------

TEST_F(WebTest, PersistentCookiesComeBackSessionOnesNever) {
  // A zone away from UTC is needed to see that an expiry day starts at local midnight. For
  // 2031-05-06 in New York that is 04:00 UTC, so code working in UTC would fail the hour check
  // below. tzset() makes the C library take up the change.
  setenv("TZ", "America/New_York", 1);
  tzset();
  // The arguments are name, value, expiry day, domain and the secure flag. No day makes a session
  // cookie, which must not survive a restore. No domain means the current cookie domain, as the
  // stored key below shows with .127.0.0.1.
  setBrowserCookie("Session", "s", nullptr, nullptr, 1);
  setBrowserCookie("Kept", "k", "2031-05-06", nullptr, 0);
  setBrowserCookie("Other", "o", "2031-05-06", ".other.example", 1);
  setBrowserCookie("YrToken", "secret-token", "2031-05-06", nullptr, 1);
  saveBrowserCookies();
  lfKeyValueStore* store = lfKeyValueStore::getInstance();
  // The buffer starts with a text of its own, so the empty string found afterwards must have been
  // written by the store and is not just an untouched buffer.
  char value[64] = "unread";
  uint32_t size = sizeof(value);
  // The key itself describes the cookie: a JSON-like object with # in place of quotation marks.
  // The value of the entry is the cookie's value, except for login cookies.
  ASSERT_EQ(store->getString("{#name#: #YrToken#, #expire#: #2031-05-06#, #domain#: #.127.0.0.1#, #isSecure#: 1}",
                             value, &size, LF_STORAGE_COOKIES),
            0);
  EXPECT_STREQ(value, "") << "a login value is kept in the secret store, not in the store";
  // Emptying the live cookies first makes sure that whatever is found after the restore was read
  // back from storage.
  deleteAllBrowserCookies();
  restoreBrowserCookies();
  EXPECT_EQ(browserCookie("Session"), "");
  EXPECT_EQ(browserCookie("Kept"), "k");
  EXPECT_EQ(browserCookie("YrToken"), "secret-token");
  for (const PlatformWeb::HTTPCookie& cookie : PlatformWeb::HTTPCookieStorage::shared().cookies()) {
    ASSERT_TRUE(cookie.expires);
    std::tm local{};
    localtime_r(&*cookie.expires, &local);
    EXPECT_EQ(local.tm_hour, 0) << cookie.name << ": the start of its day";
    EXPECT_EQ(local.tm_mday, 6);
    if (cookie.name == "Other") {
      EXPECT_TRUE(cookie.secure);
      EXPECT_EQ(cookie.domain, ".other.example");
    }
  }
  // Another environment's cookies are dropped.
  saveBrowserCookies();
  setDomain(2, "127.0.0.2:" + std::to_string(server.port()));
  deleteAllBrowserCookies();
  restoreBrowserCookies();
  EXPECT_TRUE(PlatformWeb::HTTPCookieStorage::shared().cookies().empty());
  uint32_t count = 0;
  char keys[10][128];
  store->listKeys(keys, 10, &count, 0, LF_STORAGE_COOKIES);
  EXPECT_EQ(count, 0u);
  unsetenv("TZ");
  tzset();
}

TEST_F(WebTest, StoredCookieKeysOfAnyShape) {
  lfKeyValueStore* store = lfKeyValueStore::getInstance();
  // A, C and E survive. Field names match without regard to case, the domain may be missing, and
  // isSecure may be a text. A key is skipped when it is cut short, has an empty name or an
  // unreadable day, or is not an object.
  const char* keys[] = {"{#name#: #A#, #expire#: #2031-01-01#, #domain#: #.x#, #isSecure#: 1}",
                        "{#name#: #B#, #expire#: #2031-01-0",  // cut at 127 characters
                        "{#NAME#: #C#, #Expire#: #2031-01-01#}",
                        "{#name#: ##, #expire#: #2031-01-01#}",
                        "{#name#: #D#, #expire#: #not a day#}",
                        "[1, 2]",
                        "{#name#: #E#, #expire#: #2031-01-01#, #isSecure#: #yes#}"};
  for (const char* key : keys) ASSERT_EQ(store->setString(key, "v", LF_STORAGE_COOKIES), 0);
  deleteAllBrowserCookies();
  restoreBrowserCookies();
  std::vector<std::string> names;
  for (const PlatformWeb::HTTPCookie& cookie : PlatformWeb::HTTPCookieStorage::shared().cookies()) {
    names.push_back(cookie.name);
    EXPECT_EQ(cookie.value, "v");
  }
  // Sorting keeps the comparison from depending on the order in which the cookie storage lists its
  // cookies.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"A", "C", "E"}));
}

TEST_F(WebTest, CacheStorageRule) {
  using PlatformWeb::CachedURLResponse;
  using PlatformWeb::URLRequest;
  // GET and HEAD are stored unless a header forbids it. A directive counts in any case and
  // anywhere in a list, and an Expires earlier than Date refuses: 08:00:00 against 08:49:37. An
  // unreadable Expires is ignored, but with an unreadable Date an Expires of 1994 still counts as
  // past.
  struct Case {
    const char* method;
    std::vector<std::pair<std::string, std::string>> headers;
    bool stored;
  } cases[] = {
      {"GET", {}, true},
      {"HEAD", {}, true},
      {"POST", {}, false},
      {"GET", {{"Cache-Control", "max-age=60, No-Store, private"}}, false},
      {"GET", {{"cache-control", "must-revalidate"}}, false},
      {"GET", {{"Cache-Control", "max-age=60"}}, true},
      {"GET", {{"Date", "Sun, 06 Nov 1994 08:49:37 GMT"}, {"Expires", "Sun, 06 Nov 1994 08:00:00 GMT"}}, false},
      {"GET", {{"Date", "Sunday, 06-Nov-94 08:49:37 GMT"}, {"Expires", "Sun Nov  6 09:49:37 1994"}}, true},
      {"GET", {{"Expires", "soon"}}, true},
      {"GET", {{"Date", "garbage"}, {"Expires", "Sun, 06 Nov 1994 08:00:00 GMT"}}, false},
  };
  lfIOSBrowserCache cache(1000, 1000, "WebCache.db");
  int i = 0;
  for (const Case& c : cases) {
    CachedURLResponse response;
    response.response.headers = c.headers;
    // Each case has its own URL, so a response stored by an earlier case cannot answer the lookup
    // of a later one.
    const std::string url = "https://page/" + std::to_string(i++);
    cache.storeCachedResponse(response, URLRequest{url, c.method});
    EXPECT_EQ(cache.cachedResponseForRequest(URLRequest{url, c.method}).has_value(), c.stored)
        << c.method << " " << (c.headers.empty() ? "" : c.headers.back().second);
  }
  cache.setMemoryCapacity(0);
  cache.setDiskCapacity(0);
  EXPECT_EQ(cache.memoryCapacity(), 1000u) << "capacity 0 is ignored";
  EXPECT_EQ(cache.diskCapacity(), 1000u);
  // The three HTTP date forms name the same instant and must give the same number of seconds. In
  // the second form the two-digit year 94 has to be read as 1994.
  EXPECT_EQ(parseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT"), 784111777);
  EXPECT_EQ(parseHttpDate("Sunday, 06-Nov-94 08:49:37 GMT"), 784111777);
  EXPECT_EQ(parseHttpDate("Sun Nov  6 08:49:37 1994"), 784111777);
  EXPECT_FALSE(parseHttpDate("06/11/1994"));
}

// ---- Web view controller -------------------------------------------------------------------

TEST_F(WebTest, LayoutOfThePanel) {
  PlatformWeb::Display& display = PlatformWeb::Display::shared();
  display.idiom = PlatformWeb::Display::PHONE;
  display.applicationFrame = {0.0f, 0.0f, 320.0f, 480.0f};
  lfUserInterfaceParameters advertisement;
  advertisement.layout[0] = 480;
  advertisement.layout[1] = 271;
  controller->configure(&advertisement);
  // Orientation 3 is landscape, so the 320 x 480 frame counts as 480 wide and 320 high. The panel
  // of 480 x 271 is centred: (480 - 480) / 2 = 0 and (320 - 271) / 2 = 24.5, cut to 24. The web
  // view is 30 lower than the panel, 271 - 30 = 241.
  controller->resize(3, false);
  EXPECT_FLOAT_EQ(controller->_frameView.frame.x, 0.0f);
  EXPECT_FLOAT_EQ(controller->_frameView.frame.y, 24.0f) << "49 halved toward zero";
  EXPECT_FLOAT_EQ(controller->_webView.frame.width, 480.0f);
  EXPECT_FLOAT_EQ(controller->_webView.frame.height, 241.0f);
  EXPECT_FLOAT_EQ(controller->_view.rotation, 1.5707964f);
  EXPECT_FLOAT_EQ(controller->_pageLoadingAnim.frame.x, 440.0f);
  controller->configure(nullptr);
  // This also sets the starting point for the timing check below: from 4 to 3 is a half turn, and
  // from 3 to 2 a quarter turn.
  controller->resize(4, false);
  EXPECT_FLOAT_EQ(controller->_frameView.frame.width, 480.0f) << "full screen, h x w";
  EXPECT_FLOAT_EQ(controller->_frameView.frame.height, 320.0f);
  // A half turn animates twice as long as a quarter turn.
  display.animationDurations.clear();
  controller->resize(3, true);
  controller->resize(2, true);
  EXPECT_EQ(display.animationDurations, (std::vector<double>{0.6, 0.3}));
  // The status bar's turns re-lay an open page out, with animation.
  controller->displayPage(server.url("/").c_str());
  display.animationDurations.clear();
  PlatformShell::Application& application = PlatformShell::Application::shared();
  const int previous = application.statusBarOrientation();
  // The new orientation is chosen to differ from the current one, so that there is a real turn to
  // react to. The old one is put back right after, without animation, as the application object is
  // shared.
  application.setStatusBarOrientation(previous == 4 ? 3 : 4, true);
  EXPECT_EQ(display.animationDurations.size(), 1u);
  application.setStatusBarOrientation(previous, false);
  controller->hide();
  display.idiom = PlatformWeb::Display::PAD;
  controller->resize(5, true);
  controller->resize(1, true);
  EXPECT_DOUBLE_EQ(display.animationDurations.back(), 0.8);
  EXPECT_FLOAT_EQ(controller->_frameView.frame.width, 320.0f) << "640 clamped to the screen";
}

// A server that takes the connection and never answers (the kernel
// accepts into the backlog): the load runs on while the caller goes on, a
// new load cancels it, and its own limit ends it as a failure.
TEST_F(WebTest, APageOfASilentServerNeverHoldsTheCaller) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  // The port is left at 0, so the system picks a free one and getsockname() reads it back for the
  // URL. Nothing here calls accept(), yet the client's connection still completes.
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(listen(listener, 8), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string url = "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
  PlatformWeb::WebView& view = controller->_webView;
  view.loadRequest(url, 30.0);
  EXPECT_TRUE(view.isLoading()) << "the 30 s load returned before its end";
  web->update();
  EXPECT_TRUE(view.isLoading());
  // A new page cancels the silent one at once.
  view.loadRequest("about:blank", 30.0);
  EXPECT_FALSE(view.isLoading());
  EXPECT_EQ(view.currentUrl(), "about:blank");
  // The load's own limit ends it as a failure, heard at an update.
  controller->displayPage(url.c_str());
  // displayPage() made the controller active, so a failure counts as that of a displayed page. The
  // same address is then loaded again with a limit of 0.3 s, which replaces the longer load and
  // keeps the test short.
  controller->_webView.loadRequest(url, 0.3);
  EXPECT_TRUE(view.isLoading());
  const size_t alerts = PlatformShell::AlertCenter::shared().shown().size();
  // The 20 s are just an upper bound for the wait. The load ends through its own 0.3 s limit long
  // before that.
  ASSERT_TRUE(view.waitForLoad(20.0));
  EXPECT_EQ(PlatformShell::AlertCenter::shared().shown().size(), alerts + 1) << "the connection-lost dialog";
  EXPECT_FALSE(controller->isActive());
  close(listener);
}

TEST_F(WebTest, LoadFailures) {
  PlatformShell::AlertCenter& alerts = PlatformShell::AlertCenter::shared();
  const size_t before = alerts.shown().size();
  // Each failNextLoad() applies to the one load that follows it, so it is set again before every
  // page.
  controller->_webView.failNextLoad({"NSURLErrorDomain", -999, "cancelled"});
  controller->preloadPage(server.url("/").c_str());
  controller->_webView.failNextLoad({"NSURLErrorDomain", -1004, "refused"});
  controller->preloadPage(server.url("/").c_str());
  EXPECT_EQ(alerts.shown().size(), before) << "no dialog while only preloading";
  controller->_webView.failNextLoad({"WebKitErrorDomain", 102, "other"});
  controller->preloadPage(server.url("/").c_str());
  EXPECT_EQ(alerts.shown().size(), before);
  controller->configure(nullptr);
  // With the callback set, each notified close is recorded in closes(). The empty list below is
  // then a real finding and not the result of nobody listening.
  controller->_uiClosedCallback = &WebTest::onClosed;
  controller->_webView.failNextLoad({"WebKitErrorDomain", 101, "cannot show"});
  controller->displayPage(server.url("/").c_str());
  ASSERT_EQ(alerts.shown().size(), before + 1);
  EXPECT_EQ(alerts.shown().back().message, getLocalizedString("loc_LaunchExternalAppErrorMessage").getBuffer());
  EXPECT_FALSE(controller->isActive());
  EXPECT_TRUE(closes().empty()) << "hidden without notification";
  // A failure of a displayed page: the connection-lost dialog, whose answer
  // tells the callback.
  controller->_webView.failNextLoad({"NSURLErrorDomain", -1001, "timed out"});
  controller->displayPage(server.url("/").c_str());
  ASSERT_EQ(alerts.shown().size(), before + 2);
  EXPECT_EQ(alerts.shown().back().message, getLocalizedString("loc_ErrorUnableToConnectMessage").getBuffer());
  EXPECT_TRUE(closes().empty());
  // The dialog of the earlier 101 failure is still waiting and is older than the connection
  // dialog. Buttons are pressed from the oldest on until the callback has heard a close, and the
  // loop also ends when no dialog is left to press.
  while (closes().empty() && alerts.pressOldest(0)) {
  }
  EXPECT_EQ(closes(), std::vector<int32_t>{LF_UI_CLOSE_CANCEL});
  // A URL that is not https is not loaded.
  controller->_webView.loadRequest("file:///etc/passwd", 30.0);
  EXPECT_EQ(controller->_webView.content(), "");
}

TEST_F(WebTest, ReconnectionDialog) {
  controller->displayPage(server.url("/").c_str());
  controller->displayReconnectionDialog();
  const int serial = controller->_reconnectSerial;
  ASSERT_NE(serial, 0);
  controller->dismissReconnectionDialog();
  EXPECT_TRUE(controller->isActive()) << "dismissed by the program (-1): the page stays";
  controller->displayReconnectionDialog();
  // The timeout does not close the dialog. It stops the spinner and leaves a dialog that the
  // player has to answer, and that answer is what hides the page.
  controller->timeoutReconnectionDialog();
  EXPECT_FALSE(controller->_reconnectSpinning);
  ASSERT_TRUE(PlatformShell::AlertCenter::shared().pressOldest(0));
  EXPECT_FALSE(controller->isActive()) << "its Close button hides the page";
}

TEST_F(WebTest, WhitelistTexts) {
  controller->setUrlWhitelist(R"({"a.example": ["/x"]})");
  // None of these may replace the list: JSON that is valid but not an object, broken or empty
  // text, and an object followed by more text. After a refusal the previous list stays in force in
  // full.
  for (const char* text : {"[\"a.example\"]", "\"a.example\"", "7", "null", "{", "", "{\"a\": [1, {}]} trailing"}) {
    controller->setUrlWhitelist(text);
    ASSERT_NE(controller->getUrlWhitelist(), nullptr);
    EXPECT_EQ(controller->getUrlWhitelist()->count("a.example"), 1u) << text << ": refused, the list stays";
  }
  // An accepted object replaces the whole list. Entries that are not strings are dropped, and a
  // host whose value is not a list gets an empty one. The next test shows what that means: an
  // empty list lets every path of the host stay in the page.
  controller->setUrlWhitelist(R"({"b.example": [1, "/y", null], "c.example": "no list"})");
  const lfUrlWhitelist& list = *controller->getUrlWhitelist();
  EXPECT_EQ(list.at("b.example"), std::vector<std::string>{"/y"});
  EXPECT_TRUE(list.at("c.example").empty());
}

// ---- External links ------------------------------------------------------------------------

TEST_F(WebTest, LinksStayOrLeaveByTheWhitelist) {
  // A host matches itself or a subdomain behind a dot: login.accounts.example.com stays,
  // evilaccounts.example.com leaves. With paths listed, the link's path must begin with one of
  // them, so /buy/now stays and "/" leaves, while a URL with no path at all stays.
  controller->setUrlWhitelist(R"({"accounts.example.com": [], "shop.example.com": ["/buy", "/cart"]})");
  lfWebExternalInviteController& links = *controller->_inviteController;
  struct Case {
    const char* url;
    bool external;
  } cases[] = {
      {"about:blank", false},
      {"https://accounts.example.com/any/path", false},
      {"https://login.accounts.example.com/", false},
      {"https://accounts.example.com.evil.net/", true},
      {"https://evilaccounts.example.com/", true},
      {"https://shop.example.com/buy/now", false},
      {"https://shop.example.com", false},
      {"https://shop.example.com/", true},
      {"https://shop.example.com/sell", true},
      {"myapp:/only/a/path", true},
  };
  PlatformShell::Application& application = PlatformShell::Application::shared();
  for (const Case& c : cases) EXPECT_EQ(links.launchExternal(c.url), c.external) << c.url;
  // The last case of the table also answered true, but the last URL handed to the system is the
  // one before it. A link without a host is kept out of the page without being opened elsewhere.
  EXPECT_EQ(application.requestedUrls().back(), "https://shop.example.com/sell");
  // The web view's policy asks the same question: about:blank loads in place.
  controller->_webView.followLink("about:blank");
  EXPECT_TRUE(controller->_webView.navigations().back().allowed);
  EXPECT_FALSE(controller->_webView.followLink("https://accounts.example.com.evil.net/"));
}

TEST_F(WebTest, MailAndTextLinks) {
  controller->displayPage(server.url("/").c_str());
  waitForPage();
  lfWebExternalInviteController& links = *controller->_inviteController;
  PlatformWeb::ComposeSheets& sheets = PlatformWeb::ComposeSheets::shared();
  // The address lists are split at commas and the values percent-decoded. Recipients from "to="
  // come before the address in front of the question mark, and "bogus", which has no "=", is
  // passed over.
  EXPECT_TRUE(links.launchExternal(
      "mailto:me@example.com?subject=Hello%20there&body=%3Cb%3Ehi%3C%2Fb%3E&cc=a@x.com,b@x.com&to=first@x.com&bogus"));
  ASSERT_EQ(sheets.presentedMail.size(), 1u);
  const PlatformWeb::MailComposeSheet& mail = sheets.presentedMail[0];
  EXPECT_EQ(mail.subject, "Hello there");
  EXPECT_EQ(mail.body, "<b>hi</b>");
  EXPECT_TRUE(mail.bodyIsHtml);
  EXPECT_EQ(mail.ccRecipients, (std::vector<std::string>{"a@x.com", "b@x.com"}));
  EXPECT_EQ(mail.toRecipients, (std::vector<std::string>{"first@x.com", "me@example.com"}));
  EXPECT_TRUE(links.launchExternal("mailto:plain@example.com"));
  ASSERT_EQ(sheets.presentedMail.size(), 2u);
  EXPECT_EQ(sheets.presentedMail[1].toRecipients, std::vector<std::string>{"plain@example.com"});
  // A query made of empty names, empty values and stray separators must still be handled as a mail
  // link and not break the parsing.
  EXPECT_TRUE(links.launchExternal("mailto:?=&&=x&subject"));
  EXPECT_TRUE(links.launchExternal("sms://5551234,5556789?body=Join%20me"));
  ASSERT_EQ(sheets.presentedText.size(), 1u);
  EXPECT_EQ(sheets.presentedText[0].recipients, (std::vector<std::string>{"5551234", "5556789"}));
  EXPECT_EQ(sheets.presentedText[0].body, "Join me");
  const size_t alerts = PlatformShell::AlertCenter::shared().shown().size();
  sheets.canSendText = false;
  // True means that the link was dealt with, not that a sheet appeared. A device that cannot send
  // texts still answers true, so the page does not try to load the link, and the player sees a
  // dialog instead.
  EXPECT_TRUE(links.launchExternal("sms:1"));
  ASSERT_EQ(PlatformShell::AlertCenter::shared().shown().size(), alerts + 1);
  EXPECT_EQ(PlatformShell::AlertCenter::shared().shown().back().message,
            getLocalizedString("loc_ErrorUnableToSMS").getBuffer());
  // An escape that is not two hex digits, or that is cut off by the end of the text, is copied as
  // it stands.
  EXPECT_EQ(lfWebExternalInviteController::urlDecode("%zz%4"), "%zz%4");
}

TEST_F(PageTest, LinkLossAndPlayerStatusDriveTheReconnectionDialog) {
  openPage();
  PlatformShell::AlertCenter& alerts = PlatformShell::AlertCenter::shared();
  lfNetworkEventCableStatusUpdate down;
  down._status = 2;
  web->handleEvent(&down);
  EXPECT_TRUE(web->_reconnectDialogShown);
  EXPECT_TRUE(called("reconnect"));
  ASSERT_EQ(alerts.onScreen(), 1u);
  // The link can be reported lost repeatedly. While the dialog is up, a further report must not
  // put a second one on top of it.
  web->handleEvent(&down);
  EXPECT_EQ(alerts.onScreen(), 1u) << "shown once";
  lfLoamfastEvent status;
  status._code = 22;
  // The event carries no status of its own here. The service asks the player monitor, so the
  // status has to be set before the event is handled.
  monitor()->_status = LF_LOGGED_IN_REGISTERED_OFFLINE;
  web->handleEvent(&status);
  EXPECT_FALSE(controller->_reconnectSpinning) << "turned into its failure form";
  monitor()->_status = LF_LOGGED_IN_ANONYMOUSLY_ONLINE;
  web->handleEvent(&status);
  EXPECT_FALSE(web->_reconnectDialogShown);
  EXPECT_EQ(alerts.onScreen(), 0u);
  EXPECT_TRUE(controller->isActive()) << "dismissed by the program: the page stays";
  // A lobby drop for the device's own anonymous name shows nothing.
  lfLoamfastEvent dropped;
  dropped._code = 3;
  // The event's text names the player who was dropped. The device's own anonymous name is passed
  // over, and any other name brings up the dialog, as "someone" does below.
  dropped._text = web->_deviceUserName;
  web->handleEvent(&dropped);
  EXPECT_FALSE(web->_reconnectDialogShown);
  dropped._text = "someone";
  web->handleEvent(&dropped);
  EXPECT_TRUE(web->_reconnectDialogShown);
}

TEST_F(PageTest, DeleteForDomainDisplayNameAndProfileCommands) {
  signIn(true);
  openPage();
  setBrowserCookie("Tracker", "1", nullptr, ".ads.example", 0);
  setBrowserCookie("Keep", "1", nullptr, ".keep.example", 0);
  // The command's domain is compared without regard to case, and the cookie's leading dot does not
  // matter: "ADS.example" removes the cookie of .ads.example. The .keep.example cookie shows that
  // other domains are left alone.
  pageCookie("DeleteForDomain", "ADS.example");
  pageCookie("DisplayName", "Jane%20Doe");
  pageCookie("YrProfileChanged", "1");
  // One update carries out the three commands together, and the two checked below, DeleteForDomain
  // and YrProfileChanged, are emptied so that they do not run again.
  web->update();
  EXPECT_EQ(browserCookie("Tracker"), "");
  EXPECT_EQ(browserCookie("Keep"), "1");
  EXPECT_EQ(browserCookie("DeleteForDomain"), "");
  EXPECT_STREQ(monitor()->getUserName(0, false), "Jane Doe");
  EXPECT_TRUE(called("profile"));
  EXPECT_EQ(browserCookie("YrProfileChanged"), "");
}

TEST_F(PageTest, PageCookiesExpireByTheWallClock) {
  // Four header shapes in one answer: a life of 60 s, one of 600 s, a text with no "=" and a
  // cookie for a host that did not send it.
  pages.setPage("/set", "set", {"Short=1; Max-Age=60; Secure", "Long=2; Max-Age=600", "Bad", "Other=3; Domain=elsewhere.example"});
  controller->preloadPage(server.url("/set").c_str());
  waitForPage();
  EXPECT_EQ(browserCookie("Short"), "1");
  EXPECT_EQ(browserCookie("Other"), "") << "a domain that does not cover the host is refused";
  // The clock is the test's own, so no real waiting is needed. After 61 s Short is 1 s past its
  // end and Long has 539 s left.
  wallClock.milliseconds += 61000;
  controller->preloadPage(server.url("/").c_str());
  waitForPage();
  // The check reads what the server received and not what the storage lists, as the rule that
  // matters is that an expired cookie is no longer sent.
  const std::string sent = server.requests().back().header("Cookie");
  EXPECT_EQ(sent.find("Short=1"), std::string::npos) << sent;
  EXPECT_NE(sent.find("Long=2"), std::string::npos) << sent;
}
