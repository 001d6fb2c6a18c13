#pragma once

#include <cstdint>

#include "online/content/analytics_client.h"
#include "online/sdk/nhContainers/nh_string.h"

namespace loamfast {

struct lfInitParameters;
class lfAnalyticsManager;

// ---- Device identifiers -------------------------------------------------------
// 0 ok; 4 unsupported or all zero (the text is still written); 6 none.

int32_t getVendorIdentifierString(nhString& out);
int32_t getAdvertisingIdentifierString(nhString& out);
// 0 with the tracking permission; 4 with the flag true when the advertising
// identifier's class does not exist.
int32_t isAdvertisingTrackingEnabled(bool* enabled);
int32_t lfIsAdvertisingTrackingEnabled(bool* enabled);

// ---- Install attribution ----------------------------------------------------------

// The analytics module's link to the install-attribution tracker: started
// once per process, fed with selected events, asked for the campaign the
// user came from at start-up.
class lfAttributionTracker {
 public:
  int32_t initialize(const lfInitParameters& parameters);
  // 1 when the enabled flag or the app id changed (both taken), else 0.
  int32_t reloadSettings();
  int32_t start();
  int32_t stop() { return 0; }
  int32_t trackEvent(const char* name, lfAnalyticsPairs pairs, uint32_t count);
  int32_t logVirtualPurchase(const char* item, uint64_t cost, uint64_t quantity, const char* currency,
                             lfAnalyticsPairs pairs, uint32_t count);
  int32_t logRealPurchase(uint64_t localCost, const char* localCurrency, const char* paymentProvider,
                          uint64_t rewardAmount, const char* rewardCurrency, lfAnalyticsPairs pairs, uint32_t count);
  int32_t logRealPurchaseFloat(float localCost, const char* localCurrency, const char* paymentProvider,
                               uint64_t rewardAmount, const char* rewardCurrency, lfAnalyticsPairs pairs,
                               uint32_t count);
  int32_t logVirtualCurrencyAwarded(uint64_t amount, const char* currency, lfAnalyticsPairs pairs, uint32_t count);
  // The campaign as user attributes through the manager.
  void reportAttribution(lfAnalyticsManager& manager);

  bool _enabled = false;
  bool _switchDefault = true;
  char _appId[64] = {};

 private:
  void compute(bool& enabled, char* appId) const;
  int32_t trackWith(const char* name, lfAnalyticsPairs pairs, uint32_t count,
                    const char* const (*extra)[2], uint32_t extraCount);
  char _recordId[64] = {};
};

}  // namespace loamfast
