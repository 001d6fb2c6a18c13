/*
 * Sorts objects by their boxes into the cells of up to eight grids of doubling cell size and finds
 * them again by box or ray. build derives the level tables and creates the cell array and item
 * pool that the other methods work on, so it has to succeed before anything can be listed. A box
 * is clamped, turned into truncated reference coordinates and packed into a voxel id, which picks
 * the list head its item hangs under. Both iterators walk such ids and deliver whole cells, so the
 * objects they return are candidates that a caller still has to test.
 */
#include "core/utils/voxel_space.h"

#include <cmath>
#include <cstring>

#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/memory/pool_object.h"
#include "core/runtime/text/report.h"
#include "math/estimates.h"

namespace Utils {

KW_REGISTER_CLASS(kwVoxelSpaceParamsMetaField, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwVoxelSpace, KW_FIELDS_kwVoxelSpace)

void kwVoxelSpaceParamsMetaField::userInstantiate(bool fromFile) {
  Core::kwCompoundMetaField::userInstantiate(fromFile);
  // Members go in struct order at their struct offsets. One added to kwVoxelSpaceParams needs its
  // line here and an entry in the header's static_assert.
  addMember(Math::kwVec3fMetaField::getClassMetaSafe(), "_min", offsetof(kwVoxelSpaceParams, _min));
  addMember(Math::kwVec3fMetaField::getClassMetaSafe(), "_max", offsetof(kwVoxelSpaceParams, _max));
  addMember(Math::kwVec4iMetaField::getClassMetaSafe(), "_dimensions", offsetof(kwVoxelSpaceParams, _dimensions));
  addMember(Core::kwUnsignedIntMetaField::getClassMetaSafe(), "_numLevels", offsetof(kwVoxelSpaceParams, _numLevels));
  addMember(Core::kwUnsignedIntMetaField::getClassMetaSafe(), "_voxelItemPoolSize",
            offsetof(kwVoxelSpaceParams, _voxelItemPoolSize));
  addMember(Core::kwBoolMetaField::getClassMetaSafe(), "_allowVoxelItemPoolResize",
            offsetof(kwVoxelSpaceParams, _allowVoxelItemPoolResize));
}


using Math::kwVec4f;

namespace {

// Lane-wise helpers over x, y, z (w is carried as the callers say).
kwVec4f reciprocal3(const kwVec4f& v) {
  return kwVec4f(Math::kwReciprocalRefined(v.x), Math::kwReciprocalRefined(v.y), Math::kwReciprocalRefined(v.z), 0.0f);
}

float lane(const kwVec4f& v, int axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }

// A corner is inside when min <= c <= max on x, y and z; NaN is outside.
bool isInside(const kwVec4f& p, const kwVec4f& lo, const kwVec4f& hi) {
  return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
}

// NaN goes to the minimum, so that every clamped value is a finite number
// inside the box.
float clampLane(float v, float lo, float hi) {
  // Written as a negated >= because v < lo is false for NaN: NaN would pass both tests, and
  // converting it to an integer in truncatedReference is undefined.
  if (!(v >= lo)) return lo;
  return v > hi ? hi : v;
}

// The cell of truncated reference coordinate r at level L, one byte.
uint32_t cellIndex(int32_t r, uint32_t level) {
  // The shift of 2^L - 1 puts each level's borders in different places. Coordinates 7 and 8 are in
  // cells 3 and 4 at level 0 but share cell 2 at level 1: (7 + 1) >> 2 = (8 + 1) >> 2 = 2.
  // Unshifted, 8 would be a border at levels 0, 1 and 2 alike.
  return static_cast<uint32_t>((r + (1 << level) - 1) >> (level + 1)) & 0xFFu;
}

uint32_t cellIdAt(const int32_t r[3], uint32_t level) {
  return kwMakeVoxelId(cellIndex(r[0], level), cellIndex(r[1], level), cellIndex(r[2], level), level);
}

// 1 / sqrt(length^2 + FLT_MIN) by estimate and one refinement step.
kwVec4f normalise3(const kwVec4f& d) {
  const float lengthSquared = d.x * d.x + d.y * d.y + d.z * d.z;
  const float inverse = Math::kwReciprocalSqrtRefined(lengthSquared + Math::kwMathFltMin);
  return kwVec4f(d.x * inverse, d.y * inverse, d.z * inverse, 0.0f);
}

// Reference coordinates of a clamped point, truncated towards zero. The
// clamp keeps them within 0 .. 2 x dimension.
void truncatedReference(const kwVoxelSpace& space, const kwVec4f& clamped, int32_t out[3]) {
  const kwVec4f r = space.worldToReference(clamped);
  out[0] = static_cast<int32_t>(r.x);
  out[1] = static_cast<int32_t>(r.y);
  out[2] = static_cast<int32_t>(r.z);
}

}  // namespace

kwVoxelSpace::~kwVoxelSpace() {
  freeVoxels();
  Core::kwObjectRelease(_voxelItems);
  _voxelItems = nullptr;
}

Core::kwMemoryPool* kwVoxelSpace::ownPool() const {
  Core::kwMemoryPool* pool = getMemoryPool();
  return pool != nullptr ? pool : Core::kwGetMemoryPool(Core::kwPoolIdDefault);
}

// ---- Layout ----

int kwVoxelSpace::build(const kwVoxelSpaceParams& params) {
  // An earlier array goes first: every build starts from an empty space.
  freeVoxels();
  Core::kwObjectRelease(_voxelItems);
  _voxelItems = nullptr;
  _numLevels = 0;

  const int dims[3] = {params._dimensions.x, params._dimensions.y, params._dimensions.z};
  const float lo[3] = {params._min.x, params._min.y, params._min.z};
  const float hi[3] = {params._max.x, params._max.y, params._max.z};
  if (params._numLevels > static_cast<uint32_t>(kwVoxelMaxLevels)) {
    KW_REPORT_BREAK(Core::kwReportError("Voxel space: %u levels asked, at most %d fit a voxel id.", params._numLevels,
                                        kwVoxelMaxLevels));
    return 1;
  }
  for (int axis = 0; axis < 3; ++axis) {
    if (dims[axis] < 1 || dims[axis] > kwVoxelMaxDimension) {
      KW_REPORT_BREAK(Core::kwReportError("Voxel space: dimension %d on axis %d is outside 1 .. %d.", dims[axis], axis,
                                          kwVoxelMaxDimension));
      return 1;
    }
    if (!std::isfinite(lo[axis]) || !std::isfinite(hi[axis]) || !(hi[axis] > lo[axis])) {
      KW_REPORT_BREAK(Core::kwReportError("Voxel space: the box %g .. %g on axis %d is empty or not finite.",
                                          static_cast<double>(lo[axis]), static_cast<double>(hi[axis]), axis));
      return 1;
    }
  }

  _min = kwVec4f(lo[0], lo[1], lo[2], 0.0f);
  _max = kwVec4f(hi[0], hi[1], hi[2], 0.0f);
  const kwVec4f twice(static_cast<float>(2 * dims[0]), static_cast<float>(2 * dims[1]), static_cast<float>(2 * dims[2]), 0.0f);
  const kwVec4f extent = _max - _min;
  const kwVec4f inverseTwice = reciprocal3(twice);
  _referenceVoxelSize = kwVec4f(extent.x * inverseTwice.x, extent.y * inverseTwice.y, extent.z * inverseTwice.z, 0.0f);
  const int twiceInt[3] = {static_cast<int>(twice.x), static_cast<int>(twice.y), static_cast<int>(twice.z)};

  _numLevels = params._numLevels;
  _voxelCount = 0;
  std::memset(_levelDimensions, 0, sizeof _levelDimensions);
  std::memset(_levelVoxelSizes, 0, sizeof _levelVoxelSizes);
  std::memset(_levelVoxelStart, 0, sizeof _levelVoxelStart);
  for (uint32_t level = 0; level < _numLevels; ++level) {
    int d[3];
    for (int axis = 0; axis < 3; ++axis) {
      // This is cellIndex of the far face, 2 x dimension, plus one, so a point exactly on _max
      // still has a cell. Dimension 4 puts the far face at 8: level 0 gives (8 - 1 + 1) >> 1 = 4,
      // so 5 cells, and level 1 gives (8 - 1 + 2) >> 2 = 2, so 3 cells.
      d[axis] = 1 + (((twiceInt[axis] - 1 + (1 << level)) >> (level + 1)) & 0xFF);
    }
    _levelDimensions[level] = Math::kwVec4i(d[0], d[1], d[2], 0);
    _levelVoxelSizes[level] = level == 0 ? _referenceVoxelSize * 2.0f : _levelVoxelSizes[level - 1] * 2.0f;
    const uint32_t cells = static_cast<uint32_t>(d[0] * d[1] * d[2]);
    // A running sum: 5 x 5 x 5 cells at level 0 make level 1 start at 125. The test keeps the
    // write inside the array when all 8 levels are used.
    if (level + 1 < _numLevels) _levelVoxelStart[level + 1] = _levelVoxelStart[level] + cells;
    _voxelCount += cells;
  }

  _worldToReferenceScale = reciprocal3(_referenceVoxelSize);
  _worldToReferenceOffset = kwVec4f(-_min.x * _worldToReferenceScale.x, -_min.y * _worldToReferenceScale.y,
                                    -_min.z * _worldToReferenceScale.z, 0.0f);

  Core::kwMemoryPool* pool = ownPool();
  if (pool == nullptr) {
    _numLevels = 0;
    _voxelCount = 0;
    return 1;
  }
  // Zero levels are accepted: no array is made, levelsInUse stays 0 and every inserted item gets
  // the invalid id and no cell.
  if (_voxelCount > 0) {
    _ownVoxels = static_cast<kwVoxelItem**>(pool->callocate(_voxelCount, sizeof(kwVoxelItem*)));
    _voxels = _ownVoxels;
    _ownVoxelCount = _ownVoxels != nullptr ? _voxelCount : 0;
    if (_voxels == nullptr) {
      _numLevels = 0;
      _voxelCount = 0;
      return 1;
    }
  }

  _voxelItems = Core::kwCreateInPool<kwVoxelItemPool>(pool, pool);
  if (_voxelItems == nullptr) {
    freeVoxels();
    _numLevels = 0;
    return 1;
  }
  // insertItem and link together write all four fields of an item, so a reused element needs no
  // reset first.
  _voxelItems->_resetMode = false;
  if (_voxelItems->setCapacity(static_cast<int>(params._voxelItemPoolSize), pool) != 0) {
    KW_REPORT_BREAK(Core::kwReportError("Voxel space: no memory for %u items.", params._voxelItemPoolSize));
  }
  _voxelItems->_fixed = !params._allowVoxelItemPoolResize;
  return 0;
}

void kwVoxelSpace::freeVoxels() {
  // Only the array this space allocated: a space read from a file may hold
  // another object of the file in the field.
  if (_ownVoxels != nullptr) {
    Core::kwMemoryPool* pool = ownPool();
    if (pool != nullptr) pool->free(_ownVoxels);
  }
  // A null _ownVoxels makes levelsInUse 0, which turns off every lookup even while _numLevels
  // still holds its old value.
  _ownVoxels = nullptr;
  _ownVoxelCount = 0;
  _voxels = nullptr;
  _voxelCount = 0;
}

void kwVoxelSpace::preWrite() {
  Core::kwObject::preWrite();
  // With _voxels null, levelsInUse is 0 and cellSlot returns null, so no list can be reached until
  // postWrite. Items must not enter, move or leave in between, since unlink could not update a
  // list head.
  _voxels = nullptr;  // host memory: never an index in a file
}

void kwVoxelSpace::postWrite() {
  Core::kwObject::postWrite();
  _voxels = _ownVoxels;
}

void kwVoxelSpace::clearItems() {
  // The heads are dropped without unlinking the items, because the whole pool is emptied next.
  // Item pointers a caller still holds must not go to updateItem or removeItem afterwards.
  if (_ownVoxels != nullptr) std::memset(_ownVoxels, 0, _ownVoxelCount * sizeof(kwVoxelItem*));
  if (_voxelItems != nullptr) _voxelItems->deallocateAll();
}

// ---- Cells ----

kwVoxelItem** kwVoxelSpace::cellSlot(uint32_t id) const {
  if (id == kInvalidVoxel || _ownVoxels == nullptr || _voxels != _ownVoxels) return nullptr;
  const uint32_t level = kwVoxelIdLevel(id);
  if (level >= levelsInUse()) return nullptr;
  const Math::kwVec4i& d = _levelDimensions[level];
  // With 5 x 5 x 5 cells at level 0 and 3 x 3 x 3 at level 1, cell (1, 2, 0) of level 1 is 125 + 1
  // + 3 x 2 = 132. Only the final index is checked, not each coordinate: x = 5 at level 0 would
  // land on cell (0, 1, 0). isValidVoxel tests each axis.
  const uint32_t index = _levelVoxelStart[level] + kwVoxelIdX(id) +
                         static_cast<uint32_t>(d.x) * (kwVoxelIdY(id) + static_cast<uint32_t>(d.y) * kwVoxelIdZ(id));
  return index < _ownVoxelCount ? &_ownVoxels[index] : nullptr;
}

bool kwVoxelSpace::isValidVoxel(uint32_t id) const {
  if (id == kInvalidVoxel) return false;
  const uint32_t level = kwVoxelIdLevel(id);
  if (level >= levelsInUse()) return false;
  const Math::kwVec4i& d = _levelDimensions[level];
  return kwVoxelIdX(id) < static_cast<uint32_t>(d.x) && kwVoxelIdY(id) < static_cast<uint32_t>(d.y) &&
         kwVoxelIdZ(id) < static_cast<uint32_t>(d.z);
}

kwVoxelItem* kwVoxelSpace::getFirstItem(uint32_t id) const {
  kwVoxelItem** slot = cellSlot(id);
  return slot != nullptr ? *slot : nullptr;
}

void kwVoxelSpace::getVoxelBounds(uint32_t id, kwVec4f* outMin, kwVec4f* outMax) const {
  const uint32_t level = kwVoxelIdLevel(id) & (kwVoxelMaxLevels - 1);
  kwVec4f base = _min;
  // The factor counts level 0 cells of two units: at level 2 it is 2 - 0.5 = 1.5 cells, the 3
  // units (2^2 - 1) by which that grid starts below min.
  if (level > 0) base = _min - _levelVoxelSizes[0] * (static_cast<float>(1u << (level - 1)) - 0.5f);
  const kwVec4f& size = _levelVoxelSizes[level];
  const kwVec4f lo(static_cast<float>(kwVoxelIdX(id)) * size.x + base.x, static_cast<float>(kwVoxelIdY(id)) * size.y + base.y,
                   static_cast<float>(kwVoxelIdZ(id)) * size.z + base.z, 0.0f);
  if (outMin != nullptr) *outMin = lo;
  if (outMax != nullptr) *outMax = lo + size;
}

// ---- Points ----

kwVec4f kwVoxelSpace::clampToBounds(const kwVec4f& p) const {
  return kwVec4f(clampLane(p.x, _min.x, _max.x), clampLane(p.y, _min.y, _max.y), clampLane(p.z, _min.z, _max.z),
                 clampLane(p.w, _min.w, _max.w));
}

kwVec4f kwVoxelSpace::worldToReference(const kwVec4f& p) const {
  return kwVec4f(p.x * _worldToReferenceScale.x + _worldToReferenceOffset.x,
                 p.y * _worldToReferenceScale.y + _worldToReferenceOffset.y,
                 p.z * _worldToReferenceScale.z + _worldToReferenceOffset.z, 0.0f);
}

uint32_t kwVoxelSpace::getReferenceId(const kwVec4f& point, int clamp) const {
  if (!isInside(point, _min, _max) && clamp != 1) return kInvalidVoxel;
  int32_t r[3];
  truncatedReference(*this, clampToBounds(point), r);
  // The level byte is 0, but the coordinates are reference units and not cells, so the result must
  // go through cellIdAt before it can name a list.
  return kwMakeVoxelId(static_cast<uint32_t>(r[0]), static_cast<uint32_t>(r[1]), static_cast<uint32_t>(r[2]), 0);
}

uint32_t kwVoxelSpace::computeVoxelId(const kwVec4f& boxMin, const kwVec4f& boxMax, int minLevel, int clamp) const {
  if (clamp != 1 && !(isInside(boxMin, _min, _max) && isInside(boxMax, _min, _max))) return kInvalidVoxel;
  int32_t lo[3], hi[3];
  truncatedReference(*this, clampToBounds(boxMin), lo);
  truncatedReference(*this, clampToBounds(boxMax), hi);

  // The finest level whose cells (2^(L+1) units) could hold the extent. A
  // negative extent, taken unsigned, starts beyond every grid.
  int32_t extent = hi[0] - lo[0];
  if (hi[1] - lo[1] > extent) extent = hi[1] - lo[1];
  if (hi[2] - lo[2] > extent) extent = hi[2] - lo[2];
  const uint32_t e = static_cast<uint32_t>(extent);
  uint32_t start = 0;
  // This is the base-2 logarithm, rounded down. A cell of level L spans 2^(L+1) truncated
  // coordinates, so an extent of 5 cannot fit below level 2, whose cells span 8; extents 0 and 1
  // can fit level 0.
  if (e >= 2) start = 31u - static_cast<uint32_t>(__builtin_clz(e));
  if (minLevel > 0 && static_cast<uint32_t>(minLevel) > start) start = static_cast<uint32_t>(minLevel);

  // Fitting by size is not enough, since a border may cut the box. Coordinates 3 and 4 have extent
  // 1 and start at level 0, but lie in cells 1 and 2 there; level 1 puts both in cell (3 + 1) >> 2
  // = (4 + 1) >> 2 = 1. If even the coarsest level cuts the box, no id is given.
  for (uint32_t level = start; level < levelsInUse(); ++level) {
    const uint32_t a = cellIdAt(lo, level);
    if (a == cellIdAt(hi, level)) return a;
  }
  return kInvalidVoxel;
}

bool kwVoxelSpace::clipSegment(const kwVec4f& start, const kwVec4f& end, kwVec4f* outEntry) const {
  if (isInside(start, _min, _max)) {
    if (outEntry != nullptr) *outEntry = start;
    return true;
  }
  const kwVec4f d = end - start;
  const kwVec4f n = normalise3(d);
  const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  // On each axis the line is between the two box planes from tMin to tMax. tNear keeps the latest
  // entry and tFar the earliest exit, so the line misses once entry comes after exit, and a
  // negative tFar means the box is behind the start. As n has unit length, the parameters are
  // distances.
  float tNear = -3.40282347e38f;
  float tFar = 3.40282347e38f;
  for (int axis = 0; axis < 3; ++axis) {
    const float s = lane(start, axis), lo = lane(_min, axis), hi = lane(_max, axis), dir = lane(n, axis);
    if (std::fabs(dir) < 5e-7f) {
      if (!(s >= lo && s <= hi)) return false;
      continue;
    }
    const float t1 = (lo - s) / dir;
    const float t2 = (hi - s) / dir;
    const float tMin = t1 < t2 ? t1 : t2;
    const float tMax = t1 < t2 ? t2 : t1;
    if (tMin > tNear) tNear = tMin;
    if (tMax < tFar) tFar = tMax;
    if (tNear > tFar || tFar < 0.0f) return false;
  }
  // NaN (a start or end that is not a number) fails here too.
  if (!(std::fabs(tNear) <= length)) return false;
  if (outEntry != nullptr) *outEntry = kwVec4f(start.x + tNear * n.x, start.y + tNear * n.y, start.z + tNear * n.z, start.w);
  return true;
}

// ---- Items ----

void kwVoxelSpace::link(kwVoxelItem* item) {
  item->_previous = nullptr;
  item->_next = nullptr;
  kwVoxelItem** slot = cellSlot(item->_voxelId);
  if (slot == nullptr) return;
  kwVoxelItem* head = *slot;
  if (head != nullptr) head->_previous = item;
  item->_next = head;
  *slot = item;
}

void kwVoxelSpace::unlink(kwVoxelItem* item) {
  // A null _previous means either the head of a cell or an unlisted item, and the comparison with
  // the list head tells them apart. The head is found through _voxelId, which must therefore still
  // name the old cell when this runs.
  if (item->_previous != nullptr) {
    item->_previous->_next = item->_next;
  } else {
    kwVoxelItem** slot = cellSlot(item->_voxelId);
    if (slot != nullptr && *slot == item) *slot = item->_next;
  }
  if (item->_next != nullptr) item->_next->_previous = item->_previous;
  item->_previous = nullptr;
  item->_next = nullptr;
}

kwVoxelItem* kwVoxelSpace::insertItem(void* object, const kwVec4f& boxMin, const kwVec4f& boxMax, int minLevel) {
  const uint32_t id = computeVoxelId(boxMin, boxMax, minLevel, 1);
  if (_voxelItems == nullptr) return nullptr;
  kwVoxelItem* item = _voxelItems->allocate();
  if (item == nullptr) return nullptr;
  item->_object = object;
  item->_voxelId = id;
  link(item);
  return item;
}

void kwVoxelSpace::updateItem(kwVoxelItem* item, const kwVec4f& boxMin, const kwVec4f& boxMax, int minLevel) {
  if (item == nullptr) return;
  const uint32_t id = computeVoxelId(boxMin, boxMax, minLevel, 1);
  if (id == item->_voxelId) return;
  // The order matters: unlink finds the old head through the old id, link the new head through the
  // new one. Storing the id first could leave the old cell pointing at an item that has moved on.
  unlink(item);
  item->_voxelId = id;
  link(item);
}

void kwVoxelSpace::removeItem(kwVoxelItem* item) {
  if (item == nullptr) return;
  unlink(item);
  if (_voxelItems != nullptr) _voxelItems->deallocate(item);
}

// ---- Area queries ----

kwVoxelSpace::AreaIterator::AreaIterator(kwVoxelSpace* space, const kwVec4f& boxMin, const kwVec4f& boxMax)
    : _currentId(kInvalidVoxel), _space(space), _item(nullptr) {
  // This is already the end state: with no item and the invalid id, operator++ does nothing, so
  // the early returns below need no further setup.
  for (int level = 0; level < kwVoxelMaxLevels; ++level) _minIds[level] = _maxIds[level] = kInvalidVoxel;
  if (space == nullptr) return;
  const kwVec4f lo = space->clampToBounds(boxMin);
  const kwVec4f hi = space->clampToBounds(boxMax);
  // A box wholly beyond a corner of the world also clamps to one point and finds nothing. One
  // beyond a single face clamps onto that face and still walks its border cells.
  if (std::fabs(hi.x - lo.x) <= 5e-7f && std::fabs(hi.y - lo.y) <= 5e-7f && std::fabs(hi.z - lo.z) <= 5e-7f &&
      std::fabs(hi.w - lo.w) <= 5e-7f) {
    // An empty query: at its end at once.
    std::memset(_minIds, 0, sizeof _minIds);
    std::memset(_maxIds, 0, sizeof _maxIds);
    _space = nullptr;
    return;
  }
  const uint32_t a = space->getReferenceId(lo, 1);
  const uint32_t b = space->getReferenceId(hi, 1);
  const int32_t ra[3] = {static_cast<int32_t>(kwVoxelIdX(a)), static_cast<int32_t>(kwVoxelIdY(a)), static_cast<int32_t>(kwVoxelIdZ(a))};
  const int32_t rb[3] = {static_cast<int32_t>(kwVoxelIdX(b)), static_cast<int32_t>(kwVoxelIdY(b)), static_cast<int32_t>(kwVoxelIdZ(b))};
  for (uint32_t level = 0; level < space->levelsInUse(); ++level) {
    _minIds[level] = cellIdAt(ra, level);
    _maxIds[level] = cellIdAt(rb, level);
  }
  if (space->levelsInUse() == 0) return;
  _currentId = _minIds[space->levelsInUse() - 1];
  _item = space->getFirstItem(_currentId);
  if (_item == nullptr) ++*this;
}

kwVoxelSpace::AreaIterator& kwVoxelSpace::AreaIterator::operator++() {
  if (_item != nullptr && _item->_next != nullptr) {
    _item = _item->_next;
    return *this;
  }
  _item = nullptr;
  while (_item == nullptr && _currentId != kInvalidVoxel) {
    const uint32_t level = kwVoxelIdLevel(_currentId);
    const uint32_t lo = _minIds[level], hi = _maxIds[level];
    // The cells are counted like an odometer, x fastest. From (1, 1, 0) to (2, 2, 0) the order is
    // (1, 1), (2, 1), (1, 2), (2, 2); then z passes 0 and the walk goes to the minimum cell of the
    // next finer level, or ends after level 0.
    uint32_t x = kwVoxelIdX(_currentId) + 1, y = kwVoxelIdY(_currentId), z = kwVoxelIdZ(_currentId);
    if (x > kwVoxelIdX(hi)) {
      x = kwVoxelIdX(lo);
      if (++y > kwVoxelIdY(hi)) {
        y = kwVoxelIdY(lo);
        ++z;
      }
    }
    if (z > kwVoxelIdZ(hi)) {
      _currentId = level > 0 ? _minIds[level - 1] : kInvalidVoxel;
    } else {
      _currentId = kwMakeVoxelId(x, y, z, level);
    }
    if (_currentId != kInvalidVoxel) _item = _space->getFirstItem(_currentId);
  }
  return *this;
}

// ---- Ray queries ----

kwVoxelSpace::RayIterator::RayIterator(kwVoxelSpace* space, const kwVec4f& start, const kwVec4f& end)
    : _currentId(kInvalidVoxel), _space(space), _item(nullptr) {
  for (int level = 0; level < kwVoxelMaxLevels; ++level) {
    _entryIds[level] = kInvalidVoxel;
    _nextBoundary[level] = kwVec4f(0.0f, 0.0f, 0.0f, 0.0f);
    _boundaryStep[level] = kwVec4f(0.0f, 0.0f, 0.0f, 0.0f);
  }
  _step[0] = _step[1] = _step[2] = _step[3] = 0;
  kwVec4f entry(0.0f, 0.0f, 0.0f, 0.0f);
  if (space == nullptr || !space->clipSegment(start, end, &entry)) {
    _space = nullptr;
    return;
  }
  const kwVec4f n = normalise3(end - entry);
  for (int axis = 0; axis < 3; ++axis) _step[axis] = lane(n, axis) < 0.0f ? -1 : 1;
  // The entry lies in the box up to rounding; the clamp keeps its cells
  // inside every grid.
  const kwVec4f r = space->worldToReference(space->clampToBounds(entry));
  const int32_t rt[3] = {static_cast<int32_t>(r.x), static_cast<int32_t>(r.y), static_cast<int32_t>(r.z)};
  static const kwVec4f epsilon(Math::kwMathFltMin, Math::kwMathFltMin, Math::kwMathFltMin, Math::kwMathFltMin);
  // The tiny addend keeps a zero lane from being inverted as zero. The next boundary on such an
  // axis comes out very far away, so the walk steps along the other axes first.
  const kwVec4f inverse = reciprocal3(n + epsilon);
  for (uint32_t level = 0; level < space->levelsInUse(); ++level) {
    const uint32_t id = cellIdAt(rt, level);
    _entryIds[level] = id;
    const float cells = static_cast<float>(1u << (level + 1));
    const float shift = static_cast<float>((1u << level) - 1u);
    const float c[3] = {static_cast<float>(kwVoxelIdX(id)), static_cast<float>(kwVoxelIdY(id)), static_cast<float>(kwVoxelIdZ(id))};
    const kwVec4f& size = space->_levelVoxelSizes[level];
    float next[3] = {0.0f, 0.0f, 0.0f};
    float step[3] = {0.0f, 0.0f, 0.0f};
    for (int axis = 0; axis < 3; ++axis) {
      const float p = _step[axis] == 1 ? 1.0f : 0.0f;
      // f is the entry point in cells of this level and c + p the border ahead: the upper one
      // going up, the lower one going down. At level 0, r = 3 gives c = 1 and f = 1.5; with cell
      // size 2 and direction 0.5 the border is (1 + 1 - 1.5) x 2 / 0.5 = 2 along the ray, and
      // later ones are 4 apart. Going down, two negative factors cancel, so the parameter grows
      // there too.
      const float f = (lane(r, axis) + shift) / cells;
      next[axis] = (c[axis] + p - f) * lane(size, axis) * lane(inverse, axis);
      step[axis] = static_cast<float>(_step[axis]) * lane(size, axis) * lane(inverse, axis);
    }
    _nextBoundary[level] = kwVec4f(next[0], next[1], next[2], 0.0f);
    _boundaryStep[level] = kwVec4f(step[0], step[1], step[2], 0.0f);
  }
  if (space->levelsInUse() == 0) return;
  _currentId = _entryIds[space->levelsInUse() - 1];
  _item = space->getFirstItem(_currentId);
  if (_item == nullptr) ++*this;
}

kwVoxelSpace::RayIterator& kwVoxelSpace::RayIterator::operator++() {
  if (_item != nullptr && _item->_next != nullptr) {
    _item = _item->_next;
    return *this;
  }
  _item = nullptr;
  // Every pass moves one cell in a fixed direction per axis, so each level
  // ends after at most the sum of its dimensions.
  while (_item == nullptr && _currentId != kInvalidVoxel) {
    const uint32_t level = kwVoxelIdLevel(_currentId);
    // Taken by reference so that the advanced parameter is kept for the next call. The finer
    // levels still hold the values set at the entry point.
    kwVec4f& t = _nextBoundary[level];
    const kwVec4f& dt = _boundaryStep[level];
    uint32_t c[3] = {kwVoxelIdX(_currentId), kwVoxelIdY(_currentId), kwVoxelIdZ(_currentId)};
    // Ties go to y over x and to z over both.
    if (t.x < t.y && t.x < t.z) {
      c[0] += static_cast<uint32_t>(_step[0]);
      t.x += dt.x;
    } else if (t.y < t.z) {
      c[1] += static_cast<uint32_t>(_step[1]);
      t.y += dt.y;
    } else {
      c[2] += static_cast<uint32_t>(_step[2]);
      t.z += dt.z;
    }
    const uint32_t id = kwMakeVoxelId(c[0], c[1], c[2], level);  // coordinates wrap in their byte
    // Stepping down from cell 0 wraps to 255, and no axis has more than 128 cells, so leaving the
    // grid on either side shows up here as an invalid id.
    if (_space->isValidVoxel(id)) {
      _currentId = id;
      _item = _space->getFirstItem(id);
    } else if (level > 0) {
      // The finer level starts again at the ray's entry cell, not where the coarser walk ended.
      _currentId = _entryIds[level - 1];
      _item = _space->getFirstItem(_currentId);
    } else {
      _currentId = kInvalidVoxel;
    }
  }
  return *this;
}

}  // namespace Utils
