#pragma once

#include <cstdint>

#include "online/sdk/nhContainers/nh_string.h"

namespace PlatformAnalytics {
class MessageController;
struct MessageSettings;
}  // namespace PlatformAnalytics

namespace loamfast {

class lfAnalyticsClient;

// The glue around the analytics service's in-app messaging client: set up
// for the primary analytics app, it presents the message an event
// triggers, keeps the action the player chose and tells the layer through
// Loamfast events 31 (a message is about to be shown) and 32 (an action
// was chosen), with the holder as their data. Main thread only.
class lfInAppMessageHolder {
 public:
  struct Client {
    PlatformAnalytics::MessageController* controller = nullptr;
    PlatformAnalytics::MessageSettings* settings = nullptr;
  };

  static lfInAppMessageHolder* create();
  static lfInAppMessageHolder* getInstance();
  static void destroyInstance();

  void setUp(uint64_t userId, const lfAnalyticsClient& primary);
  void showMessageForEvent(const char* eventName);
  void onAction(int32_t kind, const char* text, int32_t game);

  Client* _client = nullptr;
  nhString _actionText;
  int32_t _actionKind = 3;
  int32_t _actionGame = -1;
};

}  // namespace loamfast
