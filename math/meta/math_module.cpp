/*
 * Registers the math classes and enums through one fixed sequence of calls, made for their effect,
 * with the results dropped.
 */
#include "math/meta/math_module.h"

#include "math/aa_box_pool.h"
#include "math/meta/math_containers.h"
#include "math/meta/math_enums.h"
#include "math/ray.h"
#include "math/volume_list.h"

namespace Math {

void kwRegisterMathModule() {
  kwVolumeList::getClassMetaSafe();
  // Keeps its place after the volume list, the order the header promises.
  kwRegisterMathEnums();
  kwRay::getClassMetaSafe();
  kwVec3fList::getClassMetaSafe();
  kwVec4fList::getClassMetaSafe();
  kwQuaternionfList::getClassMetaSafe();
  kwVec4fPool::getClassMetaSafe();
  kwMatrix44fPool::getClassMetaSafe();
  kwUnsignedIntVec4fHashTable::getClassMetaSafe();
  kwUnsignedIntMatrix44fHashTable::getClassMetaSafe();
  kwUnsignedIntVec4fListHashTable::getClassMetaSafe();
  kwAABoxPool::getClassMetaSafe();
}

}  // namespace Math
