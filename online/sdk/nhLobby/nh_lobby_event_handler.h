#pragma once

#include <cstdint>

#include "online/sdk/nhContainers/nh_array.h"
#include "online/sdk/nhCore/nh_byte_buffer.h"
#include "online/sdk/nhCore/nh_ref_counted.h"
#include "online/sdk/nhLobbyCommon/nh_task_result.h"

// Records read from push messages; each reads its typed fields in the order
// given. A text read with capacity n keeps at most n - 1 characters.

// UInt64 channel id, UInt32, UInt32.
struct nhChannelRecord {
  uint64_t channelId = 0;
  uint32_t value1 = 0;
  uint32_t value2 = 0;
  bool deserialize(nhByteBuffer& buffer);
};

// UInt64 user id, String (capacity 64) name; a membership push of version
// 2 or later adds a UInt32 that is kept with the user.
struct nhUserRecord {
  static constexpr uint32_t kNameSize = 64;
  uint64_t userId = 0;
  char name[kNameSize] = {};
  uint32_t value = 0;
  bool deserialize(nhByteBuffer& buffer);
};

// UInt64 sender id, String (capacity 64) sender name, session id (Blob of
// 8), Blob (capacity 1024) attachment.
struct nhSessionInvite {
  static constexpr uint32_t kNameSize = 64;
  static constexpr uint32_t kAttachmentSize = 1024;
  uint64_t senderId = 0;
  char senderName[kNameSize] = {};
  nhSessionID sessionId;
  uint8_t attachment[kAttachmentSize] = {};
  uint32_t attachmentLength = 0;  // bytes held in attachment
  bool deserialize(const nhReference<nhByteBuffer>& buffer);
};

// UInt16, UInt64, UInt16 blob count, then that many Blobs, each held in
// memory of its own.
struct nhChallenge {
  struct Blob {
    void* data = nullptr;  // nhMemory; freed by the challenge list
    uint32_t length = 0;
  };
  uint16_t value1 = 0;
  uint64_t value2 = 0;
  nhArray<Blob> blobs;
};

// UInt16 count, then the challenges. Counts are checked against the bytes
// left before anything is kept.
class nhChallengeList : public nhRefCounted {
 public:
  ~nhChallengeList() override;
  bool deserialize(const nhReference<nhByteBuffer>& buffer);
  uint32_t getCount() const { return _challenges.getCount(); }
  const nhChallenge& getChallenge(uint32_t i) const { return _challenges[i]; }

 private:
  nhArray<nhChallenge> _challenges;
};

// UInt64, UInt32.
struct nhFeatureBan {
  uint64_t id = 0;
  uint32_t value = 0;
  bool deserialize(nhByteBuffer& buffer);
};

// UInt8 version (1), UInt64, UInt8, UInt32, UInt32: relayed from an
// outside service.
struct nhAASRecord {
  uint8_t version = 0;
  uint64_t id = 0;
  uint8_t kind = 0;
  uint32_t value1 = 0;
  uint32_t value2 = 0;
  bool deserialize(nhByteBuffer& buffer);
};

// UInt32: relayed from an outside service.
struct nhYoutubeRegistrationResult {
  uint32_t result = 0;
  bool deserialize(nhByteBuffer& buffer);
};

// The interface through which push messages reach the online layer. Every
// operation is empty by default except onChannelMembershipChanged, which
// calls onChannelMembership with the channel id, the user's id and name and
// the joined flag. Texts are terminated; data comes with its length (never
// more than its buffer holds). Called from inside nhLobbyService::pump.
class nhLobbyEventHandler {
 public:
  virtual ~nhLobbyEventHandler() = default;
  virtual void onUserNotification(uint64_t, const char*, bool) {}
  virtual void onUserPairNotification(uint64_t, const char*, uint64_t, const char*, bool) {}
  virtual void onRichPresenceUpdate(uint64_t, const char*, const void*, uint32_t, uint64_t) {}
  virtual void onChannelMembership(uint64_t, uint64_t, const char*, bool) {}
  virtual void onChannelMembershipChanged(const nhChannelRecord& channel, const nhUserRecord& user, bool joined) {
    onChannelMembership(channel.channelId, user.userId, user.name, joined);
  }
  virtual void onUserDataNotification(uint64_t, uint64_t, const char*, uint32_t, const void*, uint32_t) {}
  virtual void onChannelUserPromoted(const nhChannelRecord&, const nhUserRecord&, const nhUserRecord&) {}
  virtual void onChannelUserKicked(const nhChannelRecord&, const nhUserRecord&, const nhUserRecord&, uint32_t, bool) {}
  virtual void onInstantMessage(uint64_t, const char*, const void*, uint32_t, uint64_t) {}
  virtual void onSessionInvite(const nhSessionInvite&) {}
  virtual void onSessionIdNotification(uint64_t, const nhSessionID&) {}
  virtual void onNotificationType2() {}
  virtual void onNotificationType3() {}
  virtual void onNotificationType1() {}
  virtual void onNotificationType18() {}
  virtual void onNotificationType29(uint64_t) {}
  virtual void onChallenges(uint64_t, const nhReference<nhChallengeList>&) {}
  virtual void onNotificationType30(uint64_t, uint32_t, int64_t) {}
  virtual void onNotificationType41(uint64_t) {}
  virtual void onNotificationType38(uint64_t) {}
  virtual void onNotificationType21(uint64_t, const char*, const void*, uint32_t) {}
  virtual void onFeatureBan(const nhFeatureBan&) {}
  virtual void onGroupMessage(uint64_t, const char*, const void*, uint32_t) {}
  virtual void onGroupMessage2(uint64_t, const char*, const void*, uint32_t) {}
  virtual void onAASRecord(const nhAASRecord&) {}
  virtual void onYoutubeRegistrationResult(const nhYoutubeRegistrationResult&) {}
  // Decoded data and its length, then the value.
  virtual void onAntibotData(const void*, uint32_t, uint32_t) {}
  // The values and the decoded texts (each with its length) in read order.
  virtual void onAntibotPunishInfo(uint32_t, uint32_t, const void*, uint32_t, uint32_t, const void*, uint32_t,
                                   uint32_t) {}
  virtual void onAntibotServerReady() {}
  virtual void onMuteInfo(uint64_t, uint64_t) {}
  virtual void onStabilisation(uint64_t, uint64_t) {}
  // Id, then each part's length and bytes.
  virtual void onReward(uint64_t, uint32_t, const void*, uint32_t, const void*) {}
};
