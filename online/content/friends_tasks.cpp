/*
 * Runs the remote friend calls, as single tasks and as sequences that chain them. A sequence
 * queues a sub-task, often with a callback; when the sub-task succeeds, the callback finds its
 * sequence again and queues the next step, and after a failure or a cancellation no further step
 * follows. Results land in buffers that the sequence owns or its creator lends, so these must
 * outlive the steps. The start methods return 1 when the task is under way and 0 otherwise. Some
 * sequences also share the manager's friend cache and the exclusion list in the user's key
 * archive.
 */
#include "online/content/friends_tasks.h"

#include <cjson/cJSON.h>

#include <cstring>
#include <new>

#include "online/sdk/nhLobby/nh_lobby_service.h"
#include "online/sdk/nhPlatformLog/nh_log.h"
#include "online/services/config/online_config.h"
#include "online/services/platform/lf_text.h"
#include "online/services/tasks/http_tasks.h"

namespace loamfast {

namespace {

// nhMemory hands out raw bytes, so the elements are constructed in place. The array must go back
// through deleteArray with the same n. Zero elements and a failed allocation both give null.
template <class T>
T* newArray(uint32_t n) {
  if (n == 0) return nullptr;
  auto* p = static_cast<T*>(nhMemory::allocate(uint64_t(n) * sizeof(T)));
  if (p) {
    for (uint32_t i = 0; i < n; ++i) new (&p[i]) T();
  }
  return p;
}

// n must be the number given to newArray: a smaller one skips destructors, a larger one runs past
// the array. Null is accepted, so owners can call this again after clearing their pointer.
template <class T>
void deleteArray(T* p, uint32_t n) {
  if (!p) return;
  for (uint32_t i = 0; i < n; ++i) p[i].~T();
  nhMemory::deallocate(p);
}

// The tasks need their own copy because several callers pass ids in stack arrays, which are gone
// once the callback returns. An empty list, a null list and a failed allocation all give null, and
// the constructors then set their count to 0.
uint64_t* copyIds(const uint64_t* ids, uint32_t count) {
  if (!ids || count == 0) return nullptr;
  auto* copy = static_cast<uint64_t*>(nhMemory::allocate(uint64_t(count) * sizeof(uint64_t)));
  if (copy) std::memcpy(copy, ids, size_t(count) * sizeof(uint64_t));
  return copy;
}

// A missing lobby service and a missing friends service both give null, so the start methods test
// a single pointer.
nhFriends* friendsOf(lfNetworkTaskNetherhall* task) {
  nhLobbyService* lobby = task->getLobbyService();
  return lobby ? lobby->getFriends() : nullptr;
}

// The step rule: go on only when the sub-task succeeded, no step failed
// and the sequence is not cancelled.
template <class S>
S* stepOwner(lfNetworkTask* task) {
  // The cast is unchecked: S must be the class that queued the task, since owner() knows just the
  // base class.
  return static_cast<S*>(lfFriendsSequence::owner(task));
}

// Fails the sequence with the sub-task's error code (when it has one).
void failWith(lfNetworkTaskNetherhallSequence* self, lfNetworkTask* task) {
  // A sequence that is already cancelled keeps the error code of its first failure.
  if (!self || self->_cancelled) return;
  if (task->_errorCode != 0) self->_errorCode = task->_errorCode;
  self->cancel();
}

template <class T>
T* queueStep(lfFriendsSequence* owner, T* task, lfTaskCallback callback) {
  // A null task from a failed nhNew passes through as null, so callers can create and queue in one
  // expression and test the result once.
  return static_cast<T*>(owner->step(task, callback));
}

// Stops the remote task from writing into results about to be freed.
void detach(const nhReference<nhRemoteTask>& remote) {
  if (remote) remote->setTaskResult(static_cast<nhTaskResult*>(nullptr), 0);
}

}  // namespace

// ---- sequences ----------------------------------------------------------------------------

static_assert(sizeof(lfTaskCallback) == sizeof(void*), "a step callback is kept in the creator word");

// Uses the sub-task's completion callback, user data and creator word for the sequence's own
// bookkeeping, so a queued step cannot carry a context of its own there. The fields are set before
// addTask, so they are in place however soon the task ends.
lfNetworkTaskNetherhall* lfFriendsSequence::step(lfNetworkTaskNetherhall* task, lfTaskCallback callback) {
  if (!task) return nullptr;
  task->_completionCallback = &onStepDone;
  task->_callbackUserData = this;
  // The bytes are copied instead of cast because C++ does not guarantee a conversion between
  // function pointers and void*. onStepDone copies them back the same way.
  std::memcpy(&task->_creatorWord, &callback, sizeof(callback));
  addTask(task);
  return task;
}

// The _stepFailed test matters when two steps are queued side by side: the second may succeed
// after the first has failed, and must not carry the sequence on.
lfFriendsSequence* lfFriendsSequence::owner(lfNetworkTask* task) {
  auto* self = static_cast<lfFriendsSequence*>(task->_callbackUserData);
  return self && !self->_cancelled && !self->_stepFailed && task->getCompletedSuccessfully() ? self : nullptr;
}

void lfFriendsSequence::onStepDone(lfNetworkTask* task) {
  auto* self = static_cast<lfFriendsSequence*>(task->_callbackUserData);
  lfTaskCallback callback = nullptr;
  std::memcpy(&callback, &task->_creatorWord, sizeof(callback));
  // The callback also runs for a failed sub-task, so it has to check the result itself, mostly
  // through stepOwner. The sequence is still used afterwards, so a callback must not destroy it.
  if (callback) callback(task);
  if (self && !task->getCompletedSuccessfully()) self->_stepFailed = true;
}

// ---- single calls ----------------------------------------------------------------------

lfFriendIdListTask::lfFriendIdListTask(const uint64_t* ids, uint32_t count) {
  _ids = copyIds(ids, count);
  // A failed copy leaves a count of 0, and prepare() then turns the task down as it does an empty
  // list.
  _count = _ids ? count : 0;
}

lfFriendIdListTask::~lfFriendIdListTask() { nhMemory::deallocate(_ids); }

// The shared first part of the batch starts: the base start runs first, then the friends service
// is looked up. On null the caller returns 0 without a remote call.
nhFriends* lfFriendIdListTask::prepare() {
  if (!lfNetworkTaskNetherhall::start()) return nullptr;
  nhFriends* friends = friendsOf(this);
  return friends && _count != 0 ? friends : nullptr;
}

lfNetworkTaskAcceptFriendInviteBatch::lfNetworkTaskAcceptFriendInviteBatch(const uint64_t* ids, uint32_t count)
    : lfFriendIdListTask(ids, count) {
  _label = "AcceptInviteBatch";
}
int32_t lfNetworkTaskAcceptFriendInviteBatch::start() {
  nhFriends* friends = prepare();
  if (!friends) return 0;
  nhReference<nhRemoteTask> task;
  friends->acceptProposals(&task, _ids, _count);
  return startedWhenPending(task);
}

lfNetworkTaskDeclineFriendInviteBatch::lfNetworkTaskDeclineFriendInviteBatch(const uint64_t* ids, uint32_t count)
    : lfFriendIdListTask(ids, count) {
  _label = "DeclineInviteBatch";
}
int32_t lfNetworkTaskDeclineFriendInviteBatch::start() {
  nhFriends* friends = prepare();
  if (!friends) return 0;
  nhReference<nhRemoteTask> task;
  friends->rejectProposals(&task, _ids, _count);
  return startedWhenPending(task);
}

lfNetworkTaskCancelFriendInviteBatch::lfNetworkTaskCancelFriendInviteBatch(const uint64_t* ids, uint32_t count)
    : lfFriendIdListTask(ids, count) {
  _label = "CancelInviteBatch";
}
int32_t lfNetworkTaskCancelFriendInviteBatch::start() {
  nhFriends* friends = prepare();
  if (!friends) return 0;
  nhReference<nhRemoteTask> task;
  friends->withdrawProposals(&task, _ids, _count);
  return startedWhenPending(task);
}

lfNetworkTaskRemoveFriendBatch::lfNetworkTaskRemoveFriendBatch(const uint64_t* ids, uint32_t count)
    : lfFriendIdListTask(ids, count) {
  _label = "RemoveFriendBatch";
}
int32_t lfNetworkTaskRemoveFriendBatch::start() {
  nhFriends* friends = prepare();
  if (!friends) return 0;
  nhReference<nhRemoteTask> task;
  friends->removeFriends(&task, _ids, _count);
  return startedWhenPending(task);
}

// One group number applies to the whole batch, so friends bound for different groups need separate
// tasks, as in groupStep.
lfNetworkTaskSendFriendGroupBatch::lfNetworkTaskSendFriendGroupBatch(const uint64_t* ids, uint32_t count,
                                                                     uint8_t group)
    : lfFriendIdListTask(ids, count), _group(group) {
  _label = "SendFriendGroupBatch";
}
int32_t lfNetworkTaskSendFriendGroupBatch::start() {
  nhFriends* friends = prepare();
  if (!friends) return 0;
  nhReference<nhRemoteTask> task;
  friends->addFriendsToGroup(&task, _ids, _count, _group);
  return startedWhenPending(task);
}

lfNetworkTaskRemoveFriend::lfNetworkTaskRemoveFriend(uint64_t friendId) : _friendId(friendId) {
  _label = "RemoveFriend";
}
int32_t lfNetworkTaskRemoveFriend::start() {
  // Id 0 stands for no user and is refused before the friends service is asked.
  if (!lfNetworkTaskNetherhall::start() || _friendId == 0) return 0;
  nhFriends* friends = friendsOf(this);
  if (!friends) return 0;
  nhReference<nhRemoteTask> task;
  friends->removeFriend(&task, _friendId);
  return startedWhenPending(task);
}

lfNetworkTaskCreateFriendGroup::lfNetworkTaskCreateFriendGroup(const nhFriendGroupName& group) {
  _label = "CreateFriendGroup";
  // The task keeps its own copy of the record, so clearing the caller's array later does not
  // change what is sent. The last byte is forced to zero because the raw copy does not ensure a
  // terminator.
  _group.groupId = group.groupId;
  std::memcpy(_group.name, group.name, sizeof(_group.name));
  _group.name[sizeof(_group.name) - 1] = '\0';
}
int32_t lfNetworkTaskCreateFriendGroup::start() {
  if (!lfNetworkTaskNetherhall::start()) return 0;
  nhFriends* friends = friendsOf(this);
  if (!friends) return 0;
  nhReference<nhRemoteTask> task;
  friends->setGroupName(&task, _group);
  return startedWhenPending(task);
}

namespace {
// Overwrites the version field whatever the caller put there: byte 168 becomes '3' and bytes 169
// to 179 become zero. The message, the marker and the group byte at 180 pass through. With a null
// source the rest of the target is left as it was.
void copyInviteData(uint8_t* to, const uint8_t* from) {
  if (from) std::memcpy(to, from, lfInviteData::kSize);
  std::memset(to + lfInviteData::kVersionOffset, 0, lfInviteData::kVersionSize);
  to[lfInviteData::kVersionOffset] = '3';
}
}  // namespace

lfNetworkTaskSendFriendInvite::lfNetworkTaskSendFriendInvite(uint64_t recipient, const uint8_t* data)
    : _recipient(recipient) {
  _label = "SendInvite";
  copyInviteData(_data, data);
}
int32_t lfNetworkTaskSendFriendInvite::start() {
  if (!lfNetworkTaskNetherhall::start() || _recipient == 0) return 0;
  nhFriends* friends = friendsOf(this);
  if (!friends) return 0;
  nhReference<nhRemoteTask> task;
  friends->proposeFriendship(&task, _recipient, _data, lfInviteData::kSize);
  return startedWhenPending(task);
}

lfNetworkTaskSendFriendInviteBatch::lfNetworkTaskSendFriendInviteBatch(const uint8_t* data, const uint64_t* ids,
                                                                       uint32_t count)
    : lfFriendIdListTask(ids, count) {
  _label = "SendInviteBatch";
  copyInviteData(_data, data);
}
lfNetworkTaskSendFriendInviteBatch::~lfNetworkTaskSendFriendInviteBatch() { deleteArray(_proposals, _count); }
int32_t lfNetworkTaskSendFriendInviteBatch::start() {
  nhFriends* friends = prepare();
  if (!friends) return 0;
  // The proposals stay in a member until the destructor, because the remote call is given their
  // address. _count must not change in between, as deleteArray uses it.
  if (!_proposals) _proposals = newArray<nhFriendshipProposal>(_count);
  if (!_proposals) return 0;
  for (uint32_t i = 0; i < _count; ++i) {
    _proposals[i].userId = _ids[i];
    // Each proposal carries a full copy of the 1024 bytes, so 100 recipients take 102400 bytes of
    // invitation data.
    std::memcpy(_proposals[i].data, _data, lfInviteData::kSize);
    _proposals[i].dataLength = lfInviteData::kSize;
  }
  nhReference<nhRemoteTask> task;
  friends->proposeFriendships(&task, -1, _proposals, _count);
  return startedWhenPending(task);
}

lfNetworkTaskGetFriendsList::lfNetworkTaskGetFriendsList(uint32_t wanted, lfFriendInfo* out, uint32_t* outCount)
    : _wanted(wanted), _out(out), _outCount(outCount) {
  _label = "GetFriendsList";
}
lfNetworkTaskGetFriendsList::~lfNetworkTaskGetFriendsList() { freeResults(); }
// Detaching comes before deleting, or the remote task could still write into freed memory.
// Clearing the pointer lets the destructor call this again after finish() and find nothing left to
// free.
void lfNetworkTaskGetFriendsList::freeResults() {
  detach(_remoteTask);
  deleteArray(_results, _wanted);
  _results = nullptr;
}
int32_t lfNetworkTaskGetFriendsList::start() {
  if (!lfNetworkTaskNetherhall::start() || !_out || !_outCount || _wanted == 0) return 0;
  nhFriends* friends = friendsOf(this);
  if (!friends) return 0;
  _results = newArray<nhFriend>(_wanted);
  if (!_results) return 0;
  nhReference<nhRemoteTask> task;
  friends->getFriends(&task, _results, _wanted, -1);
  // If the call did not get going, the results are released at once instead of waiting for the
  // destructor.
  if (startedWhenPending(task)) return 1;
  freeResults();
  return 0;
}
// Copies the results on success and frees them in either case. The display name and the metadata
// fields of the records are not written, so the caller should hand over cleared ones, as the cache
// refresh does with clearFriends.
void lfNetworkTaskGetFriendsList::finish() {
  if (_results && getCompletedSuccessfully() && _out && _outCount) {
    uint32_t n = getResultCount();
    // The count comes from the service and is cut to the size of both arrays.
    if (n > _wanted) n = _wanted;
    for (uint32_t i = 0; i < n; ++i) {
      lfFriendInfo& record = _out[i];
      lfStrCpy(_results[i].name, record.userName, sizeof(record.userName));
      record.userId = _results[i].userId;
      record.isOnline = _results[i].flag ? 1 : 0;
      record.groupId = _results[i].value;
    }
    *_outCount = n;
  }
  freeResults();
}

// out needs room for wanted records. With 30 received and 20 wanted, 20 are copied and reported.
void copyFriendInvites(const nhFriendshipProposal* results, uint32_t received, uint32_t wanted, lfFriendInvite* out,
                       uint32_t* outCount) {
  const uint32_t n = received < wanted ? received : wanted;
  for (uint32_t i = 0; i < n; ++i) {
    lfFriendInvite& record = out[i];
    record.userId = results[i].userId;
    lfStrCpy(results[i].name, record.userName, sizeof(record.userName));
    // Data shorter than 1024 bytes, say 500, is replaced by zeros while the sender's id and name
    // are kept. The marker is then empty, so the invitation does not count as automatic.
    if (results[i].dataLength >= lfInviteData::kSize) {
      std::memcpy(record.data, results[i].data, lfInviteData::kSize);
    } else {
      std::memset(record.data, 0, sizeof(record.data));
    }
  }
  if (outCount) *outCount = n;
}

// With a null out the reader keeps its results after finishing, for getNumInvites to count;
// otherwise finish() copies them out and frees them.
lfFriendInviteReader::lfFriendInviteReader(lfFriendInvite* out, uint32_t* outCount, uint32_t wanted)
    : _out(out), _outCount(outCount), _wanted(wanted) {}
lfFriendInviteReader::~lfFriendInviteReader() { freeResults(); }
bool lfFriendInviteReader::allocateResults() {
  if (_wanted == 0) return false;
  _results = newArray<nhFriendshipProposal>(_wanted);
  return _results != nullptr;
}
void lfFriendInviteReader::freeResults() {
  detach(_remoteTask);
  deleteArray(_results, _wanted);
  _results = nullptr;
}
void lfFriendInviteReader::finish() {
  if (!_out) return;  // the results stay for the count
  // Has to come before freeResults, which takes away the source of the copy.
  if (_results && getCompletedSuccessfully()) copyFriendInvites(_results, getResultCount(), _wanted, _out, _outCount);
  freeResults();
}

lfNetworkTaskGetIncomingFriendInvites::lfNetworkTaskGetIncomingFriendInvites(lfFriendInvite* out,
                                                                             uint32_t* outCount, uint32_t wanted)
    : lfFriendInviteReader(out, outCount, wanted) {
  _label = "GetIncomingInvites";
}
int32_t lfNetworkTaskGetIncomingFriendInvites::start() {
  if (!lfNetworkTaskNetherhall::start()) return 0;
  nhFriends* friends = friendsOf(this);
  if (!friends || !allocateResults()) return 0;
  nhReference<nhRemoteTask> task;
  friends->getIncomingProposals(&task, _results, _wanted, -1);
  if (startedWhenPending(task)) return 1;
  freeResults();
  return 0;
}
// Adds to *count, so the caller must set a starting value. With 5 received, 2 of them marked
// "FACEBOOK" or "GAMECENTER", onlyNotAutomatic adds 3. Before a successful completion the status
// is 6 and the count stays as it was.
int32_t lfNetworkTaskGetIncomingFriendInvites::getNumInvites(bool onlyNotAutomatic, uint32_t* count) const {
  if (!getCompletedSuccessfully()) return 6;
  if (!_remoteTask || !count) return 3;
  if (!_results) return 0;  // given an output buffer: nothing kept
  uint32_t n = getResultCount();
  if (n > _wanted) n = _wanted;
  for (uint32_t i = 0; i < n; ++i) {
    if (!onlyNotAutomatic || !lfIsAutoInvite(_results[i].data, _results[i].dataLength)) ++*count;
  }
  return 0;
}

lfNetworkTaskGetOutgoingFriendInvites::lfNetworkTaskGetOutgoingFriendInvites(lfFriendInvite* out,
                                                                             uint32_t* outCount, uint32_t wanted)
    : lfFriendInviteReader(out, outCount, wanted) {
  _label = "GetOutgoingInvites";
}
int32_t lfNetworkTaskGetOutgoingFriendInvites::start() {
  // Unlike the incoming reader, this one insists on both outputs, since it offers no way to count
  // results kept inside.
  if (!lfNetworkTaskNetherhall::start() || !_out || !_outCount) return 0;
  nhFriends* friends = friendsOf(this);
  if (!friends || !allocateResults()) return 0;
  nhReference<nhRemoteTask> task;
  friends->getOutgoingProposals(&task, _results, _wanted, -1);
  if (startedWhenPending(task)) return 1;
  freeResults();
  return 0;
}

// ---- group naming --------------------------------------------------------------------

lfNetworkTaskCreateFriendGroupsSequence::lfNetworkTaskCreateFriendGroupsSequence(nhFriendGroupName* groups)
    : _groups(groups) {
  _label = "CreateFriendGroupsSequence";
}
int32_t lfNetworkTaskCreateFriendGroupsSequence::start() {
  if (!lfNetworkTaskNetherhall::start() || !_groups) return 0;
  return nextStep() ? 1 : 0;
}
// Names one group per call and is called again by onStep after each success, so the groups are
// named one after another and a failure ends the chain. _step runs 0, 1, 2 for groups 1, 2, 3;
// group 0, "INVALID", is skipped. At 3 it returns false with nothing queued.
bool lfNetworkTaskCreateFriendGroupsSequence::nextStep() {
  const uint32_t n = _step++;
  if (n > 2) return false;
  nhFriendGroupName& record = _groups[n + 1];
  // The number and name are also left in the caller's array, which must therefore outlive the
  // sequence.
  record.groupId = uint8_t(n + 1);
  lfStrCpy(lfFriendGroupName(n + 1), record.name, nhFriendGroupName::kNameSize + 1);
  return queueStep(this, nhNew<lfNetworkTaskCreateFriendGroup>(record), &onStep) != nullptr;
}
void lfNetworkTaskCreateFriendGroupsSequence::onStep(lfNetworkTask* task) {
  if (auto* self = stepOwner<lfNetworkTaskCreateFriendGroupsSequence>(task)) self->nextStep();
}

// ---- friends list with metadata ----------------------------------------------------------

lfNetworkTaskGetFriendsListWithMetaDataSequence::lfNetworkTaskGetFriendsListWithMetaDataSequence(
    uint32_t wanted, uint32_t flags, lfFriendInfo* out, uint32_t* outCount)
    : _wanted(wanted), _out(out), _outCount(outCount) {
  _label = "GetFriendsListWithMetaDataSequence";
  if (flags == 0xFFFFFFFFu) {
    _keys[0] = kFriendKeyLastOnline;
    _keys[1] = kFriendKeyLastGame;
    _keys[2] = kFriendKeyGamesOwned;
    _keyCount = 3;
  } else {
    // Picks the keys by flag bit: flags 6 (2 + 4) gives keys 1000 and 1002. Without a known bit
    // there are no keys, and onList then stops after the plain list.
    if (flags & kFriendMetaLastOnline) _keys[_keyCount++] = kFriendKeyLastOnline;
    if (flags & kFriendMetaLastGame) _keys[_keyCount++] = kFriendKeyLastGame;
    if (flags & kFriendMetaGamesOwned) _keys[_keyCount++] = kFriendKeyGamesOwned;
  }
  // Without lent outputs the sequence makes its own, zeroed because the list task leaves the
  // metadata fields untouched. _ownsOutputs tells the destructor to free them; lent buffers stay
  // with their owner.
  if (!_out && !_outCount && _wanted != 0) {
    _out = static_cast<lfFriendInfo*>(nhMemory::allocateZeroed(_wanted, sizeof(lfFriendInfo)));
    _outCount = static_cast<uint32_t*>(nhMemory::allocateZeroed(1, sizeof(uint32_t)));
    _ownsOutputs = true;
  }
}
lfNetworkTaskGetFriendsListWithMetaDataSequence::~lfNetworkTaskGetFriendsListWithMetaDataSequence() {
  // The steps hold pointers to the outputs, so they are drained before the buffers are freed.
  drainSteps();
  if (_ownsOutputs) {
    nhMemory::deallocate(_out);
    nhMemory::deallocate(_outCount);
  }
}
int32_t lfNetworkTaskGetFriendsListWithMetaDataSequence::start() {
  if (!lfNetworkTaskNetherhall::start() || !_out || !_outCount || _wanted == 0) return 0;
  return queueStep(this, nhNew<lfNetworkTaskGetFriendsList>(_wanted, _out, _outCount), &onList) ? 1 : 0;
}
// Second step: asks the key archive for the chosen keys of the friends just listed. An empty list
// or an empty key choice ends the sequence here, with the plain list as its result.
void lfNetworkTaskGetFriendsListWithMetaDataSequence::onList(lfNetworkTask* task) {
  auto* self = stepOwner<lfNetworkTaskGetFriendsListWithMetaDataSequence>(task);
  if (!self) return;
  uint32_t n = *self->_outCount;
  if (n > self->_wanted) n = self->_wanted;
  if (n == 0 || self->_keyCount == 0) return;
  auto* ids = static_cast<uint64_t*>(nhMemory::allocate(uint64_t(n) * sizeof(uint64_t)));
  auto* keys = static_cast<uint16_t*>(nhMemory::allocate(uint64_t(self->_keyCount) * sizeof(uint16_t)));
  auto* sets = newArray<nhEntityIDKeyArchiveMap>(n);
  auto* read = (ids && keys && sets) ? nhNew<lfNetworkTaskReadMultipleUserKeyArchiveSets>(ids, n, keys,
                                                                                         self->_keyCount, sets)
                                     : nullptr;
  // One failed allocation is enough to get here. The read task does not exist yet, so the arrays
  // that were made are freed by hand.
  if (!read) {
    nhMemory::deallocate(ids);
    nhMemory::deallocate(keys);
    deleteArray(sets, n);
    self->cancel();
    return;
  }
  for (uint32_t i = 0; i < n; ++i) ids[i] = self->_out[i].userId;
  std::memcpy(keys, self->_keys, self->_keyCount * sizeof(uint16_t));
  // Ownership passes to the read task once nothing can fail any more; setting these marks earlier
  // would clash with the cleanup above.
  read->_ownsKeys = read->_ownsUserIds = read->_ownsResults = true;
  self->_read = read;
  queueStep(self, read, &onMetaData);
}
void lfNetworkTaskGetFriendsListWithMetaDataSequence::onMetaData(lfNetworkTask* task) {
  auto* self = stepOwner<lfNetworkTaskGetFriendsListWithMetaDataSequence>(task);
  if (!self) return;
  auto* read = static_cast<lfNetworkTaskReadMultipleUserKeyArchiveSets*>(task);
  uint32_t sets = read->getResultCount();
  // The number of sets reported is cut to the number of users asked for, which is the size of
  // _results.
  if (sets > read->_userCount) sets = read->_userCount;
  const uint32_t n = *self->_outCount < self->_wanted ? *self->_outCount : self->_wanted;
  for (uint32_t s = 0; s < sets; ++s) {
    const nhEntityIDKeyArchiveMap& set = read->_results[s];
    if (set.pairs.getCount() == 0) continue;
    lfFriendInfo* record = nullptr;
    // Sets are matched to friends by id, not by position, so the answer may come in another order
    // or leave friends out. The search is linear over the friends listed.
    for (uint32_t i = 0; i < n && !record; ++i) {
      if (self->_out[i].userId == set.entityId) record = &self->_out[i];
    }
    if (!record) continue;
    for (uint32_t p = 0; p < set.pairs.getCount(); ++p) {
      const nhKeyValuePair& pair = set.pairs[p];
      // Archive values are wider than these fields, so they are cut to 32 and 16 bits; the
      // games-owned set uses all 64. A key missing from the answer leaves its field as it was.
      if (pair.key == kFriendKeyLastOnline) record->lastOnlineTime = uint32_t(uint64_t(pair.value));
      if (pair.key == kFriendKeyLastGame) record->lastGamePlayed = uint16_t(uint64_t(pair.value));
      if (pair.key == kFriendKeyGamesOwned) record->gamesOwnedSet0 = uint64_t(pair.value);
    }
  }
}

// ---- cache refresh ---------------------------------------------------------------------------

lfNetworkTaskUpdateFriendCache::lfNetworkTaskUpdateFriendCache(uint64_t userId, uint32_t flags, lfFriendCache* cache)
    : _userId(userId), _flags(flags), _cache(cache) {
  _label = "UpdateFriendCache";
}
int32_t lfNetworkTaskUpdateFriendCache::start() {
  if (!lfNetworkTaskNetherhall::start() || _userId == 0 || !_cache) return 0;
  // Empties the cache and marks it before the list is queued, because the list task writes
  // directly into _friends and _count. From here until end() the queries refuse.
  _cache->clearFriends();
  _cache->_updating = true;
  _cache->_valid = false;
  auto* list = nhNew<lfNetworkTaskGetFriendsListWithMetaDataSequence>(lfFriendCache::kMaxFriends, _flags,
                                                                      _cache->_friends, &_cache->_count);
  if (!queueStep(this, list, &onList)) {
    // Without this, _updating would stay set and later refreshes would be refused with 7.
    end();
    return 0;
  }
  return 1;
}
// Clears the mark and announces the end of the refresh, whether it worked or not. The test of
// _updating keeps a second call from posting a second event.
void lfNetworkTaskUpdateFriendCache::end() {
  if (!_cache || !_cache->_updating) return;
  _cache->_updating = false;
  _cache->postUpdatedEvent();
}
// Does not use stepOwner, which gives null after a failure: the refresh must reach end() on that
// path too.
void lfNetworkTaskUpdateFriendCache::onList(lfNetworkTask* task) {
  auto* self = static_cast<lfNetworkTaskUpdateFriendCache*>(task->_callbackUserData);
  if (!self) return;
  const bool ok = task->getCompletedSuccessfully() && !self->_cancelled;
  // Set before the names are asked for, so a failed name request leaves a valid cache without
  // display names. Queries still wait for end(), as _updating is set.
  self->_cache->_valid = ok;
  if (ok) {
    nhString body = self->_cache->buildUserIdListJson();
    char url[512] = {};
    // An empty friend list gives an empty body, so no request is sent and the refresh ends right
    // away. The same happens when no server path is found.
    if (body.getLength() != 0 && getServerPath(19, url, sizeof(url))) {
      auto* names = nhNew<lfNetworkTaskHttp>(url, "application/json", body.getBuffer());
      if (names) {
        // The answer is written into this sequence's own buffer, so the sequence must stay alive
        // until the request is done.
        names->_responseBuffer = self->_response;
        names->_responseCapacity = kResponseBytes;
        queueStep(self, names, &onNames);
        return;
      }
    }
  }
  self->end();
}
void lfNetworkTaskUpdateFriendCache::onNames(lfNetworkTask* task) {
  auto* self = static_cast<lfNetworkTaskUpdateFriendCache*>(task->_callbackUserData);
  if (!self) return;
  if (task->getCompletedSuccessfully() && !self->_cancelled) {
    auto* names = static_cast<lfNetworkTaskHttp*>(task);
    uint32_t length = names->getResponseLength();
    // The length is cut to the buffer size before parsing, so the parser stays within the bytes
    // held.
    if (length > kResponseBytes) length = kResponseBytes;
    parseDisplayNames(self->_response, length, self->_cache);
  }
  self->end();
}
// Expects an object that maps decimal ids to names: {"42":"Fox"} sets the display name of friend
// 42. Members with another kind of value, an unreadable id or id 0 are skipped, and the rest still
// apply.
void lfNetworkTaskUpdateFriendCache::parseDisplayNames(const char* bytes, uint32_t length, lfFriendCache* cache) {
  if (!bytes || !cache || length == 0) return;
  // Read over the bytes received: a full buffer holds no terminator.
  lfJsonUseSdkMemory();
  cJSON* root = cJSON_ParseWithLength(bytes, length);
  if (!root) {
    NH_LOG_WARNING("lfFriendsManager", "The display names answer is not JSON");
    return;
  }
  if (cJSON_IsObject(root)) {
    for (cJSON* member = root->child; member; member = member->next) {
      if (!member->string || !cJSON_IsString(member) || !member->valuestring) continue;
      bool ok = false;
      const uint64_t id = lfStrToUInt64(member->string, 0, &ok);
      if (ok && id != 0) cache->setDisplayName(id, member->valuestring);
    }
  }
  cJSON_Delete(root);
}

// ---- removing and unlinking groups -------------------------------------------------------------

lfNetworkTaskRemoveAllFriendsInGroup::lfNetworkTaskRemoveAllFriendsInGroup(uint32_t group) : _group(group) {
  _label = "RemoveAllFriendsInGroupSequence";
}
int32_t lfNetworkTaskRemoveAllFriendsInGroup::start() {
  if (!lfNetworkTaskNetherhall::start()) return 0;
  lfFriendsManager* manager = lfFriendsManager::getInstance();
  lfFriendInfo found[lfFriendCache::kMaxFriends];
  uint32_t count = 0;
  // Takes the friends from the local cache, not the service, so an invalid or updating cache makes
  // the start fail.
  if (!manager || !manager->getFriendsInGroup(found, &count, _group)) return 0;
  uint64_t ids[lfFriendCache::kMaxFriends];
  uint32_t n = 0;
  for (uint32_t i = 0; i < count && i < lfFriendCache::kMaxFriends; ++i) {
    if (found[i].userId != 0) ids[n++] = found[i].userId;
  }
  // The batch task copies the ids, so the stack array can go. With nobody in the group nothing is
  // queued, and the start still returns 1.
  if (n != 0) queueStep(this, nhNew<lfNetworkTaskRemoveFriendBatch>(ids, n), nullptr);
  return 1;
}

lfNetworkTaskRemoveFriendBatchSequence::lfNetworkTaskRemoveFriendBatchSequence(uint64_t userId, const uint64_t* ids,
                                                                               uint32_t count)
    : _userId(userId) {
  _label = "RemoveFriendBatchSequence";
  _ids = copyIds(ids, count);
  _count = _ids ? count : 0;
}
lfNetworkTaskRemoveFriendBatchSequence::~lfNetworkTaskRemoveFriendBatchSequence() {
  // Steps are drained before the members they might still use are released.
  drainSteps();
  nhMemory::deallocate(_ids);
}
int32_t lfNetworkTaskRemoveFriendBatchSequence::start() {
  if (!lfNetworkTaskNetherhall::start() || _count == 0) return 0;
  return queueStep(this, nhNew<lfNetworkTaskRemoveFriendBatch>(_ids, _count), nullptr) ? 1 : 0;
}

lfNetworkTaskUnlinkFriendsSequence::lfNetworkTaskUnlinkFriendsSequence(uint64_t userId, uint32_t group)
    : _userId(userId), _group(group) {
  _label = "UnlinkFriendsSequence";
  std::memset(_invites, 0, sizeof(_invites));
}
int32_t lfNetworkTaskUnlinkFriendsSequence::start() {
  if (!lfNetworkTaskNetherhall::start() || _userId == 0) return 0;
  // The removal and the reading of incoming invitations are queued together; neither waits for the
  // other's callback.
  if (!queueStep(this, nhNew<lfNetworkTaskRemoveAllFriendsInGroup>(_group), &onGroupRemoved)) return 0;
  std::memset(_invites, 0, sizeof(_invites));
  _inviteCount = 0;
  return queueStep(this, nhNew<lfNetworkTaskGetIncomingFriendInvites>(_invites, &_inviteCount, lfFriendsManager::kMaxInvites),
              &onIncoming)
             ? 1
             : 0;
}
// Picks the users whose invitation carries this group's name as its marker, so group 1 selects
// "FACEBOOK". It serves received and sent invitations alike, since both use _invites in turn. ids
// needs room for kMaxInvites.
uint32_t lfNetworkTaskUnlinkFriendsSequence::collect(uint64_t* ids) const {
  uint32_t n = 0;
  const uint32_t count = _inviteCount < lfFriendsManager::kMaxInvites ? _inviteCount : lfFriendsManager::kMaxInvites;
  for (uint32_t i = 0; i < count; ++i) {
    if (_invites[i].userId != 0 && lfInviteData::markerEquals(_invites[i].data, lfFriendGroupName(_group))) {
      ids[n++] = _invites[i].userId;
    }
  }
  return n;
}
void lfNetworkTaskUnlinkFriendsSequence::onGroupRemoved(lfNetworkTask*) {
  // A failure marks the sequence failed; the invitation read queued beside
  // it still runs but adds nothing.
}
void lfNetworkTaskUnlinkFriendsSequence::onIncoming(lfNetworkTask* task) {
  auto* self = stepOwner<lfNetworkTaskUnlinkFriendsSequence>(task);
  if (!self) return;
  uint64_t ids[lfFriendsManager::kMaxInvites];
  const uint32_t n = self->collect(ids);
  if (n == 0) return;
  // The ids live on the stack, which works because the decline task copies them.
  queueStep(self, nhNew<lfNetworkTaskDeclineFriendInviteBatch>(ids, n), &onDeclined);
}
void lfNetworkTaskUnlinkFriendsSequence::onDeclined(lfNetworkTask* task) {
  auto* self = stepOwner<lfNetworkTaskUnlinkFriendsSequence>(task);
  if (!self) return;
  // The buffer held the received invitations until now. Clearing it and the count keeps them from
  // being taken for sent ones in collect().
  std::memset(self->_invites, 0, sizeof(self->_invites));
  self->_inviteCount = 0;
  queueStep(self, nhNew<lfNetworkTaskGetOutgoingFriendInvites>(self->_invites, &self->_inviteCount,
                                                          lfFriendsManager::kMaxInvites),
       &onOutgoing);
}
void lfNetworkTaskUnlinkFriendsSequence::onOutgoing(lfNetworkTask* task) {
  auto* self = stepOwner<lfNetworkTaskUnlinkFriendsSequence>(task);
  if (!self) return;
  uint64_t ids[lfFriendsManager::kMaxInvites];
  const uint32_t n = self->collect(ids);
  // The last step: sent invitations of this group are withdrawn, and no callback is needed after
  // it.
  if (n != 0) queueStep(self, nhNew<lfNetworkTaskCancelFriendInviteBatch>(ids, n), nullptr);
}

// ---- the exclusion list ----------------------------------------------------------------------

lfNetworkTaskGetAutoInviteExclusionList::lfNetworkTaskGetAutoInviteExclusionList(uint64_t userId,
                                                                                 nhKeyValuePair* pairs,
                                                                                 uint32_t* count)
    : _userId(userId), _pairs(pairs), _countOut(count) {
  _label = "GetAutoInviteExclusionListSequence";
}
// Reads the list in two steps, first the stored count, then that many entries. pairs needs room
// for kMaxExcluded entries, and both outputs must live until the sequence ends.
int32_t lfNetworkTaskGetAutoInviteExclusionList::start() {
  if (!lfNetworkTaskNetherhall::start() || !_pairs || !_countOut) return 0;
  *_countOut = 0;
  return queueStep(this, nhNew<lfNetworkTaskGetAutoInviteExclusionListSize>(_userId, _countOut), &onSize) ? 1 : 0;
}
void lfNetworkTaskGetAutoInviteExclusionList::onSize(lfNetworkTask* task) {
  auto* self = stepOwner<lfNetworkTaskGetAutoInviteExclusionList>(task);
  if (!self) return;
  uint32_t n = *self->_countOut;
  // The count comes from the archive, so it is cut to the room in _pairs: a stored 700 becomes
  // 500, for the caller as well.
  if (n > kMaxExcluded) n = *self->_countOut = kMaxExcluded;
  if (n == 0) return;
  for (uint32_t i = 0; i < n; ++i) {
    // Fills in the keys to ask for; with n = 3 they are 60001, 60002 and 60003. The last possible
    // key, 60500, still fits 16 bits.
    self->_pairs[i] = nhKeyValuePair(uint16_t(kExclusionCountKey + 1 + i), 0);
  }
  auto* read = nhNew<lfNetworkTaskReadKeyArchive>();
  if (!read) {
    self->cancel();
    return;
  }
  read->_entityId = self->_userId;
  // The read works on the caller's array itself, so the excluded ids appear there without a
  // further copy.
  read->_pairs = self->_pairs;
  read->_count = n;
  queueStep(self, read, nullptr);
}

namespace {
lfNetworkTaskWriteKeyArchive* writeEntries(lfFriendsSequence* owner, uint64_t userId,
                                           nhKeyValuePair* pairs, uint32_t count, lfTaskCallback callback) {
  auto* write = nhNew<lfNetworkTaskWriteKeyArchive>();
  if (!write) return nullptr;
  write->_entityId = userId;
  // The pointer is passed on as it is, so the entries must stay unchanged until the write ends.
  // The callers here pass their sequence's own _list.
  write->_pairs = pairs;
  write->_count = count;
  return queueStep(owner, write, callback);
}
}  // namespace

lfNetworkTaskRemoveFriendSequence::lfNetworkTaskRemoveFriendSequence(uint64_t userId, uint64_t friendId, bool exclude)
    : _userId(userId), _friendId(friendId), _exclude(exclude) {
  _label = "RemoveFriendSequence";
}
int32_t lfNetworkTaskRemoveFriendSequence::start() {
  if (!lfNetworkTaskNetherhall::start() || _friendId == 0) return 0;
  // Looks the group up before the removal, while the cache still holds the friend. Friends from
  // groups 1 and 3 are to be excluded, those from 0 and 2 are not. An id that is not cached leaves
  // both flags false and counts as one to exclude.
  if (_exclude) {
    lfFriendsManager* manager = lfFriendsManager::getInstance();
    bool direct = false, ungrouped = false;
    if (manager && manager->isFriendInGroup(_friendId, LF_FRIEND_GROUP_DIRECT, &direct) == 0 &&
        manager->isFriendInGroup(_friendId, LF_FRIEND_GROUP_INVALID, &ungrouped) == 0) {
      _excluding = !direct && !ungrouped;
    }
  }
  return queueStep(this, nhNew<lfNetworkTaskRemoveFriend>(_friendId), &onRemoved) ? 1 : 0;
}
// Handles failure itself, not through stepOwner, so that the error code of the removal reaches the
// sequence.
void lfNetworkTaskRemoveFriendSequence::onRemoved(lfNetworkTask* task) {
  auto* self = static_cast<lfNetworkTaskRemoveFriendSequence*>(task->_callbackUserData);
  if (!self) return;
  if (!task->getCompletedSuccessfully()) {
    failWith(self, task);
    return;
  }
  // Without exclusion the sequence is complete once the friend is removed.
  if (self->_cancelled || !self->_excluding) return;
  queueStep(self, nhNew<lfNetworkTaskGetAutoInviteExclusionList>(self->_userId, self->_list, &self->_listCount), &onList);
}
void lfNetworkTaskRemoveFriendSequence::onList(lfNetworkTask* task) {
  auto* self = stepOwner<lfNetworkTaskRemoveFriendSequence>(task);
  if (!self) return;
  const uint32_t n = self->_listCount < kMaxExcluded ? self->_listCount : kMaxExcluded;
  nhKeyValuePair* list = self->_list;
  if (n < kMaxExcluded) {
    // Appends without rewriting the older entries. With n = 3 the id goes to key 60004 and the
    // count 4 to key 60000. The first two places of the list serve as the write buffer, since the
    // values read are no longer needed.
    list[0] = nhKeyValuePair(uint16_t(kExclusionCountKey + 1 + n), int64_t(self->_friendId), 0);
    list[1] = nhKeyValuePair(kExclusionCountKey, int64_t(n + 1), 0);
    writeEntries(self, self->_userId, list, 2, nullptr);
    return;
  }
  // Full: the oldest goes, the others move up one place.
  for (uint32_t i = 0; i + 1 < kMaxExcluded; ++i) {
    // Going upward, place i + 1 still holds its old value when it is read. Key 60001 gets the
    // value of 60002 and so on, and the new id takes key 60500. The number of entries stays 500,
    // so the count key is not written.
    list[i] = nhKeyValuePair(uint16_t(kExclusionCountKey + 1 + i), list[i + 1].value, 0);
  }
  list[kMaxExcluded - 1] = nhKeyValuePair(uint16_t(kExclusionCountKey + kMaxExcluded), int64_t(self->_friendId), 0);
  writeEntries(self, self->_userId, list, kMaxExcluded, nullptr);
}

lfNetworkTaskSendFriendInviteSequence::lfNetworkTaskSendFriendInviteSequence(uint64_t userId, uint64_t recipient,
                                                                             const uint8_t* data)
    : _userId(userId), _recipient(recipient) {
  _label = "SendInviteSequence";
  if (data) std::memcpy(_data, data, sizeof(_data));
}
lfNetworkTaskSendFriendInviteSequence::~lfNetworkTaskSendFriendInviteSequence() {
  drainSteps();
  nhMemory::deallocate(_sent);
}
int32_t lfNetworkTaskSendFriendInviteSequence::start() {
  if (!lfNetworkTaskNetherhall::start() || _recipient == 0 || _userId == 0) return 0;
  // Zeroed room for the invitations already sent, allocated here because 100 of them with 1024
  // bytes of data each are large.
  _sent = static_cast<lfFriendInvite*>(nhMemory::allocateZeroed(lfFriendsManager::kMaxInvites, sizeof(lfFriendInvite)));
  if (!_sent) return 0;
  return queueStep(this, nhNew<lfNetworkTaskGetOutgoingFriendInvites>(_sent, &_sentCount, lfFriendsManager::kMaxInvites),
              &onSent)
             ? 1
             : 0;
}
void lfNetworkTaskSendFriendInviteSequence::onSent(lfNetworkTask* task) {
  auto* self = stepOwner<lfNetworkTaskSendFriendInviteSequence>(task);
  if (!self) return;
  // Both lists must be in before sending: the sent invitations for the test in sendStep, the
  // exclusion list for the next callback.
  queueStep(self, nhNew<lfNetworkTaskGetAutoInviteExclusionList>(self->_userId, self->_list, &self->_listCount), &onList);
}
// Inviting someone takes them off the exclusion list. If they are not on it, the invitation goes
// out at once; otherwise the shortened list is written first and onWritten sends.
void lfNetworkTaskSendFriendInviteSequence::onList(lfNetworkTask* task) {
  auto* self = stepOwner<lfNetworkTaskSendFriendInviteSequence>(task);
  if (!self) return;
  const uint32_t n = self->_listCount < kMaxExcluded ? self->_listCount : kMaxExcluded;
  nhKeyValuePair* list = self->_list;
  uint32_t found = n;
  for (uint32_t i = 0; i < n && found == n; ++i) {
    if (uint64_t(list[i].value) == self->_recipient) found = i;
  }
  if (found == n) {
    self->sendStep();
    return;
  }
  // Moves the later entries down over the one found and zeroes the last. With n = 4 and found = 1,
  // places 1 and 2 take the values of 2 and 3, and place 3 becomes 0. The keys are not touched, so
  // each place still writes to its own key.
  for (uint32_t i = found; i < n; ++i) {
    list[i].value = i + 1 < n ? list[i + 1].value : 0;
    list[i].writeOperation = 0;
  }
  list[n] = nhKeyValuePair(kExclusionCountKey, int64_t(n - 1), 0);
  // Writes from the changed place on, plus the count. In the example that is 4 - 1 + 1 = 4 pairs:
  // three entries and the new count 3. The entries before found are unchanged and left out.
  if (!writeEntries(self, self->_userId, list + found, n - found + 1, &onWritten)) self->cancel();
}
void lfNetworkTaskSendFriendInviteSequence::onWritten(lfNetworkTask* task) {
  if (auto* self = stepOwner<lfNetworkTaskSendFriendInviteSequence>(task)) self->sendStep();
}
void lfNetworkTaskSendFriendInviteSequence::sendStep() {
  bool pending = false;
  const uint32_t count = _sentCount < lfFriendsManager::kMaxInvites ? _sentCount : lfFriendsManager::kMaxInvites;
  for (uint32_t i = 0; _sent && i < count && !pending; ++i) {
    // The full size can be given as the length because copyFriendInvites fills data completely,
    // with zeros if the original was too short.
    pending = _sent[i].userId == _recipient && lfIsAutoInvite(_sent[i].data, lfInviteData::kSize);
  }
  // Not needed after the search, so the large buffer goes now; the pointer is cleared for the
  // destructor.
  nhMemory::deallocate(_sent);
  _sent = nullptr;
  if (pending) return;  // an automatic invitation waits already
  if (!queueStep(this, nhNew<lfNetworkTaskSendFriendInvite>(_recipient, _data), &onInvited)) cancel();
}
void lfNetworkTaskSendFriendInviteSequence::onInvited(lfNetworkTask* task) {
  // Passes the error code of the invitation on to the sequence, which a plain step failure would
  // not do.
  if (!task->getCompletedSuccessfully()) failWith(static_cast<lfNetworkTaskSendFriendInviteSequence*>(task->_callbackUserData), task);
}

lfNetworkTaskAcceptAllIncomingAutoInvites::lfNetworkTaskAcceptAllIncomingAutoInvites(uint64_t userId,
                                                                                     nhKeyValuePair** listSlot,
                                                                                     uint32_t* countSlot)
    : _userId(userId), _listSlot(listSlot), _countSlot(countSlot) {
  _label = "AcceptAllIncomingAutoInvitesTask";
}
lfNetworkTaskAcceptAllIncomingAutoInvites::~lfNetworkTaskAcceptAllIncomingAutoInvites() {
  drainSteps();
  deleteArray(_list, kMaxExcluded);
  nhMemory::deallocate(_received);
}
// Reads the exclusion list first, since it decides which received invitations are accepted and
// which declined.
int32_t lfNetworkTaskAcceptAllIncomingAutoInvites::start() {
  if (!lfNetworkTaskNetherhall::start() || _userId == 0) return 0;
  if (!_list) _list = newArray<nhKeyValuePair>(kMaxExcluded);
  if (!_list) return 0;
  return queueStep(this, nhNew<lfNetworkTaskGetAutoInviteExclusionList>(_userId, _list, &_listCount), &onList) ? 1 : 0;
}
void lfNetworkTaskAcceptAllIncomingAutoInvites::onList(lfNetworkTask* task) {
  auto* self = stepOwner<lfNetworkTaskAcceptAllIncomingAutoInvites>(task);
  if (!self) return;
  if (self->_listSlot && self->_countSlot) {
    // The friends manager owns the list from here on (a list it still held
    // from an earlier read goes).
    if (*self->_listSlot != self->_list) deleteArray(*self->_listSlot, kMaxExcluded);
    *self->_listSlot = self->_list;
    *self->_countSlot = self->_listCount;
    // Cleared so that the destructor does not free a list that now belongs to the slot.
    self->_list = nullptr;
  }
  if (!self->_received) {
    self->_received =
        static_cast<lfFriendInvite*>(nhMemory::allocateZeroed(lfFriendsManager::kMaxInvites, sizeof(lfFriendInvite)));
  }
  if (!self->_received) {
    self->cancel();
    return;
  }
  queueStep(self, nhNew<lfNetworkTaskGetIncomingFriendInvites>(self->_received, &self->_receivedCount,
                                                          lfFriendsManager::kMaxInvites),
       &onReceived);
}
void lfNetworkTaskAcceptAllIncomingAutoInvites::onReceived(lfNetworkTask* task) {
  auto* self = stepOwner<lfNetworkTaskAcceptAllIncomingAutoInvites>(task);
  if (!self) return;
  // After the handover in onList the entries are found through the slot, otherwise in the sequence
  // itself.
  const nhKeyValuePair* list = self->_list ? self->_list : (self->_listSlot ? *self->_listSlot : nullptr);
  const uint32_t excluded = self->_listCount < kMaxExcluded ? self->_listCount : kMaxExcluded;
  const uint32_t count =
      self->_receivedCount < lfFriendsManager::kMaxInvites ? self->_receivedCount : lfFriendsManager::kMaxInvites;
  for (uint32_t i = 0; i < count; ++i) {
    const lfFriendInvite& invite = self->_received[i];
    // Invitations without an automatic marker are neither accepted nor declined here; they stay
    // for the player.
    if (!lfIsAutoInvite(invite.data, lfInviteData::kSize)) continue;
    bool isExcluded = false;
    for (uint32_t e = 0; list && e < excluded && !isExcluded; ++e) isExcluded = uint64_t(list[e].value) == invite.userId;
    if (isExcluded) {
      self->_decline[self->_declineCount++] = invite.userId;
    } else {
      // The group byte shares its index with the id below, so the counter may move on only after
      // both are stored. groupStep relies on this pairing.
      self->_acceptGroups[self->_acceptCount] = invite.data[lfInviteData::kGroupOffset];
      self->_accept[self->_acceptCount++] = invite.userId;
    }
  }
  // Accepting and declining are independent and queued together. Just the accepted ones need a
  // callback, for sorting them into groups.
  if (self->_acceptCount) queueStep(self, nhNew<lfNetworkTaskAcceptFriendInviteBatch>(self->_accept, self->_acceptCount), &onAccepted);
  if (self->_declineCount) queueStep(self, nhNew<lfNetworkTaskDeclineFriendInviteBatch>(self->_decline, self->_declineCount), nullptr);
  nhMemory::deallocate(self->_received);
  self->_received = nullptr;
  // A list that was not meant for a slot has done its work here and is freed early.
  if (!self->_listSlot) {
    deleteArray(self->_list, kMaxExcluded);
    self->_list = nullptr;
  }
}
// Runs after the acceptance succeeded, and sorts the new friends by the group byte of their
// invitation. Source 0 stands for group 1 and source 1 for group 3. An invitation with another
// byte, such as 0, is put into neither.
void lfNetworkTaskAcceptAllIncomingAutoInvites::groupStep() {
  for (uint32_t source = 0; source < 2; ++source) {
    const uint32_t group = lfFriendsManager::getAutoInviteGroup(source);
    uint64_t ids[lfFriendsManager::kMaxInvites];
    uint32_t n = 0;
    for (uint32_t i = 0; i < _acceptCount; ++i) {
      if (_acceptGroups[i] == group) ids[n++] = _accept[i];
    }
    // A group without new friends gets no task; with both present, two tasks are queued and
    // onGrouped runs for each that ends.
    if (n != 0) queueStep(this, nhNew<lfNetworkTaskSendFriendGroupBatch>(ids, n, uint8_t(group)), &onGrouped);
  }
}
void lfNetworkTaskAcceptAllIncomingAutoInvites::onAccepted(lfNetworkTask* task) {
  if (auto* self = stepOwner<lfNetworkTaskAcceptAllIncomingAutoInvites>(task)) self->groupStep();
}
void lfNetworkTaskAcceptAllIncomingAutoInvites::onGrouped(lfNetworkTask* task) {
  auto* self = stepOwner<lfNetworkTaskAcceptAllIncomingAutoInvites>(task);
  if (!self) return;
  lfFriendsManager* manager = lfFriendsManager::getInstance();
  lfNetworkTaskNetherhall* refresh = nullptr;
  // While a refresh is already running this returns 7 and refresh stays null, so no second one is
  // added.
  if (manager && manager->createUpdateFriendCacheTask(manager->_metadataFlags, &refresh) == 0 && refresh) {
    // Added directly, not through queueStep, so the outcome of the refresh does not pass through
    // onStepDone and cannot set _stepFailed.
    self->addTask(refresh);
  }
}

}  // namespace loamfast
