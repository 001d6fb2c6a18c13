#include "tools/kwtool/object_system_start.h"

#include <cstdio>

#include "core/io/core_storage_services.h"
#include "core/runtime/memory/core_startup.h"
#include "core/object/meta/object.h"
#include "core/utils/utils_registration.h"
#include "framework/registration/framework_classes.h"
#include "framework/registration/framework_enums.h"
#include "math/meta/math_module.h"
#include "scripting/values/register_all_types.h"
#include "ui/trellis/trellis_instance.h"

namespace kwtool {

// The tool runs the Core as the engine does: storage services handed in,
// then the counted start-up.
int startObjectSystem() {
  Core::kwInstallCoreStorageServices();
  Core::kwCoreInit(Core::kwCoreHeaderVersion);
  if (!Core::kwIsObjectSystemActive()) {
    std::fprintf(stderr, "kwtool: the Core could not be started\n");
    return 1;
  }
  // The engine utilities' classes, so that files naming them read and
  // "classes" lists them.
  if (Utils::kwRegisterUtilsClasses() != 0) {
    std::fprintf(stderr, "kwtool: the engine utilities could not be registered\n");
    return 1;
  }
  return 0;
}

void stopObjectSystem() { Core::kwCoreShutdown(); }

int registerFrameworkClasses() {
  Math::kwRegisterMathModule();
  TrellisInstance::getClassMetaSafe();
  registerFrameworkEnums();
  DotNet::registerAllTypes();
  for (int i = 0; i < getFrameworkClassCount(); ++i) {
    if (isFrameworkClassBuilt(i) && getFrameworkClassMeta(i) == nullptr) {
      std::fprintf(stderr, "kwtool: the framework class %s could not be registered\n", getFrameworkClassName(i));
      return 1;
    }
  }
  return 0;
}

}  // namespace kwtool
