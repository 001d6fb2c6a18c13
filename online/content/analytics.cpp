/*
 * Sends game events, purchases and user attributes to up to three receivers: a primary client, a
 * platform client and an attribution tracker. One shared manager, reached through gAnalytics, owns
 * all three and checks their enabled flags before reporting. Two lists from the key-value store
 * decide which events are dropped and which also go to the tracker. create() must come before
 * initialize(), which sets up the clients and then subscribes to network events; those events
 * reload settings, start or end sessions and queue tasks whose callbacks come back through
 * gAnalytics. The flat functions at the end forward to the manager, or return 1 when it is not
 * available.
 */
#include "online/content/analytics.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "online/content/in_app_messages.h"
#include "online/content/social.h"
#include "online/services/config/online_config.h"
#include "online/services/front/front.h"
#include "online/services/front/init_parameters.h"
#include "online/services/network/lsg_connection.h"
#include "online/services/network/lsg_manager.h"
#include "online/services/network/network_context.h"
#include "online/services/network/player_monitor.h"
#include "online/services/platform/lf_device.h"
#include "online/services/platform/lf_identity.h"
#include "online/services/platform/lf_text.h"
#include "online/services/store/key_value_store.h"
#include "online/services/tasks/http_tasks.h"
#include "online/services/tasks/lobby_tasks.h"

namespace loamfast {

namespace {

// Set by create() and cleared by destroyInstance(). It stands for the reference taken in create(),
// so code that reads it must allow for null both before and after the manager's life.
lfAnalyticsManager* gAnalytics = nullptr;

// Splits a comma-separated variable into list entries: "Level,Shop" gives "Level" and "Shop".
// Spaces are not trimmed, so they become part of the entry. The list is cleared first, which means
// that a missing store or a failed read leaves it with no entries, not with the old ones.
void loadList(nhArray<nhString>& list, const char* key) {
  list.clear();
  lfKeyValueStore* kv = lfStore();
  if (!kv) return;
  nhString text;
  if (kv->getStringValue(key, text, LF_STORAGE_REMOTE_VARIABLE) != 0) return;
  const char* start = text.getBuffer();
  while (true) {
    const char* comma = std::strchr(start, ',');
    const size_t length = comma ? size_t(comma - start) : std::strlen(start);
    // The piece between commas has no terminator of its own, so it is copied into a temporary
    // string before nhString reads it as a C string.
    list.pushBack(nhString(std::string(start, length).c_str()));
    if (!comma) break;
    start = comma + 1;
  }
}

// Completion callback for the task queued by requestProfileData(). The task can finish after
// destroyInstance(), hence the check of gAnalytics before anything is recorded.
void onProfileLoaded(lfNetworkTask* task) {
  auto* profile = static_cast<lfTaskGetYRProfileData*>(task);
  if (!gAnalytics || !profile || !profile->getCompletedSuccessfully()) return;
  // The profile upload step has nothing to send: the profile is only
  // marked as fetched.
  char key[64];
  // The longest result is 14 letters, 20 digits and a terminator, 35 bytes in all, so it fits the
  // 64-byte key. handleEvent() builds its key with the same format, and the two must stay equal or
  // the profile would be requested again.
  std::snprintf(key, sizeof key, "ProfileDatUpLd%" PRIu64, profile->_userId);
  if (lfKeyValueStore* kv = lfStore()) kv->setInt(key, 1, LF_STORAGE_PERSISTENT);
}

void onLocationLoaded(lfNetworkTask* task) {
  auto* location = static_cast<lfNetworkTaskDataMiningLiteGetUserData*>(task);
  if (!gAnalytics || !location || !location->getCompletedSuccessfully()) return;
  // Two characters are copied into three zeroed bytes, so the code is terminated whatever follows
  // it in text1. A text starting "USxx" gives "US".
  char code[3] = {};
  std::memcpy(code, location->_data.text1, 2);
  const char* const pairs[][2] = {{"Location", code}};
  if (gAnalytics->_primaryClient._enabled) gAnalytics->_primaryClient.setUserAttributes(pairs, 1);
  lfNetworkServicePlayerMonitor* monitor = getPlayerMonitorService();
  if (gAnalytics->_platformClient._enabled && monitor && monitor->isLoggedOn(0)) {
    gAnalytics->_platformClient.setUserAttributes(pairs, 1);
  }
}

}  // namespace

// Repeated calls return the existing manager without taking another reference, so a single
// destroyInstance() balances any number of create() calls. Returns null if the allocation fails.
// The event lists are loaded before the manager is published.
lfAnalyticsManager* lfAnalyticsManager::create() {
  if (gAnalytics) return gAnalytics;
  lfAnalyticsManager* manager = nhNew<lfAnalyticsManager>();
  if (!manager) return nullptr;
  manager->addReference();
  manager->reloadEventLists();
  gAnalytics = manager;
  return gAnalytics;
}

lfAnalyticsManager* lfAnalyticsManager::getInstance() { return gAnalytics; }

void lfAnalyticsManager::reloadEventLists() {
  loadList(_disabledEvents, "DisabledEvents");
  loadList(_attributionEvents, "KochavaEnabledEvents");
}

void lfAnalyticsManager::initialize(const lfInitParameters& parameters) {
  _tracker.initialize(parameters);
  // The tracker starts only with a non-empty app id and both features on. It is initialized
  // beforehand in either case, since _appId is read here.
  if (isFeatureEnabled(LF_FEATURE_ANALYTICS_KOCHAVA, true) && _tracker._appId[0] &&
      isFeatureEnabled(LF_FEATURE_ANALYTICS_ACCOUNT_LINKING, true)) {
    _tracker.start();
  }
  _primaryClient.initialize(parameters, false);
  _platformClient.initialize(parameters, true);
  if (parameters.inAppMessagingAllowed && isFeatureEnabled(LF_FEATURE_SWRVE_TALK, true)) {
    if (lfInAppMessageHolder* holder = lfInAppMessageHolder::getInstance()) {
      holder->setUp(lfActiveUserId(), _primaryClient);
    }
  }
  _titleName = parameters.titleName;
  _started = true;
  // These reports go out through the clients and the tracker, so they have to follow the
  // initialize() calls above. The event handler is added last, once the members that handleEvent()
  // uses are set up.
  recordDayOneLaunch();
  sendDeviceAttributes(lfActiveUserId());
  _tracker.reportAttribution(*this);
  if (lfNetworkContext* context = lfNetworkContext::get()) context->getDispatcher().addHandler(this);
}

void lfAnalyticsManager::update() {
  if (!_primaryClient._enabled) return;
  _primaryClient.update();
  _platformClient.update();
}

// The global is cleared first, so getInstance() and late task callbacks already see no manager
// during the teardown. The handler is removed before the reference is released, because the
// dispatcher would otherwise keep a pointer to a manager that may be gone.
void lfAnalyticsManager::destroyInstance() {
  lfAnalyticsManager* manager = gAnalytics;
  gAnalytics = nullptr;
  if (!manager) return;
  if (lfNetworkContext* context = lfNetworkContext::get()) context->getDispatcher().removeHandler(manager);
  if (manager->_primaryClient._enabled) manager->_primaryClient.reset();
  manager->_tracker.stop();
  manager->releaseReference();
}

// Compares only as many characters as the list entry has, so entries act as case-sensitive
// prefixes. "Level" matches "Level" and "LevelUp", while "LevelUp" does not match "Level".
bool lfAnalyticsManager::matches(const nhArray<nhString>& list, const char* name) const {
  if (!name) return false;
  for (uint32_t i = 0; i < list.getCount(); ++i) {
    if (std::strncmp(name, list[i].getBuffer(), list[i].getLength()) == 0) return true;
  }
  return false;
}

// ---- Reports --------------------------------------------------------------------------

int32_t lfAnalyticsManager::logEvent(const char* name, lfAnalyticsPairs pairs, uint32_t count, bool timed) {
  // Returning 0 here means there was nobody to tell; a disabled event gives 0 as well. Callers
  // cannot tell a dropped event from one that was sent.
  if (!_primaryClient._enabled && !_tracker._enabled) return 0;
  if (name && matches(_disabledEvents, name)) return 0;
  int32_t result = 0;
  if (_primaryClient._enabled) {
    result = _primaryClient.logEvent(name, pairs, count, timed);
    if (lfInAppMessageHolder* holder = lfInAppMessageHolder::getInstance()) holder->showMessageForEvent(name);
  }
  if (_tracker._enabled && matches(_attributionEvents, name)) {
    const int32_t tracked = _tracker.trackEvent(name, pairs, count);
    // The primary client's error wins, and the tracker's result counts only when the primary gave
    // 0. With 3 and 5 the result is 3, with 0 and 5 it is 5. The purchase and currency reports
    // below combine their results in the same way.
    if (result == 0) result = tracked;
  }
  return result;
}

// Goes to the platform client alone, but obeys the same list of disabled events as logEvent().
int32_t lfAnalyticsManager::logEmberlinEvent(const char* name, lfAnalyticsPairs pairs, uint32_t count) {
  if (name && matches(_disabledEvents, name)) return 0;
  if (!_platformClient._enabled) return 0;
  return _platformClient.logEvent(name, pairs, count, false);
}

int32_t lfAnalyticsManager::logVirtualPurchase(const char* item, uint64_t cost, uint64_t quantity,
                                               const char* currency, lfAnalyticsPairs pairs, uint32_t count) {
  int32_t result = 0;
  if (_primaryClient._enabled) result = _primaryClient.logPurchase(item, cost, quantity, currency, pairs, count);
  // A purchase has no event name of its own, so a fixed one is looked up in the attribution list.
  // As entries are prefixes, "Virtual" enables this report and the currency award too. The list of
  // disabled events is not consulted for purchases.
  if (_tracker._enabled && matches(_attributionEvents, "VirtualPurchase")) {
    const int32_t tracked = _tracker.logVirtualPurchase(item, cost, quantity, currency, pairs, count);
    if (result == 0) result = tracked;
  }
  return result;
}

int32_t lfAnalyticsManager::logRealPurchase(uint64_t localCost, const char* localCurrency,
                                            const char* paymentProvider, uint64_t rewardAmount,
                                            const char* rewardCurrency, lfAnalyticsPairs pairs, uint32_t count) {
  int32_t result = 0;
  if (_primaryClient._enabled) {
    result = _primaryClient.logBuyIn(localCost, localCurrency, paymentProvider, rewardAmount, rewardCurrency, pairs,
                                     count);
  }
  if (_tracker._enabled && matches(_attributionEvents, "RealPurchase")) {
    const int32_t tracked = _tracker.logRealPurchase(localCost, localCurrency, paymentProvider, rewardAmount,
                                                     rewardCurrency, pairs, count);
    if (result == 0) result = tracked;
  }
  return result;
}

int32_t lfAnalyticsManager::logRealPurchaseFloat(float localCost, const char* localCurrency,
                                                 const char* paymentProvider, uint64_t rewardAmount,
                                                 const char* rewardCurrency, lfAnalyticsPairs pairs,
                                                 uint32_t count) {
  int32_t result = 0;
  if (_primaryClient._enabled) {
    result = _primaryClient.logBuyInFloat(localCost, localCurrency, paymentProvider, rewardAmount, rewardCurrency,
                                          pairs, count);
  }
  // Uses the same "RealPurchase" name as the integer version, so one list entry switches both.
  if (_tracker._enabled && matches(_attributionEvents, "RealPurchase")) {
    const int32_t tracked = _tracker.logRealPurchaseFloat(localCost, localCurrency, paymentProvider, rewardAmount,
                                                          rewardCurrency, pairs, count);
    if (result == 0) result = tracked;
  }
  return result;
}

int32_t lfAnalyticsManager::logVirtualCurrencyAwarded(uint64_t amount, const char* currency, lfAnalyticsPairs pairs,
                                                      uint32_t count) {
  int32_t result = 0;
  if (_primaryClient._enabled) result = _primaryClient.logCurrencyGiven(amount, currency, pairs, count);
  if (_tracker._enabled && matches(_attributionEvents, "VirtualCurrencyAwarded")) {
    const int32_t tracked = _tracker.logVirtualCurrencyAwarded(amount, currency, pairs, count);
    if (result == 0) result = tracked;
  }
  return result;
}

int32_t lfAnalyticsManager::setUserAttributes(lfAnalyticsPairs pairs, uint32_t count) {
  return _primaryClient._enabled ? _primaryClient.setUserAttributes(pairs, count) : 0;
}

// Returns 4 while the primary client is off and 6 without a store; otherwise the store's own
// status is passed on. The value comes from the remote variables, not from a request made here.
int32_t lfAnalyticsManager::getResourceValue(const char* key, char* buffer, uint32_t* size) {
  if (!_primaryClient._enabled) return 4;
  lfKeyValueStore* kv = lfStore();
  if (!kv) return 6;
  return kv->getString(key, buffer, size, LF_STORAGE_REMOTE_VARIABLE);
}

nhString lfAnalyticsManager::getUserResourcesUrl(uint64_t userId) const {
  return _primaryClient._enabled ? _primaryClient.getUserResourcesUrl(userId) : nhString("");
}

// ---- Start-up reports -------------------------------------------------------------------

void lfAnalyticsManager::recordDayOneLaunch() {
  lfKeyValueStore* kv = lfStore();
  if (!kv) return;
  uint32_t recorded = 0;
  if (kv->getUInt("Loamfast.DayOneLaunchRecorded", &recorded, LF_STORAGE_PERSISTENT) != 0) recorded = 0;
  if (recorded != 0) return;
  const uint64_t now = analyticsNow();
  uint64_t first = 0;
  // A failed read is taken as the first launch, and the current time is stored. The next test then
  // returns at once, because now equals first.
  if (kv->getUInt64("Loamfast.FirstLaunchTime", &first, LF_STORAGE_PERSISTENT) != 0) {
    first = now;
    kv->setUInt64("Loamfast.FirstLaunchTime", first, LF_STORAGE_PERSISTENT);
  }
  if (now <= first + 86400) return;
  // The flag is stored before the event is logged and whatever the window, so a late return or a
  // failed report is not tried again on later launches.
  kv->setUInt("Loamfast.DayOneLaunchRecorded", 1, LF_STORAGE_PERSISTENT);
  if (now < first + 172800) logEvent("Loamfast.DayOneReturn", nullptr, 0, false);
}

bool lfAnalyticsManager::platformReports(uint64_t userId) const {
  lfNetworkServicePlayerMonitor* monitor = getPlayerMonitorService();
  if (!_platformClient._enabled || !monitor) return false;
  // User id 0 stands for the player in slot 0. For other ids a negative index means the monitor
  // does not know the user, and it must be ruled out before isLoggedOn() is asked.
  const int32_t index = userId == 0 ? 0 : monitor->getPlayerIndexByUserId(userId);
  return index >= 0 && monitor->isLoggedOn(index);
}

int32_t lfAnalyticsManager::sendDeviceAttributes(uint64_t userId) {
  nhString version, model, carrier;
  getOsVersionString(version);
  getMachineName(model);
  const nhString language = getPreferredLanguage();
  getCarrierName(carrier);
  // The pairs hold bare pointers into the four strings above, so those strings must outlive both
  // setUserAttributes() calls. The carrier is kept last so that a count of 3 leaves it out when
  // its name is empty.
  const char* pairs[4][2] = {{"Loamfast.iOSVersion", version.getBuffer()},
                             {"Loamfast.nativeiOSDeviceString", model.getBuffer()},
                             {"Loamfast.OSLanguage", language.getBuffer()},
                             {"Loamfast.CellularCarrier", carrier.getBuffer()}};
  const uint32_t count = carrier.getLength() ? 4 : 3;
  // Without a player monitor neither client is sent anything. Further on, the platform client's
  // status is dropped and only the primary client's is returned.
  if (!getPlayerMonitorService()) return 6;
  if (platformReports(userId)) _platformClient.setUserAttributes(pairs, count);
  return _primaryClient._enabled ? _primaryClient.setUserAttributes(pairs, count) : 0;
}

// Works for the player in slot 0 and quietly gives up if the logon, credentials, connection or
// task is missing. As the fetched mark is set only by onProfileLoaded(), a later event can try
// again.
void lfAnalyticsManager::requestProfileData() {
  lfNetworkServicePlayerMonitor* monitor = getPlayerMonitorService();
  if (!monitor || !monitor->isLoggedOn(0)) return;
  lfYrTokenCredentials* credentials = monitor->getTokenCredentials(0);
  const uint64_t userId = monitor->getUserId(0);
  lfLSGManager* lobbies = lfLSGManager::getInstance();
  lfNetworkLSGConnection* connection = lobbies ? lobbies->getUserLsgConnection(userId, 0) : nullptr;
  if (!credentials || !connection) return;
  lfTaskGetYRProfileData* task = nhNew<lfTaskGetYRProfileData>(credentials, userId);
  if (!task) return;
  task->_completionCallback = &onProfileLoaded;
  connection->addTask(task);
}

// ---- Sessions and events ------------------------------------------------------------------

int32_t lfAnalyticsManager::startSessions(uint64_t userId, bool flush) {
  int32_t result = 0;
  if (_primaryClient._enabled) {
    const nhString user = _primaryClient.getUserName(userId);
    const int32_t started = _primaryClient.startSession(user.getBuffer());
    // Flushing makes sense only for a session that has started, so a failed start skips it. The
    // same holds for the platform client below.
    if (flush && started == 0) _primaryClient.flush(user.getBuffer());
    if (started != 0) result = started;
  }
  // The primary client has been handled by now, so a 6 can be returned even though its session
  // started.
  if (!getPlayerMonitorService()) return 6;
  if (platformReports(userId)) {
    const nhString user = _platformClient.getUserName(userId);
    const int32_t started = _platformClient.startSession(user.getBuffer());
    if (flush && started == 0) _platformClient.flush(user.getBuffer());
    if (started != 0 && result == 0) result = started;
  }
  return result;
}

// Reloads the event lists each time, but restarts the client and tracker only if one of them
// reports a change. The order is to end the old session, reset, stop the tracker, then start both
// again under the new settings. The first non-zero status is returned.
int32_t lfAnalyticsManager::reloadSettings() {
  reloadEventLists();
  // Read before the reload, so that ending the session depends on whether the client was enabled
  // under the old settings. The later checks use the flag as it is at that point.
  const bool wasEnabled = _primaryClient._enabled;
  const int32_t changed = _primaryClient.reloadSettings();
  const int32_t trackerChanged = _tracker.reloadSettings();
  if (!changed && !trackerChanged) return 0;
  int32_t result = 0;
  if (wasEnabled) result = _primaryClient.endSessionForActivePlayer();
  if (_primaryClient._enabled) _primaryClient.reset();
  _tracker.stop();
  if (isFeatureEnabled(LF_FEATURE_ANALYTICS_KOCHAVA, true) && _tracker._appId[0]) {
    const int32_t started = _tracker.start();
    if (result == 0) result = started;
  }
  if (_primaryClient._enabled) {
    const int32_t started = _primaryClient.startSessionForActivePlayer();
    if (result == 0) result = started;
  }
  return result;
}

void lfAnalyticsManager::handleEvent(lfNetworkEvent* event) {
  if (!event) return;
  if (event->_type == LF_EVENT_LOAMFAST) {
    auto* loamfastEvent = static_cast<lfLoamfastEvent*>(event);
    // Only code 4 is acted on. Settings are reloaded first, so the requests and attributes that
    // follow go by the new flags and lists.
    if (loamfastEvent->_code != 4) return;
    const uint64_t userId = loamfastEvent->_userId;
    reloadSettings();
    if (_primaryClient._enabled && _primaryClient._autoResourceDownload) _primaryClient.requestUserResources(userId);
    if (_primaryClient._enabled && isFeatureEnabled(LF_FEATURE_ANALYTICS_ACCOUNT_LINKING, true)) {
      const std::string id = std::to_string(userId);
      const char* const pairs[][2] = {{"NHID", id.c_str()}};
      _primaryClient.setUserAttributes(pairs, 1);
    }
    char key[64];
    std::snprintf(key, sizeof key, "ProfileDatUpLd%" PRIu64, lfActiveUserId());
    int32_t fetched = 0;
    // A non-zero status means the mark could not be read, which is the case until
    // onProfileLoaded() has stored it. With no store at all the profile is not requested.
    if (lfKeyValueStore* kv = lfStore(); kv && kv->getInt(key, &fetched, LF_STORAGE_PERSISTENT) != 0) {
      requestProfileData();
    }
    sendDeviceAttributes(userId);
    lfLSGManager* lobbies = lfLSGManager::getInstance();
    if (lfNetworkLSGConnection* connection = lobbies ? lobbies->getUserLsgConnection(userId, 0) : nullptr) {
      auto* task = nhNew<lfNetworkTaskDataMiningLiteGetUserData>();
      if (task) {
        // The callback is set before the task is handed to the connection, so it is in place
        // whenever the task completes.
        task->_completionCallback = &onLocationLoaded;
        connection->addTask(task);
      }
    }
    return;
  }
  if (event->_type == LF_EVENT_PLAYER_STATUS) {
    auto* status = static_cast<lfNetworkEventPlayerStatusUpdate*>(event);
    // Status 1 ends and flushes the platform session only, leaving the primary one alone. Status 0
    // starts sessions on both clients, and other values are ignored.
    if (status->_status == 1) {
      if (!_platformClient._enabled) return;
      const nhString user = _platformClient.getUserName(status->_userId);
      if (_platformClient.endSession(user.getBuffer()) == 0) _platformClient.flush(user.getBuffer());
    } else if (status->_status == 0) {
      startSessions(status->_userId, true);
    }
  }
}

// ---- Cross-promotion URL ------------------------------------------------------------------

int32_t lfGetCrossPromotionUrl(char* buffer, uint32_t* size, int32_t application, int32_t numberValue) {
  if (!buffer || !size) return 3;
  lfKeyValueStore* kv = lfStore();
  if (!kv) return 1;
  char hashed[41] = {};
  if (const int32_t status = getHashedMacAddress(hashed); status != 0) return status;
  std::string key;
  // One application has a key spelled with its name, while the others use their number: an id of 7
  // within the bounds gives "LF_APPLICATION_7". Both bounds are exclusive.
  if (application == LF_APPLICATION_FRAYMARCH) {
    key = "LF_APPLICATION_FRAYMARCH";
  } else if (application > LF_APPLICATION_INVALID && application < LF_NUM_APPLICATIONS) {
    key = "LF_APPLICATION_" + std::to_string(application);
  } else {
    return 3;
  }
  nhString templateText;
  if (const int32_t status = kv->getStringValue(key.c_str(), templateText, LF_STORAGE_REMOTE_VARIABLE); status != 0) {
    return status;
  }
  lfLSGManager* lobbies = lfLSGManager::getInstance();
  const char* title = lobbies ? lobbies->getTitleName() : "";
  // The template is data: only its first "%s" (title), its second "%s"
  // (address) and its first integer placeholder are filled in.
  std::string url;
  int texts = 0;
  bool numberDone = false;
  const char* t = templateText.getBuffer();
  for (size_t i = 0; t[i]; ++i) {
    // Looking one character ahead is fine on the last character, as it reads the terminator. With
    // title "T", hash "H" and number 5, "x/%s/%s/%d/%s" becomes "x/T/H/5/%s": the third "%s" is
    // copied as plain text. The template is never passed to a printf function, so other
    // placeholders cannot read missing arguments.
    if (t[i] == '%' && t[i + 1] == 's' && texts < 2) {
      url += texts++ == 0 ? title : hashed;
      ++i;
    } else if (t[i] == '%' && (t[i + 1] == 'd' || t[i + 1] == 'i' || t[i + 1] == 'u') && !numberDone) {
      url += std::to_string(numberValue);
      numberDone = true;
      ++i;
    } else {
      url += t[i];
    }
  }
  // The needed size includes the terminator. A 30-character URL needs 31, so a given size of 20
  // returns 5 and sets the size to 31, and the caller can retry with that. A size of 0 skips the
  // copy and just asks for the length, though the buffer pointer must still be non-null.
  const uint32_t needed = uint32_t(url.size() + 1);
  const uint32_t given = *size;
  if (given > 0) lfStrCpy(url.c_str(), buffer, given);
  *size = needed;
  return given < needed ? 5 : 0;
}

// ---- Flat calls ---------------------------------------------------------------------------------

namespace {
// Needs both the started layer and an existing manager. The flat calls below turn a null from here
// into status 1, which keeps them usable before start-up and after shutdown.
lfAnalyticsManager* started() { return lfIsStarted() && gAnalytics ? gAnalytics : nullptr; }
}  // namespace

int32_t lfAnalyticsGetUserResource(const char* key, char* buffer, uint32_t* size) {
  lfAnalyticsManager* m = started();
  return m ? m->getResourceValue(key, buffer, size) : 1;
}
int32_t lfAnalyticsSetCustomUserInformation(lfAnalyticsPairs pairs, uint32_t count) {
  lfAnalyticsManager* m = started();
  return m ? m->setUserAttributes(pairs, count) : 1;
}
// The flat interface carries the flag as an integer, and any non-zero value counts as timed.
int32_t lfAnalyticsLogEvent(const char* name, lfAnalyticsPairs pairs, uint32_t count, int32_t timed) {
  lfAnalyticsManager* m = started();
  return m ? m->logEvent(name, pairs, count, timed != 0) : 1;
}
int32_t lfAnalyticsLogVirtualPurchase(const char* item, uint64_t cost, uint64_t quantity, const char* currency,
                                      lfAnalyticsPairs pairs, uint32_t count) {
  lfAnalyticsManager* m = started();
  return m ? m->logVirtualPurchase(item, cost, quantity, currency, pairs, count) : 1;
}
int32_t lfAnalyticsLogRealPurchase(uint64_t localCost, const char* localCurrency, const char* paymentProvider,
                                   uint64_t rewardAmount, const char* rewardCurrency, lfAnalyticsPairs pairs,
                                   uint32_t count) {
  lfAnalyticsManager* m = started();
  return m ? m->logRealPurchase(localCost, localCurrency, paymentProvider, rewardAmount, rewardCurrency, pairs, count)
           : 1;
}
int32_t lfAnalyticsLogRealPurchaseFloat(float localCost, const char* localCurrency, const char* paymentProvider,
                                        uint64_t rewardAmount, const char* rewardCurrency, lfAnalyticsPairs pairs,
                                        uint32_t count) {
  lfAnalyticsManager* m = started();
  return m ? m->logRealPurchaseFloat(localCost, localCurrency, paymentProvider, rewardAmount, rewardCurrency, pairs,
                                     count)
           : 1;
}
int32_t lfAnalyticsLogVirtualCurrencyAwarded(uint64_t amount, const char* currency, lfAnalyticsPairs pairs,
                                             uint32_t count) {
  lfAnalyticsManager* m = started();
  return m ? m->logVirtualCurrencyAwarded(amount, currency, pairs, count) : 1;
}
int32_t lfAnalyticsLogEmberlinEvent(const char* name, lfAnalyticsPairs pairs, uint32_t count) {
  lfAnalyticsManager* m = started();
  return m ? m->logEmberlinEvent(name, pairs, count) : 1;
}

}  // namespace loamfast
