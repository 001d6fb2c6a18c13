#pragma once

#include <cstdint>

#include "online/content/cloud/cloud_slots.h"

namespace loamfast {

class lfNetworkTask;
class lfNetworkLSGConnection;

// Request flag bits of push and pull.
enum : uint32_t {
  LF_CLOUDSTORAGE_REQUEST_LOCAL_ONLY = 1,
  LF_CLOUDSTORAGE_REQUEST_NO_VALIDATION = 2,  // pull only
  LF_CLOUDSTORAGE_REQUEST_INTERNAL = 0x80000000u,  // push only: queued without a handle
};

// The requests on a user's save slots: push, pull, the anonymous user's
// slots moved to a registered user. Each request checks the state, builds
// its task, queues it and answers a handle of the context's task handle
// table (-1 when refused); the completions update the slots and post
// events 13 (done) and 14 (failed). Main thread only.
//
// First form: the user and status are set by the owner through useUser,
// and the lobby connection is the one given to useConnection or else the
// user's connection to lobby 2. Pushes, pulls and the cloud metadata go
// over the network; copies of other users' files, their metadata and the
// automatic pushes do not exist yet. The cloud storage manager completes
// it: it takes the user and status from the player monitor and the
// layer's events and adds the missing requests.
class lfCloudStorageRequests {
 public:
  lfCloudStorageRequests() = default;
  lfCloudStorageRequests(const lfCloudStorageRequests&) = delete;
  lfCloudStorageRequests& operator=(const lfCloudStorageRequests&) = delete;

  lfCloudStorageSlots& slots() { return _slots; }
  // A lobby connection the owner holds (null: the lobby manager's).
  void useConnection(lfNetworkLSGConnection* connection) { _connection = connection; }
  // Asks for the metadata of the user's cloud files (status 2 until it
  // arrived, then 3 and event 12); without a connection the status is 0.
  void requestCloudMetadata();
  // Selects the user's folder (loading its slots) and sets the status;
  // the result of the folder selection.
  int32_t useUser(uint64_t userId, bool anonymous, lfCloudStorageConnectionStatus status);
  lfCloudStorageConnectionStatus getConnectionStatus() const { return _status; }
  bool isPushInProgress() const { return _pushInProgress; }

  int16_t pushFile(const char* fileName, const void* data, uint32_t size, const void* metadata,
                   uint32_t metadataLength, uint32_t flags);
  int16_t pullFile(const char* fileName, void* buffer, uint32_t size, void* metadataBuffer, uint32_t metadataBufferSize,
                   uint32_t flags);
  // 0 and the slot's information (refreshed); 6 before a user was chosen,
  // 3 when no local slot has the name.
  int32_t getFileInfo(const char* fileName, const lfCloudStorageFileInfo** info);

  // The anonymous user's slots moved into the current (registered) user's
  // folder: a handle, or -1 (also for the anonymous user itself). The
  // completion reloads the slots and drops the anonymous cache "ucdb_0".
  int16_t transitionAnonymousToLoggedInUser();
  // The transition's completion, whatever the copy's outcome: reloads and
  // reconciles the slots, then removes the slot "ucdb_0" (the anonymous
  // user's cache database) on both sides.
  void afterAnonymousCopy();

 private:
  bool isLocalOnly(uint32_t flags) const;
  static void onLocalPushDone(lfNetworkTask* task);
  static void onAutoLocalPushDone(lfNetworkTask* task);
  static void onPullLocalFileDone(lfNetworkTask* task);
  static void onAnonymousCopyDone(lfNetworkTask* task);
  static void onPushFileDone(lfNetworkTask* task);
  static void onPullFileDone(lfNetworkTask* task);
  static void onCloudMetadataReceived(lfNetworkTask* task);
  lfNetworkLSGConnection* connection() const;
  void finishLocalPush(lfNetworkTask* task, bool withEvents);


  lfCloudStorageSlots _slots;
  lfNetworkLSGConnection* _connection = nullptr;
  lfCloudStorageConnectionStatus _status = LF_CLOUDSTORAGE_CONNECTION_UNINITIALIZED;
  uint64_t _userId = 0;
  bool _anonymous = false;
  bool _pushInProgress = false;
};

}  // namespace loamfast
