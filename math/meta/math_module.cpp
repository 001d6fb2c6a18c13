#include "math/meta/math_module.h"

#include "math/meta/math_enums.h"
#include "math/volume_list.h"

namespace Math {

void kwRegisterMathModule() {
  kwVolumeList::getClassMetaSafe();
  kwRegisterMathEnums();
}

}  // namespace Math
