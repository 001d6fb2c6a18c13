#pragma once

#include <cstdint>

#include "online/sdk/nhContainers/nh_array.h"
#include "online/sdk/nhContainers/nh_string.h"
#include "online/services/network/network_event.h"

namespace loamfast {

// The logon-reward module. When the primary player is connected to every
// lobby (Loamfast event 1) it posts Loamfast event 2 with the user id and
// moves the player monitor to LF_LOGGED_IN_ANONYMOUSLY_ONLINE or
// LF_LOGGED_IN_REGISTERED_ONLINE.
//
// First form: the reward lookup and the reward page are not made; the
// per-user reward table is filled through setStoredReward. The rewards
// parts complete it.
class lfRewards : public lfNetworkEventHandler {
 public:
  static lfRewards* create();
  static lfRewards* getInstance();
  static void destroy();

  // Clears the user state and registers with the dispatcher.
  void start();
  // Unregisters and clears the user state.
  void stop();
  // 0, or 3 for a text of 256 characters or more.
  int32_t setRewardUrl(const char* url);
  // 0 with the flag (true when the user's stored reward value is 0); 2 when
  // there is no such user or value; 3 without output.
  int32_t getLogonReward(uint64_t userId, bool* out) const;
  void setStoredReward(uint64_t userId, int32_t value);

  void handleEvent(lfNetworkEvent* event) override;

  const char* getRewardUrl() const { return _rewardUrl; }
  uint64_t getUserId() const { return _userId; }

 private:
  struct Entry {
    uint64_t userId;
    int32_t value;
  };
  char _rewardUrl[256] = {};
  uint64_t _userId = 0;  // the user state: 0 none
  nhArray<Entry> _table;
};

}  // namespace loamfast
