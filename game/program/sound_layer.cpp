#include "game/program/sound_layer.h"

#include "audio/context/audio_context.h"
#include "audio/framework/sound_system.h"
#include "audio/sound/sound_system.h"
#include "framework/app/framework.h"

namespace GameProgram {
namespace {

void registerSoundModule() {
  Audio::kwRegisterAudioClasses();
  registerSoundRuntimeClasses();
}

class ProgramSoundLayer final : public SoundLayer {
 public:
  void initialize() override {
    if (CSoundSystem* system = CSoundSystem::getInstance()) system->initialize();
  }
  bool isInitialized() const override {
    const CSoundSystem* system = CSoundSystem::findInstance();
    return system != nullptr && system->isInitialized();
  }
  void update(float time) override {
    if (CSoundSystem* system = CSoundSystem::findInstance()) system->update(time);
  }
  // The layer gives back everything it holds (the singletons themselves go
  // with the Core's).
  void shutdown() override {
    if (CSoundSystem* system = CSoundSystem::findInstance()) system->shutdown();
  }
};

ProgramSoundLayer gLayer;

}  // namespace

std::string soundSummary() {
  const CSoundSystem* system = CSoundSystem::findInstance();
  if (system == nullptr || !system->isInitialized()) return "off";
  const int playing = system->_soundInstances != nullptr ? system->_soundInstances->getCount() : 0;
  return "on (" + std::to_string(playing) + " playing)";
}

void installSoundLayer() {
  Framework::setModuleRegistration(Framework::kModuleSound, &registerSoundModule);
  SoundSystem::setSoundLayer(&gLayer);
}

}  // namespace GameProgram
