#pragma once

// The friends module's lobby tasks: single calls of the friends service,
// and the sequences that combine them with key-archive and web requests.

#include <cstdint>

#include "online/content/friends.h"
#include "online/services/tasks/lobby_tasks.h"

namespace loamfast {

// ---- single calls (friends service) ----

// A task with a list of user ids it copies at construction and owns.
class lfFriendIdListTask : public lfNetworkTaskNetherhall {
 public:
  lfFriendIdListTask(const uint64_t* ids, uint32_t count);
  ~lfFriendIdListTask() override;
  uint64_t* _ids = nullptr;
  uint32_t _count = 0;

 protected:
  // The friends service when the lobby is connected and the list is not
  // empty, else null.
  nhFriends* prepare();
};

class lfNetworkTaskAcceptFriendInviteBatch : public lfFriendIdListTask {
 public:
  lfNetworkTaskAcceptFriendInviteBatch(const uint64_t* ids, uint32_t count);
  int32_t start() override;
};
class lfNetworkTaskDeclineFriendInviteBatch : public lfFriendIdListTask {
 public:
  lfNetworkTaskDeclineFriendInviteBatch(const uint64_t* ids, uint32_t count);
  int32_t start() override;
};
class lfNetworkTaskCancelFriendInviteBatch : public lfFriendIdListTask {
 public:
  lfNetworkTaskCancelFriendInviteBatch(const uint64_t* ids, uint32_t count);
  int32_t start() override;
};
class lfNetworkTaskRemoveFriendBatch : public lfFriendIdListTask {
 public:
  lfNetworkTaskRemoveFriendBatch(const uint64_t* ids, uint32_t count);
  int32_t start() override;
};
class lfNetworkTaskSendFriendGroupBatch : public lfFriendIdListTask {
 public:
  lfNetworkTaskSendFriendGroupBatch(const uint64_t* ids, uint32_t count, uint8_t group);
  int32_t start() override;
  uint8_t _group;
};

class lfNetworkTaskRemoveFriend : public lfNetworkTaskNetherhall {
 public:
  explicit lfNetworkTaskRemoveFriend(uint64_t friendId);
  int32_t start() override;
  uint64_t _friendId;
};

class lfNetworkTaskCreateFriendGroup : public lfNetworkTaskNetherhall {
 public:
  explicit lfNetworkTaskCreateFriendGroup(const nhFriendGroupName& group);
  int32_t start() override;
  nhFriendGroupName _group;
};

// Copies the data and writes the version text "3" into it.
class lfNetworkTaskSendFriendInvite : public lfNetworkTaskNetherhall {
 public:
  lfNetworkTaskSendFriendInvite(uint64_t recipient, const uint8_t* data);
  int32_t start() override;
  uint64_t _recipient;
  uint8_t _data[lfInviteData::kSize] = {};
};

class lfNetworkTaskSendFriendInviteBatch : public lfFriendIdListTask {
 public:
  lfNetworkTaskSendFriendInviteBatch(const uint8_t* data, const uint64_t* ids, uint32_t count);
  ~lfNetworkTaskSendFriendInviteBatch() override;
  int32_t start() override;
  uint8_t _data[lfInviteData::kSize] = {};
  nhFriendshipProposal* _proposals = nullptr;
};

class lfNetworkTaskGetFriendsList : public lfNetworkTaskNetherhall {
 public:
  lfNetworkTaskGetFriendsList(uint32_t wanted, lfFriendInfo* out, uint32_t* outCount);
  ~lfNetworkTaskGetFriendsList() override;
  int32_t start() override;
  void finish() override;
  uint32_t _wanted;
  lfFriendInfo* _out;
  uint32_t* _outCount;
  nhFriend* _results = nullptr;

 private:
  void freeResults();
};

// Reads sent or received invitations.
class lfFriendInviteReader : public lfNetworkTaskNetherhall {
 public:
  lfFriendInviteReader(lfFriendInvite* out, uint32_t* outCount, uint32_t wanted);
  ~lfFriendInviteReader() override;
  void finish() override;
  lfFriendInvite* _out;
  uint32_t* _outCount;
  uint32_t _wanted;
  nhFriendshipProposal* _results = nullptr;

 protected:
  bool allocateResults();
  void freeResults();
};

class lfNetworkTaskGetIncomingFriendInvites : public lfFriendInviteReader {
 public:
  lfNetworkTaskGetIncomingFriendInvites(lfFriendInvite* out, uint32_t* outCount, uint32_t wanted);
  int32_t start() override;
  // 6 unless completed successfully, 3 without results or count; adds to
  // the count the kept results (only those not automatic when asked).
  int32_t getNumInvites(bool onlyNotAutomatic, uint32_t* count) const;
};

class lfNetworkTaskGetOutgoingFriendInvites : public lfFriendInviteReader {
 public:
  lfNetworkTaskGetOutgoingFriendInvites(lfFriendInvite* out, uint32_t* outCount, uint32_t wanted);
  int32_t start() override;
};

// Fills the records from the proposals the reply carried.
void copyFriendInvites(const nhFriendshipProposal* results, uint32_t received, uint32_t wanted, lfFriendInvite* out,
                       uint32_t* outCount);

// ---- sequences ----

// A lobby sequence whose every sub-task must succeed: a failed one marks
// the sequence failed, and its steps add nothing more.
class lfFriendsSequence : public lfNetworkTaskNetherhallSequence {
 public:
  bool getCompletedSuccessfully() const override {
    return !_stepFailed && lfNetworkTaskNetherhallSequence::getCompletedSuccessfully();
  }
  // Queues the sub-task with an optional step callback (run with the
  // finished sub-task, whose user data is this sequence).
  lfNetworkTaskNetherhall* step(lfNetworkTaskNetherhall* task, lfTaskCallback callback);
  // The sequence of a finished sub-task when the step may go on.
  static lfFriendsSequence* owner(lfNetworkTask* task);
  bool _stepFailed = false;

 private:
  static void onStepDone(lfNetworkTask* task);
};

class lfNetworkTaskCreateFriendGroupsSequence : public lfFriendsSequence {
 public:
  explicit lfNetworkTaskCreateFriendGroupsSequence(nhFriendGroupName* groups);
  ~lfNetworkTaskCreateFriendGroupsSequence() override { drainSteps(); }
  int32_t start() override;
  nhFriendGroupName* _groups;  // four records, the friends manager's
  uint32_t _step = 0;

 private:
  bool nextStep();
  static void onStep(lfNetworkTask* task);
};

class lfNetworkTaskGetFriendsListWithMetaDataSequence : public lfFriendsSequence {
 public:
  lfNetworkTaskGetFriendsListWithMetaDataSequence(uint32_t wanted, uint32_t flags, lfFriendInfo* out,
                                                  uint32_t* outCount);
  ~lfNetworkTaskGetFriendsListWithMetaDataSequence() override;
  int32_t start() override;
  uint32_t _wanted;
  lfFriendInfo* _out;
  uint32_t* _outCount;
  bool _ownsOutputs = false;
  uint16_t _keys[3] = {};
  uint32_t _keyCount = 0;
  lfNetworkTaskReadMultipleUserKeyArchiveSets* _read = nullptr;  // queued on the manager

 private:
  static void onList(lfNetworkTask* task);
  static void onMetaData(lfNetworkTask* task);
};

class lfNetworkTaskUpdateFriendCache : public lfFriendsSequence {
 public:
  static constexpr uint32_t kResponseBytes = 4801;
  lfNetworkTaskUpdateFriendCache(uint64_t userId, uint32_t flags, lfFriendCache* cache);
  ~lfNetworkTaskUpdateFriendCache() override { drainSteps(); }
  int32_t start() override;
  // Display names from an answer over the bytes received.
  static void parseDisplayNames(const char* bytes, uint32_t length, lfFriendCache* cache);
  uint64_t _userId;
  uint32_t _flags;
  lfFriendCache* _cache;
  char _response[kResponseBytes] = {};

 private:
  void end();
  static void onList(lfNetworkTask* task);
  static void onNames(lfNetworkTask* task);
};

class lfNetworkTaskRemoveAllFriendsInGroup : public lfFriendsSequence {
 public:
  explicit lfNetworkTaskRemoveAllFriendsInGroup(uint32_t group);
  ~lfNetworkTaskRemoveAllFriendsInGroup() override { drainSteps(); }
  int32_t start() override;
  uint32_t _group;
};

class lfNetworkTaskRemoveFriendBatchSequence : public lfFriendsSequence {
 public:
  lfNetworkTaskRemoveFriendBatchSequence(uint64_t userId, const uint64_t* ids, uint32_t count);
  ~lfNetworkTaskRemoveFriendBatchSequence() override;
  int32_t start() override;
  uint64_t _userId;
  uint64_t* _ids = nullptr;
  uint32_t _count = 0;
};

class lfNetworkTaskUnlinkFriendsSequence : public lfFriendsSequence {
 public:
  lfNetworkTaskUnlinkFriendsSequence(uint64_t userId, uint32_t group);
  ~lfNetworkTaskUnlinkFriendsSequence() override { drainSteps(); }
  int32_t start() override;
  uint64_t _userId;
  uint32_t _group;
  lfFriendInvite _invites[lfFriendsManager::kMaxInvites];
  uint32_t _inviteCount = 0;

 private:
  // The ids of the invitations carrying the group's marker.
  uint32_t collect(uint64_t* ids) const;
  static void onGroupRemoved(lfNetworkTask* task);
  static void onIncoming(lfNetworkTask* task);
  static void onDeclined(lfNetworkTask* task);
  static void onOutgoing(lfNetworkTask* task);
};

// ---- the exclusion list and the invitation sequences ----

class lfNetworkTaskGetAutoInviteExclusionList : public lfFriendsSequence {
 public:
  // The array needs room for 500 entries.
  lfNetworkTaskGetAutoInviteExclusionList(uint64_t userId, nhKeyValuePair* pairs, uint32_t* count);
  ~lfNetworkTaskGetAutoInviteExclusionList() override { drainSteps(); }
  int32_t start() override;
  uint64_t _userId;
  nhKeyValuePair* _pairs;
  uint32_t* _countOut;

 private:
  static void onSize(lfNetworkTask* task);
};

class lfNetworkTaskRemoveFriendSequence : public lfFriendsSequence {
 public:
  lfNetworkTaskRemoveFriendSequence(uint64_t userId, uint64_t friendId, bool exclude);
  ~lfNetworkTaskRemoveFriendSequence() override { drainSteps(); }
  int32_t start() override;
  uint64_t _userId;
  uint64_t _friendId;
  bool _exclude;
  bool _excluding = false;
  nhKeyValuePair _list[kMaxExcluded + 1];
  uint32_t _listCount = 0;

 private:
  static void onRemoved(lfNetworkTask* task);
  static void onList(lfNetworkTask* task);
};

class lfNetworkTaskSendFriendInviteSequence : public lfFriendsSequence {
 public:
  lfNetworkTaskSendFriendInviteSequence(uint64_t userId, uint64_t recipient, const uint8_t* data);
  ~lfNetworkTaskSendFriendInviteSequence() override;
  int32_t start() override;
  uint64_t _userId;
  uint64_t _recipient;
  uint8_t _data[lfInviteData::kSize] = {};
  nhKeyValuePair _list[kMaxExcluded + 1];
  uint32_t _listCount = 0;
  lfFriendInvite* _sent = nullptr;  // room for 100 (nhMemory)
  uint32_t _sentCount = 0;

 private:
  void sendStep();
  static void onSent(lfNetworkTask* task);
  static void onList(lfNetworkTask* task);
  static void onWritten(lfNetworkTask* task);
  static void onInvited(lfNetworkTask* task);
};

class lfNetworkTaskAcceptAllIncomingAutoInvites : public lfFriendsSequence {
 public:
  // With slots, the exclusion list read passes to them (the friends
  // manager then owns it).
  explicit lfNetworkTaskAcceptAllIncomingAutoInvites(uint64_t userId, nhKeyValuePair** listSlot = nullptr,
                                                     uint32_t* countSlot = nullptr);
  ~lfNetworkTaskAcceptAllIncomingAutoInvites() override;
  int32_t start() override;
  uint64_t _userId;
  nhKeyValuePair** _listSlot;
  uint32_t* _countSlot;
  nhKeyValuePair* _list = nullptr;  // 500 entries (nhMemory)
  uint32_t _listCount = 0;
  lfFriendInvite* _received = nullptr;  // 100 (nhMemory)
  uint32_t _receivedCount = 0;
  uint64_t _accept[lfFriendsManager::kMaxInvites] = {};
  uint8_t _acceptGroups[lfFriendsManager::kMaxInvites] = {};
  uint32_t _acceptCount = 0;
  uint64_t _decline[lfFriendsManager::kMaxInvites] = {};
  uint32_t _declineCount = 0;
  uint32_t _groupSource = 0;

 private:
  void groupStep();
  static void onList(lfNetworkTask* task);
  static void onReceived(lfNetworkTask* task);
  static void onAccepted(lfNetworkTask* task);
  static void onGrouped(lfNetworkTask* task);
};

}  // namespace loamfast
