#pragma once

#include <cstdint>
#include <vector>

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

// The requests on a user's save slots: push, pull, another user's file
// copied in or its metadata read, the anonymous user's slots moved to a
// registered user, the automatic pushes. Each request
// checks the state, builds its task, queues it and answers a handle of the
// context's task handle table (-1 when refused); the completions update the
// slots and post events 13 (done) and 14 (failed). Main thread only.
//
// The user and status either follow the player monitor and the layer's
// events 1, 3 and 22 (followPlayer, as the cloud storage manager does), or
// are set by the owner through useUser. The lobby connection is the one
// given to useConnection or else the user's connection to lobby 2.
//
// Tasks keep a pointer back to their requests; detachTasks (run by the
// destructor) cancels every task still alive and cuts that link, so that
// a completion running later changes nothing.
class lfCloudStorageRequests {
 public:
  lfCloudStorageRequests() = default;
  ~lfCloudStorageRequests();
  lfCloudStorageRequests(const lfCloudStorageRequests&) = delete;
  lfCloudStorageRequests& operator=(const lfCloudStorageRequests&) = delete;

  lfCloudStorageSlots& slots() { return _slots; }
  const lfCloudStorageSlots& slots() const { return _slots; }
  // A lobby connection the owner holds (null: the lobby manager's).
  void useConnection(lfNetworkLSGConnection* connection) { _connection = connection; }
  // Asks for the metadata of the user's cloud files (status 2 until it
  // arrived, then 3 and event 12); without a connection the status is 0.
  void requestCloudMetadata();
  // Selects the user's folder (loading its slots) and sets the status;
  // the result of the folder selection.
  int32_t useUser(uint64_t userId, bool anonymous, lfCloudStorageConnectionStatus status);
  lfCloudStorageConnectionStatus getConnectionStatus() const { return _status; }
  uint64_t getStoredUserId() const { return _userId; }
  bool isAnonymous() const { return _anonymous; }

  // From now on the user and status follow the player monitor and the
  // layer's events (handleLoamfastEvent).
  void followPlayer() { _followPlayer = true; }
  // Loads the local slots of the selected folder and decides the status
  // from the player's connection: 3 (or 2 and the cloud metadata asked
  // for) when the player is online registered, or online anonymous with
  // LF_CLOUDSTORAGE_ALLOW_ANONYMOUS; else 1. Nothing before a folder was
  // selected; the status stays without a player monitor.
  void loadLocalSlots();
  // The user id every request works for, from the player monitor: the
  // folder follows a new id, and a player logged out, logging in without
  // the cloud metadata or offline makes the status 1.
  uint64_t getCurrentUserId();
  // Codes 1 (the user connected to all lobbies), 3 (lobbies lost) and 22
  // (the player's connection status changed) of the layer's events.
  void handleLoamfastEvent(int32_t code, uint64_t userId);
  // Cancels every task still alive and cuts its link back here; the slot
  // whose automatic push was under way is no longer due.
  void detachTasks();

  // The first slot due for an automatic push is pushed (internally, one
  // at a time: its completion starts the next). Only with
  // LF_CLOUDSTORAGE_AUTO_PUSH and a player logged in registered online.
  void pushNextPendingSlot();
  // The slot whose automatic push is under way, or the slot count.
  uint32_t getAutoPushCursor() const {
    return _autoPushCursor < _slots.getSlotCount() ? _autoPushCursor : _slots.getSlotCount();
  }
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
  // Another user's cloud file, found by name, copied into one of this
  // user's slots under ownName (the slot carrying that name, else a free
  // one): a handle, -1 (or 6 before the slots are usable). Events 13 and 14.
  int16_t copyOtherUserFile(uint64_t otherUserId, const char* otherName, const char* ownName);
  // The game metadata of another user's cloud file into the caller's
  // buffer (alive until the task ended): a handle, -1 or 6. No event.
  int16_t getOtherUserFileMetadata(uint64_t otherUserId, const char* name, void* buffer, uint32_t size);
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
  static void onCopyOtherUserFileDone(lfNetworkTask* task);
  static void onOtherUserMetadataDone(lfNetworkTask* task);
  // The common checks of the copy and metadata requests: 0 to go on, else
  // the answer (-1 or 6).
  int16_t otherUserRequestRefusal();
  static void onPushFileDone(lfNetworkTask* task);
  static void onAutoPushDone(lfNetworkTask* task);
  static void onPullFileDone(lfNetworkTask* task);
  static void onCloudMetadataReceived(lfNetworkTask* task);
  lfNetworkLSGConnection* connection() const;
  void finishLocalPush(lfNetworkTask* task, bool withEvents);
  // Runs the common preconditions of a request while following the player.
  void prepareRequest();
  bool recomputeAnonymous(uint64_t userId) const;
  void selectFolder(uint64_t userId, bool anonymous);
  // Keeps a reference to a task whose completion comes back here.
  void track(lfNetworkTask* task);
  void untrack(lfNetworkTask* task);
  // The requests of a completing task, or null once detached.
  static lfCloudStorageRequests* owner(lfNetworkTask* task);


  lfCloudStorageSlots _slots;
  lfNetworkLSGConnection* _connection = nullptr;
  lfCloudStorageConnectionStatus _status = LF_CLOUDSTORAGE_CONNECTION_UNINITIALIZED;
  uint64_t _userId = 0;
  bool _anonymous = false;
  bool _pushInProgress = false;
  bool _followPlayer = false;
  bool _changingUser = false;
  uint32_t _autoPushCursor = UINT32_MAX;  // none under way
  std::vector<uint8_t> _autoPushBuffer;  // the data of the slot pushed automatically
  std::vector<lfNetworkTask*> _tasks;    // each holds one reference of ours
};

}  // namespace loamfast
