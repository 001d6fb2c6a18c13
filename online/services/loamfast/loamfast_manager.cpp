#include "online/services/loamfast/loamfast_manager.h"

KW_REGISTER_CLASS(LoamfastSettings, KW_FIELDS_LoamfastSettings)
KW_REGISTER_CLASS(LoamfastManager, KW_FIELDS_LoamfastManager)

namespace {
std::vector<uint8_t> gToken;
}  // namespace

void LoamfastManager::handleNotification(KeyValuePairList* payload) {
  if (payload != nullptr) ++_notificationCount;
}

void lfSetRemoteNotificationToken(const uint8_t* token, size_t length) {
  gToken.assign(token, token != nullptr ? token + length : token);
}

const std::vector<uint8_t>& lfGetRemoteNotificationToken() { return gToken; }
