// The content modules' part of the layer's start, update and shut-down, in
// the layer's fixed order.

#include "online/content/analytics.h"
#include "online/content/cloud_storage_manager.h"
#include "online/content/deployment.h"
#include "online/content/in_app_messages.h"
#include "online/content/rewards.h"
#include "online/content/social.h"
#include "online/services/config/online_config.h"
#include "online/services/front/front.h"

namespace loamfast {

namespace {
lfNotifications* gNotifications = nullptr;
}  // namespace

lfNotifications* getNotificationsModule() { return gNotifications; }

void createContentModules(const lfInitParameters& parameters, bool contentReset) {
  lfEmergencyMessageManager::create()->initialize();
  lfMailManager::create();
  lfFacebookManager::create(parameters.facebookAppId);
  if (lfRewards* rewards = lfRewards::create()) {
    rewards->initialize();
    rewards->setRewardText(parameters.logonRewardUrl);
  }
  if (!gNotifications) gNotifications = nhNew<lfNotifications>();
  if (gNotifications) {
    gNotifications->_localEnabled =
        isFeatureEnabled(LF_FEATURE_PUSH_NOTIFICATIONS_LOCAL, parameters.localNotificationsEnabled != 0);
    gNotifications->_remoteEnabled =
        isFeatureEnabled(LF_FEATURE_PUSH_NOTIFICATIONS_REMOTE, parameters.remoteNotificationsEnabled != 0);
    gNotifications->_typeMask = parameters.remoteNotificationTypes;
    gNotifications->start();
  }
  lfContentDeploymentManager* deployment = lfContentDeploymentManager::createInstance();
  if (deployment && contentReset) deployment->resetContentDeployment();
  lfInAppMessageHolder::create();
  if (lfAnalyticsManager* analytics = lfAnalyticsManager::create()) analytics->initialize(parameters);
  lfChallengeManager::create()->start();
  if (lfCloudStorageManager* cloud = lfCloudStorageManager::create()) cloud->start();
  lfFriendsManager::create()->start(parameters.friendPollOptions);
  createGameCenterLinkState()->promptDisabled = parameters.gameCenterLinkEnabled != 0 ? 1 : 0;
  lfMakeGoodRewardManager::create()->start();
  lfKeyArchiveManager::create()->start();
}

void updateContentModules() {
  if (lfAnalyticsManager* analytics = lfAnalyticsManager::getInstance()) analytics->update();
  if (lfContentDeploymentManager* deployment = lfContentDeploymentManager::getInstance()) deployment->update();
  if (lfEmergencyMessageManager* emergency = lfEmergencyMessageManager::getInstance()) emergency->update();
}

void destroyContentModules() {
  lfAnalyticsManager::destroyInstance();
  lfInAppMessageHolder::destroyInstance();
  if (gNotifications) {
    gNotifications->stop();
    nhDelete(gNotifications);
    gNotifications = nullptr;
  }
  if (lfRewards* rewards = lfRewards::getInstance()) rewards->deinitialize();
  lfRewards::destroy();
}

void destroyLateContentModules() {
  if (lfEmergencyMessageManager* emergency = lfEmergencyMessageManager::getInstance()) emergency->deinitialize();
  lfEmergencyMessageManager::destroy();
  lfFacebookManager::destroy();
  if (lfChallengeManager* challenges = lfChallengeManager::getInstance()) challenges->stop();
  lfChallengeManager::destroy();
  lfContentDeploymentManager::destroy();
  if (lfCloudStorageManager* cloud = lfCloudStorageManager::getInstance()) cloud->stop();
  lfCloudStorageManager::destroy();
  if (lfFriendsManager* friends = lfFriendsManager::getInstance()) friends->stop();
  lfFriendsManager::destroy();
  destroyGameCenterLinkState();
  if (lfMakeGoodRewardManager* makeGood = lfMakeGoodRewardManager::getInstance()) makeGood->stop();
  lfMakeGoodRewardManager::destroy();
  if (lfKeyArchiveManager* keys = lfKeyArchiveManager::getInstance()) keys->stop();
  lfKeyArchiveManager::destroy();
}

void destroyMailModule() { lfMailManager::destroy(); }

}  // namespace loamfast
