#pragma once

#include <cstdint>

#include "core/object/meta/object.h"
#include "core/object/registration/class_registration_macros.h"
#include "math/containment.h"
#include "math/matrix44.h"
#include "math/vec3.h"
#include "math/volume_function_lists.h"

namespace Core {
class kwMemoryPool;
class kwMetaObject;
}

namespace Math {

class kwRay;
class kwVolumeList;

// `_id` of a volume meta object that holds no volume type index (the meta
// field's registered default -1, read unsigned).
constexpr uint32_t kwVolumeTypeUnassigned = 0xFFFFFFFFu;

// The root of the bounding volumes: an abstract reflected class without
// fields. Every operation that involves two volumes, or a volume and a ray or
// a point, dispatches through the function lists on the volume type indices
// of the operands' dynamic classes: the `_id` field of the meta object that
// getMeta returns. The meta object is the one identity of a volume class;
// the index lives nowhere else.
//
// A class derived from kwVolume gets the next type index and default entries
// in every list when it registers (registerClass); its own post-registration
// step then installs the entries it implements, for pairs with itself on
// either side. An entry nobody implements answers false or NONE or leaves the
// volume unchanged.
//
// Volumes are closed sets. The extend operations change only their first
// operand and need the caller's exclusive use of it; every other operation
// only reads and may run on any thread once registration is over.
//
// Instances shared by reference come from the meta objects
// (instantiateFromPool, createInstance) or the box pool; the plain
// constructors of the volume classes build volumes on the stack or inside
// other objects, which are never released. Volumes need the object system
// running: the type indices live in the meta objects, and the oriented box
// makes its planes through kwPlane's meta object.
class kwVolume : public Core::kwObject {
  KW_CLASS(kwVolume, Core::kwObject, KW_NO_FIELDS)
  kwVolume() : kwObject(nullptr) {}

  // Volume operations, in slot order after those of kwObject.
  virtual void transform(const kwMatrix44f& m) = 0;
  virtual void empty() = 0;
  virtual bool isEmpty() const = 0;
  virtual bool hasNonzeroVolume() const = 0;
  virtual void getCenter(kwVec3f& out) const = 0;

  // --- dispatched operations ----------------------------------------------
  bool intersect(const kwVolume* other) const;
  bool intersect(const kwRay* ray) const;
  KW_MATH_CONTAINMENT_RESULTS contains(const kwVolume* other) const;
  KW_MATH_CONTAINMENT_RESULTS contains(const kwRay* ray) const;
  KW_MATH_CONTAINMENT_RESULTS contains(const kwVec3f& point) const;
  void extendBy(const kwVolume* other);
  void extendBy(const kwRay* ray);
  // Once per point in array order; nothing when count < 1.
  void extendBy(const kwVec3f* points, int count);
  void extendBy(const kwVec3f& point);

  // --- default entries ----------------------------------------------------
  static bool kwVolumeIntersectVolume(const kwVolume* self, const kwVolume* other);
  static bool kwVolumeIntersectRay(const kwVolume* self, const kwRay* ray);
  static KW_MATH_CONTAINMENT_RESULTS kwVolumeContainsVolume(const kwVolume* self,
                                                            const kwVolume* other);
  static KW_MATH_CONTAINMENT_RESULTS kwVolumeContainsRay(const kwVolume* self, const kwRay* ray);
  static KW_MATH_CONTAINMENT_RESULTS kwVolumeContainsVec(const kwVolume* self,
                                                         const kwVec3f& point);
  static void kwVolumeExtendByVolume(kwVolume* self, const kwVolume* other);
  static void kwVolumeExtendByRay(kwVolume* self, const kwRay* ray);
  static void kwVolumeExtendByVec(kwVolume* self, const kwVec3f& point);

  // --- registration -------------------------------------------------------
  // Meta-object callback: gives a newly registered volume class its type
  // index (`_id`) and default entries in every list; ignores kwVolume
  // itself, classes that are not volumes and classes that hold an index.
  static void registerClass(Core::kwMetaObject* meta);
  // The number of volume types registered so far.
  static uint32_t getTypeCount();
  // The type index of a volume class, kwVolumeTypeUnassigned when it holds
  // none (or meta is null).
  static uint32_t getTypeIndex(const Core::kwMetaObject* meta);
  // A new list created in pool holding one new instance (created in the
  // same pool) of each direct subclass of kwVolume, in the order of the
  // class's child list. The caller owns the list's reference; null when the
  // list cannot be created.
  static void getRegisteredVolumesCopy(kwVolumeList*& out, Core::kwMemoryPool* pool);
};

}  // namespace Math
