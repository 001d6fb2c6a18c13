/*
 * Drives the online layer for the rest of the program: it fills the layer's start-up record from
 * the settings object, starts and stops the layer, and passes its events on to the project's
 * callbacks. initialize() finds the settings and hands them to initializeWith(), which applies
 * them before it starts the layer, then creates the mail buffers and the task manager. After that,
 * update() ticks the layer at the settings' interval and pollTasks() finishes the tasks given to
 * addTask(). Requests share one pattern: a begin call yields a handle, -1 means failure, and the
 * other handles are started at once. Every access to the layer goes through getOnlineLayer(), so a
 * replacement set with setOnlineLayer() takes effect on the next call.
 */
#include "online/services/loamfast/loamfast_manager.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "core/io/objects/object_directory.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"
#include "framework/app/device_system.h"
#include "framework/app/platform_bridge.h"
#include "framework/app/project.h"
#include "framework/memory/memory_system.h"
#include "framework/systems/data_loading.h"
#include "online/services/front/init_parameters.h"
#include "online/services/loamfast/loamfast_callbacks.h"
#include "online/services/loamfast/loamfast_native_support.h"

KW_REGISTER_CLASS(LoamfastTask, KW_NO_FIELDS)
KW_REGISTER_CLASS(LoamfastTaskList, KW_NO_FIELDS, Core::kwHolds<LoamfastTask>{})
KW_REGISTER_CLASS(LoamfastTaskManager, KW_FIELDS_LoamfastTaskManager, Core::kwInstancePool{"Network"})
KW_REGISTER_CLASS(LoamfastManager, KW_FIELDS_LoamfastManager, Core::kwInstancePool{"Network"})

namespace {

std::vector<uint8_t> gToken;

// ---- The online layer's memory hooks ----
// The SDK and libcurl allocate on their worker threads too, where the
// thread's pool frames do not name the framework's pools, so the hooks use
// the pool found when the settings were applied (the pool locks itself).
std::atomic<Core::kwMemoryPool*> gNetworkPool{nullptr};

// The acquire load pairs with the release store in applySettings(), so a worker thread that sees
// the pointer also sees the pool as it was before the store. Null until settings have been applied
// once.
Core::kwMemoryPool* networkPool() { return gNetworkPool.load(std::memory_order_acquire); }

void* hookAllocate(uint32_t size) {
  Core::kwMemoryPool* pool = networkPool();
  return pool != nullptr ? pool->callocate(size, 1) : nullptr;
}
// Installed for both plain and aligned blocks, so the pool's free() has to accept what either
// allocate hook returned.
void hookFree(void* block) {
  if (block == nullptr) return;
  if (Core::kwMemoryPool* pool = networkPool()) pool->free(block);
}
void* hookReallocate(void* block, uint32_t size) {
  Core::kwMemoryPool* pool = networkPool();
  return pool != nullptr ? pool->reallocate(block, size) : nullptr;
}
void* hookAlignedAllocate(uint32_t size, uint32_t alignment) {
  Core::kwMemoryPool* pool = networkPool();
  return pool != nullptr ? pool->callocateAligned(size, 1, alignment) : nullptr;
}
void* hookAlignedReallocate(void* block, uint32_t size, uint32_t alignment) {
  Core::kwMemoryPool* pool = networkPool();
  return pool != nullptr ? pool->reallocateAligned(block, size, alignment) : nullptr;
}

// A framework pool by id, else the default pool (tests without the
// framework's pools).
// At most size - 1 characters, always terminated.
void copyText(char* out, size_t size, const Core::kwStringRef& text) {
  // Without this test, size - 1 would wrap around to a huge length. With size 4 and the text
  // "abcdef", three bytes are copied and out[3] becomes the terminator; a null text gives an empty
  // string.
  if (size == 0) return;
  const char* from = text.c_str();
  if (from == nullptr) from = "";
  const size_t length = std::min(std::strlen(from), size - 1);
  std::memcpy(out, from, length);
  out[length] = '\0';
}

bool hasText(const Core::kwStringRef& text) { return text.c_str() != nullptr && text.c_str()[0] != '\0'; }

// Events that arrive while no manager exists are dropped.
void onOnlineEvent(uint32_t kind, void*) {
  if (LoamfastManager* manager = LoamfastManager::findInstance()) manager->handleOnlineEvent(kind);
}

}  // namespace

// The mail buffers are raw pool blocks that no reference count covers, so they go back here, while
// the members are still valid. After deinitialize() the pointers are already null and this step
// does nothing.
void LoamfastManager::userRelease() {
  freeMailBuffers();
  kwTSingleton<LoamfastManager>::userRelease();
}

// Null when the project is not initialized or any link of the chain is missing, so callers test
// the result. It is looked up anew for each event and not cached.
LoamfastCallbacks* LoamfastManager::findCallbacks() {
  if (!Project::isInitialized()) return nullptr;
  Project* project = Project::findInstance();
  CallbackManager* callbacks = project != nullptr ? project->getCallbackManager() : nullptr;
  return callbacks != nullptr ? callbacks->_loamfastCallbacks : nullptr;
}

// Freeing first lets a second initialization reuse the members without leaking the earlier blocks.
// With no pool, or when an allocation fails, a record keeps null data and capacity 0, which makes
// sendMessage() return -1.
void LoamfastManager::allocateMailBuffers() {
  freeMailBuffers();
  _mailPool = loamfastPoolOf(kPoolIdPyrewellPersistent);
  if (_mailPool == nullptr) return;
  auto give = [this](OnlineMailRecord& mail) {
    mail = OnlineMailRecord{};
    mail.data = static_cast<uint8_t*>(_mailPool->callocate(kMailBytes, 1));
    mail.capacity = mail.data != nullptr ? kMailBytes : 0;
  };
  for (OnlineMailRecord& mail : _mails) give(mail);
  give(_sendMail);
  _mailCount = 0;
}

// Returns the blocks to the pool remembered in _mailPool, the one they came from. Each record is
// reset, so calling this again frees nothing twice.
void LoamfastManager::freeMailBuffers() {
  auto take = [this](OnlineMailRecord& mail) {
    if (mail.data != nullptr && _mailPool != nullptr) _mailPool->free(mail.data);
    mail = OnlineMailRecord{};
  };
  for (OnlineMailRecord& mail : _mails) take(mail);
  take(_sendMail);
  _mailCount = 0;
  _mailPool = nullptr;
}

void LoamfastManager::initialize() {
  Core::kwMemoryPool* network = loamfastPoolOf(kPoolIdPyrewellNetwork);
  Core::kwObjectDirectory* directory = loadOptionalObjectDirectory(kSettingsPath, network, true);
  if (directory != nullptr) Core::kwObjectAddRef(directory);
  LoamfastSettings* settings = nullptr;
  // The loop stops at the first object of the settings type; later ones in the directory are
  // ignored.
  for (int i = 0; directory != nullptr && i < directory->getObjectCount() && settings == nullptr; ++i) {
    settings = dynamic_cast<LoamfastSettings*>(directory->getObject(i));
  }
  if (settings != nullptr) {
    // Gives this path a reference of its own, so that both the loaded and the newly made object
    // can be released the same way at the end.
    Core::kwObjectAddRef(settings);
  } else {
    settings = LoamfastSettings::instantiateFromPool(network);
  }
  if (settings != nullptr && sSettingsEdit != nullptr) {
    sSettingsEdit(settings);
    // applySettings() skips settings that are not dirty, so without this the edits would not reach
    // the start-up record.
    settings->_dirty = true;
  }
  initializeWith(settings);
  // initializeWith() has taken its own reference by now; this drops only the one held here.
  Core::kwObjectRelease(settings);
  Core::kwObjectRelease(directory);
}

void LoamfastManager::initializeWith(LoamfastSettings* settings) {
  _connectionStatus = 0;
  // The new object is retained before the old one is released, because both may be the same object
  // and releasing first could destroy it.
  Core::kwObjectAddRef(settings);
  Core::kwObjectRelease(_loamfastSettings);
  _loamfastSettings = settings;

  OnlineLayer& layer = getOnlineLayer();
  if (settings != nullptr) {
    // Has to precede layer.initialize(), which receives the record that this call fills in.
    applySettings(settings);
    layer.setLogLevel(settings->_logLevel);
    if (settings->_enableLoamfast && settings->_initSettings != nullptr) {
      layer.initialize(settings->_initSettings);
      if (settings->_enableSharedContentUsageSystem) layer.registerAdditionalLobby();
      layer.setEventCallback(&onOnlineEvent, nullptr);
      layer.setCloudStorageSettings(settings->_maxCloudFileCount, 0, settings->_allowAnonymousCloudUsage ? 4u : 0u);
      if (hasText(settings->_facebookAppRequestTitle) && hasText(settings->_facebookAppRequestMessage)) {
        layer.setFacebookAppRequest(settings->_facebookAppRequestTitle.c_str(),
                                    settings->_facebookAppRequestMessage.c_str());
      }
    }
  }

  // Reached even when the settings are null or the layer is disabled, so the buffers and the task
  // manager do not depend on the layer having started.
  allocateMailBuffers();
  LoamfastTaskManager* tasks = LoamfastTaskManager::instantiateFromPool(loamfastPoolOf(kPoolIdPyrewellNetwork));
  Core::kwObjectRelease(_taskManager);
  _taskManager = tasks;
  _serverTimeTask = -1;
  _serverTime = 0;
  _timeElapsedSinceLastUpdate = 0.0f;
}

// The layer is shut down before the buffers are freed, since mail requests gave it pointers to
// them. The settings are released only after the isEnabled() test and the shutdown.
void LoamfastManager::deinitialize() {
  if (isEnabled()) getOnlineLayer().shutdown();
  freeMailBuffers();
  Core::kwObjectReleaseAndClear(_loamfastSettings);
  Core::kwObjectReleaseAndClear(_taskManager);
  unloadObjectDirectory(kSettingsPath);
}

void LoamfastManager::update(float frameTime) {
  if (!isEnabled()) return;
  _timeElapsedSinceLastUpdate += frameTime;
  // The test is strict and the remainder is discarded. With an interval of 0.10 and frames of
  // 0.04, the sum reaches 0.12 on the third frame, the layer is updated, and counting restarts
  // from 0.
  if (_timeElapsedSinceLastUpdate > _loamfastSettings->_updateInterval) {
    // The layer runs first so that pollTasks() sees the task states of this same tick.
    getOnlineLayer().update();
    pollTasks();
    _timeElapsedSinceLastUpdate = 0.0f;
  }
}

void LoamfastManager::applySettings(LoamfastSettings* settings) {
  if (settings == nullptr || !settings->_dirty) return;
  loamfast::lfInitParameters* record = settings->_initSettings;
  if (record == nullptr) return;
  // Writes the layer's defaults into the whole record, so it must come before the assignments
  // below or it would overwrite them.
  getOnlineLayer().getDefaultInitParameters(record);
  const bool production = settings->_useProductionServers;
  copyText(record->titleName, sizeof record->titleName, settings->_titleName);
  copyText(record->appVersion, sizeof record->appVersion, settings->_appVersion);
  copyText(record->swrveId, sizeof record->swrveId, production ? settings->_productionSwrveId : settings->_devSwrveId);
  copyText(record->swrveKey, sizeof record->swrveKey,
           production ? settings->_productionSwrveKey : settings->_devSwrveKey);
  // The debug address is used only when the debug flag is set and production is off; with
  // production on, the flag has no effect.
  copyText(record->swrveAnalyticsUrl, sizeof record->swrveAnalyticsUrl,
           settings->_useDebugSwrveAPI && !production ? settings->_swrveDebugAnalyticsUrl
                                                      : settings->_swrveAnalyticsUrl);
  copyText(record->flurryId, sizeof record->flurryId, settings->_flurryId);
  copyText(record->kochavaId, sizeof record->kochavaId, settings->_kochavaId);
  copyText(record->swrveABUrl, sizeof record->swrveABUrl, settings->_swrveABUrl);
  copyText(record->resourceDirectory, sizeof record->resourceDirectory, settings->_resourceDirectory);
  // Copied only when set, so an empty setting keeps the layer's default. The texts above replace
  // the default even when they are empty.
  if (hasText(settings->_facebookAppId)) {
    copyText(record->facebookAppId, sizeof record->facebookAppId, settings->_facebookAppId);
  }

  record->anonymousLogonEnabled = settings->_anonymousLogonEnabled ? 1 : 0;
  record->environment = production ? 2u : 0u;
  record->remoteNotificationsEnabled = settings->_enableRemotePushNotifications ? 1 : 0;
  record->remoteNotificationTypes = settings->_enableRemotePushNotifications ? 4u : 0u;
  // The flags combine as bits: polling last online time and owned games, but not the last game
  // played, gives 4 | 2 = 6.
  record->friendPollOptions = (settings->_pollFriendLastOnlineTime ? 4u : 0u) |
                              (settings->_pollFriendLastGamePlayed ? 8u : 0u) |
                              (settings->_pollFriendGamesOwned ? 2u : 0u);
  record->currencyInventoryEnabled = settings->_currencyInventoryEnabled ? 1 : 0;
  record->inAppMessagingAllowed = DeviceSystem::isLowMemoryDevice() ? 0 : 1;

  // Stored before the hooks go into the record, because they return null as long as no pool is
  // known.
  gNetworkPool.store(loamfastPoolOf(kPoolIdPyrewellNetwork), std::memory_order_release);
  record->allocateFunction = &hookAllocate;
  record->deallocateFunction = &hookFree;
  record->reallocateFunction = &hookReallocate;
  record->alignedAllocateFunction = &hookAlignedAllocate;
  record->alignedDeallocateFunction = &hookFree;
  record->alignedReallocateFunction = &hookAlignedReallocate;
  // Cleared only after the whole record is filled. The early return for a missing record leaves
  // the settings dirty, so a later call can still apply them.
  settings->_dirty = false;
}

// Without a task manager or list the task is ignored and the caller is not told. An added task is
// first looked at by the next pollTasks().
void LoamfastManager::addTask(LoamfastTask* task) {
  if (task == nullptr || _taskManager == nullptr || _taskManager->_taskList == nullptr) return;
  _taskManager->_taskList->append(task);
}

void LoamfastManager::pollTasks() {
  if (_taskManager == nullptr || _taskManager->_taskList == nullptr) return;
  LoamfastTaskList* list = _taskManager->_taskList;
  OnlineLayer& layer = getOnlineLayer();
  // Runs backwards so that removing the current entry does not shift those still to be visited.
  // Say three tasks are listed and the one at index 2 completes, removing the other two: it now
  // sits at index 0, is found and removed there, and the passes for 1 and 0 are skipped by the
  // count test.
  for (int i = list->_count - 1; i >= 0; --i) {
    if (i >= list->_count) continue;  // a completion removed others
    LoamfastTask* task = list->getAt(i);
    if (task == nullptr) continue;
    // Keeps the task alive through its completion and its removal from the list, either of which
    // may drop the last other reference.
    Core::kwObjectAddRef(task);
    int32_t status = 0;
    if (layer.getTaskStatus(task->_taskHandle, &status) != 0) status = 0;
    task->_taskStatus = status;
    // A task without a handle has nothing to wait for.
    if (task->_taskHandle == -1 || layer.isTaskComplete(task->_taskHandle)) {
      // Runs before endTask(), while the handle is still valid, so the completion can read the
      // task's results through it.
      task->onTaskComplete();
      layer.endTask(&task->_taskHandle);
      task->_taskHandle = -1;
      // The index is searched again because the completion may have changed the list; i may no
      // longer point at this task, or the task may already be gone.
      const int at = list->find(task);
      if (at >= 0) list->remove(at);
    }
    Core::kwObjectRelease(task);
  }
}

void LoamfastManager::handleNotification(KeyValuePairList* payload) {
  if (_notificationProcessor != nullptr) _notificationProcessor->processUserInfo(payload);
}

void LoamfastManager::handleOnlineEvent(uint32_t kind) {
  LoamfastCallbacks* callbacks = findCallbacks();
  // These kinds are handled by the manager itself and return, so they work without a callbacks
  // object. The kinds in the second switch only forward to it and are dropped when it is null.
  switch (kind) {
    case 0:
      if (isEnabled()) {
        PlatformBridge::registerForRemoteNotifications();
        _serverTimeTask = startGetServerTimeTask();
      }
      return;
    case 1:
      _serverTime = 0;
      if (_timerSinceServerTimeUpdate != nullptr) _timerSinceServerTimeUpdate->stop();
      return;
    case 3:
      if (isEnabled() && _loamfastSettings->_backgroundDownloadEnabled) {
        const char* version = _loamfastSettings->_appVersion.c_str();
        const float appVersion = version != nullptr ? std::strtof(version, nullptr) : 0.0f;
        // Starts out equal to the app's version, and a failed lookup restores that, so an unknown
        // latest version counts as equal and the download starts. With app version 1.5, a remote
        // value of 1.5 or lower starts it and 1.6 does not. Only the leading number of the text
        // counts: "1.2.3" compares as 1.2.
        float latest = appVersion;
        if (getOnlineLayer().getRemoteVariableAsFloat("Loamfast.latestResourceVersion", &latest) != 0) {
          latest = appVersion;
        }
        if (!(appVersion < latest)) getOnlineLayer().startBackgroundDownload();
      }
      return;
    case 19:
      refreshConnectionStatus();
      return;
    default:
      break;
  }
  if (callbacks == nullptr) return;
  switch (kind) {
    case 5: callbacks->backgroundContentDownloadComplete(); break;
    case 6: callbacks->backgroundContentDownloadFailed(); break;
    case 14: callbacks->facebookAuthorizationSucceeded(); break;
    case 15: callbacks->facebookAuthorizationFailed(); break;
    case 16: callbacks->facebookNeedsAuthorization(); break;
    case 20: callbacks->usernameChanged(); break;
    case 24: callbacks->sharedCredentialsAccepted(); break;
    case 25: callbacks->sharedCredentialsDenied(); break;
    case 28: callbacks->makeGoodRewardReadyToClaim(); break;
    case 31: callbacks->emergencyMessageAvailable(); break;
    case 32: callbacks->emergencyMessageInvalid(); break;
    default: break;
  }
}

void LoamfastManager::refreshConnectionStatus() {
  OnlineLayer& layer = getOnlineLayer();
  const int32_t previous = _connectionStatus;
  const int32_t now = layer.isStarted() ? layer.getUserConnectionStatus() : 0;
  // Stored before any callback runs, so code that reads the status from a callback sees the new
  // value.
  _connectionStatus = now;
  // Stands before the comparison with the previous status, so the preload is requested on each
  // refresh that finds status 4, even an unchanged one.
  if (_loamfastSettings != nullptr && _loamfastSettings->_preloadOnLoginEnabled && now == 4) {
    layer.preloadUserInterface(2);
  }
  if (now == previous) return;
  LoamfastCallbacks* callbacks = findCallbacks();
  if (callbacks == nullptr) return;
  callbacks->connectionStatusChanged();
  const bool wasAnonymous = previous == 3 || previous == 5;
  const bool wasRegistered = previous == 4 || previous == 6;
  // Only these pairs report a log-off: 3 or 5 to 2, and 4 or 6 to 1. A change from 3 to 4 skips
  // this and reports a log-on below, and a change from 4 to 0 reports just the status change.
  if ((wasAnonymous && now == 2) || (wasRegistered && now == 1)) callbacks->userLoggedOff();
  if (now >= 3 && now <= 6) {
    bool flag = false;
    if (layer.getLogonRewardFlag(&flag) != 0) flag = false;
    callbacks->userLoggedOn(flag);
  }
}

// Not a plain query: each call with the settings enabled also asks the layer to resume the login.
// The result tells whether the layer is started; the user's connection status is not consulted.
bool LoamfastManager::isLoggedIn() {
  if (!isEnabled() || !_loamfastSettings->_anonymousLogonEnabled) return false;
  OnlineLayer& layer = getOnlineLayer();
  layer.resumeLogin();
  return layer.isStarted();
}

bool LoamfastManager::getConnected() {
  OnlineLayer& layer = getOnlineLayer();
  return layer.isStarted() && layer.isUserConnectedToAllLobbies();
}

int16_t LoamfastManager::startGetServerTimeTask() {
  OnlineLayer& layer = getOnlineLayer();
  // The layer is given the address of _serverTime for the answer, so the member keeps its old
  // value until the task delivers. The timer starts with the request, not with the answer.
  const int16_t handle = layer.beginGetServerTime(kMessageLobby, &_serverTime);
  if (handle != -1) {
    layer.startTask(handle);
    if (_timerSinceServerTimeUpdate != nullptr) _timerSinceServerTimeUpdate->start();
  }
  return handle;
}

int16_t LoamfastManager::transitionAnonymousCloudStorageToLoggedInUser() {
  OnlineLayer& layer = getOnlineLayer();
  const int16_t handle = layer.beginTransitionAnonymousCloudStorage();
  if (handle != -1) layer.startTask(handle);
  return handle;
}

int16_t LoamfastManager::startGetIncomingFriendInvites() {
  OnlineLayer& layer = getOnlineLayer();
  const int16_t handle = layer.beginGetIncomingFriendInvites(kMaxFriends);
  if (handle != -1) layer.startTask(handle);
  return handle;
}

// A failed query and an empty list both give 0; the handle is the one from
// startGetIncomingFriendInvites().
uint32_t LoamfastManager::getNumIncomingFriendInvites(int16_t handle) {
  uint32_t count = 0;
  if (getOnlineLayer().getNumIncomingFriendInvites(handle, &count) != 0) return 0;
  return count;
}

// The destination must have room for kMaxFriends records, as that is the limit passed to the
// layer. The count is zeroed first and capped afterwards, so it can bound a loop over the array
// even when the status reports a failure.
int32_t LoamfastManager::getFriendsWithCurrentGame(OnlineFriendRecord* destination, uint32_t* count) {
  if (count != nullptr) *count = 0;
  if (destination == nullptr || count == nullptr) return 3;
  const bool withGames = _loamfastSettings != nullptr && _loamfastSettings->_pollFriendGamesOwned;
  const int32_t status = getOnlineLayer().getFriends(destination, kMaxFriends, count, withGames);
  if (*count > kMaxFriends) *count = kMaxFriends;
  return status;
}

int16_t LoamfastManager::beginGetMessages() {
  OnlineLayer& layer = getOnlineLayer();
  // Reset before the request, so getMessages() shows no records from an earlier fetch while the
  // new one is under way.
  _mailCount = 0;
  const int16_t handle = layer.beginGetMails(kMessageLobby, _mails, kMailCount, &_mailCount, 0, 1);
  if (handle != -1) layer.startTask(handle);
  return handle;
}

// Hands out the manager's own array, not a copy: the next beginGetMessages() reuses it and
// freeMailBuffers() empties it. The count is limited to the array's size whatever the layer wrote.
void LoamfastManager::getMessages(const OnlineMailRecord** records, uint32_t* count) const {
  if (records != nullptr) *records = _mails;
  if (count != nullptr) *count = _mailCount > static_cast<uint32_t>(kMailCount) ? kMailCount : _mailCount;
}

int16_t LoamfastManager::sendMessage(const uint64_t* recipient, const void* data, uint32_t length) {
  // A null data pointer is accepted only with length 0, which sends an empty message. A length
  // equal to the capacity still fits; one byte more returns -1 before anything is copied.
  if (_sendMail.data == nullptr || length > _sendMail.capacity || (data == nullptr && length > 0)) return -1;
  if (length > 0) std::memcpy(_sendMail.data, data, length);
  _sendMail.length = length;
  OnlineLayer& layer = getOnlineLayer();
  const int16_t handle = layer.beginSendMail(kMessageLobby, recipient, &_sendMail);
  if (handle != -1) layer.startTask(handle);
  return handle;
}

bool LoamfastManager::getContentDeploymentEnabled() const {
  if (_loamfastSettings == nullptr) return false;
  return _loamfastSettings->_useProductionServers || _loamfastSettings->_enableDevContentDeployment;
}

void lfSetRemoteNotificationToken(const uint8_t* token, size_t length) {
  // A null token makes both ends of the range null, which clears the stored token whatever the
  // length says.
  gToken.assign(token, token != nullptr ? token + length : token);
}

const std::vector<uint8_t>& lfGetRemoteNotificationToken() { return gToken; }

// ---- The installed online layer ----

namespace {
OnlineLayer gEmptyLayer;
OnlineLayer* gLayer = &gEmptyLayer;
}  // namespace

OnlineLayer& getOnlineLayer() { return *gLayer; }
// Only the pointer is stored, so the caller keeps ownership and must keep the layer alive while it
// is installed. Null brings back the built-in default, so getOnlineLayer() always has an object to
// return.
void setOnlineLayer(OnlineLayer* layer) { gLayer = layer != nullptr ? layer : &gEmptyLayer; }
