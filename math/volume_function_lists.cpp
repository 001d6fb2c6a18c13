/*
 * Registers the eight list classes of the volume dispatch with the reflection and keeps the one
 * set of list instances the process uses. Creation fills a local struct, publishes it to
 * gVolumeFunctionLists in one assignment and calls the release function if a list came out null,
 * so the global ends up with eight lists or none. Release clears the global before it drops the
 * references, and the lists can then be created again.
 */
#include "math/volume_function_lists.h"

#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "math/meta/list_elements.h"

namespace Math {

using Core::kwClassStep;
using Core::kwStructMetaField;

// Function addresses are plain data to the reflection: the generic struct
// kind describes the elements.
KW_REGISTER_CLASS(kwIntersectionFunctionList, KW_NO_FIELDS,
                  kwClassStep{&kwOverrideListElements<kwIntersectionFunctionList, kwStructMetaField, -1>})
KW_REGISTER_CLASS(kwExtendByFunctionList, KW_NO_FIELDS,
                  kwClassStep{&kwOverrideListElements<kwExtendByFunctionList, kwStructMetaField, -1>})
KW_REGISTER_CLASS(kwContainsFunctionList, KW_NO_FIELDS,
                  kwClassStep{&kwOverrideListElements<kwContainsFunctionList, kwStructMetaField, -1>})
KW_REGISTER_CLASS(kwRayIntersectionFunctionList, KW_NO_FIELDS,
                  kwClassStep{&kwOverrideListElements<kwRayIntersectionFunctionList, kwStructMetaField, -1>})
KW_REGISTER_CLASS(kwExtendByRayFunctionList, KW_NO_FIELDS,
                  kwClassStep{&kwOverrideListElements<kwExtendByRayFunctionList, kwStructMetaField, -1>})
KW_REGISTER_CLASS(kwContainsRayFunctionList, KW_NO_FIELDS,
                  kwClassStep{&kwOverrideListElements<kwContainsRayFunctionList, kwStructMetaField, -1>})
KW_REGISTER_CLASS(kwExtendByVecFunctionList, KW_NO_FIELDS,
                  kwClassStep{&kwOverrideListElements<kwExtendByVecFunctionList, kwStructMetaField, -1>})
KW_REGISTER_CLASS(kwContainsVecFunctionList, KW_NO_FIELDS,
                  kwClassStep{&kwOverrideListElements<kwContainsVecFunctionList, kwStructMetaField, -1>})

kwVolumeFunctionLists gVolumeFunctionLists = {};

int kwCreateVolumeFunctionLists() {
  kwVolumeFunctionLists& l = gVolumeFunctionLists;
  // The first list stands for the whole set: a failed creation clears the global, so a non-null
  // rayIntersection means the other seven exist too, and a repeated call succeeds without making
  // new lists.
  if (l.rayIntersection != nullptr) return 0;
  Core::kwMemoryPool* pool = Core::kwGetMemoryPool(Core::kwPoolIdStatic);
  kwVolumeFunctionLists made = {};
  made.rayIntersection = kwRayIntersectionFunctionList::instantiateFromPool(pool);
  made.extendByRay = kwExtendByRayFunctionList::instantiateFromPool(pool);
  made.containsRay = kwContainsRayFunctionList::instantiateFromPool(pool);
  made.extendByVec = kwExtendByVecFunctionList::instantiateFromPool(pool);
  made.containsVec = kwContainsVecFunctionList::instantiateFromPool(pool);
  made.intersection = kwIntersectionFunctionList::instantiateFromPool(pool);
  made.extendBy = kwExtendByFunctionList::instantiateFromPool(pool);
  made.contains = kwContainsFunctionList::instantiateFromPool(pool);
  // Published before the null test because kwReleaseVolumeFunctionLists works on the global, not
  // on this local copy. If only contains failed, the seven lists that were made are released from
  // there.
  l = made;
  if (made.rayIntersection == nullptr || made.extendByRay == nullptr || made.containsRay == nullptr ||
      made.extendByVec == nullptr || made.containsVec == nullptr || made.intersection == nullptr ||
      made.extendBy == nullptr || made.contains == nullptr) {
    // All or none: the dispatch tests only the first list.
    kwReleaseVolumeFunctionLists();
    return 1;
  }
  return 0;
}

void kwReleaseVolumeFunctionLists() {
  kwVolumeFunctionLists& l = gVolumeFunctionLists;
  // The pointers are copied out and the global is cleared first, so code reached from one of the
  // releases below finds null lists instead of a list that is being destroyed.
  const kwVolumeFunctionLists old = l;
  l = kwVolumeFunctionLists{};
  Core::kwObjectRelease(old.rayIntersection);
  Core::kwObjectRelease(old.extendByRay);
  Core::kwObjectRelease(old.containsRay);
  Core::kwObjectRelease(old.extendByVec);
  Core::kwObjectRelease(old.containsVec);
  Core::kwObjectRelease(old.intersection);
  Core::kwObjectRelease(old.extendBy);
  Core::kwObjectRelease(old.contains);
}

}  // namespace Math
