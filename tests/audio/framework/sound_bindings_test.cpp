/*
 * Calls the script natives of the sound classes by name, the way a script call reaches them, and
 * checks both the answer and the C++ object behind it. The fixture registers the classes, then
 * makes one sound and one instance; its helpers put that object in the first argument slot, where
 * a native expects its this. The first test pins names and order, and the rest cover narrowing,
 * bit fields, copies, null arguments and objects of the wrong class. Answers are judged by their
 * type word as well as their value.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/framework/sound_bindings.h"
#include "audio/framework/sound_system.h"
#include "audio/sound/sound_system.h"
#include "script/values/dotnet_pools.h"
#include "script/values/script_values.h"
#include "tests/audio/audio_fixture.h"
#include "tests/framework/bindings/native_call.h"

// The script natives of CSound, CSoundInstance and SoundSystem: their
// registration order, the property table's storage rules, and the null and
// wrong-class arguments.

namespace {

class SoundBindings : public Audio::AudioTest {
 protected:
  void SetUp() override {
    AudioTest::SetUp();
    // Registration comes first, since make below reaches each class through its meta object.
    registerSoundRuntimeClasses();
    registerFrameworkSoundClasses();
    sound = make<CSound>();
    instance = make<CSoundInstance>();
    // Fatal, so no test body runs with a missing object.
    ASSERT_NE(sound, nullptr);
    ASSERT_NE(instance, nullptr);
  }
  void TearDown() override {
    // Both objects go before the base fixture tears down the audio layer they were made in.
    Core::kwObjectRelease(sound);
    Core::kwObjectRelease(instance);
    AudioTest::TearDown();
  }
  template <class T>
  static T* make() {
    // The meta object creates exactly a T, which makes the downcast valid. The caller owns the
    // result and has to release it.
    return static_cast<T*>(T::getClassMetaSafe()->createInstance(nullptr));
  }
  // The natives of a sound and an instance are registered on separate binding classes, while the
  // objects passed to them are CSound and CSoundInstance. SoundSystem carries its natives itself.
  static Core::kwMetaObject* soundMeta() { return CSoundBindings::getClassMetaSafe(); }
  static Core::kwMetaObject* instanceMeta() { return CSoundInstanceBindings::getClassMetaSafe(); }
  static Core::kwMetaObject* systemMeta() { return SoundSystem::getClassMetaSafe(); }
  NativeAnswer onSound(const char* name, std::vector<DotNet::DotNetData> more = {}) {
    // Slot 0 is the this of the native; the arguments a test gives move up behind it.
    more.insert(more.begin(), objectSlot(sound));
    return callNative(soundMeta(), name, std::move(more));
  }
  NativeAnswer onInstance(const char* name, std::vector<DotNet::DotNetData> more = {}) {
    more.insert(more.begin(), objectSlot(instance));
    return callNative(instanceMeta(), name, std::move(more));
  }
  CSound* sound = nullptr;
  CSoundInstance* instance = nullptr;
};

// Takes the list by value, so the suffix goes onto a copy and the caller's names stay as written.
std::vector<std::string> withInternal(std::vector<std::string> names) {
  for (std::string& n : names) n += "_Internal";
  return names;
}
// get and set of each property, getter first.
void addProperty(std::vector<std::string>& names, const std::string& property, bool get, bool set) {
  if (get) names.push_back("get_" + property);
  if (set) names.push_back("set_" + property);
}

TEST_F(SoundBindings, TheNativesAreRegisteredInTheOrderOfTheTables) {
  std::vector<std::string> sounds{"initializeWrapped", "unloadSoundWrapped", "playSoundWrapped", "stopSoundWrapped"};
  // One row stands for up to two natives: {"Name", 1, 1} becomes get_Name and set_Name, {"Volume",
  // 1, 0} only get_Volume, and {"SpeakerVolumes", 0, 1} only set_SpeakerVolumes.
  struct P {
    const char* name;
    bool get, set;
  };
  for (const P& p : {P{"Name", 1, 1}, {"SubSoundList", 1, 1}, {"CurrentlyPlayingSounds", 1, 0}, {"Priority", 1, 1},
                     {"Pitch", 1, 1}, {"PitchRandomnessRange", 1, 1}, {"MaxPlaybacks", 1, 1}, {"PlayPercentage", 1, 1},
                     {"DuckingGroup", 1, 1}, {"Volume", 1, 0}, {"VolumeRandomnessRange", 1, 0},
                     {"SpeakerVolumes", 0, 1}, {"NumSubSoundsToLoad", 1, 0}, {"Max3d", 1, 1}, {"Min3d", 1, 1},
                     {"FadeIn", 1, 0}, {"FadeOut", 1, 0}, {"Delay", 1, 0}, {"DuckingAmount", 1, 0},
                     {"ChannelGroupName", 1, 1}, {"SoundGroupName", 1, 1}, {"ConeInsideAngle", 1, 1},
                     {"ConeOutsideAngle", 1, 1}, {"ConeOutsideLevel", 1, 1}, {"EdcSynced", 1, 1},
                     {"Initialized", 1, 1}, {"ShouldLoad", 1, 1}, {"IsStreamed", 1, 1}, {"ThreeDBehavior", 1, 1},
                     {"Streaming", 1, 1}, {"Looping", 1, 1}, {"DuckingInverted", 1, 1},
                     {"UseDuckingGainDirectly", 1, 1}, {"PauseType", 1, 0}, {"PlayFeature", 1, 1},
                     {"PlayBehavior", 1, 1}, {"Mute", 1, 1}, {"Solo", 1, 1}, {"PlayingAdditionalSounds", 1, 1}}) {
    addProperty(sounds, p.name, p.get, p.set);
  }
  // Vectors compare element by element, so a native registered in another place fails even when
  // the set of names is right.
  EXPECT_EQ(nativeNames(soundMeta()), withInternal(sounds));

  std::vector<std::string> instances{"tryPlayWrapped", "stopSoundWrapped", "setPausedWrapped", "updatePausedWrapped",
                                     "updateVolumeWrapped", "getBaseVolumeWrapped", "setInterleavedVolumeWrapped",
                                     "getInterleavedVolumeWrapped", "getPitchWrapped", "setPitchWrapped",
                                     "setPositionWrapped", "getProgressWrapped", "getAdditionalSoundsPlayingWrapped",
                                     "userReleaseWrapped", "get_Entity", "set_Entity", "set_Sound", "set_SubSound",
                                     "set_NextSound"};
  for (const P& p : {P{"RawPcmVolume", 1, 0}, {"FirstTryPlayTime", 1, 1}, {"SoundBufferStartTime", 1, 1},
                     {"SoundBufferDuration", 1, 1}, {"StartEdcTime", 1, 1}, {"DistanceToFocus", 1, 1},
                     {"Position", 1, 1}, {"Forward", 1, 1}, {"Loading", 1, 1}, {"Paused", 1, 0},
                     {"PositionUpdatedExternally", 1, 1}, {"FirstUnpauseFadeIn", 1, 1}, {"Length", 1, 0},
                     {"IsDelayed", 1, 1}, {"InitialVolume", 1, 1}, {"FadeVolume", 1, 1}, {"DuckingVolume", 1, 1},
                     {"Attenuation3dVolume", 1, 1}, {"AdditionalSoundInstances", 1, 0}}) {
    addProperty(instances, p.name, p.get, p.set);
  }
  // 19 names written out plus 34 from the property rows. The count guards the expected list itself
  // against a lost row before it is compared.
  EXPECT_EQ(instances.size(), 53u);
  EXPECT_EQ(nativeNames(instanceMeta()), withInternal(instances));

  std::vector<std::string> system{"setMapStarting", "stopSoundBySubSound", "stopAllSounds", "setPauseState",
                                  "getMostSignificantPauseState", "setChannelGroupVolume", "getChannelGroupVolume",
                                  "isOtherAudioPlaying", "setDuckOtherAudio", "setMixWithOtherAudio",
                                  "restoreAudioSession", "getSoundWrapped", "getSoundWrapped1"};
  // The first overload has no number and the rest run from 1 to 11, giving playSoundWrapped,
  // playSoundWrapped1 and so on up to playSoundWrapped11.
  for (int i = 0; i < 12; ++i) system.push_back("playSoundWrapped" + (i == 0 ? std::string() : std::to_string(i)));
  for (const char* n : {"playCollisionImpactSoundWrapped", "playCombatImpactSoundWrapped",
                        "playMaterialDeathSoundWrapped", "isPlayingWrapped", "stopSoundWrapped", "stopSoundWrapped1",
                        "stopSoundByEntityWrapped", "fadeSoundToVolumeWrapped", "fadeSoundToVolumeWrapped1",
                        "fadeSoundToVolumeWrapped2", "fadeSoundToVolumeWrapped3", "get_ListenerPosition",
                        "set_ListenerPosition"}) {
    system.push_back(n);
  }
  // 13 names, 12 overloads of playSoundWrapped and 13 more.
  EXPECT_EQ(system.size(), 38u);
  EXPECT_EQ(nativeNames(systemMeta()), withInternal(system));
}

TEST_F(SoundBindings, ThePropertiesKeepTheirStorageRules) {
  // The priority keeps only its low eight bits: 300 - 256 = 44. Nothing is clamped or refused, so
  // an out-of-range value wraps silently.
  onSound("set_Priority_Internal", {intSlot(300)});
  EXPECT_EQ(sound->_priority, 44);
  NativeAnswer priority = onSound("get_Priority_Internal");
  // The narrow field is still answered as an int.
  EXPECT_EQ(priority.typeWord(), kIntWord);
  EXPECT_EQ(priority.result.getInt(), 44);

  sound->_soundFlags = 0xFFFFFFE7u;  // every bit but 3-4
  // 5 is binary 101, and its low two bits are 01. Shifted to bits 3-4 that adds 0x08, which turns
  // 0xE7 into 0xEF.
  onSound("set_ThreeDBehavior_Internal", {intSlot(5)});
  EXPECT_EQ(sound->_soundFlags, 0xFFFFFFEFu);  // 1 in bits 3-4, the rest untouched
  EXPECT_EQ(onSound("get_ThreeDBehavior_Internal").result.getInt(), 1);
  // PauseType can be read but has no setter native, so the lookup by name finds nothing.
  EXPECT_EQ(findNativeFunction(soundMeta(), "set_PauseType_Internal"), nullptr);

  sound->_soundFlags = 0;
  onSound("set_Mute_Internal", {boolSlot(true)});
  EXPECT_EQ(sound->get_mute(), 1u);
  EXPECT_EQ(onSound("get_Mute_Internal").typeWord(), kBoolWord);
  onSound("set_Solo_Internal", {intSlot(7)});  // non-zero is true
  EXPECT_EQ(sound->get_solo(), 1u);
  // Mute is bit 15 and solo bit 16. Comparing the whole word shows that storing 7 set a single bit
  // and did not spill into its neighbours.
  EXPECT_EQ(sound->_soundFlags, (1u << 15) | (1u << 16));

  onSound("set_Name_Internal", {textSlot("bell")});
  EXPECT_STREQ(sound->_name.c_str(), "bell");
  EXPECT_STREQ(onSound("get_Name_Internal").result.getString(), "bell");

  sound->_fadeOut = 0.25f;
  NativeAnswer fade = onSound("get_FadeOut_Internal");
  // The field is a plain float, but the getter wraps it in a Duration object. The check is fatal
  // because the next line reads through the cast.
  ASSERT_NE(dynamic_cast<Duration*>(fade.object()), nullptr);
  EXPECT_EQ(static_cast<Duration*>(fade.object())->_storage, 0.25f);

  EXPECT_TRUE(onSound("unloadSoundWrapped_Internal").result.getBool());  // no sub-sounds
}

TEST_F(SoundBindings, InstancePropertiesAnswerCopiesAndTakeNullAsZero) {
  instance->_position = {1.0f, 2.0f, 3.0f};
  NativeAnswer a = onInstance("get_Position_Internal");
  NativeAnswer b = onInstance("get_Position_Internal");
  ASSERT_NE(dynamic_cast<Vector3Const*>(a.object()), nullptr);
  // Two reads give two objects, so a script that keeps one does not share it with the next reader.
  EXPECT_NE(a.object(), b.object());
  instance->_position = {9.0f, 9.0f, 9.0f};
  // The first answer still holds the old position after the field has changed, which proves a copy
  // and not a view.
  EXPECT_EQ(static_cast<Vector3Const*>(a.object())->_storage, (Math::kwVec3f{1.0f, 2.0f, 3.0f}));

  // A missing vector, time or duration reads as zero.
  onInstance("set_Position_Internal", {objectSlot(nullptr)});
  EXPECT_EQ(instance->_position, (Math::kwVec3f{0.0f, 0.0f, 0.0f}));
  // Set to a non-zero value first; otherwise a setter that did nothing would pass as well.
  instance->_firstTryPlayTime = 5.0f;
  onInstance("set_FirstTryPlayTime_Internal", {objectSlot(nullptr)});
  EXPECT_EQ(instance->_firstTryPlayTime, 0.0f);

  // set_Entity with null detaches; an object of another class reads as null.
  CSound* other = make<CSound>();
  // Assigned directly, past the native and its class check, just to have something attached that
  // the setter must detach.
  instance->_entity.assignObject(other);
  onInstance("set_Entity_Internal", {objectSlot(nullptr)});
  EXPECT_EQ(instance->_entity.getObject(), nullptr);
  // Attached again so that the next call has something to clear; without this the check after it
  // would prove nothing.
  instance->_entity.assignObject(other);
  // A wrong class is not ignored: the old entity is dropped, the same as with null.
  onInstance("set_Entity_Internal", {objectSlot(other)});  // not an Entity
  EXPECT_EQ(instance->_entity.getObject(), nullptr);
  expectNeutral(onInstance("get_Entity_Internal"), "get_Entity");
  // Released last, when the instance no longer points to it.
  other->release();
}

TEST_F(SoundBindings, GetInterleavedVolumeWritesAllFiveReferences) {
  // The references below hold the addresses of these elements, so they sit in a fixed array that
  // cannot move while slots grows.
  DotNet::DotNetData values[5];
  std::vector<DotNet::DotNetData> slots;
  for (int i = 0; i < 5; ++i) {
    values[i].setFloat(0.5f + static_cast<float>(i));
    DotNet::DotNetData ref;
    // Each slot carries an address typed as a simple 32-bit float, the form in which a
    // by-reference float argument arrives.
    ref.setReference(&values[i], DotNet::DotNetType(nullptr, DotNet::kElementTypeR4 | DotNet::kIsSimple));
    slots.push_back(ref);
  }
  onInstance("getInterleavedVolumeWrapped_Internal", slots);
  // Starts from the same five numbers as the slots. The direct call then works out the expected
  // result, so a value the method leaves alone compares equal too.
  float expected[5] = {0.5f, 1.5f, 2.5f, 3.5f, 4.5f};
  instance->getInterleavedVolume(expected[0], expected[1], expected[2], expected[3], expected[4]);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(values[i].getFloat(), expected[i]) << i;
}

TEST_F(SoundBindings, WrongOrMissingThisGivesTheEmptyResult) {
  // The names cover different result types, among them an int, a text, an object and a bool, since
  // each has its own empty answer.
  for (const char* name : {"get_Priority_Internal", "get_Name_Internal", "get_FadeIn_Internal", "get_Looping_Internal",
                           "playSoundWrapped_Internal"}) {
    expectNeutral(callNative(soundMeta(), name, {objectSlot(instance)}), name);  // an instance is no sound
    expectNeutral(callNative(soundMeta(), name, {objectSlot(nullptr)}), name);
  }
  for (const char* name : {"get_Position_Internal", "getPitchWrapped_Internal", "get_Paused_Internal"}) {
    // The check works in both directions: a sound is no instance either.
    expectNeutral(callNative(instanceMeta(), name, {objectSlot(sound)}), name);
  }
  callNative(soundMeta(), "set_Priority_Internal", {objectSlot(instance), intSlot(3)});
  // 100 is the priority the sound was created with, so the setter called with a wrong this changed
  // nothing.
  EXPECT_EQ(sound->_priority, 100);
  expectNeutral(callNative(systemMeta(), "get_ListenerPosition_Internal", {objectSlot(nullptr)}), "listener");
}

TEST_F(SoundBindings, TheSoundSystemNativesForwardWithTheirDefaults) {
  SoundSystem* system = SoundSystem::getInstance();
  // The listener accessors: a read-only copy, and a set that applies to
  // the next update.
  callNative(systemMeta(), "set_ListenerPosition_Internal", {objectSlot(system), objectSlot(nullptr)});
  // A null position is accepted and still marks the position as set.
  EXPECT_TRUE(system->_listenerPositionSet);
  DotNetPools* pools = Core::kwTSingleton<DotNetPools>::getInstance();
  ASSERT_NE(pools, nullptr);
  // The vector comes from the script pools, and the test releases it once the system has copied
  // its value.
  Vector3* at = pools->allocateVector3();
  at->_storage = {4.0f, 5.0f, 6.0f};
  callNative(systemMeta(), "set_ListenerPosition_Internal", {objectSlot(system), objectSlot(at)});
  EXPECT_EQ(system->_listenerPosition, (Math::kwVec3f{4.0f, 5.0f, 6.0f}));
  NativeAnswer copy = callNative(systemMeta(), "get_ListenerPosition_Internal", {objectSlot(system)});
  auto* read = dynamic_cast<Vector3Const*>(copy.object());
  ASSERT_NE(read, nullptr);
  // Overwrites the answer to show that a script cannot move the listener by changing what it read.
  read->_storage = {0.0f, 0.0f, 0.0f};
  EXPECT_EQ(system->_listenerPosition, (Math::kwVec3f{4.0f, 5.0f, 6.0f}));
  at->release();

  // Stops answer true whatever played; a sound the layer cannot play gives
  // null; lookups take the sound name first.
  for (const char* name : {"stopSoundWrapped_Internal", "stopSoundWrapped1_Internal"}) {
    // Only the type and the true result matter here: nothing is playing, and the stop still
    // succeeds.
    NativeAnswer stopped = callNative(systemMeta(), name, {objectSlot(instance), boolSlot(false)});
    EXPECT_EQ(stopped.typeWord(), kBoolWord);
    EXPECT_TRUE(stopped.result.getBool()) << name;
  }
  // The sound was only created, never initialised, so there is nothing to play.
  expectNeutral(callNative(systemMeta(), "playSoundWrapped_Internal", {objectSlot(sound)}), "not loaded");
  expectNeutral(callNative(systemMeta(), "playSoundWrapped3_Internal",
                           {objectSlot(sound), objectSlot(nullptr), objectSlot(nullptr), floatSlot(1.0f)}),
                "null entity and position");
  expectNeutral(callNative(systemMeta(), "getSoundWrapped_Internal", {textSlot("bell"), textSlot("bank")}), "lookup");
  expectNeutral(callNative(systemMeta(), "playSoundWrapped8_Internal", {textSlot("bell"), textSlot("bank")}), "play");
  NativeAnswer pause = callNative(systemMeta(), "getMostSignificantPauseState_Internal", {});
  // Only the type is checked, as the value depends on the pause states set at the time.
  EXPECT_EQ(pause.typeWord(), kIntWord);
  // A null group name still gets an answer of type float rather than an empty one.
  NativeAnswer volume = callNative(systemMeta(), "getChannelGroupVolume_Internal", {objectSlot(nullptr)});
  EXPECT_EQ(volume.typeWord(), kFloatWord);
}

}  // namespace
