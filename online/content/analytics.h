#pragma once

#include <cstdint>

#include "online/content/analytics_client.h"
#include "online/content/attribution.h"
#include "online/sdk/nhContainers/nh_array.h"
#include "online/sdk/nhContainers/nh_string.h"
#include "online/services/network/network_event.h"

namespace loamfast {

struct lfInitParameters;

// The analytics module: the primary client (the game's analytics app), the
// platform client (the online platform's own app), the install-attribution
// tracker and the lists that switch single events off ("DisabledEvents")
// or hand them to the tracker as well ("KochavaEnabledEvents"), both
// comma-separated remote variables of event-name prefixes. It routes the
// game's reports, records the first launch and the day-one return, sends
// device attributes and opens sessions as players sign in. Main thread
// only.
class lfAnalyticsManager : public lfNetworkEventHandler {
 public:
  static lfAnalyticsManager* create();
  static lfAnalyticsManager* getInstance();
  // Unregisters, resets the primary client and deletes the module.
  static void destroyInstance();

  void initialize(const lfInitParameters& parameters);
  void update();
  void handleEvent(lfNetworkEvent* event) override;

  int32_t logEvent(const char* name, lfAnalyticsPairs pairs, uint32_t count, bool timed);
  int32_t logEmberlinEvent(const char* name, lfAnalyticsPairs pairs, uint32_t count);
  int32_t logVirtualPurchase(const char* item, uint64_t cost, uint64_t quantity, const char* currency,
                             lfAnalyticsPairs pairs, uint32_t count);
  int32_t logRealPurchase(uint64_t localCost, const char* localCurrency, const char* paymentProvider,
                          uint64_t rewardAmount, const char* rewardCurrency, lfAnalyticsPairs pairs, uint32_t count);
  int32_t logRealPurchaseFloat(float localCost, const char* localCurrency, const char* paymentProvider,
                               uint64_t rewardAmount, const char* rewardCurrency, lfAnalyticsPairs pairs,
                               uint32_t count);
  int32_t logVirtualCurrencyAwarded(uint64_t amount, const char* currency, lfAnalyticsPairs pairs, uint32_t count);
  int32_t setUserAttributes(lfAnalyticsPairs pairs, uint32_t count);
  int32_t getResourceValue(const char* key, char* buffer, uint32_t* size);

  int32_t startSessions(uint64_t userId, bool flush);
  int32_t reloadSettings();
  void recordDayOneLaunch();
  int32_t sendDeviceAttributes(uint64_t userId);
  void requestProfileData();
  nhString getUserResourcesUrl(uint64_t userId) const;
  void reloadEventLists();
  bool isStarted() const { return _started; }

  nhArray<nhString> _disabledEvents;
  lfAnalyticsClient _primaryClient;
  lfAnalyticsClient _platformClient;
  lfAttributionTracker _tracker;
  nhArray<nhString> _attributionEvents;
  nhString _titleName;

 private:
  bool matches(const nhArray<nhString>& list, const char* name) const;
  bool platformReports(uint64_t userId) const;
  bool _started = false;
};

// The flat analytics calls: 1 when the layer is not started or the module
// does not exist, else the module's result.
int32_t lfAnalyticsGetUserResource(const char* key, char* buffer, uint32_t* size);
int32_t lfAnalyticsSetCustomUserInformation(lfAnalyticsPairs pairs, uint32_t count);
int32_t lfAnalyticsLogEvent(const char* name, lfAnalyticsPairs pairs, uint32_t count, int32_t timed);
int32_t lfAnalyticsLogVirtualPurchase(const char* item, uint64_t cost, uint64_t quantity, const char* currency,
                                      lfAnalyticsPairs pairs, uint32_t count);
int32_t lfAnalyticsLogRealPurchase(uint64_t localCost, const char* localCurrency, const char* paymentProvider,
                                   uint64_t rewardAmount, const char* rewardCurrency, lfAnalyticsPairs pairs,
                                   uint32_t count);
int32_t lfAnalyticsLogRealPurchaseFloat(float localCost, const char* localCurrency, const char* paymentProvider,
                                        uint64_t rewardAmount, const char* rewardCurrency, lfAnalyticsPairs pairs,
                                        uint32_t count);
int32_t lfAnalyticsLogVirtualCurrencyAwarded(uint64_t amount, const char* currency, lfAnalyticsPairs pairs,
                                             uint32_t count);
int32_t lfAnalyticsLogEmberlinEvent(const char* name, lfAnalyticsPairs pairs, uint32_t count);

}  // namespace loamfast
