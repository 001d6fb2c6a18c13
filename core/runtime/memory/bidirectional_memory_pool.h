#pragma once

#include "core/runtime/memory/bin_memory_pool.h"
#include "core/object/registration/class_registration_macros.h"

// Pools that allocate either from the low end of their block (bottom-up) or
// from the high end (top-down). Two pools of the same kind can be paired on
// one block, one growing from each end: the second takes the first's block,
// bookkeeping and lock (pairWith), so long-lived and short-lived data share
// one budget without fragmenting each other. Paired pools share one lock, so
// one pool's allocation never runs while its partner frees.

namespace Core {

#define KW_FIELDS_kwBidirectionalMemoryPool(F)                                                       \
  F(_aliasedPool, kwObjectRefMetaField, kwRefersTo<kwBidirectionalMemoryPool>(), kwNotCounted()) \
  F(_direction, kwEnumMetaField, kwEnumOf{&getBidirectionalPoolDirectionMetaEnum})

class kwBidirectionalMemoryPool : public kwBinMemoryPool {
  KW_CLASS(kwBidirectionalMemoryPool, kwBinMemoryPool, KW_FIELDS_kwBidirectionalMemoryPool)
  kwBidirectionalMemoryPool() = default;
 public:
  enum Direction : int {
    kBottomUp = 0,
    kTopDown = 1,
  };

  // As the base; a partner gets the same lock.
  int setThreadSafe(bool on) override;
  bool isRangeBased() const override { return true; }
  // Both kinds reallocate by moving: a new block, the smaller of the two
  // sizes copied, the old block freed (a null block just allocates).
  void* reallocateBlock(void* block, size_t size, unsigned alignment) override;

  bool isPaired() const { return _aliasedPool != nullptr; }
  kwBidirectionalMemoryPool* getPartner() const { return _aliasedPool; }
  Direction getDirection() const { return _direction; }
  void setDirection(Direction direction) { _direction = direction; }

  // Registered fields after the bin fields.
  kwBidirectionalMemoryPool* _aliasedPool = nullptr;  // partner when paired; not counted
  Direction _direction = kBottomUp;

 protected:
  // The shared part of pairWith once the kind has checked the other pool:
  // takes its block and lock and links both pools.
  void linkPartner(kwBidirectionalMemoryPool* other);
  // Clears both pools' links.
  void unlinkPartner();
};

}  // namespace Core
