/*
 * Builds the friends service's requests and decodes its replies. Each public call writes its
 * arguments through a callback given to nhStartRemoteTask; calls that differ only in task id share
 * sendIds or getProposals. The callbacks capture the caller's arguments by reference, so they are
 * valid only while the starting call runs. Calls that return records attach the caller's array to
 * the task after a successful start, and that array must outlive the task.
 */
#include "online/sdk/nhLobby/nhFriends/nh_friends.h"

#include "online/sdk/nhLobby/nhRemoteTaskManager/nh_remote_task_request.h"

namespace {
constexpr char kFriendsChannel[] = "lobby/friends";
}

bool nhFriendshipProposal::deserialize(const nhReference<nhByteBuffer>& buffer) {
  if (!buffer->readUInt64(&userId) || !buffer->readString(name, kNameSize)) return false;
  // Passed in as the capacity of data; after the read it is capped, so dataLength cannot exceed
  // the array: a reported 1500 becomes 1024. A failed read leaves dataLength at 0, although the id
  // and name may already be overwritten.
  uint32_t length = kDataSize;
  bool ok = buffer->readBlob(data, &length);
  dataLength = ok ? (length < kDataSize ? length : kDataSize) : 0;
  return ok;
}

bool nhFriend::deserialize(const nhReference<nhByteBuffer>& buffer) {
  return buffer->readUInt64(&userId) && buffer->readString(name, kNameSize) && buffer->readBool(&flag) &&
         buffer->readUInt8(&value);
}

bool nhFriendGroupName::deserialize(const nhReference<nhByteBuffer>& buffer) {
  return buffer->readUInt8(&groupId) && buffer->readString(name, kNameSize);
}

bool nhFriendGroupName::serialize(nhByteBuffer& buffer) const {
  return buffer.writeUInt8(groupId) && buffer.writeString(name, kWrittenNameSize);
}

void nhFriends::proposeFriendship(nhReference<nhRemoteTask>* outTask, uint64_t userId, const void* data,
                                  uint32_t length) {
  nhStartRemoteTask(_manager, kFriendsChannel, kServiceId, 1, outTask, [&](nhByteBuffer& b) {
    // A null data pointer leaves the blob out altogether, while a non-null pointer with length 0
    // still writes one.
    return b.writeUInt64(userId) && (!data || b.writeBlob(data, length));
  });
}

void nhFriends::proposeFriendships(nhReference<nhRemoteTask>* outTask, int32_t group,
                                   const nhFriendshipProposal* proposals, uint32_t count) {
  uint8_t taskId = group < 0 ? 18 : 24;
  nhStartRemoteTask(_manager, kFriendsChannel, kServiceId, taskId, outTask, [&](nhByteBuffer& b) {
    if (group >= 0 && !b.writeUInt32(uint32_t(group))) return false;
    // No count is written: the proposals simply follow one another, after the group if there is
    // one.
    for (uint32_t i = 0; i < count; ++i) {
      const nhFriendshipProposal& p = proposals[i];
      uint32_t length = p.dataLength < nhFriendshipProposal::kDataSize ? p.dataLength : nhFriendshipProposal::kDataSize;
      // Unlike proposeFriendship, an empty attachment is left out by its length, so a proposal
      // without data is just its id.
      if (!b.writeUInt64(p.userId) || (length != 0 && !b.writeBlob(p.data, length))) return false;
    }
    return true;
  });
}

// Shared body of the calls whose request is a bare run of user ids; a count of 0 sends no ids. The
// callers differ in the task id they pass.
void nhFriends::sendIds(nhReference<nhRemoteTask>* outTask, uint8_t taskId, const uint64_t* userIds,
                        uint32_t count) {
  nhStartRemoteTask(_manager, kFriendsChannel, kServiceId, taskId, outTask, [&](nhByteBuffer& b) {
    for (uint32_t i = 0; i < count; ++i) {
      if (!b.writeUInt64(userIds[i])) return false;
    }
    return true;
  });
}

void nhFriends::withdrawProposals(nhReference<nhRemoteTask>* outTask, const uint64_t* userIds, uint32_t count) {
  sendIds(outTask, 22, userIds, count);
}

void nhFriends::acceptProposals(nhReference<nhRemoteTask>* outTask, const uint64_t* userIds, uint32_t count) {
  sendIds(outTask, 19, userIds, count);
}

void nhFriends::rejectProposals(nhReference<nhRemoteTask>* outTask, const uint64_t* userIds, uint32_t count) {
  sendIds(outTask, 20, userIds, count);
}

void nhFriends::removeFriend(nhReference<nhRemoteTask>* outTask, uint64_t userId) { sendIds(outTask, 4, &userId, 1); }

void nhFriends::removeFriends(nhReference<nhRemoteTask>* outTask, const uint64_t* userIds, uint32_t count) {
  sendIds(outTask, 21, userIds, count);
}

void nhFriends::getProposals(nhReference<nhRemoteTask>* outTask, uint8_t taskId, nhFriendshipProposal* results,
                             uint32_t maximum, int32_t offset) {
  bool started = nhStartRemoteTask(_manager, kFriendsChannel, kServiceId, taskId, outTask, [&](nhByteBuffer& b) {
    return b.writeUInt32(maximum) && (offset < 0 || b.writeUInt32(uint32_t(offset)));
  });
  // The same maximum limits the request and sizes the result array, so results must have room for
  // that many records.
  if (started) (*outTask)->setTaskResult(results, maximum);
}

void nhFriends::getOutgoingProposals(nhReference<nhRemoteTask>* outTask, nhFriendshipProposal* results,
                                     uint32_t maximum, int32_t offset) {
  getProposals(outTask, 12, results, maximum, offset);
}

void nhFriends::getIncomingProposals(nhReference<nhRemoteTask>* outTask, nhFriendshipProposal* results,
                                     uint32_t maximum, int32_t offset) {
  getProposals(outTask, 14, results, maximum, offset);
}

void nhFriends::getFriends(nhReference<nhRemoteTask>* outTask, nhFriend* results, uint32_t maximum, int32_t offset) {
  bool started = nhStartRemoteTask(_manager, kFriendsChannel, kServiceId, 5, outTask, [&](nhByteBuffer& b) {
    return b.writeUInt32(maximum) && (offset < 0 || b.writeUInt32(uint32_t(offset)));
  });
  if (started) (*outTask)->setTaskResult(results, maximum);
}

void nhFriends::setGroupName(nhReference<nhRemoteTask>* outTask, const nhFriendGroupName& group) {
  nhStartRemoteTask(_manager, kFriendsChannel, kServiceId, 8, outTask, [&](nhByteBuffer& b) { return group.serialize(b); });
}

void nhFriends::addFriendsToGroup(nhReference<nhRemoteTask>* outTask, const uint64_t* userIds, uint32_t count,
                                  uint8_t group) {
  nhStartRemoteTask(_manager, kFriendsChannel, kServiceId, 28, outTask, [&](nhByteBuffer& b) {
    // Unlike sendIds, this request wraps the ids in a typed array, so the group that follows can
    // be told apart from them.
    if (!b.writeArrayStart(NH_TYPE_UINT64, count, 8)) return false;
    for (uint32_t i = 0; i < count; ++i) {
      if (!b.writeUInt64(userIds[i])) return false;
    }
    return b.writeArrayEnd() && b.writeUInt8(group);
  });
}
