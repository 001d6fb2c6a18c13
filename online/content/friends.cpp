/*
 * Keeps a local list of the user's friends, answers queries from it, and sends changes to friends
 * and invitations out as lobby tasks. A logged-on event gives the groups and the cache their owner
 * and starts a refresh. When the refresh ends, it posts an update event that comes back to the
 * same handler, which then reports the friend counts to analytics. Queries give no records while a
 * refresh is running, because the refresh writes straight into the cached array. Requests with
 * follow-up work carry the user id, which is compared with the cache's owner on completion.
 */
#include "online/content/friends.h"

#include <cjson/cJSON.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "online/content/analytics.h"
#include "online/content/friends_tasks.h"
#include "online/content/social.h"
#include "online/sdk/nhPlatformLog/nh_log.h"
#include "online/services/front/flat_interface.h"
#include "online/services/network/lsg_connection.h"
#include "online/services/network/lsg_manager.h"
#include "online/services/network/network_context.h"
#include "online/services/network/player_monitor.h"
#include "online/services/platform/lf_text.h"

namespace loamfast {

namespace {
// Indexed by lfFriendGroup, so the order must follow the enum. The texts also travel as invitation
// markers and are compared with the literals in lfIsAutoInvite, so changing one would stop
// matching invitations already sent.
constexpr const char* kGroupNames[kFriendGroupCount] = {"INVALID", "FACEBOOK", "DIRECT", "GAMECENTER"};
// Sent by lfFriendCache::postUpdatedEvent and received in handleEvent; both sides must use the
// same code.
constexpr int32_t kFriendCacheUpdated = 28;
constexpr int32_t kLoggedOn = 1;
constexpr int32_t kLoggedOff = 3;

lfNetworkLSGConnection* currentConnection() {
  lfLSGManager* lobbies = lfLSGManager::getInstance();
  // User id 0 means nobody is logged on, so it gives no connection, just like a missing lobby
  // manager.
  const uint64_t userId = lfGetUserId();
  return lobbies && userId ? lobbies->getUserLsgConnection(userId, lfFriendsManager::getLsgIndex()) : nullptr;
}

// Registers a flat-interface task; on failure the task and the context go.
int16_t addFlatTask(lfNetworkTask* task, lfTaskCallback completion, void* context) {
  // A failed nhNew arrives here as null, so callers can pass its result on untested; the context
  // is still freed.
  if (!task) {
    nhMemory::deallocate(context);
    return -1;
  }
  task->_creatorWord = context;
  // Once a valid handle comes back, the completion callback has to free the context. A caller that
  // passes a context must therefore pass a callback too.
  const int16_t handle = addUserLsgTask(lfFriendsManager::getLsgIndex(), lfGetUserId(), task, completion);
  if (handle < 0) {
    nhDelete(task);
    nhMemory::deallocate(context);
  }
  return handle;
}

// Held in the creator word of a flat task from the request to its completion callback. It is plain
// data, so allocating and deallocating it without a constructor or destructor is enough.
struct lfFriendTaskContext {
  uint64_t userId;
  uint64_t friendId;
};
}  // namespace

const char* lfFriendGroupName(uint32_t group) { return group < kFriendGroupCount ? kGroupNames[group] : kGroupNames[0]; }

void lfInviteData::build(uint8_t* data, const char* message, const char* marker, uint8_t group) {
  // Clearing the whole block first matters because beginSendInvite passes an uninitialised stack
  // array. The version field at 168 to 179 stays zero here; the send tasks fill it in.
  std::memset(data, 0, kSize);
  if (message) lfStrCpy(message, reinterpret_cast<char*>(data + kMessageOffset), kMessageSize);
  if (marker) lfStrCpy(marker, reinterpret_cast<char*>(data + kMarkerOffset), kMarkerSize);
  data[kGroupOffset] = group;
}

// Needs at least 168 readable bytes (offset 144 plus 24), which it cannot check itself, so the
// caller must know the size.
bool lfInviteData::markerEquals(const uint8_t* data, const char* marker) {
  if (!data || !marker) return false;
  // Another player's data need hold no terminator: compare within the field.
  char field[kMarkerSize + 1];
  std::memcpy(field, data + kMarkerOffset, kMarkerSize);
  field[kMarkerSize] = '\0';
  return lfStrICmp(field, marker) == 0;
}

// The length test comes first because markerEquals reads without a length. A "DIRECT" marker gives
// false, so invitations from beginSendInvite do not count as automatic.
bool lfIsAutoInvite(const uint8_t* data, uint32_t length) {
  return data && length >= lfInviteData::kSize &&
         (lfInviteData::markerEquals(data, "FACEBOOK") || lfInviteData::markerEquals(data, "GAMECENTER"));
}

uint64_t lfCurrentGameBit() {
  const lfLSGManager* lobbies = lfLSGManager::getInstance();
  const int32_t id = lobbies ? lobbies->getLoamfastId() : -1;
  // Id 5 gives 1 << 5 = 32. An id of -1 or 64 gives 0, which matches no friend's set, so the count
  // of owners becomes 0. The one is widened to 64 bits because shifting an int by 32 or more is
  // undefined.
  return id >= 0 && id < 64 ? uint64_t(1) << id : 0;
}

// ---- the cache ---------------------------------------------------------------------------------

void lfFriendCache::setOwner(uint64_t userId) {
  // A second user is not taken over while an owner is set; reset() must run first. Until then
  // updateFriendCache refuses with 6, because owner and current user differ.
  if (_owner == 0) _owner = userId;
}

void lfFriendCache::reset() {
  // A refresh still running at this moment clears _updating itself through its end(), so the mark
  // is left alone here.
  _owner = 0;
  clearFriends();
}

void lfFriendCache::clearFriends() {
  std::memset(_friends, 0, sizeof(_friends));
  _count = 0;
}

bool lfFriendCache::findFriend(uint64_t userId, lfFriendInfo* out) const {
  if (!_valid || _updating || userId == 0 || !out) return false;
  // The extra bound on kMaxFriends is there because the list task writes _count through a pointer.
  for (uint32_t i = 0; i < _count && i < kMaxFriends; ++i) {
    if (_friends[i].userId == userId) {
      *out = _friends[i];
      return true;
    }
  }
  return false;
}

// Has no test of _updating, unlike the queries: parseDisplayNames calls it in the middle of a
// refresh. Ids that are not cached are ignored, and a null text empties the name.
void lfFriendCache::setDisplayName(uint64_t userId, const char* text) {
  for (uint32_t i = 0; i < _count && i < kMaxFriends; ++i) {
    if (_friends[i].userId == userId) {
      lfStrCpy(text ? text : "", _friends[i].displayName, sizeof(_friends[i].displayName));
      return;
    }
  }
}

nhString lfFriendCache::buildUserIdListJson() const {
  if (_count == 0) return nhString();
  lfJsonUseSdkMemory();
  cJSON* array = cJSON_CreateArray();
  if (!array) return nhString();
  for (uint32_t i = 0; i < _count && i < kMaxFriends; ++i) {
    char text[24];
    // The ids become strings because cJSON holds numbers as doubles, which lose exactness above
    // 2^53. Ids 7 and 42 give ["7","42"]. The largest 64-bit value has 20 digits and fits the 24
    // bytes with its terminator.
    std::snprintf(text, sizeof(text), "%" PRIu64, _friends[i].userId);
    cJSON_AddItemToArray(array, cJSON_CreateString(text));
  }
  nhString out = cJSON_GetArraySize(array) > 0 ? lfJsonPrint(array) : nhString();
  cJSON_Delete(array);
  return out;
}

void lfFriendCache::postUpdatedEvent() const {
  auto* event = nhNew<lfLoamfastEvent>();
  if (!event) return;
  event->_code = kFriendCacheUpdated;
  postNetworkEvent(event, nullptr);
}

uint32_t lfFriendCache::countFriendsWithGame() const {
  if (_owner == 0 || _updating) return 0;
  const uint64_t bit = lfCurrentGameBit();
  uint32_t n = 0;
  for (uint32_t i = 0; i < _count && i < kMaxFriends; ++i) n += (_friends[i].gamesOwnedSet0 & bit) ? 1 : 0;
  return n;
}

bool lfFriendCache::removeFriend(uint64_t userId) {
  if (!_valid || _updating) return false;
  for (uint32_t i = 0; i < _count && i < kMaxFriends; ++i) {
    if (_friends[i].userId != userId) continue;
    // Closes the gap and keeps the order. With 5 friends and i = 1, 5 - 1 - 1 = 3 records move
    // from places 2 to 4 down to 1 to 3, and place 4 is then cleared. For the last friend the size
    // is 0 and nothing moves.
    std::memmove(&_friends[i], &_friends[i + 1], (_count - i - 1) * sizeof(lfFriendInfo));
    --_count;
    std::memset(&_friends[_count], 0, sizeof(lfFriendInfo));
    return true;
  }
  return false;
}

// ---- the groups -------------------------------------------------------------------------------

void lfFriendGroups::setUser(uint64_t userId) {
  if (_owner != 0) return;
  _owner = userId;
  createGroups();
}

void lfFriendGroups::createGroups() {
  // One naming sequence at a time, because the running one writes into _groups, which the loop
  // below would clear under it.
  if (_creating) return;
  for (nhFriendGroupName& group : _groups) {
    group.groupId = 0;
    std::memset(group.name, 0, sizeof(group.name));
  }
  lfLSGManager* lobbies = lfLSGManager::getInstance();
  lfNetworkLSGConnection* connection = lobbies ? lobbies->getUserLsgConnection(_owner, 0) : nullptr;
  if (!connection) return;
  auto* sequence = nhNew<lfNetworkTaskCreateFriendGroupsSequence>(_groups);
  if (!sequence) return;
  sequence->_completionCallback = &onCreateGroupsDone;
  // The sequence holds pointers to this object and to _groups, so the object must outlive it.
  sequence->_callbackUserData = this;
  connection->addTask(sequence);
  _creating = true;
}

void lfFriendGroups::reset() {
  _owner = 0;
  for (nhFriendGroupName& group : _groups) {
    group.groupId = 0;
    std::memset(group.name, 0, sizeof(group.name));
  }
}

void lfFriendGroups::onCreateGroupsDone(lfNetworkTask* task) {
  // Runs for success and failure alike, so a failed naming does not block a later attempt.
  if (auto* self = static_cast<lfFriendGroups*>(task->_callbackUserData)) self->_creating = false;
}

// ---- the manager ---------------------------------------------------------------------------------

lfFriendsManager::~lfFriendsManager() { nhMemory::deallocate(_exclusionList); }

void lfFriendsManager::start(uint32_t metadataFlags) {
  // Taken over on each call, also when already started, so a second start can change the flags
  // without registering the handler twice.
  _metadataFlags = metadataFlags;
  if (!_started) {
    if (lfNetworkContext* context = lfNetworkContext::get()) context->getDispatcher().addHandler(this);
  }
  _started = true;
}

void lfFriendsManager::stop() {
  if (_started) {
    if (lfNetworkContext* context = lfNetworkContext::get()) context->getDispatcher().removeHandler(this);
  }
  _started = false;
}

void lfFriendsManager::handleEvent(lfNetworkEvent* event) {
  if (!event || event->_type != LF_EVENT_LOAMFAST) return;
  auto* loamfastEvent = static_cast<lfLoamfastEvent*>(event);
  switch (loamfastEvent->_code) {
    case kLoggedOn: {
      lfNetworkServicePlayerMonitor* monitor = getPlayerMonitorService();
      // An anonymous player gets no owner, so the cache and the groups stay unused for that
      // session.
      if (!monitor || monitor->isAnonymous(0)) return;
      _groups.setUser(loamfastEvent->_userId);
      // The owner has to be set before the refresh is asked for, since updateFriendCache compares
      // it with the current user.
      _cache.setOwner(loamfastEvent->_userId);
      updateFriendCache();
      break;
    }
    case kLoggedOff:
      _cache.reset();
      _groups.reset();
      break;
    case kFriendCacheUpdated:
      reportFriendCounts();
      break;
    default:
      break;
  }
}

int32_t lfFriendsManager::getFriends(uint32_t start, uint32_t count, lfFriendInfo* out, uint32_t* outCount) const {
  if (_cache._owner != lfGetUserId() || _cache._updating || !_cache._valid || !out ||
      !outCount) {
    return 6;
  }
  *outCount = 0;
  if (start < _cache._count) {
    // With 10 friends cached, start 8 and count 5, 2 records remain and 2 are copied. A start at
    // or past the end succeeds with a count of 0.
    uint32_t n = _cache._count - start;
    if (count < n) n = count;
    std::memcpy(out, &_cache._friends[start], size_t(n) * sizeof(lfFriendInfo));
    *outCount = n;
  }
  return 0;
}

int32_t lfFriendsManager::getFriendsWithCurrentGame(lfFriendInfo* out, uint32_t* outCount) const {
  if (!out || !outCount) return 3;
  if (_cache._owner == 0 || _cache._updating) return 6;
  const uint64_t bit = lfCurrentGameBit();
  uint32_t n = 0;
  for (uint32_t i = 0; i < _cache._count && i < lfFriendCache::kMaxFriends; ++i) {
    if (_cache._friends[i].gamesOwnedSet0 & bit) out[n++] = _cache._friends[i];
  }
  *outCount = n;
  return 0;
}

int32_t lfFriendsManager::isFriendInGroup(uint64_t userId, uint32_t group, bool* out) const {
  if (_cache._updating || !_cache._valid || !out) return 6;
  if (userId == 0) return 0;
  lfFriendInfo found;
  // For a friend who is not cached, *out keeps its old value and the status is still 0, so the
  // caller must set *out beforehand.
  if (_cache.findFriend(userId, &found)) *out = found.groupId == group;
  return 0;
}

// Can return the whole cache, so out needs room for kMaxFriends records.
bool lfFriendsManager::getFriendsInGroup(lfFriendInfo* out, uint32_t* outCount, uint32_t group) const {
  if (_cache._updating || !_cache._valid || !out || !outCount) return false;
  uint32_t n = 0;
  for (uint32_t i = 0; i < _cache._count && i < lfFriendCache::kMaxFriends; ++i) {
    if (_cache._friends[i].groupId == group) out[n++] = _cache._friends[i];
  }
  *outCount = n;
  return true;
}

int32_t lfFriendsManager::updateFriendCache() {
  lfNetworkLSGConnection* connection = currentConnection();
  if (!connection) return 6;
  if (_cache._owner != lfGetUserId()) return 6;
  if (_cache._updating) return 7;
  // The task writes to _cache through this pointer, so the manager must outlive it.
  auto* task = nhNew<lfNetworkTaskUpdateFriendCache>(lfGetUserId(), _metadataFlags, &_cache);
  if (!task) return 6;
  connection->addTask(task);
  return 0;
}

// Creates the task without queueing it, for sequences that add the refresh to themselves. On
// success the caller owns the task; on a nonzero status *out may be untouched.
int32_t lfFriendsManager::createUpdateFriendCacheTask(uint32_t metadataFlags, lfNetworkTaskNetherhall** out) {
  if (!out || _cache._owner != lfGetUserId()) return 6;
  if (_cache._updating) return 7;
  *out = nhNew<lfNetworkTaskUpdateFriendCache>(lfGetUserId(), metadataFlags, &_cache);
  return *out ? 0 : 6;
}

int16_t lfFriendsManager::removeFriend(uint64_t friendId, bool exclude) {
  auto* context = static_cast<lfFriendTaskContext*>(nhMemory::allocate(sizeof(lfFriendTaskContext)));
  if (!context) return -1;
  // The user is noted at the time of the request, as another may be logged on by the time it
  // completes.
  context->userId = lfGetUserId();
  context->friendId = friendId;
  return addFlatTask(nhNew<lfNetworkTaskRemoveFriendSequence>(context->userId, friendId, exclude), &onFriendRemoved,
                     context);
}

void lfFriendsManager::onFriendRemoved(lfNetworkTask* task) {
  auto* context = static_cast<lfFriendTaskContext*>(task->_creatorWord);
  task->_creatorWord = nullptr;
  lfFriendsManager* self = getInstance();
  // Without the owner check, a removal requested by one user could drop a record from the next
  // user's cache.
  if (context && self && task->getCompletedSuccessfully() && context->userId == self->_cache._owner) {
    self->_cache.removeFriend(context->friendId);
  }
  nhMemory::deallocate(context);
}

// data must hold 1024 bytes. Both tasks copy them on construction, so a stack array will do. The
// sequence also looks at the exclusion list and at invitations already sent; the plain task just
// sends.
int16_t lfFriendsManager::sendInvite(const uint8_t* data, uint64_t recipient, bool useSequence) {
  if (!data) return -1;
  lfNetworkTask* task = nullptr;
  if (useSequence) {
    task = nhNew<lfNetworkTaskSendFriendInviteSequence>(lfGetUserId(), recipient, data);
  } else {
    task = nhNew<lfNetworkTaskSendFriendInvite>(recipient, data);
  }
  return addFlatTask(task, nullptr, nullptr);
}

int16_t lfFriendsManager::beginSendInvite(const char* message, uint64_t recipient) {
  uint8_t data[lfInviteData::kSize];
  lfInviteData::build(data, message, lfFriendGroupName(LF_FRIEND_GROUP_DIRECT), 0);
  return sendInvite(data, recipient, true);
}

// out and outCount are written when the task finishes and must live until then. With a null out
// the results stay in the task, where countIncomingInvites can read them.
int16_t lfFriendsManager::getIncomingInvites(lfFriendInvite* out, uint32_t* outCount, uint32_t maximum) {
  return addFlatTask(nhNew<lfNetworkTaskGetIncomingFriendInvites>(out, outCount, maximum), nullptr, nullptr);
}

int16_t lfFriendsManager::unlinkFriends(uint32_t group) {
  auto* context = static_cast<lfFriendTaskContext*>(nhMemory::allocate(sizeof(lfFriendTaskContext)));
  if (!context) return -1;
  context->userId = lfGetUserId();
  context->friendId = 0;
  return addFlatTask(nhNew<lfNetworkTaskUnlinkFriendsSequence>(context->userId, group), &onFriendsUnlinked, context);
}

void lfFriendsManager::onFriendsUnlinked(lfNetworkTask* task) {
  auto* context = static_cast<lfFriendTaskContext*>(task->_creatorWord);
  task->_creatorWord = nullptr;
  lfFriendsManager* self = getInstance();
  if (context && self && task->getCompletedSuccessfully() && context->userId == self->_cache._owner) {
    // Unlinking can remove many friends at once, so the cache is read anew instead of dropping
    // single records.
    self->updateFriendCache();
  }
  nhMemory::deallocate(context);
}

void lfFriendsManager::reportFriendCounts() {
  const uint32_t n = _cache._count;
  if (n < 1) return;
  lfAnalyticsManager* analytics = lfAnalyticsManager::getInstance();
  char keys[3][64] = {"Loamfast.FriendCount.Emberlin", "", "level"};
  char values[3][64] = {};
  std::snprintf(values[0], sizeof(values[0]), "%" PRIu32, n);
  uint32_t count = 1;
  const uint32_t m = _cache.countFriendsWithGame();
  if (m > 0) {
    std::snprintf(keys[1], sizeof(keys[1]), "Loamfast.FriendCount.%s", analytics ? analytics->_titleName.getBuffer() : "");
    std::snprintf(values[1], sizeof(values[1]), "%" PRIu32, m);
    count = 2;
  }
  // The pairs point into the local arrays. With 12 friends, 3 of them owning this title, the
  // values are 12 and 3, and the platform client gets 12 once more under the third key, at index
  // count = 2.
  const char* pairs[3][2];
  for (uint32_t i = 0; i < count; ++i) {
    pairs[i][0] = keys[i];
    pairs[i][1] = values[i];
  }
  if (!analytics) return;
  if (analytics->_primaryClient._enabled) analytics->_primaryClient.setUserAttributes(pairs, count);
  lfNetworkServicePlayerMonitor* monitor = getPlayerMonitorService();
  if (monitor && analytics->_platformClient._enabled && monitor->isLoggedOn(0)) {
    pairs[count][0] = keys[2];
    pairs[count][1] = values[0];
    analytics->_platformClient.setUserAttributes(pairs, count + 1);
  }
}

// ---- the flat interface's calls ----------------------------------------------------------------

int32_t lfFriendsManager::getFriends(uint32_t start, uint32_t count, lfFriendRecord* out, uint32_t* outCount) const {
  if (!out || !outCount) return 3;
  // Cut to the size of the stack buffer below. The records are then reduced to id and name for the
  // flat interface.
  const uint32_t wanted = count < lfFriendCache::kMaxFriends ? count : lfFriendCache::kMaxFriends;
  lfFriendInfo found[lfFriendCache::kMaxFriends];
  uint32_t n = 0;
  const int32_t status = getFriends(start, wanted, found, &n);
  if (status != 0) {
    *outCount = 0;
    return status;
  }
  for (uint32_t i = 0; i < n; ++i) {
    out[i].userId = found[i].userId;
    lfStrCpy(found[i].userName, out[i].name, sizeof(out[i].name));
  }
  *outCount = n;
  return 0;
}

int32_t lfFriendsManager::countIncomingInvites(lfNetworkTask* task, uint32_t, uint32_t* count) const {
  // The cast gives null for another kind of task as well as for a null one, so both return 3.
  auto* read = dynamic_cast<lfNetworkTaskGetIncomingFriendInvites*>(task);
  if (!read || !count) return 3;
  return read->getNumInvites(true, count);
}

int32_t lfFriendsManager::getFriendsWithGame(uint32_t, lfFriendRecord* out, uint32_t maximum,
                                             uint32_t* outCount) const {
  if (!out || !outCount) return 3;
  lfFriendInfo found[lfFriendCache::kMaxFriends];
  uint32_t n = 0;
  const int32_t status = getFriendsWithCurrentGame(found, &n);
  *outCount = 0;
  if (status != 0) return status;
  // The query needs a buffer for 100 friends, so the caller's smaller maximum is applied
  // afterwards, while copying.
  if (n > maximum) n = maximum;
  for (uint32_t i = 0; i < n; ++i) {
    out[i].userId = found[i].userId;
    lfStrCpy(found[i].userName, out[i].name, sizeof(out[i].name));
  }
  *outCount = n;
  return 0;
}

}  // namespace loamfast
