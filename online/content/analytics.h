#pragma once

#include <cstdint>

#include "online/content/module_instance.h"
#include "online/services/network/network_event.h"

namespace loamfast {

struct lfInitParameters;

// Key-value text pairs of the analytics calls: {key, value} per pair,
// owned by the caller.
using lfAnalyticsPairs = const char* const (*)[2];

// The analytics and in-app messaging client wrapper.
//
// First form: made and destroyed only; the analytics parts complete it.
class lfAnalyticsClient : public lfModuleInstance<lfAnalyticsClient> {};

// The analytics module.
//
// First form: init keeps the record's analytics user id and registers;
// events are counted, nothing is sent. The analytics parts complete it
// (the analytics texts from the CONFIG store, requests, queues).
class lfAnalyticsManager : public lfNetworkEventHandler {
 public:
  static lfAnalyticsManager* create();
  static lfAnalyticsManager* getInstance();
  void init(const lfInitParameters& parameters);
  void update() {}
  // Unregisters and deletes the module.
  static void shutdown();

  bool isStarted() const { return _started; }
  uint32_t _loggedEvents = 0;
  uint64_t _analyticsUserId = 0;

 private:
  bool _started = false;
};

// 1 when analytics is not started, else 0.
int32_t lfAnalyticsLogEvent(const char* name, lfAnalyticsPairs pairs, uint32_t count, int32_t flag);
int32_t lfAnalyticsLogEmberlinEvent(const char* text, lfAnalyticsPairs pairs, uint32_t count);
int32_t lfAnalyticsLogRealPurchase(int32_t amount, int32_t reserved, const char* currency, const char* item,
                                   int32_t quantity, int32_t reserved2, const char* store, lfAnalyticsPairs pairs,
                                   uint32_t count);
int32_t lfAnalyticsLogRealPurchase(float amount, const char* currency, const char* item, int32_t quantity,
                                   int32_t reserved, const char* store, lfAnalyticsPairs pairs, uint32_t count);
int32_t lfAnalyticsLogVirtualCurrencyAwarded(int32_t amount, int32_t reserved, const char* currency,
                                             lfAnalyticsPairs pairs, uint32_t count);
int32_t lfAnalyticsLogVirtualPurchase(const char* item, int32_t cost, int32_t reserved, int32_t quantity,
                                      int32_t reserved2, const char* currency, lfAnalyticsPairs pairs, uint32_t count);
int32_t lfAnalyticsSetCustomUserInformation(lfAnalyticsPairs pairs, uint32_t count);

}  // namespace loamfast
