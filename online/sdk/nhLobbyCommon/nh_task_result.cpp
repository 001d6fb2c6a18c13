#include "online/sdk/nhLobbyCommon/nh_task_result.h"

bool nhSessionID::deserialize(const nhReference<nhByteBuffer>& buffer) {
  uint32_t length = kSize;
  return buffer->readBlob(bytes, &length);
}

bool nhSessionID::serialize(const nhReference<nhByteBuffer>& buffer) const { return buffer->writeBlob(bytes, kSize); }

bool nhMailData::deserialize(const nhReference<nhByteBuffer>& buffer) {
  return buffer->readUInt64(&id) && buffer->readBlob(data, &length);
}

bool nhFileData::deserialize(const nhReference<nhByteBuffer>& buffer) { return buffer->readBlob(data, &length); }

bool nhFileInfo::deserialize(const nhReference<nhByteBuffer>& buffer) {
  visibility = 0;
  bool visible = false;
  if (!buffer->readUInt32(&fileSize) || !buffer->readUInt64(&fileId) || !buffer->readUInt32(&created) ||
      !buffer->readUInt32(&modified) || !buffer->readBool(&visible)) {
    return false;
  }
  visibility = visible ? 1 : 0;
  return buffer->readUInt64(&ownerId) && buffer->readString(fileName, kFileNameSize);
}
