#pragma once

#include <cstdint>

#include "online/content/facebook.h"
#include "online/content/friends.h"
#include "online/content/gamecenter.h"
#include "online/content/module_instance.h"
#include "online/sdk/nhContainers/nh_string.h"
#include "online/services/network/network_event.h"

namespace loamfast {

// The social modules: challenges, Facebook (facebook.h), friends
// (friends.h), the Game Center link (gamecenter.h), the key archive, mail
// and make-good rewards.
//
// First form: challenges, mail and make-good rewards are made, started and
// stopped as the layer's front expects and answer their operations as
// "nothing there": task operations give -1 (no task), queries 6 (no data),
// switches are kept. The social parts complete them.

class lfChallengeManager : public lfModuleInstance<lfChallengeManager> {
 public:
  void start() { _started = true; }
  void stop() { _started = false; }
  bool _started = false;
};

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

// The mails sequence's record (the lobby tasks define it).
struct lfMailRecord;

class lfMailManager : public lfModuleInstance<lfMailManager> {
 public:
  int16_t beginGetMessages(uint32_t, lfMailRecord*, uint32_t*, uint32_t, int32_t, int32_t) { return -1; }
  int16_t sendMessage(uint32_t, const uint64_t*, const void*, uint32_t) { return -1; }
};

struct lfMakeGoodReward {
  uint64_t rewardId;
  int32_t amount;
};

class lfMakeGoodRewardManager : public lfModuleInstance<lfMakeGoodRewardManager> {
 public:
  void start() { _started = true; }
  void stop() { _started = false; }
  // 3 for user id 0 or a null out, 6 when none.
  int32_t getReward(uint64_t userId, lfMakeGoodReward* out) const { return userId == 0 || !out ? 3 : 6; }
  int32_t clearReward(uint64_t userId) { return userId == 0 ? 3 : 0; }
  bool _started = false;
};

// The cross-promotion URL of an application (the analytics module fills
// in its template): 5 with the needed size when the buffer is too small
// (the URL is then cut), 1 before the layer's store exists.
int32_t lfGetCrossPromotionUrl(char* buffer, uint32_t* size, int32_t application, int32_t number);

}  // namespace loamfast
