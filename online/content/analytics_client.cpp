/*
 * Turns game reports into JSON objects or form bodies and sends them to an analytics service over
 * HTTP. The reports meet in deliver(), which parks a timed event in a slot, queues the text in a
 * file when batching is on, or posts it at once. update() drives the flush schedule and the HTTP
 * tasks, and a flush wraps the queued objects in one batch under a session token. That token is
 * made once, cached until reset() and stored by startSession(), so that a first flush can use the
 * stored one. Settings come from init parameters and the key-value store and can be reloaded.
 */
#include "online/content/analytics_client.h"

#include <cjson/cJSON.h>
#include <curl/curl.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "online/content/attribution.h"
#include "online/content/user_resources.h"
#include "online/sdk/nhCore/nh_auth_utility.h"
#include "online/sdk/nhCrypto/nh_hashes.h"
#include "online/sdk/nhMemory/nh_memory.h"
#include "online/sdk/nhUtilities/nh_base64.h"
#include "online/sdk/nhUtilities/nh_random.h"
#include "online/services/config/online_config.h"
#include "online/services/front/init_parameters.h"
#include "online/services/network/network_context.h"
#include "online/services/network/platform_services.h"
#include "online/services/network/player_monitor.h"
#include "online/services/platform/lf_device.h"
#include "online/services/platform/lf_identity.h"
#include "online/services/platform/lf_text.h"
#include "online/services/store/key_value_store.h"
#include "online/services/tasks/http_tasks.h"
#include "online/services/tasks/network_task_manager.h"

namespace loamfast {

namespace {

// Shared by the clients in this process. initialize() takes the platform client's default keys
// from here, so setAnalyticsSettings() has to run before it.
lfAnalyticsSettings gSettings;

constexpr const char* kFormType = "application/x-www-form-urlencoded";

// Lets the helpers below accept null: std::string, strlen and "%s" need a real string, so null is
// treated as an empty one.
const char* text(const char* value) { return value ? value : ""; }

// A JSON string literal of the text, escaped by cJSON.
std::string quoted(const char* value) {
  lfJsonUseSdkMemory();
  // An empty JSON literal is the fallback, so a failed allocation still leaves the surrounding
  // object well formed.
  std::string out = "\"\"";
  if (cJSON* item = cJSON_CreateString(text(value))) {
    if (char* printed = cJSON_PrintUnformatted(item)) {
      out = printed;
      // Printed text comes from cJSON's own allocator hooks and has to go back through cJSON_free,
      // not free().
      cJSON_free(printed);
    }
    cJSON_Delete(item);
  }
  return out;
}

// The text percent-encoded for a form field.
std::string encoded(const char* value) {
  const char* t = text(value);
  const size_t n = std::strlen(t);
  // curl takes the length as an int, and reads a length of 0 as a request to measure the string
  // itself, so both ends are handled before the call.
  if (n == 0 || n > size_t(INT32_MAX)) return "";
  std::string out;
  if (char* coded = curl_easy_escape(nullptr, t, int(n))) {
    out = coded;
    curl_free(coded);
  }
  return out;
}
std::string encoded(const std::string& value) { return encoded(value.c_str()); }

std::string number(uint64_t value) { return std::to_string(value); }

// Six decimals, so 4.99f becomes "4.990000". The largest float needs 39 digits before the point,
// which still fits the 64 bytes.
std::string fraction(float value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%f", double(value));
  return buffer;
}

// The formatted print of an object; "{}" for none.
std::string printed(const cJSON* object) {
  // Callers pass null for a report without pairs, and also end up here when the payload could not
  // be created; both are sent with an empty payload.
  if (!object) return "{}";
  lfJsonUseSdkMemory();
  std::string out = "{}";
  // The formatted print contains line breaks and tabs, and these count toward the kEventBytes
  // limit checked in deliver().
  if (char* p = cJSON_Print(object)) {
    out = p;
    cJSON_free(p);
  }
  return out;
}

// The elapsed-time placeholder of a timed event, as it stands in its text
// (percent-encoded in a form body).
constexpr const char* kPlaceholder = "%lu";
// Percent-encoding turns the "%" of "%lu" into "%25" and leaves the letters alone. The two
// constants have to change together, or sendPendingEvent() no longer finds the mark in form
// bodies.
constexpr const char* kEncodedPlaceholder = "%25lu";

}  // namespace

// Returns 0 both when there is no monitor service and when the monitor reports no user; callers
// take 0 to mean that there is no active player.
uint64_t lfActiveUserId() {
  lfNetworkServicePlayerMonitor* monitor = getPlayerMonitorService();
  return monitor ? monitor->getUserId(0) : 0;
}

void setAnalyticsSettings(const lfAnalyticsSettings& settings) { gSettings = settings; }
const lfAnalyticsSettings& getAnalyticsSettings() { return gSettings; }

// Whole seconds. The batched objects carry milliseconds in their "time" member and call
// lfGetTimeMilliseconds() directly, so the two must not be mixed.
uint64_t analyticsNow() { return lfGetTimeMilliseconds() / 1000; }

lfAnalyticsClient::lfAnalyticsClient() {
  _taskManager = nhNew<lfNetworkTaskManager>();
  _queueBuffer = static_cast<char*>(nhMemory::allocate(kQueueBytes));
  _batchBody = static_cast<char*>(nhMemory::allocate(kBatchBytes));
}

lfAnalyticsClient::~lfAnalyticsClient() {
  // Teardown order matters: tasks are cancelled and the manager gets one more update() to deal
  // with them before it is deleted. The buffers go last, because batch posts are started with
  // _batchBody as their body.
  _sessionUser = "";
  for (lfAnalyticsPendingEvent*& pending : _pendingEvents) {
    nhDelete(pending);
    pending = nullptr;
  }
  if (_taskManager) {
    _taskManager->cancelAllTasks();
    _taskManager->update();
  }
  nhDelete(_taskManager);
  nhMemory::deallocate(_queueBuffer);
  nhMemory::deallocate(_batchBody);
}

// ---- Settings -----------------------------------------------------------------------

void lfAnalyticsClient::computeSwitches(bool& enabled, bool& batching, bool& autoDownload) const {
  // Works on its output arguments and leaves the members alone, so reloadSettings() can compare
  // the fresh switches with those in force before taking them over.
  enabled = isFeatureEnabled(LF_FEATURE_ANALYTICS_SWRVE, _enabledDefault);
  float throttle = 1.0f;
  if (lfKeyValueStore* kv = lfStore();
      kv && kv->getFloat("SwrveThrottle", &throttle, LF_STORAGE_REMOTE_VARIABLE) == 0 && throttle < 1.0f) {
    // The seed comes from the device id and not from the clock, so a device gets the same draw
    // each time as long as its hash stays the same. Otherwise a device could drift in and out of
    // the throttled group between reloads.
    const uint64_t seed = getHashedDeviceId(false) % 2147483647ull;
    nhRandom random{uint32_t(seed)};
    const float drawn = float(int32_t(random.nextUInt()));
    const float limit = throttle * 2147483648.0f;
    if (!(drawn <= limit)) enabled = false;
  }
  batching = isFeatureEnabled(LF_FEATURE_ANALYTICS_SWRVE_BATCHING, _batchingDefault);
  autoDownload = isFeatureEnabled(LF_FEATURE_ANALYTICS_SWRVE_AUTO_RESOURCE_DOWNLOAD, _autoResourceDownloadDefault);
}

void lfAnalyticsClient::readIdAndKey(char* id, char* key, const char* defaultId, const char* defaultKey) const {
  // _isPlatform selects the key names, so it must be set before this is called. The buffers must
  // hold 8 and 32 bytes, the terminator included.
  getStoredValueOrDefault(_isPlatform ? "emberlinSwrveId" : "swrveId", defaultId, id, 8, LF_STORAGE_CONFIG);
  getStoredValueOrDefault(_isPlatform ? "emberlinSwrveKey" : "swrveKey", defaultKey, key, 32, LF_STORAGE_CONFIG);
}

int32_t lfAnalyticsClient::initialize(const lfInitParameters& parameters, bool isPlatform) {
  computeSwitches(_enabled, _batching, _autoResourceDownload);
  lfStrCpy(parameters.appVersion, _appVersion, sizeof _appVersion);
  int32_t minor = 0, patch = 0;
  getOsVersionNumbers(&_osMajor, &minor, &patch);
  // Set before readIdAndKey() below, which picks its store keys by this flag.
  _isPlatform = isPlatform;
  char defaultId[8] = {};
  char defaultKey[32] = {};
  if (isPlatform) {
    // The platform client prefers an id and key from the parameters, each judged on its own. With
    // an empty id, environment 2 gives "540" and other environments give "539"; the key falls back
    // the same way to gSettings.
    const bool production = parameters.environment == 2;
    lfStrCpy(parameters.emberlinSwrveId[0] ? parameters.emberlinSwrveId : (production ? "540" : "539"), defaultId,
             sizeof defaultId);
    lfStrCpy(parameters.emberlinSwrveKey[0]
                 ? parameters.emberlinSwrveKey
                 : (production ? gSettings.platformKeyProduction : gSettings.platformKeyOther),
             defaultKey, sizeof defaultKey);
  } else if (_osMajor <= 5 && parameters.legacySwrveId[0] && parameters.legacySwrveKey[0]) {
    // Reached for the title client on OS major version 5 or lower, and then only if both the
    // legacy id and the legacy key are given, so that an id is not paired with a key from the
    // other set.
    lfStrCpy(parameters.legacySwrveId, defaultId, sizeof defaultId);
    lfStrCpy(parameters.legacySwrveKey, defaultKey, sizeof defaultKey);
  } else {
    lfStrCpy(parameters.swrveId, defaultId, sizeof defaultId);
    lfStrCpy(parameters.swrveKey, defaultKey, sizeof defaultKey);
  }
  // What was chosen above is just the default handed to the config lookup, which has the final say
  // on the id and key in use.
  readIdAndKey(_appId, _apiKey, defaultId, defaultKey);
  getStoredValueOrDefault("swrveAnalyticsUrl", parameters.swrveAnalyticsUrl, _analyticsUrl, kUrlBytes,
                          LF_STORAGE_CONFIG);
  getStoredValueOrDefault("swrveABUrl", parameters.swrveABUrl, _abUrl, kUrlBytes, LF_STORAGE_CONFIG);
  getStoredValueOrDefault("swrveContentUrl", parameters.swrveContentUrl, _contentUrl, kUrlBytes, LF_STORAGE_CONFIG);
  getStoredValueOrDefault("swrveLinkUrl", parameters.swrveLinkUrl, _linkUrl, kUrlBytes, LF_STORAGE_CONFIG);
  getStoredValueOrDefault("swrveOverrideUsername", parameters.swrveOverrideUsername, _overrideUserName,
                          sizeof _overrideUserName, LF_STORAGE_CONFIG);
  // An interval of 0 in the parameters means "not given" and keeps the interval the client already
  // has.
  if (parameters.analyticsBatchInterval != 0) _flushInterval = int64_t(parameters.analyticsBatchInterval);
  lfJsonUseSdkMemory();
  // Comes last because it needs _osMajor, _appVersion and _analyticsUrl, which are filled in
  // above.
  if (!isPlatform) postVendorIdOnce(parameters);
  return 0;
}

void lfAnalyticsClient::postVendorIdOnce(const lfInitParameters& parameters) {
  lfKeyValueStore* kv = lfStore();
  if (!kv || !parameters.legacySwrveId[0] || !parameters.legacySwrveKey[0]) return;
  // The stored key works as a pending mark: the post happens while it exists and on OS major
  // version 6. Other versions return here and leave the mark in place.
  if (!kv->exists("post_vendor_id_to_swrve", LF_STORAGE_ANALYTICS) || _osMajor != 6) return;
  nhString vendor;
  // Status 6 means that no vendor id can be had. The mark is kept, so a later initialize() tries
  // again.
  if (getVendorIdentifierString(vendor) == 6) return;
  char legacyName[64] = {};
  getAnonymousUserName(legacyName, 21);
  const uint64_t id = legacyName[0] ? nhAuthUtility::getUserID(legacyName) : 0;
  uint8_t bytes[8];
  // Lowest byte first, whatever the byte order of the processor: an id of 0x0102 gives 02 01 and
  // six zero bytes. The digest, and with it the user name, depends on this order.
  for (int i = 0; i < 8; ++i) bytes[i] = uint8_t(id >> (8 * i));
  const std::string userName = digestToken(bytes, 8, '-', '_');
  // Built with the legacy id and key into a local buffer, so the client's own cached _sessionToken
  // is not touched.
  char token[100];
  makeSessionToken(userName.c_str(), parameters.legacySwrveId, parameters.legacySwrveKey, token);
  const std::string body = "session_token=" + encoded(token) + "&app_version=" + encoded(_appVersion) +
                           "&IdentifierForVendor=" + encoded(vendor.getBuffer());
  const std::string url = std::string(_analyticsUrl) + "user";
  if (body.size() < kEventBytes && url.size() < kUrlBytes) {
    startHttpPostTask(url.c_str(), body.c_str(), kFormType, nullptr, nullptr);
  }
  // The mark goes once this point is reached, without waiting for the outcome of the post, so the
  // vendor id is sent at most once.
  kv->removeKey("post_vendor_id_to_swrve", LF_STORAGE_ANALYTICS);
}

int32_t lfAnalyticsClient::reloadSettings() {
  bool enabled = false, batching = false, autoDownload = false;
  computeSwitches(enabled, batching, autoDownload);
  char id[8], key[32], analyticsUrl[255], abUrl[255], contentUrl[255], linkUrl[255], overrideName[64];
  // The current values serve as defaults here and in the lookups below, so a setting without a
  // stored value keeps what initialize() or an earlier reload put in place.
  readIdAndKey(id, key, _appId, _apiKey);
  getStoredValueOrDefault("swrveAnalyticsUrl", _analyticsUrl, analyticsUrl, kUrlBytes, LF_STORAGE_CONFIG);
  getStoredValueOrDefault("swrveABUrl", _abUrl, abUrl, kUrlBytes, LF_STORAGE_CONFIG);
  getStoredValueOrDefault("swrveContentUrl", _contentUrl, contentUrl, kUrlBytes, LF_STORAGE_CONFIG);
  getStoredValueOrDefault("swrveLinkUrl", _linkUrl, linkUrl, kUrlBytes, LF_STORAGE_CONFIG);
  getStoredValueOrDefault("swrveOverrideUsername", _overrideUserName, overrideName, sizeof overrideName,
                          LF_STORAGE_CONFIG);
  if (enabled == _enabled && batching == _batching && autoDownload == _autoResourceDownload &&
      std::strcmp(id, _appId) == 0 && std::strcmp(key, _apiKey) == 0 &&
      std::strcmp(analyticsUrl, _analyticsUrl) == 0 && std::strcmp(abUrl, _abUrl) == 0 &&
      std::strcmp(overrideName, _overrideUserName) == 0) {
    return 0;
  }
  // The new values are taken over together, and the result 1 tells the caller that settings were
  // replaced; the early return of 0 leaves the members untouched.
  _enabled = enabled;
  _batching = batching;
  _autoResourceDownload = autoDownload;
  lfStrCpy(id, _appId, sizeof _appId);
  lfStrCpy(key, _apiKey, sizeof _apiKey);
  lfStrCpy(analyticsUrl, _analyticsUrl, kUrlBytes);
  lfStrCpy(abUrl, _abUrl, kUrlBytes);
  lfStrCpy(contentUrl, _contentUrl, kUrlBytes);
  lfStrCpy(linkUrl, _linkUrl, kUrlBytes);
  lfStrCpy(overrideName, _overrideUserName, sizeof _overrideUserName);
  return 1;
}

void lfAnalyticsClient::reset() {
  if (_taskManager) {
    // The manager stays alive, unlike in the destructor, so the client can be used again after a
    // reset.
    _taskManager->cancelAllTasks();
    _taskManager->update();
  }
  _sessionUser = "";
  // The one place that clears the cached token. endSession() keeps it, so a later session in the
  // same run goes on with the same token until a reset.
  _sessionToken[0] = '\0';
  // Zero makes the next flushIfDue() count as a first flush, which uses the stored token instead
  // of the cached one.
  _nextFlushTime = 0;
  for (lfAnalyticsPendingEvent*& pending : _pendingEvents) {
    nhDelete(pending);
    pending = nullptr;
  }
}

void lfAnalyticsClient::update() {
  // Runs before the manager's update, so a batch post started here is already with the manager
  // when that runs.
  flushIfDue();
  if (_taskManager) _taskManager->update();
}

// ---- User name and session token --------------------------------------------------------

nhString lfAnalyticsClient::getUserName(uint64_t userId) const {
  (void)userId;
  // Order of preference: the override, then the vendor id, then the device id. Status 6 from the
  // vendor lookup gives an empty name and does not fall through to the device id. The user id
  // plays no part, so different players on one device share a name.
  if (_overrideUserName[0]) return nhString(_overrideUserName);
  nhString vendor;
  const int32_t status = getVendorIdentifierString(vendor);
  if (status == 0) return vendor;
  if (status == 6) return nhString("");
  nhString device;
  getAnalyticsDeviceId(device);
  return device;
}

void lfAnalyticsClient::makeSessionToken(const char* userName, const char* appId, const char* apiKey,
                                         char* out) const {
  const unsigned long long now = analyticsNow();
  char hashed[80];
  // The digest covers name, time and key run together without separators. The same `now` has to go
  // into the token below, since the digest cannot be recomputed from a different time.
  std::snprintf(hashed, sizeof hashed, "%s%llu%s", text(userName), now, text(apiKey));
  uint8_t digest[16] = {};
  uint32_t digestLength = sizeof digest;
  nhHashMD5 md5;
  md5.hash(reinterpret_cast<const uint8_t*>(hashed), uint32_t(std::strlen(hashed)), digest, &digestLength);
  char hex[33];
  for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
  // The caller's buffer must hold 100 bytes. App id "540", user "ann" and time 1000 give
  // "540=ann=1000=" followed by 32 hex digits. The key itself enters only through the digest.
  std::snprintf(out, 100, "%s=%s=%llu=%s", text(appId), text(userName), now, hex);
}

const char* lfAnalyticsClient::getSessionToken(const char* userName) {
  // The name matters only while no token is cached; afterwards the cached token is returned,
  // whatever name is passed.
  if (!_sessionToken[0]) makeSessionToken(userName, _appId, _apiKey, _sessionToken);
  return _sessionToken;
}

void lfAnalyticsClient::ensureToken() {
  if (!_sessionToken[0]) makeSessionToken(getUserName(0).getBuffer(), _appId, _apiKey, _sessionToken);
}

int32_t lfAnalyticsClient::sessionEvent(const char* kind, const char* name) {
  std::string body;
  // A batched object carries no token or app version, since sendBatch() puts these once around the
  // whole queue. The trailing comma is part of the queue format. The name is used only in the form
  // body.
  if (_batching) {
    body = std::string("{\"type\":\"") + kind + "\",\"time\":" + number(lfGetTimeMilliseconds()) + "},";
  } else {
    ensureToken();
    body = "session_token=" + encoded(_sessionToken) + "&app_version=" + encoded(_appVersion) +
           "&swrve_payload=" + encoded(std::string("{name:") + name + "}");
  }
  return deliver(kind, nullptr, false, body.c_str(), uint32_t(body.size()));
}

int32_t lfAnalyticsClient::startSession(const char* userName) {
  const char* user = text(userName);
  // Starting the session that is already open does nothing and counts as success, so repeated
  // sign-in reports do not produce extra start events.
  if (_sessionUser.getLength() != 0 && _sessionUser == user) return 0;
  _sessionUser = user;
  if (!_sessionToken[0]) makeSessionToken(user, _appId, _apiKey, _sessionToken);
  const int32_t status = sessionEvent("session_start", "sessionStart");
  // Kept in the store for a later flush that has no cached token, or is the first since a reset.
  if (lfKeyValueStore* kv = lfStore()) kv->setString(lastTokenKey(), _sessionToken, LF_STORAGE_ANALYTICS);
  return status;
}

int32_t lfAnalyticsClient::endSession(const char* userName) {
  if (_sessionUser.getLength() == 0) return 6;
  const char* user = text(userName);
  // The user's timed events are closed before the end event is delivered, so they still belong to
  // the session. Timed events under other names stay in their slots.
  for (uint32_t slot = 0; slot < kPendingSlots; ++slot) {
    if (_pendingEvents[slot] && _pendingEvents[slot]->userName == user) sendPendingEvent(slot);
  }
  if (!_sessionToken[0]) makeSessionToken(user, _appId, _apiKey, _sessionToken);
  const int32_t status = sessionEvent("session_end", "sessionEnd");
  _sessionUser = "";
  return status;
}

int32_t lfAnalyticsClient::startSessionForActivePlayer() {
  const uint64_t id = lfActiveUserId();
  if (id == 0) return 0;
  return startSession(getUserName(id).getBuffer());
}

int32_t lfAnalyticsClient::endSessionForActivePlayer() {
  const uint64_t id = lfActiveUserId();
  if (id == 0) return 0;
  return endSession(getUserName(id).getBuffer());
}

// ---- Flush schedule ---------------------------------------------------------------------

void lfAnalyticsClient::flushIfDue() {
  const uint64_t id = lfActiveUserId();
  lfNetworkServiceLink* link = getLinkService();
  // With batching off there is no queue to send. While offline the schedule is not moved either,
  // so an overdue batch goes out on the first update after the network is back.
  if (id == 0 || !link || !link->isNetworkReachable() || !_batching) return;
  const int64_t now = int64_t(analyticsNow());
  if (now < _nextFlushTime) return;
  const nhString user = getUserName(id);
  // The first flush picks up what an earlier run may have left in the queue file, and so uses the
  // token in the store. Later flushes use the cached token.
  if (_nextFlushTime == 0) {
    char last[100] = {};
    uint32_t size = sizeof last;
    if (lfKeyValueStore* kv = lfStore();
        kv && kv->getString(lastTokenKey(), last, &size, LF_STORAGE_ANALYTICS) == 0 && last[0]) {
      sendBatch(user.getBuffer(), last);
    }
  } else if (_sessionToken[0]) {
    sendBatch(user.getBuffer(), _sessionToken);
  }
  // Moved on even if nothing was sent, so the queue is not tried again on each update. With an
  // interval of 60, a flush at 1000 is followed by one at 1060 at the earliest.
  _nextFlushTime = now + _flushInterval;
}

// Sends at once, whatever the schedule says, and prefers the cached token to the stored one.
// Returns 6 when batching is off, the network is not reachable or no token is found.
int32_t lfAnalyticsClient::flush(const char* userName) {
  lfNetworkServiceLink* link = getLinkService();
  if (!_batching || !link || !link->isNetworkReachable()) return 6;
  int32_t status = 6;
  if (_sessionToken[0]) {
    status = sendBatch(userName, _sessionToken);
  } else {
    char last[100] = {};
    uint32_t size = sizeof last;
    if (lfKeyValueStore* kv = lfStore();
        kv && kv->getString(lastTokenKey(), last, &size, LF_STORAGE_ANALYTICS) == 0 && last[0]) {
      status = sendBatch(userName, last);
    }
  }
  _nextFlushTime = int64_t(analyticsNow()) + _flushInterval;
  return status;
}

// ---- Delivery -----------------------------------------------------------------------------

int32_t lfAnalyticsClient::deliver(const char* kind, const char* eventName, bool timed, const char* body,
                                   uint32_t length) {
  // A text longer than an event's buffer is refused: a cut object would
  // spoil the batch it is queued into.
  if (!body || length >= kEventBytes) return 6;
  // A timed event is not sent yet. Its text waits with the placeholder inside until
  // sendPendingEvent() fills in the elapsed time. The name is required because it identifies the
  // slot.
  if (timed) {
    if (!eventName) return 6;
    addPendingEvent(getUserName(lfActiveUserId()).getBuffer(), eventName, body, _batching);
    return 0;
  }
  if (_batching) return appendToQueue(body, length);
  return postForm(kind, body);
}

int32_t lfAnalyticsClient::appendToQueue(const char* body, uint32_t length) {
  lfKeyValueStore* kv = lfStore();
  if (!kv) return 6;
  return kv->writeFile(queueFileName(), body, length, kQueueBytes) == 0 ? 0 : 6;
}

int32_t lfAnalyticsClient::postForm(const char* kind, const char* body) {
  // The kind is both the event's type and the last part of the address, so the base URL must end
  // with a slash.
  const std::string url = std::string(_analyticsUrl) + kind;
  if (url.size() >= kUrlBytes) return 6;
  return startHttpPostTask(url.c_str(), body, kFormType, nullptr, _taskManager);
}

int32_t lfAnalyticsClient::addPendingEvent(const char* userName, const char* eventName, const char* body,
                                           bool batched) {
  // All slots are searched before one is filled, as a free slot may come ahead of the duplicate.
  // Names are compared without the user, so one name can be pending once across users.
  for (lfAnalyticsPendingEvent* pending : _pendingEvents) {
    if (pending && pending->eventName == text(eventName)) return 6;
  }
  for (lfAnalyticsPendingEvent*& slot : _pendingEvents) {
    if (slot) continue;
    slot = nhNew<lfAnalyticsPendingEvent>();
    if (!slot) return 6;
    slot->logTime = uint32_t(analyticsNow());
    slot->userName = text(userName);
    slot->eventName = text(eventName);
    slot->text = text(body);
    // Remembers which format the text was built in. Batching may be switched by a reload while the
    // event waits, and the text must still go out the way it was written.
    slot->batched = batched ? 1 : 0;
    return 0;
  }
  return 6;
}

int32_t lfAnalyticsClient::sendPendingEvent(uint32_t slot) {
  if (slot >= kPendingSlots || !_pendingEvents[slot]) return 6;
  lfAnalyticsPendingEvent* pending = _pendingEvents[slot];
  // The slot is freed first and the event is owned by this function from here on; it is deleted
  // below whether or not the sending works.
  _pendingEvents[slot] = nullptr;
  const uint64_t now = analyticsNow();
  // A clock that was set back gives 0 instead of a huge unsigned number. An event logged at 1000
  // and sent at 1042 reports 42.
  const uint64_t elapsed = now > pending->logTime ? now - pending->logTime : 0;
  std::string body = pending->text.getBuffer();
  // The placeholder is the payload's last member and the payload the
  // text's last part: its last occurrence, so that a caller's own percent
  // signs stay as they are.
  const char* placeholder = pending->batched ? kPlaceholder : kEncodedPlaceholder;
  if (const size_t at = body.rfind(placeholder); at != std::string::npos) {
    body.replace(at, std::strlen(placeholder), number(elapsed));
  }
  int32_t status = 6;
  // Checked again because the number can be longer than the placeholder it replaced: 86400 has
  // five characters, "%lu" has three.
  if (body.size() < kEventBytes) {
    status = pending->batched ? appendToQueue(body.c_str(), uint32_t(body.size())) : postForm("event", body.c_str());
  }
  nhDelete(pending);
  return status;
}

int32_t lfAnalyticsClient::sendBatch(const char* userName, const char* token) {
  lfKeyValueStore* kv = lfStore();
  if (!kv) return 6;
  uint64_t size = 0;
  if (const int32_t status = kv->getFileSize(queueFileName(), &size); status != 0) return status;
  // An empty queue is a success with nothing to send, so no post is started.
  if (size == 0) return 0;
  uint64_t read = 0;
  if (kv->readFile(queueFileName(), _queueBuffer, kQueueBytes, &read) != 0 || read == 0) return 0;
  std::string body = "{\"user\":" + quoted(userName) + ",\"version\":\"2\",\"app_version\":" + quoted(_appVersion) +
                     ",\"session_token\":" + quoted(token) + ",\"data\":[";
  // Each queued object ends with a comma, so the last byte read is dropped to close the array:
  // {a},{b}, becomes [{a},{b}]. This is why builders of batched text must end it with exactly one
  // comma.
  body.append(_queueBuffer, size_t(read - 1));
  body += "]}";
  if (body.size() >= kBatchBytes) body.resize(kBatchBytes - 1);
  std::memcpy(_batchBody, body.c_str(), body.size() + 1);
  const std::string url = std::string(_analyticsUrl) + "batch";
  if (url.size() < kUrlBytes) startHttpPostTask(url.c_str(), _batchBody, "application/json", nullptr, _taskManager);
  kv->deleteFile(queueFileName());
  return 0;
}

// ---- Reports --------------------------------------------------------------------------------

cJSON* lfAnalyticsClient::payloadOf(lfAnalyticsPairs pairs, uint32_t count) {
  lfJsonUseSdkMemory();
  cJSON* object = cJSON_CreateObject();
  if (!object) return nullptr;
  for (uint32_t i = 0; pairs && i < count; ++i) {
    // A null value is sent as the text "null" and a null key as an empty one. cJSON does not merge
    // equal keys, so repeated ones both end up in the object. The caller owns the result.
    cJSON_AddItemToObject(object, text(pairs[i][0]), cJSON_CreateString(pairs[i][1] ? pairs[i][1] : "null"));
  }
  return object;
}

int32_t lfAnalyticsClient::logEvent(const char* name, lfAnalyticsPairs pairs, uint32_t count, bool timed) {
  if (!pairs || count == 0) return logEventObject(name, nullptr, timed);
  cJSON* payload = payloadOf(pairs, count);
  if (!payload) return 6;
  const int32_t status = logEventObject(name, payload, timed);
  cJSON_Delete(payload);
  return status;
}

int32_t lfAnalyticsClient::logEventObject(const char* name, cJSON* payload, bool timed) {
  if (!name) return 3;
  lfJsonUseSdkMemory();
  std::string payloadText = "{}";
  if (payload) {
    if (timed) {
      // The placeholder is added to a copy, since the payload belongs to the caller and would
      // otherwise keep the extra member. Being added last, it is also the last match that
      // sendPendingEvent() searches for.
      cJSON* copy = cJSON_Duplicate(payload, 1);
      if (!copy) return 6;
      cJSON_AddItemToObject(copy, "SwrveEventTimeInSeconds", cJSON_CreateString(kPlaceholder));
      payloadText = printed(copy);
      cJSON_Delete(copy);
    } else {
      payloadText = printed(payload);
    }
  }
  std::string body;
  if (_batching) {
    body = "{\"type\":\"event\",\"time\":" + number(lfGetTimeMilliseconds()) + ",\"name\":" + quoted(name) +
           ",\"payload\":" + payloadText + "},";
  } else {
    ensureToken();
    body = "session_token=" + encoded(_sessionToken) + "&name=" + encoded(name) + "&app_version=" +
           encoded(_appVersion) + "&swrve_payload=" + encoded(payloadText);
  }
  return deliver("event", name, timed, body.c_str(), uint32_t(body.size()));
}

int32_t lfAnalyticsClient::setUserAttributes(lfAnalyticsPairs pairs, uint32_t count) {
  cJSON* attributes = payloadOf(pairs, count);
  if (!attributes) return 6;
  const std::string attributeText = printed(attributes);
  cJSON_Delete(attributes);
  // Needed here in both modes: the form body uses the token, and a queued object needs one at hand
  // when the batch is flushed.
  ensureToken();
  std::string body;
  if (_batching) {
    body = "{\"type\":\"user\",\"time\":" + number(lfGetTimeMilliseconds()) + ",\"attributes\":" + attributeText + "},";
  } else {
    body = "session_token=" + encoded(_sessionToken) + "&app_version=" + encoded(_appVersion);
    // The form carries the attributes twice, as separate fields and as one JSON text in
    // swrve_payload.
    for (uint32_t i = 0; pairs && i < count; ++i) {
      body += '&';
      body += encoded(pairs[i][0]);
      body += '=';
      body += encoded(pairs[i][1] ? pairs[i][1] : "null");
    }
    body += "&swrve_payload=" + encoded(attributeText);
  }
  return deliver("user", nullptr, false, body.c_str(), uint32_t(body.size()));
}

int32_t lfAnalyticsClient::logPurchase(const char* item, uint64_t cost, uint64_t quantity, const char* currency,
                                       lfAnalyticsPairs pairs, uint32_t count) {
  // A purchase of nothing is refused with 3, while a cost of 0 is accepted, so free items can be
  // reported.
  if (quantity == 0) return 3;
  cJSON* payload = count ? payloadOf(pairs, count) : nullptr;
  const std::string payloadText = printed(payload);
  // cJSON_Delete accepts null, which is what a report without pairs has here.
  cJSON_Delete(payload);
  std::string body;
  if (_batching) {
    body = "{\"type\":\"purchase\",\"time\":" + number(lfGetTimeMilliseconds()) + ",\"item\":" + quoted(item) +
           ",\"currency\":" + quoted(currency) + ",\"cost\":\"" + number(cost) + "\",\"quantity\":\"" +
           number(quantity) + "\",\"payload\":" + payloadText + "},";
  } else {
    ensureToken();
    body = "session_token=" + encoded(_sessionToken) + "&item=" + encoded(item) + "&cost=" + number(cost) +
           "&quantity=" + number(quantity) + "&currency=" + encoded(currency) + "&app_version=" +
           encoded(_appVersion) + "&swrve_payload=" + encoded(payloadText);
  }
  return deliver("purchase", nullptr, false, body.c_str(), uint32_t(body.size()));
}

namespace {

// The cost arrives as finished text so that whole and fractional amounts share one layout. It is
// inserted without escaping, so it must be plain digits, as number() and fraction() produce for
// ordinary amounts.
std::string buyInBody(bool batching, const char* token, const std::string& cost, const char* localCurrency,
                      const char* provider, uint64_t reward, const char* rewardCurrency, const char* appVersion,
                      const std::string& payload) {
  if (batching) {
    return "{\"type\":\"buy_in\",\"time\":" + number(lfGetTimeMilliseconds()) + ",\"reward_amount\":\"" +
           number(reward) + "\",\"reward_currency\":" + quoted(rewardCurrency) + ",\"local_cost\":\"" + cost +
           "\",\"local_currency\":" + quoted(localCurrency) + ",\"payment_provider\":" + quoted(provider) +
           ",\"payload\":" + payload + "},";
  }
  return "session_token=" + encoded(token) + "&cost=" + cost + "&local_currency=" + encoded(localCurrency) +
         "&payment_provider=" + encoded(provider) + "&reward_amount=" + number(reward) +
         "&reward_currency=" + encoded(rewardCurrency) + "&app_version=" + encoded(appVersion) +
         "&swrve_payload=" + encoded(payload);
}

}  // namespace

int32_t lfAnalyticsClient::logBuyIn(uint64_t localCost, const char* localCurrency, const char* paymentProvider,
                                    uint64_t rewardAmount, const char* rewardCurrency, lfAnalyticsPairs pairs,
                                    uint32_t count) {
  // It is the reward that must not be 0; a local cost of 0 passes.
  if (rewardAmount == 0) return 3;
  cJSON* payload = count ? payloadOf(pairs, count) : nullptr;
  const std::string payloadText = printed(payload);
  cJSON_Delete(payload);
  ensureToken();
  const std::string body = buyInBody(_batching, _sessionToken, number(localCost), localCurrency, paymentProvider,
                                     rewardAmount, rewardCurrency, _appVersion, payloadText);
  return deliver("buy_in", nullptr, false, body.c_str(), uint32_t(body.size()));
}

int32_t lfAnalyticsClient::logBuyInFloat(float localCost, const char* localCurrency, const char* paymentProvider,
                                         uint64_t rewardAmount, const char* rewardCurrency, lfAnalyticsPairs pairs,
                                         uint32_t count) {
  if (rewardAmount == 0) return 3;
  cJSON* payload = count ? payloadOf(pairs, count) : nullptr;
  const std::string payloadText = printed(payload);
  cJSON_Delete(payload);
  ensureToken();
  // fraction() is the one difference from logBuyIn(): a cost of 4.99 is sent as "4.990000" rather
  // than as a whole number.
  const std::string body = buyInBody(_batching, _sessionToken, fraction(localCost), localCurrency, paymentProvider,
                                     rewardAmount, rewardCurrency, _appVersion, payloadText);
  return deliver("buy_in", nullptr, false, body.c_str(), uint32_t(body.size()));
}

int32_t lfAnalyticsClient::logCurrencyGiven(uint64_t amount, const char* currency, lfAnalyticsPairs pairs,
                                            uint32_t count) {
  if (amount == 0) return 3;
  cJSON* payload = count ? payloadOf(pairs, count) : nullptr;
  const std::string payloadText = printed(payload);
  cJSON_Delete(payload);
  ensureToken();
  std::string body;
  if (_batching) {
    // Amounts are written as JSON strings, so a 64-bit value is not rounded by a reader that keeps
    // numbers as doubles.
    body = "{\"type\":\"currency_given\",\"time\":" + number(lfGetTimeMilliseconds()) +
           ",\"given_currency\":" + quoted(currency) + ",\"given_amount\":\"" + number(amount) +
           "\",\"payload\":" + payloadText + "},";
  } else {
    body = "session_token=" + encoded(_sessionToken) + "&given_currency=" + encoded(currency) +
           "&given_amount=" + number(amount) + "&app_version=" + encoded(_appVersion) +
           "&swrve_payload=" + encoded(payloadText);
  }
  return deliver("currency_given", nullptr, false, body.c_str(), uint32_t(body.size()));
}

// ---- User resources --------------------------------------------------------------------------

nhString lfAnalyticsClient::getUserResourcesUrl(uint64_t userId) const {
  const std::string url = std::string(_abUrl) + "user_resources?api_key=" + encoded(_apiKey) +
                          "&user=" + encoded(getUserName(userId).getBuffer());
  // An address that does not fit gives an empty string, which callers have to check for, and not a
  // shortened one.
  return nhString(url.size() < kUrlBytes ? url.c_str() : "");
}

int32_t lfAnalyticsClient::requestUserResources(uint64_t userId, lfTaskCallback completion) {
  const nhString user = getUserName(userId);
  std::string query = "api_key=" + encoded(_apiKey) + "&user=" + encoded(user.getBuffer());
  uint64_t firstLaunch = 0;
  if (lfKeyValueStore* kv = lfStore();
      kv && kv->getUInt64("Loamfast.FirstLaunchTime", &firstLaunch, LF_STORAGE_PERSISTENT) == 0) {
    // The stored time is multiplied by 1000, from seconds to milliseconds: 1700000000 is sent as
    // 1700000000000. Without a stored first launch the field is left out.
    query += "&joined=" + number(firstLaunch * 1000);
  }
  const std::string url = std::string(_abUrl) + "user_resources?" + query;
  // A cut query would ask for someone else's resources: refused.
  if (query.size() > 127 || url.size() >= kUrlBytes) return 6;
  lfNetworkTaskHttp* task = nhNew<lfNetworkTaskHttp>(url.c_str(), nullptr, 0u);
  if (!task) return 6;
  if (!task->useOwnResponseBuffer(kResourceBytes)) {
    // The task has not been handed to the manager yet. Taking and returning one reference lets its
    // own counting dispose of it.
    task->addReference();
    task->releaseReference();
    return 6;
  }
  // A caller's own callback replaces the default one, so it also takes over parsing the response
  // and posting the event.
  task->_completionCallback = completion ? completion : &lfAnalyticsClient::onUserResourcesLoaded;
  // Lets the callback tell which client asked. The task holds a plain pointer, which is one reason
  // why the destructor cancels the tasks.
  task->_creatorWord = this;
  _taskManager->addTask(task);
  return 0;
}

void lfAnalyticsClient::onUserResourcesLoaded(lfNetworkTask* task) {
  auto* http = static_cast<lfNetworkTaskHttp*>(task);
  // A cancelled task can still reach this callback, so that is checked before the response is
  // used. A failed request leaves here without posting an event.
  if (!http || http->_cancelled || !lfIsHttpSuccess(http->getResponseCode()) || !http->_responseBuffer) return;
  const uint32_t length = http->getResponseLength();
  parseUserResources(static_cast<const char*>(http->_responseBuffer), length, false, true, true);
  // Posted after parsing, so handlers of the event run once the response has been processed. The
  // event carries the requesting client's pointer.
  postLoamfastEvent(5, http->_creatorWord, 0);
}

}  // namespace loamfast
