/*
 * Checks how animations are bound to skeleton bones, how play time becomes stream time, and how
 * playing states and decoding contexts are borrowed from pools and given back. A binding holds a
 * track index for a bone, or -1 where no track fits. A compressed animation needs a state with a
 * context: activate takes the context from the pool, update decodes into it and deactivate gives
 * it up. Tests that depend on the context pool set it up with contextPool first, because its
 * growth setting and presets decide whether a request can succeed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/render/anim/anim_fixture.h"
#include "tests/support/report_capture.h"

namespace Anim {
namespace {

class Animations : public AnimTest {};

TEST_F(Animations, GenericDurationComesFromTheReferenceTrackAndBindingIgnoresCase) {
  const Math::kwQuaternionf id(0, 0, 0, 1);
  kwAnimation2Generic* one = generic("one", {track("hip", {{0, id}, {400, id}})});
  kwAnimation2Generic* two = generic("two", {track("hip", {{0, id}, {400, id}}), track("knee", {{0, id}, {900, id}})});
  kwAnimation2Generic* none = generic("none", {});
  EXPECT_EQ(one->getDuration(), 400) << "a single track is the reference";
  EXPECT_EQ(two->getDuration(), 900) << "with two or more, the second track";
  EXPECT_EQ(two->getTransformSourceCount(), 2);
  EXPECT_EQ(none->getDuration(), 0);
  EXPECT_EQ(none->getPlayMode(), kPlayModeManual);

  kwSkeleton2* s = skeleton({{"root", -1, -1}, {"Hip", 0, 0}, {"Knee", 1, 1}, {"toe", 2, -1}});
  // The result is a position in the animation's own binding list, so the first binding made is 0.
  // The same call later returns that position again instead of adding an entry.
  const int at = two->findOrCreateBinding(s, kReflectNone);
  ASSERT_EQ(at, 0);
  kwAnimationBinding2* b = two->getBinding(at);
  // Two of the four bones have a track: root has no track of its name and neither does toe, so
  // both stay out of the count.
  EXPECT_EQ(b->_bindCount, 2);
  EXPECT_EQ(b->getIndices()[1], 0) << "Hip takes the track named hip";
  EXPECT_EQ(b->getIndices()[2], 1);
  EXPECT_EQ(b->getIndices()[3], -1);
  EXPECT_EQ(two->findOrCreateBinding(s, kReflectNone), 0) << "found again, not made twice";
  EXPECT_EQ(none->findOrCreateBinding(s, kReflectNone), -1) << "a binding that maps no bone is dropped";
  EXPECT_EQ(none->_bindingList->getCount(), 0);
}

// Unlike the generic binding, this one tells Hip from hip. The missed bone keeps -1 and does not
// end the search: knee and toe are still found at 2 and 3, which gives a bind count of 3.
TEST_F(Animations, CompressedBindingIsExactAndInOrder) {
  kwAnimation2RotSlpTxLrpRepEn* a = compressed("walk", {"root", "Hip", "knee", "toe"}, 1.0f, &swing);
  kwSkeleton2* s = skeleton({{"root", -1, -1}, {"hip", 0, 0}, {"knee", 1, 1}, {"toe", 2, 2}});
  auto* b = make<kwAnimationBinding2>();
  a->bind(b, s);
  EXPECT_EQ(b->getIndices()[0], 0);
  EXPECT_EQ(b->getIndices()[1], -1) << "hip is not Hip: names compare exactly";
  EXPECT_EQ(b->getIndices()[2], 2);
  EXPECT_EQ(b->getIndices()[3], 3);
  EXPECT_EQ(b->_bindCount, 3);

  // Tracks in reverse bone order are still found (the search wraps).
  kwAnimation2RotSlpTxLrpRepEn* reversed = compressed("rev", {"c", "b", "a"}, 1.0f, &swing);
  auto* r = make<kwAnimationBinding2>();
  reversed->bind(r, threeBones());
  // Bone a is found at the last name, 2, so the search for b has to wrap past the end to reach 1,
  // and the one for c wraps again to reach 0.
  EXPECT_EQ(r->getIndices()[1], 2);
  EXPECT_EQ(r->getIndices()[2], 1);
  EXPECT_EQ(r->getIndices()[3], 0);
}

// In bone order every bone is found at the first name looked at: a name
// list whose entries after the expected one are traps shows that nothing
// past it is compared.
TEST_F(Animations, CompressedBindingInBoneOrderComparesOncePerBone) {
  // The second a and b sit at 4 and 5, so a search that started beyond the first copies would
  // return those instead of 1 and 2.
  kwAnimation2RotSlpTxLrpRepEn* a = compressed("walk", {"root", "a", "b", "c", "a", "b"}, 1.0f, &swing);
  auto* b = make<kwAnimationBinding2>();
  a->bind(b, threeBones());
  // A search from 0 would find the earlier copies as well; the cursor
  // after each hit makes the next bone the next name.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(b->getIndices()[i], i);
}

// Both animations last one second, so the two maps differ at and beyond the ends. At 2500 ms the
// clamped one holds its end, 1.0, while the repeating one is halfway through a later pass, 0.5. At
// exactly 1000 ms clamping still gives the end but repeating is back at 0.
TEST_F(Animations, TimeMapsClampAndRepeat) {
  auto* clamp = compressed<kwAnimation2RotSlpTxLrpClpEn>("clamp", {"a"}, 1.0f, &swing);
  auto* repeat = compressed("repeat", {"a"}, 1.0f, &swing);
  EXPECT_EQ(clamp->getDuration(), 1000);
  EXPECT_EQ(clamp->getPlayMode(), kPlayModeClamp);
  EXPECT_EQ(repeat->getPlayMode(), kPlayModeRepeat);
  struct Case {
    int ms;
    float clamped, repeated;
  };
  // Negative times stay negative (the decoder shows them as the first frame).
  for (const Case& c : {Case{1000, 1.0f, 0.0f}, Case{2500, 1.0f, 0.5f}, Case{-250, 0.0f, -0.25f}, Case{-1000, 0.0f, -2.0f},
                        Case{999, 0.999f, 0.999f}, Case{std::numeric_limits<int32_t>::min(), 0.0f, -0.648f}}) {
    EXPECT_NEAR(clamp->getStreamTime(c.ms), c.clamped, 1e-4f) << c.ms;
    // The smallest integer is compared for the clamped map alone. For the repeating map the check
    // after the loop asks just for a finite result, not for the value in the table.
    if (c.ms != std::numeric_limits<int32_t>::min()) {
      EXPECT_NEAR(repeat->getStreamTime(c.ms), c.repeated, 1e-4f) << c.ms;
    }
  }
  EXPECT_TRUE(std::isfinite(repeat->getStreamTime(std::numeric_limits<int32_t>::min())));

  // A stream of duration 0 repeats to time 0, never dividing by it.
  auto* still = compressed("still", {"a"}, 0.0f, &swing);
  EXPECT_EQ(still->getDuration(), 0);
  EXPECT_EQ(still->getStreamTime(1234), 0.0f);
  EXPECT_EQ(still->getStreamTime(-5), 0.0f);
}

TEST_F(Animations, FindBindingMatchesTheReflectionType) {
  kwAnimation2Generic* a = generic("walk", {track("arm_l", {}), track("arm_r", {}), track("spine", {})});
  kwSkeleton2* s = skeleton({{"root", -1, -1}, {"arm_l", 0, 0}, {"arm_r", 0, 1}, {"spine", 0, 2}});
  EXPECT_EQ(a->findBinding(nullptr, kReflectNone), -1);
  // Looking up never creates: the skeleton is valid here, yet there is nothing to find until
  // findOrCreateBinding has run.
  EXPECT_EQ(a->findBinding(s, kReflectNone), -1);
  ASSERT_EQ(a->findOrCreateBinding(s, kReflectNone), 0);
  EXPECT_EQ(a->findBinding(s, kReflectPlaneYZ), -1) << "a binding without a mask is not mirrored";
  // The mirrored binding is a second entry for the same skeleton. It goes to position 1 and the
  // plain one keeps position 0, so both can be found by their reflection type.
  ASSERT_EQ(a->findOrCreateBinding(s, kReflectPlaneYZ), 1);
  kwAnimationBinding2* m = a->getBinding(1);
  EXPECT_EQ(m->getIndices()[1], 1) << "arm_l plays arm_r's track";
  EXPECT_EQ(m->getIndices()[2], 0);
  EXPECT_EQ(a->findBinding(s, kReflectPlaneYZ), 1);
  EXPECT_EQ(a->findBinding(s, kReflectNone), 0);
  EXPECT_EQ(a->findBinding(s, kReflectPlaneXZ), -1);
  // Removal goes by skeleton and not by reflection type, so this one call takes out the plain and
  // the mirrored binding together.
  a->removeBindings(s);
  EXPECT_EQ(a->_bindingList->getCount(), 0);
}

TEST_F(Animations, ADamagedStreamLeavesAnAnimationWithoutTracks) {
  Core::kwReportCapture capture;
  auto* a = make<kwAnimation2RotSlpTxLrpRepEn>("bad");
  a->_transformSourceNameList->append("a");
  const uint8_t junk[40] = {1, 2, 3};
  EXPECT_NE(a->setStream(junk, sizeof junk), 0);
  // The name list already holds one name, so a count of 0 shows that a name without a loaded
  // stream does not count as a track.
  EXPECT_EQ(a->getTransformSourceCount(), 0);
  EXPECT_EQ(a->getDuration(), 0);
  auto* b = make<kwAnimationBinding2>();
  a->bind(b, threeBones());
  kwAnimationCombiner2* c = combinerOf(threeBones());
  // The pool may grow here, so the refusal that follows cannot be put down to a lack of contexts.
  contextPool(true);
  EXPECT_EQ(c->addAnimation(request(a), nullptr), 1) << "nothing plays it";
  EXPECT_EQ(c->getStateCount(), 0);
}

// ---- states

TEST_F(Animations, AFreshStateAndItsSetup) {
  auto* s = make<kwAnimationState2>();
  EXPECT_EQ(s->_localTime, std::numeric_limits<int32_t>::min());
  EXPECT_TRUE(s->_new);
  EXPECT_EQ(s->_timeScale, 1.0f);
  EXPECT_EQ(s->_status, kStatePlaying);
  ASSERT_NE(s->_boneIndexList, nullptr);
  EXPECT_GE(s->_boneIndexList->getCapacity(), 64);
  auto* a = generic("a", {});
  // A value other than the initial one, so that the check after setup shows the time being reset
  // and not merely untouched.
  s->_localTime = 5;
  // The numbers differ so that each can be followed: the 3 turns up as the transition mode and the
  // 2 is what setup returns.
  EXPECT_EQ(s->setup(a, 1, 3, 2), 2);
  EXPECT_EQ(s->_animation, a);
  EXPECT_EQ(s->_transitionMode, 3);
  EXPECT_EQ(s->_localTime, std::numeric_limits<int32_t>::min());
  s->setup(nullptr, 0, 0, 0);
}

TEST_F(Animations, ACompressedStateDecodesOnlyOutsideItsKeyPair) {
  contextPool(true);
  AnimTools::kwAnimStreamOutput keys;
  auto* a = compressed("walk", {"a", "b"}, 1.0f, &swing, {}, &keys);
  auto* s = static_cast<kwAnimationState2Enbaya*>(kwTakeAnimationState(kwAnimationState2Enbaya::getClassMetaSafe()));
  ASSERT_NE(s, nullptr);
  s->setup(a, 0, 0, 0);
  s->activate();
  ASSERT_NE(s->_context, nullptr);
  // At 10 frames a second, 250 ms is frame 2.5. The context stands on the upper key of the pair,
  // 3, and the ratio 0.5 is the way from key 2 to key 3.
  s->_localTime = 250;  // frames 2 and 3 at 10 a second
  s->update();
  EXPECT_EQ(s->_context->getFrame(), 3);
  EXPECT_NEAR(s->_keyframeRatio, 0.5f, 1e-4f);
  // Moving the context by hand shows whether update decodes again.
  const int frame = s->_context->getFrame();
  s->_localTime = 280;
  s->update();
  EXPECT_EQ(s->_context->getFrame(), frame) << "inside the pair: no decode";
  EXPECT_NEAR(s->_keyframeRatio, 0.8f, 1e-4f);
  // 610 ms is frame 6.1, outside the pair 2 and 3, so this update has to decode: the upper key
  // becomes 7 and the ratio 0.1.
  s->_localTime = 610;
  s->update();
  EXPECT_EQ(s->_context->getFrame(), 7);
  EXPECT_NEAR(s->_keyframeRatio, 0.1f, 1e-3f);
  s->deactivate();
  EXPECT_EQ(s->_context, nullptr);
  kwReleaseAnimationState(s);
  s->release();
}

TEST_F(Animations, ReleasingAStateThePoolDoesNotHoldDoesNothing) {
  // Made directly and not taken from a pool, which is why the release below must leave its
  // animation in place.
  auto* loose = make<kwAnimationState2>();
  auto* a = generic("a", {});
  loose->setup(a, 0, 0, 0);
  kwReleaseAnimationState(loose);
  EXPECT_EQ(loose->_animation, a) << "left alone";
  loose->setup(nullptr, 0, 0, 0);

  kwAnimationState2* pooled = kwTakeAnimationState(kwAnimationState2::getClassMetaSafe());
  ASSERT_NE(pooled, nullptr);
  ASSERT_TRUE(kwGetAnimationPools().states->contains(pooled));
  // Counted after the state was taken, so giving it back must lower the number by exactly one.
  const unsigned before = kwGetAnimationPools().states->getAllocatedCount();
  pooled->setup(a, 0, 0, 0);
  pooled->_localTime = 77;
  kwReleaseAnimationState(pooled);
  EXPECT_EQ(kwGetAnimationPools().states->getAllocatedCount(), before - 1);
  EXPECT_EQ(pooled->_animation, nullptr) << "reset in its pool";
  EXPECT_EQ(pooled->_localTime, std::numeric_limits<int32_t>::min());
  EXPECT_EQ(a->getTransformSourceCount(), 0);
  EXPECT_NE(a->_transformSourceList, nullptr) << "the animation it played is not reset with it";
  // The state is still read after it went back to its pool, so the reference held here is dropped
  // last.
  pooled->release();
}

// ---- context pool

TEST_F(Animations, ContextPoolKeysFollowTheGranularity) {
  Core::kwReportCapture capture;
  // Granularity 4, no growth, and presets of two contexts for 11 bones and one for 12. Requests
  // are rounded up to a multiple of 4, so 11 asks for key 12, while the presets keep their
  // unrounded counts as keys.
  kwEnbayaContextPool* pool = contextPool(false, 4, {{11, 2}, {12, 1}});
  EXPECT_EQ(pool->_poolGranularity, 4);
  ASSERT_EQ(pool->getPoolCount(), 2);
  // The sum is compared because the order of the pools is left open.
  EXPECT_EQ(pool->getPoolKey(0) + pool->getPoolKey(1), 23u) << "presets keyed by exactly their count";
  const int twelve = pool->findPool(12);
  ASSERT_GE(twelve, 0);
  EXPECT_EQ(pool->getPoolKey(twelve), 12u);
  EXPECT_EQ(pool->findPool(11), twelve) << "11 and 12 share the pool keyed 12";
  const int eleven = pool->getPoolKey(0) == 11u ? 0 : 1;
  PgAnimationContext* c = pool->allocate(11);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(pool->getUsedCount(twelve), 1);
  EXPECT_EQ(pool->getUsedCount(eleven), 0) << "the pool preset for 11 goes unused";
  EXPECT_EQ(reinterpret_cast<uintptr_t>(c) % 16, 0u);
  EXPECT_GE(c->getCapacity(), 12);
  // The single context of this pool went to the 11-bone request, so a true 12-bone request finds
  // nothing left.
  EXPECT_EQ(pool->allocate(12), nullptr) << "exhausted without auto-expand";
  EXPECT_TRUE(Sg::reported(capture, "Exhausted context pool for 12-bone animations at count 1. (actual bone count is 12)"));
  // 40 is already a multiple of 4, so its key stays 40. No pool has that key, and without growth
  // none is made, hence a different report from the exhausted case.
  EXPECT_EQ(pool->allocate(40), nullptr);
  EXPECT_TRUE(Sg::reported(capture, "Could not find a context pool for 40-bone animations."));
  pool->releaseContext(c);
  EXPECT_EQ(pool->getUsedCount(twelve), 0);
}

TEST_F(Animations, GranularityIsRaisedToAPowerOfTwoAndNeverBelowOne) {
  for (auto [setting, want] : {std::pair{3, 4}, std::pair{1, 1}, std::pair{0, 1}, std::pair{-8, 1}, std::pair{16, 16}}) {
    kwEnbayaContextPool* pool = contextPool(false, setting);
    EXPECT_EQ(pool->_poolGranularity, want) << setting;
    // A count of 5 shows the rounding: granularity 4 gives key 8, 16 gives 16, and 1 leaves it at
    // 5. Settings of 0 and -8 act like 1.
    EXPECT_EQ(pool->getKey(5), setting == 16 ? 16u : (want == 4 ? 8u : 5u)) << setting;
  }
}

TEST_F(Animations, AutoExpandGrowsOneAtATimeAndReleaseKeepsTheOthersInOrder) {
  Core::kwReportCapture capture;
  kwEnbayaContextPool* pool = contextPool(true);
  PgAnimationContext* c[3];
  // The first request creates the pool and the later ones add a context each, which is why the
  // third reports 2 -> 3.
  for (auto*& x : c) {
    x = pool->allocate(6);
    ASSERT_NE(x, nullptr);
  }
  EXPECT_TRUE(Sg::reported(capture, "Allocating context pool for 6-bone animations."));
  EXPECT_TRUE(Sg::reported(capture, "Expanding context pool for 6-bone animations 2 -> 3. (actual bone count is 6)"));
  const int p = pool->findPool(6);
  EXPECT_EQ(pool->getContextCount(p), 3);
  pool->releaseContext(c[2]);  // the last one in use
  EXPECT_EQ(pool->getContext(p, 0), c[0]);
  EXPECT_EQ(pool->getContext(p, 1), c[1]);
  EXPECT_EQ(pool->getUsedCount(p), 2);
  // Contexts in use stay packed at the front. Releasing slot 0 moves c[1] into it, and c[0] joins
  // the free ones behind, where the next allocate picks it up ahead of c[2].
  pool->releaseContext(c[0]);  // the last in use takes its place
  EXPECT_EQ(pool->getContext(p, 0), c[1]);
  EXPECT_EQ(pool->getUsedCount(p), 1);
  EXPECT_EQ(pool->allocate(6), c[0]) << "free contexts are handed out again, nothing allocated";
  EXPECT_EQ(pool->getContextCount(p), 3);
}

TEST_F(Animations, AnExhaustedPoolMakesTheCompressedStateFailItsRequest) {
  Core::kwReportCapture capture;
  contextPool(false, 1, {{3, 1}});
  auto* a = compressed("walk", {"a", "b", "c"}, 1.0f, &swing);
  kwAnimationCombiner2* one = combinerOf(threeBones());
  kwAnimationCombiner2* two = combinerOf(threeBones());
  EXPECT_EQ(one->addAnimation(request(a), nullptr), 0);
  // Taken while the first combiner is playing, so an equal number after the refusal means that the
  // failed request kept no state.
  const unsigned states = kwGetAnimationPools().enbayaStates->getAllocatedCount();
  EXPECT_EQ(two->addAnimation(request(a), nullptr), 1);
  EXPECT_TRUE(Sg::reported(capture, "virtual void Anim::kwAnimationState2Enbaya::activate(): exhausted context pool for "
                                    "3-bone animations at count 1."));
  EXPECT_EQ(two->getStateCount(), 0);
  EXPECT_EQ(kwGetAnimationPools().enbayaStates->getAllocatedCount(), states) << "the state went back";
  // The pool has one context and cannot grow, so the second combiner can succeed only if removing
  // these states gives that context back.
  one->removeAllAnimationStates();
  EXPECT_EQ(two->addAnimation(request(a), nullptr), 0) << "the context came back";
  two->removeAllAnimationStates();
}

}  // namespace
}  // namespace Anim
