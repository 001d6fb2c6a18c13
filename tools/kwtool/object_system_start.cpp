#include "tools/kwtool/object_system_start.h"

#include <cstdio>

#include "core/object/meta/meta_registry.h"
#include "core/runtime/memory/memory_context.h"
#include "core/runtime/text/string_pool.h"

namespace kwtool {

int startObjectSystem() {
  Core::kwMemoryContext* context = Core::kwMemoryContext::get();
  if (context == nullptr) {
    context = Core::kwMemoryContext::create();
    if (context == nullptr || context->createInitialPools() != 0) {
      std::fprintf(stderr, "kwtool: the memory pools could not be created\n");
      return 1;
    }
  }
  if (!context->isActive() && (context->activateFrames() != 0 || context->createDefaultFramePools() != 0)) {
    std::fprintf(stderr, "kwtool: the memory frames could not be activated\n");
    return 1;
  }
  if (Core::kwStringPool::getDefaultPool() == nullptr) {
    std::fprintf(stderr, "kwtool: the string pool could not be created\n");
    return 1;
  }
  if (Core::kwMetaRegistry::init() != 0) {
    std::fprintf(stderr, "kwtool: the object system could not be started\n");
    return 1;
  }
  return 0;
}

void stopObjectSystem() { Core::kwMetaRegistry::shutdown(); }

}  // namespace kwtool
