#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "audio/sound/sound_system.h"
#include "core/io/archive/archive_builder.h"
#include "core/io/file.h"
#include "core/io/objects/object_directory.h"
#include "core/io/objects/object_saver.h"
#include "core/io/objects/object_stream_manager.h"
#include "core/io/file_context.h"
#include "core/runtime/memory/heap_memory_pool.h"
#include "core/runtime/memory/memory_context.h"
#include "core/runtime/memory/memory_pool_frame.h"
#include "core/runtime/platform/system_time.h"
#include "tests/audio/audio_fixture.h"
#include "tests/platform/audiokit/kit_test_support.h"
#include "tests/support/report_capture.h"

// The sound layer on the software kit, brought up by its own start-up with
// no data files (every tuning value at its default), on a tick clock and a
// kit clock that the test moves together, mixing into a capture sink.

namespace {

constexpr int kPlaybackRate = 48000;

class Ticks final : public Core::kwTickSource {
 public:
  uint64_t readTicks() override { return now; }
  uint64_t getTicksPerSecond() override { return 1000000; }
  uint64_t now = 100000000;  // 100 s
};

// One float WAV in the ram device: a constant level (channels > 1 repeat it
// with alternating sign).
std::vector<unsigned char> wavBytes(float level, uint64_t frames, int channels = 1) {
  const std::string scratch = aktest::scratchPath("level.wav");
  aktest::writeRamp(scratch, kPlaybackRate, channels, frames, level, 0.0f);
  std::vector<unsigned char> bytes = aktest::readBytes(scratch);
  std::remove(scratch.c_str());
  return bytes;
}

// "prefix" followed by the number.
std::string numbered(const char* prefix, int n) {
  char text[64];
  std::snprintf(text, sizeof text, "%s%d", prefix, n);
  return text;
}

void writeRam(const std::string& path, const std::vector<unsigned char>& bytes) {
  Core::kwFile out;
  ASSERT_EQ(out.open(path.c_str(), Core::kwFile::kModeWrite), 0);
  out.write(bytes.data(), bytes.size());
  out.close();
}

class SoundPlayback : public Audio::AudioTest {
 protected:
  void SetUp() override {
    Core::kwSystemTime::initialize(&ticks);
    AudioTest::SetUp();
    registerSoundRuntimeClasses();
    system = CSoundSystem::getInstance();
    ASSERT_NE(system, nullptr);
    system->_globalSoundDataPath.assign("ram:/missing/GlobalSoundData.kwx");
    system->_channelGroupsPath.assign("ram:/missing/VolumeGroups.kwx");
    system->_soundGroupsPath.assign("ram:/missing/SoundGroups.kwx");
    system->_collisionDataPath.assign("ram:/missing/CollisionTables.kwx");
    system->_cameraParametersCallback = reinterpret_cast<void*>(&camera);
    listenerPosition = {0.0f, 0.0f, 0.0f};
    listenerFront = {1.0f, 0.0f, 0.0f};
    listenerRight = {0.0f, 1.0f, 0.0f};
    system->initialize();
    ASSERT_TRUE(system->isInitialized());
    context = Audio::kwAudioContext::findInstance();
    kit = context->kitSystem();
    clock.now = 100.0;
    kit->setClock(&clock);
    kit->setSink(&sink);
    kit->update();
    writeRam("ram:/level.wav", wavBytes(0.5f, 2 * kPlaybackRate));
    frame();
  }
  void TearDown() override {
    last.release();
    for (CSound* s : sounds) {
      s->stopSound();
      if (s->_subSoundList != nullptr) {
        for (int i = 0; i < s->_subSoundList->getCount(); ++i) {
          if (CSubSound* sub = s->_subSoundList->getAt(i)) sub->releaseKitSound();
        }
      }
      s->release();
    }
    if (system != nullptr) {
      system->shutdown();
      system->release();
    }
    AudioTest::TearDown();
  }
  static void camera(Math::kwVec3f* position, Math::kwVec3f* focus, Math::kwVec3f* front, Math::kwVec3f* right,
                     Math::kwVec3f* up) {
    *position = listenerPosition;
    *focus = listenerPosition;
    *front = listenerFront;
    *right = listenerRight;
    *up = Math::kwVec3f{0.0f, 0.0f, 1.0f};
  }
  template <class T>
  static T* make() {
    return static_cast<T*>(T::getClassMetaSafe()->createInstance(nullptr));
  }
  // A 2D sound at full volume and pitch with `samples` sub-sounds on the
  // given file.
  CSound* sound(int samples = 1, const char* path = "ram:/level.wav") {
    CSound* s = make<CSound>();
    s->_name.assign("sound");
    s->set_threeDBehavior(eS3B_2d);
    s->_volume = 1.0f;
    s->_pitchRandomnessRange = 0;
    s->_fadeOut = 0.0f;
    for (int i = 0; i < samples; ++i) {
      CSubSound* sub = make<CSubSound>();
      Audio::kwSound* kitSound = nullptr;
      context->createSound(kitSound, path, 0, 0, 0, 0);
      sub->_kwSound = kitSound;
      sub->_ref = 1;
      s->_subSoundList->append(sub);
      sub->release();
    }
    sounds.push_back(s);
    return s;
  }
  static Core::kwHandle handle(Core::kwObject* object) {
    Core::kwHandle h;
    h.assignObject(object);
    return h;
  }
  CSoundInstance* play(CSound* s, Math::kwVec3f at = {0, 0, 0}, float volume = 1.0f) {
    last = system->playSound(handle(s), nullptr, at, volume);
    return static_cast<CSoundInstance*>(last.getObject());
  }
  // One frame of `seconds` on both clocks.
  void frame(double seconds = 0.0) {
    ticks.now += static_cast<uint64_t>(seconds * 1e6);
    clock.now += seconds;
    edc += static_cast<float>(seconds);
    system->update(edc);
  }
  // The mean of one speaker over the last `seconds` of output.
  double level(int speaker, double seconds) const {
    const size_t n = static_cast<size_t>(seconds * kPlaybackRate);
    const size_t first = sink.frames() - n;
    double sum = 0.0;
    for (size_t i = first; i < sink.frames(); ++i) sum += sink.at(i, speaker);
    return sum / static_cast<double>(n);
  }
  int count(CSoundInstanceList* list) const { return list != nullptr ? list->getCount() : 0; }

  inline static Math::kwVec3f listenerPosition{}, listenerFront{}, listenerRight{};
  Ticks ticks;
  aktest::FakeClock clock;
  aktest::CaptureSink sink;
  Audio::kwAudioContext* context = nullptr;
  ak::System* kit = nullptr;
  CSoundSystem* system = nullptr;
  std::vector<CSound*> sounds;
  Core::kwHandle last;
  float edc = 0.0f;
};

// ---- Start-up ----

TEST_F(SoundPlayback, StartUpWithoutDataFilesTakesTheDefaults) {
  EXPECT_EQ(context->_maxChannels, 128);
  EXPECT_EQ(context->_streamBufferSize, 2000);
  EXPECT_EQ(context->_streamBufferUnits, Audio::kUnitsMs);
  EXPECT_EQ(context->_maxInputChannels, 10);
  EXPECT_TRUE(context->_useRightHanded);
  EXPECT_EQ(system->_defaultAudioArchives->getCapacity(), 64);
  EXPECT_EQ(system->_specificAudioArchives->getCapacity(), 256);
  EXPECT_EQ(system->_collisionSoundDebounceList->getCount(), 64);
  ASSERT_NE(system->_dataConfig, nullptr);
  EXPECT_EQ(system->_dataConfig->_channelCount, 128);
  EXPECT_EQ(system->_collisionData, nullptr);  // no tables: collisions do nothing
  EXPECT_EQ(system->getChannelGroup("master"), nullptr);
  EXPECT_NE(system->_interpolator, nullptr);
  EXPECT_NE(system->_dsp, nullptr);
  EXPECT_EQ(system->_duckedVolumes->getCount(), 1);
  EXPECT_EQ(system->_bankLoadContextList->getCount(), 2);
  // Shutting down twice leaves the same empty state.
  for (int i = 0; i < 2; ++i) {
    system->shutdown();
    EXPECT_FALSE(system->isInitialized());
    EXPECT_EQ(system->_interpolator, nullptr);
    EXPECT_EQ(system->_dataConfig, nullptr);
    EXPECT_EQ(system->_memoryPoolFrame, nullptr);
    EXPECT_EQ(system->_soundMemoryPool, nullptr);
    EXPECT_EQ(count(system->_soundInstances), 0);
    EXPECT_EQ(system->_duckedVolumes->getCount(), 0);
  }
}

TEST_F(SoundPlayback, OversizedCountsInTheGlobalDataAreRefused) {
  system->shutdown();
  CSoundSystemDataConfig* data = make<CSoundSystemDataConfig>();
  data->_soundInstanceCount = 1 << 30;
  data->_channelCount = -5;
  data->_streamBufferLength = 2.5f;
  Core::kwObjectDirectory* out =
      static_cast<Core::kwObjectDirectory*>(Core::kwObjectDirectory::getClassMetaSafe()->createInstance(nullptr));
  out->addObject(data, nullptr, "data");
  data->release();
  ASSERT_EQ(Core::kwObjectSaver::findSaverByExtension("kwx")->write(out, "ram:/GlobalSoundData.kwx", nullptr), 0);
  Core::kwObjectRelease(out);
  system->_globalSoundDataPath.assign("ram:/GlobalSoundData.kwx");
  Core::kwReportCapture capture;
  system->initialize();
  ASSERT_TRUE(system->isInitialized());
  EXPECT_EQ(system->_dataConfig->_soundInstanceCount, 1 << 30);  // read as it stands
  EXPECT_EQ(system->_soundInstances->getCapacity(), 128);       // but refused
  EXPECT_EQ(context->_maxChannels, 128);
  EXPECT_EQ(context->_streamBufferSize, 2500);
  EXPECT_EQ(capture.count(Core::kError), 2);
}

TEST_F(SoundPlayback, StartUpLoadsTheGroupsAndTablesThatAreThere) {
  system->shutdown();
  auto save = [](const char* path, Core::kwObject* object) {
    Core::kwObjectDirectory* out =
        static_cast<Core::kwObjectDirectory*>(Core::kwObjectDirectory::getClassMetaSafe()->createInstance(nullptr));
    out->addObject(object, nullptr, "root");
    object->release();
    ASSERT_EQ(Core::kwObjectSaver::findSaverByExtension("kwx")->write(out, path, nullptr), 0);
    Core::kwObjectRelease(out);
  };
  CChannelGroup* master = make<CChannelGroup>();
  master->_name.assign("master");
  save("ram:/VolumeGroups.kwx", master);
  CSoundCollisionData* tables = make<CSoundCollisionData>();
  tables->_minTileVelocity = 33.0f;
  save("ram:/CollisionTables.kwx", tables);
  system->_channelGroupsPath.assign("ram:/VolumeGroups.kwx");
  system->_collisionDataPath.assign("ram:/CollisionTables.kwx");
  system->initialize();
  ASSERT_TRUE(system->isInitialized());
  CChannelGroup* loaded = system->getChannelGroup("anything");
  ASSERT_NE(loaded, nullptr);  // master, as the fallback
  EXPECT_EQ(loaded->_channelGroup, context->getMasterChannelGroup());
  ASSERT_NE(system->_collisionData, nullptr);
  EXPECT_EQ(system->_collisionData->_minTileVelocity, 33.0f);
  system->shutdown();
  EXPECT_EQ(system->_collisionData, nullptr);
  EXPECT_EQ(system->getChannelGroup("anything"), nullptr);
  EXPECT_EQ(Core::kwObjectStreamManager::getInstance()->findByPath("ram:/VolumeGroups.kwx"), nullptr);
}

// ---- Pause levels and volume ----

TEST_F(SoundPlayback, PauseLevelsPauseTheTypesBelowThem) {
  CSoundInstance* instances[4];
  for (int type = 0; type < 4; ++type) {
    CSound* s = sound();
    s->set_pauseType(static_cast<unsigned>(type));
    instances[type] = play(s);
    ASSERT_NE(instances[type], nullptr);
  }
  auto paused = [&](int type) { return Audio::kwAudioContext::getChannelPaused(instances[type]->_channel); };
  for (int type = 0; type < 4; ++type) EXPECT_FALSE(paused(type)) << type;  // state 1: level 0 only
  system->setPauseState(3, 1);
  EXPECT_EQ(system->getMostSignificantPauseState(), 3);
  for (int type = 0; type < 3; ++type) EXPECT_TRUE(paused(type)) << type;
  EXPECT_FALSE(paused(3));  // the pause menu keeps playing
  system->setPauseState(4, 1);
  EXPECT_TRUE(paused(3));
  // A level below the most significant one touches no channel.
  Audio::kwAudioContext::setChannelPaused(instances[0]->_channel, false);
  system->setPauseState(1, 1);
  EXPECT_FALSE(paused(0));
  Audio::kwAudioContext::setChannelPaused(instances[0]->_channel, true);
  system->setPauseState(99, 1);  // no such level
  EXPECT_EQ(system->_pauseState, 1u | 2u | 8u | 16u);
  // Resuming: the first resume after the start came in at full volume (the
  // start), a later one fades in over the pause fade.
  system->setPauseState(4, 0);
  system->setPauseState(3, 0);
  system->setPauseState(1, 0);
  EXPECT_FALSE(paused(0));
  EXPECT_EQ(instances[0]->_fadeVolume, 0.0f);
  frame(0.1);
  EXPECT_NEAR(instances[0]->_fadeVolume, 0.5f, 1e-3);  // 0.1 of 0.2 s
  frame(0.1);
  EXPECT_NEAR(instances[0]->_fadeVolume, 1.0f, 1e-4);
}

TEST_F(SoundPlayback, TheFirstResumeComesInAtFullVolume) {
  CSound* s = sound();
  s->_delay = 0.5f;
  CSoundInstance* instance = play(s);
  ASSERT_NE(instance, nullptr);
  EXPECT_TRUE(instance->_isDelayed);
  EXPECT_TRUE(Audio::kwAudioContext::getChannelPaused(instance->_channel));
  for (int i = 0; i < 6; ++i) frame(0.1);
  EXPECT_FALSE(instance->_isDelayed);
  EXPECT_FALSE(Audio::kwAudioContext::getChannelPaused(instance->_channel));
  EXPECT_EQ(instance->_fadeVolume, 1.0f);
  EXPECT_TRUE(instance->_hasBeenUnpaused);
  // With _firstUnpauseFadeIn a first resume fades in too.
  CSoundInstance* other = play(sound());
  other->_firstUnpauseFadeIn = true;
  other->setPaused(true);
  other->setPaused(false);
  EXPECT_EQ(other->_fadeVolume, 0.0f);
}

// The debug switches print plays and stops as notices: the short form, and
// with the verbose switch where and how loud; nothing while they are off.
TEST_F(SoundPlayback, TheDebugSwitchesPrintPlaysAndStops) {
  struct Case {
    bool play, verbose, stop;
    std::vector<std::string> notices;
  };
  const Case cases[] = {
      {false, false, false, {}},
      {true, false, false, {"CSoundSystem: \"sound\" plays."}},
      {true, true, true, {"CSoundSystem: \"sound\" plays at (1.00, 2.00, 3.00), volume 0.50.", "CSoundSystem: \"sound\" stops."}},
  };
  for (const Case& c : cases) {
    CSoundSystem::_debugPrintPlay = c.play;
    CSoundSystem::_debugPrint = c.verbose;
    CSoundSystem::_debugPrintStop = c.stop;
    std::vector<std::string> notices;
    {
      Core::kwReportCapture capture;
      CSoundInstance* instance = play(sound(), {1.0f, 2.0f, 3.0f}, 0.5f);
      ASSERT_NE(instance, nullptr);
      system->stopSoundInstance(last, false, 0);
      for (const auto& report : capture.reports()) {
        if (report.severity == Core::kNotice) notices.push_back(report.text);
      }
    }
    ASSERT_EQ(notices.size(), c.notices.size()) << c.play << c.verbose << c.stop;
    for (size_t i = 0; i < notices.size(); ++i) EXPECT_NE(notices[i].find(c.notices[i]), std::string::npos) << notices[i];
  }
  CSoundSystem::_debugPrintPlay = CSoundSystem::_debugPrint = CSoundSystem::_debugPrintStop = false;
}

TEST_F(SoundPlayback, SeveralStartDelaysAllRun) {
  CSound* s = sound();
  s->_delay = 0.3f;
  CSoundInstance* instance = play(s);
  ASSERT_NE(instance, nullptr);
  system->delaySoundInstance(last, 0.5f);
  EXPECT_EQ(system->_interpolator->_interpolators->getCount(), 2);  // delays are never equal
  for (int i = 0; i < 4; ++i) frame(0.1);
  EXPECT_FALSE(Audio::kwAudioContext::getChannelPaused(instance->_channel));  // the first resumed it
  EXPECT_EQ(system->_interpolator->_interpolators->getCount(), 1);
  instance->_paused = true;  // held again: the second completion resumes it too
  for (int i = 0; i < 2; ++i) frame(0.1);
  EXPECT_EQ(system->_interpolator->_interpolators->getCount(), 0);
  EXPECT_FALSE(instance->_paused);
  EXPECT_FALSE(instance->_isDelayed);
}

TEST_F(SoundPlayback, TheEffectiveVolumeIsTheProductOfItsFiveFactors) {
  CSound* s = sound();
  s->_volume = 0.8f;
  CSoundInstance* instance = play(s, {0, 0, 0}, 0.5f);
  ASSERT_NE(instance, nullptr);
  instance->_subSound.get()->_volume = 0.5f;
  EXPECT_NEAR(instance->getBaseVolume(), 0.2f, 1e-6);
  instance->_attenuation3dVolume = 0.5f;
  instance->_duckingVolume = 0.5f;
  instance->_fadeVolume = 0.5f;
  instance->updateVolume();
  EXPECT_NEAR(Audio::kwAudioContext::getChannelVolume(instance->_channel), 0.2f * 0.125f, 1e-6);
  s->set_mute(1);
  instance->updateVolume();
  EXPECT_EQ(Audio::kwAudioContext::getChannelVolume(instance->_channel), 0.0f);
  EXPECT_TRUE(Audio::kwAudioContext::isChannelPlaying(instance->_channel));  // muted, still running
  s->set_mute(0);
  system->_soloEnabled = true;  // another sound is soloed
  instance->updateVolume();
  EXPECT_EQ(Audio::kwAudioContext::getChannelVolume(instance->_channel), 0.0f);
  s->set_solo(1);
  instance->updateVolume();
  EXPECT_GT(Audio::kwAudioContext::getChannelVolume(instance->_channel), 0.0f);
  // The base volume stays within 0..1; without its sound it is 0.
  instance->_initialRandomness = -5.0f;
  EXPECT_EQ(instance->getBaseVolume(), 0.0f);
  instance->_initialRandomness = 5.0f;
  EXPECT_EQ(instance->getBaseVolume(), 1.0f);
  instance->_sound.release();
  EXPECT_EQ(instance->getBaseVolume(), 0.0f);
}

TEST_F(SoundPlayback, PitchIsInCentsOfTheChannelsFrequency) {
  struct Case {
    uint8_t pitch;
    float factor;
  } cases[] = {{127, 1.0f}, {247, 2.0f}, {7, 0.5f}, {255, std::pow(2.0f, 1280.0f / 1200.0f)}};
  for (const Case& c : cases) {
    CSound* s = sound();
    s->_pitch = c.pitch;
    CSoundInstance* instance = play(s);
    ASSERT_NE(instance, nullptr);
    EXPECT_NEAR(instance->_defaultFrequency, 48000.0f, 1e-2);
    EXPECT_NEAR(instance->getPitch(), c.factor, 1e-4) << int(c.pitch);
    instance->setPitch(1.5f);
    EXPECT_NEAR(Audio::kwAudioContext::getChannelFrequency(instance->_channel), 72000.0f, 1e-2);
  }
  CSoundInstance* none = make<CSoundInstance>();
  EXPECT_EQ(none->getPitch(), 0.0f);  // never had a channel
  none->release();
  // The position in milliseconds: negative and NaN times seek to the start.
  CSoundInstance* instance = play(sound());
  instance->setPosition(0.25f);
  EXPECT_EQ(instance->getProgress(), 250u);
  for (float t : {-3.0f, std::nanf("")}) {
    instance->setPosition(t);
    EXPECT_EQ(instance->getProgress(), 0u);
  }
}

// ---- Fades ----

TEST_F(SoundPlayback, FadesRunThroughTheInterpolators) {
  CSoundInstance* instance = play(sound());
  ASSERT_NE(instance, nullptr);
  const Core::kwHandle h = last;
  // A fade of 0 s lasts 0.01 s: done at the next update.
  system->fadeSoundToVolume(h, 0.25f, 0.0f, false);
  EXPECT_EQ(system->_interpolator->_interpolators->getAt(0)->_duration, 0.01f);
  frame(1.0 / 60.0);
  EXPECT_EQ(system->_interpolator->_interpolators->getCount(), 0);
  EXPECT_NEAR(instance->_fadeVolume, 0.25f, 1e-6);
  // A second fade replaces the first: the first's stop never runs.
  system->fadeSoundToVolume(h, 0.0f, 0.5f, true);
  system->fadeSoundToVolume(h, 1.0f, 0.5f, false);
  EXPECT_EQ(system->_interpolator->_interpolators->getCount(), 1);
  for (int i = 0; i < 10; ++i) frame(0.1);
  EXPECT_NE(instance->_channel, nullptr);
  EXPECT_NEAR(instance->_fadeVolume, 1.0f, 1e-6);
  // A fade-out with stop of a paused instance never completes.
  instance->setPaused(true);
  system->fadeSoundToVolume(h, 0.0f, 0.2f, true);
  for (int i = 0; i < 10; ++i) frame(0.1);
  EXPECT_EQ(system->_interpolator->_interpolators->getCount(), 1);
  EXPECT_NE(instance->_channel, nullptr);
  // Free again (a resume would fade it in instead), it completes and stops.
  instance->_paused = false;
  for (int i = 0; i < 3; ++i) frame(0.1);
  EXPECT_EQ(count(system->_soundInstances), 0);
  EXPECT_EQ(last.getObject(), nullptr);
}

TEST_F(SoundPlayback, ARepeatedFadeInBeforeTheStartDoesNotRestart) {
  CSound* s = sound();
  s->_fadeIn = 1.0f;
  s->_delay = 2.0f;  // held back: the play position stays 0
  CSoundInstance* instance = play(s);
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(instance->_fadeVolume, 0.0f);
  frame(0.1);
  frame(0.1);
  // Paused by its delay, the fade does not advance; a fade-in asked again
  // keeps the longer of the two.
  system->fadeSoundToVolume(last, 1.0f, 0.3f, false);
  CSoundBaseInterpolator* fade = nullptr;
  for (int i = 0; i < system->_interpolator->_interpolators->getCount(); ++i) {
    if (auto* v = dynamic_cast<CSoundVolumeInterpolator*>(system->_interpolator->_interpolators->getAt(i))) fade = v;
  }
  ASSERT_NE(fade, nullptr);
  EXPECT_NEAR(fade->_duration, 1.0f, 1e-6);
  EXPECT_NEAR(fade->_startDuration, 1.0f, 1e-6);
}

TEST_F(SoundPlayback, AFadeWhoseInstanceIsGoneEnds) {
  CSound* s = sound();
  s->_fadeIn = 1.0f;
  ASSERT_NE(play(s), nullptr);
  EXPECT_EQ(system->_interpolator->_interpolators->getCount(), 1);
  system->stopSoundInstance(last, false);
  system->processRemovalQueues();
  EXPECT_EQ(last.getObject(), nullptr);
  frame(0.02);
  EXPECT_EQ(system->_interpolator->_interpolators->getCount(), 0);
}

TEST_F(SoundPlayback, AFadeInShowsAsARisingEnvelopeInTheMix) {
  CSound* s = sound();
  s->_fadeIn = 0.5f;
  CSoundInstance* instance = play(s);
  ASSERT_NE(instance, nullptr);
  std::vector<double> levels;
  for (int i = 0; i < 6; ++i) {
    frame(0.1);
    levels.push_back(level(ak::kSpeakerFrontLeft, 0.1) + level(ak::kSpeakerFrontRight, 0.1) +
                     level(ak::kSpeakerFrontCenter, 0.1));
  }
  for (size_t i = 1; i < 5; ++i) EXPECT_GT(levels[i], levels[i - 1] + 0.01) << i;
  // Full volume after 0.5 s (the kit's gain follows each change across one
  // block of 1024 frames).
  EXPECT_NEAR(levels[5], levels[4], 0.03);
  EXPECT_GT(levels[5], 0.3);
}

// ---- Play gates, choices and limits ----

TEST_F(SoundPlayback, ThePlayGates) {
  struct Case {
    const char* name;
    void (*setup)(CSound*, CSoundSystem*);
    bool plays;
  } cases[] = {
      {"plain", [](CSound*, CSoundSystem*) {}, true},
      {"cooldown last played at 0", [](CSound* s, CSoundSystem*) { s->_cooldown = 5.0f; }, true},
      {"cooldown running",
       [](CSound* s, CSoundSystem* sys) {
         s->_cooldown = 5.0f;
         s->_lastPlayTime = sys->_time - 1.0f;
       },
       false},
      {"cooldown over",
       [](CSound* s, CSoundSystem* sys) {
         s->_cooldown = 5.0f;
         s->_lastPlayTime = sys->_time - 6.0f;
       },
       true},
      {"chance 100", [](CSound* s, CSoundSystem*) { s->_playPercentage = 100; }, true},
      {"chance 0 against a draw of 1",
       [](CSound* s, CSoundSystem* sys) {
         s->_playPercentage = 0;
         sys->_rng._seed = 1;  // the next draw modulo 101 is not 0
       },
       false},
      {"chance 0 against a draw of 0",
       [](CSound* s, CSoundSystem* sys) {
         s->_playPercentage = 0;
         for (uint32_t seed = 1;; ++seed) {  // a seed whose next draw modulo 101 is 0
           Utils::kwRandomState probe = sys->_rng;
           probe._seed = seed;
           if (kwSoundRandomIntModulo(probe, 101) == 0) {
             sys->_rng._seed = seed;
             break;
           }
         }
       },
       true},
      {"limit 0", [](CSound* s, CSoundSystem*) { s->_maxPlaybacks = 0; }, false},
      {"one-shot out of range", [](CSound* s, CSoundSystem*) { s->set_threeDBehavior(eS3B_3dMono); }, false},
      {"looping out of range",
       [](CSound* s, CSoundSystem*) {
         s->set_threeDBehavior(eS3B_3dMono);
         s->set_looping(1);
       },
       true},
      {"no sub-sound", [](CSound* s, CSoundSystem*) { s->_subSoundList->removeAll(); }, false},
  };
  for (const Case& c : cases) {
    CSound* s = sound();
    c.setup(s, system);
    CSoundInstance* instance = play(s, {1300.0f, 0.0f, 0.0f});
    EXPECT_EQ(instance != nullptr, c.plays) << c.name;
  }
  // The looping one is parked out of range by the next update.
  frame(0.01);
  EXPECT_EQ(count(system->_soundInstancesOutOfRange), 1);
  // While sound is off nothing plays.
  system->_soundEnabled = false;
  EXPECT_EQ(play(sound()), nullptr);
}

TEST_F(SoundPlayback, EachLimitBehaviourAtTheLimit) {
  auto atLimit = [&](EPlayBehavior behaviour, CSoundInstance*& first, CSoundInstance*& second) {
    CSound* s = sound();
    s->set_playBehavior(behaviour);
    first = play(s);
    second = play(s);
    return s;
  };
  CSoundInstance *a, *b;
  CSound* s = atLimit(ePB_OLDEST, a, b);
  CSoundInstance* c = play(s);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(a->_channel, nullptr);
  EXPECT_NE(b->_channel, nullptr);
  EXPECT_EQ(s->_currentlyPlayingSounds->getCount(), 3);  // beyond the limit until the queues run
  system->processRemovalQueues();
  EXPECT_EQ(s->_currentlyPlayingSounds->getCount(), 2);

  s = atLimit(ePB_NEWEST, a, b);
  ASSERT_NE(play(s), nullptr);
  EXPECT_NE(a->_channel, nullptr);
  EXPECT_EQ(b->_channel, nullptr);

  s = atLimit(ePB_FAIL, a, b);
  EXPECT_EQ(play(s), nullptr);

  // Quietest: all at 1.0 plays nothing; a quieter one gives way.
  s = atLimit(ePB_QUIETEST, a, b);
  EXPECT_EQ(play(s), nullptr);
  Audio::kwAudioContext::setChannelVolume(b->_channel, 0.3f);
  ASSERT_NE(play(s), nullptr);
  EXPECT_NE(a->_channel, nullptr);
  EXPECT_EQ(b->_channel, nullptr);
}

TEST_F(SoundPlayback, SubSoundChoices) {
  // No repeat: never the same twice in a row.
  CSound* s = sound(3);
  s->set_playFeature(ePF_RANDOM_NOREPEAT);
  const CSubSound* previous = nullptr;
  for (int i = 0; i < 50; ++i) {
    const CSubSound* chosen = s->chooseSubSound();
    ASSERT_NE(chosen, nullptr);
    EXPECT_NE(chosen, previous) << i;
    previous = chosen;
  }
  // Sequential: in list order, round and round.
  s->set_playFeature(ePF_SEQUENTIAL);
  s->_orderToPlayList->setCount(0);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(s->chooseSubSound(), s->_subSoundList->getAt(i % 3));
  // Shuffle: every sub-sound once per round.
  s->set_playFeature(ePF_SHUFFLE);
  s->_orderToPlayList->setCount(0);
  std::vector<const CSubSound*> round;
  for (int i = 0; i < 3; ++i) round.push_back(s->chooseSubSound());
  for (int i = 0; i < 3; ++i) EXPECT_NE(std::find(round.begin(), round.end(), s->_subSoundList->getAt(i)), round.end());
  // One sub-sound takes no draw.
  CSound* one = sound(1);
  one->set_playFeature(ePF_RANDOM);
  const uint32_t seed = system->_rng._seed;
  EXPECT_EQ(one->chooseSubSound(), one->_subSoundList->getAt(0));
  EXPECT_EQ(system->_rng._seed, seed);
}

TEST_F(SoundPlayback, AdditionalSoundsInACycleStartOnce) {
  CSound* a = sound();
  CSound* b = sound();
  a->_maxPlaybacks = 10;
  b->_maxPlaybacks = 10;
  a->_additionalSoundsToPlay = make<CSoundHandleList>();
  b->_additionalSoundsToPlay = make<CSoundHandleList>();
  a->_additionalSoundsToPlay->append(handle(a));  // itself: once more, not forever
  CSoundInstance* instance = play(a);
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(count(system->_soundInstances), 2);
  EXPECT_EQ(instance->_additionalSoundInstances->getCount(), 1);
  // A cycle through another sound ends too.
  system->stopAllSounds();
  a->_additionalSoundsToPlay->setCount(0);
  a->_additionalSoundsToPlay->append(handle(b));
  b->_additionalSoundsToPlay->append(handle(a));
  instance = play(a);
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(count(system->_soundInstances), 3);  // a, b, and a once through b
  EXPECT_EQ(a->_currentlyPlayingSounds->getCount(), 2);
  // Stopping the first stops the ones it started.
  system->stopSoundInstance(last, false);
  system->processRemovalQueues();
  EXPECT_EQ(count(system->_soundInstances), 0);
  Core::kwObjectRelease(a->_additionalSoundsToPlay);
  Core::kwObjectRelease(b->_additionalSoundsToPlay);
  a->_additionalSoundsToPlay = b->_additionalSoundsToPlay = nullptr;
}

TEST_F(SoundPlayback, RemovalWaitsForTheQueuesAndANextSoundJoinsTheWalk) {
  writeRam("ram:/short.wav", wavBytes(0.5f, kPlaybackRate / 100));
  CSound* first = sound(1, "ram:/short.wav");
  CSound* next = sound();
  first->_nextSound.assignObject(next);
  CSoundInstance* instance = play(first);
  ASSERT_NE(instance, nullptr);
  frame(0.05);  // the short sample ends in this frame's mix
  frame(0.05);  // the walk stops it and starts the next
  EXPECT_EQ(next->_currentlyPlayingSounds->getCount(), 1);
  EXPECT_EQ(count(system->_soundInstances), 1);
  EXPECT_EQ(first->_currentlyPlayingSounds->getCount(), 0);
  // A stop queues; the lists change only when the queues run.
  CSoundInstance* second = static_cast<CSoundInstance*>(next->_currentlyPlayingSounds->getData()[0].getObject());
  system->stopSoundInstance(next->_currentlyPlayingSounds->getData()[0], false);
  EXPECT_EQ(count(system->_soundInstances), 1);
  EXPECT_EQ(second->_channel, nullptr);
  system->processRemovalQueues();
  EXPECT_EQ(count(system->_soundInstances), 0);
  // Stopping what is gone, or a null handle, does nothing.
  system->stopSoundInstance(Core::kwHandle(), true);
  system->stopSoundInstance(last, true);
}

TEST_F(SoundPlayback, AStreamThatFailsToOpenIsStoppedWithOneReport) {
  writeRam("ram:/broken.ogg", std::vector<unsigned char>(4000, 0x5A));
  CSound* s = sound(0);
  s->set_isStreamed(1);
  CSubSound* sub = make<CSubSound>();
  Audio::kwSound* kitSound = nullptr;
  context->createSound(kitSound, "ram:/broken.ogg", 0, 0, Audio::kSoundCreateStream, 0);
  ASSERT_NE(kitSound, nullptr);
  sub->_kwSound = kitSound;
  sub->_ref = 1;
  s->_subSoundList->append(sub);
  sub->release();
  Core::kwReportCapture capture;
  CSoundInstance* instance = play(s);
  ASSERT_NE(instance, nullptr);
  EXPECT_TRUE(instance->_loading);
  // The kit opens streams on its own thread: wait (at most 5 s) for it.
  for (int i = 0; i < 2500 && count(system->_soundInstances) > 0; ++i) {
    frame(0.02);
    usleep(2000);
  }
  EXPECT_EQ(count(system->_soundInstances), 0);
  EXPECT_EQ(capture.count(Core::kWarning), 1);
}

// ---- 3D sound ----

TEST_F(SoundPlayback, DistanceAttenuationAndRange) {
  struct Case {
    float d;
    float a;
    bool stopped;
  } cases[] = {{100.0f, 1.0f, false}, {450.0f, 0.25f, false}, {800.0f, 0.0f, false}, {1200.0f, 0.0f, true}};
  for (const Case& c : cases) {
    CSound* s = sound();
    s->set_threeDBehavior(eS3B_attenuation);
    s->set_looping(1);  // the range test of the play itself is skipped
    CSoundInstance* instance = play(s, {c.d, 0.0f, 0.0f});
    ASSERT_NE(instance, nullptr);
    if (c.stopped) {
      EXPECT_EQ(instance->_channel, nullptr) << c.d;
      EXPECT_EQ(system->_soundInstancesOutOfRange->find(instance), 0);
    } else {
      EXPECT_NEAR(instance->_attenuation3dVolume, c.a, 1e-5) << c.d;
      EXPECT_NEAR(instance->_distanceToFocus, c.d, 1e-3);
    }
  }
}

TEST_F(SoundPlayback, ThePanSpreadsOverTheFourSpeakers) {
  CSound* s = sound();
  s->set_threeDBehavior(eS3B_3dMono);
  CSoundInstance* ahead = play(s, {500.0f, 0.0f, 0.0f});  // beyond the near field
  ASSERT_NE(ahead, nullptr);
  frame(0.2);
  const float a = ahead->_attenuation3dVolume;
  // Front right 0.5 and front left 0.4975 of the 70 degree spread: gains are
  // their square roots; the level 0.5 × the attenuation.
  EXPECT_NEAR(a, std::pow(300.0f / 700.0f, 2.0f), 1e-5);
  EXPECT_NEAR(level(ak::kSpeakerFrontRight, 0.1), 0.5 * a * std::sqrt(0.5), 3e-5);
  EXPECT_NEAR(level(ak::kSpeakerFrontLeft, 0.1), 0.5 * a * std::sqrt(0.4975), 3e-5);
  EXPECT_NEAR(level(ak::kSpeakerBackLeft, 0.1), 0.0, 1e-4);
  EXPECT_NEAR(level(ak::kSpeakerBackRight, 0.1), 0.0, 1e-4);
  system->stopAllSounds();
  // Inside the near radius every speaker gets a quarter.
  CSoundInstance* near = play(s, {10.0f, 0.0f, 0.0f});
  ASSERT_NE(near, nullptr);
  frame(0.2);
  for (int speaker : {ak::kSpeakerFrontLeft, ak::kSpeakerFrontRight, ak::kSpeakerBackLeft, ak::kSpeakerBackRight}) {
    EXPECT_NEAR(level(speaker, 0.1), 0.5 * 0.5, 2e-3) << speaker;
  }
  system->stopAllSounds();
  // An attenuation-only sound keeps its mix.
  s->set_threeDBehavior(eS3B_attenuation);
  CSoundInstance* kept = play(s, {450.0f, 0.0f, 0.0f});
  ASSERT_NE(kept, nullptr);
  Audio::kwAudioContext::setChannelSpeakerMix(kept->_channel, 0, 0, 0, 0, 1, 0, 0, 0);
  frame(0.2);
  EXPECT_NEAR(level(ak::kSpeakerBackLeft, 0.1), 0.5 * 0.25, 2e-3);
  EXPECT_NEAR(level(ak::kSpeakerFrontLeft, 0.1), 0.0, 1e-4);
}

TEST_F(SoundPlayback, ALoopingSoundOutOfRangeRestartsFromItsStart) {
  CSound* s = sound();
  s->set_threeDBehavior(eS3B_attenuation);
  s->set_looping(1);
  Math::kwVec3f position{50.0f, 0.0f, 0.0f};
  CSoundInstance* instance = play(s, position);
  ASSERT_NE(instance, nullptr);
  for (int i = 0; i < 5; ++i) frame(0.1);
  EXPECT_GE(instance->getProgress(), 400u);
  listenerPosition = {-2000.0f, 0.0f, 0.0f};
  frame(0.1);
  EXPECT_EQ(instance->_channel, nullptr);
  EXPECT_EQ(count(system->_soundInstancesOutOfRange), 1);
  EXPECT_EQ(count(system->_soundInstances), 0);
  EXPECT_TRUE(system->isPlaying(last));  // waiting out of range
  listenerPosition = {0.0f, 0.0f, 0.0f};
  frame(0.1);
  ASSERT_NE(instance->_channel, nullptr);
  EXPECT_LT(instance->getProgress(), 150u);  // from the start again
  EXPECT_EQ(count(system->_soundInstancesOutOfRange), 0);
  EXPECT_EQ(count(system->_soundInstances), 1);
}

TEST_F(SoundPlayback, AnEdcSyncedSoundFollowsTheEdcTime) {
  CSound* s = sound();
  s->_edcSynced = true;
  CSoundInstance* instance = play(s);
  ASSERT_NE(instance, nullptr);
  instance->setPosition(0.1f);  // 0.1 s ahead
  system->updateEdcSync(instance);
  EXPECT_NEAR(instance->getPitch(), 0.97f, 1e-5);  // 0.95 raised to the minimum
  instance->_startEdcTime = system->_edcTime - 0.2f;  // 0.1 s behind
  system->updateEdcSync(instance);
  EXPECT_NEAR(instance->getPitch(), 1.03f, 1e-5);
}

// ---- Banks ----

class SoundBanks : public SoundPlayback {
 protected:
  // A bank archive "sounds:/<name>.pak" with the members, each a short
  // level sample, and a bank object with one sound of those sub-sounds.
  CAudioArchive* bank(const char* name, const std::vector<std::string>& members, int toLoad = -1,
                      uint64_t frames = 480) {
    Core::kwArchiveBuildOptions options;
    options.compression = 0;
    Core::kwArchiveBuilder builder(options);
    for (const std::string& m : members) {
      // A member named "junk..." holds bytes that are no sample.
      const std::vector<unsigned char> bytes =
          m.rfind("junk", 0) == 0 ? std::vector<unsigned char>(700, 0x3C) : wavBytes(0.25f, frames);
      EXPECT_EQ(builder.addFile(m.c_str(), bytes.data(), static_cast<uint32_t>(bytes.size())), 0);
    }
    std::vector<uint8_t> out;
    EXPECT_EQ(builder.build(out), 0);
    writeRam(std::string("ram:/sounds/") + name + ".pak", std::vector<unsigned char>(out.begin(), out.end()));
    CAudioArchive* b = make<CAudioArchive>();
    b->_name.assign(name);
    CSound* s = make<CSound>();
    s->_name.assign("Sound");
    s->_numSubSoundsToLoad = toLoad;
    for (const std::string& m : members) {
      CSubSound* sub = make<CSubSound>();
      sub->_fileName.assign((m + ".WAV").c_str());  // the suffix goes, in any case
      s->_subSoundList->append(sub);
      sub->release();
    }
    b->_soundList->append(s);
    s->release();
    banks.push_back(b);
    return b;
  }
  void SetUp() override {
    SoundPlayback::SetUp();
    writeRam("ram:/sounds/.keep", {0});
    ASSERT_EQ(Core::kwFileContext::getInstance()->addVirtualDevice("ram:/sounds/", "sounds"), 0);
  }
  void TearDown() override {
    for (CAudioArchive* b : banks) b->release();
    CSoundSystem::_forceLessSubSounds = false;
    SoundPlayback::TearDown();
  }
  static int subSounds(CAudioArchive* b) { return b->_soundList->getAt(0)->_subSoundList->getCount(); }
  std::vector<CAudioArchive*> banks;
};

TEST_F(SoundBanks, ABankLoadsTheChosenSubSoundsInListOrder) {
  CAudioArchive* b = bank("Ambient", {"a", "b", "c", "d", "e"}, 2);
  system->registerBank(b);  // queued, and loaded at once: the queue is off
  ASSERT_TRUE(b->_loaded);
  EXPECT_EQ(b->_archive, nullptr);  // not streamed: unmounted and closed
  EXPECT_EQ(b->_fileDescriptor, nullptr);
  EXPECT_STREQ(b->_name.c_str(), "ambient");
  CSound* s = b->_soundList->getAt(0);
  EXPECT_STREQ(s->_name.c_str(), "sound");
  ASSERT_EQ(s->_subSoundList->getCount(), 2);
  const std::string order = "abcde";
  size_t previous = 0;
  for (int i = 0; i < 2; ++i) {
    const CSubSound* sub = s->_subSoundList->getAt(i);
    EXPECT_NE(sub->_kwSound, nullptr);
    EXPECT_EQ(sub->_ref, 1);
    const size_t at = order.find(sub->_fileName.c_str()[0]);
    if (i > 0) {
      EXPECT_GT(at, previous);
    }
    previous = at;
  }
  EXPECT_EQ(b->_sizeCouldntLoad, 0u);
  Core::kwObject* entered = nullptr;
  EXPECT_TRUE(system->_specificAudioArchives->lookup(Core::kwStringRef("AMBIENT"), entered));
  EXPECT_EQ(entered, b);
  // A second load does nothing; the loaded sound plays.
  EXPECT_TRUE(b->load());
  EXPECT_EQ(s->_subSoundList->getCount(), 2);
  s->set_threeDBehavior(eS3B_2d);
  EXPECT_NE(system->playSound(handle(s), nullptr, {0, 0, 0}, 1.0f).getObject(), nullptr);
  // Unloading stops the instances and releases the kit sounds.
  b->unload();
  system->processRemovalQueues();
  EXPECT_EQ(count(system->_soundInstances), 0);
  EXPECT_EQ(s->_subSoundList->getAt(0)->_kwSound, nullptr);
}

TEST_F(SoundBanks, ForcedFewerSubSounds) {
  CSoundSystem::_forceLessSubSounds = true;
  CAudioArchive* one = bank("one", {"a"});
  CAudioArchive* five = bank("five", {"a", "b", "c", "d", "e"}, -1);
  system->registerBank(one);
  system->registerBank(five);
  EXPECT_EQ(subSounds(one), 1);
  EXPECT_EQ(subSounds(five), 2);
}

TEST_F(SoundBanks, MissingArchivesAndMembersAreSkipped) {
  CAudioArchive* b = bank("partial", {"a", "junk", "b"});
  CSubSound* ghost = make<CSubSound>();
  ghost->_fileName.assign("ghost.wav");
  b->_soundList->getAt(0)->_subSoundList->append(ghost);
  ghost->release();
  system->registerBank(b);
  ASSERT_TRUE(b->_loaded);
  EXPECT_EQ(subSounds(b), 2);  // the missing member and the one that does not decode left the sound
  EXPECT_STREQ(b->_soundList->getAt(0)->_subSoundList->getAt(1)->_fileName.c_str(), "b.WAV");
  CAudioArchive* absent = make<CAudioArchive>();
  absent->_name.assign("absent");
  banks.push_back(absent);
  system->registerBank(absent);
  EXPECT_FALSE(absent->_loaded);
  EXPECT_EQ(system->_soundBankLoadQueue->getCount(), 0);
  // Damaged archive bytes do not mount.
  writeRam("ram:/sounds/damaged.pak", std::vector<unsigned char>(300, 0x11));
  CAudioArchive* damaged = make<CAudioArchive>();
  damaged->_name.assign("damaged");
  banks.push_back(damaged);
  system->registerBank(damaged);
  EXPECT_FALSE(damaged->_loaded);
}

TEST_F(SoundBanks, QueuingFollowsTheStartUpAndThePlatform) {
  // Before start-up (and after shut-down) a bank is neither queued nor loaded.
  system->shutdown();
  CAudioArchive* early = bank("early", {"a"});
  system->registerBank(early);
  EXPECT_FALSE(early->_loaded);
  // A bank that loads during start-up waits in the queue and loads at its end.
  system->_loadQueueEnabled = true;
  system->initialize();
  system->registerBank(early);
  EXPECT_FALSE(early->_loaded);
  EXPECT_EQ(system->_soundBankLoadQueue->getCount(), 1);
  system->processSoundBankLoadQueue();
  EXPECT_TRUE(early->_loaded);
  EXPECT_EQ(system->_soundBankLoadQueue->getCount(), 0);
  system->_loadQueueEnabled = false;
  // On a low-memory platform only low-memory banks count.
  CSoundSystem::_isLowMemoryPlatform = true;
  CAudioArchive* big = bank("big", {"a"});
  big->_isLowMemoryBank = false;
  system->registerBank(big);
  EXPECT_FALSE(big->_loaded);
  EXPECT_EQ(system->_soundBankLoadQueue->getCount(), 0);
  CSoundSystem::_isLowMemoryPlatform = false;
  // The collision bank is recorded, not loaded.
  CAudioArchive* hits = bank("hits", {"a"});
  hits->_isCollisionBank = true;
  system->registerBank(hits);
  EXPECT_EQ(system->_collisionBank.getObject(), hits);
  EXPECT_FALSE(hits->_loaded);
}

TEST_F(SoundBanks, ASampleThatDoesNotFitIsCountedAndLeavesTheSound) {
  // The bank's pool maps to a pool too small for the samples' trial.
  alignas(16) static uint64_t memory[96 * 1024 / 8];
  Core::kwHeapMemoryPool small;
  small.setMemory(memory, sizeof memory);
  ASSERT_EQ(small.activate(), 0);
  CAudioArchive* b = bank("tight", {"a", "b"}, -1, 20000);  // 80 KB each
  Core::kwMemoryPool* own = b->getMemoryPool();
  system->_soundMemoryPoolTable->insert(own, &small, Core::kwHashTraits<Core::kwMemoryPool*>::hash(own));
  EXPECT_EQ(system->getSoundMemoryPool(own), &small);
  EXPECT_EQ(system->getSoundMemoryPool(&small), &small);
  EXPECT_EQ(system->getSoundMemoryPool(nullptr), system->_soundMemoryPool);
  {
    Core::kwReportCapture capture;  // a failed trial raises no report
    system->registerBank(b);
    EXPECT_EQ(capture.count(Core::kError), 0);
  }
  ASSERT_TRUE(b->_loaded);
  EXPECT_EQ(subSounds(b), 0);
  EXPECT_GT(b->_sizeCouldntLoad, 2u * 80000u);
  EXPECT_LT(b->_sizeCouldntLoad, 2u * 81000u);
  system->_soundMemoryPoolTable->clear();
  banks.clear();
  b->release();
  EXPECT_EQ(small._blocksAllocated, 0u);
  small.deactivate();
}

TEST_F(SoundBanks, AStreamedBankKeepsItsArchiveAndStreamsWhenPlayed) {
  CAudioArchive* b = bank("music", {"theme"}, -1, kPlaybackRate);
  b->_isStreamed = true;
  system->registerBank(b);
  ASSERT_TRUE(b->_loaded);
  EXPECT_NE(b->_archive, nullptr);  // still mounted
  CSound* s = b->_soundList->getAt(0);
  s->set_threeDBehavior(eS3B_2d);
  CSubSound* sub = s->_subSoundList->getAt(0);
  EXPECT_EQ(sub->_kwSound, nullptr);  // nothing until a play
  const Core::kwHandle h = system->playSound(handle(s), nullptr, {0, 0, 0}, 1.0f);
  auto* instance = static_cast<CSoundInstance*>(h.getObject());
  ASSERT_NE(instance, nullptr);
  EXPECT_NE(sub->_kwSound, nullptr);
  for (int i = 0; i < 2500 && instance->_loading; ++i) {  // at most 5 s
    frame(0.001);
    usleep(2000);
  }
  EXPECT_FALSE(instance->_loading);
  EXPECT_NE(instance->_channel, nullptr);
  system->stopSoundInstance(h, false);
  EXPECT_EQ(sub->_kwSound, nullptr);  // the stream goes with its instance
  EXPECT_EQ(sub->_ref, 0);
  system->processRemovalQueues();
  b->unload();
  EXPECT_EQ(b->_archive, nullptr);
}

// ---- Collisions ----

class CollisionSounds : public SoundPlayback {
 protected:
  void SetUp() override {
    SoundPlayback::SetUp();
    data = make<CSoundCollisionData>();
    system->_collisionData = data;
    system->_materialNone = 4;
    system->_materialDefault = 0;
    list = make<CSoundList>();
    for (int i = 0; i < 3; ++i) {
      CSound* s = sound();
      s->_maxPlaybacks = 50;
      list->append(s);
    }
    data->_materialCollideMatrix = make<CSoundListIntHashTableList>();
    auto* table = make<CSoundListIntHashTable>();
    table->activate(8);
    table->insert(2, Core::kwSmartPointer<CSoundList>(list), Core::kwHashTraits<int>::hash(2));
    for (int m = 0; m < 3; ++m) data->_materialCollideMatrix->append(table);
    table->release();
  }
  void TearDown() override {
    list->release();
    SoundPlayback::TearDown();
  }
  int playing(int entry) { return list->getAt(entry)->_currentlyPlayingSounds->getCount(); }
  void hit(int material, float speed, Math::kwVec3f at = {10, 0, 0}) {
    system->playCollisionImpactSound(material, 2, speed, at);
  }
  CSoundCollisionData* data = nullptr;
  CSoundList* list = nullptr;
};

TEST_F(CollisionSounds, SpeedChoosesTheEntry) {
  hit(1, 75.0f);  // a tile material: silent at its minimum
  EXPECT_EQ(playing(0) + playing(1) + playing(2), 0);
  hit(1, 76.0f);
  EXPECT_EQ(playing(0), 1);
  frame(1.0);
  hit(1, 150.0f);
  EXPECT_EQ(playing(2), 1);
  frame(1.0);
  hit(1, 1e9f);
  EXPECT_EQ(playing(2), 2);
  // Material indices outside the matrix do nothing.
  for (int m : {-1, 3, 1000}) hit(m, 100.0f);
  EXPECT_EQ(playing(0) + playing(1) + playing(2), 3);
}

TEST_F(CollisionSounds, TheDebounce) {
  auto total = [&] { return playing(0) + playing(1) + playing(2); };
  hit(1, 100.0f);
  EXPECT_EQ(total(), 1);
  frame(0.05);
  hit(1, 100.0f);  // the same place and speed 0.05 s later: silent
  EXPECT_EQ(total(), 1);
  hit(1, 130.0f);  // faster by more than the debounce speed
  EXPECT_EQ(total(), 2);
  hit(1, 120.0f, {150, 0, 0});  // farther by more than the debounce distance
  EXPECT_EQ(total(), 3);
  frame(0.2);
  hit(1, 100.0f);  // the window has passed
  EXPECT_EQ(total(), 4);
  // Beyond the maximum distance: silent, the entry unchanged.
  const Math::kwVec3f before = (*system->_collisionSoundDebounceList)[2];
  frame(0.2);
  system->playCollisionImpactSound(2, 2, 100.0f, {2000.0f, 0, 0});
  EXPECT_EQ((*system->_collisionSoundDebounceList)[2].x, before.x);
  // Negative or too large indices are never debounced.
  EXPECT_TRUE(system->checkCollisionDebounce(-1, 1, {0, 0, 0}, 1, 1, 1, 1));
  EXPECT_TRUE(system->checkCollisionDebounce(64, 1, {9999, 0, 0}, 1, 1, 1, 1));
}

TEST_F(CollisionSounds, CombatIntensityAndDeathSounds) {
  data->_materialDamageSoundListList = make<CSoundListList>();
  data->_materialDamageSoundListList->append(list);  // the default material's list
  system->playCombatImpactSound(0, {0, 0, 0}, 2.7f);
  EXPECT_EQ(playing(2), 1);
  system->playCombatImpactSound(0, {0, 0, 0}, -1.0f);
  EXPECT_EQ(playing(0), 1);
  system->playCombatImpactSound(0, {0, 0, 0}, std::nanf(""));
  EXPECT_EQ(playing(0), 2);
  system->playCombatImpactSound(99, {0, 0, 0}, 1.0f);  // outside the lists
  EXPECT_EQ(playing(1), 0);
  data->_materialDeathSoundList = list;
  Core::kwObjectAddRef(list);
  system->playMaterialDeathSound(6, {0, 0, 0}, 0.5f);  // 6 - 1 - 4 = entry 1
  EXPECT_EQ(playing(1), 1);
  system->playMaterialDeathSound(-50, {0, 0, 0}, 0.5f);
  // Without tables nothing sounds.
  system->_collisionData = nullptr;
  hit(1, 100.0f);
  system->_collisionData = data;
}

}  // namespace

namespace {

// ---- Lookups, stops by entity, groups and speaker levels ----

TEST_F(SoundPlayback, LookupsAndStopsByEntity) {
  EXPECT_TRUE(system->getSound("", "step").isNull());  // no default banks
  EXPECT_TRUE(system->getSound("bank", "").isNull());
  const Core::kwHandle named = system->getSound("bank", "step");
  ASSERT_FALSE(named.isNull());
  EXPECT_EQ(named.getObject(), nullptr);  // the sound need not exist yet
  EXPECT_TRUE(system->getEntitySound(nullptr, "step").isNull());
  // Stops by entity take only that entity's instances.
  CSound* s = sound();
  s->_maxPlaybacks = 4;
  Core::kwObject* first = make<CSound>();
  Core::kwObject* second = make<CSound>();
  const Core::kwHandle a = system->playSound(handle(s), first, {0, 0, 0}, 1.0f);
  const Core::kwHandle b = system->playSound(handle(s), second, {0, 0, 0}, 1.0f);
  ASSERT_NE(a.getObject(), nullptr);
  ASSERT_NE(b.getObject(), nullptr);
  system->stopSoundByEntity(handle(s), handle(first), false);
  EXPECT_EQ(a.getObject(), nullptr);
  EXPECT_NE(b.getObject(), nullptr);
  EXPECT_TRUE(system->isPlaying(b));
  system->stopAllSounds();
  EXPECT_EQ(count(system->_soundInstances), 0);
  first->release();
  second->release();
}

TEST_F(SoundPlayback, AStartingMapFadesInTheMainGroup) {
  CChannelGroup* main = make<CChannelGroup>();
  main->_name.assign("main");
  main->_volumeArray[kParameterScript] = 0.0f;
  system->_channelGroups->insert(main->_name, Core::kwSmartPointer<CChannelGroup>(main),
                                 Core::kwHashTraits<Core::kwStringRef>::hash(main->_name));
  main->release();
  system->_mapStarting = true;
  frame(0.1);
  EXPECT_FALSE(system->_mapStarting);
  EXPECT_EQ(system->_interpolator->_interpolators->getCount(), 1);
  for (int i = 0; i < 7; ++i) frame(0.1);
  EXPECT_NEAR(main->_volumeArray[kParameterScript], 0.7f / 1.5f, 2e-3);
  for (int i = 0; i < 10; ++i) frame(0.1);
  EXPECT_NEAR(main->_volumeArray[kParameterScript], 1.0f, 1e-6);
  EXPECT_EQ(system->_interpolator->_interpolators->getCount(), 0);
  // No group of that name (and no master): nothing starts.
  system->fadeChannelGroupVolume("nowhere", 0, 1.0f, 1.0f);
  EXPECT_EQ(system->_interpolator->_interpolators->getCount(), 0);
  system->_channelGroups->clear();
}

TEST_F(SoundPlayback, InterleavedLevelsAndAnOutsidePosition) {
  CSoundInstance* instance = play(sound());
  ASSERT_NE(instance, nullptr);
  instance->setInterleavedVolume(0.1f, 0.2f, 0.3f, 0.4f, 0.5f);
  float a, b, c, d, e;
  instance->getInterleavedVolume(a, b, c, d, e);
  EXPECT_FLOAT_EQ(a, 0.1f);
  EXPECT_FLOAT_EQ(c, 0.3f);
  EXPECT_FLOAT_EQ(e, 0.5f);
  float right[10] = {};
  Audio::kwAudioContext::getChannelSpeakerLevels(instance->_channel, 1, right, 10);
  EXPECT_FLOAT_EQ(right[1], 0.1f);
  EXPECT_FLOAT_EQ(right[0], 0.0f);
  // With the four-speaker layout the back speakers take the front's levels
  // at the rear attenuation.
  system->_usePrologic = true;
  instance->setInterleavedVolume(0.8f, 0, 0, 0, 0);
  float back[10] = {};
  Audio::kwAudioContext::getChannelSpeakerLevels(instance->_channel, 4, back, 10);
  EXPECT_FLOAT_EQ(back[0], 0.4f);
  // Without a channel everything reads 0.
  CSoundInstance* idle = make<CSoundInstance>();
  idle->getInterleavedVolume(a, b, c, d, e);
  EXPECT_EQ(a + b + c + d + e, 0.0f);
  EXPECT_FALSE(system->setSoundInstancePosition(handle(idle), {1, 2, 3}));
  idle->release();
  EXPECT_TRUE(system->setSoundInstancePosition(last, {1, 2, 3}));
  EXPECT_TRUE(instance->_positionUpdatedExternally);
  EXPECT_EQ(instance->_position.y, 2.0f);
}

}  // namespace

// ---- Group trees, streams, pitch and data a title has ----

// The layer as the program runs it: the kit's mixer blocks and stream
// windows in an "AudioVolatile" pool of the program's size (1 MiB,
// MemorySystem's _audioVolatileBudget), restarted on group files and banks
// that the tests write.
class SoundAtScale : public SoundBanks {
 protected:
  static constexpr size_t kVolatileBytes = 1024 * 1024;
  void SetUp() override {
    SoundBanks::SetUp();
    ASSERT_EQ(volatilePool.setMemory(volatileMemory, sizeof volatileMemory), 0);
    volatilePool.setName("AudioVolatile");
    ASSERT_EQ(volatilePool.activate(), 0);
    frameOfPools = Core::kwMemoryPoolFrame::create(Core::kwGetMemoryPool(Core::kwPoolIdDefault), Core::kwPoolIdBuiltinCount);
    ASSERT_NE(frameOfPools, nullptr);
    frameOfPools->bind(Core::kwPoolIdAudioVolatile, &volatilePool, "AudioVolatile");
    ASSERT_EQ(Core::kwMemoryContext::get()->pushMemoryPoolFrame(frameOfPools), 0);
    pushed = true;
    context->_useVolatileMemory = true;
  }
  void TearDown() override {
    forget();
    for (CAudioArchive* b : banks) b->release();
    banks.clear();
    system->shutdown();
    if (pushed) Core::kwMemoryContext::get()->popMemoryPoolFrame();
    Core::kwObjectRelease(frameOfPools);
    EXPECT_EQ(volatilePool._blocksAllocated, 0u);  // every block and window given back
    volatilePool.deactivate();
    volatilePool.setName(nullptr);  // its name's string goes with the Core
    SoundBanks::TearDown();
  }
  // Shuts the layer down (unloading the files it loaded) and starts it
  // again, on another channel-group file when one is given.
  void restart(const std::string& channelGroupsPath = "") {
    forget();
    system->shutdown();
    if (!channelGroupsPath.empty()) system->_channelGroupsPath.assign(channelGroupsPath.c_str());
    system->initialize();
    ASSERT_TRUE(system->isInitialized());
    kit = context->kitSystem();
    kit->setClock(&clock);
    kit->setSink(&sink);
    kit->update();
    sink.samples.clear();
  }
  // The sounds made on the last kit go with it.
  void forget() {
    last.release();
    for (CSound* s : sounds) {
      s->stopSound();
      if (s->_subSoundList != nullptr) {
        for (int i = 0; i < s->_subSoundList->getCount(); ++i) {
          if (CSubSound* sub = s->_subSoundList->getAt(i)) sub->releaseKitSound();
        }
      }
      s->release();
    }
    sounds.clear();
  }
  static void save(const std::string& path, const std::vector<Core::kwObject*>& objects) {
    Core::kwObjectDirectory* out =
        static_cast<Core::kwObjectDirectory*>(Core::kwObjectDirectory::getClassMetaSafe()->createInstance(nullptr));
    int n = 0;
    for (Core::kwObject* object : objects) {
      out->addObject(object, nullptr, numbered("object", n++).c_str());
      object->release();
    }
    ASSERT_EQ(Core::kwObjectSaver::findSaverByExtension("kwx")->write(out, path.c_str(), nullptr), 0);
    Core::kwObjectRelease(out);
  }
  CChannelGroup* group(const std::string& name, uint8_t pitch = 127, uint8_t volume = 255) {
    CChannelGroup* g = make<CChannelGroup>();
    g->_name.assign(name.c_str());
    g->_defaultPitch = pitch;
    g->_defaultVolume = volume;
    return g;
  }
  // A group file: "master" with `flat` children, and a chain of `nested`
  // groups below it; the group named `bottom` hangs at the chain's end.
  void groupFile(const std::string& path, int flat, int nested, CChannelGroup* bottom, uint8_t pitch = 127) {
    std::vector<Core::kwObject*> objects;
    CChannelGroup* master = group("master");
    objects.push_back(master);
    for (int i = 0; i < flat; ++i) {
      CChannelGroup* g = group(numbered("flat", i));
      master->_grpList->append(g);
      objects.push_back(g);
    }
    CChannelGroup* parent = master;
    for (int i = 0; i < nested; ++i) {
      CChannelGroup* g = group(numbered("nested", i), pitch);
      parent->_grpList->append(g);
      objects.push_back(g);
      parent = g;
    }
    if (bottom != nullptr) {
      parent->_grpList->append(bottom);
      objects.push_back(bottom);
    }
    save(path, objects);
  }
  // A bank of one sound per member (each with that one sample), streamed
  // or not; members map to their bytes.
  CAudioArchive* soundBank(const char* name, const std::vector<std::pair<std::string, std::vector<unsigned char>>>& members,
                           bool streamed, const std::vector<std::string>& absent = {}) {
    Core::kwArchiveBuildOptions options;
    options.compression = 0;
    Core::kwArchiveBuilder builder(options);
    for (const auto& [member, bytes] : members) {
      EXPECT_EQ(builder.addFile(member.c_str(), bytes.data(), static_cast<uint32_t>(bytes.size())), 0);
    }
    std::vector<uint8_t> out;
    EXPECT_EQ(builder.build(out), 0);
    writeRam(std::string("ram:/sounds/") + name + ".pak", std::vector<unsigned char>(out.begin(), out.end()));
    CAudioArchive* b = make<CAudioArchive>();
    b->_name.assign(name);
    b->_isStreamed = streamed;
    std::vector<std::string> names;
    for (const auto& m : members) names.push_back(m.first);
    names.insert(names.end(), absent.begin(), absent.end());
    for (const std::string& member : names) {
      CSound* s = make<CSound>();
      s->_name.assign(member.c_str());
      s->set_threeDBehavior(eS3B_2d);
      s->_volume = 1.0f;
      s->_pitchRandomnessRange = 0;
      CSubSound* sub = make<CSubSound>();
      sub->_fileName.assign((member + ".wav").c_str());
      s->_subSoundList->append(sub);
      sub->release();
      b->_soundList->append(s);
      s->release();
    }
    banks.push_back(b);
    return b;
  }
  CSound* soundOf(CAudioArchive* b, int i) { return b->_soundList->getAt(i); }
  // A looping 2D sound of one sample on path (the kit sound made looping,
  // as a bank makes the sample of a looping sound).
  CSound* loopingSound(const char* path) {
    CSound* s = sound(0);
    s->set_looping(1);
    CSubSound* sub = make<CSubSound>();
    Audio::kwSound* kitSound = nullptr;
    context->createSound(kitSound, path, 0, 0, Audio::kSoundCreateLoop, 0);
    EXPECT_NE(kitSound, nullptr);
    sub->_kwSound = kitSound;
    sub->_ref = 1;
    s->_subSoundList->append(sub);
    sub->release();
    return s;
  }
  uint64_t volatileHeld() const {
    uint64_t held = 0;
    kit->getVolatileUse(&held, nullptr);
    return held;
  }

  alignas(16) static inline uint64_t volatileMemory[kVolatileBytes / 8];
  Core::kwHeapMemoryPool volatilePool;
  Core::kwMemoryPoolFrame* frameOfPools = nullptr;
  bool pushed = false;
};

// About 30 channel groups used to silence everything (a block per group
// from "AudioVolatile"): trees of 200 flat and 32 nested groups mix the
// sample's two sounds to the bit as its two-group tree does, in the same
// memory, with nothing reported.
TEST_F(SoundAtScale, ChannelGroupTreesOfAnySizeMixAsTwoGroupsDo) {
  auto run = [&](int flat, int nested) {
    CChannelGroup* sfx = group("VolGrp_SFX", 127, 204);
    const std::string path = numbered(numbered("ram:/tree", flat).append("_").c_str(), nested).append(".kwx");
    groupFile(path, flat, nested, sfx);
    Core::kwReportCapture capture;
    restart(path);
    CSound* hum = loopingSound("ram:/level.wav");
    hum->set_threeDBehavior(eS3B_attenuation);
    hum->_min3d = 4.0f;
    hum->_max3d = 40.0f;
    hum->_channelGroupName.assign("VolGrp_SFX");
    CSound* chime = sound();
    EXPECT_NE(play(hum, {12.0f, 0.0f, 0.0f}), nullptr);
    for (int i = 0; i < 10; ++i) frame(1.0 / 30.0);
    EXPECT_NE(play(chime), nullptr);
    for (int i = 0; i < 20; ++i) frame(1.0 / 30.0);
    EXPECT_EQ(capture.count(Core::kError), 0) << flat << " " << nested;
    EXPECT_EQ(capture.count(Core::kWarning), 0) << flat << " " << nested;
    EXPECT_LE(volatileHeld(), kVolatileBytes);
    return std::make_pair(sink.samples, volatileHeld());
  };
  const auto two = run(0, 0);
  ASSERT_EQ(two.first.size(), size_t{kPlaybackRate} * ak::kSpeakerCount);
  // The hum at 0.5 × 0.8 × ((40 - 12) / 36)^2 with the chime's 0.5.
  EXPECT_NEAR(level(ak::kSpeakerFrontLeft, 0.1), 0.5 * 0.8 * std::pow(28.0 / 36.0, 2.0) + 0.5, 1e-3);
  for (const auto& [flat, nested] : {std::pair{200, 0}, std::pair{0, 32}}) {
    const auto other = run(flat, nested);
    EXPECT_TRUE(other.first == two.first) << flat << " flat, " << nested << " nested";
    EXPECT_EQ(other.second, two.second) << flat << " flat, " << nested << " nested";
  }
}

// Stream windows are clamped to their stream and budgeted with the mixer's
// blocks: eight short streams open and play beside 64 groups.
TEST_F(SoundAtScale, EightShortStreamsOpenBesideSixtyFourGroups) {
  groupFile("ram:/sixtyFour.kwx", 64, 0, nullptr);
  restart("ram:/sixtyFour.kwx");
  std::vector<std::pair<std::string, std::vector<unsigned char>>> members;
  for (int i = 0; i < 8; ++i) members.emplace_back(numbered("short", i), wavBytes(0.125f, kPlaybackRate / 2));
  CAudioArchive* b = soundBank("shorts", members, true);
  system->registerBank(b);
  ASSERT_TRUE(b->_loaded);
  Core::kwReportCapture capture;
  std::vector<CSoundInstance*> instances;
  for (int i = 0; i < 8; ++i) {
    CSound* s = soundOf(b, i);
    s->_channelGroupName.assign(numbered("flat", i * 8).c_str());
    instances.push_back(play(s));
    ASSERT_NE(instances.back(), nullptr);
    EXPECT_TRUE(instances.back()->_loading);  // open at the next update
  }
  frame(0.05);
  frame(0.05);
  for (CSoundInstance* instance : instances) {
    EXPECT_FALSE(instance->_loading);
    EXPECT_NE(instance->_channel, nullptr);
  }
  EXPECT_NEAR(level(ak::kSpeakerFrontLeft, 0.04), 8 * 0.125, 1e-4);
  EXPECT_EQ(capture.count(Core::kWarning), 0);
  EXPECT_EQ(capture.count(Core::kError), 0);
  // Each window holds its stream's 24,000 frames at most (16,384, the kit's
  // most): 64 KiB each beside the mixer's 224 KiB.
  EXPECT_EQ(volatileHeld(), 1024u * 56u * 4u + 8u * 16384u * 4u);
}

// The pitch of nested groups multiplies, but the channel's step stops at
// 16: twenty nested groups at _defaultPitch 255 under a one-frame loop run
// their 30 frames (they used to run for minutes).
TEST_F(SoundAtScale, NestedGroupsAtTheHighestPitchRunTheirFrames) {
  groupFile("ram:/pitched.kwx", 0, 20, nullptr, 255);
  restart("ram:/pitched.kwx");
  writeRam("ram:/one.wav", wavBytes(0.5f, 1));
  CSound* s = loopingSound("ram:/one.wav");
  s->_channelGroupName.assign("nested19");
  CSoundInstance* instance = play(s);
  ASSERT_NE(instance, nullptr);
  const uint64_t before = kit->getMixedFrames();
  for (int i = 0; i < 30; ++i) frame(1.0 / 30.0);
  EXPECT_EQ(kit->getMixedFrames() - before, static_cast<uint64_t>(kPlaybackRate));
  EXPECT_TRUE(system->isPlaying(last));
  EXPECT_NEAR(level(ak::kSpeakerFrontLeft, 0.5), 0.5, 1e-6);
}

// A streamed looping 3D sound carried out of range and back ten times
// opens its stream again each time and is heard from the next frame on;
// two runs from the same time give the same bytes.
TEST_F(SoundAtScale, AStreamedLoopingSoundComesBackInRangeEveryTime) {
  const uint64_t startTicks = ticks.now;
  const double startClock = clock.now;
  const float startEdc = edc;
  const float startTime = system->_time;
  auto run = [&]() {
    ticks.now = startTicks;
    clock.now = startClock;
    edc = startEdc;
    system->_time = startTime;  // the clock the interpolators start from
    restart();
    CAudioArchive* b = soundBank("loops", {{"hum", wavBytes(0.5f, kPlaybackRate)}}, true);
    system->registerBank(b);
    EXPECT_TRUE(b->_loaded);
    CSound* hum = soundOf(b, 0);
    hum->set_threeDBehavior(eS3B_attenuation);
    hum->set_looping(1);
    hum->_min3d = 100.0f;
    hum->_max3d = 200.0f;
    listenerPosition = {0.0f, 0.0f, 0.0f};
    CSoundInstance* instance = play(hum, {10.0f, 0.0f, 0.0f});
    EXPECT_NE(instance, nullptr);
    frame(0.05);
    frame(0.05);
    EXPECT_NE(instance->_channel, nullptr);
    int heard = 0;
    for (int cycle = 0; cycle < 10; ++cycle) {
      listenerPosition = {5000.0f, 0.0f, 0.0f};
      frame(0.05);
      EXPECT_EQ(instance->_channel, nullptr) << cycle;
      EXPECT_EQ(count(system->_soundInstancesOutOfRange), 1) << cycle;
      listenerPosition = {0.0f, 0.0f, 0.0f};
      frame(0.05);
      EXPECT_TRUE(instance->_loading) << cycle;  // reopened, open at the next update
      frame(0.05);
      EXPECT_NE(instance->_channel, nullptr) << cycle;
      frame(0.05);
      // Back, it fades in over the resume fade (0.2 s): 0.1 of 0.5 so far.
      if (level(ak::kSpeakerFrontLeft, 0.05) > 0.05) ++heard;
    }
    EXPECT_EQ(heard, 10);
    EXPECT_TRUE(system->isPlaying(last));
    std::vector<float> bytes = sink.samples;
    system->stopAllSounds();
    b->unload();
    return bytes;
  };
  const std::vector<float> first = run();
  const std::vector<float> second = run();
  EXPECT_GT(first.size(), size_t{kPlaybackRate});
  EXPECT_TRUE(first == second);
}

// Samples a bank cannot give each warn once, naming the bank and the sound:
// a member its archive lacks, one that does not decode, 17 channels, 0 Hz,
// over 384 kHz, no frames; a streamed one whose stream does not open warns
// at its first play only.
TEST_F(SoundAtScale, BankFailuresWarnOnceNamingTheBankAndTheSound) {
  auto withRate = [](uint32_t rate) {
    std::vector<unsigned char> bytes = wavBytes(0.25f, 480);
    for (int i = 0; i < 4; ++i) bytes[24 + i] = static_cast<unsigned char>(rate >> (8 * i));
    return bytes;
  };
  const std::string wide = aktest::scratchPath("wide.wav");
  aktest::writeRamp(wide, kPlaybackRate, 17, 480, 0.25f, 0.0f);
  const std::vector<unsigned char> seventeen = aktest::readBytes(wide);
  std::remove(wide.c_str());
  const std::vector<unsigned char> full = wavBytes(0.25f, 480);
  const std::vector<unsigned char> noFrames = wavBytes(0.25f, 0);
  const std::vector<std::pair<std::string, std::vector<unsigned char>>> members = {
      {"good", full},
      {"junk", std::vector<unsigned char>(700, 0x3C)},
      {"seventeen", seventeen},
      {"zeroHz", withRate(0)},
      {"tooFast", withRate(384001)},
      {"noFrames", noFrames},
  };
  Core::kwReportCapture capture;
  CAudioArchive* b = soundBank("faulty", members, false, {"ghost"});
  system->registerBank(b);
  ASSERT_TRUE(b->_loaded);
  for (int i = 0; i < 5; ++i) frame(0.05);
  const std::vector<Core::kwReportCapture::Report> reports = capture.reports();
  int warnings = 0;
  for (std::string sound : {"junk", "seventeen", "zeroHz", "tooFast", "noFrames", "ghost"}) {
    // The layer keeps sound names in lower case.
    std::transform(sound.begin(), sound.end(), sound.begin(), [](unsigned char c) { return std::tolower(c); });
    int named = 0;
    for (const auto& report : reports) {
      named += report.severity == Core::kWarning &&
               report.text.find("bank \"faulty\", sound \"" + sound + "\"") != std::string::npos;
    }
    EXPECT_EQ(named, 1) << sound;
    warnings += named;
  }
  EXPECT_EQ(capture.count(Core::kWarning), warnings);
  EXPECT_EQ(soundOf(b, 0)->_subSoundList->getCount(), 1);  // the good one plays
  for (int i = 1; i < 7; ++i) EXPECT_EQ(soundOf(b, i)->_subSoundList->getCount(), 0) << i;
  // Streamed: the broken stream warns at its first play, not at every one.
  CAudioArchive* streamed = soundBank("faultyStreams", {{"junk", std::vector<unsigned char>(700, 0x3C)}}, true);
  system->registerBank(streamed);
  Core::kwReportCapture streams;
  for (int i = 0; i < 3; ++i) {
    play(soundOf(streamed, 0));
    frame(0.05);
    frame(0.05);
  }
  EXPECT_EQ(streams.count(Core::kWarning), 1);
  ASSERT_EQ(streams.reports().size(), 1u);
  EXPECT_NE(streams.reports()[0].text.find("bank \"faultystreams\", sound \"junk\""), std::string::npos)
      << streams.reports()[0].text;
  EXPECT_EQ(count(system->_soundInstances), 0);
}

// A channel-group file whose lists loop (a group below itself) has each
// looping entry refused at load with a report; the groups are all freed at
// shut-down (the fixture's check of every pool).
TEST_F(SoundAtScale, LoopingGroupListsAreRefusedAtLoad) {
  CChannelGroup* master = group("master");
  CChannelGroup* a = group("a");
  CChannelGroup* b = group("b");
  CChannelGroup* alone = group("alone");
  master->_grpList->append(a);
  a->_grpList->append(b);
  b->_grpList->append(a);      // back to its parent
  b->_grpList->append(master);  // and to the root
  alone->_grpList->append(alone);
  for (Core::kwObject* o : {a, b, alone}) Core::kwObjectAddRef(o);
  save("ram:/loops.kwx", {master, a, b, alone});
  // The test's own copies hold each other too: their lists go.
  for (CChannelGroup* g : {a, b, alone}) {
    g->_grpList->removeAll();
    g->release();
  }
  Core::kwReportCapture capture;
  restart("ram:/loops.kwx");
  EXPECT_EQ(capture.count(Core::kError), 3);
  CChannelGroup* loadedB = system->getChannelGroup("b");
  CChannelGroup* loadedA = system->getChannelGroup("a");
  ASSERT_NE(loadedB, nullptr);
  ASSERT_NE(loadedA, nullptr);
  EXPECT_EQ(loadedB->_grpList->getCount(), 0);
  EXPECT_EQ(loadedA->_grpList->getCount(), 1);
  EXPECT_EQ(system->getChannelGroup("alone")->_grpList->getCount(), 0);
  EXPECT_NE(loadedB->_channelGroup, nullptr);  // the tree below master stands
  system->shutdown();
}

// A channel count or a stream buffer length of 0 (one damaged data section
// gives them) cannot start the audio context: one report, the layer stays
// off, and start-up is not tried again.
TEST_F(SoundAtScale, SettingsThatCannotStartTheContextAreReportedOnce) {
  struct Case {
    int channels;
    float bufferSeconds;
    const char* setting;
  } cases[] = {{0, 2.0f, "_channelCount"}, {128, 0.0f, "_streamBufferLength"}, {128, 0.0002f, "_streamBufferLength"}};
  for (const Case& c : cases) {
    system->shutdown();
    system->_startRefused = false;
    CSoundSystemDataConfig* data = make<CSoundSystemDataConfig>();
    data->_channelCount = c.channels;
    data->_streamBufferLength = c.bufferSeconds;
    save("ram:/Refused.kwx", {data});
    system->_globalSoundDataPath.assign("ram:/Refused.kwx");
    Core::kwReportCapture capture;
    for (int attempt = 0; attempt < 3; ++attempt) system->initialize();
    EXPECT_FALSE(system->isInitialized());
    EXPECT_TRUE(system->isStartRefused());
    ASSERT_EQ(capture.reports().size(), 1u) << c.setting;
    EXPECT_NE(capture.reports()[0].text.find(c.setting), std::string::npos) << capture.reports()[0].text;
    EXPECT_EQ(Audio::kwAudioContext::findInstance()->kitSystem(), nullptr);
    system->_globalSoundDataPath.assign("ram:/missing/GlobalSoundData.kwx");
  }
  system->_startRefused = false;
}

// A one-second fade at 30 frames a second is a ramp, not 30 steps: no two
// samples in a row differ by more than the ramp's slope allows.
TEST_F(SoundAtScale, AFadeIsSmoothAtEverySample) {
  restart();
  CSoundInstance* instance = play(sound());
  ASSERT_NE(instance, nullptr);
  frame(1.0 / 30.0);
  system->fadeSoundToVolume(last, 0.0f, 1.0f, false);
  const size_t first = sink.frames();
  for (int i = 0; i < 30; ++i) frame(1.0 / 30.0);
  float largest = 0.0f;
  for (size_t k = first + 1; k < sink.frames(); ++k) {
    largest = std::max(largest, std::fabs(sink.at(k, ak::kSpeakerFrontLeft) - sink.at(k - 1, ak::kSpeakerFrontLeft)));
  }
  // 0.5 × a thirtieth of the volume spread over a block of 1,024 frames.
  EXPECT_LT(largest, 0.5f / 30.0f / 1024.0f * 1.5f);
  EXPECT_LT(sink.at(sink.frames() - 1, ak::kSpeakerFrontLeft), 0.5f * 0.05f);
  // A stop fades out across one block instead of cutting.
  play(sound());
  frame(1.0 / 30.0);
  system->stopSoundInstance(last, false);
  const size_t stop = sink.frames();
  frame(1.0 / 30.0);
  for (size_t k = stop + 1; k < sink.frames(); ++k) {
    ASSERT_LE(std::fabs(sink.at(k, ak::kSpeakerFrontLeft) - sink.at(k - 1, ak::kSpeakerFrontLeft)), 0.5f / 1024.0f * 1.01f)
        << k - stop;
  }
  EXPECT_EQ(sink.at(sink.frames() - 1, ak::kSpeakerFrontLeft), 0.0f);
}

// In stereo (the program's WAV) a sound at the side is as loud as the same
// sound ahead: each voice's four-speaker pan folds by power.
TEST_F(SoundAtScale, InStereoASoundAtTheSideIsAsLoudAsAhead) {
  struct StereoKit : ak::Kit {
    ak::Result systemCreate(ak::System** out) override {
      const ak::Result r = ak::Kit::systemCreate(out);
      if (r == ak::kOk) (*out)->setSpeakerMode(ak::kSpeakerModeStereo);
      return r;
    }
  } stereo;
  Audio::kwAudioContext::setKit(&stereo);
  restart();
  CSound* s = sound();
  s->set_threeDBehavior(eS3B_3dMono);
  s->_min3d = 100.0f;
  s->_max3d = 800.0f;
  auto power = [&](Math::kwVec3f at) {
    play(s, at);
    frame(0.1);
    frame(0.1);
    double sum = 0.0;
    const size_t n = kPlaybackRate / 20;
    for (size_t k = sink.frames() - n; k < sink.frames(); ++k) {
      const double l = sink.at(k, ak::kSpeakerFrontLeft), r = sink.at(k, ak::kSpeakerFrontRight);
      sum += l * l + r * r;
    }
    system->stopAllSounds();
    frame(0.1);
    return sum / static_cast<double>(n);
  };
  const double ahead = power({500.0f, 0.0f, 0.0f});
  const double side = power({0.0f, 500.0f, 0.0f});
  const double behind = power({-500.0f, 0.0f, 0.0f});
  EXPECT_GT(ahead, 0.005);
  EXPECT_NEAR(10.0 * std::log10(side / ahead), 0.0, 0.05);
  EXPECT_NEAR(10.0 * std::log10(behind / ahead), 0.0, 0.05);
  forget();
  system->shutdown();
  Audio::kwAudioContext::setKit(nullptr);
}
