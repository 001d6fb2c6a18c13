#pragma once

#include <cstdint>

#include "online/content/challenges.h"
#include "online/content/facebook.h"
#include "online/content/friends.h"
#include "online/content/gamecenter.h"
#include "online/content/mail.h"
#include "online/content/rewards_make_good.h"
#include "online/content/module_instance.h"
#include "online/sdk/nhContainers/nh_string.h"
#include "online/services/network/network_event.h"

namespace loamfast {

// The social modules: challenges (challenges.h), Facebook (facebook.h),
// friends (friends.h), the Game Center link (gamecenter.h), the key archive,
// mail (mail.h) and make-good rewards (rewards_make_good.h).

struct lfFriendRecord {
  uint64_t userId;
  char name[64];
};

// The key archive module: handles no event of its own; it is registered
// with the dispatcher while the layer runs. The key archive is read and
// written through the lobby tasks (lobby_tasks.h).
class lfKeyArchiveManager : public lfNetworkEventHandler, public lfModuleInstance<lfKeyArchiveManager> {
 public:
  void start();
  void stop();
  bool _started = false;
};

// The cross-promotion URL of an application (the analytics module fills
// in its template): 5 with the needed size when the buffer is too small
// (the URL is then cut), 1 before the layer's store exists.
int32_t lfGetCrossPromotionUrl(char* buffer, uint32_t* size, int32_t application, int32_t number);

}  // namespace loamfast
