/*
 * Runs the sound layer's group, mute, ducking, metering and DSP code against a started audio
 * context whose time and output the tests control. A fake clock decides how many frames an update
 * mixes and a capture sink keeps the mixed samples, so results can be compared with worked-out
 * numbers. CSoundSystem is not started as a whole: tests fill its tables and lists by hand, or
 * point a path at a small file in ram: and call one loader. Two DSP classes at the top give the
 * override test real fields to move.
 */
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "audio/sound/sound_system.h"
#include "core/io/file.h"
#include "core/io/objects/object_directory.h"
#include "core/io/objects/object_saver.h"
#include "core/io/objects/object_stream_manager.h"
#include "tests/audio/audio_fixture.h"
#include "tests/platform/audiokit/kit_test_support.h"

// A DSP unit of the game's kind: two parameter fields and one that is none.
#define KW_FIELDS_TestLowpass(F)                                                                  \
  F(_cutoff, Core::kwFloatMetaField, Core::kwDefault(5000.0f), kwDspParameter<0>())               \
  F(_resonance, Core::kwFloatMetaField, Core::kwDefault(1.0f), kwDspParameter<15>())              \
  F(_label, Core::kwFloatMetaField, Core::kwDefault(7.0f))

// The parameter attribute ties a field to an index among the kit unit's parameters: _cutoff to 0
// and _resonance to 15. _label has no attribute and so has no place in the kit. The member
// initialisers repeat the defaults in the field list, and the two have to stay equal.
class TestLowpass : public CDsp {
  KW_CLASS(TestLowpass, CDsp, KW_FIELDS_TestLowpass)
 public:
  TestLowpass() = default;
  float _cutoff = 5000.0f;
  float _resonance = 1.0f;
  float _label = 7.0f;
};
KW_REGISTER_CLASS(TestLowpass, KW_FIELDS_TestLowpass)

#define KW_FIELDS_TestLowpassOverride(F) \
  F(_cutoff, Core::kwFloatMetaField) F(_resonance, Core::kwFloatMetaField)

class TestLowpassOverride : public CDspOverride {
  KW_CLASS(TestLowpassOverride, CDspOverride, KW_FIELDS_TestLowpassOverride)
 public:
  TestLowpassOverride() = default;
  float _cutoff = 0.0f;
  float _resonance = 0.0f;
};
KW_REGISTER_CLASS(TestLowpassOverride, KW_FIELDS_TestLowpassOverride)

namespace {

constexpr int kRate = 48000;

class SoundGroups : public Audio::AudioTest {
 protected:
  void SetUp() override {
    AudioTest::SetUp();
    registerSoundRuntimeClasses();
    context = Audio::kwAudioContext::getInstance();
    ASSERT_EQ(context->initialize(), 0);
    kit = context->kitSystem();
    kit->setClock(&clock);
    kit->setSink(&sink);
    kit->update();
    system = CSoundSystem::getInstance();
    ASSERT_NE(system, nullptr);
  }
  void TearDown() override {
    if (system != nullptr) {
      system->shutdown();  // unloads the group files too
      system->release();
    }
    AudioTest::TearDown();
  }
  template <class T>
  static T* make() {
    return static_cast<T*>(T::getClassMetaSafe()->createInstance(nullptr));
  }
  static void writeFile(const std::string& path, const std::string& bytes) {
    Core::kwFile out;
    ASSERT_EQ(out.open(path.c_str(), Core::kwFile::kModeWrite), 0);
    out.write(bytes.data(), bytes.size());
    out.close();
  }
  // The WAV helper writes to the host's disk, so the bytes take a detour through a scratch file
  // into ram:. The tests rely on the samples staying at the given level throughout.
  static void writeRampFile(const std::string& path, float level) {
    const std::string scratch = aktest::scratchPath("ramp.wav");
    aktest::writeRamp(scratch, kRate, 1, kRate, level, 0.0f);
    const std::vector<unsigned char> bytes = aktest::readBytes(scratch);
    std::remove(scratch.c_str());
    writeFile(path, std::string(bytes.begin(), bytes.end()));
  }
  // Puts a new group into the system's table and returns a borrowed pointer: the table holds the
  // remaining reference, so the caller must not release it. The first call gives the table its
  // capacity, as inserting needs an activated table.
  CChannelGroup* group(const char* name, uint8_t pitch = 127, uint8_t volume = 255) {
    CChannelGroup* g = make<CChannelGroup>();
    g->_name.assign(name);
    g->_defaultPitch = pitch;
    g->_defaultVolume = volume;
    if (system->_channelGroups->getCapacity() == 0) system->_channelGroups->activate(16);
    system->_channelGroups->insert(g->_name, Core::kwSmartPointer<CChannelGroup>(g),
                                   Core::kwHashTraits<Core::kwStringRef>::hash(g->_name));
    g->release();
    return g;
  }
  void mix(uint64_t frames) {
    // The clock moves before the update, which then has exactly this stretch to mix: 1024 frames
    // are 1024 / 48000 s, about 21.3 ms.
    clock.now += static_cast<double>(frames) / kRate;
    context->update();
  }

  Audio::kwAudioContext* context = nullptr;
  ak::System* kit = nullptr;
  CSoundSystem* system = nullptr;
  aktest::FakeClock clock;
  aktest::CaptureSink sink;
};

TEST_F(SoundGroups, SlotFactorsCombineWithTheDefaults) {
  // The default pitch maps to 2^((pitch - 127) / 120), so 127 is neutral, 7 gives 2^-1 = 0.5 and
  // 247 gives 2. The slots multiply that: 247 with a slot of 3 gives 6. A pitch of 0 follows the
  // same curve, about 0.48, times its slot of 0.25.
  struct Case {
    uint8_t defaultPitch;
    float slot0;
    float expected;
  } cases[] = {{127, 1.0f, 1.0f}, {7, 1.0f, 0.5f}, {247, 1.0f, 2.0f}, {247, 3.0f, 6.0f}, {0, 0.25f, 0.25f * std::pow(2.0f, -127.0f / 120.0f)}};
  for (const Case& c : cases) {
    CChannelGroup* g = make<CChannelGroup>();
    g->_defaultPitch = c.defaultPitch;
    g->_pitchArray[0] = c.slot0;
    EXPECT_NEAR(g->computePitch(), c.expected, 1e-5) << int(c.defaultPitch);
    g->release();
  }
  CChannelGroup* master = group("master");
  CChannelGroup* sfx = group("sfx", 247, 204);
  master->_grpList->append(sfx);
  // The child is attached first because this call walks the tree and makes kit groups for the
  // children it finds. The master makes no group of its own and takes the context's master group.
  master->createKitGroup(nullptr);
  master->applyVolumeAndPitchRecursive();
  ASSERT_NE(sfx->_channelGroup, nullptr);
  void* kitMaster = context->getMasterChannelGroup();
  EXPECT_EQ(master->_channelGroup, kitMaster);
  float pitch = 0.0f;
  kit->channelGroupGetPitch(static_cast<ak::ChannelGroup*>(sfx->_channelGroup), &pitch);
  EXPECT_NEAR(pitch, 2.0f, 1e-5);
  // 204 / 255 = 0.8 while the slots are still 1. The script slot of 0.5 then makes it 0.4, and the
  // master's options slot of 0.5 halves that to 0.2 for the child.
  EXPECT_NEAR(system->getChannelGroupVolume("sfx"), 0.8f, 1e-6);
  // A slot scales one group; slot 6 and above change nothing.
  system->setChannelGroupVolume("sfx", kParameterScript, 0.5f);
  EXPECT_NEAR(system->getChannelGroupVolume("sfx"), 0.4f, 1e-6);
  system->setChannelGroupVolume("sfx", 6, 0.1f);
  EXPECT_NEAR(system->getChannelGroupVolume("sfx"), 0.4f, 1e-6);
  system->setChannelGroupVolume("master", kParameterOptions, 0.5f);
  EXPECT_NEAR(system->getChannelGroupVolume("sfx"), 0.2f, 1e-6);  // times the parent's
  // Mixed output: a 0.5 tone in sfx comes out at 0.5 × 0.4 × 0.5, an octave
  // up (the kit's pitch doubles its frequency).
  writeRampFile("ram:/tone.wav", 0.5f);
  Audio::kwSound* sound = nullptr;
  ASSERT_NE(context->createSound(sound, "ram:/tone.wav", 0, 0, 0, 0), nullptr);
  ASSERT_EQ(sound->play(false), 0);
  Audio::kwAudioContext::setChannelGroup(sound->getChannel(), sfx->_channelGroup);
  mix(1024);
  EXPECT_NEAR(sink.at(500, ak::kSpeakerFrontLeft), 0.5f * 0.4f * 0.5f, 1e-6);
  // An octave up reads two file frames per mixed frame: 2048 frames at 48000 Hz are 42.67 ms,
  // which the integer division cuts to 42.
  EXPECT_EQ(Audio::kwAudioContext::getChannelPositionMs(sound->getChannel()), 2u * 1024u * 1000u / kRate);
  sound->release();
}

// A channel group name that is not found falls back to the master group, or to null and a volume
// of 0 when there is no master. The kit sound group lookup falls back to the context's master
// sound group instead, so it gives a group even before any file is loaded.
TEST_F(SoundGroups, MasterFallbacksAndGroupsOutsideTheTree) {
  EXPECT_EQ(system->getChannelGroup("anything"), nullptr);  // no master: null
  EXPECT_EQ(system->getChannelGroupVolume("anything"), 0.0f);
  EXPECT_EQ(system->getKitSoundGroup(Core::kwStringRef("none")), context->getMasterSoundGroup());
  {
    // The tree master -> music, and a group outside it, saved as a text file.
    Core::kwObjectDirectory* out =
        static_cast<Core::kwObjectDirectory*>(Core::kwObjectDirectory::getClassMetaSafe()->createInstance(nullptr));
    CChannelGroup* root = make<CChannelGroup>();
    root->_name.assign("master");
    CChannelGroup* musicGroup = make<CChannelGroup>();
    musicGroup->_name.assign("music");
    musicGroup->_defaultVolume = 51;
    root->_grpList->append(musicGroup);
    CChannelGroup* looseGroup = make<CChannelGroup>();
    looseGroup->_name.assign("loose");
    out->addObject(root, nullptr, "master");
    // music is saved as a child of the master and also as an object of its own. After loading,
    // both must be one object: the kit group is made through the tree, while the lookup goes
    // through the table.
    out->addObject(musicGroup, nullptr, "music");
    out->addObject(looseGroup, nullptr, "loose");
    root->release();
    musicGroup->release();
    looseGroup->release();
    ASSERT_EQ(Core::kwObjectSaver::findSaverByExtension("kwx")->write(out, "ram:/VolumeGroups.kwx", nullptr), 0);
    Core::kwObjectRelease(out);
  }
  system->_channelGroupsPath.assign("ram:/VolumeGroups.kwx");
  system->loadChannelGroups();
  CChannelGroup* master = system->getChannelGroup("master");
  ASSERT_NE(master, nullptr);
  EXPECT_EQ(master->_channelGroup, context->getMasterChannelGroup());
  CChannelGroup* loose = system->getChannelGroup("loose");
  ASSERT_NE(loose, nullptr);
  EXPECT_EQ(loose->_channelGroup, nullptr);  // not reachable from master
  EXPECT_EQ(system->getChannelGroup("missing"), master);
  EXPECT_EQ(system->getChannelGroup("MASTER"), master);  // not found (case-sensitive): master anyway
  CChannelGroup* music = system->getChannelGroup("music");
  ASSERT_NE(music, master);
  ASSERT_NE(music->_channelGroup, nullptr);
  EXPECT_NEAR(system->getChannelGroupVolume("music"), 0.2f, 1e-6);

  // One behaviour is written as a number and the other by its enum name, and the second group
  // leaves out _maxPlaybacks to test the default of 0.
  writeFile("ram:/SoundGroups.kwx",
            "<kwx>\n"
            "<object refname=\"a\" type=\"CSoundGroup\" root=\"true\"><var name=\"_name\" value=\"steps\"/>"
            "<var name=\"_behaviour\" value=\"3\"/><var name=\"_maxPlaybacks\" value=\"2\"/></object>\n"
            "<object refname=\"b\" type=\"CSoundGroup\" root=\"true\"><var name=\"_name\" value=\"zero\"/>"
            "<var name=\"_behaviour\" value=\"eSGPB_StealLowest\"/></object>\n"
            "</kwx>\n");
  system->_soundGroupsPath.assign("ram:/SoundGroups.kwx");
  system->loadSoundGroups();
  void* steps = system->getKitSoundGroup(Core::kwStringRef("steps"));
  void* zero = system->getKitSoundGroup(Core::kwStringRef("zero"));
  ASSERT_NE(steps, nullptr);
  ASSERT_NE(zero, nullptr);
  EXPECT_NE(steps, context->getMasterSoundGroup());
  int behaviour = -1, limit = -5;
  kit->soundGroupGetMaxAudibleBehavior(static_cast<ak::SoundGroup*>(steps), &behaviour);
  kit->soundGroupGetMaxAudible(static_cast<ak::SoundGroup*>(steps), &limit);
  EXPECT_EQ(behaviour, ak::kSoundGroupMute);  // 3 behaves as mute
  EXPECT_EQ(limit, 2);
  kit->soundGroupGetMaxAudibleBehavior(static_cast<ak::SoundGroup*>(zero), &behaviour);
  kit->soundGroupGetMaxAudible(static_cast<ak::SoundGroup*>(zero), &limit);
  EXPECT_EQ(behaviour, ak::kSoundGroupStealLowest);
  EXPECT_EQ(limit, 0);  // a limit left at 0 is a limit of 0
  system->_channelGroups->clear();
  system->_soundGroups->clear();
  Core::kwObjectStreamManager::getInstance()->unloadByPath("ram:/VolumeGroups.kwx");
  Core::kwObjectStreamManager::getInstance()->unloadByPath("ram:/SoundGroups.kwx");
}

// The flag on a sound is overwritten by whichever bank or group was updated last; the sources are
// not combined. That is why unmuting music unmutes its sound while the bank is still muted, and
// why steps later unmutes it although music is muted.
TEST_F(SoundGroups, MuteAndSoloReachTheSoundsThroughBanksAndGroups) {
  CAudioArchive* bank = make<CAudioArchive>();
  bank->_name.assign("bank");
  CSound* a = make<CSound>();
  a->_channelGroupName.assign("music");
  a->_soundGroupName.assign("steps");
  CSound* b = make<CSound>();
  b->_channelGroupName.assign("sfx");
  bank->_soundList->append(a);
  bank->_soundList->append(b);
  a->release();
  b->release();
  system->_defaultAudioArchives->activate(8);
  // The archive table is keyed by names without regard to case, so the hash has to be the
  // case-insensitive one; with another hash a lookup could miss the entry.
  system->_defaultAudioArchives->insert(bank->_name, bank, Core::kwHashTraitsStringRefCaseInsensitive::hash(bank->_name));
  CChannelGroup* music = group("music");
  CSoundGroup* steps = make<CSoundGroup>();
  steps->_name.assign("steps");

  bank->_mute = true;
  system->updateMuteSolo(bank);
  EXPECT_EQ(a->get_mute(), 1u);
  EXPECT_EQ(b->get_mute(), 1u);
  // Unmuting the channel group sets the sounds' flag from the group again.
  music->_mute = false;
  system->updateMuteSolo(music);
  EXPECT_EQ(a->get_mute(), 0u);
  EXPECT_EQ(b->get_mute(), 1u);  // sfx sound: untouched
  music->_mute = true;
  system->updateMuteSolo(music);
  EXPECT_EQ(a->get_mute(), 1u);
  steps->_mute = false;
  steps->_solo = true;
  system->updateMuteSolo(steps);
  EXPECT_EQ(a->get_mute(), 0u);
  EXPECT_EQ(a->get_solo(), 1u);
  EXPECT_TRUE(system->_soloEnabled);
  a->set_solo(0);
  // Null names no bank or group to copy flags from; what remains is working out _soloEnabled
  // again, which falls to false now that the solo flag has been cleared by hand.
  system->updateMuteSolo(nullptr);
  EXPECT_FALSE(system->_soloEnabled);
  // The change hooks run the same update when a tool edits the flags.
  Core::kwMetaField* bankMute = CAudioArchive::getClassMetaSafe()->getMetaFieldByName("_mute");
  ASSERT_NE(bankMute->getInvFunction(), nullptr);
  bank->_mute = false;
  bankMute->getInvFunction()(bank);
  EXPECT_EQ(b->get_mute(), 0u);
  Core::kwMetaField* soundSolo = CSound::getClassMetaSafe()->getMetaFieldByName("_solo");
  ASSERT_NE(soundSolo->getInvFunction(), nullptr);
  b->set_solo(1);
  soundSolo->getInvFunction()(b);
  EXPECT_TRUE(system->_soloEnabled);
  for (const char* name : {"_defaultVolume", "_defaultPitch", "_mute", "_solo"}) {
    EXPECT_NE(CChannelGroup::getClassMetaSafe()->getMetaFieldByName(name)->getInvFunction(), nullptr) << name;
  }
  EXPECT_NE(CDsp::getClassMetaSafe()->getMetaFieldByName("_bypass")->getInvFunction(), nullptr);
  EXPECT_NE(CDspOverride::getClassMetaSafe()->getMetaFieldByName("_dsp")->getInvFunction(), nullptr);
  steps->release();
  system->_defaultAudioArchives->clear();
  bank->release();
}

TEST_F(SoundGroups, DuckingCombinesAndSmooths) {
  writeRampFile("ram:/duck.wav", 0.5f);
  Audio::kwSound* sound = nullptr;
  ASSERT_NE(context->createSound(sound, "ram:/duck.wav", 0, 0, 0, 0), nullptr);
  ASSERT_EQ(sound->play(false), 0);
  Audio::kwChannelHandle channel = sound->getChannel();
  // Three parallel lists with one entry per ducking group: the current volume, the volume aimed at
  // and the last change. A volume of 1 is unducked.
  system->_duckedVolumes->append(1.0f);
  system->_targetDuckingVolumes->append(1.0f);
  system->_duckedVolumesPreviousChange->append(0.0f);

  // A sound in group 2 lowers the groups below it, 0 and 1, by 0.5 and leaves its own group at 1.
  // The target list grows from one entry to 3 to make room for group 2.
  system->accumulateDucking(channel, 2, 0.5f, 1.0f, 1.0f, false, false);
  ASSERT_EQ(system->_targetDuckingVolumes->getCount(), 3);
  EXPECT_NEAR((*system->_targetDuckingVolumes)[0], 0.5f, 1e-6);
  EXPECT_NEAR((*system->_targetDuckingVolumes)[1], 0.5f, 1e-6);
  EXPECT_EQ((*system->_targetDuckingVolumes)[2], 1.0f);
  system->accumulateDucking(channel, 2, 0.5f, 1.0f, 1.0f, false, false);
  // Two reductions combine as the root of the sum of their squares: sqrt(0.25 + 0.25) = 0.707,
  // leaving 0.293. Adding them would have left 0.
  EXPECT_NEAR((*system->_targetDuckingVolumes)[0], 1.0f - std::sqrt(0.5f), 1e-6);
  // Group 0 and no channel duck nothing; inverted uses the level directly.
  system->accumulateDucking(channel, 0, 1.0f, 1.0f, 1.0f, false, false);
  system->accumulateDucking(nullptr, 2, 1.0f, 1.0f, 1.0f, false, false);
  EXPECT_NEAR((*system->_targetDuckingVolumes)[0], 1.0f - std::sqrt(0.5f), 1e-6);

  // Smoothing from 1 towards a steady 0.5: -0.2, then -0.1998, then -0.0667.
  CSound* duck = make<CSound>();
  duck->_duckingGroup = 1;
  duck->_duckingAmount = 0.5f;
  duck->set_useDuckingGainDirectly(1);
  CSubSound* sample = make<CSubSound>();
  CSoundInstance* instance = make<CSoundInstance>();
  instance->_sound.assignObject(duck);
  instance->_subSound.assignObject(sample);
  instance->_channel = channel;
  instance->_initialVolume = 2.0f;  // base volume 0.5 × 1 × 2 = 1 = the channel's volume
  CSound* quiet = make<CSound>();  // group 0: never ducks, follows group 0
  CSoundInstance* listener = make<CSoundInstance>();
  listener->_sound.assignObject(quiet);
  listener->_channel = channel;
  system->_soundInstances->append(instance);
  system->_soundInstances->append(listener);
  system->_duckedVolumes->setCount(1);
  system->_targetDuckingVolumes->setCount(1);
  system->_duckedVolumesPreviousChange->setCount(1);
  (*system->_duckedVolumes)[0] = 1.0f;
  (*system->_duckedVolumesPreviousChange)[0] = 0.0f;
  // The configuration closes 0.666 of the gap per update and limits how fast the change may grow
  // to 0.2. The gap of -0.5 asks for -0.333 and gets -0.2; from 0.8 the gap of -0.3 gives -0.1998;
  // from 0.6002 the gap of -0.1002 gives -0.0667.
  const float steps[] = {-0.2f, -0.1998f, -0.0667f};
  float previous = 1.0f;
  for (float step : steps) {
    system->updateDucking();
    const float now = (*system->_duckedVolumes)[0];
    EXPECT_NEAR(now - previous, step, 1e-4);
    EXPECT_NEAR(listener->_duckingVolume, now, 1e-6);
    previous = now;
  }
  EXPECT_GT(previous, 0.5f);
  // A base volume of 0 gives an infinite ratio: no ducking at all.
  instance->_initialVolume = 0.0f;
  for (int i = 0; i < 40; ++i) system->updateDucking();
  EXPECT_NEAR((*system->_duckedVolumes)[0], 1.0f, 1e-3);
  // A sound whose channel group is not found (no master either) ducks with
  // a group factor of 1.
  EXPECT_EQ(system->getChannelGroup(duck->_channelGroupName), nullptr);
  instance->_initialVolume = 2.0f;
  system->updateDucking();
  EXPECT_LT((*system->_duckedVolumes)[0], 1.0f);
  // The instances borrowed the channel from the playing sound, so they let go of it before they
  // are released, and the sound itself goes last.
  system->_soundInstances->removeAll();
  instance->_channel = nullptr;
  listener->_channel = nullptr;
  instance->release();
  listener->release();
  duck->release();
  quiet->release();
  sample->release();
  sound->release();
}

TEST_F(SoundGroups, TheOutputMeterReadsAKnownSignal) {
  system->createOutputMeter();
  ASSERT_NE(system->_dsp, nullptr);
  writeRampFile("ram:/meter.wav", 0.5f);
  Audio::kwSound* sound = nullptr;
  ASSERT_NE(context->createSound(sound, "ram:/meter.wav", 0, 0, 0, 0), nullptr);
  ASSERT_EQ(sound->play(false), 0);
  mix(2048);
  // 0.5 on the two front speakers: 10 × sqrt(2 × 0.25) per frame.
  EXPECT_NEAR(system->_dspCallbackOutput.load(), 10.0f * std::sqrt(0.5f), 1e-4);
  EXPECT_FLOAT_EQ(sink.at(100, ak::kSpeakerFrontLeft), 0.5f);  // passed through
  // Unequal channel counts or an empty buffer leave the value alone.
  float in[4] = {1, 1, 1, 1}, out[4] = {};
  // The measuring function writes its result through plugindata. The 3 is a marker that must
  // survive the calls that measure nothing.
  std::atomic<float> value{3.0f};
  ak::DspState state;
  state.plugindata = &value;
  CSoundSystem::measureOutputLevel(&state, in, out, 2, 2, 1);
  CSoundSystem::measureOutputLevel(&state, in, out, 0, 2, 2);
  CSoundSystem::measureOutputLevel(&state, nullptr, out, 2, 2, 2);
  EXPECT_EQ(value.load(), 3.0f);
  // The four squares add up to 4, and 4 / 2 frames = 2: the mean is taken per frame and not per
  // sample.
  CSoundSystem::measureOutputLevel(&state, in, out, 2, 2, 2);
  EXPECT_NEAR(value.load(), 10.0f * std::sqrt(2.0f), 1e-5);
  // Blocks of several shapes read exactly what the plain sum of every
  // square in order gives, and pass through unchanged: a stereo mix in
  // eight speakers (six silent, some samples zero or negative zero), all
  // eight speakers sounding, and counts of samples that are not a multiple
  // of four; a NaN sample reads NaN.
  struct Shape {
    unsigned frames;
    int channels;
    int sounding;  // leading channels of each frame that carry sound
  };
  for (const Shape shape : {Shape{300, 8, 2}, Shape{257, 8, 8}, Shape{7, 1, 1}, Shape{5, 3, 3}, Shape{9, 8, 1}}) {
    std::vector<float> block(size_t(shape.frames) * size_t(shape.channels), 0.0f);
    for (size_t f = 0; f < shape.frames; ++f) {
      for (int c = 0; c < shape.sounding; ++c) {
        float& v = block[f * size_t(shape.channels) + size_t(c)];
        if (c == 0) v = f % 7 == 0 ? 0.0f : std::sin(0.37f * float(f)) * 0.8f;
        else if (c == 1) v = f % 11 == 0 ? -0.0f : 1e-20f * float(f) - 0.3f;
        else v = (f + size_t(c)) % 3 == 0 ? 1e3f : 1e-4f * float(c);  // of mixed sizes
      }
    }
    // The plain sum runs in double precision and in sample order. The comparison below is exact,
    // so code that adds in float or in another order may fail through rounding alone, which the
    // mix of 1e3 and 1e-4 samples provokes.
    double sum = 0.0;
    for (float v : block) sum += static_cast<double>(v) * v;
    std::vector<float> through(block.size(), 9.0f);
    CSoundSystem::measureOutputLevel(&state, block.data(), through.data(), shape.frames, shape.channels, shape.channels);
    EXPECT_EQ(value.load(), static_cast<float>(10.0 * std::sqrt(sum / shape.frames)))
        << shape.frames << " frames of " << shape.channels;
    // Compares bytes because -0.0 == 0.0 would hide a lost sign.
    EXPECT_EQ(0, std::memcmp(through.data(), block.data(), sizeof(float) * block.size()));
    block[block.size() / 2] = std::nanf("");
    CSoundSystem::measureOutputLevel(&state, block.data(), through.data(), shape.frames, shape.channels, shape.channels);
    EXPECT_TRUE(std::isnan(value.load())) << shape.frames << " frames of " << shape.channels;
  }
  sound->release();
}

TEST_F(SoundGroups, DspUnitsTakeTheirFieldsAndOverridesMoveThem) {
  CChannelGroup* master = group("master");
  TestLowpass* unit = make<TestLowpass>();
  unit->_type = Audio::kLowpass;
  unit->_cutoff = 1000.0f;
  master->_dspList->append(unit);
  unit->release();
  EXPECT_EQ(CDsp::parameterIndex(TestLowpass::getClassMetaSafe()->getMetaFieldByName("_label")), -1);
  EXPECT_EQ(CDsp::parameterIndex(TestLowpass::getClassMetaSafe()->getMetaFieldByName("_resonance")), 15);
  // Creating the kit group also creates the kit unit and hands it the field values by their
  // indices. It leaves the overrides marked dirty, a mark that applyDspOverrides() clears below.
  master->createKitGroup(nullptr);
  ASSERT_NE(unit->_dsp, nullptr);
  EXPECT_EQ(Audio::kwAudioContext::getDspParameter(unit->_dsp, 0), 1000.0f);
  EXPECT_EQ(Audio::kwAudioContext::getDspParameter(unit->_dsp, 15), 1.0f);
  EXPECT_TRUE(system->_dspOverridesDirty);
  unit->_bypass = true;
  unit->apply();
  bool bypass = false;
  kit->dspGetBypass(static_cast<ak::Dsp*>(unit->_dsp), &bypass);
  EXPECT_TRUE(bypass);

  // Two sets on the stack override the unit: the later one wins, with its fade.
  auto overrideSet = [&](float cutoff, float fade) {
    CDspOverrideSet* set = make<CDspOverrideSet>();
    set->_fadeTime = fade;
    TestLowpassOverride* o = make<TestLowpassOverride>();
    o->_dsp.assignObject(unit);
    o->_cutoff = cutoff;
    o->_resonance = 1.0f;
    set->append(o);
    o->release();
    system->_dspOverrideSetStack->append(set);
    set->release();
    return o;
  };
  overrideSet(2000.0f, 4.0f);
  TestLowpassOverride* b = overrideSet(3000.0f, 1.0f);
  float fade = 9.0f;
  EXPECT_EQ(system->findDspOverride(unit, fade), b);
  EXPECT_EQ(fade, 1.0f);
  system->applyDspOverrides();
  EXPECT_FALSE(system->_dspOverridesDirty);
  ASSERT_NE(system->_interpolator, nullptr);
  ASSERT_EQ(system->_interpolator->_interpolators->getCount(), 1);
  // Half of the 1 second fade takes the cutoff from 1000 to 2000. Had the earlier set won, 0.5 s
  // of its 4 s fade would have reached 1125.
  system->_interpolator->advance(0.5f);
  EXPECT_NEAR(Audio::kwAudioContext::getDspParameter(unit->_dsp, 0), 2000.0f, 1e-3);  // halfway to 3000
  system->_interpolator->advance(0.5f);
  EXPECT_EQ(system->_interpolator->_interpolators->getCount(), 0);
  EXPECT_NEAR(Audio::kwAudioContext::getDspParameter(unit->_dsp, 0), 3000.0f, 1e-3);
  // Re-targeting a unit already at its target completes at once.
  system->applyDspOverrides();
  // An interpolator is created even so, but with no distance to cover its duration is 0, and the
  // next advance() removes it even for a step of 0.
  ASSERT_EQ(system->_interpolator->_interpolators->getCount(), 1);
  EXPECT_EQ(system->_interpolator->_interpolators->getAt(0)->_duration, 0.0f);
  system->_interpolator->advance(0.0f);
  EXPECT_EQ(system->_interpolator->_interpolators->getCount(), 0);
  // Without any override the unit goes back to its own fields.
  system->_dspOverrideSetStack->removeAll();
  fade = 5.0f;
  EXPECT_EQ(system->findDspOverride(unit, fade), nullptr);
  EXPECT_EQ(fade, 5.0f);
  Audio::kwAudioContext::releaseDsp(unit->_dsp);
  unit->_dsp = nullptr;
}

TEST_F(SoundGroups, TheRandomDrawsStartAtTheirKnownValues) {
  EXPECT_EQ(system->_rng._seed, 1u);
  EXPECT_EQ(system->randomFloat(), 0.0f);
  Utils::kwRandomState fresh;
  // The 92 is a pinned value and not simply the new seed modulo 101, as 16807 % 101 is 41.
  EXPECT_EQ(kwSoundRandomIntModulo(fresh, 101), 92u);
  EXPECT_EQ(fresh._seed, 16807u);
  // A modulus of 1 leaves 0 as the sole result, so no draw is spent and later draws keep their
  // order.
  EXPECT_EQ(kwSoundRandomIntModulo(fresh, 1), 0u);
  EXPECT_EQ(fresh._seed, 16807u);  // not advanced
  Utils::kwRandomState f;
  kwSoundRandomFloat(f);
  // The second draw is built from the seed 16807: its low 23 bits become the mantissa of a float
  // in [1, 2), and subtracting 1 gives 16807 / 8388608, about 0.0020. The first draw returned the
  // 0 that comes from the starting state.
  EXPECT_EQ(kwSoundRandomFloat(f), std::bit_cast<float>((16807u & 0x7FFFFFu) | 0x3F800000u) - 1.0f);
}

}  // namespace
