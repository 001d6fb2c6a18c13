#pragma once

#include <cstddef>
#include <cstdint>

#include "core/object/containers/element_pool.h"
#include "core/object/registration/class_registration_macros.h"

// Items of the voxel space and the pool they come from.
//
// An item is listed in exactly one cell (or none): every cell heads an
// intrusive, doubly linked list of items, so entering and moving an object
// allocates nothing while the pool has room.

namespace Utils {

constexpr uint32_t kwInvalidVoxelId = 0xFFFFFFFFu;

// One entry of a cell's list (4 + 3 pointers; 32 bytes on this host).
struct kwVoxelItem {
  uint32_t _voxelId;      // the cell that lists the item, or kwInvalidVoxelId
  void* _object;          // the owner's object; not reference counted
  kwVoxelItem* _previous; // previous item of the same cell, null at the head
  kwVoxelItem* _next;     // next item of the same cell
};

// The element pool of the items (growth, fixed pools and reset mode as for
// every element pool). A constructed or reset element has the invalid voxel
// id and no links; destroying an element does nothing. Not an object pool.
class kwVoxelItemPool : public Core::kwTPool<kwVoxelItem> {
  KW_CLASS_VIA(kwVoxelItemPool, Core::kwPool, Core::kwTPool<kwVoxelItem>, KW_NO_FIELDS)
 public:
  explicit kwVoxelItemPool(Core::kwMemoryPool* pool = nullptr) : Core::kwTPool<kwVoxelItem>(pool) {}

  void constructElement(unsigned char* element, Core::kwMemoryPool* pool) const override;
  void resetElement(unsigned char* element) const override { constructElement(element, nullptr); }
  void destructElement(unsigned char* /*element*/) const override {}

  // Elements of all buckets.
  int getCapacity() const { return static_cast<int>(_capacity); }
};

}  // namespace Utils
