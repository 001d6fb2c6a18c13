#include "tools/kwtool/object_system_start.h"

#include <cstdio>

#include "core/io/core_storage_services.h"
#include "core/runtime/memory/core_startup.h"
#include "core/object/meta/object.h"
#include "core/utils/utils_registration.h"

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

}  // namespace kwtool
