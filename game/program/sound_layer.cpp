#include "game/program/sound_layer.h"

#include "audio/context/audio_context.h"
#include "audio/framework/sound_system.h"
#include "audio/sound/sound_system.h"
#include "framework/app/framework.h"

namespace GameProgram {
namespace {

// The layer's classes first: the framework's bindings bind to them.
void registerSoundModule() {
  Audio::kwRegisterAudioClasses();
  registerSoundRuntimeClasses();
  registerFrameworkSoundClasses();
}

}  // namespace

std::string soundSummary() {
  const CSoundSystem* system = CSoundSystem::_classMeta != nullptr ? CSoundSystem::findInstance() : nullptr;
  if (system == nullptr || !system->isInitialized()) return "off";
  const int playing = system->_soundInstances != nullptr ? system->_soundInstances->getCount() : 0;
  return "on (" + std::to_string(playing) + " playing)";
}

void installSoundLayer() { Framework::setModuleRegistration(Framework::kModuleSound, &registerSoundModule); }

}  // namespace GameProgram
