/*
 * Builds, hands out from and tears down the pools that supply script value objects.
 * userInstantiate creates every pool when the singleton is set up, the allocate functions then
 * take elements through DotNetPoolTake, and userRelease drops the pools again. A pool that could
 * not be made stays a null field, and allocating from it answers null. The registrations at the
 * end tie each value pool class to its element class.
 */
#include "script/values/dotnet_pools.h"

#include "core/object/fields/ref_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/memory/pool_ids.h"

namespace {

// The memory pool of script values ("PyrewellDotNet"); the default pool
// while the framework's pools are not set up.
constexpr int kDotNetPoolId = 51;

// Makes a value pool of class P: 1000 elements, reclaiming values held only
// by the pool, growing when none is free, never resetting.
template <class P>
void makeValuePool(P*& field, Core::kwMemoryPool* owner) {
  // A field that is already set is kept, so elements in use are not cut off from their pool by a
  // second call.
  if (field != nullptr) return;
  Core::kwMetaObject* meta = P::getClassMetaSafe();
  field = meta != nullptr ? static_cast<P*>(meta->createInstance(owner)) : nullptr;
  if (field == nullptr) return;
  // The pool object itself is created in owner, while its capacity is set with the script values'
  // own memory pool.
  field->setCapacity(DotNetPools::kValuePoolCapacity, Core::kwGetMemoryPool(kDotNetPoolId));
  // reuseInLine depends on these settings: with _autoRefCount off or _resetMode on it always
  // answers null, and every request takes the slower path through allocate(). Clearing _fixed lets
  // the pool grow past its 1000 elements.
  field->_autoRefCount = true;
  field->_resetMode = false;
  field->_fixed = false;
}

// Makes a pool of class P that keeps the pool defaults.
template <class P>
void makePlainPool(P*& field, Core::kwMemoryPool* owner) {
  // Sets no capacity or flags, unlike makeValuePool.
  if (field != nullptr) return;
  Core::kwMetaObject* meta = P::getClassMetaSafe();
  field = meta != nullptr ? static_cast<P*>(meta->createInstance(owner)) : nullptr;
}

template <class P>
void dropValuePool(P*& field) {
  // Gives up only the singleton's own reference to the pool. Setting the field to null afterwards
  // makes later allocations answer null and lets a new userInstantiate build the pool again.
  Core::kwObjectRelease(field);
  field = nullptr;
}

}  // namespace

void DotNetPools::userInstantiate(bool fromFile) {
  // The base class is set up before the pools and released after them, so the pools exist only
  // while the singleton's base is in place.
  Core::kwTSingleton<DotNetPools>::userInstantiate(fromFile);
  Core::kwMemoryPool* owner = getMemoryPool();
  // The pool class is deduced from the type of the field, so a new pool needs a field, a line here
  // and a matching line in userRelease.
  makeValuePool(_colorPool, owner);
  makeValuePool(_colorConstPool, owner);
  makeValuePool(_vector2Pool, owner);
  makeValuePool(_vector2ConstPool, owner);
  makeValuePool(_vector3Pool, owner);
  makeValuePool(_vector3ConstPool, owner);
  makeValuePool(_vector4Pool, owner);
  makeValuePool(_vector4ConstPool, owner);
  makeValuePool(_quaternionPool, owner);
  makeValuePool(_matrix44Pool, owner);
  makeValuePool(_durationPool, owner);
  makeValuePool(_timePool, owner);
  makePlainPool(_debugGeometryParamsPool, owner);
  makePlainPool(_debugLinePool, owner);
  makePlainPool(_debugCirclePool, owner);
  makePlainPool(_debugSpherePool, owner);
  makePlainPool(_debugTrianglePool, owner);
  makePlainPool(_debugCylinderPool, owner);
  makePlainPool(_debugFrustumPool, owner);
  makePlainPool(_debugAABoxPool, owner);
  makePlainPool(_debugStarPool, owner);
  makePlainPool(_debugOrientationPool, owner);
}

// Must name every field that userInstantiate fills, debug pools included, because a pool left out
// would keep the singleton's reference.
void DotNetPools::userRelease() {
  dropValuePool(_colorPool);
  dropValuePool(_colorConstPool);
  dropValuePool(_vector2Pool);
  dropValuePool(_vector2ConstPool);
  dropValuePool(_vector3Pool);
  dropValuePool(_vector3ConstPool);
  dropValuePool(_vector4Pool);
  dropValuePool(_vector4ConstPool);
  dropValuePool(_quaternionPool);
  dropValuePool(_matrix44Pool);
  dropValuePool(_durationPool);
  dropValuePool(_timePool);
  dropValuePool(_debugGeometryParamsPool);
  dropValuePool(_debugLinePool);
  dropValuePool(_debugCirclePool);
  dropValuePool(_debugSpherePool);
  dropValuePool(_debugTrianglePool);
  dropValuePool(_debugCylinderPool);
  dropValuePool(_debugFrustumPool);
  dropValuePool(_debugAABoxPool);
  dropValuePool(_debugStarPool);
  dropValuePool(_debugOrientationPool);
  Core::kwTSingleton<DotNetPools>::userRelease();
}

Color* DotNetPools::allocateColor() { return DotNetPoolTake::allocateFrom<Color>(_colorPool); }
ColorConst* DotNetPools::allocateColorConst() { return DotNetPoolTake::allocateFrom<ColorConst>(_colorConstPool); }
Time* DotNetPools::allocateTime() { return DotNetPoolTake::allocateFrom<Time>(_timePool); }
Quaternion* DotNetPools::allocateQuaternion() { return DotNetPoolTake::allocateFrom<Quaternion>(_quaternionPool); }
Matrix44* DotNetPools::allocateMatrix44() { return DotNetPoolTake::allocateFrom<Matrix44>(_matrix44Pool); }
Duration* DotNetPools::allocateDuration() { return DotNetPoolTake::allocateFrom<Duration>(_durationPool); }

Duration* DotNetPools::allocateDuration(float seconds) {
  Duration* value = DotNetPoolTake::allocateFrom<Duration>(_durationPool);
  // A reused element still holds the seconds of its last holder, so the value is written on every
  // call. The overload without an argument leaves that to its caller.
  if (value != nullptr) value->_storage = seconds;
  return value;
}

Time* DotNetPools::allocateTime(float seconds) {
  Time* value = DotNetPoolTake::allocateFrom<Time>(_timePool);
  if (value != nullptr) value->_storage = seconds;
  return value;
}

// The class given to kwHolds must be the element type the header gives the same pool, since
// reuseInLine casts the pool's raw elements to that type.
KW_REGISTER_CLASS(ColorPool, KW_NO_FIELDS, Core::kwHolds<Color>{})
KW_REGISTER_CLASS(ColorConstPool, KW_NO_FIELDS, Core::kwHolds<ColorConst>{})
KW_REGISTER_CLASS(Vector4Pool, KW_NO_FIELDS, Core::kwHolds<Vector4>{})
KW_REGISTER_CLASS(Vector4ConstPool, KW_NO_FIELDS, Core::kwHolds<Vector4Const>{})
KW_REGISTER_CLASS(Vector2Pool, KW_NO_FIELDS, Core::kwHolds<Vector2>{})
KW_REGISTER_CLASS(Vector2ConstPool, KW_NO_FIELDS, Core::kwHolds<Vector2Const>{})
KW_REGISTER_CLASS(Vector3Pool, KW_NO_FIELDS, Core::kwHolds<Vector3>{})
KW_REGISTER_CLASS(Vector3ConstPool, KW_NO_FIELDS, Core::kwHolds<Vector3Const>{})
KW_REGISTER_CLASS(QuaternionPool, KW_NO_FIELDS, Core::kwHolds<Quaternion>{})
KW_REGISTER_CLASS(Matrix44Pool, KW_NO_FIELDS, Core::kwHolds<Matrix44>{})
KW_REGISTER_CLASS(DurationPool, KW_NO_FIELDS, Core::kwHolds<Duration>{})
KW_REGISTER_CLASS(TimePool, KW_NO_FIELDS, Core::kwHolds<Time>{})
KW_REGISTER_CLASS(DotNetPools, KW_FIELDS_DotNetPools, Core::kwInstancePool{"PyrewellDotNet"})
