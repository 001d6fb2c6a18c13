// The flat calls of the social modules: Facebook, friends, mail and the
// rewards.

#include "online/content/rewards.h"
#include "online/content/social.h"
#include "online/services/config/online_config.h"
#include "online/services/front/flat_interface.h"
#include "online/services/network/lsg_manager.h"
#include "online/services/network/network_context.h"
#include "online/services/tasks/task_handle_table.h"
#include "online/services/store/key_value_store.h"

namespace loamfast {

namespace {

// The player's own Facebook switch: readable and not 0.
bool facebookSwitchOn() {
  lfKeyValueStore* store = lfKeyValueStore::getInstance();
  int32_t value = 0;
  return store && store->getInt("LF_FACEBOOK_ENABLED", &value, LF_STORAGE_USER) == 0 && value != 0;
}

// 1 before the start, 4 with the user switch or the feature off, 6 without
// the module; 0 with the module in `out`.
int32_t facebookOrStatus(lfFacebookManager** out, bool featureNeeded) {
  if (!lfIsStarted()) return LF_NOT_STARTED;
  if (!facebookSwitchOn() || (featureNeeded && !isFeatureEnabled(LF_FEATURE_FACEBOOK_CONNECT, true))) {
    return LF_FEATURE_OFF;
  }
  *out = lfFacebookManager::getInstance();
  return *out ? LF_OK : LF_NO_DATA;
}

bool friendsOn() { return isFeatureEnabled(LF_FEATURE_FRIENDS_LIST, true); }

// The friends module for a registered player 0 with the feature on; else
// the status (1, 4 or 6).
int32_t friendsOrStatus(lfFriendsManager** out) {
  if (!lfIsStarted()) return LF_NOT_STARTED;
  if (!friendsOn() || lfIsAnonymous() || lfGetUserId() == 0) return LF_FEATURE_OFF;
  *out = lfFriendsManager::getInstance();
  return *out ? LF_OK : LF_NO_DATA;
}

}  // namespace

// ---- Facebook ------------------------------------------------------------------------

void lfGetDefaultFacebookPostParameters(lfFacebookPost* post) {
  if (post) *post = lfFacebookPost{};
}

void lfGetDefaultFacebookActionParameters(lfFacebookAction* action) {
  if (action) *action = lfFacebookAction{};
}

int32_t lfFacebookPostToWall(const lfFacebookPost* post) {
  lfFacebookManager* facebook = nullptr;
  const int32_t status = facebookOrStatus(&facebook, true);
  if (status != LF_OK) return status;
  if (!post) return LF_NO_DATA;
  return facebook->postToWall(post);
}

int32_t lfFacebookPostAction(const lfFacebookAction* action) {
  lfFacebookManager* facebook = nullptr;
  const int32_t status = facebookOrStatus(&facebook, true);
  if (status != LF_OK) return status;
  if (!action) return LF_NO_DATA;
  return facebook->postAction(action);
}

int32_t lfIsFacebookEnabled(bool* out) {
  if (!lfIsStarted()) return LF_NOT_STARTED;
  if (!out) return LF_BAD_ARGUMENT;
  lfKeyValueStore* store = lfKeyValueStore::getInstance();
  int32_t value = 0;
  const int32_t result = store ? store->getInt("LF_FACEBOOK_ENABLED", &value, LF_STORAGE_USER) : LF_NO_DATA;
  *out = result == 0 && value != 0;
  return result;
}

int32_t lfFacebookAppBecameActive() {
  lfFacebookManager* facebook = nullptr;
  const int32_t status = facebookOrStatus(&facebook, false);
  if (status != LF_OK) return status;
  return facebook->appBecameActive();
}

int32_t lfEnableFacebook(bool enabled) {
  if (!lfIsStarted()) return LF_NOT_STARTED;
  lfFacebookManager* facebook = lfFacebookManager::getInstance();
  return facebook ? facebook->setEnabled(enabled) : LF_NO_DATA;
}

int32_t lfSetFacebookAppRequestText(const char* title, const char* message) {
  if (!lfIsStarted()) return LF_NOT_STARTED;
  if (!title || !message) return LF_BAD_ARGUMENT;
  lfFacebookManager* facebook = lfFacebookManager::getInstance();
  if (!facebook) return LF_NO_DATA;
  facebook->appRequestTitle = title;
  facebook->appRequestMessage = message;
  return LF_OK;
}

// ---- Friends --------------------------------------------------------------------------

int16_t lfBeginRemoveFriend(uint64_t friendUserId, bool flag) {
  lfFriendsManager* friends = nullptr;
  if (friendsOrStatus(&friends) != LF_OK || friendUserId == 0) return -1;
  return friends->beginRemoveFriend(friendUserId, flag);
}

int16_t lfBeginSendFriendInvite(const char* message, uint64_t friendUserId) {
  lfFriendsManager* friends = nullptr;
  if (friendsOrStatus(&friends) != LF_OK || !message || friendUserId == 0) return -1;
  return friends->beginSendInvite(message, friendUserId);
}

int32_t lfUpdateFriendCache() {
  lfFriendsManager* friends = nullptr;
  const int32_t status = friendsOrStatus(&friends);
  return status != LF_OK ? status : friends->updateCache();
}

int32_t lfGetFriends(uint32_t firstIndex, uint32_t maximum, lfFriendRecord* buffer, uint32_t* count) {
  lfFriendsManager* friends = nullptr;
  const int32_t status = friendsOrStatus(&friends);
  if (status != LF_OK) return status;
  if (!buffer || !count) return LF_BAD_ARGUMENT;
  return friends->getFriends(firstIndex, maximum, buffer, count);
}

int16_t lfBeginGetIncomingFriendInvites(void* results, uint32_t firstIndex, uint32_t maximum) {
  lfFriendsManager* friends = nullptr;
  if (friendsOrStatus(&friends) != LF_OK || !results) return -1;
  return friends->beginGetIncomingInvites(results, firstIndex, maximum);
}

int32_t lfGetNumIncomingFriendInvites(int16_t handle, uint32_t filter, uint32_t* count) {
  if (!lfIsStarted()) return LF_NOT_STARTED;
  lfNetworkTask* task = lfNetworkContext::get()->getTaskHandleTable().getTask(handle);
  if (!count || !task) return LF_BAD_ARGUMENT;
  lfFriendsManager* friends = lfFriendsManager::getInstance();
  return friends ? friends->countIncomingInvites(task, filter, count) : LF_NO_DATA;
}

int32_t lfGetFriendsWithCurrentGame(lfFriendRecord* buffer, uint32_t maximum, uint32_t* count) {
  lfFriendsManager* friends = nullptr;
  const int32_t status = friendsOrStatus(&friends);
  if (status != LF_OK) return status;
  if (!buffer || !count) return LF_BAD_ARGUMENT;
  const lfLSGManager* manager = lfLSGManager::getInstance();
  const int32_t loamfastId = manager ? manager->getLoamfastId() : 0;
  return friends->getFriendsWithGame(uint32_t(loamfastId), buffer, maximum, count);
}

// ---- Mail and rewards ---------------------------------------------------------------

int16_t lfBeginGetMessages(uint32_t type, lfMailRecord* records, uint32_t* count, uint32_t maximum, int32_t first,
                           int32_t second) {
  if (!lfIsStarted() || lfGetUserId() == 0 || !isFeatureEnabled(LF_FEATURE_MAILBOX_MESSAGING, true)) return -1;
  if (!records || !count || maximum == 0) return -1;
  lfMailManager* mail = lfMailManager::create();
  return mail ? mail->getMails(type, lfGetUserId(), records, count, maximum, uint32_t(first), uint8_t(second))
              : int16_t(-1);
}

int16_t lfSendMessage(uint32_t type, const uint64_t* recipients, const void* data, uint32_t length) {
  if (!lfIsStarted() || !isFeatureEnabled(LF_FEATURE_MAILBOX_MESSAGING, true)) return -1;
  if (!recipients || (!data && length != 0)) return -1;
  lfMailManager* mail = lfMailManager::create();
  return mail ? mail->sendMail(type, lfGetUserId(), lfOutgoingMail{data, length}, recipients, 1) : int16_t(-1);
}

int32_t lfGetMakeGoodReward(lfMakeGoodReward* out) {
  if (!lfIsStarted()) return LF_NOT_STARTED;
  lfMakeGoodRewardManager* makeGood = lfMakeGoodRewardManager::getInstance();
  return makeGood ? makeGood->getReward(lfGetUserId(), out) : LF_NO_DATA;
}

int32_t lfClearMakeGoodReward() {
  if (!lfIsStarted()) return LF_NOT_STARTED;
  lfMakeGoodRewardManager* makeGood = lfMakeGoodRewardManager::getInstance();
  return makeGood ? makeGood->clearReward(lfGetUserId()) : LF_NO_DATA;
}

int32_t lfGetFirstLogOnState(bool* out) {
  if (!lfIsStarted()) return LF_NOT_STARTED;
  lfRewards* rewards = lfRewards::getInstance();
  return rewards ? rewards->getFirstLogOnState(lfGetUserId(), out) : LF_NO_DATA;
}

int32_t lfGetLogonReward(bool* out) { return lfGetFirstLogOnState(out); }

}  // namespace loamfast
