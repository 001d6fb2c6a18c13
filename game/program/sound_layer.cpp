#include "game/program/sound_layer.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "audio/context/audio_context.h"
#include "audio/framework/sound_system.h"
#include "audio/sound/sound_system.h"
#include "core/runtime/platform/system_time.h"
#include "framework/app/framework.h"
#include "platform/audiokit/audio_kit.h"

namespace GameProgram {
namespace {

// The layer's classes first: the framework's bindings bind to them.
void registerSoundModule() {
  Audio::kwRegisterAudioClasses();
  registerSoundRuntimeClasses();
  registerFrameworkSoundClasses();
}

// The program's clock: its tick source (the run loop's virtual time when
// the run loop runs on virtual time).
class ProgramClock final : public ak::Clock {
 public:
  double seconds() override {
    // The ticks are not shifted; the rate is.
    const double rate = std::ldexp(static_cast<double>(Core::kwSystemTime::getTickRate()),
                                   static_cast<int>(Core::kwSystemTime::getShift()));
    return rate > 0.0 ? static_cast<double>(Core::kwSystemTime::getTicks()) / rate : 0.0;
  }
};

// The kit's systems mix on the program's clock into the program's sink.
class ProgramKit final : public ak::Kit {
 public:
  ak::Result systemCreate(ak::System** system) override {
    const ak::Result result = ak::Kit::systemCreate(system);
    if (result == ak::kOk && system != nullptr && *system != nullptr) {
      (*system)->setClock(&_clock);
      (*system)->setSink(_sink);
      // A stereo file: each voice's speakers fold into two channels by power.
      if (_sink != nullptr) (*system)->setSpeakerMode(ak::kSpeakerModeStereo);
    }
    return result;
  }
  void setSink(ak::Sink* sink) { _sink = sink; }

 private:
  ProgramClock _clock;
  ak::Sink* _sink = nullptr;  // null: the kit's null sink
};

ProgramKit gKit;
std::unique_ptr<ak::WavSink> gWav;
std::string gWavPath;
// The rate of a WAV that got no frames: the mixer's (the handheld
// context's) rate.
constexpr int kOutputRate = 48000;

}  // namespace

std::string soundSummary() {
  const CSoundSystem* system = CSoundSystem::_classMeta != nullptr ? CSoundSystem::findInstance() : nullptr;
  if (system == nullptr || !system->isInitialized()) return "off";
  const int playing = system->_soundInstances != nullptr ? system->_soundInstances->getCount() : 0;
  return "on (" + std::to_string(playing) + " playing)";
}

std::string soundInstanceSummary() {
  return ", sounds " + std::to_string(SoundSystem::instancesStarted()) + " started, " +
         std::to_string(SoundSystem::instancesEnded()) + " ended";
}

bool setSoundOutput(const std::string& wavPath, std::string& error) {
  if (wavPath.empty()) return true;
  // The file is opened at the first mixed block (the mixer's rate is known
  // then); whether it can be written is known now.
  std::FILE* probe = std::fopen(wavPath.c_str(), "wb");
  if (probe == nullptr) {
    error = "cannot write the audio output '" + wavPath + "': " + std::strerror(errno);
    return false;
  }
  std::fclose(probe);
  gWav = std::make_unique<ak::WavSink>(wavPath.c_str(), ak::WavSink::kStereoPcm16, kOutputRate);
  gWavPath = wavPath;
  gKit.setSink(gWav.get());
  return true;
}

bool closeSoundOutput(std::string& error) {
  if (gWav == nullptr || gWav->close()) return true;
  error = "the audio output '" + gWavPath + "' could not be written (" + gWav->error() + ")";
  return false;
}

void installSoundLayer() {
  Framework::setModuleRegistration(Framework::kModuleSound, &registerSoundModule);
  Audio::kwAudioContext::setKit(&gKit);
}

}  // namespace GameProgram
