#pragma once

#include <cstdint>

#include "core/object/containers/typed_data_list.h"
#include "math/containment.h"

// The eight function lists of the volume dispatch.
//
// Three pair lists are indexed by the pair index of (self type, other type);
// five single lists by the self type. With n volume types a pair list holds
// n * n entries laid out in shells: the entries that involve type k and only
// lower types are k*k ... (k+1)*(k+1) - 1,
//   k*k + j          self k, other j (j = 0 ... k)
//   k*k + 2k - j     self j, other k (j = 0 ... k - 1)
// so registering one more type appends a shell and never moves an entry.
//
// Each list is a reflected data list whose "_data" block holds function
// addresses as plain data (element kind: the generic struct kind; one host
// pointer per entry). kwVolume's post-registration step creates the eight in
// the "Static" pool; a Core shut-down callback releases them.

namespace Math {

class kwVolume;
class kwRay;
struct kwVec3f;

using kwIntersectionFunction = bool (*)(const kwVolume* self, const kwVolume* other);
using kwExtendByFunction = void (*)(kwVolume* self, const kwVolume* other);
using kwContainsFunction = KW_MATH_CONTAINMENT_RESULTS (*)(const kwVolume* self,
                                                           const kwVolume* other);
using kwRayIntersectionFunction = bool (*)(const kwVolume* self, const kwRay* ray);
using kwExtendByRayFunction = void (*)(kwVolume* self, const kwRay* ray);
using kwContainsRayFunction = KW_MATH_CONTAINMENT_RESULTS (*)(const kwVolume* self,
                                                              const kwRay* ray);
using kwExtendByVecFunction = void (*)(kwVolume* self, const kwVec3f& point);
using kwContainsVecFunction = KW_MATH_CONTAINMENT_RESULTS (*)(const kwVolume* self,
                                                              const kwVec3f& point);

// Pair index of (self type s, other type o), compared unsigned.
constexpr uint32_t kwVolumePairIndex(uint32_t s, uint32_t o) {
  return s < o ? o * (o + 2) - s : s * s + o;
}

// One function list class: a typed data list of Fn. Indices are not
// checked; the dispatch keeps them below the count. Growing the count keeps
// every entry at its index.
#define KW_VOLUME_FUNCTION_LIST(Name, Fn)                                                          \
  class Name : public Core::kwTDataList<Fn> {                                                      \
    KW_CLASS_VIA(Name, Core::kwDataList, Core::kwTDataList<Fn>, KW_NO_FIELDS)                      \
    explicit Name(Core::kwMemoryPool* pool = nullptr) : Core::kwTDataList<Fn>(pool) {}             \
    inline static ::Core::kwMetaField* _dataMetaField = nullptr;                                   \
    uint32_t getEntryCount() const { return static_cast<uint32_t>(getCount()); }                   \
    Fn get(uint32_t index) const { return (*this)[static_cast<int>(index)]; }                      \
    void set(uint32_t index, Fn fn) { (*this)[static_cast<int>(index)] = fn; }                     \
  };

KW_VOLUME_FUNCTION_LIST(kwIntersectionFunctionList, kwIntersectionFunction)
KW_VOLUME_FUNCTION_LIST(kwExtendByFunctionList, kwExtendByFunction)
KW_VOLUME_FUNCTION_LIST(kwContainsFunctionList, kwContainsFunction)
KW_VOLUME_FUNCTION_LIST(kwRayIntersectionFunctionList, kwRayIntersectionFunction)
KW_VOLUME_FUNCTION_LIST(kwExtendByRayFunctionList, kwExtendByRayFunction)
KW_VOLUME_FUNCTION_LIST(kwContainsRayFunctionList, kwContainsRayFunction)
KW_VOLUME_FUNCTION_LIST(kwExtendByVecFunctionList, kwExtendByVecFunction)
KW_VOLUME_FUNCTION_LIST(kwContainsVecFunctionList, kwContainsVecFunction)
#undef KW_VOLUME_FUNCTION_LIST

// The eight lists of the process. All are null until kwVolume registers and
// again after kwReleaseVolumeFunctionLists.
struct kwVolumeFunctionLists {
  kwRayIntersectionFunctionList* rayIntersection;
  kwExtendByRayFunctionList* extendByRay;
  kwContainsRayFunctionList* containsRay;
  kwExtendByVecFunctionList* extendByVec;
  kwContainsVecFunctionList* containsVec;
  kwIntersectionFunctionList* intersection;
  kwExtendByFunctionList* extendBy;
  kwContainsFunctionList* contains;
};

extern kwVolumeFunctionLists gVolumeFunctionLists;

// Creates the eight lists in the "Static" pool (in the order of the struct)
// when they do not exist yet. 0 on success; 1 when a list could not be
// created, and then none exists.
int kwCreateVolumeFunctionLists();
// Releases the eight lists (the Core shut-down callback). No volume
// operation may run afterwards.
void kwReleaseVolumeFunctionLists();

}  // namespace Math
