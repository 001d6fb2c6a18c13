#pragma once

#include <cstdint>

#include "online/content/alias_table.h"
#include "online/content/cloud/cloud_requests.h"
#include "online/services/network/network_event.h"

namespace loamfast {

// What the cloud storage module tells of one cloud file.
struct lfCloudFileInfo {
  uint64_t fileSize = 0;
  uint32_t metadataSize = 0;      // the metadata text, terminator included
  uint32_t gameMetadataSize = 0;
  int32_t conflictStatus = 0;     // not 0: local and cloud copies conflict
  char deviceName[64] = {};
  char metadata[1024] = {};
};

struct lfCloudStorageSettings {
  uint32_t fileCount = 0;
  uint32_t flags = 0;
};

// The cloud storage manager's operations under the names its callers use
// (left) and the manager's own (right); the manager forwards each one.
inline constexpr lfServiceAlias kCloudStorageAliases[] = {
    {"createInstance", "create"},
    {"destroyInstance", "destroy"},
    {"initialize", "start"},
    {"shutdown", "stop"},
    {"initializeStorage", "setUp"},
    {"pushFile", "push"},
    {"pullFile", "pull"},
    {"copyOtherUserFile", "copyFromOtherUser"},
    {"getOtherUserFileMetadata", "getFriendMetadata"},
    {"transitionAnonymousToLoggedInUser", "transitionAnonymousToUser"},
};

// The cloud storage manager (cloud-save slots and the user cloud cache):
// the save slots of the player's user, kept in the documents folder and in
// the user's content storage, with push and pull requests between them.
// Follows the player monitor and the layer's events 1, 3 and 22; posts
// Loamfast events 12, 13 and 14 when its state changes. Main thread only.
//
// Its operations are virtual so that tests can stand in. The slots, their
// files and requests are online/content/cloud's lfCloudStorageRequests,
// which it owns: destroying the manager cancels the requests' tasks still
// running, whose completions then change nothing, and the slot whose
// automatic push was under way is no longer due.
class lfCloudStorageManager : public lfNetworkEventHandler {
 public:
  lfCloudStorageManager();
  ~lfCloudStorageManager() override;

  // Makes the single instance (the given one, or a plain module) when
  // there is none.
  static lfCloudStorageManager* create(lfCloudStorageManager* given = nullptr);
  static lfCloudStorageManager* getInstance();
  static void destroy();

  // Registers with / leaves the network event dispatcher.
  virtual void start();
  virtual void stop();
  // 0, or 6 when already set up or the user folders cannot be listed: slot
  // count and flags, the user folders under "CloudStorage", then the local
  // slots of the selected user (if any).
  virtual int32_t setUp(const lfCloudStorageSettings& settings);
  // 0 to 3: 1 offline, 2 cloud metadata pending, 3 online; while 0 the
  // local slots are loaded first.
  virtual int32_t getConnectionStatus();
  // 0 and the slot's information, 3 when no slot has the name, 6 before
  // the slots are usable.
  virtual int32_t getFileInfo(const char* name, lfCloudFileInfo* info);
  // Task handles of the context's handle table (not yet started), or -1.
  virtual int16_t push(const char* name, const uint8_t* data, uint32_t size, const char* metadata,
                       uint32_t metadataSize, uint32_t flags);
  virtual int16_t pull(const char* name, uint8_t* buffer, uint32_t size, char* metadataBuffer, uint32_t metadataSize,
                       uint32_t flags);
  virtual int16_t copyFromOtherUser(uint64_t userId, const char* sourceName, const char* targetName);
  virtual int16_t transitionAnonymousToUser();
  // The game metadata of a friend's file read into `record` (size bytes at
  // most; `info`'s metadata when record is null).
  virtual int16_t getFriendMetadata(void* record, lfCloudFileInfo* info, const char* name, uint32_t size,
                                    uint64_t friendUserId);

  // The names the layer's other callers use (see kCloudStorageAliases).
  static lfCloudStorageManager* createInstance() { return create(); }
  static void destroyInstance() { destroy(); }
  void initialize() { start(); }
  void shutdown() { stop(); }
  int32_t initializeStorage(const lfCloudStorageSettings& settings) { return setUp(settings); }
  int16_t pushFile(const char* name, const void* data, uint32_t size, const void* metadata, uint32_t metadataSize,
                   uint32_t flags) {
    return push(name, static_cast<const uint8_t*>(data), size, static_cast<const char*>(metadata), metadataSize,
                flags);
  }
  int16_t pullFile(const char* name, void* buffer, uint32_t size, void* metadataBuffer, uint32_t metadataSize,
                   uint32_t flags) {
    return pull(name, static_cast<uint8_t*>(buffer), size, static_cast<char*>(metadataBuffer), metadataSize, flags);
  }
  // The other user's id as two 32-bit halves, low first.
  int16_t copyOtherUserFile(uint32_t low, uint32_t high, const char* otherName, const char* ownName) {
    return copyFromOtherUser((uint64_t(high) << 32) | low, otherName, ownName);
  }
  int16_t getOtherUserFileMetadata(uint32_t low, uint32_t high, const char* name, void* buffer, uint32_t size) {
    return getFriendMetadata(buffer, nullptr, name, size, (uint64_t(high) << 32) | low);
  }
  int16_t transitionAnonymousToLoggedInUser() { return transitionAnonymousToUser(); }

  void handleEvent(lfNetworkEvent* event) override;
  // The user every request works for (the player monitor's).
  uint64_t getCurrentUserId() { return _requests.getCurrentUserId(); }
  uint32_t getSlotCount() const { return _requests.slots().getSlotCount(); }
  lfCloudStorageRequests& requests() { return _requests; }

 protected:
  bool _setUp = false;
  lfCloudStorageRequests _requests;
};

}  // namespace loamfast
