#pragma once

// The friends module: the player's friends on the online service (the
// lobby's friends service), a local cache of them with per-friend data
// from the key archive, the four friend groups, invitations and the
// auto-invite exclusion list. Remote work runs as lobby tasks on the
// current user's connection to the primary lobby. Main thread only.

#include <cstdint>

#include "online/content/module_instance.h"
#include "online/sdk/nhContainers/nh_string.h"
#include "online/sdk/nhLobby/nhFriends/nh_friends.h"
#include "online/sdk/nhLobby/nhKeyArchive/nh_key_archive.h"
#include "online/services/network/network_event.h"

namespace loamfast {

class lfNetworkTask;
class lfNetworkTaskNetherhall;
struct lfFriendRecord;

// Friend groups; the names mark the invitations this program sends.
enum lfFriendGroup : uint8_t {
  LF_FRIEND_GROUP_INVALID = 0,
  LF_FRIEND_GROUP_FACEBOOK = 1,
  LF_FRIEND_GROUP_DIRECT = 2,
  LF_FRIEND_GROUP_GAMECENTER = 3,
};
inline constexpr uint32_t kFriendGroupCount = 4;
// The name of a group number ("INVALID" for numbers past the table).
const char* lfFriendGroupName(uint32_t group);

// Invitation data: 1024 bytes, each field at its offset.
namespace lfInviteData {
inline constexpr uint32_t kSize = 1024;
inline constexpr uint32_t kMessageOffset = 0;
inline constexpr uint32_t kMessageSize = 144;
inline constexpr uint32_t kMarkerOffset = 144;
inline constexpr uint32_t kMarkerSize = 24;
inline constexpr uint32_t kVersionOffset = 168;
inline constexpr uint32_t kVersionSize = 12;
inline constexpr uint32_t kGroupOffset = 180;
// Zero-filled data with the message (cut to leave a terminator), the
// marker and the group byte.
void build(uint8_t* data, const char* message, const char* marker, uint8_t group);
// True when the marker field, read within its 24 bytes, equals the text
// without regard to case.
bool markerEquals(const uint8_t* data, const char* marker);
}  // namespace lfInviteData

// Automatic: 1024 bytes of data whose marker is "FACEBOOK" or "GAMECENTER".
bool lfIsAutoInvite(const uint8_t* data, uint32_t length);

// One cached friend; copied unchanged into callers' buffers.
struct lfFriendInfo {
  char userName[64];
  char displayName[64];
  uint64_t userId;
  uint64_t gamesOwnedSet0;  // bit n: owns application n (key 1002)
  uint32_t lastOnlineTime;  // key 1000
  uint16_t lastGamePlayed;  // key 1001
  uint8_t groupId;
  uint8_t isOnline;
};

// One sent or received invitation: the recipient of a sent one, the sender
// of a received one.
struct lfFriendInvite {
  uint8_t data[lfInviteData::kSize];
  uint64_t userId;
  char userName[64];
};

// The friend metadata flags and their key-archive keys.
inline constexpr uint32_t kFriendMetaGamesOwned = 2;     // key 1002
inline constexpr uint32_t kFriendMetaLastOnline = 4;     // key 1000
inline constexpr uint32_t kFriendMetaLastGame = 8;       // key 1001
inline constexpr uint16_t kFriendKeyLastOnline = 1000;
inline constexpr uint16_t kFriendKeyLastGame = 1001;
inline constexpr uint16_t kFriendKeyGamesOwned = 1002;

// The auto-invite exclusion list in a user's key archive: the count at
// 60000, the excluded ids at 60001 on, oldest first.
inline constexpr uint16_t kExclusionCountKey = 60000;
inline constexpr uint32_t kMaxExcluded = 500;

class lfFriendCache {
 public:
  static constexpr uint32_t kMaxFriends = 100;
  // Takes the id only when no owner is set.
  void setOwner(uint64_t userId);
  // Owner 0, no records; the marks keep their values.
  void reset();
  void clearFriends();
  bool findFriend(uint64_t userId, lfFriendInfo* out) const;
  void setDisplayName(uint64_t userId, const char* text);
  // A JSON array of the cached ids as decimal texts; empty without friends.
  nhString buildUserIdListJson() const;
  void postUpdatedEvent() const;
  // Friends owning this title (0 without owner or while updating).
  uint32_t countFriendsWithGame() const;
  // Drops a record while the cache is valid and not updating.
  bool removeFriend(uint64_t userId);

  uint64_t _owner = 0;
  lfFriendInfo _friends[kMaxFriends] = {};
  uint32_t _count = 0;
  bool _updating = false;
  bool _valid = false;
};

class lfFriendGroups {
 public:
  // With no owner yet: takes the id and names the groups.
  void setUser(uint64_t userId);
  void createGroups();
  void reset();
  static void onCreateGroupsDone(lfNetworkTask* task);

  uint64_t _owner = 0;
  nhFriendGroupName _groups[kFriendGroupCount];
  bool _creating = false;
};

// The application bit of this title in a friend's games-owned set.
uint64_t lfCurrentGameBit();

class lfFriendsManager : public lfNetworkEventHandler, public lfModuleInstance<lfFriendsManager> {
 public:
  static constexpr uint32_t kMaxInvites = 100;
  // The layer's lifecycle: registers with the dispatcher and keeps the
  // metadata flags; stop unregisters.
  void start(uint32_t metadataFlags);
  void stop();
  void handleEvent(lfNetworkEvent* event) override;

  // ---- cache queries ----
  int32_t getFriends(uint32_t start, uint32_t count, lfFriendInfo* out, uint32_t* outCount) const;
  int32_t getFriendsWithCurrentGame(lfFriendInfo* out, uint32_t* outCount) const;  // room for 100
  int32_t isFriendInGroup(uint64_t userId, uint32_t group, bool* out) const;
  bool getFriendsInGroup(lfFriendInfo* out, uint32_t* outCount, uint32_t group) const;

  // ---- requests ----
  int32_t updateFriendCache();
  int32_t createUpdateFriendCacheTask(uint32_t metadataFlags, lfNetworkTaskNetherhall** out);
  int16_t removeFriend(uint64_t friendId, bool exclude);
  int16_t sendInvite(const uint8_t* data, uint64_t recipient, bool useSequence);
  int16_t getIncomingInvites(lfFriendInvite* out, uint32_t* outCount, uint32_t maximum);
  int16_t unlinkFriends(uint32_t group);
  void reportFriendCounts();

  static uint32_t getLsgIndex() { return 0; }
  static uint32_t getAutoInviteGroup(uint32_t source) {
    return source == 0 ? LF_FRIEND_GROUP_FACEBOOK : source == 1 ? LF_FRIEND_GROUP_GAMECENTER : 0;
  }

  // ---- the flat interface's calls ----
  int16_t beginRemoveFriend(uint64_t friendId, bool exclude) { return removeFriend(friendId, exclude); }
  // A direct invitation carrying the message.
  int16_t beginSendInvite(const char* message, uint64_t recipient);
  int32_t updateCache() { return updateFriendCache(); }
  int32_t getFriends(uint32_t start, uint32_t count, lfFriendRecord* out, uint32_t* outCount) const;
  int16_t beginGetIncomingInvites(void*, uint32_t, uint32_t) { return getIncomingInvites(nullptr, nullptr, 100); }
  // Received invitations that are not automatic, added to the count.
  int32_t countIncomingInvites(lfNetworkTask* task, uint32_t, uint32_t* count) const;
  int32_t getFriendsWithGame(uint32_t, lfFriendRecord* out, uint32_t maximum, uint32_t* outCount) const;

  // Friend reconciliation with the account system's and Game Center's friends.
  void reconcileFriends(const char* accountUserId, const char* accountToken);
  void onGameCenterFriendsLoaded(bool success);

  lfFriendCache _cache;
  lfFriendGroups _groups;
  lfFriendInvite _outgoing[kMaxInvites];
  uint32_t _outgoingCount = 0;
  // The exclusion list a reconciliation reads (owned; nhMemory).
  nhKeyValuePair* _exclusionList = nullptr;
  uint32_t _exclusionCount = 0;
  uint32_t _metadataFlags = 0;
  bool _started = false;

  ~lfFriendsManager() override;

 private:
  static void onFriendRemoved(lfNetworkTask* task);
  static void onFriendsUnlinked(lfNetworkTask* task);
};

}  // namespace loamfast
