#include "math/volume_function_lists.h"

namespace Math {

kwVolumeFunctionLists gVolumeFunctionLists = {};

void kwCreateVolumeFunctionLists() {
  kwVolumeFunctionLists& l = gVolumeFunctionLists;
  if (l.rayIntersection != nullptr) return;
  l.rayIntersection = new kwRayIntersectionFunctionList;
  l.extendByRay = new kwExtendByRayFunctionList;
  l.containsRay = new kwContainsRayFunctionList;
  l.extendByVec = new kwExtendByVecFunctionList;
  l.containsVec = new kwContainsVecFunctionList;
  l.intersection = new kwIntersectionFunctionList;
  l.extendBy = new kwExtendByFunctionList;
  l.contains = new kwContainsFunctionList;
}

void kwReleaseVolumeFunctionLists() {
  kwVolumeFunctionLists& l = gVolumeFunctionLists;
  delete l.rayIntersection;
  delete l.extendByRay;
  delete l.containsRay;
  delete l.extendByVec;
  delete l.containsVec;
  delete l.intersection;
  delete l.extendBy;
  delete l.contains;
  l = kwVolumeFunctionLists{};
}

}  // namespace Math
