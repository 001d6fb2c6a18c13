#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/object/containers/smart_pointer.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "tests/ui/ui_fixture.h"
#include "ui/action/trellis_animation.h"

// Counts its evaluations and remembers the times they saw.
class RecordingTrack : public TrellisTrack {
  KW_CLASS(RecordingTrack, TrellisTrack, KW_NO_FIELDS)
  RecordingTrack() = default;
  void evaluate(TrellisAnimationInstance* instance) override { times.push_back(instance->_time); }
  std::vector<float> times;
};
KW_REGISTER_CLASS(RecordingTrack, KW_NO_FIELDS)

namespace {

using Strings = std::vector<std::string>;

class Animations : public UITest {
 protected:
  void SetUp() override {
    UITest::SetUp();
    ui->initialize(nullptr);
    scene = keep(make<TrellisScene>());
    visual = keep(make<TrellisVisual>());
    scene->_children->append(visual);
    scene->linkChildren();
  }
  void TearDown() override {
    for (Core::kwObject* object : made) object->release();
    UITest::TearDown();
  }
  template <class T>
  T* keep(T* object) {
    made.push_back(object);
    return object;
  }
  // An animation of the scene of the length (looping or not).
  TrellisAnimation* animation(float length, bool loop = false, TrellisAnimationCategory* category = nullptr) {
    auto* a = keep(make<TrellisAnimation>());
    a->_lengthFloat = length;
    a->_loop = loop;
    Trellis::replaceRef(a->_category, category);
    scene->_animList->append(a);
    return a;
  }
  // A field track on the visual's field with (time, value) keyframes, in
  // an object track added to the animation.
  TrellisFieldTrack* fieldTrack(TrellisAnimation* a, const char* field,
                                std::initializer_list<std::pair<float, float>> keys, bool bezier = false,
                                bool dynamic = false) {
    auto* objectTrack = make<TrellisObjectTrack>();
    objectTrack->_object.assignObject(visual);
    auto* track = make<TrellisFieldTrack>();
    track->_field = Core::kwStringRef(field);
    for (const auto& [time, value] : keys) {
      TrellisFloatKeyframe* key = bezier ? make<TrellisBezierKeyframe>() : make<TrellisFloatKeyframe>();
      key->_timeFloat = time;
      key->_value = value;
      key->_dynamic = dynamic;
      track->append(key);
      key->release();
    }
    objectTrack->append(track);
    track->release();
    a->append(objectTrack);
    objectTrack->release();
    return track;
  }
  // Plays the scene's animations for the frames of the step.
  void run(int frames, float step) {
    ui->_frameDelta = step;
    for (int i = 0; i < frames; ++i) scene->update();
  }
  TrellisScene* scene = nullptr;
  TrellisVisual* visual = nullptr;
  std::vector<Core::kwObject*> made;
};

TEST_F(Animations, AnInstanceHoldsItsEndOrWrapsByTheLengthAndKeepsEvaluating) {
  TrellisAnimation* once = animation(1.0f);
  auto* track = make<RecordingTrack>();
  once->append(track);
  track->release();
  TrellisAnimationInstance* instance = scene->playAnimation(once, 0.0f, -1.0f, 1.0f);
  ASSERT_NE(instance, nullptr);
  EXPECT_FLOAT_EQ(instance->_endTime, 1.0f);  // -1: the length
  run(21, 0.05f);
  EXPECT_FLOAT_EQ(instance->_time, 1.0f);
  EXPECT_FALSE(instance->isPlaying());
  run(2, 0.05f);
  EXPECT_FLOAT_EQ(track->times.back(), 1.0f);  // still evaluated, at the end
  EXPECT_EQ(track->times.size(), 23u);
  // Backwards it stops at 0 and counts as playing there.
  instance->_speed = -1.0f;
  instance->_time = 0.5f;
  run(20, 0.05f);
  EXPECT_FLOAT_EQ(instance->_time, 0.0f);
  EXPECT_TRUE(instance->isPlaying());
  // Looping (another category, so the first plays on): from 0.9 by 0.25
  // to 0.15, wrapped by the length.
  TrellisAnimation* looped = animation(1.0f, true, keep(make<TrellisAnimationCategory>()));
  TrellisAnimationInstance* loop = scene->playAnimation(looped, 0.9f, -1.0f, 1.0f);
  run(1, 0.25f);
  EXPECT_NEAR(loop->_time, 0.15f, 1e-6f);
  // A time of 1e30 (off the circle) and a tiny length end, inside the
  // length.
  loop->_time = 1e30f;
  run(1, 0.25f);
  EXPECT_GE(loop->_time, 0.0f);
  EXPECT_LE(loop->_time, 1.0f);
  looped->_lengthFloat = 1e-30f;
  loop->_time = 8000.0f;
  run(1, 0.25f);
  EXPECT_GE(loop->_time, 0.0f);
  EXPECT_LE(loop->_time, 1e-3f);
  once->_lengthFloat = 1.0f;
  instance->_speed = 1.0f;
  instance->_time = 1e30f;
  run(1, 0.25f);
  EXPECT_GE(instance->_time, 0.0f);
  EXPECT_LE(instance->_time, 1.0f);
}

TEST_F(Animations, AnActionKeyframeFiresOncePerPassAcrossTheLoop) {
  TrellisAnimation* looped = animation(1.0f, true);
  auto* track = make<TrellisActionTrack>();
  auto* key = make<TrellisActionKeyframe>();
  key->_timeFloat = 0.05f;
  auto* action = make<RecordingVisualAction>();
  action->tag = "key";
  Trellis::replaceRef(key->_action, action);
  track->append(key);
  looped->append(track);
  scene->playAnimation(looped, 0.9f, -1.0f, 1.0f);
  run(1, 0.25f);  // evaluated at 0.9 (the start), then on to 0.15
  EXPECT_TRUE(uiLog().empty());
  run(1, 0.25f);  // evaluated at 0.15: 0.05 crossed on the way round
  EXPECT_EQ(uiLog(), (Strings{"key prepare", "key act"}));
  run(3, 0.25f);  // 0.4, 0.65, 0.9: not crossed
  EXPECT_EQ(uiLog().size(), 2u);
  run(1, 0.25f);  // 0.15 again
  EXPECT_EQ(uiLog().size(), 4u);
  // A keyframe at the start time fires when the track starts.
  uiLog().clear();
  key->_timeFloat = 0.3f;
  scene->playAnimation(looped, 0.3f, -1.0f, 1.0f);
  run(1, 0.25f);
  EXPECT_EQ(uiLog(), (Strings{"key act"}));
  // Huge keyframe times take no time to test.
  key->_timeFloat = 1e30f;
  run(3, 0.25f);
  for (Core::kwObject* object : std::initializer_list<Core::kwObject*>{track, key, action}) object->release();
}

TEST_F(Animations, AFieldTrackInterpolatesBetweenItsKeyframesFromTheFirstValueOn) {
  TrellisAnimation* a = animation(3.0f);
  TrellisFieldTrack* track = fieldTrack(a, "_x", {{1.0f, 10.0f}, {2.0f, 20.0f}});
  TrellisAnimationInstance* instance = scene->playAnimation(a, 0.0f, -1.0f, 0.0f);
  const auto at = [&](float time) {
    instance->_time = time;
    visual->setBit(Trellis::kDirtyBit, false);
    a->getAt(0)->evaluate(instance);
    return visual->_x;
  };
  EXPECT_FLOAT_EQ(at(1.5f), 15.0f);
  EXPECT_TRUE(visual->isDirty());
  EXPECT_FLOAT_EQ(at(0.5f), 10.0f);  // the initial keyframe holds the first value
  EXPECT_FLOAT_EQ(at(2.0f), 20.0f);
  EXPECT_FLOAT_EQ(at(2.9f), 20.0f);
  track->_interpolationEnabled = false;
  EXPECT_FLOAT_EQ(at(1.9f), 10.0f);
  // Fields that are not plain floats, or no field, animate nothing.
  track->_field = Core::kwStringRef("_hidden");
  visual->_x = 3.0f;
  at(1.5f);
  EXPECT_FLOAT_EQ(visual->_x, 3.0f);
  EXPECT_FALSE(visual->isDirty());
}

TEST_F(Animations, TheBezierRuleMatchesTheLineWithoutHandlesAndClampsItsControlTimes) {
  auto* a = make<TrellisBezierKeyframe>();
  auto* b = make<TrellisBezierKeyframe>();
  a->_timeFloat = 0.0f;
  a->_value = 0.0f;
  b->_timeFloat = 1.0f;
  b->_value = 1.0f;
  EXPECT_EQ(TrellisFloatKeyframe::interpolate(a, b, 0.5f), 0.5f);
  // A plain keyframe beside a Bezier one takes zero handles.
  auto* plain = make<TrellisFloatKeyframe>();
  plain->_timeFloat = 1.0f;
  plain->_value = 1.0f;
  EXPECT_EQ(TrellisFloatKeyframe::interpolate(a, plain, 0.5f), 0.5f);
  // A handle of 45 frames reaches past the next keyframe: its control time
  // is clamped to 1 s, as a handle of 30 frames puts it.
  const auto withHandle = [&](float frames, float y) {
    a->_handleOut = Math::kwVec2f(frames, y);
    return TrellisFloatKeyframe::interpolate(a, b, 0.3f);
  };
  const float clamped = withHandle(45.0f, 0.0f);
  EXPECT_EQ(clamped, withHandle(30.0f, 0.0f));
  EXPECT_NE(clamped, withHandle(15.0f, 0.0f));
  // A handle's height bends the value; the ends stay.
  EXPECT_GT(withHandle(10.0f, 1.0f), withHandle(10.0f, 0.0f));
  EXPECT_EQ(TrellisFloatKeyframe::interpolate(a, b, 0.0f), 0.0f);
  EXPECT_EQ(TrellisFloatKeyframe::interpolate(a, b, 1.0f), 1.0f);
  for (Core::kwObject* object : std::initializer_list<Core::kwObject*>{a, b, plain}) object->release();
}

TEST_F(Animations, AReplacedAnimationHandsItsFieldValuesToTheDynamicKeyframesOfTheNext) {
  auto* category = keep(make<TrellisAnimationCategory>());
  TrellisAnimation* first = animation(1.0f, false, category);
  fieldTrack(first, "_x", {{0.0f, 3.0f}});
  TrellisAnimation* second = animation(1.0f, false, category);
  TrellisFieldTrack* dynamic = fieldTrack(second, "_x", {{0.0f, 0.0f}, {1.0f, 5.0f}, {2.0f, 9.0f}});
  dynamic->getAt(2)->_dynamic = false;
  dynamic->getAt(0)->_dynamic = true;
  dynamic->getAt(1)->_dynamic = true;
  visual->_x = 1.0f;
  scene->playAnimation(first, 0.0f, -1.0f, 1.0f);
  run(1, 0.0f);
  EXPECT_FLOAT_EQ(visual->_x, 3.0f);
  // Replaced: the value it left is recorded, the field put back.
  scene->playAnimation(second, 0.0f, -1.0f, 1.0f);
  ASSERT_EQ(scene->_prevAnimFieldValues->getCount(), 1);
  EXPECT_FLOAT_EQ(scene->_prevAnimFieldValues->getAt(0)->_value, 3.0f);
  EXPECT_FLOAT_EQ(visual->_x, 1.0f);
  const unsigned taken = ui->_fieldValuePool->getAllocatedCount();
  EXPECT_EQ(taken, 1u);
  run(1, 0.0f);
  // The run of dynamic keyframes starts from 3 and keeps its shape; the
  // value went back to the pool.
  EXPECT_FLOAT_EQ(dynamic->getAt(0)->_value, 3.0f);
  EXPECT_FLOAT_EQ(dynamic->getAt(1)->_value, 8.0f);
  EXPECT_FLOAT_EQ(dynamic->getAt(2)->_value, 9.0f);
  EXPECT_FLOAT_EQ(visual->_x, 3.0f);
  EXPECT_EQ(scene->_prevAnimFieldValues->getCount(), 0);
  EXPECT_EQ(ui->_fieldValuePool->getAllocatedCount(), 0u);
  // Without a category two animations replace each other too; other
  // categories play side by side.
  TrellisAnimation* plainA = animation(1.0f);
  TrellisAnimation* plainB = animation(1.0f);
  TrellisAnimationInstance* a = scene->playAnimation(plainA, 0.0f, -1.0f, 1.0f);
  scene->playAnimation(plainB, 0.0f, -1.0f, 1.0f);
  EXPECT_TRUE(a->_isStale);
  run(1, 0.0f);
  EXPECT_EQ(scene->findActiveAnimation(plainA), nullptr);
  EXPECT_NE(scene->findActiveAnimation(second), nullptr);
}

TEST_F(Animations, AnObjectTrackShowsItsVisualFromItsStartFrameOn) {
  TrellisAnimation* a = animation(3.0f);
  auto* track = make<TrellisObjectTrack>();
  track->_object.assignObject(visual);
  Core::kwMetaField* start = TrellisObjectTrack::getClassMetaSafe()->getMetaFieldByName("_startFrame");
  const int thirty = 30;
  start->setValue(track, &thirty);
  a->append(track);
  track->release();
  TrellisAnimationInstance* instance = scene->playAnimation(a, 0.0f, -1.0f, 0.0f);
  for (const auto& [time, hidden] : {std::pair{0.5f, true}, std::pair{1.0f, false}, std::pair{2.5f, false}}) {
    instance->_time = time;
    track->evaluate(instance);
    EXPECT_EQ(visual->hasBit(Trellis::kHiddenByAnimBit), hidden) << time;
  }
  // Replaced, the bit is cleared.
  instance->_time = 0.5f;
  track->evaluate(instance);
  instance->resetTracks();
  EXPECT_FALSE(visual->hasBit(Trellis::kHiddenByAnimBit));
}

TEST_F(Animations, ASubSceneTrackStartsTheSubScenesAnimationWhenItsKeyframeChanges) {
  auto* sub = keep(make<TrellisScene>());
  scene->_children->append(sub);
  scene->linkChildren();
  const auto subAnimation = [&](float length, bool loop) {
    auto* a = keep(make<TrellisAnimation>());
    a->_lengthFloat = length;
    a->_loop = loop;
    sub->_animList->append(a);
    return a;
  };
  TrellisAnimation* walk = subAnimation(0.5f, true);
  TrellisAnimation* stand = subAnimation(2.0f, false);
  TrellisAnimation* outer = animation(5.0f);
  auto* track = make<TrellisSubSceneTrack>();
  track->_scene = sub;
  for (const auto& [time, anim] : {std::pair{0.0f, walk}, std::pair{1.0f, stand}}) {
    auto* key = make<TrellisSubSceneKeyframe>();
    key->_timeFloat = time;
    key->_speed = 1.0f;
    Trellis::replaceRef(key->_anim, anim);
    track->append(key);
    key->release();
  }
  outer->append(track);
  track->release();
  TrellisAnimationInstance* instance = scene->playAnimation(outer, 0.0f, -1.0f, 0.0f);
  instance->_time = 0.2f;
  track->evaluate(instance);
  instance->_time = 0.7f;
  track->evaluate(instance);
  // One start for the keyframe; the local time wrapped by the walk's length.
  ASSERT_EQ(sub->_activeAnims->getCount(), 1);
  TrellisAnimationInstance* walking = sub->findActiveAnimation(walk);
  ASSERT_NE(walking, nullptr);
  EXPECT_NEAR(walking->_time, 0.2f, 1e-6f);
  // The next keyframe starts the next animation at its local time.
  instance->_time = 1.25f;
  track->evaluate(instance);
  TrellisAnimationInstance* standing = sub->findActiveAnimation(stand);
  ASSERT_NE(standing, nullptr);
  EXPECT_FLOAT_EQ(standing->_time, 0.25f);
  EXPECT_TRUE(walking->_isStale);
}

TEST_F(Animations, NamedAnimationsAreListedWhileTheyLive) {
  auto* named = make<TrellisAnimation>();
  named->_name = Core::kwStringRef("slide");
  // The registry takes animations when they are made (here: made again).
  named->userInstantiate(false);
  EXPECT_EQ(ui->findAnimation("slide"), named);
  named->release();
  EXPECT_EQ(ui->findAnimation("slide"), nullptr);
}

}  // namespace
