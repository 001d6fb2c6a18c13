#include "online/content/attribution.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "online/content/analytics.h"
#include "online/services/config/online_config.h"
#include "online/services/front/init_parameters.h"
#include "online/services/platform/lf_text.h"
#include "online/services/store/key_value_store.h"
#include "platform/analytics/analytics_kit.h"
#include "platform/shell/device_identifiers.h"

namespace loamfast {

namespace {

using PlatformShell::DeviceIdentifiers;

int32_t identifierText(DeviceIdentifiers::Kind kind, nhString& out) {
  uint8_t bytes[16] = {};
  const int32_t status = DeviceIdentifiers::read(kind, bytes);
  if (status == 6) return 6;
  char text[37];
  std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", bytes[0],
                bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
  out = text;
  return status;
}

// Answers the tracker's callbacks for the life of the process.
class lfKochavaTrackerDelegate : public PlatformAnalytics::AttributionTracker::Delegate {
 public:
  void identityLinkResult(bool linked) override {
    if (!linked) return;
    if (lfKeyValueStore* store = lfKeyValueStore::getInstance()) {
      store->setString("KochavaIdentityLink", "LinkConfirmed", LF_STORAGE_PERSISTENT);
    }
  }
  void attributionResult() override {}
};

lfKochavaTrackerDelegate* gDelegate = nullptr;

}  // namespace

int32_t getVendorIdentifierString(nhString& out) { return identifierText(DeviceIdentifiers::VENDOR, out); }

int32_t getAdvertisingIdentifierString(nhString& out) { return identifierText(DeviceIdentifiers::ADVERTISING, out); }

int32_t isAdvertisingTrackingEnabled(bool* enabled) {
  if (!enabled) return 3;
  if (!DeviceIdentifiers::advertisingClassPresent()) {
    *enabled = true;
    return 4;
  }
  *enabled = DeviceIdentifiers::advertisingTrackingAllowed();
  return 0;
}

int32_t lfIsAdvertisingTrackingEnabled(bool* enabled) { return isAdvertisingTrackingEnabled(enabled); }

void lfAttributionTracker::compute(bool& enabled, char* appId) const {
  getStoredValueOrDefault("kochavaId", _recordId, appId, 64, LF_STORAGE_CONFIG);
  bool allowed = true;
  isAdvertisingTrackingEnabled(&allowed);
  enabled = allowed && isFeatureEnabled(LF_FEATURE_ANALYTICS_KOCHAVA, _switchDefault) && appId[0] != '\0';
}

int32_t lfAttributionTracker::initialize(const lfInitParameters& parameters) {
  lfStrCpy(parameters.kochavaId, _recordId, sizeof _recordId);
  compute(_enabled, _appId);
  return 0;
}

int32_t lfAttributionTracker::reloadSettings() {
  bool enabled = false;
  char appId[64] = {};
  compute(enabled, appId);
  if (enabled == _enabled && lfStrCmp(appId, _appId) == 0) return 0;
  _enabled = enabled;
  lfStrCpy(appId, _appId, sizeof _appId);
  return 1;
}

int32_t lfAttributionTracker::start() {
  if (!gDelegate) gDelegate = new lfKochavaTrackerDelegate();
  if (PlatformAnalytics::AttributionTracker::instance()) return 0;
  PlatformAnalytics::AttributionTracker::StartParameters parameters;
  parameters.appId = _appId;
  parameters.retrieveAttribution = true;
  parameters.consoleLogging = true;
  PlatformAnalytics::AttributionTracker* tracker = PlatformAnalytics::AttributionTracker::start(parameters);
  if (tracker) tracker->setDelegate(gDelegate);
  return 0;
}

int32_t lfAttributionTracker::trackEvent(const char* name, lfAnalyticsPairs pairs, uint32_t count) {
  return trackWith(name, pairs, count, nullptr, 0);
}

int32_t lfAttributionTracker::trackWith(const char* name, lfAnalyticsPairs pairs, uint32_t count,
                                        const char* const (*extra)[2], uint32_t extraCount) {
  std::string data;
  const uint32_t total = (pairs ? count : 0) + extraCount;
  if (total) {
    data = "{";
    uint32_t written = 0;
    auto add = [&](const char* key, const char* value) {
      if (written++) data += ",";
      data += key ? key : "";
      data += ":";
      data += value ? value : "";
    };
    for (uint32_t i = 0; pairs && i < count; ++i) add(pairs[i][0], pairs[i][1]);
    for (uint32_t i = 0; i < extraCount; ++i) add(extra[i][0], extra[i][1]);
    data += "}";
  }
  if (PlatformAnalytics::AttributionTracker* tracker = PlatformAnalytics::AttributionTracker::instance()) {
    tracker->trackEvent(name, data.c_str());
  }
  return 0;
}

int32_t lfAttributionTracker::logVirtualPurchase(const char* item, uint64_t cost, uint64_t quantity,
                                                 const char* currency, lfAnalyticsPairs pairs, uint32_t count) {
  const std::string costText = std::to_string(cost), quantityText = std::to_string(quantity);
  const char* const extra[][2] = {{"itemCost", costText.c_str()},
                                  {"itemID", item},
                                  {"quantity", quantityText.c_str()},
                                  {"virtualCurrencyType", currency}};
  return trackWith("Loamfast.VirtualItemPurchase", pairs, count, extra, 4);
}

namespace {
std::string fixed(float value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%f", double(value));
  return buffer;
}
}  // namespace

int32_t lfAttributionTracker::logRealPurchase(uint64_t localCost, const char* localCurrency,
                                              const char* paymentProvider, uint64_t rewardAmount,
                                              const char* rewardCurrency, lfAnalyticsPairs pairs, uint32_t count) {
  const std::string costText = std::to_string(localCost), rewardText = std::to_string(rewardAmount);
  const char* const extra[][2] = {{"realCost", costText.c_str()},
                                  {"localCurrency", localCurrency},
                                  {"paymentProvider", paymentProvider},
                                  {"virtualCurrencyAmount", rewardText.c_str()},
                                  {"virtualCurrencyType", rewardCurrency}};
  return trackWith("Loamfast.RealPurchase", pairs, count, extra, 5);
}

int32_t lfAttributionTracker::logRealPurchaseFloat(float localCost, const char* localCurrency,
                                                   const char* paymentProvider, uint64_t rewardAmount,
                                                   const char* rewardCurrency, lfAnalyticsPairs pairs,
                                                   uint32_t count) {
  const std::string costText = fixed(localCost), rewardText = std::to_string(rewardAmount);
  const char* const extra[][2] = {{"realCost", costText.c_str()},
                                  {"localCurrency", localCurrency},
                                  {"paymentProvider", paymentProvider},
                                  {"virtualCurrencyAmount", rewardText.c_str()},
                                  {"virtualCurrencyType", rewardCurrency}};
  return trackWith("Loamfast.RealPurchase", pairs, count, extra, 5);
}

int32_t lfAttributionTracker::logVirtualCurrencyAwarded(uint64_t amount, const char* currency,
                                                        lfAnalyticsPairs pairs, uint32_t count) {
  const std::string amountText = std::to_string(amount);
  const char* const extra[][2] = {{"virtualCurrencyAmount", amountText.c_str()},
                                  {"virtualCurrencyType", currency}};
  return trackWith("Loamfast.VirtualCurrencyAwarded", pairs, count, extra, 2);
}

void lfAttributionTracker::reportAttribution(lfAnalyticsManager& manager) {
  const PlatformAnalytics::AttributionTracker* tracker = PlatformAnalytics::AttributionTracker::instance();
  const char* campaign = "Organic";
  bool matched = false;
  if (tracker) {
    for (const auto& [key, value] : tracker->attributionData()) {
      if (key == "matched") {
        matched = value.kind == PlatformAnalytics::AttributionValue::Boolean
                      ? value.flag
                      : (value.kind == PlatformAnalytics::AttributionValue::Number && value.number != 0);
      }
    }
  }
  if (matched) {
    bool allowed = true;
    const int32_t status = isAdvertisingTrackingEnabled(&allowed);
    if (status == 4) {
      campaign = "iOS 5";
    } else if (!allowed) {
      campaign = "Unknown";
    } else {
      std::vector<std::string> texts;
      texts.reserve(tracker->attributionData().size() * 2);
      for (const auto& [key, value] : tracker->attributionData()) {
        texts.push_back(key == "campaign_id" ? "swrve.referrer_id" : key);
        if (value.kind == PlatformAnalytics::AttributionValue::Text) {
          texts.push_back(value.text);
        } else if (value.kind == PlatformAnalytics::AttributionValue::Number && std::isfinite(value.number)) {
          char digits[64];
          if (value.number == std::floor(value.number) && std::fabs(value.number) < 1e18) {
            std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(value.number));
          } else {
            std::snprintf(digits, sizeof digits, "%g", value.number);
          }
          texts.push_back(digits);
        } else {
          texts.push_back("Error");
        }
      }
      const size_t count = texts.size() / 2;
      auto flat = std::make_unique<const char*[][2]>(count ? count : 1);
      for (size_t i = 0; i < count; ++i) {
        flat[i][0] = texts[2 * i].c_str();
        flat[i][1] = texts[2 * i + 1].c_str();
      }
      manager.setUserAttributes(flat.get(), uint32_t(count));
      return;
    }
  }
  const char* const attribute[][2] = {{"campaign_name", campaign}};
  manager.setUserAttributes(attribute, 1);
}

}  // namespace loamfast
