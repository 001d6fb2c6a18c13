#include "online/content/browser_cookies.h"

#include <cjson/cJSON.h>
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "online/content/web_view_controller.h"
#include "online/content/website_interaction.h"
#include "online/content/web.h"
#include "online/services/config/online_config.h"
#include "online/services/platform/lf_device.h"
#include "online/services/platform/lf_files.h"
#include "online/sdk/nhPlatformLog/nh_log.h"
#include "online/services/store/key_value_store.h"
#include "platform/keychain/secret_store.h"
#include "platform/web/cookie_storage.h"

namespace loamfast {

namespace {

using PlatformWeb::HTTPCookie;
using PlatformWeb::HTTPCookieStorage;

constexpr const char* kLoginCookieNames[] = {"YrToken",     "YrUserID",  "CorvaneID", "CorvaneToken",
                                             "LoginPath",   "FacebookUserAccessToken", "LsgUserID"};
constexpr const char* kSecretPrefix = "LoamfastCookie.";
constexpr uint32_t kBatch = 10;

lfWebViewController* gController = nullptr;
std::unique_ptr<PlatformWeb::URLCache> gCache;
std::unique_ptr<PlatformWeb::URLCache> gRetiredCache;

// The web login host of the current environment (without a dot).
bool environmentHost(char* buffer, uint32_t size) {
  buffer[0] = '\0';
  return getServerPath(static_cast<int32_t>(getEnvironment()), buffer, size) && buffer[0] != '\0';
}

std::string cookieDomainText() {
  if (lfServiceWebsiteInteraction* web = getWebsiteInteractionService()) return web->getCookieDomain().getBuffer();
  char host[1024];
  return environmentHost(host, sizeof(host)) ? host : "";
}

std::string secretName(const std::string& name) { return kSecretPrefix + name; }

// "yyyy-MM-dd" in the device time zone, midnight of that day.
std::optional<std::time_t> parseDay(const char* text) {
  int year = 0, month = 0, day = 0;
  char extra = 0;
  if (!text || std::sscanf(text, "%4d-%2d-%2d%c", &year, &month, &day, &extra) != 3) return std::nullopt;
  if (month < 1 || month > 12 || day < 1 || day > 31 || year < 1970 || year > 9999) return std::nullopt;
  std::tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_isdst = -1;
  const std::time_t when = std::mktime(&fields);
  if (when == static_cast<std::time_t>(-1)) return std::nullopt;
  return when;
}

void formatDay(std::time_t when, char* buffer, size_t size) {
  std::tm fields{};
  localtime_r(&when, &fields);
  std::strftime(buffer, size, "%Y-%m-%d", &fields);
}

}  // namespace

bool isLoginCookieName(const char* name) {
  if (!name) return false;
  for (const char* login : kLoginCookieNames) {
    if (!std::strcmp(login, name)) return true;
  }
  return false;
}

void setBrowserCookie(const char* name, const char* value, const char* expiry, const char* domain, int32_t secure) {
  HTTPCookie cookie;
  cookie.name = name ? name : "";
  cookie.value = value ? value : "";
  if (domain && domain[0]) {
    cookie.domain = domain;
  } else {
    const std::string host = cookieDomainText();
    cookie.domain.reserve(host.size() + 1);
    cookie.domain.push_back('.');
    cookie.domain.append(host);
    if (cookie.domain.size() > 127) cookie.domain.resize(127);  // the 128-byte text of the platform
  }
  cookie.secure = secure == 1;
  if (expiry) {
    std::optional<std::time_t> when = parseDay(expiry);
    if (!when) {
      NH_LOG_WARNING("loamfast", "Cookie could not be created");
      return;
    }
    cookie.expires = *when;
  }
  if (!HTTPCookieStorage::shared().setCookie(cookie)) NH_LOG_WARNING("loamfast", "Cookie could not be created");
}

void getBrowserCookie(const char* name, char* buffer, uint32_t size) {
  if (!name || !buffer || size == 0) return;
  for (const HTTPCookie& cookie : HTTPCookieStorage::shared().cookies()) {
    if (cookie.name != name) continue;
    std::snprintf(buffer, size, "%s", cookie.value.c_str());
    return;
  }
}

bool getTrustedBrowserCookie(const char* name, bool secureOnly, char* buffer, uint32_t size) {
  if (!name || !buffer || size == 0) return false;
  const std::string domain = cookieDomainText();
  if (domain.empty()) return false;
  for (const HTTPCookie& cookie : HTTPCookieStorage::shared().cookies()) {
    if (cookie.name != name || (secureOnly && !cookie.secure)) continue;
    const std::string host = !cookie.domain.empty() && cookie.domain[0] == '.' ? cookie.domain.substr(1) : cookie.domain;
    if (!HTTPCookieStorage::domainCovers(domain, host)) continue;
    std::snprintf(buffer, size, "%s", cookie.value.c_str());
    return true;
  }
  return false;
}

void deleteBrowserCookie(const char* name) {
  if (!name) return;
  std::vector<HTTPCookie> doomed;
  for (const HTTPCookie& cookie : HTTPCookieStorage::shared().cookies()) {
    if (cookie.name == name) doomed.push_back(cookie);
  }
  for (const HTTPCookie& cookie : doomed) HTTPCookieStorage::shared().deleteCookie(cookie);
}

void deleteTrustedBrowserCookies(const char* name) {
  if (!name) return;
  const std::string domain = cookieDomainText();
  std::vector<HTTPCookie> doomed;
  for (const HTTPCookie& cookie : HTTPCookieStorage::shared().cookies()) {
    const std::string host = !cookie.domain.empty() && cookie.domain[0] == '.' ? cookie.domain.substr(1) : cookie.domain;
    if (cookie.name == name && !domain.empty() && HTTPCookieStorage::domainCovers(domain, host)) doomed.push_back(cookie);
  }
  for (const HTTPCookie& cookie : doomed) HTTPCookieStorage::shared().deleteCookie(cookie);
}

void deleteBrowserCookiesForDomain(const char* text) {
  if (!text) return;
  std::vector<HTTPCookie> doomed;
  for (const HTTPCookie& cookie : HTTPCookieStorage::shared().cookies()) {
    if (cookie.domain.empty() || strcasestr(cookie.domain.c_str(), text)) doomed.push_back(cookie);
  }
  for (const HTTPCookie& cookie : doomed) HTTPCookieStorage::shared().deleteCookie(cookie);
}

void deleteAllBrowserCookies() { HTTPCookieStorage::shared().clear(); }

void writeLanguageCookie() {
  setBrowserCookie("LoamfastLanguage", getPreferredLanguage().getBuffer(), nullptr, nullptr, 1);
}

void saveBrowserCookies() {
  lfKeyValueStore* kv = lfStore();
  if (!kv) return;
  kv->deleteAll(LF_STORAGE_COOKIES);
  char host[1024];
  if (environmentHost(host, sizeof(host))) kv->setString("CookieDomain", host, LF_STORAGE_ANALYTICS);
  std::vector<std::string> savedSecrets;
  for (const HTTPCookie& cookie : HTTPCookieStorage::shared().cookies()) {
    if (!cookie.expires) continue;  // session cookies are never saved
    char day[16];
    formatDay(*cookie.expires, day, sizeof(day));
    char key[128];
    std::snprintf(key, sizeof(key), "{#name#: #%s#, #expire#: #%s#, #domain#: #%s#, #isSecure#: %d}",
                  cookie.name.c_str(), day, cookie.domain.c_str(), cookie.secure ? 1 : 0);
    if (isLoginCookieName(cookie.name.c_str())) {
      if (!PlatformKeychain::SecretStore::write(secretName(cookie.name), "", cookie.name, cookie.value)) continue;
      savedSecrets.push_back(cookie.name);
      kv->setString(key, "", LF_STORAGE_COOKIES);
    } else {
      kv->setString(key, cookie.value.c_str(), LF_STORAGE_COOKIES);
    }
  }
  for (const char* name : kLoginCookieNames) {
    bool kept = false;
    for (const std::string& saved : savedSecrets) kept = kept || saved == name;
    if (!kept) PlatformKeychain::SecretStore::remove(secretName(name), "");
  }
}

bool parseStoredCookieKey(const char* key, lfStoredCookieKey* out) {
  if (!key || !out) return false;
  std::string text = key;
  for (char& c : text) {
    if (c == '#') c = '"';
  }
  cJSON* json = cJSON_ParseWithLength(text.c_str(), text.size());
  if (!cJSON_IsObject(json)) {
    cJSON_Delete(json);
    return false;
  }
  *out = lfStoredCookieKey{};
  for (cJSON* member = json->child; member; member = member->next) {
    if (!member->string) continue;
    if (!strcasecmp(member->string, "name") && cJSON_IsString(member)) out->name = member->valuestring;
    if (!strcasecmp(member->string, "expire") && cJSON_IsString(member)) out->expire = member->valuestring;
    if (!strcasecmp(member->string, "domain") && cJSON_IsString(member)) out->domain = member->valuestring;
    if (!strcasecmp(member->string, "isSecure") && cJSON_IsNumber(member)) out->secure = member->valuedouble != 0.0;
  }
  cJSON_Delete(json);
  return !out->name.empty() && !out->expire.empty();
}

void restoreBrowserCookies() {
  lfKeyValueStore* kv = lfStore();
  if (!kv) return;
  char stored[64] = {};
  uint32_t storedSize = sizeof(stored);
  char host[1024];
  if (kv->getString("CookieDomain", stored, &storedSize, LF_STORAGE_ANALYTICS) == 0 &&
      environmentHost(host, sizeof(host)) && std::strcmp(stored, host) != 0) {
    // Cookies of another environment never come back.
    kv->deleteAll(LF_STORAGE_COOKIES);
    for (const char* name : kLoginCookieNames) PlatformKeychain::SecretStore::remove(secretName(name), "");
    return;
  }
  uint32_t offset = 0;
  bool lastRead = true;
  uint32_t count = kBatch;
  while (count == kBatch && lastRead) {
    char keys[kBatch][128] = {};
    count = 0;
    if (kv->listKeys(keys, kBatch, &count, offset, LF_STORAGE_COOKIES) != 0) break;
    offset += count;
    for (uint32_t i = 0; i < count && i < kBatch; ++i) {
      keys[i][127] = '\0';
      char value[4096] = {};
      uint32_t size = sizeof(value);
      lastRead = kv->getString(keys[i], value, &size, LF_STORAGE_COOKIES) == 0;
      if (!lastRead) break;
      lfStoredCookieKey parsed;
      if (!parseStoredCookieKey(keys[i], &parsed)) {
        NH_LOG_WARNING("loamfast", "A stored cookie's key does not parse; skipped");
        continue;
      }
      const std::string& name = parsed.name;
      std::string cookieValue = value;
      if (isLoginCookieName(name.c_str())) {
        std::string secret;
        if (!PlatformKeychain::SecretStore::read(secretName(name), "", nullptr, &secret)) continue;
        cookieValue = secret;
      }
      setBrowserCookie(name.c_str(), cookieValue.c_str(), parsed.expire.c_str(), parsed.domain.c_str(),
                       parsed.secure ? 1 : 0);
    }
  }
}

// ---- Web UI ----------------------------------------------------------------------------

void createWebUi() {
  if (gController) return;
  // Cookie expiries are judged by the online layer's wall clock.
  HTTPCookieStorage::setClock([] { return static_cast<std::time_t>(lfGetTimeMilliseconds() / 1000u); });
  PlatformWeb::URLCache::setCachesFolder(getCachesDirectory());
  gCache = std::make_unique<lfIOSBrowserCache>(lfIOSBrowserCache::kMemoryCapacity, lfIOSBrowserCache::kDiskCapacity,
                                               lfIOSBrowserCache::kDiskPath);
  PlatformWeb::URLCache::setShared(gCache.get());
  gController = new lfWebViewController();
  deleteAllBrowserCookies();
  restoreBrowserCookies();
}

void destroyWebUi() {
  if (!gController) return;
  saveBrowserCookies();
  if (gController->isActive()) gController->hideWithReason(LF_UI_CLOSE_SHUTDOWN);
  delete gController;
  gController = nullptr;
  // Their transfers allocate through the layer's memory, which ends soon.
  PlatformWeb::WebView::endCancelledLoads();
  HTTPCookieStorage::setClock(nullptr);
}

lfWebViewController* getWebUi() { return gController; }

void hideWebUi(int32_t reason) {
  if (gController) gController->hideWithReason(reason);
}

void preloadWebPage(const char* url) {
  if (gController && getHardwareClass() > 1) gController->preloadPage(url);
}

void configureWebUi(const lfUserInterfaceParameters* settings) {
  if (gController) gController->configure(settings);
}

void displayWebPage(const char* url) {
  if (gController) gController->displayPage(url);
}

void displayReconnectionDialog() {
  if (gController) gController->displayReconnectionDialog();
}

void dismissReconnectionDialog() {
  if (gController) gController->dismissReconnectionDialog();
}

void timeoutReconnectionDialog() {
  if (gController) gController->timeoutReconnectionDialog();
}

void setWebPageTitle(const char* title) {
  if (gController) gController->setPageTitle(title);
}

void setUrlWhitelist(const char* json) {
  if (gController) gController->setUrlWhitelist(json);
}

// ---- Web cache ---------------------------------------------------------------------------

std::optional<std::time_t> parseHttpDate(const char* text) {
  if (!text) return std::nullopt;
  return HTTPCookieStorage::parseHttpDate(text);
}

bool lfIOSBrowserCache::isStorable(const PlatformWeb::CachedURLResponse& response,
                                   const PlatformWeb::URLRequest& request) {
  if (response.policy == PlatformWeb::CacheStoragePolicy::NOT_ALLOWED) return false;
  if (request.method != "GET" && request.method != "HEAD") return false;
  if (!response.response.http) return true;
  if (std::optional<std::string> control = response.response.header("Cache-Control")) {
    std::string lower = *control;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* word : {"no-cache", "must-revalidate", "no-store"}) {
      if (lower.find(word) != std::string::npos) return false;
    }
  }
  if (std::optional<std::string> expires = response.response.header("Expires")) {
    if (std::optional<std::time_t> expiry = parseHttpDate(expires->c_str())) {
      std::time_t date = HTTPCookieStorage::now();
      if (std::optional<std::string> dateText = response.response.header("Date")) {
        if (std::optional<std::time_t> parsed = parseHttpDate(dateText->c_str())) date = *parsed;
      }
      if (*expiry < date) return false;
    }
  }
  return true;
}

void lfIOSBrowserCache::storeCachedResponse(const PlatformWeb::CachedURLResponse& response,
                                            const PlatformWeb::URLRequest& request) {
  PlatformWeb::CachedURLResponse copy = response;
  copy.policy = isStorable(response, request) ? PlatformWeb::CacheStoragePolicy::ALLOWED
                                              : PlatformWeb::CacheStoragePolicy::NOT_ALLOWED;
  URLCache::storeCachedResponse(copy, request);
}

void lfIOSBrowserCache::setMemoryCapacity(size_t capacity) {
  if (capacity != 0) URLCache::setMemoryCapacity(capacity);
}

void lfIOSBrowserCache::setDiskCapacity(size_t capacity) {
  if (capacity != 0) URLCache::setDiskCapacity(capacity);
}

int32_t clearWebCache() {
  size_t disk = lfIOSBrowserCache::kDiskCapacity;
  size_t memory = lfIOSBrowserCache::kMemoryCapacity;
  if (PlatformWeb::URLCache* shared = PlatformWeb::URLCache::shared()) {
    shared->removeAllCachedResponses();
    disk = shared->diskCapacity();
    memory = shared->memoryCapacity();
  }
  auto temporary = std::make_unique<PlatformWeb::URLCache>(0, 0, "");
  PlatformWeb::URLCache::setShared(temporary.get());
  gRetiredCache = std::move(gCache);
  const std::string path = std::string(getCachesDirectory()) + PlatformWeb::URLCache::bundleIdentifier() + "/" +
                           lfIOSBrowserCache::kDiskPath;
  std::remove(path.c_str());
  gCache = std::make_unique<lfIOSBrowserCache>(memory, disk, lfIOSBrowserCache::kDiskPath);
  PlatformWeb::URLCache::setShared(gCache.get());
  gRetiredCache.reset();
  return 0;
}

int32_t checkCacheClearVersion() {
  lfKeyValueStore* kv = lfStore();
  if (!kv) return 0;
  int32_t remote = 0;
  if (kv->getInt("CACHE_CLEAR_VERSION", &remote, LF_STORAGE_REMOTE_VARIABLE) != 0) return 0;
  int32_t applied = 0;
  if (kv->getInt("CACHE_CLEAR_VERSION", &applied, LF_STORAGE_ANALYTICS) != 0 || applied < remote) {
    clearWebCache();
    kv->setInt("CACHE_CLEAR_VERSION", remote, LF_STORAGE_ANALYTICS);
  }
  return 0;
}

}  // namespace loamfast
