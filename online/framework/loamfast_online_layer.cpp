/*
 * Connects the framework to the online services library: one adapter object turns the framework's
 * virtual calls into flat lf calls, and a second object feeds downloaded content to the device
 * system. install() registers both, and they live as function statics. Most calls only convert
 * arguments and pass the result on, but a mail request keeps state between calls: beginGetMails()
 * starts it, isTaskComplete() or endTask() copies its results to the caller, and endTask() frees
 * the slot for the next one. Start, update and shutdown also drive EngineReports, so collected log
 * messages come out at those steps.
 */
#include "online/framework/loamfast_online_layer.h"

#include "online/framework/engine_reports.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "online/content/analytics.h"
#include "core/runtime/text/report.h"
#include "online/framework/engine_reports.h"
#include "framework/app/device_system.h"
#include "online/content/cloud_storage_manager.h"
#include "online/content/deployment_manager.h"
#include "online/content/social.h"
#include "online/sdk/nhContainers/nh_string.h"
#include "online/services/front/flat_interface.h"
#include "online/services/front/front.h"
#include "online/services/front/init_parameters.h"
#include "online/services/config/online_config.h"
#include "online/services/loamfast/loamfast_manager.h"
#include "online/services/loamfast/online_layer.h"
#include "online/services/platform/lf_device.h"
#include "online/services/tasks/lobby_tasks.h"

namespace {

using namespace loamfast;

// A 64-bit amount of the calls' two 32-bit words (low, high).
uint64_t wide(int32_t low, int32_t high) { return uint64_t(uint32_t(low)) | (uint64_t(uint32_t(high)) << 32); }

// Lets a null text go where a C string is read, such as the %s in copyText().
const char* orEmpty(const char* text) { return text != nullptr ? text : ""; }

// Copies a text into a fixed buffer, cut to fit and terminated.
void copyText(char* destination, size_t size, const char* text) {
  // With a size of 0 there is no room even for the terminator, so nothing is written.
  if (destination == nullptr || size == 0) return;
  std::snprintf(destination, size, "%s", orEmpty(text));
}

// The analytics calls' pairs, {key, value} per pair, for as long as the call
// lasts (null texts become empty ones).
class Pairs {
 public:
  // Only pointers are stored, and the texts stay the caller's, so a Pairs object must not outlive
  // the arguments it was built from.
  Pairs(const OnlineTextPair* pairs, uint32_t count) {
    // A null array counts as no pairs whatever count says, so get() returning null and count()
    // returning 0 always go together.
    _count = pairs != nullptr ? count : 0;
    if (_count == 0) return;
    // One block of _count rows with two pointers each: three pairs take six pointers, row i
    // holding the key at 0 and the value at 1.
    _texts.reset(new const char* [_count][2]);
    for (uint32_t i = 0; i < _count; ++i) {
      _texts[i][0] = orEmpty(pairs[i].key);
      _texts[i][1] = orEmpty(pairs[i].value);
    }
  }
  lfAnalyticsPairs get() const { return _texts.get(); }
  uint32_t count() const { return _count; }

 private:
  std::unique_ptr<const char* [][2]> _texts;
  uint32_t _count = 0;
};

// The framework's online layer on the flat interface: each call forwards to
// its flat call, converting the framework's records to the layer's and
// back. A mail request fills the adapter's own records, which are copied
// into the caller's once its task is seen complete.
class Adapter : public OnlineLayer {
 public:
  // ---- The layer ----
  int32_t getDefaultInitParameters(lfInitParameters* parameters) override {
    return lfGetDefaultInitParameters(parameters);
  }
  // The layer's and the SDK's warnings and errors reach the engine's
  // report handler from the start of the layer to its end.
  int32_t initialize(const lfInitParameters* parameters) override {
    // Installed before lfInitialize() so that messages logged during the start are collected too.
    LoamfastOnline::EngineReports::instance().install();
    const int32_t result = lfInitialize(parameters);
    // Reported whatever the result is, so the messages of a failed start come out at once instead
    // of waiting for an update.
    LoamfastOnline::EngineReports::instance().report();
    return result;
  }
  int32_t update() override {
    const int32_t result = lfUpdate();
    LoamfastOnline::EngineReports::instance().report();
    return result;
  }
  int32_t shutdown() override {
    // Forgets a pending mail request: no later poll can then write into the caller's records, and
    // beginGetMails() accepts a request again after a restart.
    _mailTask = -1;
    const int32_t result = lfShutdown();
    // Comes after lfShutdown() so that what the shutdown itself logs is still collected; remove()
    // then reports it.
    LoamfastOnline::EngineReports::instance().remove();
    return result;
  }
  bool isStarted() override { return lfIsStarted(); }
  void setLogLevel(int32_t threshold) override { lfSetLogLevel(threshold); }
  int32_t setEventCallback(OnlineEventCallback callback, void* userData) override {
    // Both members are set before the registration, so an event that arrives at once already finds
    // its callback.
    _callback = callback;
    _userData = userData;
    // The layer is given forward() and this adapter, not the caller's pair. A null callback
    // registers null, which leaves forward() out altogether.
    return lfSetEventCallback(callback != nullptr ? &forward : nullptr, this);
  }
  // The built-in lobby of the shared content usage system.
  int32_t registerAdditionalLobby() override { return lfRegisterLsgData(nullptr); }
  int32_t setCloudStorageSettings(int32_t maxFileCount, uint32_t /*reserved*/, uint32_t flags) override {
    lfCloudStorageSettings settings;
    // A negative count becomes 0; converted directly, -1 would ask for 4294967295 files.
    settings.fileCount = maxFileCount > 0 ? static_cast<uint32_t>(maxFileCount) : 0u;
    settings.flags = flags;
    return lfInitializeCloudStorage(&settings);
  }
  int32_t setFacebookAppRequest(const char* title, const char* message) override {
    return lfSetFacebookAppRequestText(title, message);
  }

  // ---- Login and player ----
  int32_t resumeLogin() override { return lfResumeLogin(); }
  int32_t reconnect() override { return lfReconnect(); }
  int32_t logOn(const char* userName, const char* password) override { return lfLogOn(userName, password); }
  int32_t logOff() override { return lfLogOff(); }
  int32_t getUsername(char* buffer, uint32_t size) override { return lfGetUsername(buffer, size); }
  uint64_t getUserId() override { return lfGetUserId(); }
  uint64_t getAnonymousUserId() override { return lfGetAnonymousUserId(); }
  int32_t checkSharedCredentials() override { return lfCheckSharedCredentials(); }
  // Before the start the answer is 0 and the flat call is not made.
  int32_t getUserConnectionStatus() override { return lfIsStarted() ? lfGetUserConnectionStatus() : 0; }
  bool isUserConnectedToAllLobbies() override { return lfIsFullyConnected(); }
  int32_t getLogonRewardFlag(bool* flag) override {
    // Cleared first, so the caller reads false when the call below fails without writing the flag.
    if (flag != nullptr) *flag = false;
    return lfGetLogonReward(flag);
  }
  int32_t preloadUserInterface(int32_t screen) override { return lfPreloadUserInterface(screen); }
  int32_t displayUserInterface(int32_t screen, const OnlineUserInterfaceParameters* parameters) override {
    if (parameters == nullptr) return lfDisplayUserInterface(screen, nullptr);
    lfUserInterfaceParameters record;
    // The defaults go in first, so a field that is not overwritten below keeps a defined value.
    lfGetDefaultUserInterfaceParameters(&record);
    // The length comes from the source alone, so layout must have at least as many elements as
    // values.
    std::copy(std::begin(parameters->values), std::end(parameters->values), std::begin(record.layout));
    record.orientationFlags = static_cast<int32_t>(parameters->flags);
    record.closeCallback = parameters->closeCallback;
    return lfDisplayUserInterface(screen, &record);
  }

  // ---- Tasks ----
  int32_t startTask(int16_t handle) override { return lfStartTask(handle); }
  int32_t endTask(int16_t* handle) override {
    // The mail results must be copied before lfEndTask() ends the task. A request ended before
    // completion copies nothing, and the caller's count keeps the 0 that beginGetMails() wrote.
    // The test against -1 stops an empty handle from matching an empty slot.
    if (handle != nullptr && *handle == _mailTask && *handle != -1) {
      if (lfIsTaskComplete(*handle)) copyMailsBack();
      _mailTask = -1;
    }
    return lfEndTask(handle);
  }
  int32_t getTaskStatus(int16_t handle, int32_t* status) override {
    lfTaskStatus value{};
    const int32_t result = lfGetTaskStatus(handle, &value);
    // The caller's status is written only on success, so after an error it still holds its earlier
    // value.
    if (result == 0 && status != nullptr) *status = static_cast<int32_t>(value);
    return result;
  }
  int32_t getTaskErrorCode(int16_t handle, int32_t* code) override { return lfGetTaskErrorCode(handle, code); }
  bool isTaskComplete(int16_t handle) override {
    const bool complete = lfIsTaskComplete(handle);
    // This poll is what delivers the mails; getTaskStatus() does not copy them. Polling again is
    // harmless, because copyMailsBack() clears its targets after the first copy.
    if (complete && handle != -1 && handle == _mailTask) copyMailsBack();
    return complete;
  }
  int16_t beginGetServerTime(int32_t lobbyIndex, uint32_t* serverTime) override {
    // A negative index would become a huge unsigned one in the cast, so it is answered with -1,
    // the handle that stands for no task.
    if (lobbyIndex < 0) return -1;
    return lfBeginGetServerTime(static_cast<uint32_t>(lobbyIndex), serverTime);
  }
  int16_t beginTransitionAnonymousCloudStorage() override { return lfTransitionAnonymousCloudStorage(); }
  int16_t beginGetIncomingFriendInvites(uint32_t maximum) override {
    return lfBeginGetIncomingFriendInvites(&_inviteResults, 0, maximum);
  }
  int32_t getNumIncomingFriendInvites(int16_t handle, uint32_t* count) override {
    return lfGetNumIncomingFriendInvites(handle, 0, count);
  }
  int16_t beginGetMails(int32_t lobbyIndex, OnlineMailRecord* records, uint32_t maximum, uint32_t* count,
                        uint32_t start, uint32_t flags) override {
    // One mail request at a time: the slot stays taken after completion, until endTask() or
    // shutdown() resets _mailTask, and a second request gets -1 until then.
    if (records == nullptr || count == nullptr || maximum == 0 || lobbyIndex < 0 || _mailTask != -1) return -1;
    // A caller asking for 100 mails gets at most 64, the size of _mailRecords.
    const uint32_t wanted = std::min(maximum, kMaxMails);
    for (uint32_t i = 0; i < wanted; ++i) {
      _mailRecords[i] = lfMailRecord{};
      // The mail body goes straight into the caller's buffer, so the records and their buffers
      // must stay valid until the task is ended. A null buffer is passed with capacity 0.
      _mailRecords[i].data = records[i].data;
      _mailRecords[i].dataCapacity = records[i].data != nullptr ? records[i].capacity : 0;
    }
    // Reset for each request, so that a task which fails without writing it does not bring back
    // the count of the previous one.
    _mailFound = 0;
    const int16_t handle = lfBeginGetMessages(static_cast<uint32_t>(lobbyIndex), _mailRecords, &_mailFound, wanted,
                                              static_cast<int32_t>(start), static_cast<int32_t>(flags));
    // Nothing has been stored yet, so after a failed start the slot is still free and the caller's
    // count is untouched.
    if (handle == -1) return -1;
    // From here on the request is pending, and the caller's record array and count are remembered
    // for copyMailsBack().
    _mailTask = handle;
    _mailTargets = records;
    _mailTargetCount = wanted;
    _mailCountOut = count;
    *count = 0;
    return handle;
  }
  int16_t beginSendMail(int32_t lobbyIndex, const uint64_t* recipient, const OnlineMailRecord* mail) override {
    if (recipient == nullptr || mail == nullptr || lobbyIndex < 0) return -1;
    // The length is held to the buffer's capacity: length 500 with capacity 200 sends 200 bytes,
    // and null data sends 0.
    const uint32_t length = mail->data != nullptr ? std::min(mail->length, mail->capacity) : 0u;
    return lfSendMessage(static_cast<uint32_t>(lobbyIndex), recipient, mail->data, length);
  }
  // The content download answers a status, not a task: no handle to poll.
  int16_t startBackgroundDownload() override {
    lfStartBackgroundDownload();
    // Returned whatever the download's status was, so -1 does not mean failure here.
    return -1;
  }

  // ---- Friends ----
  // At most kMaxFriends are copied.
  int32_t getFriends(OnlineFriendRecord* records, uint32_t maximum, uint32_t* count, bool withGamesOwned) override {
    // Zeroed before the checks, so every early return below leaves the caller with a count of 0.
    if (count != nullptr) *count = 0;
    if (records == nullptr || count == nullptr) return LF_BAD_ARGUMENT;
    maximum = std::min(maximum, kMaxFriends);  // the copy's size is ours, not the caller's
    // Room for no friends is a success with count 0, and the layer is not asked.
    if (maximum == 0) return LF_OK;
    // On the heap because up to 1024 records may be needed; the trailing parentheses clear them.
    std::unique_ptr<lfFriendRecord[]> found(new lfFriendRecord[maximum]());
    uint32_t got = 0;
    // The two calls take their arguments in a different order: the first wants the records before
    // the maximum, the second after it.
    const int32_t status = withGamesOwned ? lfGetFriendsWithCurrentGame(found.get(), maximum, &got)
                                          : lfGetFriends(0, maximum, found.get(), &got);
    if (status != LF_OK) return status;
    // Holds the loop inside both arrays even if the reported count is larger than the maximum
    // asked for.
    got = std::min(got, maximum);
    for (uint32_t i = 0; i < got; ++i) {
      records[i] = OnlineFriendRecord{};
      records[i].userId = found[i].userId;
      // Copies a fixed number of bytes, so name must be at least as long as userName. A longer
      // name is cut, which is why the last byte is then set to zero.
      std::memcpy(records[i].userName, found[i].name, sizeof records[i].userName);
      records[i].userName[sizeof records[i].userName - 1] = '\0';
      // The display name repeats the user name. The size is that of displayName, so it must not be
      // larger than userName.
      std::memcpy(records[i].displayName, records[i].userName, sizeof records[i].displayName);
    }
    *count = got;
    return LF_OK;
  }

  // ---- Remote and user-cache variables ----
  int32_t getRemoteVariableAsInt(const char* key, int32_t* value) override {
    return lfGetRemoteVariableAsInt(key, value);
  }
  int32_t getRemoteVariableAsFloat(const char* key, float* value) override {
    return lfGetRemoteVariableAsFloat(key, value);
  }
  int32_t getRemoteVariableAsString(const char* key, char* buffer, uint32_t* size) override {
    return lfGetRemoteVariableAsString(key, buffer, size);
  }
  int32_t getUserCacheVariableAsInt(const char* key, int32_t* value) override {
    return lfGetUserCacheVariableAsInt(key, value);
  }
  int32_t getUserCacheVariableAsFloat(const char* key, float* value) override {
    return lfGetUserCacheVariableAsFloat(key, value);
  }
  int32_t getUserCacheVariableAsString(const char* key, char* buffer, uint32_t* size) override {
    return lfGetUserCacheVariableAsString(key, buffer, size);
  }
  int32_t setUserCacheVariableAsInt(const char* key, int32_t value) override {
    return lfSetUserCacheVariableAsInt(key, value);
  }
  int32_t setUserCacheVariableAsFloat(const char* key, float value) override {
    return lfSetUserCacheVariableAsFloat(key, value);
  }
  int32_t setUserCacheVariableAsString(const char* key, const char* value) override {
    return lfSetUserCacheVariableAsString(key, value);
  }

  // ---- Cloud storage ----
  int32_t getCloudStorageConnectionStatus() override {
    return lfIsStarted() ? lfGetCloudStorageConnectionStatus() : 0;
  }
  int32_t getCloudStorageFileInfo(const char* fileName, OnlineCloudFileInfo* info) override {
    if (info == nullptr) return LF_BAD_ARGUMENT;
    lfCloudFileInfo record;
    const int32_t status = lfGetCloudStorageFileInfo(fileName, &record);
    // On failure the caller's record is left as it was; it is cleared and filled only after this
    // check.
    if (status != LF_OK) return status;
    *info = OnlineCloudFileInfo{};
    info->conflictStatus = record.conflictStatus;
    copyText(info->lastPushedDeviceName, sizeof info->lastPushedDeviceName, record.deviceName);
    // The metadata is cut to the framework's record.
    const uint32_t size =
        std::min<uint32_t>({record.metadataSize, static_cast<uint32_t>(sizeof record.metadata),
                            OnlineCloudFileInfo::kMetadataBytes});
    // The size is the smallest of three limits, so the copy stays inside record.metadata and
    // within kMetadataBytes. If the layer reports more than that, the rest is dropped.
    std::memcpy(info->localMetadata, record.metadata, size);
    info->localMetadataSize = size;
    // The layer's record has a single metadata block, so the local and the cloud side receive the
    // same bytes and a comparison of the two finds no difference.
    std::memcpy(info->cloudMetadata, record.metadata, size);
    info->cloudMetadataSize = size;
    return LF_OK;
  }
  int16_t beginCloudStoragePush(const char* fileName, const uint8_t* data, uint32_t size, const char* metadata,
                                uint32_t metadataSize) override {
    return lfBeginCloudStoragePush(fileName, data, size, metadata, metadataSize, 0);
  }
  int16_t beginCloudStoragePull(const char* fileName, uint8_t* buffer, uint32_t size, char* metadata,
                                uint32_t metadataSize, uint32_t flags) override {
    return lfBeginCloudStoragePull(fileName, buffer, size, metadata, metadataSize, flags);
  }
  int32_t getCloudStorageFileSize(const char* fileName, uint32_t* size) override {
    if (size == nullptr) return LF_BAD_ARGUMENT;
    lfCloudFileInfo record;
    const int32_t status = lfGetCloudStorageFileInfo(fileName, &record);
    if (status != LF_OK) return status;
    // A size above 32 bits is refused rather than cut: 4294967296 bytes would otherwise be
    // reported as 0.
    if (record.fileSize > UINT32_MAX) return LF_NO_DATA;
    *size = static_cast<uint32_t>(record.fileSize);
    return LF_OK;
  }
  int16_t beginCopyFromOthersCloudStorage(uint64_t userId, const char* from, const char* to) override {
    return lfBeginCopyFromOthersCloudStorage(userId, from, to);
  }
  int16_t beginGetFriendMetadata(uint64_t friendId, const char* fileName, uint8_t* bytes,
                                 uint32_t capacity) override {
    if (bytes == nullptr || capacity == 0) return -1;
    // The record is a member because the task can still fill it after this call returns; the
    // caller's bytes must stay valid as long. It is cleared for each request.
    _friendMetadata = lfCloudFileInfo{};
    return lfBeginGetFriendMetadata(bytes, &_friendMetadata, fileName, capacity, friendId);
  }

  // ---- Content deployment and cross promotion ----
  int32_t contentGetFailedManifestName(char* buffer, uint32_t* size) override {
    return lfContentGetFailedManifestName(buffer, size);
  }
  int32_t contentClearFailedManifestName() override { return lfContentClearFailedManifestName(); }
  int32_t contentUnmarkActiveManifestForDeleteOnActivate() override {
    return lfContentUnmarkActiveManifestForDeleteOnActivate();
  }
  // The start is tested first, so the layer is not asked before it runs and the answer is then
  // false.
  bool contentIsUpdatePending() override { return lfIsStarted() && lfContentIsUpdatePending(); }
  int32_t retryFailedContent() override { return lfRetryFailedContent(); }
  bool isApplicationInstalled(int32_t application) override { return lfIsApplicationInstalled(application); }
  int32_t getCrossPromotionUrl(int32_t a, int32_t b, char* buffer, uint32_t* size) override {
    return lfGetCrossPromotionUrl(buffer, size, a, b);
  }

  // ---- Facebook ----
  int32_t enableFacebook(bool on) override { return lfEnableFacebook(on); }
  int32_t facebookAppBecameActive() override { return lfFacebookAppBecameActive(); }
  // The layer's action: action namespace and type, object type, object URL.
  int32_t getDefaultFacebookActionParameters(OnlineFacebookAction* action) override {
    if (action == nullptr) return LF_BAD_ARGUMENT;
    lfFacebookAction record;
    lfGetDefaultFacebookActionParameters(&record);
    *action = OnlineFacebookAction{};
    // Only pointers are handed over, never copies of the texts. The index order must match
    // facebookPostAction(), which reads the same three slots back.
    action->texts[0] = orEmpty(record.actionNamespaceAndType);
    action->texts[1] = orEmpty(record.objectType);
    action->texts[2] = orEmpty(record.objectURL);
    return LF_OK;
  }
  int32_t facebookPostAction(const OnlineFacebookAction* action) override {
    // A null action is passed on, so the layer decides the error code.
    if (action == nullptr) return lfFacebookPostAction(nullptr);
    lfFacebookAction record;
    record.actionNamespaceAndType = orEmpty(action->texts[0]);
    record.objectType = orEmpty(action->texts[1]);
    record.objectURL = orEmpty(action->texts[2]);
    return lfFacebookPostAction(&record);
  }
  // The layer's post: message, picture, link, name, caption, description,
  // source.
  int32_t getDefaultFacebookPostParameters(OnlineFacebookPost* post) override {
    if (post == nullptr) return LF_BAD_ARGUMENT;
    lfFacebookPost record;
    lfGetDefaultFacebookPostParameters(&record);
    *post = OnlineFacebookPost{};
    // This order fixes the meaning of each index for the caller, for example 3 is the link name.
    // The table in facebookPostToWall() must keep the same order.
    const char* const fields[7] = {record.message,  record.pictureURL,      record.linkURL,  record.linkName,
                                   record.linkCaption, record.linkDescription, record.sourceURL};
    for (int i = 0; i < 7; ++i) post->texts[i] = orEmpty(fields[i]);
    return LF_OK;
  }
  int32_t facebookPostToWall(const OnlineFacebookPost* post) override {
    if (post == nullptr) return lfFacebookPostToWall(nullptr);
    lfFacebookPost record;
    const char** fields[7] = {&record.message,     &record.pictureURL,      &record.linkURL,  &record.linkName,
                              &record.linkCaption, &record.linkDescription, &record.sourceURL};
    // The reverse of the defaults call: an empty text goes back to null, so a field that was null
    // there and left unchanged reaches the layer as null again.
    for (int i = 0; i < 7; ++i) *fields[i] = post->texts[i] && post->texts[i][0] ? post->texts[i] : nullptr;
    return lfFacebookPostToWall(&record);
  }

  // ---- Rewards, operator messages, analytics ----
  int32_t getMakeGoodReward(OnlineMakeGoodReward* reward) override {
    if (reward == nullptr) return LF_BAD_ARGUMENT;
    lfMakeGoodReward record{0, 0, 0};
    const int32_t status = lfGetMakeGoodReward(&record);
    // The caller's reward is written only on success; an error leaves it unchanged.
    if (status != LF_OK) return status;
    reward->type = record.type;
    reward->value = record.value;
    reward->timestamp = record.timestamp;
    return LF_OK;
  }
  int32_t clearMakeGoodReward() override { return lfClearMakeGoodReward(); }
  int32_t getEmergencyMessage(const char* language, char* buffer, uint32_t size) override {
    if (buffer == nullptr || size == 0) return LF_BAD_ARGUMENT;
    // Emptied first, so a failing call leaves an empty text instead of old contents.
    buffer[0] = '\0';
    // The layer gets a copy because it takes the size by pointer and may change it; the terminator
    // below needs the original size.
    uint32_t inOut = size;
    const int32_t status = lfGetEmergencyMessage(language, buffer, &inOut);
    buffer[size - 1] = '\0';
    return status;
  }
  int32_t analyticsLogEvent(const char* name, const OnlineTextPair* pairs, uint32_t count, int32_t timed) override {
    // The local lives until the flat call has returned, so the pointer table is valid for the
    // whole call.
    const Pairs texts(pairs, count);
    return lfAnalyticsLogEvent(name, texts.get(), texts.count(), timed);
  }
  int32_t analyticsSetCustomUserInformation(const OnlineTextPair* pairs, uint32_t count) override {
    const Pairs texts(pairs, count);
    return lfAnalyticsSetCustomUserInformation(texts.get(), texts.count());
  }
  int32_t analyticsLogVirtualPurchase(const char* item, int32_t cost, int32_t zero1, int32_t quantity, int32_t zero2,
                                      const char* currency, const OnlineTextPair* pairs, uint32_t count) override {
    const Pairs texts(pairs, count);
    // Each amount is joined from two words, the second being the high one: cost 5 with zero1 0
    // gives 5, and cost 0 with zero1 1 gives 4294967296. The low word is read as unsigned, so a
    // cost of -1 with 0 gives 4294967295, not -1.
    return lfAnalyticsLogVirtualPurchase(item, wide(cost, zero1), wide(quantity, zero2), currency, texts.get(),
                                         texts.count());
  }
  int32_t analyticsLogRealPurchase(int32_t cost, int32_t zero1, const char* item, const char* store,
                                   int32_t quantity, int32_t zero2, const char* currency,
                                   const OnlineTextPair* pairs, uint32_t count) override {
    const Pairs texts(pairs, count);
    // The item text is the local currency, the store the payment provider,
    // the quantity the reward of the currency.
    return lfAnalyticsLogRealPurchase(wide(cost, zero1), item, store, wide(quantity, zero2), currency, texts.get(),
                                      texts.count());
  }
  int32_t analyticsLogRealPurchaseFloat(float cost, const char* item, const char* store, int32_t quantity,
                                        int32_t zero, const char* currency, const OnlineTextPair* pairs,
                                        uint32_t count) override {
    const Pairs texts(pairs, count);
    // The cost stays a float and is passed as it is; only the quantity is joined from two words.
    return lfAnalyticsLogRealPurchaseFloat(cost, item, store, wide(quantity, zero), currency, texts.get(),
                                           texts.count());
  }
  int32_t analyticsLogVirtualCurrencyAwarded(int32_t amount, int32_t zero, const char* currency,
                                             const OnlineTextPair* pairs, uint32_t count) override {
    const Pairs texts(pairs, count);
    return lfAnalyticsLogVirtualCurrencyAwarded(wide(amount, zero), currency, texts.get(), texts.count());
  }
  int32_t analyticsLogEmberlinEvent(const char* name, const OnlineTextPair* pairs, uint32_t count) override {
    const Pairs texts(pairs, count);
    return lfAnalyticsLogEmberlinEvent(name, texts.get(), texts.count());
  }

 private:
  // Static because the layer takes a plain function pointer; the adapter comes back through
  // userData. The event's data is not passed on: the caller's callback receives the kind and its
  // own pointer.
  static void forward(uint32_t kind, const int32_t*, void* userData) {
    auto* self = static_cast<Adapter*>(userData);
    if (self != nullptr && self->_callback != nullptr) self->_callback(kind, self->_userData);
  }

  // The finished mail request's records into the caller's (their buffers
  // were the caller's all along; lengths are bounded by the capacities).
  void copyMailsBack() {
    // Null targets mean that nothing is pending or that the results were already delivered, so a
    // repeated call does nothing.
    if (_mailTargets == nullptr || _mailCountOut == nullptr) return;
    // A reported count of 70 for a request of 64 copies 64, which keeps the loop inside both
    // record arrays.
    const uint32_t found = std::min(_mailFound, _mailTargetCount);
    for (uint32_t i = 0; i < found; ++i) {
      const lfMailRecord& from = _mailRecords[i];
      OnlineMailRecord& to = _mailTargets[i];
      to.mailId = static_cast<uint32_t>(from.mailId);
      to.senderId = from.firstId;
      to.timestamp = from.lastValue;
      // A mail of 300 bytes in a buffer of 200 is given length 200, so the caller never reads past
      // its own buffer.
      to.length = std::min(from.mailSize, to.capacity);
    }
    *_mailCountOut = found;
    // The caller's memory is not touched again after this. _mailTask stays set, so the slot is
    // still taken until the task is ended.
    _mailTargets = nullptr;
    _mailCountOut = nullptr;
  }

  OnlineEventCallback _callback = nullptr;
  void* _userData = nullptr;
  // The most friends one copy takes.
  static constexpr uint32_t kMaxFriends = 1024;
  // The pending mail request.
  static constexpr uint32_t kMaxMails = 64;
  // Members, not locals, because the task fills them after beginGetMails() has returned.
  lfMailRecord _mailRecords[kMaxMails] = {};
  uint32_t _mailFound = 0;
  uint32_t _mailTargetCount = 0;
  // Borrowed from the caller, never freed here, and null when no results are waiting to be copied.
  OnlineMailRecord* _mailTargets = nullptr;
  uint32_t* _mailCountOut = nullptr;
  // The handle of the one pending mail request, or -1 when the slot is free.
  int16_t _mailTask = -1;
  // What the friend requests fill.
  uint8_t _inviteResults[256] = {};
  lfCloudFileInfo _friendMetadata;
};

// The content deployment as the device system reads it: the pending update
// is activated before the downloaded archives mount, put on trial when the
// settings ask for validation on first load, and the active manifest's
// files listed.
class DeployedContent : public DownloadedContentSource {
 public:
  bool isEnabled() override {
    // The order matters: the feature and the manager are looked up only once the layer has
    // started.
    return lfIsStarted() && isFeatureEnabled(LF_FEATURE_CONTENT_DEPLOYMENT, true) &&
           lfContentDeploymentManager::getInstance() != nullptr;
  }
  bool validateOnFirstLoad() override {
    LoamfastManager* manager = LoamfastManager::getInstance();
    // Without a manager or its settings the answer is false, so no validation is asked for.
    return manager != nullptr && manager->_loamfastSettings != nullptr &&
           manager->_loamfastSettings->_validateDownloadedContentOnFirstLoad;
  }
  bool isUpdatePending() override { return lfContentIsUpdatePending(); }
  void promotePendingContent() override {
    const int32_t status = lfContentActivatePendingUpdate();
    // The method returns nothing, so this warning is the only sign of a failed activation.
    if (status != LF_OK) Core::kwReportWarning("Online: the downloaded content update was not activated (%d).", status);
  }
  void markActiveContentForDeletion() override { lfContentMarkActiveManifestForDeleteOnActivate(); }
  bool getContentFiles(int offset, int max, std::vector<DownloadedContentFile>& out) override {
    // Emptied before any check, so a false answer always comes with an empty list.
    out.clear();
    // Asking for 0 files succeeds with an empty list; a negative maximum, or a negative offset
    // with a positive maximum, fails.
    if (offset < 0 || max <= 0) return max == 0;
    constexpr int kMaxPage = 32;  // the caller's page size is not allocated
    lfContentManifestFile records[kMaxPage];
    lfContentQuery query;
    lfGetDefaultContentQuery(&query);
    uint32_t count = 0;
    // A request for 100 files gets at most 32, so a page shorter than max is not yet the end of
    // the list; the next offset must advance by the number received.
    const uint32_t wanted = static_cast<uint32_t>(std::min(max, kMaxPage));
    if (lfContentQueryFiles(lfGetAnonymousUserId(), &query, records, wanted, static_cast<uint32_t>(offset),
                            &count) != LF_OK) {
      return false;
    }
    // Bounded by both numbers, so a count larger than the page cannot read past records.
    for (uint32_t i = 0; i < count && i < wanted; ++i) {
      // Both texts are terminated in place before they are read as C strings to build the entry.
      records[i].fileId[sizeof records[i].fileId - 1] = '\0';
      records[i].cacheFileName[sizeof records[i].cacheFileName - 1] = '\0';
      out.push_back(DownloadedContentFile{records[i].fileId, records[i].cacheFileName});
    }
    return true;
  }
};

}  // namespace

namespace LoamfastOnline {

// Built on the first call and the same object from then on, so the pending mail request and the
// event callback are shared by all users of the layer.
OnlineLayer& getLayer() {
  static Adapter adapter;
  return adapter;
}

void install() {
  setOnlineLayer(&getLayer());
  // Static because the device system is given its address and uses it after install() has
  // returned.
  static DeployedContent content;
  DeviceSystem::setDownloadedContentSource(&content);
}

}  // namespace LoamfastOnline
