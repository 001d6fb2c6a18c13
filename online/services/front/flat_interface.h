#pragma once

#include <cstdint>

#include "online/content/local_notification.h"
#include "online/services/front/front.h"
#include "online/services/network/event_proxy.h"
#include "online/services/network/lsg_service.h"
#include "online/services/network/player_monitor.h"
#include "online/services/platform/lf_device.h"
#include "online/services/tasks/network_task.h"

namespace loamfast {

struct lfCloudFileInfo;
struct lfCloudStorageSettings;
struct lfFacebookAction;
struct lfFacebookPost;
struct lfFriendRecord;
struct lfMailRecord;
struct lfMakeGoodReward;
struct lfManifestEntry;
struct lfContentManifestFile;

// The status codes of the flat calls.
enum : int32_t {
  LF_OK = 0,
  LF_NOT_STARTED = 1,
  LF_WRONG_LOGIN_STATE = 2,
  LF_BAD_ARGUMENT = 3,
  LF_FEATURE_OFF = 4,
  LF_BUFFER_TOO_SMALL = 5,
  LF_NO_DATA = 6,
  LF_ALREADY_RUNNING = 7,
};

// The account web screens.
enum lfUserInterfaceScreen : int32_t {
  LF_UI_CLOSED = 0,
  LF_LOG_ON_UI = 1,
  LF_FRIENDS_UI = 2,
  LF_ADD_FRIENDS_UI = 3,
  LF_GAMES_LIST_UI = 4,
  LF_CUSTOMER_SERVICE_UI = 5,
  LF_UI_FACEBOOK_REAUTH = 6,
  LF_UI_ADVERTISEMENT = 7,
  LF_EMBERLIN_REGISTER_UI = 8,
  LF_FACEBOOK_REGISTER_UI = 9,
  LF_TERMS_OF_SERVICE_UI = 10,
  LF_VANTREL_AUTH_UI = 11,
  LF_UI_MAX = 12,
};

using lfUserInterfaceCloseCallback = void (*)(int32_t reasonForClose);

// How a web screen is laid out: -1 layout values take the defaults.
struct lfUserInterfaceParameters {
  int32_t layout[4] = {-1, -1, -1, -1};
  int32_t orientationFlags = 8;
  lfUserInterfaceCloseCallback closeCallback = nullptr;
};

// The plain functions through which the framework, the script natives and
// the content modules use the online layer. Each checks that the layer is
// started (else 1), its arguments (3) and the login state (2), then
// forwards. Only player 0 is meant. Main thread only.
// Operations that talk to a server create a task, register it in the
// context's handle table and answer its handle (-1: none); the caller
// starts, polls and ends it through the task calls. No call logs or shows
// anything.

// Layer and events.
int32_t lfSetEventCallback(lfApplicationEventCallback callback, void* userData);
void lfSetLogLevel(int32_t threshold);  // allowed before the start
int32_t lfGetEnvironment(uint32_t* out);
// lfIsApplicationInstalled (allowed before the start) is the device
// probe's (lf_device.h).

// Login and player.
int32_t lfResumeLogin();
int32_t lfReconnect();
int32_t lfLogOn(const char* userName, const char* password);
int32_t lfLogOff();
uint64_t lfGetUserId();
bool lfIsFullyConnected();
// 5 when size is below 64; the name cut to size (terminated), or an
// all-zero buffer without one.
int32_t lfGetUsername(char* buffer, uint32_t size);
lfUserConnectionStatus lfGetUserConnectionStatus();
uint64_t lfGetAnonymousUserId();
bool lfIsAnonymous();
// The shared credentials of the publisher's applications offered: the
// website interaction's result.
int32_t lfCheckSharedCredentials();
// An extra lobby the player joins (null: none).
int32_t lfRegisterLsgData(const lfLSGDataRegistration::Record* record);

// Account web screens.
lfUserInterfaceParameters* lfGetDefaultUserInterfaceParameters(lfUserInterfaceParameters* parameters);
int32_t lfPreloadUserInterface(int32_t screen);
int32_t lfDisplayUserInterface(int32_t screen, const lfUserInterfaceParameters* parameters);

// Tasks.
int32_t lfStartTask(int16_t handle);
// On 0 the handle becomes -1.
int32_t lfEndTask(int16_t* handle);
int32_t lfGetTaskStatus(int16_t handle, lfTaskStatus* status);
int32_t lfGetTaskErrorCode(int16_t handle, int32_t* code);
bool lfIsTaskComplete(int16_t handle);
// The server's time (seconds) written to *out once the task succeeded;
// asked on the connection of the lobby tier (0 primary, 1 franchise, 2
// title).
int16_t lfBeginGetServerTime(uint32_t tier, uint32_t* out);
// Registers a lobby task of the user on the tier's connection: its handle,
// or -1 (not started, no task, user 0, no connection); a task that was not
// registered stays the caller's to release.
int16_t addUserLsgTask(uint32_t tier, uint64_t userId, lfNetworkTask* task, lfTaskCallback completion);

// Cloud storage (feature CLOUD_STORAGE).
int32_t lfInitializeCloudStorage(const lfCloudStorageSettings* settings);
int32_t lfGetCloudStorageConnectionStatus();
int32_t lfGetCloudStorageFileInfo(const char* fileName, lfCloudFileInfo* info);
int16_t lfBeginCloudStoragePush(const char* fileName, const uint8_t* data, uint32_t size, const char* metadata,
                                uint32_t metadataSize, uint32_t flags);
int16_t lfBeginCloudStoragePull(const char* fileName, uint8_t* buffer, uint32_t size, char* metadataBuffer,
                                uint32_t metadataSize, uint32_t flags);
int16_t lfBeginCopyFromOthersCloudStorage(uint64_t userId, const char* sourceName, const char* targetName);
int16_t lfBeginGetFriendMetadata(void* record, lfCloudFileInfo* info, const char* fileName, uint32_t size,
                                 uint64_t friendUserId);
int16_t lfTransitionAnonymousCloudStorage();

// Content deployment (feature CONTENT_DEPLOYMENT).
// The file query's filters: a null text or a 0 number matches every file.
struct lfContentQuery {
  uint32_t words[3] = {};  // not read
  const char* contentGroup = nullptr;
  const char* fileId = nullptr;
  uint32_t downloadPolicy = 0;
  uint32_t downloadStatus = 0;
};
int32_t lfStartBackgroundDownload();
int32_t lfContentActivatePendingUpdate();
bool lfContentIsUpdatePending();
int32_t lfContentQueryFiles(uint64_t userId, const lfContentQuery* query, lfContentManifestFile* entries, uint32_t maximum,
                            uint32_t firstIndex, uint32_t* count);
void lfGetDefaultContentQuery(lfContentQuery* query);
int32_t lfContentMarkActiveManifestForDeleteOnActivate();
int32_t lfContentUnmarkActiveManifestForDeleteOnActivate();
int32_t lfContentGetFailedManifestName(char* buffer, uint32_t* size);
int32_t lfContentClearFailedManifestName();
int32_t lfRetryFailedContent();

// Emergency message.
int32_t lfGetEmergencyMessage(const char* language, char* buffer, uint32_t* size);

// Facebook: the posts need the player's own switch (USER integer
// "LF_FACEBOOK_ENABLED") readable and not 0, else 4.
void lfGetDefaultFacebookPostParameters(lfFacebookPost* post);
void lfGetDefaultFacebookActionParameters(lfFacebookAction* action);
int32_t lfFacebookPostToWall(const lfFacebookPost* post);
int32_t lfFacebookPostAction(const lfFacebookAction* action);
int32_t lfIsFacebookEnabled(bool* out);
int32_t lfFacebookAppBecameActive();
int32_t lfEnableFacebook(bool enabled);
int32_t lfSetFacebookAppRequestText(const char* title, const char* message);

// Friends (feature FRIENDS_LIST; a registered player 0).
int16_t lfBeginRemoveFriend(uint64_t friendUserId, bool flag);
int16_t lfBeginSendFriendInvite(const char* message, uint64_t friendUserId);
int32_t lfUpdateFriendCache();
int32_t lfGetFriends(uint32_t firstIndex, uint32_t maximum, lfFriendRecord* buffer, uint32_t* count);
int16_t lfBeginGetIncomingFriendInvites(void* results, uint32_t firstIndex, uint32_t maximum);
int32_t lfGetNumIncomingFriendInvites(int16_t handle, uint32_t filter, uint32_t* count);
int32_t lfGetFriendsWithCurrentGame(lfFriendRecord* buffer, uint32_t maximum, uint32_t* count);

// Mail and rewards.
int16_t lfBeginGetMessages(uint32_t type, lfMailRecord* records, uint32_t* count, uint32_t maximum, int32_t first,
                           int32_t second);
int16_t lfSendMessage(uint32_t type, const uint64_t* recipients, const void* data, uint32_t length);
int32_t lfGetMakeGoodReward(lfMakeGoodReward* out);
int32_t lfClearMakeGoodReward();
int32_t lfGetLogonReward(bool* out);
// Whether the first-log-on reward was due at this log-on: 0 with the flag,
// 2 before the log-on reward step has read it, 1 when not started.
int32_t lfGetFirstLogOnState(bool* out);
// Store variables: the remote variables read, the user cache read and
// written (the store's results; 3 for a null key, value or out).
int32_t lfGetRemoteVariableAsString(const char* key, char* buffer, uint32_t* size);
int32_t lfGetRemoteVariableAsInt(const char* key, int32_t* out);
int32_t lfGetRemoteVariableAsFloat(const char* key, float* out);
int32_t lfSetUserCacheVariableAsString(const char* key, const char* value);
int32_t lfSetUserCacheVariableAsInt(const char* key, int32_t value);
int32_t lfSetUserCacheVariableAsFloat(const char* key, float value);
int32_t lfGetUserCacheVariableAsString(const char* key, char* buffer, uint32_t* size);
int32_t lfGetUserCacheVariableAsInt(const char* key, int32_t* out);
int32_t lfGetUserCacheVariableAsFloat(const char* key, float* out);

// Local notifications: the record zeroed, then the notifications module's
// defaults (the date now) when it exists.
void lfGetDefaultLocalNotification(lfLocalNotificationSettings* record);
// 0 after scheduling, and 0 without it before the start, without the
// module or with local notifications off; 1 for a null record.
int32_t lfScheduleLocalNotification(const lfLocalNotificationSettings* record, const char* const* pairs,
                                    int32_t pairCount);
// Started, with the module and local notifications on.
bool lfIsLocalNotificationOn();
// 2 without a user id; 6 without a connection to the title lobby; else the
// device-token task is queued on it and 0.
int32_t lfRegisterDeviceToken(const uint8_t* token, uint32_t length);

}  // namespace loamfast
