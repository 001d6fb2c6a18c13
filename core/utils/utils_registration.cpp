#include "core/utils/utils_registration.h"

#include "core/utils/data_binding.h"
#include "core/utils/linux_network_init.h"
#include "core/utils/network_init.h"
#include "core/utils/play_mode.h"

namespace Utils {

int kwRegisterUtilsClasses() {
  int failures = 0;
  if (kwNetworkInit::getClassMetaSafe() == nullptr) ++failures;
  if (kwLinuxNetworkInit::getClassMetaSafe() == nullptr) ++failures;
  if (getPlayModeMetaEnum() == nullptr) ++failures;
  Core::kwMetaObject* const bindingClasses[] = {
      kwDataTransform::getClassMetaSafe(),
      kwDataTransformList::getClassMetaSafe(),
      kwDataTransformStatic::getClassMetaSafe(),
      kwDataTransformTypeConversion::getClassMetaSafe(),
      kwDataTransformDataListIndexer::getClassMetaSafe(),
      kwDataTransformObjectListIndexer::getClassMetaSafe(),
      kwDataTransformFieldAccessor::getClassMetaSafe(),
      kwDataTransformStringFieldAccessor::getClassMetaSafe(),
      kwDataBindingEntity::getClassMetaSafe(),
      kwDataBinding::getClassMetaSafe(),
  };
  for (Core::kwMetaObject* meta : bindingClasses)
    if (meta == nullptr) ++failures;
  return failures == 0 ? 0 : 1;
}

}  // namespace Utils
