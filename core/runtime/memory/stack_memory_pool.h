#pragma once

#include <cstdint>

#include "core/runtime/memory/memory_pool.h"
#include "core/object/registration/class_registration_macros.h"

// The stack pool: allocation moves a pointer up from the bottom of one block;
// a size record per allocation grows down from the top.
//
//   _address                                                _address + _size
//   [block 1][block 2]...[block n]  free  [rec n]...[rec 2][rec 1]
//                                 ^_stackPointer    ^_nextSize + 4 (newest record)
//
// Size record (32 bits): [31 freed while a newer block was live | 30..0 bytes
// the allocation moved the stack pointer by: alignment gap, user bytes and
// guard word]. Records are 4-byte words at 4-aligned addresses; the top
// record sits in the last 4-aligned word of the block.
//
// With _overheadSize 4 every allocation keeps its record: frees may come in
// any order (an older block is marked and given back once every newer one is
// gone) and `walk` works. With 0 only the newest allocation's record exists
// (each allocation overwrites the slot) and only that block can really be
// freed; a free of the newest block clears the slot, so that no later free
// can take the stale size for its own.

namespace Core {

constexpr unsigned kwStackRecordSize = sizeof(uint32_t);
constexpr uint32_t kwStackRecordFreedBit = 1u << 31;
constexpr uint32_t kwStackRecordSizeMask = kwStackRecordFreedBit - 1;

#define KW_FIELDS_kwStackMemoryPool(F)       \
  F(_stackPointer, kwRawRefMetaField)          \
  F(_nextSize, kwRawRefMetaField)              \
  F(_reportUnorderedFrees, kwBoolMetaField)    \
  F(_overheadSize, kwSizeTypeMetaField, kwDefault(size_t{kwStackRecordSize}))

class kwStackMemoryPool : public kwMemoryPool {
  KW_CLASS(kwStackMemoryPool, kwMemoryPool, KW_FIELDS_kwStackMemoryPool)
 public:
  kwStackMemoryPool() = default;
  ~kwStackMemoryPool() override;

  int activate() override;
  int deactivate() override;
  bool isRangeBased() const override { return true; }
  size_t getAllocationSize(const void* block) const override;
  void* allocateBlock(size_t size, unsigned alignment) override;
  void* reallocateBlock(void* block, size_t size, unsigned alignment) override;
  int freeBlock(void* block) override;
  int walk(kwMemoryWalkCallback callback, void* user) override;
  // The records add up to the used part of the block.
  int checkIntegrity() override;

  bool keepsRecords() const { return _overheadSize != 0; }

  // Registered fields after the base fields.
  uint8_t* _stackPointer = nullptr;  // first free byte
  uint8_t* _nextSize = nullptr;      // next free record slot
  bool _reportUnorderedFrees = false;
  size_t _overheadSize = kwStackRecordSize;  // 4: records kept, 0: not kept

 private:
  uint8_t* topSlot() const;
  // The newest record's slot, or null when there is none.
  uint8_t* newestSlot() const;
  size_t guardSize() const { return _useSentinels ? kwSentinelSize : 0; }
};

}  // namespace Core
