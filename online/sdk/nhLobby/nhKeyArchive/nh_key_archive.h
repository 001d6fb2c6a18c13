#pragma once

#include <cstdint>

#include "online/sdk/nhContainers/nh_array.h"
#include "online/sdk/nhLobby/nhRemoteTaskManager/nh_remote_task.h"
#include "online/sdk/nhLobbyCommon/nh_task_result.h"

class nhRemoteTaskManager;

// A key and its value: UInt16 key, Int64 value. The write operation goes
// only with a write request.
class nhKeyValuePair : public nhTaskResult {
 public:
  nhKeyValuePair() = default;
  nhKeyValuePair(uint16_t k, int64_t v, uint8_t operation = 1) : key(k), value(v), writeOperation(operation) {}
  bool deserialize(const nhReference<nhByteBuffer>& buffer) override;
  uint32_t getSizeOf() const override { return sizeof(*this); }

  uint16_t key = 0;
  int64_t value = 0;
  uint8_t writeOperation = 1;
};

// One entity's keys: UInt64 entity id, UInt16 pair count, the pairs.
class nhEntityIDKeyArchiveMap : public nhTaskResult {
 public:
  bool deserialize(const nhReference<nhByteBuffer>& buffer) override;
  uint32_t getSizeOf() const override { return sizeof(*this); }

  uint64_t entityId = 0;
  nhArray<nhKeyValuePair> pairs;
};

// The key archive (lobby service 15): 64-bit values under 16-bit keys, per
// entity.
class nhKeyArchive {
 public:
  static constexpr uint8_t kServiceId = 15;
  explicit nhKeyArchive(nhRemoteTaskManager* manager) : _manager(manager) {}

  // Every pair except those whose value is 0 and whose operation is 1.
  void write(nhReference<nhRemoteTask>* outTask, uint64_t entityId, uint16_t value, const nhKeyValuePair* pairs,
             uint32_t count);
  // Reads the pairs' keys into the caller's pairs (one result per key).
  void read(nhReference<nhRemoteTask>* outTask, uint64_t entityId, uint16_t value, bool flag, nhKeyValuePair* pairs,
            uint32_t count);
  void readMultipleEntityIDs(nhReference<nhRemoteTask>* outTask, const uint64_t* entityIds, uint32_t entityCount,
                             uint16_t value, bool flag, const uint16_t* keys, uint32_t keyCount,
                             nhEntityIDKeyArchiveMap* results);

 private:
  nhRemoteTaskManager* _manager;
};
