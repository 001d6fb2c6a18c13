#pragma once

#include <cstdint>
#include <vector>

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
// First form: the lists are plain tables of function addresses; their class
// registration (and their place in the "Static" pool) joins the math
// metadata.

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

// A growable table of function addresses. Growing keeps every entry at its
// index.
template <typename Fn>
class kwVolumeFunctionList {
 public:
  uint32_t getCount() const { return static_cast<uint32_t>(_entries.size()); }
  Fn get(uint32_t index) const { return _entries[index]; }
  void set(uint32_t index, Fn fn) { _entries[index] = fn; }
  void append(Fn fn) { _entries.push_back(fn); }
  // New entries (when count grows) are null until set.
  void setCount(uint32_t count) { _entries.resize(count, nullptr); }

 private:
  std::vector<Fn> _entries;
};

class kwIntersectionFunctionList : public kwVolumeFunctionList<kwIntersectionFunction> {};
class kwExtendByFunctionList : public kwVolumeFunctionList<kwExtendByFunction> {};
class kwContainsFunctionList : public kwVolumeFunctionList<kwContainsFunction> {};
class kwRayIntersectionFunctionList : public kwVolumeFunctionList<kwRayIntersectionFunction> {};
class kwExtendByRayFunctionList : public kwVolumeFunctionList<kwExtendByRayFunction> {};
class kwContainsRayFunctionList : public kwVolumeFunctionList<kwContainsRayFunction> {};
class kwExtendByVecFunctionList : public kwVolumeFunctionList<kwExtendByVecFunction> {};
class kwContainsVecFunctionList : public kwVolumeFunctionList<kwContainsVecFunction> {};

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

// Creates the eight lists (in the order of the struct) when they do not
// exist yet.
void kwCreateVolumeFunctionLists();
// Releases the eight lists. No volume operation may run afterwards.
// First form: called by the Core shut-down callbacks once they exist.
void kwReleaseVolumeFunctionLists();

}  // namespace Math
