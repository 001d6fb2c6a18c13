#include "online/content/analytics.h"

#include "online/services/front/init_parameters.h"
#include "online/services/network/network_context.h"

namespace loamfast {

namespace {
lfAnalyticsManager* gAnalytics = nullptr;

int32_t logged() {
  if (!gAnalytics || !gAnalytics->isStarted()) return 1;
  ++gAnalytics->_loggedEvents;
  return 0;
}
}  // namespace

lfAnalyticsManager* lfAnalyticsManager::create() {
  if (!gAnalytics) {
    gAnalytics = nhNew<lfAnalyticsManager>();
    if (gAnalytics) gAnalytics->addReference();
  }
  return gAnalytics;
}

lfAnalyticsManager* lfAnalyticsManager::getInstance() { return gAnalytics; }

void lfAnalyticsManager::init(const lfInitParameters& parameters) {
  _analyticsUserId = parameters.analyticsUserId;
  _started = true;
  if (lfNetworkContext* context = lfNetworkContext::get()) context->getDispatcher().addHandler(this);
}

void lfAnalyticsManager::shutdown() {
  lfAnalyticsManager* analytics = gAnalytics;
  gAnalytics = nullptr;
  if (!analytics) return;
  if (lfNetworkContext* context = lfNetworkContext::get()) context->getDispatcher().removeHandler(analytics);
  analytics->releaseReference();
}

int32_t lfAnalyticsLogEvent(const char*, lfAnalyticsPairs, uint32_t, int32_t) { return logged(); }
int32_t lfAnalyticsLogEmberlinEvent(const char*, lfAnalyticsPairs, uint32_t) { return logged(); }
int32_t lfAnalyticsLogRealPurchase(int32_t, int32_t, const char*, const char*, int32_t, int32_t, const char*,
                                   lfAnalyticsPairs, uint32_t) {
  return logged();
}
int32_t lfAnalyticsLogRealPurchase(float, const char*, const char*, int32_t, int32_t, const char*, lfAnalyticsPairs,
                                   uint32_t) {
  return logged();
}
int32_t lfAnalyticsLogVirtualCurrencyAwarded(int32_t, int32_t, const char*, lfAnalyticsPairs, uint32_t) {
  return logged();
}
int32_t lfAnalyticsLogVirtualPurchase(const char*, int32_t, int32_t, int32_t, int32_t, const char*, lfAnalyticsPairs,
                                      uint32_t) {
  return logged();
}
int32_t lfAnalyticsSetCustomUserInformation(lfAnalyticsPairs, uint32_t) { return logged(); }

}  // namespace loamfast
