#pragma once

#include "core/object/containers/element_pool.h"
#include "core/object/containers/singleton.h"
#include "core/object/registration/class_registration_macros.h"
#include "script/values/script_values.h"
#include "script/values/vector3_const.h"
#include "devtools/geometry/debug_geometry_values.h"

// The pools of script value objects, one singleton made on first use.
//
// Each value pool hands out objects of its class: an element whose only
// holder left is the pool is taken again for the next request, so values
// that scripts have let go are reused without freeing memory, and a full
// pool whose elements are all held grows. A value handed out keeps what its
// last holder left: whoever takes one writes its whole `_storage`.
//
// The debug-geometry pools are made with the singleton and keep the pool
// defaults (no storage until their first element is taken).
//
// The singleton is made in the memory pool "PyrewellDotNet".
//
#define KW_VALUE_POOL(Pool, Element)                                                                   \
  class Pool : public Core::kwTPool<Element> {                                                         \
    KW_CLASS_VIA(Pool, Core::kwPool, Core::kwTPool<Element>, KW_NO_FIELDS)                             \
    explicit Pool(Core::kwMemoryPool* pool = nullptr) : Core::kwTPool<Element>(pool) { _autoRefCount = true; } \
  };

KW_VALUE_POOL(ColorPool, Color)
KW_VALUE_POOL(ColorConstPool, ColorConst)
KW_VALUE_POOL(Vector2Pool, Vector2)
KW_VALUE_POOL(Vector2ConstPool, Vector2Const)
KW_VALUE_POOL(Vector3Pool, Vector3)
KW_VALUE_POOL(Vector3ConstPool, Vector3Const)
KW_VALUE_POOL(Vector4Pool, Vector4)
KW_VALUE_POOL(Vector4ConstPool, Vector4Const)
KW_VALUE_POOL(QuaternionPool, Quaternion)
KW_VALUE_POOL(Matrix44Pool, Matrix44)
KW_VALUE_POOL(DurationPool, Duration)
KW_VALUE_POOL(TimePool, Time)

#undef KW_VALUE_POOL

// Taking a value from a value pool (the allocate functions of DotNetPools).
namespace DotNetPoolTake {

// The next element of a full value pool that nobody but the pool holds, in
// line: the element the pool's own reclaim would free and hand out again
// (the first one after the last reclaimed position, in the first bucket),
// taken without clearing and setting its bit, so the pool's counts stay as
// they were. Null whenever the pool's own path must decide: a pool that is
// not full, thread-safe, resetting or grown past one bucket, an element
// bound to a handle, or no such element within a few steps (the pool's scan
// then starts from the same place).
template <class T, class P>
[[gnu::always_inline]] inline T* reuseInLine(P* pool) {
  constexpr unsigned kSteps = 8;
  const Core::kwIndexPool* indices = pool->_indices;
  const Core::kwPoolBucket* bucket = pool->_bucket;
  const unsigned capacity = pool->_capacity;
  if (indices == nullptr || bucket == nullptr || capacity == 0 || indices->_allocatedCount < capacity ||
      bucket->_count != capacity || bucket->_next != nullptr || pool->_lock != nullptr || pool->_resetMode ||
      !pool->_autoRefCount || indices->getWordCount() < (capacity + 31) / 32) {
    return nullptr;
  }
  unsigned position = pool->_lastAutoDeallocated;
  if (position >= capacity) position %= capacity;
  for (unsigned step = 0; step < kSteps; ++step) {
    position = position + 1 < capacity ? position + 1 : 0;
    if (!indices->isAllocated(position)) return nullptr;
    unsigned char* element = bucket->elementAt(position, pool->_elementSize);
    const uint32_t word = reinterpret_cast<const Core::kwObject*>(element)->getCountWord();
    if ((word & Core::kwObjectHasHandleBit) != 0) return nullptr;
    if ((word & Core::kwObjectCountMask) != 1) continue;
    pool->_lastAutoDeallocated = position;
    return reinterpret_cast<T*>(element);
  }
  return nullptr;
}

// A value of the pool with one reference for the caller besides the pool's.
// An element taken in line is held by nobody else and its pool has no lock
// (one thread uses it), so its reference needs no atomic addition.
template <class T, class P>
[[gnu::always_inline]] inline T* allocateFrom(P* pool) {
  if (pool == nullptr) return nullptr;
  if (T* value = reuseInLine<T>(pool)) [[likely]] {
    value->addRefUnshared();
    return value;
  }
  T* value = pool->allocate();
  Core::kwObjectAddRef(value);
  return value;
}

}  // namespace DotNetPoolTake

#define KW_FIELDS_DotNetPools(F)                                                                                  \
  F(_colorPool, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::ColorPool>(), ::Core::kwNotPersistent())        \
  F(_colorConstPool, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::ColorConstPool>(), ::Core::kwNotPersistent()) \
  F(_vector2Pool, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Vector2Pool>(), ::Core::kwNotPersistent())    \
  F(_vector2ConstPool, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Vector2ConstPool>(),                     \
    ::Core::kwNotPersistent())                                                                                    \
  F(_vector3Pool, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Vector3Pool>(), ::Core::kwNotPersistent())    \
  F(_vector3ConstPool, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Vector3ConstPool>(),                     \
    ::Core::kwNotPersistent())                                                                                    \
  F(_vector4Pool, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Vector4Pool>(), ::Core::kwNotPersistent())    \
  F(_vector4ConstPool, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Vector4ConstPool>(),                     \
    ::Core::kwNotPersistent())                                                                                    \
  F(_quaternionPool, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::QuaternionPool>(), ::Core::kwNotPersistent()) \
  F(_matrix44Pool, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Matrix44Pool>(), ::Core::kwNotPersistent())  \
  F(_durationPool, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::DurationPool>(), ::Core::kwNotPersistent()) \
  F(_timePool, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::TimePool>(), ::Core::kwNotPersistent())     \
  F(_debugGeometryParamsPool, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::DebugGeometryParamsPool>(),       \
    ::Core::kwNotPersistent())                                                                                    \
  F(_debugLinePool, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::DebugLinePool>(), ::Core::kwNotPersistent()) \
  F(_debugCirclePool, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::DebugCirclePool>(), ::Core::kwNotPersistent()) \
  F(_debugSpherePool, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::DebugSpherePool>(), ::Core::kwNotPersistent()) \
  F(_debugTrianglePool, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::DebugTrianglePool>(),                   \
    ::Core::kwNotPersistent())                                                                                    \
  F(_debugCylinderPool, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::DebugCylinderPool>(),                   \
    ::Core::kwNotPersistent())                                                                                    \
  F(_debugFrustumPool, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::DebugFrustumPool>(), ::Core::kwNotPersistent()) \
  F(_debugAABoxPool, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::DebugAABoxPool>(), ::Core::kwNotPersistent()) \
  F(_debugStarPool, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::DebugStarPool>(), ::Core::kwNotPersistent()) \
  F(_debugOrientationPool, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::DebugOrientationPool>(),             \
    ::Core::kwNotPersistent())

class DotNetPools : public Core::kwTSingleton<DotNetPools> {
  KW_CLASS_VIA(DotNetPools, Core::kwSingleton, Core::kwTSingleton<DotNetPools>, KW_FIELDS_DotNetPools)
  explicit DotNetPools(Core::kwMemoryPool* pool = nullptr) : Core::kwTSingleton<DotNetPools>(pool) {}

  void userInstantiate(bool fromFile) override;
  void userRelease() override;

  // A value of its pool, held by one reference for the caller (the pool
  // keeps its own); null when the pool gives none. The vectors' are in
  // line: every vector operator takes one.
  Color* allocateColor();
  ColorConst* allocateColorConst();
  [[gnu::always_inline]] Vector2* allocateVector2() { return DotNetPoolTake::allocateFrom<Vector2>(_vector2Pool); }
  [[gnu::always_inline]] Vector2Const* allocateVector2Const() {
    return DotNetPoolTake::allocateFrom<Vector2Const>(_vector2ConstPool);
  }
  [[gnu::always_inline]] Vector3* allocateVector3() { return DotNetPoolTake::allocateFrom<Vector3>(_vector3Pool); }
  [[gnu::always_inline]] Vector3Const* allocateVector3Const() {
    return DotNetPoolTake::allocateFrom<Vector3Const>(_vector3ConstPool);
  }
  [[gnu::always_inline]] Vector4* allocateVector4() { return DotNetPoolTake::allocateFrom<Vector4>(_vector4Pool); }
  [[gnu::always_inline]] Vector4Const* allocateVector4Const() {
    return DotNetPoolTake::allocateFrom<Vector4Const>(_vector4ConstPool);
  }
  Quaternion* allocateQuaternion();
  Matrix44* allocateMatrix44();
  Duration* allocateDuration();
  Time* allocateTime();
  // A duration or time value holding seconds, one reference for the caller.
  Duration* allocateDuration(float seconds);
  Time* allocateTime(float seconds);

  // Elements each value pool is made with.
  static constexpr int kValuePoolCapacity = 1000;

  ColorPool* _colorPool = nullptr;  // counted; each made with the singleton
  ColorConstPool* _colorConstPool = nullptr;
  Vector2Pool* _vector2Pool = nullptr;
  Vector2ConstPool* _vector2ConstPool = nullptr;
  Vector3Pool* _vector3Pool = nullptr;
  Vector3ConstPool* _vector3ConstPool = nullptr;
  Vector4Pool* _vector4Pool = nullptr;
  Vector4ConstPool* _vector4ConstPool = nullptr;
  QuaternionPool* _quaternionPool = nullptr;
  Matrix44Pool* _matrix44Pool = nullptr;
  DurationPool* _durationPool = nullptr;
  TimePool* _timePool = nullptr;
  DebugGeometryParamsPool* _debugGeometryParamsPool = nullptr;  // counted; pool defaults
  DebugLinePool* _debugLinePool = nullptr;
  DebugCirclePool* _debugCirclePool = nullptr;
  DebugSpherePool* _debugSpherePool = nullptr;
  DebugTrianglePool* _debugTrianglePool = nullptr;
  DebugCylinderPool* _debugCylinderPool = nullptr;
  DebugFrustumPool* _debugFrustumPool = nullptr;
  DebugAABoxPool* _debugAABoxPool = nullptr;
  DebugStarPool* _debugStarPool = nullptr;
  DebugOrientationPool* _debugOrientationPool = nullptr;
};
