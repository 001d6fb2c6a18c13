#pragma once

#include <cstdint>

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

// The cloud storage module (cloud-save slots and the user cloud cache).
// Posts Loamfast events 12, 13 and 14 when its state changes.
//
// First form: no cloud service is reached yet. The module is
// created, registered and stopped as the layer expects, reports connection
// status 0 (not connected), knows no file (6) and starts no task (-1); its
// operations are virtual so that the cloud service (and tests) can stand
// in. The slots themselves (records, slot files, pairing and conflict
// statuses), the requests kept on the device, the metadata and push
// sequences are in online/content/cloud; what completes the module: it
// owns an lfCloudStorageRequests, follows the player monitor and the
// layer's events 1, 3 and 22, runs the metadata sequence on the user's
// lobby connection, and gains the network pull, copy and other-user
// metadata sequences and the automatic pushes.
class lfCloudStorageManager : public lfNetworkEventHandler {
 public:
  // Makes the single instance (the given one, or a plain module) when
  // there is none.
  static lfCloudStorageManager* create(lfCloudStorageManager* given = nullptr);
  static lfCloudStorageManager* getInstance();
  static void destroy();

  virtual void start();
  virtual void stop();
  // 0, or 6 when already set up.
  virtual int32_t setUp(const lfCloudStorageSettings& settings);
  // 0 to 3: 1 and 3 connected, 0 and 2 not.
  virtual int32_t getConnectionStatus() { return 0; }
  // 0, 3 when the file does not exist, other codes on failure.
  virtual int32_t getFileInfo(const char* name, lfCloudFileInfo* info) {
    (void)name;
    (void)info;
    return 6;
  }
  // Task handles of the context's handle table (not yet started), or -1.
  virtual int16_t push(const char* name, const uint8_t* data, uint32_t size, const char* metadata,
                       uint32_t metadataSize, uint32_t flags);
  virtual int16_t pull(const char* name, uint8_t* buffer, uint32_t size, char* metadataBuffer, uint32_t metadataSize,
                       uint32_t flags);
  virtual int16_t copyFromOtherUser(uint64_t userId, const char* sourceName, const char* targetName);
  virtual int16_t transitionAnonymousToUser() { return -1; }
  // The metadata of a friend's file read into the record and `info`.
  virtual int16_t getFriendMetadata(void* record, lfCloudFileInfo* info, const char* name, uint32_t size,
                                    uint64_t friendUserId) {
    (void)record;
    (void)info;
    (void)name;
    (void)size;
    (void)friendUserId;
    return -1;
  }

 protected:
  bool _setUp = false;
};

}  // namespace loamfast
