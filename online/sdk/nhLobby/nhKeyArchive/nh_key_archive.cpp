#include "online/sdk/nhLobby/nhKeyArchive/nh_key_archive.h"

#include "online/sdk/nhLobby/nhRemoteTaskManager/nh_remote_task_request.h"

namespace {
constexpr char kKeyArchiveChannel[] = "key archive";
// The fewest bytes a pair takes in a typed reply: two code bytes, 2 and 8
// bytes of value.
constexpr uint32_t kMinPairBytes = 12;
}  // namespace

bool nhKeyValuePair::deserialize(const nhReference<nhByteBuffer>& buffer) {
  return buffer->readUInt16(&key) && buffer->readInt64(&value);
}

bool nhEntityIDKeyArchiveMap::deserialize(const nhReference<nhByteBuffer>& buffer) {
  uint16_t count = 0;
  if (!buffer->readUInt64(&entityId) || !buffer->readUInt16(&count)) {
    NH_LOG_ERROR("nhEntityKeyArchiveMap", "Deserialization failed");
    return false;
  }
  // The count is checked against the bytes left before anything is kept.
  if (uint64_t(count) * kMinPairBytes > buffer->getBytesAvailable()) {
    NH_LOG_ERROR("nhEntityKeyArchiveMap", "Deserialization failed");
    return false;
  }
  bool ok = true;
  for (uint32_t i = 0; i < count; ++i) {
    nhKeyValuePair pair;
    if (ok) ok = pair.deserialize(buffer);
    pairs.pushBack(pair);  // kept whether or not it read
  }
  if (!ok) NH_LOG_ERROR("nhEntityKeyArchiveMap", "Deserialization failed");
  return ok;
}

void nhKeyArchive::write(nhReference<nhRemoteTask>* outTask, uint64_t entityId, uint16_t value,
                         const nhKeyValuePair* pairs, uint32_t count) {
  nhStartRemoteTask(_manager, kKeyArchiveChannel, kServiceId, 1, outTask, [&](nhByteBuffer& b) {
    if (!b.writeUInt64(entityId) || !b.writeUInt16(value)) return false;
    for (uint32_t i = 0; i < count; ++i) {
      const nhKeyValuePair& p = pairs[i];
      if (p.value == 0 && p.writeOperation == 1) continue;
      if (!b.writeUInt16(p.key) || !b.writeInt64(p.value) || !b.writeUInt8(p.writeOperation)) return false;
    }
    return true;
  });
}

void nhKeyArchive::read(nhReference<nhRemoteTask>* outTask, uint64_t entityId, uint16_t value, bool flag,
                        nhKeyValuePair* pairs, uint32_t count) {
  bool started = nhStartRemoteTask(_manager, kKeyArchiveChannel, kServiceId, 2, outTask, [&](nhByteBuffer& b) {
    if (!b.writeUInt64(entityId) || !b.writeUInt16(value) || !b.writeBool(flag)) return false;
    for (uint32_t i = 0; i < count; ++i) {
      if (!b.writeUInt16(pairs[i].key)) return false;
    }
    return true;
  });
  if (started) (*outTask)->setTaskResult(pairs, count);
}

void nhKeyArchive::readMultipleEntityIDs(nhReference<nhRemoteTask>* outTask, const uint64_t* entityIds,
                                         uint32_t entityCount, uint16_t value, bool flag, const uint16_t* keys,
                                         uint32_t keyCount, nhEntityIDKeyArchiveMap* results) {
  bool started = nhStartRemoteTask(_manager, kKeyArchiveChannel, kServiceId, 5, outTask, [&](nhByteBuffer& b) {
    if (!b.writeUInt32(entityCount)) return false;
    for (uint32_t i = 0; i < entityCount; ++i) {
      if (!b.writeUInt64(entityIds[i])) return false;
    }
    if (!b.writeUInt16(value) || !b.writeBool(flag) || !b.writeUInt32(keyCount)) return false;
    for (uint32_t i = 0; i < keyCount; ++i) {
      if (!b.writeUInt16(keys[i])) return false;
    }
    return true;
  });
  if (started) (*outTask)->setTaskResult(results, entityCount);
}
