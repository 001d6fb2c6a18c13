/*
 * Plays real sounds through a VfxSound primitive and watches the sound system to see what started,
 * moved or faded. The fixture starts the sound system on a clock that the test moves, then builds
 * one primitive with its data and bolt by hand. Most tests go through the same steps: fill in the
 * data's sounds, activate, start instances, then call the static update over the list that holds
 * the primitive. The last test leaves the hand-made primitive alone and lets the level's manager
 * run the data inside an effect. Three clocks stay separate: the manager's step, the layer's ticks
 * and the kit's clock.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "audio/context/audio_context.h"
#include "audio/sound/sound_data.h"
#include "audio/sound/sound_runtime.h"
#include "audio/sound/sound_system.h"
#include "core/io/file.h"
#include "core/object/handles/object_handle_manager.h"
#include "core/runtime/platform/system_time.h"
#include "effects/framework/vfx_sound.h"
#include "effects/framework/vfx_system.h"
#include "effects/vfx/vfx_manager.h"
#include "effects/vfx/vfx_spawn_data.h"
#include "effects/vfx/vfx_type_registry.h"
#include "tests/framework/level/game_tree_fixture.h"
#include "tests/platform/audiokit/kit_test_support.h"

// The sound primitive on the sound layer (the software kit mixing into its
// null sink): what it plays, keeps, moves and stops where its bolt is.

namespace {

// The layer's tick clock, moved by the test.
class Ticks final : public Core::kwTickSource {
 public:
  uint64_t readTicks() override { return now; }
  // At a million ticks a second, the 100000 ticks that frames() adds come to a tenth of a second.
  uint64_t getTicksPerSecond() override { return 1000000; }
  uint64_t now = 100000000;  // 100 s
};

class VfxSoundTest : public GameTreeTest {
 protected:
  void SetUp() override {
    // The test's clock is installed before the game tree is built, so that time does not start on
    // another source and then jump.
    Core::kwSystemTime::initialize(&ticks);
    GameTreeTest::SetUp();
    GameSystem::_trace = nullptr;
    level = game->createLevel("hub");
    ASSERT_NE(level->_vfxWorld, nullptr);
    manager = level->_vfxWorld->getManager();
    ASSERT_NE(manager, nullptr);
    info = manager->_primitiveInfoTable->findPrimitive(VfxSoundData::getClassMetaSafe());
    ASSERT_NE(info, nullptr) << "registered with every manager";
    manager->_timeInfo->_delta = 0.1f;

    Audio::kwRegisterAudioClasses();
    registerSoundRuntimeClasses();
    system = CSoundSystem::getInstance();
    ASSERT_NE(system, nullptr);
    // Nothing here writes these four files, so the system has to start without its data. The
    // assertion on isInitialized below shows that it does.
    system->_globalSoundDataPath.assign("ram:/missing/GlobalSoundData.kwx");
    system->_channelGroupsPath.assign("ram:/missing/VolumeGroups.kwx");
    system->_soundGroupsPath.assign("ram:/missing/SoundGroups.kwx");
    system->_collisionDataPath.assign("ram:/missing/CollisionTables.kwx");
    system->_cameraParametersCallback = reinterpret_cast<void*>(&camera);
    // The listener is static because the camera callback is a plain function, so it keeps its
    // value from test to test. It is set back to the origin before the system can ask for it.
    listener = {0.0f, 0.0f, 0.0f};
    system->initialize();
    ASSERT_TRUE(system->isInitialized());
    context = Audio::kwAudioContext::findInstance();
    ASSERT_NE(context, nullptr);
    // The kit's clock stands still: no channel plays out by itself.
    clock.now = 100.0;
    context->kitSystem()->setClock(&clock);
    const std::string scratch = aktest::scratchPath("vfx_sound.wav");
    ASSERT_TRUE(aktest::writeRamp(scratch, 48000, 1, 48000, 0.5f, 0.0f));
    // The wave is written by a helper to an ordinary file, read back and copied to the ram: path
    // that the sounds open. The scratch file can be removed as soon as its bytes are in memory.
    const std::vector<unsigned char> bytes = aktest::readBytes(scratch);
    std::remove(scratch.c_str());
    Core::kwFile out;
    ASSERT_EQ(out.open("ram:/vfx_sound.wav", Core::kwFile::kModeWrite), 0);
    out.write(bytes.data(), bytes.size());
    out.close();
    frame(0.0f);

    data = VfxSoundData::instantiateFromPool(nullptr);
    bolt = Vfx::kwVfxBolt::instantiateFromPool(nullptr);
    primitive = VfxSound::instantiateFromPool(nullptr);
    // The static update works on a range of a primitive list and not on a single primitive, so the
    // one primitive gets a list of its own.
    list = Vfx::kwVfxPrimitiveList::instantiateFromPool(nullptr);
    list->append(primitive);
  }
  void TearDown() override {
    // A primitive that still has its source was left active by the test. It is deactivated while
    // the manager, the data and the sound system still exist, since deactivation can start a
    // release sound or a fade.
    if (primitive != nullptr && primitive->_source != nullptr) primitive->deactivate(manager, info);
    Core::kwObjectRelease(list);
    Core::kwObjectRelease(primitive);
    Core::kwObjectRelease(bolt);
    Core::kwObjectRelease(data);
    // The handles let go of the sounds before the sounds themselves are released.
    handles.clear();
    for (CSound* s : sounds) {
      s->stopSound();
      // Kit sounds come from the audio context, so the sub-sounds give them up before the system
      // shuts down and the context is released.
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
    // The context is looked up again instead of using the stored pointer, so nothing is released
    // if it is already gone.
    if (Audio::kwAudioContext* c = Audio::kwAudioContext::findInstance()) c->release();
    GameTreeTest::TearDown();
  }
  static void camera(Math::kwVec3f* position, Math::kwVec3f* focus, Math::kwVec3f* front, Math::kwVec3f* right,
                     Math::kwVec3f* up) {
    *position = listener;
    *focus = listener;
    *front = Math::kwVec3f{1.0f, 0.0f, 0.0f};
    *right = Math::kwVec3f{0.0f, 1.0f, 0.0f};
    *up = Math::kwVec3f{0.0f, 0.0f, 1.0f};
  }
  // A sound of one sub-sound on the scratch file, heard within `range`
  // (3D) or everywhere (2D), played as often as asked.
  CSound* sound(const char* name, bool threeD, bool looping = false, float range = 100.0f) {
    auto* s = static_cast<CSound*>(CSound::getClassMetaSafe()->createInstance(nullptr));
    s->_name.assign(name);
    s->set_threeDBehavior(threeD ? eS3B_3dMono : eS3B_2d);
    s->set_looping(looping ? 1 : 0);
    s->_max3d = range;
    // The near distance is a tenth of the range: 10 for the usual range of 100.
    s->_min3d = range / 10.0f;
    // Room for repeated plays: the one-shot test keeps three of the same sound going at once.
    s->_maxPlaybacks = 50;
    s->_volume = 1.0f;
    s->_pitchRandomnessRange = 0;
    auto* sub = static_cast<CSubSound*>(CSubSound::getClassMetaSafe()->createInstance(nullptr));
    Audio::kwSound* kitSound = nullptr;
    context->createSound(kitSound, "ram:/vfx_sound.wav", 0, 0, 0, 0);
    sub->_kwSound = kitSound;
    sub->_ref = 1;
    s->_subSoundList->append(sub);
    // The list keeps the sub-sound, so the reference from its creation is dropped here.
    sub->release();
    sounds.push_back(s);
    return s;
  }
  // The reference points into a vector and holds only until the next call, which may move the
  // elements. Callers copy it into the data at once.
  Core::kwHandle& handle(CSound* s) {
    handles.emplace_back();
    handles.back().assignObject(s);
    return handles.back();
  }
  static int playing(const CSound* s) {
    return s->_currentlyPlayingSounds != nullptr ? s->_currentlyPlayingSounds->getCount() : 0;
  }
  // Writes the matrix directly, with the place in row 3 and no rotation.
  void placeBolt(const Math::kwVec3f& at) {
    bolt->_matrix.makeIdentity();
    bolt->_matrix.m[3][0] = at.x;
    bolt->_matrix.m[3][1] = at.y;
    bolt->_matrix.m[3][2] = at.z;
  }
  void activate() {
    ASSERT_EQ(primitive->activate(manager, info, data), 0);
    // The bolt is handed over after activation. Without one, starting an instance plays nothing.
    primitive->setBolts(bolt, nullptr);
  }
  // The record can be thrown away, because the tests read the sound handles from the primitive and
  // not from the instance.
  void newInstance() {
    VfxSoundInstance record;
    primitive->initInstance(manager, 0.0f, &record, 0.0f);
  }
  void update() { VfxSound::update(manager, nullptr, list, 0, 0, list->getCount()); }
  // Frames of a tenth of a second on the layer's clock.
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      // Ten of these steps make one second, which is enough for the fades in these tests to end.
      ticks.now += 100000;
      system->update(0.0f);
    }
  }
  // Runs one update without moving the clock. The argument is not used.
  void frame(float) { system->update(0.0f); }
  // A stop with a fade adds one interpolator, so this number tells a fading stop from no stop at
  // all.
  int fades() const { return system->_interpolator->_interpolators->getCount(); }
  CSoundInstance* instanceOf(const Core::kwHandle& h) const { return static_cast<CSoundInstance*>(h.getObject()); }

  inline static Math::kwVec3f listener{};
  Level* level = nullptr;
  Vfx::kwVfxManager* manager = nullptr;
  Vfx::kwVfxPrimitiveInfo* info = nullptr;
  CSoundSystem* system = nullptr;
  Audio::kwAudioContext* context = nullptr;
  VfxSoundData* data = nullptr;
  Vfx::kwVfxBolt* bolt = nullptr;
  VfxSound* primitive = nullptr;
  Vfx::kwVfxPrimitiveList* list = nullptr;
  std::vector<CSound*> sounds;
  std::vector<Core::kwHandle> handles;
  inline static Ticks ticks;
  aktest::FakeClock clock;
};

TEST_F(VfxSoundTest, TheDataDefaultsAndTheTypeRegistration) {
  EXPECT_FLOAT_EQ(data->_lifeSpan, 0.2f);
  EXPECT_FLOAT_EQ(data->_instanceLifeSpan._low, 0.25f);
  EXPECT_FLOAT_EQ(data->_instanceLifeSpan._range, 0.0f);
  // Creation through the meta object is a second way to the defaults, so both ways are compared.
  auto* loaded = static_cast<VfxSoundData*>(VfxSoundData::getClassMetaSafe()->createInstance(nullptr));
  EXPECT_FLOAT_EQ(loaded->_lifeSpan, 0.2f) << "the meta defaults agree";
  EXPECT_FLOAT_EQ(loaded->_instanceLifeSpan._low, 0.25f);
  loaded->release();
  EXPECT_EQ(info->_runtimeType, VfxSound::getClassMetaSafe());
  EXPECT_EQ(info->_instancePoolType, VfxSoundInstancePool::getClassMetaSafe());
  EXPECT_EQ(info->_runtimePoolSize, 32u) << "sized by the level's budget";
  EXPECT_EQ(info->_instancePoolSize, 64u);
  // The update function is found by its name as text, so renaming it would break the lookup.
  EXPECT_EQ(Vfx::kwVfxFindFunction<Vfx::kwVfxUpdateFunction>(VfxSound::getClassMetaSafe(), "update"),
            &VfxSound::update);
}

TEST_F(VfxSoundTest, AOneShotSoundPlaysAttackAndSustainAgainForEveryInstance) {
  CSound* attack = sound("attack", false);
  CSound* sustain = sound("sustain", false);
  data->_attackSound = handle(attack);
  data->_sustainSound = handle(sustain);
  activate();
  EXPECT_FALSE(primitive->_soundLooping);
  // The kit's clock stands still and earlier plays never end, so the count after round n is
  // exactly n.
  for (int n = 1; n <= 3; ++n) {
    newInstance();
    EXPECT_EQ(playing(attack), n);
    EXPECT_EQ(playing(sustain), n);
    EXPECT_NE(primitive->_sustainSoundInstance.getObject(), nullptr);
  }
  EXPECT_TRUE(primitive->_playedFirstInstance);
  // The instances follow the bolt.
  placeBolt({4.0f, 5.0f, 6.0f});
  update();
  for (const Core::kwHandle* h : {&primitive->_attackSoundInstance, &primitive->_sustainSoundInstance}) {
    ASSERT_NE(instanceOf(*h), nullptr);
    EXPECT_EQ(instanceOf(*h)->_position, Math::kwVec3f(4.0f, 5.0f, 6.0f));
  }
  // Without a bolt nothing plays.
  primitive->setBolts(nullptr, nullptr);
  newInstance();
  // Still the three plays from the loop.
  EXPECT_EQ(playing(attack), 3);
}

TEST_F(VfxSoundTest, ALoopingSustainPlaysOnceAndFollowsTheListenerRangeEvery31stCall) {
  CSound* attack = sound("attack", false);
  CSound* sustain = sound("sustain", true, true, 100.0f);
  data->_attackSound = handle(attack);
  data->_sustainSound = handle(sustain);
  // A distance of 50 lies within the sustain's range of 100, so the first range test lets it play.
  placeBolt({50.0f, 0.0f, 0.0f});
  activate();
  EXPECT_TRUE(primitive->_soundLooping);
  newInstance();
  newInstance();
  EXPECT_EQ(playing(attack), 1) << "the attack plays once";
  EXPECT_EQ(playing(sustain), 1) << "one sustain instance";
  const Core::kwHandle first = primitive->_sustainSoundInstance;
  EXPECT_TRUE(system->isPlaying(first));
  // The listener walks away. The range was tested on call 1 (the first
  // instance); call 2 was the second instance; calls 3 to 31 only count
  // down, and call 32 tests again.
  system->_listenerFocus = listener = {500.0f, 0.0f, 0.0f};
  // These are 29 calls. With the two instances before them the count stands at 31, so the update
  // after the loop is call 32.
  for (int call = 3; call <= 31; ++call) update();
  EXPECT_EQ(fades(), 0) << "not stopped before the 32nd call";
  update();
  EXPECT_EQ(fades(), 1) << "stopped with a fade on the 32nd";
  EXPECT_TRUE(system->isPlaying(first)) << "fading out";
  frames(10);
  EXPECT_FALSE(system->isPlaying(first));
  // Back in range: one new sustain instance at the next test, call 63.
  system->_listenerFocus = listener = {0.0f, 0.0f, 0.0f};
  // Thirty calls bring the count to 62. The next test falls on call 63, which is 32 + 31.
  for (int call = 33; call <= 62; ++call) update();
  // The primitive keeps the handle of the ended sound until that test replaces it.
  EXPECT_EQ(primitive->_sustainSoundInstance, first);
  update();
  EXPECT_NE(primitive->_sustainSoundInstance, first);
  EXPECT_TRUE(system->isPlaying(primitive->_sustainSoundInstance));
  EXPECT_EQ(playing(attack), 1) << "the attack was not played again";
  // Ending the effect fades the sustain out.
  const Core::kwHandle second = primitive->_sustainSoundInstance;
  primitive->deactivate(manager, info);
  EXPECT_EQ(fades(), 1);
  EXPECT_TRUE(system->isPlaying(second));
}

TEST_F(VfxSoundTest, AReleaseSoundPlaysOnlyWithinItsRangeUnscaled) {
  CSound* release = sound("release", true, false, 100.0f);
  data->_releaseSound = handle(release);
  struct Case {
    float distance;
    int plays;
  } cases[] = {{90.0f, 1}, {120.0f, 0}};  // 120 lies within the layer's own 1.5 x range
  // At 90 the bolt is inside the range of 100 and the sound plays. At 120 it is outside that range
  // but inside 1.5 x 100 = 150, so silence shows that the primitive applies the plain range
  // itself.
  for (const Case& c : cases) {
    // Stops the play of the round before and lets an update clear it, so the count starts from
    // none again.
    release->stopSound();
    frame(0.0f);
    placeBolt({c.distance, 0.0f, 0.0f});
    activate();
    primitive->deactivate(manager, info);
    EXPECT_EQ(playing(release), c.plays) << c.distance;
  }
}

TEST_F(VfxSoundTest, AnInvisiblePrimitiveStopsBothSoundsWithAFade) {
  CSound* attack = sound("attack", false);
  CSound* sustain = sound("sustain", false);
  data->_attackSound = handle(attack);
  data->_sustainSound = handle(sustain);
  activate();
  newInstance();
  // The handles are copied because the checks after the fade need the sounds that were playing at
  // this point.
  const Core::kwHandle a = primitive->_attackSoundInstance;
  const Core::kwHandle s = primitive->_sustainSoundInstance;
  // With no flags set the primitive is not visible. The data is read at each update, so the change
  // works on a primitive that is already active.
  data->_primitiveFlags = 0;
  update();
  EXPECT_EQ(fades(), 2) << "two fades";
  EXPECT_TRUE(system->isPlaying(a));
  EXPECT_TRUE(system->isPlaying(s));
  frames(10);
  EXPECT_FALSE(system->isPlaying(a));
  EXPECT_FALSE(system->isPlaying(s));
  // An invisible primitive plays nothing.
  newInstance();
  // The start leaves an empty handle behind, not the one of the faded sound.
  EXPECT_EQ(primitive->_attackSoundInstance.getObject(), nullptr);
}

TEST_F(VfxSoundTest, AnEffectsSoundPlaysWhereItsBoltIsAndMovesWithIt) {
  CSound* attack = sound("attack", false);
  data->_attackSound = handle(attack);
  data->_spawnRate = Vfx::kwVfxRangedCurveSpawnCountData::instantiateFromPool(nullptr);  // one instance
  auto* effect = Vfx::kwVfxEffect::instantiateFromPool(nullptr);
  effect->append(data);
  Core::kwHandle effectHandle;
  Core::kwObjectHandleManager::getInstance()->addRuntime(effectHandle, effect);
  const Core::kwHandle h = level->_vfxWorld->spawnAt(effectHandle, Math::kwVec3f(7.0f, 8.0f, 9.0f),
                                                     Math::kwVec3f(0.0f, 0.0f, 0.0f), 1.0f);
  ASSERT_TRUE(VfxSystem::isLive(h));
  // The manager makes its own primitive for this effect, so the sound is found through the
  // attack's playing list and not through the fixture's primitive.
  level->onUpdate(0.05f, LES_Run);
  ASSERT_GE(playing(attack), 1) << "the manager's spawn gave the primitive its bolt";
  auto* played = static_cast<CSoundInstance*>(attack->_currentlyPlayingSounds->getData()[0].getObject());
  ASSERT_NE(played, nullptr);
  EXPECT_EQ(played->_position, Math::kwVec3f(7.0f, 8.0f, 9.0f));
  auto* spawned = static_cast<Vfx::kwVfxSpawnedEffect*>(h.getObject());
  Math::kwMatrix44f moved;
  moved.makeIdentity();
  moved.m[3][0] = -1.0f;
  // The new matrix is the identity moved to x = -1, so y and z fall from 8 and 9 to 0 in the
  // expected place.
  spawned->_bolt1->setMatrix(moved);
  level->onUpdate(0.05f, LES_Run);
  EXPECT_EQ(played->_position, Math::kwVec3f(-1.0f, 0.0f, 0.0f)) << "the frame's update moved it";
  // The hard kill and one more update let the manager finish with the effect before the test drops
  // its handle and its reference.
  level->_vfxWorld->killEffect(h, true);
  level->onUpdate(0.05f, LES_Run);
  effectHandle.release();
  Core::kwObjectRelease(effect);
}

}  // namespace
