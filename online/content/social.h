#pragma once

#include <cstdint>

#include "online/content/module_instance.h"
#include "online/sdk/nhContainers/nh_string.h"

namespace loamfast {

// The social modules: challenges, Facebook, friends, the Game Center link,
// the key archive, mail and make-good rewards.
//
// First form: each module is made, started and stopped as the layer's
// front expects and answers its operations as "nothing there": task
// operations give -1 (no task), queries 6 (no data), switches are kept.
// The social parts complete them.

class lfChallengeManager : public lfModuleInstance<lfChallengeManager> {
 public:
  void start() { _started = true; }
  void stop() { _started = false; }
  bool _started = false;
};

struct lfFacebookPost {
  const char* message;
  const char* link;
};
struct lfFacebookAction {
  const char* action;
  const char* object;
};

class lfFacebookManager {
 public:
  // Makes the module once for the application id.
  static lfFacebookManager* create(const char* applicationId);
  static lfFacebookManager* getInstance();
  static void destroy();

  int32_t setEnabled(bool enabled) {
    _enabled = enabled;
    return 0;
  }
  int32_t postToWall(const lfFacebookPost* post) { return post ? 6 : 3; }
  int32_t postAction(const lfFacebookAction* action) { return action ? 6 : 3; }
  int32_t onApplicationBecameActive() { return 0; }
  // Closes the session, clears its token and opens a new one.
  void resetSession() { _accessToken = ""; }
  void clearAccessToken() { _accessToken = ""; }

  nhString _applicationId;
  nhString _requestTitle;
  nhString _requestMessage;
  nhString _accessToken;
  bool _enabled = false;
};

struct lfFriendRecord {
  uint64_t userId;
  char name[64];
};

class lfFriendsManager : public lfModuleInstance<lfFriendsManager> {
 public:
  void start(uint32_t pollOptions) {
    _pollOptions = pollOptions;
    _started = true;
  }
  void stop() { _started = false; }
  int16_t beginRemoveFriend(uint64_t, bool) { return -1; }
  int16_t beginSendInvite(const char*, uint64_t) { return -1; }
  // 6 without a primary-lobby connection (there is none yet).
  int32_t updateCache() { return 6; }
  int32_t getFriends(uint32_t, uint32_t, lfFriendRecord*, uint32_t* count) {
    if (count) *count = 0;
    return 6;
  }
  int16_t beginGetIncomingInvites(void*, uint32_t, uint32_t) { return -1; }
  int32_t countIncomingInvites(void* task, uint32_t, uint32_t* count) {
    if (!task || !count) return 3;
    return 6;
  }
  int32_t getFriendsWithGame(uint32_t, lfFriendRecord*, uint32_t, uint32_t* count) {
    if (count) *count = 0;
    return 6;
  }
  uint32_t _pollOptions = 0;
  bool _started = false;
};

class lfGameCenterLink : public lfModuleInstance<lfGameCenterLink> {
 public:
  bool _enabled = false;  // from gameCenterLinkEnabled
};

class lfKeyArchiveManager : public lfModuleInstance<lfKeyArchiveManager> {
 public:
  void start() { _started = true; }
  void stop() { _started = false; }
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
