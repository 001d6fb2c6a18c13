#include "tools/kwtool/object_system_start.h"

#include <cstdio>

#include "audio/context/audio_context.h"
#include "audio/framework/sound_system.h"
#include "audio/sound/sound_system.h"
#include "components/light/game_components.h"
#include "components/media/media_components.h"
#include "components/model/model_component.h"
#include "components/physics/world/physics_world.h"
#include "core/io/core_storage_services.h"
#include "core/runtime/memory/core_startup.h"
#include "core/runtime/memory/memory_startup_values.h"
#include "core/object/meta/object.h"
#include "core/utils/utils_registration.h"
#include "framework/app/framework.h"
#include "framework/registration/framework_classes.h"
#include "framework/systems/render_layer.h"
#include "game/render_layer/graphics_render_layer.h"
#include "movie/player/movie_registration.h"
#include "plinth/script/plinth_controller.h"

namespace kwtool {

// The tool runs the Core as the engine does: storage services handed in,
// then the counted start-up.
int startObjectSystem(size_t inputBytes) {
  // The Default pool grows as the system allocator does (unless a kind was
  // chosen before), so a large level converts whole; the string pool is sized for the input's names (an
  // object file's text holds each name at least once).
  Core::kwMemoryStartupValues& memory = Core::kwGetMemoryStartupValues();
  if (memory.defaultPoolClassName == nullptr) memory.defaultPoolClassName = "kwSystemMemoryPool";
  const size_t strings = 2 * inputBytes + (size_t{4} << 20);
  if (strings > memory.stringPoolSize) memory.stringPoolSize = strings;
  // Every framework, sound and component class registers before the file
  // context starts, out of the Bootstrap pool.
  if (memory.bootstrapPoolSize < (size_t{4} << 20)) memory.bootstrapPoolSize = size_t{4} << 20;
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

namespace {

// The sound layer's classes, as the game program registers them.
void registerSoundModule() {
  Audio::kwRegisterAudioClasses();
  registerSoundRuntimeClasses();
  registerFrameworkSoundClasses();
}

}  // namespace

int registerFrameworkClasses() {
  // What the game program installs before its start-up: the physics, model
  // and game components (libraries the framework does not link), the toy
  // reader's script classes and the framework renderer.
  installPhysicsModule();
  installModelComponentClasses();
  installGameComponentClasses();
  installFrameworkClass("PlinthTagList", &PlinthTagList::getClassMetaSafe);
  installFrameworkClass("PlinthTag", &PlinthTag::getClassMetaSafe);
  installFrameworkClass("PlinthController", &PlinthController::getClassMetaSafe);
  installGraphicsRenderLayer();
  // Then the modules it registers at start-up, through the same framework
  // step and in its order: the render and scene-graph libraries with the
  // graphics classes (the render layer: models, skeletons, animations,
  // renderer files), the debug GUI, math, movies, the engine utilities,
  // animation, effects, the UI, enums, sound and the script types.
  Framework::setModuleRegistration(Framework::kModuleMovie, &Movie::kwRegisterMovieModule);
  Framework::setModuleRegistration(Framework::kModuleSound, &registerSoundModule);
  Framework::registerModules();
  // The graphics classes framework fields name, and the sound and movie
  // components.
  getRenderLayer().registerFieldClasses();
  registerMediaComponentClasses();
  for (int i = 0; i < getFrameworkClassCount(); ++i) {
    if (isFrameworkClassBuilt(i) && getFrameworkClassMeta(i) == nullptr) {
      std::fprintf(stderr, "kwtool: the framework class %s could not be registered\n", getFrameworkClassName(i));
      return 1;
    }
  }
  return 0;
}

}  // namespace kwtool
