#pragma once

#include <cstdint>

#include "online/sdk/nhLobby/nhRemoteTaskManager/nh_remote_task.h"
#include "online/sdk/nhLobbyCommon/nh_task_result.h"

class nhRemoteTaskManager;

// A friendship proposal: UInt64 user id, String (capacity 64) name, Blob
// (capacity 1024) attached data. Sent proposals use the id and the data.
class nhFriendshipProposal : public nhTaskResult {
 public:
  static constexpr uint32_t kNameSize = 64;
  static constexpr uint32_t kDataSize = 1024;
  bool deserialize(const nhReference<nhByteBuffer>& buffer) override;
  uint32_t getSizeOf() const override { return sizeof(*this); }

  uint64_t userId = 0;
  char name[kNameSize] = {};
  uint8_t data[kDataSize] = {};
  uint32_t dataLength = 0;  // bytes held in data
};

// A friend: UInt64 user id, String (capacity 64) name, a Bool and a UInt8
// whose meaning the server keeps.
class nhFriend : public nhTaskResult {
 public:
  static constexpr uint32_t kNameSize = 64;
  bool deserialize(const nhReference<nhByteBuffer>& buffer) override;
  uint32_t getSizeOf() const override { return sizeof(*this); }

  uint64_t userId = 0;
  char name[kNameSize] = {};
  bool flag = false;
  uint8_t value = 0;
};

// A friend group's name: UInt8 group id, String name (written with a
// maximum of 33 bytes, read with capacity 32).
class nhFriendGroupName : public nhTaskResult {
 public:
  static constexpr uint32_t kNameSize = 32;
  static constexpr uint32_t kWrittenNameSize = 33;
  bool deserialize(const nhReference<nhByteBuffer>& buffer) override;
  bool serialize(nhByteBuffer& buffer) const;
  uint32_t getSizeOf() const override { return sizeof(*this); }

  uint8_t groupId = 0;
  char name[kWrittenNameSize] = {};
};

// The friends service (lobby service 9). Each call is one remote task; the
// caller keeps the task reference and polls it. An offset or a group below
// 0 is left out of the request.
class nhFriends {
 public:
  static constexpr uint8_t kServiceId = 9;
  explicit nhFriends(nhRemoteTaskManager* manager) : _manager(manager) {}

  void proposeFriendship(nhReference<nhRemoteTask>* outTask, uint64_t userId, const void* data, uint32_t length);
  // Task 18 without a group (group below 0), task 24 with one.
  void proposeFriendships(nhReference<nhRemoteTask>* outTask, int32_t group, const nhFriendshipProposal* proposals,
                          uint32_t count);
  void withdrawProposals(nhReference<nhRemoteTask>* outTask, const uint64_t* userIds, uint32_t count);
  void getOutgoingProposals(nhReference<nhRemoteTask>* outTask, nhFriendshipProposal* results, uint32_t maximum,
                            int32_t offset);
  void getIncomingProposals(nhReference<nhRemoteTask>* outTask, nhFriendshipProposal* results, uint32_t maximum,
                            int32_t offset);
  void acceptProposals(nhReference<nhRemoteTask>* outTask, const uint64_t* userIds, uint32_t count);
  void rejectProposals(nhReference<nhRemoteTask>* outTask, const uint64_t* userIds, uint32_t count);
  void removeFriend(nhReference<nhRemoteTask>* outTask, uint64_t userId);
  void removeFriends(nhReference<nhRemoteTask>* outTask, const uint64_t* userIds, uint32_t count);
  void getFriends(nhReference<nhRemoteTask>* outTask, nhFriend* results, uint32_t maximum, int32_t offset);
  void setGroupName(nhReference<nhRemoteTask>* outTask, const nhFriendGroupName& group);
  void addFriendsToGroup(nhReference<nhRemoteTask>* outTask, const uint64_t* userIds, uint32_t count, uint8_t group);

 private:
  void sendIds(nhReference<nhRemoteTask>* outTask, uint8_t taskId, const uint64_t* userIds, uint32_t count);
  void getProposals(nhReference<nhRemoteTask>* outTask, uint8_t taskId, nhFriendshipProposal* results,
                    uint32_t maximum, int32_t offset);

  nhRemoteTaskManager* _manager;
};
