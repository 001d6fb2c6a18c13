/*
 * Turns script calls on bounding volumes into calls on the math library. Each native that needs
 * operands reads them from numbered call slots through the checked helpers at the top, and it
 * reaches the engine only once the volume it works on has been resolved. Answers go back through
 * returnBool, containment or returnObject, while natives that only change something end in none().
 * The two entry tables near the end pair script names and parameter lists with these natives, and
 * the class registrations attach the finished tables to the binding classes. Nothing is remembered
 * here between calls: changes land in the volume itself or in a vector the script passed for
 * output.
 */
#include "script/values/volume_bindings.h"

#include "core/object/meta/meta_object.h"
#include "core/object/registration/class_registration.h"
#include "core/runtime/memory/memory_pool.h"
#include "math/aa_box.h"
#include "math/box.h"
#include "math/hull.h"
#include "math/plane.h"
#include "math/ray.h"
#include "math/sphere.h"
#include "math/volume.h"
#include "math/volume_list.h"
#include "script/bindings/binding_support.h"
#include "script/vm/dotnet_array.h"
#include "script/values/dotnet_pools.h"
#include "script/values/script_values.h"
#include "script/values/value_slots.h"
#include "script/values/vector_ops.h"

// Both native tables are declared extern in the header and defined at the end of this file, so
// renaming one means changing all three places.
KW_REGISTER_CLASS(kwVolumeBindings, KW_NO_FIELDS, KW_BINDING_META, KW_BINDING_NATIVES(::DotNet::kVolumeBindingsNatives),
                  KW_BINDING_BINDS(::Math::kwVolume, ::kwVolumeBindings))
KW_REGISTER_CLASS(kwAABoxBindings, KW_NO_FIELDS, KW_BINDING_META, KW_BINDING_NATIVES(::DotNet::kAABoxBindingsNatives),
                  KW_BINDING_BINDS(::Math::kwAABox, ::kwAABoxBindings))

namespace DotNet {

namespace VolumeNatives {

namespace {

using VectorOps::none;
using ValueSlots::matrixIn;
using Math::kwAABox;
using Math::kwRay;
using Math::kwVec3f;
using Math::kwVolume;

// The object of slot i when it is of class T or derives from it.
template <class T>
T* objectOf(DotNetMethodCall* call, int i) {
  Core::kwObject* o = VectorOps::objectInSlot(call, i);
  Core::kwMetaObject* meta = T::getClassMetaSafe();
  // The type test has to precede the static_cast, which checks nothing itself. A null class meta
  // counts as no match, so callers have a single null to test for an empty slot, an unrelated
  // object and an unavailable class.
  if (o == nullptr || meta == nullptr || !o->isOfType(meta)) return nullptr;
  return static_cast<T*>(o);
}

// The reading counterpart of vectorOut. The const result keeps a native from writing through an
// argument it should only read; null means the slot held no usable vector and must be tested
// before the dereference.
const kwVec3f* pointIn(DotNetMethodCall* call, int i) { return VectorOps::vectorIn<Vector3>(call, i); }
kwVec3f* vectorOut(Core::kwObject* o) {
  // The class is compared by identity, not with isOfType, so even a class derived from Vector3 is
  // refused as an output. The separate null test on the object's meta matters while
  // Vector3::_classMeta is itself null: without it two nulls would compare equal and the cast
  // would go ahead.
  if (o == nullptr || o->getMeta() == nullptr || o->getMeta() != Vector3::_classMeta) return nullptr;
  return &static_cast<Vector3*>(o)->_storage;
}
// The script array of value slots in slot i holding at least count items.
DotNetArray* arrayIn(DotNetMethodCall* call, int i, int count) {
  DotNetArray* a = objectOf<DotNetArray>(call, i);
  // After this test a caller may read items 0 to count - 1 with no bounds check of its own.
  if (a == nullptr || a->getCount() < count || a->_data == nullptr) return nullptr;
  // itemObject reads each item as a DotNetData, so both the kind of element and the item size must
  // agree with that. An array of plain numbers would otherwise have its raw bytes taken for slots.
  if (!DotNetArray::holdsValueSlots(a->_type._flags) || a->_itemSize != static_cast<int32_t>(sizeof(DotNetData))) {
    return nullptr;
  }
  return a;
}
// Expects an array that arrayIn has accepted and a k below the count given there; neither is
// checked again.
Core::kwObject* itemObject(DotNetArray* a, int k) {
  const auto* slot = static_cast<const DotNetData*>(a->getItem(k));
  // The slot's tag is looked at before getObject, since only an object slot has an object to give.
  // Other slots yield null, which the loops treat as an item to pass over.
  if (slot->isSimple() || slot->getElementType() != kElementTypeObject) return nullptr;
  return slot->getObject();
}

// Scripts receive the enumerator as its plain number, so renumbering the enum changes what they
// see.
int containment(DotNetData* result, Math::KW_MATH_CONTAINMENT_RESULTS r) {
  return returnInt(result, static_cast<int32_t>(r));
}

// Gives each native the signature NativeEntry expects. The thread parameter is unnamed because no
// body uses it; natives that ignore call or result cast them to void to avoid unused-parameter
// warnings.
#define KW_NATIVE(name) int name(DotNetMethodCall* call, DotNetThread*, DotNetData* result)

// ---- Virtual operations of any volume ----

KW_NATIVE(transform) {
  (void)result;
  // Listed in both tables: the box needs no version of its own because the call goes through the
  // volume's virtual function. The volume is changed in place.
  kwVolume* v = objectOf<kwVolume>(call, 0);
  const Math::kwMatrix44f* m = matrixIn(call, 1);
  if (v != nullptr && m != nullptr) v->transform(*m);
  return none();
}
KW_NATIVE(empty) {
  (void)result;
  if (kwVolume* v = objectOf<kwVolume>(call, 0)) v->empty();
  return none();
}
KW_NATIVE(isEmpty) {
  const kwVolume* v = objectOf<kwVolume>(call, 0);
  // A missing volume answers false, here and in hasNonzeroVolume, so a script cannot tell it from
  // a volume that is present and not empty.
  return returnBool(result, v != nullptr && v->isEmpty());
}
KW_NATIVE(hasNonzeroVolume) {
  const kwVolume* v = objectOf<kwVolume>(call, 0);
  return returnBool(result, v != nullptr && v->hasNonzeroVolume());
}
KW_NATIVE(getCenter) {
  (void)result;
  const kwVolume* v = objectOf<kwVolume>(call, 0);
  // The center is written into the caller's own Vector3 in slot 1 and is not the return value. If
  // that object is refused, it stays as it was.
  kwVec3f* out = vectorOut(VectorOps::objectInSlot(call, 1));
  if (v != nullptr && out != nullptr) v->getCenter(*out);
  return none();
}

// ---- Dispatch ----

KW_NATIVE(containsVolume) {
  const kwVolume* a = objectOf<kwVolume>(call, 0);
  const kwVolume* b = objectOf<kwVolume>(call, 1);
  if (a == nullptr || b == nullptr) return containment(result, Math::KW_MATH_CONTAINMENT_RESULTS_NONE);
  // Operand order matters: slot 0 is the container and slot 1 the volume tested against it.
  return containment(result, a->contains(b));
}
KW_NATIVE(containsRay) {
  const kwVolume* a = objectOf<kwVolume>(call, 0);
  // The static type of this pointer selects the ray overload of contains, which is why rays have a
  // native of their own beside containsVolume.
  const kwRay* ray = objectOf<kwRay>(call, 1);
  if (a == nullptr || ray == nullptr) return containment(result, Math::KW_MATH_CONTAINMENT_RESULTS_NONE);
  return containment(result, a->contains(ray));
}
KW_NATIVE(containsPoint) {
  const kwVolume* a = objectOf<kwVolume>(call, 0);
  const kwVec3f* p = pointIn(call, 1);
  if (a == nullptr || p == nullptr) return containment(result, Math::KW_MATH_CONTAINMENT_RESULTS_NONE);
  // The engine takes the point by reference, so the null test above must stay ahead of this
  // dereference.
  return containment(result, a->contains(*p));
}
KW_NATIVE(intersectVolume) {
  const kwVolume* a = objectOf<kwVolume>(call, 0);
  const kwVolume* b = objectOf<kwVolume>(call, 1);
  return returnBool(result, a != nullptr && b != nullptr && a->intersect(b));
}
KW_NATIVE(intersectRay) {
  const kwVolume* a = objectOf<kwVolume>(call, 0);
  const kwRay* ray = objectOf<kwRay>(call, 1);
  return returnBool(result, a != nullptr && ray != nullptr && a->intersect(ray));
}
KW_NATIVE(extendByVolume) {
  (void)result;
  kwVolume* a = objectOf<kwVolume>(call, 0);
  const kwVolume* b = objectOf<kwVolume>(call, 1);
  if (a != nullptr && b != nullptr) a->extendBy(b);
  return none();
}
KW_NATIVE(extendByRay) {
  (void)result;
  kwVolume* a = objectOf<kwVolume>(call, 0);
  const kwRay* ray = objectOf<kwRay>(call, 1);
  if (a != nullptr && ray != nullptr) a->extendBy(ray);
  return none();
}
KW_NATIVE(extendByPoints) {
  (void)result;
  kwVolume* a = objectOf<kwVolume>(call, 0);
  const int32_t count = intArgument(call, 2);
  // The count is tested before the array is looked up, because arrayIn's length test would let any
  // array through for a negative count. With count 3, an array of five extends by items 0, 1 and 2
  // only, while an array of two is refused whole and does not extend by its two items.
  if (a == nullptr || count < 1) return none();
  DotNetArray* points = arrayIn(call, 1, count);
  if (points == nullptr) return none();
  for (int k = 0; k < count; ++k) {
    if (const kwVec3f* p = VectorOps::storageOf<Vector3>(itemObject(points, k))) a->extendBy(*p);
  }
  return none();
}
KW_NATIVE(extendByPoint) {
  (void)result;
  kwVolume* a = objectOf<kwVolume>(call, 0);
  const kwVec3f* p = pointIn(call, 1);
  if (a != nullptr && p != nullptr) a->extendBy(*p);
  return none();
}

// ---- Registration ----

KW_NATIVE(registerClass) {
  (void)result;
  // Slot 0 holds the class's meta object here, not a volume: this is a static operation without a
  // receiver. The cast gives null for an empty slot as well as for another kind of object.
  auto* meta = dynamic_cast<Core::kwMetaObject*>(VectorOps::objectInSlot(call, 0));
  Core::kwMetaObject* root = kwVolume::getClassMetaSafe();
  // Only classes strictly below kwVolume pass. The root is of its own type, so isOfType alone
  // would let it in, hence the separate comparison.
  if (meta == nullptr || root == nullptr || meta == root || !meta->isOfType(root)) return none();
  kwVolume::registerClass(meta);
  return none();
}
int registeredCopy(DotNetData* result, Core::kwMemoryPool* pool) {
  Math::kwVolumeList* list = nullptr;
  kwVolume::getRegisteredVolumesCopy(list, pool);
  // The list goes into the result before the local reference is released; in the other order it
  // could be destroyed before the script receives it. The return code is kept in a variable so
  // that the release can come last.
  const int code = returnObject(result, list);
  Core::kwObjectRelease(list);
  return code;
}
KW_NATIVE(registeredVolumesCopy) {
  (void)call;
  return registeredCopy(result, nullptr);
}
KW_NATIVE(registeredVolumesCopyInPool) {
  // An object that is not a memory pool turns into a null pool, so the call then behaves exactly
  // like the overload without an argument.
  auto* pool = dynamic_cast<Core::kwMemoryPool*>(VectorOps::objectInSlot(call, 0));
  return registeredCopy(result, pool);
}

// ---- The defaults of kwVolume, callable directly ----

KW_NATIVE(alwaysFalse) {
  (void)call;
  // No slot is read, so one body serves both the volume and the ray entry, and a missing or
  // foreign operand changes nothing.
  return returnBool(result, false);
}
KW_NATIVE(alwaysNone) {
  (void)call;
  return containment(result, Math::KW_MATH_CONTAINMENT_RESULTS_NONE);
}
KW_NATIVE(noEffect) {
  (void)call;
  (void)result;
  return none();
}

// ---- The box's own operations ----

using PairTest = bool (*)(const kwVolume*, const kwVolume*);
using PairContainment = Math::KW_MATH_CONTAINMENT_RESULTS (*)(const kwVolume*, const kwVolume*);
using PairExtend = void (*)(kwVolume*, const kwVolume*);

// The engine function is a template argument, so each pairing becomes a separate native whose
// address fits a table entry. Fn accepts any two kwVolume pointers, which leaves objectOf<Other>
// as the check on the second operand's class: the sphere entry given a plane answers false and
// never calls Fn.
template <class Other, PairTest Fn>
KW_NATIVE(boxTest) {
  const kwAABox* box = objectOf<kwAABox>(call, 0);
  const Other* other = objectOf<Other>(call, 1);
  return returnBool(result, box != nullptr && other != nullptr && Fn(box, other));
}
template <class Other, PairContainment Fn>
KW_NATIVE(boxContains) {
  const kwAABox* box = objectOf<kwAABox>(call, 0);
  const Other* other = objectOf<Other>(call, 1);
  if (box == nullptr || other == nullptr) return containment(result, Math::KW_MATH_CONTAINMENT_RESULTS_NONE);
  return containment(result, Fn(box, other));
}
// Only the box in slot 0 grows; the other volume is read through a const pointer.
template <class Other, PairExtend Fn>
KW_NATIVE(boxExtend) {
  (void)result;
  kwAABox* box = objectOf<kwAABox>(call, 0);
  const Other* other = objectOf<Other>(call, 1);
  if (box != nullptr && other != nullptr) Fn(box, other);
  return none();
}
// Written out rather than made from boxTest, whose function type wants two kwVolume pointers,
// whereas the second operand here is a kwRay.
KW_NATIVE(boxIntersectRay) {
  const kwAABox* box = objectOf<kwAABox>(call, 0);
  const kwRay* ray = objectOf<kwRay>(call, 1);
  return returnBool(result, box != nullptr && ray != nullptr && kwAABox::kwAABoxIntersectRay(box, ray));
}
KW_NATIVE(boxContainsRay) {
  const kwAABox* box = objectOf<kwAABox>(call, 0);
  const kwRay* ray = objectOf<kwRay>(call, 1);
  if (box == nullptr || ray == nullptr) return containment(result, Math::KW_MATH_CONTAINMENT_RESULTS_NONE);
  return containment(result, kwAABox::kwAABoxContainsRay(box, ray));
}
KW_NATIVE(boxExtendByRay) {
  (void)result;
  kwAABox* box = objectOf<kwAABox>(call, 0);
  const kwRay* ray = objectOf<kwRay>(call, 1);
  if (box != nullptr && ray != nullptr) kwAABox::kwAABoxExtendByRay(box, ray);
  return none();
}
KW_NATIVE(boxContainsPoint) {
  const kwAABox* box = objectOf<kwAABox>(call, 0);
  const kwVec3f* p = pointIn(call, 1);
  if (box == nullptr || p == nullptr) return containment(result, Math::KW_MATH_CONTAINMENT_RESULTS_NONE);
  return containment(result, kwAABox::kwAABoxContainsVec(box, *p));
}
KW_NATIVE(boxExtendByPoint) {
  (void)result;
  kwAABox* box = objectOf<kwAABox>(call, 0);
  const kwVec3f* p = pointIn(call, 1);
  if (box != nullptr && p != nullptr) kwAABox::kwAABoxExtendByVec(box, *p);
  return none();
}
// Corner k (min first) into item k of an array of at least eight.
KW_NATIVE(getCorners) {
  (void)result;
  const kwAABox* box = objectOf<kwAABox>(call, 0);
  DotNetArray* out = arrayIn(call, 1, 8);
  if (box == nullptr || out == nullptr) return none();
  // The engine fills eight adjacent vectors, but the script's items are separate objects, so the
  // corners pass through a local array. An unusable item costs only its own corner: if item 3 is
  // no Vector3, corners 4 to 7 still reach items 4 to 7.
  kwVec3f corners[8];
  box->getCorners(corners);
  for (int k = 0; k < 8; ++k) {
    if (kwVec3f* v = vectorOut(itemObject(out, k))) *v = corners[k];
  }
  return none();
}
// Index i gives corner 7 - i; outside 0 to 7 the zero vector.
KW_NATIVE(getCorner) {
  (void)result;
  const kwAABox* box = objectOf<kwAABox>(call, 0);
  kwVec3f* out = vectorOut(VectorOps::objectInSlot(call, 2));
  if (box == nullptr || out == nullptr) return none();
  // The cast folds negative indices into the out-of-range case: -1 becomes 4294967295 and gives
  // the zero vector.
  box->getCorner(static_cast<uint32_t>(intArgument(call, 1)), *out);
  return none();
}
template <bool Max>
KW_NATIVE(getBound) {
  const kwAABox* box = objectOf<kwAABox>(call, 0);
  if (box == nullptr) return returnObject(result, nullptr);
  const kwVec3f& v = Max ? box->_max : box->_min;
  // The script gets a new read-only vector built from the three components, so it cannot move the
  // box through it, and later changes to the box do not show in it.
  return VectorOps::returnFresh(result, VectorOps::fresh<Vector3Const>({v.x, v.y, v.z}));
}
template <bool Max>
KW_NATIVE(setBound) {
  (void)result;
  kwAABox* box = objectOf<kwAABox>(call, 0);
  const float f = floatArgument(call, 1);
  // One float fills all three components: setMin with 2 makes the minimum (2, 2, 2) and leaves the
  // maximum alone. The conditional yields the member itself, not a copy, so the assignment reaches
  // the box.
  if (box != nullptr) (Max ? box->_max : box->_min) = kwVec3f(f, f, f);
  return none();
}

#undef KW_NATIVE

// Each row holds the internal name, the native, the script's method name and its parameter list.
// Overloads share the method name and differ in the internal name's number and the parameters, as
// the three containsWrapped rows show. The list omits the receiver, which shifts the slots:
// transform finds its Matrix44 in slot 1, while the static registerClass finds its object in slot
// 0.
constexpr NativeEntry kVolumeEntries[] = {
    {"registerClassWrapped_Internal", &registerClass, "registerClassWrapped", "object"},
    {"getRegisteredVolumesCopyWrapped_Internal", &registeredVolumesCopy, "getRegisteredVolumesCopyWrapped", ""},
    {"getRegisteredVolumesCopyWrapped1_Internal", &registeredVolumesCopyInPool, "getRegisteredVolumesCopyWrapped",
     "object"},
    {"transformWrapped_Internal", &transform, "transformWrapped", "Matrix44"},
    {"emptyWrapped_Internal", &empty, "emptyWrapped", ""},
    {"isEmptyWrapped_Internal", &isEmpty, "isEmptyWrapped", ""},
    {"hasNonzeroVolumeWrapped_Internal", &hasNonzeroVolume, "hasNonzeroVolumeWrapped", ""},
    {"getCenterWrapped_Internal", &getCenter, "getCenterWrapped", "Vector3"},
    {"containsWrapped_Internal", &containsVolume, "containsWrapped", "kwVolume"},
    {"containsWrapped1_Internal", &containsRay, "containsWrapped", "kwRay"},
    {"containsWrapped2_Internal", &containsPoint, "containsWrapped", "Vector3"},
    {"intersectWrapped_Internal", &intersectVolume, "intersectWrapped", "kwVolume"},
    {"intersectWrapped1_Internal", &intersectRay, "intersectWrapped", "kwRay"},
    {"extendByWrapped_Internal", &extendByVolume, "extendByWrapped", "kwVolume"},
    {"extendByWrapped1_Internal", &extendByRay, "extendByWrapped", "kwRay"},
    {"extendByWrapped2_Internal", &extendByPoints, "extendByWrapped", "Vector3[],int"},
    {"extendByWrapped3_Internal", &extendByPoint, "extendByWrapped", "Vector3"},
    {"kwVolumeIntersectVolumeWrapped_Internal", &alwaysFalse, "kwVolumeIntersectVolumeWrapped", "kwVolume"},
    {"kwVolumeIntersectRayWrapped_Internal", &alwaysFalse, "kwVolumeIntersectRayWrapped", "kwRay"},
    {"kwVolumeContainsVolumeWrapped_Internal", &alwaysNone, "kwVolumeContainsVolumeWrapped", "kwVolume"},
    {"kwVolumeContainsRayWrapped_Internal", &alwaysNone, "kwVolumeContainsRayWrapped", "kwRay"},
    {"kwVolumeContainsVecWrapped_Internal", &alwaysNone, "kwVolumeContainsVecWrapped", "Vector3"},
    {"kwVolumeExtendByVolumeWrapped_Internal", &noEffect, "kwVolumeExtendByVolumeWrapped", "kwVolume"},
    {"kwVolumeExtendByRayWrapped_Internal", &noEffect, "kwVolumeExtendByRayWrapped", "kwRay"},
    {"kwVolumeExtendByVecWrapped_Internal", &noEffect, "kwVolumeExtendByVecWrapped", "Vector3"},
};

// The rows for empty, isEmpty, hasNonzeroVolume, getCenter and transform reuse the general
// natives, which accept any kwVolume as receiver; the other rows insist on a kwAABox in slot 0.
constexpr NativeEntry kAABoxEntries[] = {
    {"getCornersWrapped_Internal", &getCorners, "getCornersWrapped", "Vector3[]"},
    {"getCornerWrapped_Internal", &getCorner, "getCornerWrapped", "int,Vector3"},
    {"kwAABoxIntersectAABoxWrapped_Internal", &boxTest<kwAABox, &kwAABox::kwAABoxIntersectAABox>,
     "kwAABoxIntersectAABoxWrapped", "kwAABox"},
    {"kwAABoxIntersectBoxWrapped_Internal", &boxTest<Math::kwBox, &kwAABox::kwAABoxIntersectBox>,
     "kwAABoxIntersectBoxWrapped", "kwBox"},
    {"kwAABoxIntersectPlaneWrapped_Internal", &boxTest<Math::kwPlane, &kwAABox::kwAABoxIntersectPlane>,
     "kwAABoxIntersectPlaneWrapped", "kwPlane"},
    {"kwAABoxIntersectSphereWrapped_Internal", &boxTest<Math::kwSphere, &kwAABox::kwAABoxIntersectSphere>,
     "kwAABoxIntersectSphereWrapped", "kwSphere"},
    {"kwAABoxIntersectHullWrapped_Internal", &boxTest<Math::kwHull, &kwAABox::kwAABoxIntersectHull>,
     "kwAABoxIntersectHullWrapped", "kwHull"},
    {"kwAABoxIntersectRayWrapped_Internal", &boxIntersectRay, "kwAABoxIntersectRayWrapped", "kwRay"},
    {"kwAABoxContainsPlaneWrapped_Internal", &boxContains<Math::kwPlane, &kwAABox::kwAABoxContainsPlane>,
     "kwAABoxContainsPlaneWrapped", "kwPlane"},
    {"kwAABoxContainsAABoxWrapped_Internal", &boxContains<kwAABox, &kwAABox::kwAABoxContainsAABox>,
     "kwAABoxContainsAABoxWrapped", "kwAABox"},
    {"kwAABoxContainsBoxWrapped_Internal", &boxContains<Math::kwBox, &kwAABox::kwAABoxContainsBox>,
     "kwAABoxContainsBoxWrapped", "kwBox"},
    {"kwAABoxContainsSphereWrapped_Internal", &boxContains<Math::kwSphere, &kwAABox::kwAABoxContainsSphere>,
     "kwAABoxContainsSphereWrapped", "kwSphere"},
    {"kwAABoxContainsRayWrapped_Internal", &boxContainsRay, "kwAABoxContainsRayWrapped", "kwRay"},
    {"kwAABoxContainsVecWrapped_Internal", &boxContainsPoint, "kwAABoxContainsVecWrapped", "Vector3"},
    {"kwAABoxExtendByRayWrapped_Internal", &boxExtendByRay, "kwAABoxExtendByRayWrapped", "kwRay"},
    {"kwAABoxExtendByAABoxWrapped_Internal", &boxExtend<kwAABox, &kwAABox::kwAABoxExtendByAABox>,
     "kwAABoxExtendByAABoxWrapped", "kwAABox"},
    {"kwAABoxExtendByBoxWrapped_Internal", &boxExtend<Math::kwBox, &kwAABox::kwAABoxExtendByBox>,
     "kwAABoxExtendByBoxWrapped", "kwBox"},
    {"kwAABoxExtendBySphereWrapped_Internal", &boxExtend<Math::kwSphere, &kwAABox::kwAABoxExtendBySphere>,
     "kwAABoxExtendBySphereWrapped", "kwSphere"},
    {"kwAABoxExtendByVecWrapped_Internal", &boxExtendByPoint, "kwAABoxExtendByVecWrapped", "Vector3"},
    {"emptyWrapped_Internal", &empty, "emptyWrapped", ""},
    {"isEmptyWrapped_Internal", &isEmpty, "isEmptyWrapped", ""},
    {"hasNonzeroVolumeWrapped_Internal", &hasNonzeroVolume, "hasNonzeroVolumeWrapped", ""},
    {"getCenterWrapped_Internal", &getCenter, "getCenterWrapped", "Vector3"},
    {"getMinWrapped_Internal", &getBound<false>, "getMinWrapped", ""},
    {"setMinWrapped_Internal", &setBound<false>, "setMinWrapped", "float"},
    {"setMaxWrapped_Internal", &setBound<true>, "setMaxWrapped", "float"},
    {"getMaxWrapped_Internal", &getBound<true>, "getMaxWrapped", ""},
    {"transformWrapped_Internal", &transform, "transformWrapped", "Matrix44"},
};

}  // namespace

}  // namespace VolumeNatives

// The quoted name matches the binding class registered at the top, and the variable matches the
// extern declaration in the header; keep all of them in step.
KW_BINDING_NATIVE_TABLE(kVolumeBindingsNatives, "kwVolumeBindings", VolumeNatives::kVolumeEntries);
KW_BINDING_NATIVE_TABLE(kAABoxBindingsNatives, "kwAABoxBindings", VolumeNatives::kAABoxEntries);

}  // namespace DotNet
