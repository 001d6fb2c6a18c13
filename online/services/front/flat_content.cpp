// The flat calls of the account web screens, cloud storage, content
// deployment and the emergency message.

#include <cstring>

#include "online/content/cloud_storage_manager.h"
#include "online/content/deployment.h"
#include "online/content/web.h"
#include "online/services/config/online_config.h"
#include "online/services/front/flat_interface.h"
#include "online/services/network/network_context.h"
#include "online/services/store/key_value_store.h"

namespace loamfast {

namespace {

bool cloudStorageOn() { return isFeatureEnabled(LF_FEATURE_CLOUD_STORAGE, true); }
bool contentDeploymentOn() { return isFeatureEnabled(LF_FEATURE_CONTENT_DEPLOYMENT, true); }

// The cloud storage module while the layer is started and the feature on.
lfCloudStorageManager* cloudStorage() {
  return lfIsStarted() && cloudStorageOn() ? lfCloudStorageManager::getInstance() : nullptr;
}

lfContentDeploymentManager* deployment() {
  return lfIsStarted() && contentDeploymentOn() ? lfContentDeploymentManager::getInstance() : nullptr;
}

// 1 before the start, 4 with the feature off, 6 without the module, else 0
// with the module in `out`.
template <class Module>
int32_t moduleOrStatus(bool featureOn, Module* module, Module** out) {
  if (!lfIsStarted()) return LF_NOT_STARTED;
  if (!featureOn) return LF_FEATURE_OFF;
  if (!module) return LF_NO_DATA;
  *out = module;
  return LF_OK;
}

}  // namespace

// ---- Account web screens -----------------------------------------------------------

lfUserInterfaceParameters* lfGetDefaultUserInterfaceParameters(lfUserInterfaceParameters* parameters) {
  if (parameters) *parameters = lfUserInterfaceParameters{};
  return parameters;
}

int32_t lfPreloadUserInterface(int32_t screen) {
  if (!lfIsStarted()) return LF_NOT_STARTED;
  if (screen <= LF_UI_CLOSED || screen >= LF_UI_MAX) return LF_BAD_ARGUMENT;
  if ((screen == LF_FRIENDS_UI || screen == LF_ADD_FRIENDS_UI) &&
      lfGetUserConnectionStatus() != LF_LOGGED_IN_REGISTERED_ONLINE) {
    return LF_WRONG_LOGIN_STATE;
  }
  preloadScreen(screen);
  return LF_OK;
}

int32_t lfDisplayUserInterface(int32_t screen, const lfUserInterfaceParameters* parameters) {
  if (!lfIsStarted()) return LF_NOT_STARTED;
  if (screen <= LF_UI_CLOSED || screen >= LF_UI_MAX) return LF_BAD_ARGUMENT;
  lfNetworkServicePlayerMonitor* monitor = getPlayerMonitorService();
  switch (screen) {
    case LF_FRIENDS_UI:
    case LF_ADD_FRIENDS_UI:
    case LF_VANTREL_AUTH_UI:
    case LF_UI_FACEBOOK_REAUTH:
      if (!monitor || !monitor->isLoggedOn(0)) return LF_WRONG_LOGIN_STATE;
      break;
    case LF_EMBERLIN_REGISTER_UI:
    case LF_FACEBOOK_REGISTER_UI:
      if (!monitor || !monitor->isAnonymous(0)) return LF_NO_DATA;
      break;
    case LF_UI_ADVERTISEMENT:
      if (!isAdvertisementReady()) return LF_NO_DATA;
      break;
    default:
      break;
  }
  displayScreen(screen, parameters);
  return LF_OK;
}

// ---- Cloud storage ----------------------------------------------------------------

int32_t lfInitializeCloudStorage(const lfCloudStorageSettings* settings) {
  lfCloudStorageManager* cloud = nullptr;
  const int32_t status = moduleOrStatus(cloudStorageOn(), lfCloudStorageManager::getInstance(), &cloud);
  if (status != LF_OK) return status;
  if (!settings) return LF_BAD_ARGUMENT;
  return cloud->setUp(*settings);
}

int32_t lfGetCloudStorageConnectionStatus() {
  lfCloudStorageManager* cloud = cloudStorage();
  return cloud ? cloud->getConnectionStatus() : 0;
}

int32_t lfGetCloudStorageFileInfo(const char* fileName, lfCloudFileInfo* info) {
  lfCloudStorageManager* cloud = nullptr;
  const int32_t status = moduleOrStatus(cloudStorageOn(), lfCloudStorageManager::getInstance(), &cloud);
  if (status != LF_OK) return status;
  if (!fileName || !info) return LF_BAD_ARGUMENT;
  return cloud->getFileInfo(fileName, info);
}

int16_t lfBeginCloudStoragePush(const char* fileName, const uint8_t* data, uint32_t size, const char* metadata,
                                uint32_t metadataSize, uint32_t flags) {
  lfCloudStorageManager* cloud = cloudStorage();
  if (!cloud || !fileName || (!data && size != 0)) return -1;
  return cloud->push(fileName, data, size, metadata, metadataSize, flags);
}

int16_t lfBeginCloudStoragePull(const char* fileName, uint8_t* buffer, uint32_t size, char* metadataBuffer,
                                uint32_t metadataSize, uint32_t flags) {
  lfCloudStorageManager* cloud = cloudStorage();
  if (!cloud || !fileName || (!buffer && size != 0)) return -1;
  return cloud->pull(fileName, buffer, size, metadataBuffer, metadataSize, flags);
}

int16_t lfBeginCopyFromOthersCloudStorage(uint64_t userId, const char* sourceName, const char* targetName) {
  lfCloudStorageManager* cloud = cloudStorage();
  if (!cloud || userId == 0 || !sourceName || !targetName) return -1;
  return cloud->copyFromOtherUser(userId, sourceName, targetName);
}

int16_t lfBeginGetFriendMetadata(void* record, lfCloudFileInfo* info, const char* fileName, uint32_t size,
                                 uint64_t friendUserId) {
  lfCloudStorageManager* cloud = cloudStorage();
  if (!cloud || !info || !fileName || friendUserId == 0) return -1;
  return cloud->getFriendMetadata(record, info, fileName, size, friendUserId);
}

int16_t lfTransitionAnonymousCloudStorage() {
  lfCloudStorageManager* cloud = cloudStorage();
  return cloud ? cloud->transitionAnonymousToUser() : int16_t(-1);
}

// ---- Content deployment -------------------------------------------------------------

int32_t lfStartBackgroundDownload() {
  lfContentDeploymentManager* content = nullptr;
  const int32_t status = moduleOrStatus(contentDeploymentOn(), lfContentDeploymentManager::getInstance(), &content);
  if (status != LF_OK) return status;
  return content->startUpdate(lfGetUserId(), 2);
}

int32_t lfContentActivatePendingUpdate() {
  lfContentDeploymentManager* content = nullptr;
  const int32_t status = moduleOrStatus(contentDeploymentOn(), lfContentDeploymentManager::getInstance(), &content);
  if (status != LF_OK) return status;
  return content->activatePendingUpdate();
}

bool lfContentIsUpdatePending() {
  lfContentDeploymentManager* content = deployment();
  return content && content->isUpdatePending();
}

int32_t lfContentQueryFiles(uint64_t userId, const lfContentQuery* query, lfContentManifestFile* entries, uint32_t maximum,
                            uint32_t firstIndex, uint32_t* count) {
  lfContentDeploymentManager* content = nullptr;
  const int32_t status = moduleOrStatus(contentDeploymentOn(), lfContentDeploymentManager::getInstance(), &content);
  if (status != LF_OK) return status;
  if (!query) return LF_BAD_ARGUMENT;
  (void)userId;
  return content->getActiveManifestFiles(query->contentGroup, query->fileId, query->downloadPolicy,
                                         query->downloadStatus, entries, maximum, firstIndex, count);
}

void lfGetDefaultContentQuery(lfContentQuery* query) {
  if (query) *query = lfContentQuery{};
}

int32_t lfContentMarkActiveManifestForDeleteOnActivate() {
  lfContentDeploymentManager* content = nullptr;
  const int32_t status = moduleOrStatus(contentDeploymentOn(), lfContentDeploymentManager::getInstance(), &content);
  if (status != LF_OK) return status;
  content->markActiveManifestForDeleteOnActivate();
  return LF_OK;
}

int32_t lfContentUnmarkActiveManifestForDeleteOnActivate() {
  lfContentDeploymentManager* content = nullptr;
  const int32_t status = moduleOrStatus(contentDeploymentOn(), lfContentDeploymentManager::getInstance(), &content);
  if (status != LF_OK) return status;
  content->unmarkActiveManifestForDeleteOnActivate();
  return LF_OK;
}

int32_t lfContentGetFailedManifestName(char* buffer, uint32_t* size) {
  if (!lfIsStarted()) return LF_NOT_STARTED;
  if (!buffer || !size || *size == 0) return LF_BAD_ARGUMENT;
  lfKeyValueStore* store = lfKeyValueStore::getInstance();
  if (store && store->exists("LastFailedManifestName", LF_STORAGE_PERSISTENT)) {
    return store->getString("LastFailedManifestName", buffer, size, LF_STORAGE_PERSISTENT);
  }
  std::memset(buffer, 0, *size);
  return LF_OK;
}

int32_t lfContentClearFailedManifestName() {
  if (!lfIsStarted()) return LF_NOT_STARTED;
  lfKeyValueStore* store = lfKeyValueStore::getInstance();
  if (store && store->exists("LastFailedManifestName", LF_STORAGE_PERSISTENT)) {
    return store->removeKey("LastFailedManifestName", LF_STORAGE_PERSISTENT);
  }
  return LF_OK;
}

int32_t lfRetryFailedContent() {
  if (!lfIsStarted()) return LF_NOT_STARTED;
  lfKeyValueStore* store = lfKeyValueStore::getInstance();
  return store ? store->setInt("IgnoreFailedManifest", 1, LF_STORAGE_PERSISTENT) : LF_NO_DATA;
}

// ---- Emergency message ------------------------------------------------------------

int32_t lfGetEmergencyMessage(const char* language, char* buffer, uint32_t* size) {
  if (!lfIsStarted()) return LF_NOT_STARTED;
  if (!language || !buffer || !size || *size == 0) return LF_BAD_ARGUMENT;
  lfEmergencyMessageManager* emergency = lfEmergencyMessageManager::getInstance();
  if (!isFeatureEnabled(LF_FEATURE_EMERGENCY_MESSAGE, true)) return LF_FEATURE_OFF;
  if (!emergency) return LF_NO_DATA;
  return emergency->getMessage(language, buffer, size);
}

// ---- Store variables ---------------------------------------------------------------

namespace {

// The store while started; the status otherwise (1, or 3 for a null key).
int32_t storeOrStatus(const char* key, const void* valueOrOut, lfKeyValueStore** out) {
  if (!lfIsStarted()) return LF_NOT_STARTED;
  if (!key || !valueOrOut) return LF_BAD_ARGUMENT;
  *out = lfKeyValueStore::getInstance();
  return *out ? LF_OK : LF_NO_DATA;
}

}  // namespace

int32_t lfGetRemoteVariableAsString(const char* key, char* buffer, uint32_t* size) {
  lfKeyValueStore* store = nullptr;
  const int32_t status = storeOrStatus(key, buffer, &store);
  if (status != LF_OK) return status;
  if (!size) return LF_BAD_ARGUMENT;
  return store->getString(key, buffer, size, LF_STORAGE_REMOTE_VARIABLE);
}

int32_t lfGetRemoteVariableAsInt(const char* key, int32_t* out) {
  lfKeyValueStore* store = nullptr;
  const int32_t status = storeOrStatus(key, out, &store);
  return status != LF_OK ? status : store->getInt(key, out, LF_STORAGE_REMOTE_VARIABLE);
}

int32_t lfGetRemoteVariableAsFloat(const char* key, float* out) {
  lfKeyValueStore* store = nullptr;
  const int32_t status = storeOrStatus(key, out, &store);
  return status != LF_OK ? status : store->getFloat(key, out, LF_STORAGE_REMOTE_VARIABLE);
}

int32_t lfSetUserCacheVariableAsString(const char* key, const char* value) {
  lfKeyValueStore* store = nullptr;
  const int32_t status = storeOrStatus(key, value, &store);
  return status != LF_OK ? status : store->setString(key, value, LF_STORAGE_USER);
}

int32_t lfSetUserCacheVariableAsInt(const char* key, int32_t value) {
  lfKeyValueStore* store = nullptr;
  const int32_t status = storeOrStatus(key, &value, &store);
  return status != LF_OK ? status : store->setInt(key, value, LF_STORAGE_USER);
}

int32_t lfSetUserCacheVariableAsFloat(const char* key, float value) {
  lfKeyValueStore* store = nullptr;
  const int32_t status = storeOrStatus(key, &value, &store);
  return status != LF_OK ? status : store->setFloat(key, value, LF_STORAGE_USER);
}

int32_t lfGetUserCacheVariableAsString(const char* key, char* buffer, uint32_t* size) {
  lfKeyValueStore* store = nullptr;
  const int32_t status = storeOrStatus(key, buffer, &store);
  if (status != LF_OK) return status;
  if (!size) return LF_BAD_ARGUMENT;
  return store->getString(key, buffer, size, LF_STORAGE_USER);
}

int32_t lfGetUserCacheVariableAsInt(const char* key, int32_t* out) {
  lfKeyValueStore* store = nullptr;
  const int32_t status = storeOrStatus(key, out, &store);
  return status != LF_OK ? status : store->getInt(key, out, LF_STORAGE_USER);
}

int32_t lfGetUserCacheVariableAsFloat(const char* key, float* out) {
  lfKeyValueStore* store = nullptr;
  const int32_t status = storeOrStatus(key, out, &store);
  return status != LF_OK ? status : store->getFloat(key, out, LF_STORAGE_USER);
}

// ---- Local notifications --------------------------------------------------------

void lfGetDefaultLocalNotification(lfLocalNotificationSettings* record) {
  if (!record) return;
  *record = lfLocalNotificationSettings{};
  if (lfNotifications* notifications = getNotificationsModule()) notifications->getCurrentDate(record);
}

int32_t lfScheduleLocalNotification(const lfLocalNotificationSettings* record, const char* const* pairs,
                                    int32_t pairCount) {
  lfNotifications* notifications = getNotificationsModule();
  if (!lfIsStarted() || !notifications) return LF_OK;
  return notifications->scheduleLocalNotification(record, pairs, pairCount);
}

bool lfIsLocalNotificationOn() {
  const lfNotifications* notifications = getNotificationsModule();
  return lfIsStarted() && notifications && notifications->_localEnabled;
}

}  // namespace loamfast
