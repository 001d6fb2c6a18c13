#pragma once

#include <cstddef>
#include <cstdint>

#include "core/object/fields/compound_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/object.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/utils/voxel_item_pool.h"
#include "math/meta/math_meta_fields.h"
#include "math/vec3.h"
#include "math/vec4.h"
#include "math/vec4i.h"

// A spatial index over an axis-aligned world box.
//
// Reference units: the box spans 0 .. 2 x dimension reference units on each
// axis; a point's reference coordinate is (p - min) / _referenceVoxelSize,
// computed as p x _worldToReferenceScale + _worldToReferenceOffset.
//
// Levels: level L (0 = finest) has cells of 2^(L+1) reference units, its grid
// shifted 2^L - 1 units towards the minimum corner, so the cell of reference
// coordinate r (truncated towards zero) is (r + 2^L - 1) >> (L + 1). Level 0
// starts at min with cells of two units, level 1 one unit below min with
// cells of four, level 2 three units below with cells of eight, and so on. A
// box goes to the finest level, from a given minimum level up, one of whose
// cells holds it whole.
//
// Voxel id (32 bits): [31..24 level | 23..16 cell z | 15..8 cell y | 7..0 cell x].
// Every coordinate is a byte, so a dimension is at most 127 (twice it fits a
// byte) and there are at most 8 levels.
//
// Cells: _voxels holds one list head per cell of every level; cell (x, y, z)
// of level L is _voxels[_levelVoxelStart[L] + x + dimX (y + dimY z)].
//
// Not thread-safe: the owner's thread only; iterators read the lists while
// nothing enters, moves or leaves.

namespace Utils {

constexpr int kwVoxelMaxLevels = 8;
constexpr int kwVoxelMaxDimension = 127;

// The build parameters (the value of a compound field: 52 bytes, the
// offsets below; all defaults 0).
struct kwVoxelSpaceParams {
  Math::kwVec3f _min{0.0f, 0.0f, 0.0f};
  Math::kwVec3f _max{0.0f, 0.0f, 0.0f};
  Math::kwVec4i _dimensions{0, 0, 0, 0};  // cells of two reference units per axis (x, y, z used)
  uint32_t _numLevels = 0;
  uint32_t _voxelItemPoolSize = 0;        // items in the pool's first bucket
  bool _allowVoxelItemPoolResize = false; // false: the pool never grows
};
static_assert(offsetof(kwVoxelSpaceParams, _max) == 12 && offsetof(kwVoxelSpaceParams, _dimensions) == 24 &&
              offsetof(kwVoxelSpaceParams, _numLevels) == 40 && offsetof(kwVoxelSpaceParams, _voxelItemPoolSize) == 44 &&
              offsetof(kwVoxelSpaceParams, _allowVoxelItemPoolResize) == 48 && sizeof(kwVoxelSpaceParams) == 52,
              "the parameter value keeps the layout of its compound field");

// The compound kind of the parameters: the members above, in order.
class kwVoxelSpaceParamsMetaField : public Core::kwCompoundMetaField {
  KW_FIELD_KIND(kwVoxelSpaceParamsMetaField, Core::kwCompoundMetaField, KW_NO_FIELDS)
  kwVoxelSpaceParamsMetaField() = default;
  int getTypeSize() const override { return static_cast<int>(sizeof(kwVoxelSpaceParams)); }
  void userInstantiate(bool fromFile) override;
};

#define KW_FIELDS_kwVoxelSpace(F)                                                                  \
  F(_min, Math::kwVec4fMetaField)                                                                   \
  F(_max, Math::kwVec4fMetaField)                                                                   \
  F(_levelDimensions, Math::kwVec4iArrayMetaField, Core::kwNum(kwVoxelMaxLevels))                   \
  F(_levelVoxelSizes, Math::kwVec4fArrayMetaField, Core::kwNum(kwVoxelMaxLevels))                   \
  F(_levelVoxelOffset, Core::kwUnsignedIntArrayMetaField, Core::kwNum(kwVoxelMaxLevels))            \
  F(_numLevels, Core::kwUnsignedIntMetaField)                                                       \
  F(_voxels, Core::kwRawRefMetaField)                                                               \
  F(_voxelCount, Core::kwUnsignedIntMetaField)                                                      \
  F(_levelVoxelStart, Core::kwUnsignedIntArrayMetaField, Core::kwNum(kwVoxelMaxLevels))             \
  F(_voxelItems, Core::kwObjectRefMetaField, Core::kwRefersTo<kwVoxelItemPool>())                   \
  F(_worldToReferenceOffset, Math::kwVec4fMetaField)                                                \
  F(_worldToReferenceScale, Math::kwVec4fMetaField)                                                 \
  F(_referenceVoxelSize, Math::kwVec4fMetaField)

class kwVoxelSpace : public Core::kwObject {
  KW_CLASS(kwVoxelSpace, Core::kwObject, KW_FIELDS_kwVoxelSpace)
 public:
  static constexpr uint32_t kInvalidVoxel = kwInvalidVoxelId;

  explicit kwVoxelSpace(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  ~kwVoxelSpace() override;
  // The cell array is host memory: hidden while the space is written.
  void preWrite() override;
  void postWrite() override;

  // Lays out the levels, allocates the cell array (all empty) and a new item
  // pool. An earlier cell array is freed first (with every item it listed).
  // Refuses (reports, returns 1, leaves the space empty) more than 8 levels,
  // a dimension outside 1 .. 127, a box that is empty or not finite on an
  // axis, and a failed allocation.
  int build(const kwVoxelSpaceParams& params);
  // Frees the cell array into the space's own pool and forgets it.
  void freeVoxels();
  // Empties every cell and returns every item to the pool.
  void clearItems();

  // Enters an object: the item is the head of its cell, or unlinked with the
  // invalid id when no level holds the (clamped) box. Null when a fixed pool
  // is full.
  kwVoxelItem* insertItem(void* object, const Math::kwVec4f& boxMin, const Math::kwVec4f& boxMax, int minLevel);
  // Moves an item to the cell of a new box (nothing for null or the same cell).
  void updateItem(kwVoxelItem* item, const Math::kwVec4f& boxMin, const Math::kwVec4f& boxMax, int minLevel);
  // Unlinks an item and returns it to the pool (nothing for null).
  void removeItem(kwVoxelItem* item);

  // The cell of the finest level from minLevel up that holds the box, or the
  // invalid id. A corner outside the world box gives the invalid id unless
  // clamp is 1, when the corners are clamped first.
  uint32_t computeVoxelId(const Math::kwVec4f& boxMin, const Math::kwVec4f& boxMax, int minLevel, int clamp) const;
  // Truncated reference coordinates in bytes 0-2 (level byte 0), or the
  // invalid id for a point outside the box without clamp 1.
  uint32_t getReferenceId(const Math::kwVec4f& point, int clamp) const;
  void getVoxelBounds(uint32_t id, Math::kwVec4f* outMin, Math::kwVec4f* outMax) const;
  bool isValidVoxel(uint32_t id) const;
  kwVoxelItem* getFirstItem(uint32_t id) const;

  // Component-wise into [min, max] (w into [0, 0]); NaN becomes the minimum.
  Math::kwVec4f clampToBounds(const Math::kwVec4f& point) const;
  // Reference coordinates, not truncated (w = 0).
  Math::kwVec4f worldToReference(const Math::kwVec4f& point) const;
  // Where the segment first meets the box: the start itself when inside;
  // false when it misses the box or meets it beyond the end.
  bool clipSegment(const Math::kwVec4f& start, const Math::kwVec4f& end, Math::kwVec4f* outEntry) const;

  // Walks the cells that a box overlaps, coarsest level first, each level in
  // x, then y, then z order; at its end when item is null.
  struct AreaIterator {
    AreaIterator(kwVoxelSpace* space, const Math::kwVec4f& boxMin, const Math::kwVec4f& boxMax);
    AreaIterator& operator++();
    bool atEnd() const { return _item == nullptr; }
    void* getObject() const { return _item->_object; }

    uint32_t _minIds[kwVoxelMaxLevels];  // query box's minimum cell per level
    uint32_t _maxIds[kwVoxelMaxLevels];  // and its maximum cell
    uint32_t _currentId;
    kwVoxelSpace* _space;
    kwVoxelItem* _item;
  };

  // Walks the cells that a ray crosses, coarsest level first, each level in
  // the order of the ray's parameter from its entry into the box until it
  // leaves that level's grid (the end point gives only the direction).
  struct RayIterator {
    RayIterator(kwVoxelSpace* space, const Math::kwVec4f& start, const Math::kwVec4f& end);
    RayIterator& operator++();
    bool atEnd() const { return _item == nullptr; }
    void* getObject() const { return _item->_object; }

    Math::kwVec4f _nextBoundary[kwVoxelMaxLevels];  // parameter of the next cell boundary per axis
    Math::kwVec4f _boundaryStep[kwVoxelMaxLevels];  // parameter between boundaries per axis
    uint32_t _entryIds[kwVoxelMaxLevels];           // the entry cell per level
    int32_t _step[4];                               // +1 or -1 per axis, then 0
    uint32_t _currentId;
    kwVoxelSpace* _space;
    kwVoxelItem* _item;
  };

  // Registered fields, in order.
  Math::kwVec4f _min{0.0f, 0.0f, 0.0f, 0.0f};  // w = 0
  Math::kwVec4f _max{0.0f, 0.0f, 0.0f, 0.0f};  // w = 0
  Math::kwVec4i _levelDimensions[kwVoxelMaxLevels]{};  // cells per axis of each level (w = 0)
  Math::kwVec4f _levelVoxelSizes[kwVoxelMaxLevels]{};  // world size of a cell of each level
  uint32_t _levelVoxelOffset[kwVoxelMaxLevels]{};      // not filled by build; stays 0
  uint32_t _numLevels = 0;
  kwVoxelItem** _voxels = nullptr;                     // _voxelCount list heads, or null
  uint32_t _voxelCount = 0;
  uint32_t _levelVoxelStart[kwVoxelMaxLevels]{};       // each level's first cell in _voxels
  kwVoxelItemPool* _voxelItems = nullptr;              // counted
  Math::kwVec4f _worldToReferenceOffset{0.0f, 0.0f, 0.0f, 0.0f};  // -min x scale
  Math::kwVec4f _worldToReferenceScale{0.0f, 0.0f, 0.0f, 0.0f};   // 1 / _referenceVoxelSize
  Math::kwVec4f _referenceVoxelSize{0.0f, 0.0f, 0.0f, 0.0f};      // (max - min) / (2 x dimensions), w = 0

 private:
  // The list head of a cell, or null for the invalid id, a level not in use,
  // an index past the array or a space without cells.
  kwVoxelItem** cellSlot(uint32_t id) const;
  void link(kwVoxelItem* item);
  void unlink(kwVoxelItem* item);
  Core::kwMemoryPool* ownPool() const;
  // The levels queries walk: none without the space's own cell array.
  uint32_t levelsInUse() const { return _ownVoxels != nullptr && _voxels == _ownVoxels ? _numLevels : 0; }

  // The cell array this space allocated and its length: the only array it
  // indexes or frees, whatever `_voxels` and `_voxelCount` were read as.
  kwVoxelItem** _ownVoxels = nullptr;
  uint32_t _ownVoxelCount = 0;
};

// Packing of voxel ids.
inline constexpr uint32_t kwMakeVoxelId(uint32_t x, uint32_t y, uint32_t z, uint32_t level) {
  return (x & 0xFFu) | ((y & 0xFFu) << 8) | ((z & 0xFFu) << 16) | (level << 24);
}
inline constexpr uint32_t kwVoxelIdX(uint32_t id) { return id & 0xFFu; }
inline constexpr uint32_t kwVoxelIdY(uint32_t id) { return (id >> 8) & 0xFFu; }
inline constexpr uint32_t kwVoxelIdZ(uint32_t id) { return (id >> 16) & 0xFFu; }
inline constexpr uint32_t kwVoxelIdLevel(uint32_t id) { return id >> 24; }

}  // namespace Utils
