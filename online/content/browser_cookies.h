#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

#include "online/sdk/nhContainers/nh_string.h"
#include "platform/web/url_cache.h"

namespace loamfast {

class lfWebViewController;
struct lfUserInterfaceParameters;

// The browser cookies the web pages and the layer share (the system's
// shared cookie storage), their persistence between starts, the web UI
// (shared URL cache and web view controller) and the URL cache's rules.
// Main thread only.
//
// The login cookies (YrToken, YrUserID, CorvaneID, CorvaneToken, LoginPath,
// FacebookUserAccessToken, LsgUserID) are secrets: their saved values live
// in the secret store, and class 6 of the key-value store only keeps the
// cookie's description with an empty value.

// Creates the cookie on path "/" (domain: the given one, else "." and the
// cookie domain); secure only when the flag is exactly 1; an expiry only
// for a "yyyy-MM-dd" text (midnight of that day, device time zone). A
// cookie the storage refuses is reported and skipped.
void setBrowserCookie(const char* name, const char* value, const char* expiry, const char* domain, int32_t secure);
// The value of the first cookie of the name into the buffer (cut to size,
// terminated); the buffer stays as it was when there is none.
void getBrowserCookie(const char* name, char* buffer, uint32_t size);
// The same, taking only a cookie of the cookie domain (its host or a
// subdomain), and only a secure one when asked: false when none is.
bool getTrustedBrowserCookie(const char* name, bool secureOnly, char* buffer, uint32_t size);
void deleteBrowserCookie(const char* name);
// Deletes the cookies of the name that belong to the cookie domain.
void deleteTrustedBrowserCookies(const char* name);
void deleteBrowserCookiesForDomain(const char* text);
void deleteAllBrowserCookies();
void writeLanguageCookie();
// Whether the cookie name is a login cookie (its value a secret).
bool isLoginCookieName(const char* name);

// A stored cookie's key (its '#' read as quotes, then JSON): false unless
// it is an object with a non-empty name and expiry.
struct lfStoredCookieKey {
  std::string name;
  std::string expire;
  std::string domain;
  bool secure = false;
};
bool parseStoredCookieKey(const char* key, lfStoredCookieKey* out);

void saveBrowserCookies();
void restoreBrowserCookies();

void createWebUi();
void destroyWebUi();
lfWebViewController* getWebUi();
void hideWebUi(int32_t reason);
void preloadWebPage(const char* url);
void configureWebUi(const lfUserInterfaceParameters* settings);
void displayWebPage(const char* url);
void displayReconnectionDialog();
void dismissReconnectionDialog();
void timeoutReconnectionDialog();
void setWebPageTitle(const char* title);
void setUrlWhitelist(const char* json);

int32_t clearWebCache();
int32_t checkCacheClearVersion();
// An HTTP date in one of its three forms (GMT, C locale); none when it
// does not parse.
std::optional<std::time_t> parseHttpDate(const char* text);

// The cache of the web pages: stores only what its rule allows, and
// ignores capacities of 0.
class lfIOSBrowserCache : public PlatformWeb::URLCache {
 public:
  static constexpr size_t kMemoryCapacity = 0x80000;
  static constexpr size_t kDiskCapacity = 0x2000000;
  static constexpr const char* kDiskPath = "WebCache.db";

  lfIOSBrowserCache(size_t memoryCapacity, size_t diskCapacity, const char* diskPath)
      : URLCache(memoryCapacity, diskCapacity, diskPath ? diskPath : "") {}
  void storeCachedResponse(const PlatformWeb::CachedURLResponse& response,
                           const PlatformWeb::URLRequest& request) override;
  void setMemoryCapacity(size_t capacity) override;
  void setDiskCapacity(size_t capacity) override;
  // Whether the rule lets the response be stored.
  static bool isStorable(const PlatformWeb::CachedURLResponse& response, const PlatformWeb::URLRequest& request);
};

}  // namespace loamfast
