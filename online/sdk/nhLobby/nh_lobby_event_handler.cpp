#include "online/sdk/nhLobby/nh_lobby_event_handler.h"

#include "online/sdk/nhMemory/nh_memory.h"
#include "online/sdk/nhPlatformLog/nh_log.h"

namespace {
// The fewest bytes a challenge takes in a typed buffer: UInt16, UInt64,
// UInt16 with their codes.
constexpr uint32_t kMinChallengeBytes = 3 + 9 + 3;
// A Blob's code bytes and size.
constexpr uint32_t kMinBlobBytes = 6;
}  // namespace

bool nhChannelRecord::deserialize(nhByteBuffer& buffer) {
  return buffer.readUInt64(&channelId) && buffer.readUInt32(&value1) && buffer.readUInt32(&value2);
}

bool nhUserRecord::deserialize(nhByteBuffer& buffer) {
  return buffer.readUInt64(&userId) && buffer.readString(name, kNameSize);
}

bool nhSessionInvite::deserialize(const nhReference<nhByteBuffer>& buffer) {
  uint32_t length = kAttachmentSize;
  bool ok = buffer->readUInt64(&senderId) && buffer->readString(senderName, kNameSize) &&
            sessionId.deserialize(buffer) && buffer->readBlob(attachment, &length);
  attachmentLength = ok ? (length < kAttachmentSize ? length : kAttachmentSize) : 0;
  if (!ok) NH_LOG_ERROR("session invite", "Deserialization failed");
  return ok;
}

nhChallengeList::~nhChallengeList() {
  for (uint32_t i = 0; i < _challenges.getCount(); ++i) {
    nhChallenge& c = _challenges[i];
    for (uint32_t k = 0; k < c.blobs.getCount(); ++k) nhMemory::deallocate(c.blobs[k].data);
  }
}

bool nhChallengeList::deserialize(const nhReference<nhByteBuffer>& buffer) {
  uint16_t count = 0;
  if (!buffer->readUInt16(&count)) return false;
  if (uint64_t(count) * kMinChallengeBytes > buffer->getBytesAvailable()) return false;
  for (uint32_t i = 0; i < count; ++i) {
    nhChallenge challenge;
    uint16_t blobCount = 0;
    if (!buffer->readUInt16(&challenge.value1) || !buffer->readUInt64(&challenge.value2) ||
        !buffer->readUInt16(&blobCount) || uint64_t(blobCount) * kMinBlobBytes > buffer->getBytesAvailable() ||
        !_challenges.pushBack(challenge)) {
      return false;
    }
    nhChallenge& kept = _challenges[_challenges.getCount() - 1];
    for (uint32_t k = 0; k < blobCount; ++k) {
      nhChallenge::Blob blob;
      if (!buffer->readBlob(&blob.data, &blob.length)) return false;
      if (!kept.blobs.pushBack(blob)) {
        nhMemory::deallocate(blob.data);
        return false;
      }
    }
  }
  return true;
}

bool nhFeatureBan::deserialize(nhByteBuffer& buffer) { return buffer.readUInt64(&id) && buffer.readUInt32(&value); }

bool nhAASRecord::deserialize(nhByteBuffer& buffer) {
  return buffer.readUInt8(&version) && version == 1 && buffer.readUInt64(&id) && buffer.readUInt8(&kind) &&
         buffer.readUInt32(&value1) && buffer.readUInt32(&value2);
}

bool nhYoutubeRegistrationResult::deserialize(nhByteBuffer& buffer) { return buffer.readUInt32(&result); }
