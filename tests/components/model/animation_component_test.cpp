/*
 * Exercises cross-fading, stop modes, clips, root motion, time conversion and the native bindings
 * of the animation component by stepping its clock by hand. The fixture builds infos and clips
 * into two lists, hands the lists to the component, and then attaches a combiner through a model
 * change message. After that, a test calls crossFade, advances time with onUpdate, and reads the
 * resulting controllers, combiner states and motion fields directly. Times passed in are seconds,
 * while the component's clock and the states count milliseconds, so the expected values are mostly
 * sums of the update steps so far. Infos and clips must be added before the cross-fade that names
 * them.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "components/animation/animation_component.h"
#include "components/animation/animation_component_bindings.h"
#include "components/model/model_component.h"
#include "core/io/core_storage_services.h"
#include "core/io/objects/object_directory.h"
#include "render/anim/animation_combiner.h"
#include "render/scene/scene_nodes.h"
#include "render/transform/transform_nodes.h"
#include "render/transform/transform_sequence.h"
#include "tests/framework/bindings/native_call.h"
#include "tests/framework/entity/entity_fixture.h"

// The animation component on a fake entity whose model component holds an
// actor with a combiner. Animation files are object directories built in
// memory: an animation info with one generic animation (one keyframed
// track, whose last key gives the duration) and a scene whose "Motion"
// transform moves along x at a constant speed.

namespace {

// Filled by position in the tests, so the field order matters: {"hit", 1, 1000, PM_Once, 2.0f} is
// a one-second animation on layer 1, played once at double speed. Fields left out keep the
// defaults below.
struct AnimationSpec {
  const char* name;
  int layer = 1;
  int durationMs = 1000;
  int playMode = PM_Loop;
  float playSpeed = 1.0f;
  float unitsPerMs = 0.0f;  // the Motion node's speed along x
};

// An object from instantiateFromPool carries one reference owned by the caller. The helpers either
// release it once a list or component holds its own, store it in an owning field, or leave it to
// TearDown through the made list.
class AnimationComponentTest : public EntityLifeTest {
 protected:
  void SetUp() override {
    // Object directories need the storage services.
    Core::kwInstallCoreStorageServices();
    EntityLifeTest::SetUp();
    installAnimationComponentClasses();
    Anim::kwRegisterAnimClasses();
    // The generator is shared by all components, so without this reset the random start frames
    // would depend on which tests ran earlier.
    AnimationComponent::resetClipRandom();
    infos = AnimationInfoList::instantiateFromPool(nullptr);
    clips = AnimationClipList::instantiateFromPool(nullptr);
  }
  // Drops the fixture's own references before the base class tears down the rest. The entity
  // pointer is only cleared here, as the base fixture supplied it.
  void TearDown() override {
    entity = nullptr;
    Core::kwObjectRelease(infos);
    Core::kwObjectRelease(clips);
    for (Core::kwObject* o : made) Core::kwObjectRelease(o);
    made.clear();
    EntityLifeTest::TearDown();
  }
  // Creates an object whose reference the fixture keeps until TearDown, so a test can use the raw
  // pointer throughout.
  template <class T>
  T* make() {
    T* object = T::instantiateFromPool(nullptr);
    made.push_back(object);
    return object;
  }
  // An info over a directory built in memory (the list holds it).
  AnimationInfo* addInfo(const AnimationSpec& spec) {
    auto* info = AnimationInfo::instantiateFromPool(nullptr);
    info->_animationName = Core::kwStringRef(spec.name);
    info->_layer = spec.layer;
    info->_playMode = spec.playMode;
    info->_playSpeed = spec.playSpeed;
    // The new directory's single reference passes straight into the field, so it isn't released
    // here. Tests that swap the directory must release the old one first.
    info->_directory = animationFile(spec);
    infos->append(info);
    // The list now keeps the info alive, which is why the plain pointer returned below stays
    // usable until TearDown.
    Core::kwObjectRelease(info);
    return info;
  }
  // Builds the two parts a file needs: the "info" object with the track, and the "scene" object
  // with the motion node. With withMotion false the node is still there and still moves, but its
  // name no longer matches, which tests the lookup by name.
  Core::kwObjectDirectory* animationFile(const AnimationSpec& spec, bool withMotion = true) {
    Core::kwObjectDirectory* directory = Core::kwObjectDirectory::instantiateFromPool(nullptr);
    auto* track = Sg::kwTransformSequence2::instantiateFromPool(nullptr);
    track->setName("bone");  // drives the skeleton's one bone
    // Both keys sit at the origin, so the track gives the animation its length without moving the
    // bone. Root motion comes solely from the scene's transform further down.
    track->appendKey(0, Math::kwVec3f(0.0f, 0.0f, 0.0f));
    track->appendKey(spec.durationMs, Math::kwVec3f(0.0f, 0.0f, 0.0f));
    auto* animation = Anim::kwAnimation2Generic::instantiateFromPool(nullptr);
    animation->_transformSourceList->append(track);
    auto* file = Anim::kwAnimation2Info::instantiateFromPool(nullptr);
    file->_animationList->append(animation);
    directory->addObject(file, nullptr, "info");
    auto* root = Sg::kwGroup::instantiateFromPool(nullptr);
    auto* motion = Sg::kwTransform::instantiateFromPool(nullptr);
    motion->setName(withMotion ? "Motion" : "Still");
    // Root motion: a linear translation along +X over the animation.
    auto* keys = Sg::kwTransformSource3::instantiateFromPool(nullptr);
    // Three floats per key, matching the x, y and z of the translation channel.
    keys->_dataStride = 3;
    keys->_componentChannels = Sg::kSource3Translation;
    keys->_interpolationMethod[0] = 1;
    keys->_playMode = Utils::KW_UTILS_PLAY_MODE_CLAMP;
    // These keys are timed in seconds, unlike the track's keys, which are in milliseconds: a
    // durationMs of 1000 gives 1.0 here.
    keys->_duration = static_cast<float>(spec.durationMs) / 1000.0f;
    keys->appendKey(0.0f, {0.0f, 0.0f, 0.0f});
    // The end position is speed times length. With 0.02 units per ms over 1000 ms the node reaches
    // x = 20 at 1.0 s, so 100 ms of playback moves it by 2. A duration of 0 puts both keys at time
    // 0 and at the origin.
    keys->appendKey(keys->_duration, {spec.unitsPerMs * static_cast<float>(spec.durationMs), 0.0f, 0.0f});
    motion->_transformInput3 = keys;
    root->appendChild(motion);
    auto* scene = Sg::kwSceneInfo::instantiateFromPool(nullptr);
    scene->_sceneGraph = root;
    directory->addObject(scene, nullptr, "scene");
    // These five were added to containers that hold their own references. The keys and the root
    // are left out on purpose: their only reference was handed to _transformInput3 and
    // _sceneGraph, and releasing them here would leave those fields dangling.
    for (Core::kwObject* o : std::initializer_list<Core::kwObject*>{track, animation, file, motion, scene}) {
      Core::kwObjectRelease(o);
    }
    return directory;
  }
  // Frames are turned into seconds by the component's _clipFps. At 30 frames per second, frames 10
  // to 20 span 0.333 s to 0.667 s.
  AnimationClip* addClip(const char* name, int first, int last, int playMode = PM_Loop, bool random = false) {
    auto* clip = AnimationClip::instantiateFromPool(nullptr);
    clip->_animationName = Core::kwStringRef(name);
    clip->_firstFrame = first;
    clip->_lastFrame = last;
    clip->_playMode = playMode;
    clip->_randomStartFrame = random;
    clips->append(clip);
    Core::kwObjectRelease(clip);
    return clip;
  }
  // The entity with a model component (an actor with a combiner unless
  // asked otherwise) and the animation component, initialised.
  AnimationComponent* place(bool withActor = true) {
    entity = fresh();
    model = ModelComponent::instantiateFromPool(nullptr);
    held.emplace_back(model);
    Core::kwObjectRelease(model);
    anim = AnimationComponent::instantiateFromPool(nullptr);
    held.emplace_back(anim);
    Core::kwObjectRelease(anim);
    // The lists are shared with the fixture, so a test may keep its info and clip pointers and
    // compare them with what the component uses.
    anim->_animationInfoList.assignObject(infos);
    anim->_animationClipList.assignObject(clips);
    entity->addComponent(model);
    entity->addComponent(anim);
    sub.add(entity);
    sub.flush();
    // The actor is attached after the entity has been flushed, so the component starts without a
    // combiner. It is the change message at the end of this block that makes it pick the combiner
    // up.
    if (withActor) {
      combiner = make<Anim::kwAnimationCombiner2>();
      combiner->setSkeleton(skeleton());
      auto* actor = Anim::kwActor2::instantiateFromPool(nullptr);
      actor->setAnimationSystem(combiner);
      Core::kwObjectReplaceRef(model->_actor, actor);
      model->_actor = actor;
      Core::kwObjectRelease(actor);
      modelChanged();
    }
    return anim;
  }
  // A root and one bone named "bone" (kept by the fixture).
  Anim::kwSkeleton2* skeleton() {
    auto* s = make<Anim::kwSkeleton2>();
    for (const char* name : {"root", "bone"}) {
      auto* bone = Anim::kwSkeletonBone::instantiateFromPool(nullptr);
      bone->setName(name);
      // The count is read before the append, so it is 0 for the root, which gets no parent and no
      // blend matrix (-1). The second bone sees a count of 1 and gets parent 0 and matrix 0.
      bone->_parentIndex = s->getBoneCount() == 0 ? -1 : 0;
      bone->_blendMatrixIndex = s->getBoneCount() == 0 ? -1 : 0;
      s->_boneList->append(bone);
      Core::kwObjectRelease(bone);
    }
    // Matches the one bone that has a blend matrix index.
    s->setInverseJointCount(1);
    return s;
  }
  // The model tells its entity that it changed.
  void modelChanged() {
    auto* message = ModelChangedMessage::instantiateFromPool(nullptr);
    entity->handleMessage(message);
    Core::kwObjectRelease(message);
  }
  // Returns the first controller whose info has this name. Controllers that play a clip have no
  // info and are skipped. A fading controller can share its name with a newer one until the next
  // update, and then this may find the older of the two.
  AnimationController* controllerOf(const char* name) const {
    for (int i = 0; i < anim->_animationControllerList->getCount(); ++i) {
      AnimationController* q = anim->_animationControllerList->getAt(i);
      if (q->_animationInfo != nullptr && std::string(q->_animationInfo->_animationName.c_str()) == name) return q;
    }
    return nullptr;
  }
  // Looks the state up by the info's first animation and gives null once the combiner has dropped
  // it. Ask again after updates that may end a fade-out instead of keeping the pointer.
  Anim::kwAnimationState2* stateOf(AnimationInfo* info) const {
    const int at = combiner->findAnimationState(info->getAnimation(0), 0);
    return at >= 0 ? combiner->getState(at) : nullptr;
  }
  int controllers() const { return anim->_animationControllerList->getCount(); }
  // Each update is a separate step of the clock, so run(3, 0.1f) is not the same as one update of
  // 0.3 s: fades start and controllers are dropped at update boundaries.
  void run(int updates, float seconds) {
    for (int i = 0; i < updates; ++i) anim->onUpdate(seconds);
  }

  AnimationInfoList* infos = nullptr;
  AnimationClipList* clips = nullptr;
  Entity* entity = nullptr;
  ModelComponent* model = nullptr;
  AnimationComponent* anim = nullptr;
  Anim::kwAnimationCombiner2* combiner = nullptr;
  std::vector<Core::kwObject*> made;
};

TEST_F(AnimationComponentTest, ACrossFadeBindsItsStateAndFadesTheWalkWhenItsOwnFadeInEnds) {
  AnimationInfo* walk = addInfo({"walk"});
  AnimationInfo* running = addInfo({"run"});
  place();
  ASSERT_EQ(anim->_combiner, combiner) << "bound by the model's change";
  EXPECT_TRUE(anim->crossFade("walk"));
  ASSERT_EQ(controllers(), 1);
  Anim::kwAnimationState2* walkState = stateOf(walk);
  ASSERT_NE(walkState, nullptr);
  EXPECT_EQ(walkState->_blendDuration, 250);
  EXPECT_EQ(walkState->_combineMode, 0) << "the first state is a base layer";
  anim->onUpdate(0.1f);  // 100 ms: the walk fades in until 350
  // The fade starts at the first update after the cross-fade, not at the call itself, so it runs
  // from 100 to 350.
  EXPECT_EQ(walkState->_blendStartTime, 100);

  // At 100 ms the walk is still fading in, so its state can't fade out yet. It is parked in the
  // ease-out list, and the controller lets go of it.
  EXPECT_TRUE(anim->crossFade("run"));
  Anim::kwAnimationState2* runState = stateOf(running);
  ASSERT_NE(runState, nullptr);
  EXPECT_EQ(runState->_blendDuration, 250);
  EXPECT_EQ(runState->_combineMode, 1);
  EXPECT_FLOAT_EQ(runState->_timeScale, 1.0f);
  EXPECT_EQ(anim->_easeOutList->find(walkState), 0) << "its fade-out waits";
  EXPECT_EQ(walkState->_animationStartTime, 250) << "the pending fade length";
  EXPECT_EQ(controllerOf("walk")->_animationState, nullptr);
  anim->onUpdate(0.1f);  // 200 ms
  EXPECT_EQ(controllerOf("walk"), nullptr) << "gone at the next update";
  EXPECT_FALSE(anim->isAnimationPlaying("walk"));
  EXPECT_TRUE(anim->isAnimationPlaying("run"));
  EXPECT_NE(walkState->_transitionMode, Anim::kTransitionFadeOut);
  anim->onUpdate(0.15f);  // 350 ms: its fade-in ended, the fade-out starts
  EXPECT_EQ(walkState->_transitionMode, Anim::kTransitionFadeOut);
  EXPECT_EQ(walkState->_blendStartTime, 350);
  EXPECT_EQ(walkState->_blendDuration, 250);
  EXPECT_EQ(anim->_easeOutList->getCount(), 0);
  // The fade-out runs from 350 to 600, so the third of these updates, at 650, is past its end.
  run(3, 0.1f);  // 650 ms: faded out, the combiner drops it
  EXPECT_EQ(stateOf(walk), nullptr);
  EXPECT_EQ(combiner->getStateCount(), 1);
}

TEST_F(AnimationComponentTest, AWalkWhoseFadeInEndedFadesAtOnceAndTheSameNameIsNeitherRestartedNorFaded) {
  AnimationInfo* walk = addInfo({"walk"});
  addInfo({"run"});
  place();
  anim->crossFade("walk");
  Anim::kwAnimationState2* walkState = stateOf(walk);
  // The fade-in ran from 100 to 350, so at 500 the walk can be faded out directly, without waiting
  // in the ease-out list.
  run(5, 0.1f);  // 500 ms
  EXPECT_TRUE(anim->crossFade("walk")) << "already playing";
  EXPECT_EQ(controllers(), 1);
  EXPECT_EQ(stateOf(walk), walkState);
  EXPECT_EQ(walkState->_transitionMode, 0);
  EXPECT_EQ(anim->_easeOutList->getCount(), 0);

  EXPECT_TRUE(anim->crossFade("run", 0.5f));
  EXPECT_EQ(walkState->_transitionMode, Anim::kTransitionFadeOut) << "at once";
  EXPECT_EQ(walkState->_blendStartTime, 500);
  EXPECT_EQ(walkState->_blendDuration, 500);
  EXPECT_EQ(walkState->_combineMode, 1);
  // Back to the walk in the same frame: its fading controller plays
  // nothing, so the walk starts again (and the run fades).
  EXPECT_TRUE(anim->crossFade("walk"));
  // Searched by hand because two controllers now refer to the walk: the fading one without a state
  // and the new one. Only the one with a state is wanted.
  AnimationController* again = nullptr;
  for (int i = 0; i < controllers(); ++i) {
    AnimationController* q = anim->_animationControllerList->getAt(i);
    if (q->_animationInfo == walk && q->_animationState != nullptr) again = q;
  }
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again->_animationState, walkState);
  anim->onUpdate(0.01f);
  EXPECT_TRUE(anim->isAnimationPlaying("walk"));
  EXPECT_EQ(controllers(), 1);
}

TEST_F(AnimationComponentTest, StopModesSayWhichOtherAnimationsFade) {
  struct Case {
    int mode;
    bool walkFades, waveFades;
  };
  const Case cases[] = {{SM_StopSameLayer, true, false}, {SM_StopAll, true, true}, {SM_StopNone, false, false},
                        {7, true, false}};  // unknown modes stop the same layer
  // The walk shares layer 1 with the run, while the wave is alone on layer 2. That tells stopping
  // the same layer apart from stopping all.
  AnimationInfo* walk = addInfo({"walk", 1});
  AnimationInfo* wave = addInfo({"wave", 2});
  addInfo({"run", 1});
  place();
  for (const Case& c : cases) {
    // Each case starts from an empty combiner, so states from the case before can't affect the
    // fade checks.
    anim->release();
    modelChanged();  // bound again, the combiner reset
    ASSERT_EQ(combiner->getStateCount(), 0);
    anim->crossFade("walk");
    anim->crossFade("wave", SM_StopNone);
    // Half a second outlasts the 250 ms fade-ins. Otherwise the old states would wait in the
    // ease-out list and not yet show a fade-out right after the next call.
    run(5, 0.1f);
    EXPECT_TRUE(anim->crossFade("run", 0.25f, static_cast<EStopMode>(c.mode)));
    EXPECT_EQ(stateOf(walk)->_transitionMode == Anim::kTransitionFadeOut, c.walkFades) << c.mode;
    EXPECT_EQ(stateOf(wave)->_transitionMode == Anim::kTransitionFadeOut, c.waveFades) << c.mode;
    anim->onUpdate(0.01f);
    EXPECT_EQ(anim->isAnimationPlaying("walk"), !c.walkFades) << c.mode;
    EXPECT_EQ(anim->isAnimationPlaying("wave"), !c.waveFades) << c.mode;
    EXPECT_TRUE(anim->isAnimationPlaying("run"));
  }
}

TEST_F(AnimationComponentTest, APlayOnceAnimationExpiresAtItsStopTimeAndSpeedZeroNever) {
  AnimationInfo* hit = addInfo({"hit", 1, 1000, PM_Once, 2.0f});
  addInfo({"frozen", 2, 1000, PM_Once, 0.0f});
  place();
  // A clock that doesn't start at 0 shows that the stop time is counted from the moment of the
  // cross-fade.
  anim->_globalTime = 5000;
  anim->crossFade("hit");
  anim->crossFade("frozen", SM_StopNone);
  AnimationController* q = controllerOf("hit");
  ASSERT_NE(q, nullptr);
  // At double speed the animation lasts 500 ms and would end at 5500. Stopping 250 ms earlier lets
  // the fade-out finish just as the animation does.
  EXPECT_EQ(q->_stopTime, 5250) << "5000 - 250 + 1000 / 2";
  // Speed 0 would never reach the end, and dividing by it gives no usable time, so -1 stands for
  // no stop time.
  EXPECT_EQ(controllerOf("frozen")->_stopTime, -1);
  Anim::kwAnimationState2* state = stateOf(hit);
  run(4, 0.05f);  // 5200
  EXPECT_NE(state->_transitionMode, Anim::kTransitionFadeOut);
  EXPECT_TRUE(anim->isAnimationPlaying("hit"));
  anim->onUpdate(0.05f);  // 5250
  EXPECT_EQ(state->_transitionMode, Anim::kTransitionFadeOut);
  EXPECT_EQ(state->_blendStartTime, 5250);
  EXPECT_EQ(state->_blendDuration, 250) << "its own fade time";
  EXPECT_EQ(controllerOf("hit"), nullptr);
  // A hundred seconds, far beyond the one-second length, to show that the frozen animation really
  // has no end.
  run(200, 0.5f);
  EXPECT_TRUE(anim->isAnimationPlaying("frozen"));
  EXPECT_EQ(stateOf(hit), nullptr);
}

TEST_F(AnimationComponentTest, ClipsWrapInTheirRangeOrStopAndClearThemselves) {
  addClip("spin", 10, 20);
  addClip("once", 10, 20, PM_Once);
  place(false);  // no actor: clips need no combiner
  EXPECT_FALSE(anim->crossFade("spin")) << "a clip answers false";
  EXPECT_TRUE(anim->isAnimationPlaying("spin"));
  AnimationController* q = anim->_animationControllerList->getAt(0);
  EXPECT_FLOAT_EQ(q->_clipTime, 10.0f / 30.0f);
  anim->onUpdate(0.2f);
  EXPECT_NEAR(q->_clipTime, 10.0f / 30.0f + 0.2f, 1e-5f);
  EXPECT_FALSE(anim->crossFade("spin"));
  EXPECT_NEAR(q->_clipTime, 10.0f / 30.0f + 0.2f, 1e-5f) << "not restarted";
  // The remainder is taken of the whole time: 0.7333 modulo 0.3333 leaves 0.0667, and adding the
  // start gives 0.4.
  anim->onUpdate(0.2f);  // 0.7333 >= 20/30: 10/30 + fmod(0.7333, 10/30)
  EXPECT_NEAR(q->_clipTime, 10.0 / 30.0 + std::fmod(10.0 / 30.0 + 0.4, 10.0 / 30.0), 1e-5);

  // The new clip reuses the same controller and starts at 0.333 s. The 0.5 s step takes it to
  // 0.833, beyond the end at 0.667, so the time is held at the last frame and the clip pointer is
  // cleared.
  EXPECT_FALSE(anim->crossFade("once"));
  anim->onUpdate(0.5f);
  EXPECT_FLOAT_EQ(q->_clipTime, 20.0f / 30.0f);
  EXPECT_EQ(q->_animationClip, nullptr);
  EXPECT_FALSE(anim->isAnimationPlaying("once"));
  anim->onUpdate(0.5f);
  EXPECT_FLOAT_EQ(q->_clipTime, 20.0f / 30.0f) << "the model's time is left alone";
}

TEST_F(AnimationComponentTest, AClipWithoutAPositiveRateOrOnAControllerWithoutAStateDoesNotPlay) {
  addClip("spin", 10, 20);
  place(false);
  for (int fps : {0, -30}) {
    // A zero rate would divide by zero when frames become seconds, and a negative one would give
    // negative times, so the clip is refused.
    anim->_clipFps = fps;
    EXPECT_FALSE(anim->crossFade("spin"));
    EXPECT_FALSE(anim->isAnimationPlaying("spin")) << fps;
    anim->onUpdate(0.1f);
  }
  // With a combiner bound, a clip's own controller (no state) is dropped
  // at the next update.
  anim->_clipFps = 30;
  combiner = make<Anim::kwAnimationCombiner2>();
  auto* actor = Anim::kwActor2::instantiateFromPool(nullptr);
  actor->setAnimationSystem(combiner);
  Core::kwObjectReplaceRef(model->_actor, actor);
  model->_actor = actor;
  Core::kwObjectRelease(actor);
  modelChanged();
  anim->crossFade("spin");
  EXPECT_TRUE(anim->isAnimationPlaying("spin"));
  anim->onUpdate(0.1f);
  EXPECT_FALSE(anim->isAnimationPlaying("spin"));
}

TEST_F(AnimationComponentTest, RandomStartFramesComeFromTheSharedGenerator) {
  addClip("short", 5, 6, PM_Loop, true);
  addClip("long", 0, 100, PM_Loop, true);
  addClip("other", 0, 100, PM_Loop, true);
  place(false);
  // Frames 5 to 6 leave a range of one, and any number modulo 1 is 0, so the start is frame 5
  // whatever the generator gives. The other clip in between is needed because a clip that is
  // already playing isn't restarted.
  for (int i = 0; i < 3; ++i) {
    anim->crossFade("short");
    EXPECT_FLOAT_EQ(anim->_animationControllerList->getAt(0)->_clipTime, 5.0f / 30.0f);
    anim->crossFade("other");
    anim->crossFade("short");
  }
  // The generator: x = x * 16807 from 1, rotated right by 12 bits.
  uint32_t x = 1;
  auto next = [&x] {
    x *= 16807u;
    return (x >> 12) | (x << 20);
  };
  AnimationComponent::resetClipRandom();
  // The first step gives x = 16807, or 0x41A7. Shifted right by 12 it leaves 4, and the low 12
  // bits, 0x1A7, move to the top: 0x1A700004 is 443547652.
  EXPECT_EQ(AnimationComponent::nextClipRandom(), 443547652u);
  // The comma drops the first local value, already covered by the line above, so this compares the
  // second draw of both generators.
  EXPECT_EQ(AnimationComponent::nextClipRandom(), (next(), next()));
  AnimationComponent::resetClipRandom();
  x = 1;
  anim->crossFade("long");
  // The first draw ends in 52, so the clip starts at frame 52, or about 1.733 s. The next clip
  // takes the second draw, frame 39, which shows that both clips use one sequence.
  EXPECT_FLOAT_EQ(anim->_animationControllerList->getAt(0)->_clipTime, static_cast<float>(next() % 100) / 30.0f);
  anim->crossFade("other");
  EXPECT_FLOAT_EQ(anim->_animationControllerList->getAt(0)->_clipTime, static_cast<float>(next() % 100) / 30.0f);
}

TEST_F(AnimationComponentTest, RootMotionIsSampledFromTimeZeroAndAddsAcrossAWrap) {
  addInfo({"walk", 1, 1000, PM_Loop, 1.0f, 0.02f});  // 2 units per 100 ms
  place();
  entity->setRotationAngles(0.0f, 0.0f, 90.0f, TES_WORLD);
  anim->_allowAnimationToMoveEntity = true;
  anim->crossFade("walk");
  // The first update only sets the starting sample, so there is no earlier position to measure a
  // movement from.
  anim->onUpdate(0.1f);
  EXPECT_EQ(anim->_motionTranslation, Math::kwVec3f(0.0f, 0.0f, 0.0f)) << "the first sample is at time 0";
  EXPECT_EQ(anim->_motionVelocity, Math::kwVec3f(0.0f, 0.0f, 0.0f));
  for (int i = 0; i < 3; ++i) {
    anim->onUpdate(0.1f);
    EXPECT_NEAR(anim->_motionTranslation.x, 2.0f, 1e-4f) << i;
    EXPECT_NEAR(anim->_motionVelocity.x, 20.0f, 1e-3f) << i;
  }
  // Moved in its own frame: local x is world y after the turn.
  const Math::kwVec3f at = entity->getPosition(TES_WORLD);
  EXPECT_NEAR(at.x, 0.0f, 1e-3f);
  // Three moves of 2 units along local x. The 90 degree turn about z maps local x to world y.
  EXPECT_NEAR(at.y, 6.0f, 1e-3f);
  // The local time runs 100 ms behind the component's clock: 450, 600,
  // 750, then 1100, which wraps to 100: the 250 ms to the end of the run
  // and the 100 ms of the next one add up.
  run(3, 0.15f);
  anim->onUpdate(0.35f);
  // 250 ms and 100 ms at 0.02 units per ms are 5 + 2 = 7. Subtracting the end positions alone
  // would give a jump backwards. Divided by the 0.35 s step, the speed stays 20.
  EXPECT_NEAR(anim->_motionTranslation.x, 7.0f, 1e-3f);
  EXPECT_NEAR(anim->_motionVelocity.x, 20.0f, 1e-2f);
  EXPECT_EQ(controllerOf("walk")->_lastTime, 100);
}

TEST_F(AnimationComponentTest, TwoAnimationsAddTheirRootMotionAndEmptyOnesGiveNone) {
  addInfo({"walk", 1, 1000, PM_Loop, 1.0f, 0.02f});
  addInfo({"drift", 2, 500, PM_Loop, 1.0f, 0.01f});
  // With a length of 0 there is nothing to wrap around, and a modulo or division by it would give
  // a value that isn't a number. The finite check below would catch that spreading into the sum.
  addInfo({"empty", 3, 0, PM_Loop, 1.0f, 0.05f});
  addInfo({"once", 4, 0, PM_Once, 1.0f, 0.05f});
  place();
  for (const char* name : {"walk", "drift", "empty", "once"}) anim->crossFade(name, SM_StopNone);
  run(3, 0.1f);
  EXPECT_NEAR(anim->_motionTranslation.x, 3.0f, 1e-4f) << "2 + 1, whatever the weights";
  EXPECT_TRUE(std::isfinite(anim->_motionVelocity.x));
  // 3 units in the last 0.1 s step. The translation is that of one update, not a running total.
  EXPECT_NEAR(anim->_motionVelocity.x, 30.0f, 1e-3f);
}

TEST_F(AnimationComponentTest, NothingAdvancesInEditStateAndDamagedFilesPlayNothing) {
  AnimationInfo* walk = addInfo({"walk"});
  AnimationInfo* lost = addInfo({"lost"});
  Core::kwObjectReleaseAndClear(lost->_directory);
  lost->_animationFileName = Core::kwStringRef("anims:/lost.kwb");  // not loaded
  AnimationInfo* bare = addInfo({"bare"});
  Core::kwObjectReleaseAndClear(bare->_directory);
  bare->_directory = Core::kwObjectDirectory::instantiateFromPool(nullptr);  // no animation info
  AnimationInfo* still = addInfo({"still", 2, 1000, PM_Loop, 1.0f, 0.0f});
  Core::kwObjectReleaseAndClear(still->_directory);
  still->_directory = animationFile({"still", 2, 1000, PM_Loop, 1.0f, 0.05f}, false);  // no Motion node
  place();
  anim->crossFade("walk");
  // The system update runs without advancing the clock, so the walk's state never receives a local
  // time.
  anim->onSystemUpdate(1.0f);
  EXPECT_EQ(anim->_globalTime, 0);
  EXPECT_EQ(stateOf(walk)->_localTime, Anim::kAnimationTimeUnset);

  // True means that an info with this name was found, not that something plays. A missing or
  // incomplete file therefore still answers true, whereas an unknown or null name gives false.
  EXPECT_TRUE(anim->crossFade("lost", SM_StopNone));
  EXPECT_TRUE(anim->crossFade("bare", SM_StopNone));
  EXPECT_FALSE(anim->isAnimationPlaying("lost"));
  EXPECT_FALSE(anim->isAnimationPlaying("bare"));
  EXPECT_EQ(lost->getMotionNode(), nullptr);
  EXPECT_TRUE(anim->crossFade("still", SM_StopNone));
  EXPECT_EQ(still->getMotionNode(), nullptr);
  // The walk has speed 0 and the still one has no node to sample, so its 0.05 units per ms must
  // not show up in the motion.
  run(3, 0.1f);
  EXPECT_EQ(anim->_motionTranslation, Math::kwVec3f(0.0f, 0.0f, 0.0f));
  EXPECT_FALSE(anim->crossFade("nobody"));
  EXPECT_FALSE(anim->crossFade(nullptr));
  EXPECT_FALSE(anim->isAnimationPlaying("nobody"));
}

// Times in seconds become milliseconds through one saturating conversion:
// not a number gives 0, values beyond the range its nearest end.
TEST_F(AnimationComponentTest, FadeTimesAndTheClockSaturate) {
  AnimationInfo* walk = addInfo({"walk", 1});
  AnimationInfo* wave = addInfo({"wave", 2});
  place();
  anim->crossFade("walk", std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(stateOf(walk)->_blendDuration, 0);
  anim->crossFade("wave", 1e20f, SM_StopNone);
  EXPECT_EQ(stateOf(wave)->_blendDuration, std::numeric_limits<int32_t>::max());
  // The play speed scales the clock's step, so one second becomes far more than an int32 can hold.
  // The second update checks that adding to a full clock doesn't wrap to a negative time.
  anim->_playSpeed = 1e30f;
  anim->onUpdate(1.0f);
  EXPECT_EQ(anim->_globalTime, std::numeric_limits<int32_t>::max());
  anim->onUpdate(1.0f);
  EXPECT_EQ(anim->_globalTime, std::numeric_limits<int32_t>::max()) << "stays at the end";
  // A new file name looks the directory up again.
  EXPECT_NE(walk->_directory, nullptr);
  walk->_animationFileName = Core::kwStringRef("anims:/other.kwb");
  // Assigning the member directly doesn't notify anyone, so the field's change function is called
  // by hand. It is what drops the directory kept from the old name.
  AnimationInfo::getClassMetaSafe()->getMetaFieldByName("_animationFileName")->getInvFunction()(walk);
  EXPECT_EQ(walk->_directory, nullptr);
  EXPECT_EQ(walk->getAnimation(0), nullptr) << "not loaded";
}

TEST_F(AnimationComponentTest, AListSetterUnbindsUntilTheModelChanges) {
  addInfo({"walk"});
  place();
  // Setting the very same list still unbinds the combiner. Until the model reports a change,
  // cross-fades find their info and answer true but start nothing.
  anim->setAnimationInfoList(infos);
  EXPECT_EQ(anim->_combiner, nullptr);
  EXPECT_TRUE(anim->crossFade("walk"));
  EXPECT_FALSE(anim->isAnimationPlaying("walk"));
  modelChanged();
  EXPECT_EQ(anim->_combiner, combiner);
  EXPECT_TRUE(anim->crossFade("walk"));
  EXPECT_TRUE(anim->isAnimationPlaying("walk"));
  // A model component leaving unbinds; the release drops every controller.
  anim->onComponentRemoved(model);
  EXPECT_EQ(anim->_combiner, nullptr);
  EXPECT_EQ(controllers(), 0);
  anim->onComponentAdded(model);
  EXPECT_EQ(anim->_combiner, combiner);
}

TEST_F(AnimationComponentTest, TheNativesTakeTheirArgumentsAndRefuseNulls) {
  addInfo({"walk"});
  addInfo({"wave", 2});
  place();
  Core::kwMetaObject* meta = AnimationComponentBindings::getClassMetaSafe();
  EXPECT_TRUE(callNative(meta, "crossFadeWrapped_Internal", {objectSlot(anim), textSlot("walk")}).result.getBool());
  EXPECT_TRUE(callNative(meta, "crossFadeWrapped3_Internal",
                         {objectSlot(anim), textSlot("wave"), floatSlot(0.5f), intSlot(SM_StopNone)})
                  .result.getBool());
  EXPECT_EQ(stateOf(infos->getAt(1))->_blendDuration, 500);
  EXPECT_TRUE(anim->isAnimationPlaying("walk"));
  // An empty slot, used below both as a null name and as a null component. The natives must answer
  // false for either.
  DotNet::DotNetData none;
  none.setObject(nullptr, false);
  EXPECT_FALSE(callNative(meta, "crossFadeWrapped_Internal", {objectSlot(anim), none}).result.getBool());
  EXPECT_FALSE(callNative(meta, "isAnimationPlayingWrapped_Internal", {none, textSlot("walk")}).result.getBool());
  EXPECT_TRUE(callNative(meta, "isAnimationPlayingWrapped_Internal", {objectSlot(anim), textSlot("wave")}).result.getBool());
  callNative(meta, "set_ClipFps_Internal", {objectSlot(anim), intSlot(24)});
  EXPECT_EQ(callNative(meta, "get_ClipFps_Internal", {objectSlot(anim)}).result.getInt(), 24);
  EXPECT_EQ(callNative(meta, "get_AnimationInfoList_Internal", {objectSlot(anim)}).object(), infos);
  callNative(meta, "setAnimationInfoListWrapped_Internal", {objectSlot(anim), none});
  EXPECT_EQ(anim->getAnimationInfoList(), nullptr);
  // With the list gone, the name can't be found any more, so the result is false and not the true
  // of an unbound component.
  EXPECT_FALSE(anim->crossFade("walk"));
}

}  // namespace
