#pragma once

#include <cstdint>

#include "core/object/meta/object.h"
#include "math/containment.h"
#include "math/matrix44.h"
#include "math/vec3.h"
#include "math/volume_class.h"
#include "math/volume_function_lists.h"

namespace Core {
class kwMemoryPool;
}

namespace Math {

class kwRay;
class kwVolumeList;

// The root of the bounding volumes: an abstract reflected class without
// fields. Every operation that involves two volumes, or a volume and a ray or
// a point, dispatches through the function lists on the volume type indices
// of the operands' dynamic classes (the `_id` of their class identity).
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
class kwVolume : public Core::kwObject {
 public:
  kwVolume() : kwObject(nullptr) {}

  // The class identity of the dynamic class (stands in for getMeta's meta
  // object until the reflection exists).
  virtual const kwVolumeClass* getVolumeClass() const = 0;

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
  // The identity of kwVolume itself, registered on first use.
  static kwVolumeClass* getVolumeClassSafe();
  // Gives a newly registered volume class its type index and default
  // entries; ignores kwVolume itself and classes that are not volumes.
  static void registerClass(kwVolumeClass* cls);
  // The number of volume types registered so far.
  static uint32_t getTypeCount();
  // A new list holding one new instance of each direct subclass of
  // kwVolume, in the order of the class's child list. The caller owns the
  // list's reference.
  // First form: the list and its volumes come from the heap; `pool` is
  // taken once the object pools create reflected objects.
  static void getRegisteredVolumesCopy(kwVolumeList*& out, Core::kwMemoryPool* pool);

  // Marks an instance made by an instantiate function: its last release
  // deletes it. Instances on the stack or inside other objects are never
  // released.
  void markHeapInstance() { _heapInstance = true; }

 protected:
  void destroy() override;

 private:
  // First form of the instantiate/destroy pairing of the object model.
  bool _heapInstance = false;
};

// A new heap instance of T for a class identity's instantiate function.
template <typename T>
kwVolume* kwInstantiateVolume() {
  T* v = new T();
  v->markHeapInstance();
  return v;
}

}  // namespace Math
