#include "core/utils/utils_registration.h"

#include "core/utils/linux_network_init.h"
#include "core/utils/network_init.h"
#include "core/utils/play_mode.h"

namespace Utils {

int kwRegisterUtilsClasses() {
  int failures = 0;
  if (kwNetworkInit::getClassMetaSafe() == nullptr) ++failures;
  if (kwLinuxNetworkInit::getClassMetaSafe() == nullptr) ++failures;
  if (getPlayModeMetaEnum() == nullptr) ++failures;
  return failures == 0 ? 0 : 1;
}

}  // namespace Utils
