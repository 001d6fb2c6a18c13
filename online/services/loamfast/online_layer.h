#pragma once

#include <cstdint>

// What the framework's online classes ask of the online layer. The layer's
// library comes later than the framework, so the framework reaches it
// through this interface: the program (and a test that needs the real
// layer) installs the layer's adapter with setOnlineLayer before start-up.
// Without one, the empty layer stands in: it is never started and every
// call answers 1 (not started), -1 for a task handle, false or 0.
//
// Status codes are the layer's: 0 success, 1 not started, 2 wrong login
// state, 3 bad argument, 4 feature off, 5 buffer too small (the needed size
// written back), 6 no data or failure. Texts are zero-terminated, passed
// with their buffer size. Main thread only.

namespace loamfast {
struct lfInitParameters;
}

// One friend as the friend copy fills it.
struct OnlineFriendRecord {
  char userName[64] = {};
  char displayName[64] = {};
  uint64_t userId = 0;
  uint64_t gamesOwned = 0;
  uint32_t lastOnlineTime = 0;
  uint16_t lastGamePlayed = 0;
  uint8_t groupId = 0;
  uint8_t onlineFlags = 0;  // bit 0: online
};

// One mail of the mail request and the send request (the mails sequence's
// layout: sender, recipients, type words and a data buffer the owner keeps).
struct OnlineMailRecord {
  uint64_t senderId = 0;
  uint64_t recipientId = 0;
  uint32_t timestamp = 0;
  uint32_t mailId = 0;
  uint32_t length = 0;    // bytes of data in use
  uint32_t capacity = 0;  // bytes of the data buffer
  uint8_t* data = nullptr;
};

// A make-good reward as the layer reports it.
struct OnlineMakeGoodReward {
  int32_t type = 0;
  int32_t value = 0;
  uint32_t timestamp = 0;
};

// The account web screens' parameters (the layer's defaults: -1, -1, -1,
// -1, flags 8, no close callback).
using OnlineUserInterfaceCloseCallback = void (*)(int32_t reason);
struct OnlineUserInterfaceParameters {
  int32_t values[4] = {-1, -1, -1, -1};
  uint32_t flags = 8;  // the allowed orientations
  OnlineUserInterfaceCloseCallback closeCallback = nullptr;
};

// A key and a value for the analytics calls.
struct OnlineTextPair {
  const char* key;
  const char* value;
};

// A cloud-storage file's state as the layer reports it.
struct OnlineCloudFileInfo {
  static constexpr uint32_t kMetadataBytes = 120;
  uint32_t lastPushedTimestamp = 0;
  uint32_t cloudLastPushedTimestamp = 0;
  int32_t conflictStatus = 0;
  char lastPushedDeviceName[64] = {};
  uint32_t localMetadataSize = 0;
  uint8_t localMetadata[kMetadataBytes] = {};
  uint32_t cloudMetadataSize = 0;
  uint8_t cloudMetadata[kMetadataBytes] = {};
};

// The Facebook records: texts in field order (the layer's defaults, or the
// script object's texts).
struct OnlineFacebookAction {
  const char* texts[3] = {"", "", ""};
};
struct OnlineFacebookPost {
  const char* texts[7] = {"", "", "", "", "", "", ""};
};

// The event callback the manager registers: the application event kind.
using OnlineEventCallback = void (*)(uint32_t kind, void* userData);

class OnlineLayer {
 public:
  virtual ~OnlineLayer() = default;

  // ---- The layer ----
  virtual int32_t getDefaultInitParameters(loamfast::lfInitParameters* /*parameters*/) { return 0; }
  virtual int32_t initialize(const loamfast::lfInitParameters* /*parameters*/) { return 1; }
  virtual int32_t update() { return 1; }
  virtual int32_t shutdown() { return 1; }
  virtual bool isStarted() { return false; }
  virtual void setLogLevel(int32_t /*threshold*/) {}
  virtual int32_t setEventCallback(OnlineEventCallback /*callback*/, void* /*userData*/) { return 1; }
  // The additional built-in lobby of the shared content usage system.
  virtual int32_t registerAdditionalLobby() { return 1; }
  virtual int32_t setCloudStorageSettings(int32_t /*maxFileCount*/, uint32_t /*reserved*/, uint32_t /*flags*/) {
    return 1;
  }
  virtual int32_t setFacebookAppRequest(const char* /*title*/, const char* /*message*/) { return 1; }

  // ---- Login and player ----
  virtual int32_t resumeLogin() { return 1; }
  virtual int32_t reconnect() { return 1; }
  virtual int32_t logOn(const char* /*userName*/, const char* /*password*/) { return 1; }
  virtual int32_t logOff() { return 1; }
  virtual int32_t getUsername(char* buffer, uint32_t size) {
    if (buffer != nullptr && size > 0) buffer[0] = '\0';
    return 1;
  }
  virtual uint64_t getUserId() { return 0; }
  virtual uint64_t getAnonymousUserId() { return 0; }
  virtual int32_t checkSharedCredentials() { return 1; }
  // The active user's connection status (0 before the start).
  virtual int32_t getUserConnectionStatus() { return 0; }
  // The active user is connected to every configured lobby.
  virtual bool isUserConnectedToAllLobbies() { return false; }
  // The logon-reward module's flag for the user.
  virtual int32_t getLogonRewardFlag(bool* flag) {
    if (flag != nullptr) *flag = false;
    return 1;
  }
  virtual int32_t preloadUserInterface(int32_t /*screen*/) { return 1; }
  virtual int32_t displayUserInterface(int32_t /*screen*/, const OnlineUserInterfaceParameters* /*parameters*/) {
    return 1;
  }

  // ---- Tasks (16-bit handles, -1 for none) ----
  virtual int32_t startTask(int16_t /*handle*/) { return 1; }
  // On 0 the handle becomes -1.
  virtual int32_t endTask(int16_t* /*handle*/) { return 1; }
  virtual int32_t getTaskStatus(int16_t /*handle*/, int32_t* /*status*/) { return 1; }
  virtual int32_t getTaskErrorCode(int16_t /*handle*/, int32_t* /*code*/) { return 1; }
  virtual bool isTaskComplete(int16_t /*handle*/) { return false; }
  // Requests that answer their task handle (-1: none made).
  virtual int16_t beginGetServerTime(int32_t /*lobbyIndex*/, uint32_t* /*serverTime*/) { return -1; }
  virtual int16_t beginTransitionAnonymousCloudStorage() { return -1; }
  virtual int16_t beginGetIncomingFriendInvites(uint32_t /*maximum*/) { return -1; }
  virtual int32_t getNumIncomingFriendInvites(int16_t /*handle*/, uint32_t* /*count*/) { return 1; }
  virtual int16_t beginGetMails(int32_t /*lobbyIndex*/, OnlineMailRecord* /*records*/, uint32_t /*maximum*/,
                                uint32_t* /*count*/, uint32_t /*start*/, uint32_t /*flags*/) {
    return -1;
  }
  virtual int16_t beginSendMail(int32_t /*lobbyIndex*/, const uint64_t* /*recipient*/,
                                const OnlineMailRecord* /*mail*/) {
    return -1;
  }
  virtual int16_t startBackgroundDownload() { return -1; }

  // ---- Friends ----
  // Copies at most maximum friends; *count receives how many.
  virtual int32_t getFriends(OnlineFriendRecord* /*records*/, uint32_t /*maximum*/, uint32_t* count,
                             bool /*withGamesOwned*/) {
    if (count != nullptr) *count = 0;
    return 1;
  }

  // ---- Remote and user-cache variables ----
  virtual int32_t getRemoteVariableAsInt(const char* /*key*/, int32_t* /*value*/) { return 1; }
  virtual int32_t getRemoteVariableAsFloat(const char* /*key*/, float* /*value*/) { return 1; }
  virtual int32_t getRemoteVariableAsString(const char* /*key*/, char* /*buffer*/, uint32_t* /*size*/) { return 1; }
  virtual int32_t getUserCacheVariableAsInt(const char* /*key*/, int32_t* /*value*/) { return 1; }
  virtual int32_t getUserCacheVariableAsFloat(const char* /*key*/, float* /*value*/) { return 1; }
  virtual int32_t getUserCacheVariableAsString(const char* /*key*/, char* /*buffer*/, uint32_t* /*size*/) {
    return 1;
  }
  virtual int32_t setUserCacheVariableAsInt(const char* /*key*/, int32_t /*value*/) { return 1; }
  virtual int32_t setUserCacheVariableAsFloat(const char* /*key*/, float /*value*/) { return 1; }
  virtual int32_t setUserCacheVariableAsString(const char* /*key*/, const char* /*value*/) { return 1; }

  // ---- Cloud storage ----
  virtual int32_t getCloudStorageConnectionStatus() { return 0; }
  virtual int32_t getCloudStorageFileInfo(const char* /*fileName*/, OnlineCloudFileInfo* /*info*/) { return 1; }
  virtual int16_t beginCopyFromOthersCloudStorage(uint64_t /*userId*/, const char* /*from*/, const char* /*to*/) {
    return -1;
  }
  virtual int16_t beginGetFriendMetadata(uint64_t /*friendId*/, const char* /*fileName*/, uint8_t* /*bytes*/,
                                         uint32_t /*capacity*/) {
    return -1;
  }
  // A save slot pushed or pulled (handles not yet started; the bytes stay
  // the caller's until the task ended).
  virtual int16_t beginCloudStoragePush(const char* /*fileName*/, const uint8_t* /*data*/, uint32_t /*size*/,
                                        const char* /*metadata*/, uint32_t /*metadataSize*/) {
    return -1;
  }
  virtual int16_t beginCloudStoragePull(const char* /*fileName*/, uint8_t* /*buffer*/, uint32_t /*size*/,
                                        char* /*metadata*/, uint32_t /*metadataSize*/, uint32_t /*flags*/) {
    return -1;
  }
  // The size of a slot's file as the cloud storage reports it.
  virtual int32_t getCloudStorageFileSize(const char* /*fileName*/, uint32_t* /*size*/) { return 1; }

  // ---- Content deployment and cross promotion ----
  virtual int32_t contentGetFailedManifestName(char* /*buffer*/, uint32_t* /*size*/) { return 1; }
  virtual int32_t contentClearFailedManifestName() { return 1; }
  virtual int32_t contentUnmarkActiveManifestForDeleteOnActivate() { return 1; }
  virtual bool contentIsUpdatePending() { return false; }
  virtual int32_t retryFailedContent() { return 1; }
  virtual bool isApplicationInstalled(int32_t /*application*/) { return false; }
  virtual int32_t getCrossPromotionUrl(int32_t /*a*/, int32_t /*b*/, char* /*buffer*/, uint32_t* /*size*/) {
    return 1;
  }

  // ---- Facebook ----
  virtual int32_t enableFacebook(bool /*on*/) { return 1; }
  virtual int32_t facebookAppBecameActive() { return 1; }
  virtual int32_t getDefaultFacebookActionParameters(OnlineFacebookAction* /*action*/) { return 1; }
  virtual int32_t facebookPostAction(const OnlineFacebookAction* /*action*/) { return 1; }
  virtual int32_t getDefaultFacebookPostParameters(OnlineFacebookPost* /*post*/) { return 1; }
  virtual int32_t facebookPostToWall(const OnlineFacebookPost* /*post*/) { return 1; }

  // ---- Rewards, operator messages, analytics ----
  virtual int32_t getMakeGoodReward(OnlineMakeGoodReward* /*reward*/) { return 1; }
  virtual int32_t clearMakeGoodReward() { return 1; }
  // 5 when the message does not fit: the buffer then holds it cut to size.
  virtual int32_t getEmergencyMessage(const char* /*language*/, char* buffer, uint32_t size) {
    if (buffer != nullptr && size > 0) buffer[0] = '\0';
    return 1;
  }
  virtual int32_t analyticsLogEvent(const char* /*name*/, const OnlineTextPair* /*pairs*/, uint32_t /*count*/,
                                    int32_t /*timed*/) {
    return 1;
  }
  virtual int32_t analyticsSetCustomUserInformation(const OnlineTextPair* /*pairs*/, uint32_t /*count*/) {
    return 1;
  }
  virtual int32_t analyticsLogVirtualPurchase(const char* /*item*/, int32_t /*cost*/, int32_t /*zero1*/,
                                              int32_t /*quantity*/, int32_t /*zero2*/, const char* /*currency*/,
                                              const OnlineTextPair* /*pairs*/, uint32_t /*count*/) {
    return 1;
  }
  virtual int32_t analyticsLogRealPurchase(int32_t /*cost*/, int32_t /*zero1*/, const char* /*item*/,
                                           const char* /*store*/, int32_t /*quantity*/, int32_t /*zero2*/,
                                           const char* /*currency*/, const OnlineTextPair* /*pairs*/,
                                           uint32_t /*count*/) {
    return 1;
  }
  virtual int32_t analyticsLogRealPurchaseFloat(float /*cost*/, const char* /*item*/, const char* /*store*/,
                                                int32_t /*quantity*/, int32_t /*zero*/, const char* /*currency*/,
                                                const OnlineTextPair* /*pairs*/, uint32_t /*count*/) {
    return 1;
  }
  virtual int32_t analyticsLogVirtualCurrencyAwarded(int32_t /*amount*/, int32_t /*zero*/, const char* /*currency*/,
                                                     const OnlineTextPair* /*pairs*/, uint32_t /*count*/) {
    return 1;
  }
  virtual int32_t analyticsLogEmberlinEvent(const char* /*name*/, const OnlineTextPair* /*pairs*/,
                                            uint32_t /*count*/) {
    return 1;
  }
};

// The installed layer (the empty layer when none is installed). The layer
// is not owned: it outlives its use.
OnlineLayer& getOnlineLayer();
void setOnlineLayer(OnlineLayer* layer);
