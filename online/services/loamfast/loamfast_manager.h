#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/object/containers/singleton.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/platform/stat_handle_meta_field.h"
#include "core/runtime/platform/timer.h"
#include "framework/callbacks/script_messages.h"
#include "online/services/loamfast/loamfast_settings.h"
#include "online/services/loamfast/loamfast_tasks.h"
#include "online/services/loamfast/online_layer.h"

class KeyValuePairList;
class LoamfastCallbacks;

// The framework's side of the online layer: it loads the online settings,
// starts the layer through the installed online layer (online_layer.h),
// paces its update, polls the framework-side online tasks, turns the
// layer's events into calls of the scripts' online callbacks and hands
// notifications to the notification processor. The layer runs only when
// the settings' _enableLoamfast was set at initialisation. Main thread
// only; the memory hooks it hands the layer serve any thread.

#define KW_FIELDS_LoamfastManager(F)                                                                        \
  F(_loamfastSettings, Core::kwObjectRefMetaField, Core::kwRefersTo<LoamfastSettings>())                    \
  F(_loamfastUpdateStat, Core::kwStatHandleMetaField)                                                       \
  F(_timeElapsedSinceLastUpdate, Core::kwFloatMetaField)                                                    \
  F(_notificationProcessor, Core::kwObjectRefMetaField, Core::kwRefersTo<NotificationProcessor>())          \
  F(_taskManager, Core::kwObjectRefMetaField, Core::kwRefersTo<LoamfastTaskManager>())                      \
  F(_serverTime, Core::kwUnsignedIntMetaField)                                                              \
  F(_timerSinceServerTimeUpdate, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwTimer>(),             \
    Core::kwConstruct(), Core::kwReconstruct())

class LoamfastManager : public Core::kwTSingleton<LoamfastManager> {
  KW_CLASS_VIA(LoamfastManager, Core::kwSingleton, Core::kwTSingleton<LoamfastManager>, KW_FIELDS_LoamfastManager)
 public:
  static constexpr const char* kSettingsPath = "project:/game_loamfast_settings.kwz";
  static constexpr int kMailCount = 25;
  static constexpr uint32_t kMailBytes = 256;
  static constexpr uint32_t kMaxFriends = 100;
  static constexpr int32_t kMessageLobby = 2;  // the lobby of mails and the server time

  explicit LoamfastManager(Core::kwMemoryPool* pool = nullptr) : kwTSingleton(pool) {}
  void userRelease() override;

  // Loads "project:/game_loamfast_settings.kwz" (else default settings),
  // then initializeWith them.
  virtual void initialize();
  // Takes the settings (counted), applies them and starts the layer when
  // they enable it; gives the mail records their buffers and a new task
  // manager.
  void initializeWith(LoamfastSettings* settings);
  // A program's edit of the loaded settings before they are applied (for
  // example a run option that switches the layer on and points it at other
  // servers); null: none. Kept for the process.
  using SettingsEdit = void (*)(LoamfastSettings* settings);
  static void setSettingsEdit(SettingsEdit edit) { sSettingsEdit = edit; }
  virtual void update(float frameTime);
  virtual void deinitialize();
  // Hands the payload to the notification processor, when one is set.
  virtual void handleNotification(KeyValuePairList* payload);

  // Fills the settings' start-up record when they are dirty.
  void applySettings(LoamfastSettings* settings);
  void pollTasks();
  void handleOnlineEvent(uint32_t kind);
  void refreshConnectionStatus();
  // Appends a framework-side task (counted) to the polled list.
  void addTask(LoamfastTask* task);

  bool isLoggedIn();
  bool getConnected();
  int32_t getUserConnectionStatus() const { return _connectionStatus; }
  int16_t startGetServerTimeTask();
  uint32_t getServerTime() const { return _serverTime; }
  int16_t transitionAnonymousCloudStorageToLoggedInUser();
  int16_t startGetIncomingFriendInvites();
  uint32_t getNumIncomingFriendInvites(int16_t handle);
  // 0 on success (the count written), else the layer's status.
  int32_t getFriendsWithCurrentGame(OnlineFriendRecord* destination, uint32_t* count);
  int16_t beginGetMessages();
  void getMessages(const OnlineMailRecord** records, uint32_t* count) const;
  // -1 (nothing sent) when the data does not fit the 256-byte send buffer.
  int16_t sendMessage(const uint64_t* recipient, const void* data, uint32_t length);
  bool getContentDeploymentEnabled() const;

  // Inactive in this system: no task (-1), the feature switched off (4).
  int16_t requestInventoryList(int32_t, int32_t) { return -1; }
  int16_t setInventoryList(const void*, uint32_t) { return -1; }
  int16_t requestCurrencyBalances(int32_t) { return -1; }
  int16_t setBalances(const void*, uint32_t) { return -1; }
  int32_t getCurrencyBalancesFromTask(int16_t, void*, uint32_t*) { return 4; }
  int16_t setPlayerPublicProfile(const void*) { return -1; }

  // The callbacks object of the loaded project, else null.
  static LoamfastCallbacks* findCallbacks();
  bool isEnabled() const { return _loamfastSettings != nullptr && _loamfastSettings->_enableLoamfast; }

  // In memory the server time and its timer come first.
  uint32_t _serverTime = 0;
  Core::kwTimer* _timerSinceServerTimeUpdate = nullptr;  // constructed
  LoamfastSettings* _loamfastSettings = nullptr;
  int32_t _loamfastUpdateStat = 0;
  float _timeElapsedSinceLastUpdate = 0.0f;
  NotificationProcessor* _notificationProcessor = nullptr;
  LoamfastTaskManager* _taskManager = nullptr;

  // Not reflected.
  int32_t _connectionStatus = 0;
  OnlineMailRecord _mails[kMailCount] = {};
  uint32_t _mailCount = 0;
  OnlineMailRecord _sendMail = {};
  int16_t _serverTimeTask = -1;
  Core::kwMemoryPool* _mailPool = nullptr;  // where the mail buffers came from

 private:
  inline static SettingsEdit sSettingsEdit = nullptr;
  void allocateMailBuffers();
  void freeMailBuffers();
};

// The device token for remote notifications.
void lfSetRemoteNotificationToken(const uint8_t* token, size_t length);
const std::vector<uint8_t>& lfGetRemoteNotificationToken();
