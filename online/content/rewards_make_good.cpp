/*
 * Keeps one make-good reward per user in _rewards, filled from the key archive and emptied by the
 * game. Loamfast event 1 leads through readReward to onRead, which stores the reward and announces
 * it; clearReward drops it and queues a write of zeros. Each task carries a block of three entries
 * from makeEntries, which its completion callback must hand to freeEntries.
 */
#include "online/content/rewards_make_good.h"

#include "online/sdk/nhMemory/nh_memory.h"
#include "online/services/network/lsg_connection.h"
#include "online/services/network/lsg_manager.h"
#include "online/services/network/network_context.h"
#include "online/services/platform/lf_device.h"
#include "online/services/tasks/lobby_tasks.h"

namespace loamfast {

namespace {

lfNetworkLSGConnection* titleConnectionOf(uint64_t userId) {
  lfLSGManager* lobbies = lfLSGManager::getInstance();
  return lobbies ? lobbies->getUserLsgConnection(userId, lfMakeGoodRewardManager::kLobbyIndex) : nullptr;
}

// Three entries for keys 1 to 3 (nhMemory; null when there is no memory).
nhKeyValuePair* makeEntries(uint8_t updateMode) {
  // The block is raw memory with the entries constructed in place, so it has to go back through
  // freeEntries, which destroys the three entries and then returns the block; nhDelete does not
  // fit it.
  auto* entries = static_cast<nhKeyValuePair*>(nhMemory::allocate(3 * sizeof(nhKeyValuePair)));
  if (!entries) return nullptr;
  for (uint16_t i = 0; i < 3; ++i) new (&entries[i]) nhKeyValuePair(uint16_t(i + 1), 0, updateMode);
  return entries;
}

void freeEntries(nhKeyValuePair* entries) {
  if (!entries) return;
  for (int i = 0; i < 3; ++i) entries[i].~nhKeyValuePair();
  nhMemory::deallocate(entries);
}

}  // namespace

void lfMakeGoodRewardManager::initialize() {
  if (_registered) return;
  if (lfNetworkContext* context = lfNetworkContext::get()) context->getDispatcher().addHandler(this);
  _registered = true;
}

void lfMakeGoodRewardManager::deinitialize() {
  if (_registered) {
    if (lfNetworkContext* context = lfNetworkContext::get()) context->getDispatcher().removeHandler(this);
    _registered = false;
  }
  _rewards.clear();
}

void lfMakeGoodRewardManager::handleEvent(lfNetworkEvent* event) {
  if (!event || event->_type != LF_EVENT_LOAMFAST) return;
  auto* loamfast = static_cast<lfLoamfastEvent*>(event);
  if (loamfast->_code == 1) readReward(loamfast->_userId);
}

void lfMakeGoodRewardManager::readReward(uint64_t userId) {
  if (userId == 0) return;
  lfNetworkLSGConnection* connection = titleConnectionOf(userId);
  if (!connection) return;
  nhKeyValuePair* entries = makeEntries(1);
  auto* task = entries ? nhNew<lfNetworkTaskReadKeyArchive>() : nullptr;
  if (!task) {
    freeEntries(entries);
    return;
  }
  task->_entityId = userId;
  task->_pairs = entries;
  task->_count = 3;
  task->_completionCallback = &onRead;
  connection->addTask(task);
}

void lfMakeGoodRewardManager::onRead(lfNetworkTask* task) {
  auto* read = static_cast<lfNetworkTaskKeyArchive*>(task);
  lfMakeGoodRewardManager* self = getInstance();
  if (self && read->getCompletedSuccessfully() && read->_pairs) {
    lfMakeGoodReward info{0, 0, 0};
    for (uint32_t i = 0; i < read->_count; ++i) {
      // Just the low half counts: a stored 0x100000005 is taken as 5.
      const uint32_t low = uint32_t(uint64_t(read->_pairs[i].value));
      // Entries are matched by key, not by position, and a key that does not appear leaves its
      // field at 0.
      switch (read->_pairs[i].key) {
        case kTypeKey: info.type = int32_t(low); break;
        case kValueKey: info.value = int32_t(low); break;
        case kTimestampKey: info.timestamp = low; break;
        default: break;
      }
    }
    const uint64_t userId = read->_entityId;
    // A successful read replaces what was kept, so zeros in the archive also remove an earlier
    // reward. A failed read does not get here and leaves the earlier one in place.
    self->_rewards.remove(userId);
    // A value of 0 is accepted; a type or timestamp of 0 means there is no reward.
    if (info.type != 0 && info.timestamp != 0) {
      self->_rewards.put(userId, info);
      // Posted after the reward is stored, so a handler can fetch it with getReward at once.
      postLoamfastEvent(kReadyEvent, self, userId);
    }
  }
  freeEntries(read->_pairs);
  read->_pairs = nullptr;
}

bool lfMakeGoodRewardManager::hasReward(uint64_t userId) const {
  lfMakeGoodReward info;
  return _rewards.get(userId, info);
}

int32_t lfMakeGoodRewardManager::getReward(uint64_t userId, lfMakeGoodReward* out) const {
  if (userId == 0 || !out) return 3;
  *out = lfMakeGoodReward{0, 0, 0};
  _rewards.get(userId, *out);
  return 0;
}

int32_t lfMakeGoodRewardManager::clearReward(uint64_t userId) {
  if (userId == 0) return 3;
  // Checked before the connection, so a user without a reward gets 0 even when offline, not 6.
  if (_rewards.getSize() == 0 || !hasReward(userId)) return 0;
  lfNetworkLSGConnection* connection = titleConnectionOf(userId);
  if (!connection) return 6;
  // Removed before the write is queued: from here hasReward answers false, and a second
  // clearReward ends above without sending another write.
  _rewards.remove(userId);
  // Update mode 0: the zeros are sent.
  nhKeyValuePair* entries = makeEntries(0);
  auto* task = entries ? nhNew<lfNetworkTaskWriteKeyArchive>() : nullptr;
  if (!task) {
    freeEntries(entries);
    return 0;
  }
  task->_entityId = userId;
  task->_pairs = entries;
  task->_count = 3;
  task->_completionCallback = &onCleared;
  connection->addTask(task);
  return 0;
}

void lfMakeGoodRewardManager::onCleared(lfNetworkTask* task) {
  auto* write = static_cast<lfNetworkTaskKeyArchive*>(task);
  freeEntries(write->_pairs);
  write->_pairs = nullptr;
}

}  // namespace loamfast
