#pragma once

#include "core/runtime/memory/memory_pool.h"
#include "core/object/registration/class_registration_macros.h"

// The alias pool: a second name, with its own pool index and statistics, for
// memory of another pool (the actual pool).
//
// Allocations go straight to the actual pool's kind operations (not through
// its allocateCommon), so the actual pool's counters move as usual and the
// alias adds the same change to its own. The alias's allocateCommon writes
// the guard word with the alias's own pool index into the room the actual
// pool reserves for its sentinels; that guard word is how the alias, and the
// address search of the memory context, recognise the alias's blocks. Hence
// the actual pool must use sentinels.
//
// The alias always locks with the actual pool's lock.

namespace Core {

#define KW_FIELDS_kwAliasMemoryPool(F)                          \
  F(_actualPool, kwObjectRefMetaField, kwRefersTo<kwMemoryPool>()) \
  F(_enforceSizeLimit, kwBoolMetaField)                           \
  F(_modePeakTotalAllocated, kwSizeTypeMetaField)

class kwAliasMemoryPool : public kwMemoryPool {
  KW_CLASS(kwAliasMemoryPool, kwMemoryPool, KW_FIELDS_kwAliasMemoryPool)
 public:
  kwAliasMemoryPool() = default;
  ~kwAliasMemoryPool() override;

  // Binds the alias to its actual pool (counted reference); refused while
  // active.
  int createMemory(kwMemoryPool* actual, size_t size, unsigned alignment) override;
  // Refused: an alias has no memory of its own.
  int setMemory(void* address, size_t size) override;
  unsigned getMinimumAlignment() const override;
  int activate() override;
  int deactivate() override;
  int setThreadSafe(bool on) override;
  bool isRangeBased() const override;
  bool isAliasPool() const override { return true; }
  size_t getAllocationSize(const void* block) const override;
  bool contains(const void* address) const override;
  void* allocateBlock(size_t size, unsigned alignment) override;
  void* reallocateBlock(void* block, size_t size, unsigned alignment) override;
  int freeBlock(void* block) override;
  void* allocateSizedBlock(size_t size, unsigned alignment) override { return allocateBlock(size, alignment); }
  int freeSizedBlock(void* block, size_t /*size*/) override { return freeBlock(block); }
  int walk(kwMemoryWalkCallback callback, void* user) override;
  int checkIntegrity() override;

  kwMemoryPool* getActualPool() const { return _actualPool; }
  // An alias holds what its actual pool can give.
  size_t getBudgetBytes() const override { return _actualPool != nullptr ? _actualPool->getBudgetBytes() : _size; }

  // Registered fields after the base fields.
  kwMemoryPool* _actualPool = nullptr;  // counted
  bool _enforceSizeLimit = false;
  size_t _modePeakTotalAllocated = 0;  // a second peak of _totalAllocated, never reset

 private:
  struct Counters {
    size_t total, user, blocks;
  };
  Counters actualCounters() const;
  // Adds the change of the actual pool's counters since `before`.
  void followActual(const Counters& before, bool raise);
  void takeActualLock();
};

}  // namespace Core
