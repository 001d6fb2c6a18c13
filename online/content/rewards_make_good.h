#pragma once

// Make-good rewards: compensations the operators put into a player's key
// archive on the title lobby (keys 1 type, 2 value, 3 timestamp; the low
// 32 bits of each). The manager reads them when the player's lobby
// connections are all up (Loamfast event 1), keeps one per user and
// announces it (Loamfast event 30); the game reads it and clears it, which
// writes zeros to the three keys so that it is granted once. Main thread
// only.

#include <cstdint>

#include "online/content/module_instance.h"
#include "online/sdk/nhContainers/nh_hash_map.h"
#include "online/services/network/network_event.h"

namespace loamfast {

class lfNetworkTask;

struct lfMakeGoodReward {
  int32_t type;
  int32_t value;
  uint32_t timestamp;
};

class lfMakeGoodRewardManager : public lfNetworkEventHandler, public lfModuleInstance<lfMakeGoodRewardManager> {
 public:
  static constexpr uint32_t kLobbyIndex = 2;
  static constexpr uint16_t kTypeKey = 1;
  static constexpr uint16_t kValueKey = 2;
  static constexpr uint16_t kTimestampKey = 3;
  static constexpr int32_t kReadyEvent = 30;

  void initialize();
  // Unregisters and forgets every reward.
  void deinitialize();
  void handleEvent(lfNetworkEvent* event) override;
  // 3 for user 0 or a null output; else 0 with the user's reward (all
  // zeros when there is none).
  int32_t getReward(uint64_t userId, lfMakeGoodReward* out) const;
  // 3 for user 0; 0 when the user has none; 6 without a connection to the
  // title lobby (the reward stays); else forgets it, writes zeros to the
  // three keys and answers 0.
  int32_t clearReward(uint64_t userId);
  // Starts the read of the user's three keys.
  void readReward(uint64_t userId);

  bool hasReward(uint64_t userId) const;

  // Kept for the compatibility of the layer's lifecycle calls.
  void start() { initialize(); }
  void stop() { deinitialize(); }

 private:
  static void onRead(lfNetworkTask* task);
  static void onCleared(lfNetworkTask* task);
  nhHashMap<uint64_t, lfMakeGoodReward> _rewards{4, 0.75f};
  bool _registered = false;
};

}  // namespace loamfast
