/*
 * Creates sound data and runtime objects through their class metadata, checks the defaults they
 * start with, and sends them through files to see which fields survive. In a round trip make()
 * creates the objects, roundTrip() saves them in a directory object, loads the file into a second
 * directory and returns it, and the test compares the loaded copies. Persistent fields must come
 * back as set and transient ones as their defaults. Created objects and loaded directories carry
 * references that the test itself releases.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "audio/sound/sound_data.h"
#include "audio/sound/sound_system.h"
#include "core/io/file.h"
#include "core/io/objects/object_directory.h"
#include "core/io/objects/object_saver.h"
#include "tests/audio/audio_fixture.h"

namespace {

class SoundData : public Audio::AudioTest {
 protected:
  void SetUp() override {
    AudioTest::SetUp();
    registerSoundRuntimeClasses();
  }
  // Returns a new object with its creation reference, which the caller has to release or hand on.
  // A class that allows no instances of its own, such as CDsp, gives null.
  template <class T>
  static T* make() {
    return static_cast<T*>(T::getClassMetaSafe()->createInstance(nullptr));
  }
  static Core::kwObjectDirectory* newDirectory() {
    return static_cast<Core::kwObjectDirectory*>(Core::kwObjectDirectory::getClassMetaSafe()->createInstance(nullptr));
  }
  static void writeText(const std::string& path, const std::string& text) {
    Core::kwFile out;
    ASSERT_EQ(out.open(path.c_str(), Core::kwFile::kModeWrite), 0);
    out.write(text.data(), text.size());
    out.close();
  }
  // Saves the objects and loads them back (the loaded directory, counted).
  Core::kwObjectDirectory* roundTrip(const char* extension, const std::vector<Core::kwObject*>& objects) {
    // Objects are named o0, o1 and so on in the order given, and the tests find them again by that
    // index. This directory is released before the load, so what comes back is built from the
    // file. The checks are EXPECT because a fatal gtest assertion needs a function returning void.
    Core::kwObjectDirectory* out = newDirectory();
    int i = 0;
    for (Core::kwObject* o : objects) {
      char name[16];
      std::snprintf(name, sizeof name, "o%d", i++);
      out->addObject(o, nullptr, name);
    }
    const std::string file = std::string("ram:/sound_data.") + extension;
    Core::kwObjectSaver* saver = Core::kwObjectSaver::findSaverByExtension(extension);
    EXPECT_NE(saver, nullptr);
    EXPECT_EQ(saver->write(out, file.c_str(), nullptr), 0);
    Core::kwObjectRelease(out);
    Core::kwObjectDirectory* in = newDirectory();
    // A blocking load, so the directory is complete when it is returned. The caller releases it,
    // and the loaded objects with it.
    EXPECT_EQ(in->load(file.c_str(), Core::kBlocking, nullptr), 0);
    return in;
  }
};

// These values matter beyond new objects: a file that leaves a field out leaves the default
// standing.
TEST_F(SoundData, RegisteredDefaults) {
  CSound* sound = make<CSound>();
  ASSERT_NE(sound, nullptr);
  EXPECT_STREQ(sound->_name.c_str(), "NOT_SET");
  EXPECT_STREQ(sound->_channelGroupName.c_str(), "master");
  EXPECT_EQ(sound->_priority, 100);
  EXPECT_EQ(sound->_pitch, 127);
  EXPECT_EQ(sound->_maxPlaybacks, 2);
  EXPECT_EQ(sound->_volume, 0.5f);
  EXPECT_EQ(sound->_max3d, 800.0f);
  EXPECT_EQ(sound->_fadeOut, 0.5f);
  EXPECT_NE(sound->_subSoundList, nullptr);
  EXPECT_NE(sound->_currentlyPlayingSounds, nullptr);
  EXPECT_NE(sound->_orderToPlayList, nullptr);
  EXPECT_EQ(sound->get_shouldLoad(), 1u);
  EXPECT_EQ(sound->get_threeDBehavior(), unsigned{eS3B_3dMono});
  EXPECT_EQ(sound->get_playFeature(), unsigned{ePF_SHUFFLE});
  EXPECT_EQ(sound->get_playBehavior(), unsigned{ePB_OLDEST});
  EXPECT_EQ(sound->get_pauseType(), unsigned{eSPT_InGame});
  // The bit fields read through the metadata too.
  auto* bits = dynamic_cast<Core::kwBitFieldMetaField*>(CSound::getClassMetaSafe()->getMetaFieldByName("_playFeature"));
  ASSERT_NE(bits, nullptr);
  EXPECT_EQ(bits->getValue(sound), int{ePF_SHUFFLE});
  // The pause type keeps two bits: 4 does not fit.
  sound->set_pauseType(eSPT_AllPaused);
  EXPECT_EQ(sound->get_pauseType(), 0u);
  sound->set_pauseType(eSPT_PauseMenu);
  EXPECT_EQ(sound->get_pauseType(), 3u);
  EXPECT_EQ(sound->get_playFeature(), unsigned{ePF_SHUFFLE});  // neighbours untouched
  sound->release();

  CChannelGroup* group = make<CChannelGroup>();
  EXPECT_EQ(group->_defaultVolume, 255);
  EXPECT_EQ(group->_defaultPitch, 127);
  // The slots are factors multiplied onto the group default, so 1 is the neutral value. A default
  // volume of 255 and a default pitch of 127 likewise stand for a factor of 1.
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(group->_volumeArray[i], 1.0f);
    EXPECT_EQ(group->_pitchArray[i], 1.0f);
  }
  EXPECT_NE(group->_grpList, nullptr);
  EXPECT_NE(group->_dspList, nullptr);
  group->release();
  CSoundGroup* sg = make<CSoundGroup>();
  EXPECT_EQ(sg->_behaviour, eSGPB_Mute);
  EXPECT_EQ(sg->_fade, 0.75f);
  EXPECT_EQ(sg->_priority, 64);
  // This 0 is a real limit of 0 playbacks, not a mark for unlimited.
  EXPECT_EQ(sg->_maxPlaybacks, 0u);
  sg->release();
  CAudioArchive* bank = make<CAudioArchive>();
  EXPECT_STREQ(bank->_name.c_str(), "NOT_SET");
  EXPECT_TRUE(bank->_isLowMemoryBank);
  EXPECT_EQ(bank->_protectionCategory, kContextNone);
  EXPECT_NE(bank->_soundList, nullptr);
  bank->release();
  CDspOverrideSet* set = make<CDspOverrideSet>();
  EXPECT_EQ(set->_fadeTime, 2.0f);
  set->release();
  CSoundCollisionData* collisions = make<CSoundCollisionData>();
  EXPECT_EQ(collisions->_maxCollisionDistance, 1500.0f);
  EXPECT_EQ(collisions->_debounceTime, 0.1f);
  collisions->release();
  EXPECT_EQ(CDsp::getClassMetaSafe()->createInstance(nullptr), nullptr);  // only through subclasses
  EXPECT_EQ(Core::kwFindMetaEnum("ESoundPauseType")->getCount(), 5);
}

TEST_F(SoundData, SubSoundPropertiesReadZero) {
  CSubSound* sub = make<CSubSound>();
  Core::kwMetaObject* meta = CSubSound::getClassMetaSafe();
  for (const char* name : {"_looping", "_sampleRate", "_format", "_quality", "_channelCount"}) {
    Core::kwMetaField* field = meta->getMetaFieldByName(name);
    ASSERT_NE(field, nullptr) << name;
    // 77 is neither the expected 0 nor the 90 being set, so a getter that writes nothing and a
    // setter that stores something would both show up.
    int32_t value = 77;
    const int32_t ninety = 90;
    field->setValue(sub, &ninety);  // does nothing
    field->getValue(sub, &value);
    // For _looping the comparison covers just the lowest byte of the buffer; the other properties
    // are compared as whole integers.
    EXPECT_EQ(std::strcmp(name, "_looping") == 0 ? (value & 0xFF) : value, 0) << name;
  }
  EXPECT_EQ(sub->_volume, 1.0f);
  sub->release();
}

// The text names two fields and no flags. Loading writes what the file contains onto a newly made
// object, so the bit fields must still hold what they were created with.
TEST_F(SoundData, ASoundReadWithoutItsFlagsKeepsTheBitDefaults) {
  writeText("ram:/sound.kwx",
            "<kwx>\n"
            "\t<object refname=\"boom\" type=\"CSound\" root=\"true\">\n"
            "\t\t<var name=\"_name\" value=\"Boom\"/>\n"
            "\t\t<var name=\"_volume\" value=\"0.75\"/>\n"
            "\t</object>\n"
            "</kwx>\n");
  Core::kwObjectDirectory* in = newDirectory();
  ASSERT_EQ(in->load("ram:/sound.kwx", Core::kBlocking, nullptr), 0);
  ASSERT_EQ(in->getObjectCount(), 1);
  auto* sound = dynamic_cast<CSound*>(in->getObject(0));
  ASSERT_NE(sound, nullptr);
  EXPECT_STREQ(sound->_name.c_str(), "Boom");
  EXPECT_EQ(sound->_volume, 0.75f);
  EXPECT_EQ(sound->get_shouldLoad(), 1u);
  EXPECT_EQ(sound->get_threeDBehavior(), unsigned{eS3B_3dMono});
  EXPECT_EQ(sound->get_playFeature(), unsigned{ePF_SHUFFLE});
  EXPECT_EQ(sound->get_playBehavior(), unsigned{ePB_OLDEST});
  EXPECT_EQ(sound->get_pauseType(), unsigned{eSPT_InGame});
  Core::kwObjectRelease(in);
}

// Builds a bank with a nested sound, sub-sound and speaker volumes, and a master group with a
// child, then saves them with three flat objects in both formats. Transient fields are first given
// values other than their defaults; otherwise a field that was wrongly saved could not be told
// from one that was rightly reset.
TEST_F(SoundData, EveryClassRoundTripsThroughTextAndBinaryFiles) {
  for (const char* extension : {"kwx", "kwb"}) {
    // One capture per format, so that an error reported while saving or loading is blamed on the
    // right extension at the end of the pass.
    Core::kwReportCapture capture;
    CAudioArchive* bank = make<CAudioArchive>();
    bank->_name.assign("Weapons");
    bank->_isStreamed = true;
    bank->_protectionCategory = kContextMap;
    bank->_loaded = true;  // transient
    CSound* sound = make<CSound>();
    sound->_name.assign("shot");
    sound->_duckingGroup = 2;
    sound->_duckingAmount = 0.5f;
    sound->set_looping(1);
    sound->set_playBehavior(ePB_QUIETEST);
    sound->set_initialized(1);  // transient bit, travels inside _soundFlags
    sound->_channelGroupName.assign("sfx");
    CSubSound* sub = make<CSubSound>();
    sub->_fileName.assign("shot_01");
    sub->_volume = 0.25f;
    sub->_ref = 3;  // transient
    sound->_subSoundList->append(sub);
    sub->release();
    CSpeakerVolumes* speakers = make<CSpeakerVolumes>();
    speakers->_centerVolume = 0.5f;
    sound->_speakerVolumes = speakers;  // takes the creation reference
    bank->_soundList->append(sound);
    sound->release();
    CSoundGroup* sg = make<CSoundGroup>();
    sg->_name.assign("footsteps");
    sg->_maxPlaybacks = 3;
    sg->_behaviour = eSGPB_StealLowest;
    CChannelGroup* master = make<CChannelGroup>();
    master->_name.assign("master");
    CChannelGroup* child = make<CChannelGroup>();
    child->_name.assign("sfx");
    child->_defaultPitch = 247;
    child->_volumeArray[2] = 0.5f;  // transient
    master->_grpList->append(child);
    child->release();
    CDspOverrideSet* set = make<CDspOverrideSet>();
    set->_fadeTime = 0.5f;
    CSoundCollisionData* collisions = make<CSoundCollisionData>();
    collisions->_debounceVelocity = 30.0f;
    // The order here fixes the indices 0 to 4 used below. The sound, the sub-sound and the child
    // group travel inside their owners and add nothing to the object count, which stays at 5.
    Core::kwObjectDirectory* in = roundTrip(extension, {bank, sg, master, set, collisions});
    bank->release();
    sg->release();
    master->release();
    set->release();
    collisions->release();
    ASSERT_EQ(in->getObjectCount(), 5) << extension;
    auto* b = dynamic_cast<CAudioArchive*>(in->getObject(0));
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b->_name.c_str(), "Weapons");
    EXPECT_TRUE(b->_isStreamed);
    EXPECT_EQ(b->_protectionCategory, kContextMap);
    EXPECT_FALSE(b->_loaded);
    ASSERT_EQ(b->_soundList->getCount(), 1);
    CSound* s = b->_soundList->getAt(0);
    EXPECT_STREQ(s->_name.c_str(), "shot");
    EXPECT_EQ(s->_duckingGroup, 2);
    EXPECT_EQ(s->_duckingAmount, 0.5f);
    EXPECT_EQ(s->get_looping(), 1u);
    EXPECT_EQ(s->get_playBehavior(), unsigned{ePB_QUIETEST});
    EXPECT_EQ(s->get_playFeature(), unsigned{ePF_SHUFFLE});
    // The flags are saved as one field, yet this bit has to be cleared on the way while its
    // neighbours for looping and play behaviour keep their saved values.
    EXPECT_EQ(s->get_initialized(), 0u);  // transient
    EXPECT_EQ(s->get_shouldLoad(), 1u);
    EXPECT_STREQ(s->_channelGroupName.c_str(), "sfx");
    ASSERT_NE(s->_speakerVolumes, nullptr);
    EXPECT_EQ(s->_speakerVolumes->_centerVolume, 0.5f);
    ASSERT_EQ(s->_subSoundList->getCount(), 1);
    EXPECT_STREQ(s->_subSoundList->getAt(0)->_fileName.c_str(), "shot_01");
    EXPECT_EQ(s->_subSoundList->getAt(0)->_volume, 0.25f);
    EXPECT_EQ(s->_subSoundList->getAt(0)->_ref, 0);
    auto* g = dynamic_cast<CSoundGroup*>(in->getObject(1));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->_maxPlaybacks, 3u);
    EXPECT_EQ(g->_behaviour, eSGPB_StealLowest);
    auto* m = dynamic_cast<CChannelGroup*>(in->getObject(2));
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->_grpList->getCount(), 1);
    EXPECT_EQ(m->_grpList->getAt(0)->_defaultPitch, 247);
    // The 0.5 put in this slot is not kept; the loaded group starts from the neutral 1 again,
    // while _defaultPitch beside it returns as saved.
    EXPECT_EQ(m->_grpList->getAt(0)->_volumeArray[2], 1.0f);
    auto* o = dynamic_cast<CDspOverrideSet*>(in->getObject(3));
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->_fadeTime, 0.5f);
    auto* c = dynamic_cast<CSoundCollisionData*>(in->getObject(4));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->_debounceVelocity, 30.0f);
    Core::kwObjectRelease(in);
    for (const auto& r : capture.reports()) {
      // Smaller severities are graver, so this fails on errors and worse and lets milder reports
      // pass.
      if (r.severity <= Core::kError) ADD_FAILURE() << extension << ": " << r.text;
    }
  }
}

// The first half reads the defaults of a CSoundSystem that has loaded no data file; the second
// half sends the runtime classes through both formats.
TEST_F(SoundData, RuntimeClassesKeepTheirDefaultsAndRoundTrip) {
  CSoundSystem* system = CSoundSystem::getInstance();
  ASSERT_NE(system, nullptr);
  EXPECT_TRUE(system->_soundEnabled);
  EXPECT_EQ(system->_pauseState, 1u);
  EXPECT_EQ(system->_materialCount, 64);
  EXPECT_STREQ(system->_soundGroupsPath.c_str(), "sounds:/SoundGroups.kwx");
  EXPECT_STREQ(system->_mirabelBankPath.c_str(), "sounds:/banks/%s.kwx");
  EXPECT_NE(system->_entityPositionCallback, nullptr);
  EXPECT_NE(system->_cameraParametersCallback, nullptr);
  EXPECT_NE(system->_soundInstances, nullptr);
  EXPECT_NE(system->_channelGroups, nullptr);
  EXPECT_NE(system->_duckedVolumes, nullptr);
  ASSERT_NE(system->_dataConfig, nullptr);  // a missing data file leaves these defaults
  EXPECT_EQ(system->_dataConfig->_duckingMaxRateOfChange, 0.2f);
  EXPECT_EQ(system->_dataConfig->_duckingIdealAsymptoticApproach, 0.666f);
  EXPECT_EQ(system->_dataConfig->_channelCount, 128);
  EXPECT_EQ(system->_dataConfig->_minEdcSyncPitch, 0.97f);
  // A seed of 1 together with a cached float of 1 makes the first random float 0, so the draws
  // start the same way in each run.
  EXPECT_EQ(system->_rng._seed, 1u);
  EXPECT_EQ(system->_rng._cachedFloat, 1.0f);
  EXPECT_NE(CSoundSystem::getClassMetaSafe()->getMetaFieldByName("_debugPrintRange"), nullptr);
  // A static member appears in the metadata as a field kind of its own, which getMeta() tells
  // apart from the fields of an instance.
  EXPECT_EQ(CSoundSystem::getClassMetaSafe()->getMetaFieldByName("_isLowMemoryPlatform")->getMeta(),
            Core::kwStaticMetaField::getClassMetaSafe());
  system->release();

  for (const char* extension : {"kwx", "kwb"}) {
    Core::kwReportCapture capture;
    CSoundSystemDataConfig* config = make<CSoundSystemDataConfig>();
    config->_duckingMaxChange = 0.3f;
    config->_soundInstanceCount = 40;
    CSoundInstance* instance = make<CSoundInstance>();
    instance->_initialVolume = 0.25f;
    instance->_fadeVolume = 0.5f;  // persistent
    instance->_rawPcmVolume = 3.0f;  // transient
    instance->_forward = Math::kwVec3f{0.0f, 1.0f, 0.0f};  // transient: back to (1, 0, 0)
    CChannelGroupVolumeInterpolator* fade = make<CChannelGroupVolumeInterpolator>();
    // A new interpolator holds the count rather than a parameter, so a loaded
    // kParameterMagicMoment proves that the field was saved.
    EXPECT_EQ(fade->_parameterType, kParameterCount);
    fade->_parameterType = kParameterMagicMoment;
    fade->_volume = 0.75f;
    fade->_startDuration = 2.0f;
    CSoundVolumeInterpolator* volume = make<CSoundVolumeInterpolator>();
    volume->_stopOnComplete = true;
    CDspInterpolator* dsp = make<CDspInterpolator>();
    // Of this array only index 15 is written, so a load that restored just the first values would
    // fail.
    dsp->_startValues[15] = 4.0f;
    Core::kwObjectDirectory* in = roundTrip(extension, {config, instance, fade, volume, dsp});
    for (Core::kwObject* o : std::initializer_list<Core::kwObject*>{config, instance, fade, volume, dsp}) o->release();
    ASSERT_EQ(in->getObjectCount(), 5) << extension;
    auto* c = dynamic_cast<CSoundSystemDataConfig*>(in->getObject(0));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->_duckingMaxChange, 0.3f);
    EXPECT_EQ(c->_soundInstanceCount, 40);
    EXPECT_EQ(c->_soundSpread, 70.0f);
    auto* i = dynamic_cast<CSoundInstance*>(in->getObject(1));
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->_initialVolume, 0.25f);
    EXPECT_EQ(i->_fadeVolume, 0.5f);
    EXPECT_EQ(i->_rawPcmVolume, 0.0f);
    EXPECT_EQ(i->_forward.x, 1.0f);
    EXPECT_EQ(i->_firstTryPlayTime, -1.0f);
    EXPECT_NE(i->_additionalSoundInstances, nullptr);
    auto* f = dynamic_cast<CChannelGroupVolumeInterpolator*>(in->getObject(2));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->_parameterType, kParameterMagicMoment);
    EXPECT_EQ(f->_volume, 0.75f);
    EXPECT_EQ(f->_startDuration, 2.0f);
    auto* v = dynamic_cast<CSoundVolumeInterpolator*>(in->getObject(3));
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->_stopOnComplete);
    auto* d = dynamic_cast<CDspInterpolator*>(in->getObject(4));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->_startValues[15], 4.0f);
    Core::kwObjectRelease(in);
    for (const auto& r : capture.reports()) {
      if (r.severity <= Core::kError) ADD_FAILURE() << extension << ": " << r.text;
    }
  }
}

}  // namespace
