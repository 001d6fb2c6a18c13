/*
 * Owns a single holder for the analytics messaging client and carries a message from its
 * triggering event to the player's choice. create comes first, then setUp, which builds the
 * client, settings and controller; until then showMessageForEvent does nothing. A presented view
 * calls back into onAction, which records the choice in the holder and posts an event.
 * destroyInstance closes the view before it frees the parts.
 */
#include "online/content/in_app_messages.h"

#include <cstdlib>

#include "online/content/analytics_client.h"
#include "online/sdk/nhMemory/nh_memory.h"
#include "online/services/config/online_config.h"
#include "online/services/platform/lf_device.h"
#include "platform/analytics/analytics_kit.h"

namespace loamfast {

namespace {
lfInAppMessageHolder* gHolder = nullptr;
}

lfInAppMessageHolder* lfInAppMessageHolder::create() {
  if (!gHolder) {
    gHolder = nhNew<lfInAppMessageHolder>();
    if (gHolder) gHolder->_client = nhNew<Client>();
  }
  return gHolder;
}

lfInAppMessageHolder* lfInAppMessageHolder::getInstance() { return gHolder; }

void lfInAppMessageHolder::destroyInstance() {
  lfInAppMessageHolder* holder = gHolder;
  // Forgotten first, so that getInstance answers null while the parts are torn down.
  gHolder = nullptr;
  if (!holder) return;
  if (holder->_client && holder->_client->controller) {
    // The view's callback holds a raw pointer to the holder, so the view is dismissed before the
    // holder is freed. The client is reached through the settings and has to go before them.
    PlatformAnalytics::MessagingKit::dismiss();
    if (holder->_client->settings) PlatformAnalytics::MessagingKit::freeClient(holder->_client->settings->client);
    PlatformAnalytics::MessagingKit::releaseSettings(holder->_client->settings);
    PlatformAnalytics::MessagingKit::releaseController(holder->_client->controller);
  }
  nhDelete(holder->_client);
  nhDelete(holder);
}

void lfInAppMessageHolder::setUp(uint64_t userId, const lfAnalyticsClient& primary) {
  // A set controller marks a finished set-up: a second call, even for another user, changes
  // nothing until the holder is destroyed and made again.
  if (!_client || _client->controller) return;
  PlatformAnalytics::MessagingConfiguration configuration;
  configuration.appId = std::strtoll(primary._appId, nullptr, 10);
  configuration.apiKey = primary._apiKey;
  configuration.userId = primary.getUserName(userId).getBuffer();
  const lfAnalyticsSettings& settings = getAnalyticsSettings();
  configuration.deviceId =
      PlatformAnalytics::IdentifierService::identifier(settings.identifierDomain, settings.identifierKey);
  configuration.eventUrl = primary._analyticsUrl;
  // An empty URL leaves the configuration's own value in place.
  if (primary._contentUrl[0]) configuration.contentUrl = primary._contentUrl;
  if (primary._linkUrl[0]) configuration.linkUrl = primary._linkUrl;
  PlatformAnalytics::MessagingClient* client = PlatformAnalytics::MessagingKit::createClient(configuration);
  _client->settings = PlatformAnalytics::MessagingKit::makeSettings(client);
  _client->controller = PlatformAnalytics::MessagingKit::makeController(_client->settings);
}

void lfInAppMessageHolder::showMessageForEvent(const char* eventName) {
  if (!_client || !_client->controller || !isFeatureEnabled(LF_FEATURE_SWRVE_TALK, true)) return;
  PlatformAnalytics::Message* message = _client->controller->messageForEvent(eventName);
  if (!message) return;
  postLoamfastEvent(31, this, 0);
  auto view = message->makeViewController(
      [this](int32_t kind, const char* text, int32_t game) { onAction(kind, text, game); });
  if (!view) return;
  PlatformAnalytics::MessagingKit::present(std::move(view));
  message->wasShownToUser();
}

void lfInAppMessageHolder::onAction(int32_t kind, const char* text, int32_t game) {
  // Stored before event 32 goes out, since the holder is that event's data.
  _actionKind = kind;
  _actionText = text ? text : "";
  _actionGame = game;
  postLoamfastEvent(32, this, 0);
  PlatformAnalytics::MessagingKit::dismiss();
}

}  // namespace loamfast
