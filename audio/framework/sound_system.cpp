#include "audio/framework/sound_system.h"

#include "audio/sound/sound_system.h"

KW_REGISTER_CLASS(SoundSystem, KW_FIELDS_SoundSystem)

bool SoundSystem::startup() {
  ++_startupCalls;
  CSoundSystem* audio = CSoundSystem::getInstance();
  if (audio == nullptr) return false;
  if (_startupCalls == 1) audio->initialize();
  if (!audio->isInitialized()) return false;
  _started = true;
  return true;
}
