#include "audio/framework/sound_system.h"

#include "core/runtime/text/report.h"

KW_REGISTER_CLASS(SoundSystem, KW_FIELDS_SoundSystem)

bool SoundSystem::startup() {
  ++_startupCalls;
  SoundLayer* layer = sLayer;
  if (layer == nullptr) return true;
  if (_startupCalls == 1) {
    layer->initialize();
    if (!layer->isInitialized()) {
      Core::kwReportWarning("SoundSystem: the sound layer did not come up; the game runs without sound.");
    }
  }
  _started = layer->isInitialized();
  return true;
}

void SoundSystem::update(float dt) {
  ++_updateCount;
  _runningTime += dt;
  if (_started && sLayer != nullptr) sLayer->update(_runningTime);
}

void SoundSystem::shutdown() {
  if (_startupCalls > 0 && sLayer != nullptr) sLayer->shutdown();
  _started = false;
  _startupCalls = 0;
}
