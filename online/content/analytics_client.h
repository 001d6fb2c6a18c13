#pragma once

#include <cstdint>

#include "online/sdk/nhContainers/nh_string.h"

struct cJSON;

namespace loamfast {

struct lfInitParameters;
class lfNetworkTask;
class lfNetworkTaskManager;
using lfTaskCallback = void (*)(lfNetworkTask* task);

// Key-value text pairs of the analytics calls: {key, value} per pair,
// owned by the caller.
using lfAnalyticsPairs = const char* const (*)[2];

// The analytics settings of the deployment: the platform application's
// keys per environment, the device-identifier helper's key and the
// analytics service's identifier domain.
struct lfAnalyticsSettings {
  char platformKeyProduction[32] = "EmberlinLiveKey00000";
  char platformKeyOther[32] = "EmberlinTestKey00000";
  char identifierKey[32] = "pyrewell-analytics-key";
  char identifierDomain[64] = "invalid.analytics.identifiers";
};
void setAnalyticsSettings(const lfAnalyticsSettings& settings);
const lfAnalyticsSettings& getAnalyticsSettings();

// A timed event held until its session ends.
struct lfAnalyticsPendingEvent {
  uint32_t logTime = 0;  // Unix seconds
  nhString userName;
  nhString eventName;
  nhString text;  // the encoded event with its time placeholder
  int32_t batched = 0;
};

// One connection of the game to the analytics service: the application's
// id, key and endpoints, the user name, the signed session token, the
// session of the current user, the batch queue file and its flush
// schedule. Texts are built with cJSON (JSON) or percent-encoded (forms),
// so names and values cannot change the request's shape. Main thread
// only; the requests run on the client's own task manager.
class lfAnalyticsClient {
 public:
  static constexpr uint32_t kEventBytes = 10240;
  static constexpr uint32_t kQueueBytes = 65536;
  static constexpr uint32_t kBatchBytes = 75776;
  static constexpr uint32_t kUrlBytes = 255;
  static constexpr uint32_t kPendingSlots = 64;
  static constexpr uint32_t kResourceBytes = 102400;

  lfAnalyticsClient();
  ~lfAnalyticsClient();
  lfAnalyticsClient(const lfAnalyticsClient&) = delete;
  lfAnalyticsClient& operator=(const lfAnalyticsClient&) = delete;

  int32_t initialize(const lfInitParameters& parameters, bool isPlatform);
  int32_t reloadSettings();
  void reset();
  void update();

  nhString getUserName(uint64_t userId) const;
  void makeSessionToken(const char* userName, const char* appId, const char* apiKey, char* out) const;
  const char* getSessionToken(const char* userName);
  int32_t startSession(const char* userName);
  int32_t endSession(const char* userName);
  int32_t startSessionForActivePlayer();
  int32_t endSessionForActivePlayer();
  int32_t flush(const char* userName);
  void flushIfDue();

  // Reports (0 ok, 3 bad argument, 6 failure).
  int32_t logEvent(const char* name, lfAnalyticsPairs pairs, uint32_t count, bool timed);
  // The payload stays the caller's.
  int32_t logEventObject(const char* name, cJSON* payload, bool timed);
  int32_t setUserAttributes(lfAnalyticsPairs pairs, uint32_t count);
  int32_t logPurchase(const char* item, uint64_t cost, uint64_t quantity, const char* currency, lfAnalyticsPairs pairs,
                      uint32_t count);
  int32_t logBuyIn(uint64_t localCost, const char* localCurrency, const char* paymentProvider, uint64_t rewardAmount,
                   const char* rewardCurrency, lfAnalyticsPairs pairs, uint32_t count);
  int32_t logBuyInFloat(float localCost, const char* localCurrency, const char* paymentProvider,
                        uint64_t rewardAmount, const char* rewardCurrency, lfAnalyticsPairs pairs, uint32_t count);
  int32_t logCurrencyGiven(uint64_t amount, const char* currency, lfAnalyticsPairs pairs, uint32_t count);

  // Delivery: the text goes to the pending slots (timed), the queue file
  // (batching) or a form post.
  int32_t deliver(const char* kind, const char* eventName, bool timed, const char* text, uint32_t length);
  int32_t addPendingEvent(const char* userName, const char* eventName, const char* text, bool batched);
  int32_t sendPendingEvent(uint32_t slot);
  int32_t sendBatch(const char* userName, const char* token);

  // User resources.
  int32_t requestUserResources(uint64_t userId, lfTaskCallback completion = nullptr);
  nhString getUserResourcesUrl(uint64_t userId) const;
  static void onUserResourcesLoaded(lfNetworkTask* task);

  const char* queueFileName() const { return _isPlatform ? "sca.bin" : "sc.bin"; }
  const char* lastTokenKey() const {
    return _isPlatform ? "SwrveEmberlinLastSessionTokenKey" : "SwrveLastSessionTokenKey";
  }
  lfNetworkTaskManager* getTaskManager() const { return _taskManager; }

  bool _enabled = false;
  bool _isPlatform = false;
  bool _enabledDefault = true;
  bool _batching = true;
  bool _batchingDefault = true;
  bool _autoResourceDownload = false;
  bool _autoResourceDownloadDefault = false;
  char _appId[8] = {};
  char _apiKey[32] = {};
  char _analyticsUrl[255] = {};
  char _abUrl[255] = {};
  char _contentUrl[255] = {};
  char _linkUrl[255] = {};
  char _overrideUserName[64] = {};
  char _appVersion[16] = {};
  char _sessionToken[100] = {};
  char* _queueBuffer = nullptr;  // kQueueBytes
  char* _batchBody = nullptr;    // kBatchBytes
  lfAnalyticsPendingEvent* _pendingEvents[kPendingSlots] = {};
  lfNetworkTaskManager* _taskManager = nullptr;
  int64_t _nextFlushTime = 0;
  int64_t _flushInterval = 60;
  nhString _sessionUser;
  int32_t _osMajor = 0;

 private:
  void computeSwitches(bool& enabled, bool& batching, bool& autoDownload) const;
  void readIdAndKey(char* id, char* key, const char* defaultId, const char* defaultKey) const;
  void ensureToken();
  int32_t postForm(const char* kind, const char* body);
  int32_t appendToQueue(const char* text, uint32_t length);
  int32_t sessionEvent(const char* kind, const char* name);
  // The payload of pairs ("{}" without pairs); null on failure.
  static cJSON* payloadOf(lfAnalyticsPairs pairs, uint32_t count);
  int32_t report(const char* kind, const char* jsonHead, const char* formHead, lfAnalyticsPairs pairs,
                 uint32_t count);
  void postVendorIdOnce(const lfInitParameters& parameters);
};

// Seconds since 1970 on the layer's wall clock.
uint64_t analyticsNow();

// The user id of the player monitor's first user (0 without a monitor).
uint64_t lfActiveUserId();

}  // namespace loamfast
