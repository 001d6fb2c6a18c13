/*
 * Drives the animation combiner through its life cycle: requests become states, states put
 * elements on the bones, and each update ramps blend ratios and poses the skeleton. The early
 * tests build a state, binding and element by hand to check a single element; the later ones go
 * through addAnimation and update. Times are integer milliseconds chosen by the test, and a
 * state's clock starts at its first update rather than when it is added, which is why many tests
 * update once before they measure. Most expected values follow from constant rotations, so a
 * result depends on ratios and layer order alone.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tests/render/anim/anim_fixture.h"
#include "tests/support/report_capture.h"

namespace Anim {
namespace {

class Combiner : public AnimTest {
 protected:
  const Math::kwQuaternionf id{0, 0, 0, 1};
  // An animation of the bones "a", "b", "c" holding one rotation (and, when
  // given, one translation) over the duration.
  kwAnimation2Generic* hold(const char* name, Math::kwQuaternionf q, int duration = 1000,
                            const Math::kwVec3f* t = nullptr) {
    // Both keys hold the same rotation, so sampling gives q at any time in the duration. The root
    // has no track, so the combiner puts no element on bone 0.
    return generic(name, {track("a", {{0, q}, {duration, q}}, t), track("b", {{0, q}, {duration, q}}, t),
                          track("c", {{0, q}, {duration, q}}, t)});
  }
  kwBoneElementList* elements(kwAnimationCombiner2* c, int bone) { return c->getBoneElements(bone); }
};

// ---- bone elements

TEST_F(Combiner, ElementsStartFromTheRestPoseOrIdentity) {
  kwSkeleton2* s = threeBones();
  // Bone 1 is "a"; bone 0 is the root. The track below has no translation, so this rest value must
  // show through.
  s->getBone(1)->_translation = Math::kwVec3f(1, 2, 3);
  kwAnimation2Generic* a = generic("a", {track("a", {{0, aboutX(0.5f)}, {100, aboutX(0.5f)}})});
  ASSERT_EQ(a->findOrCreateBinding(s, kReflectNone), 0);
  kwAnimationBinding2* b = a->getBinding(0);
  auto* state = make<kwAnimationState2>();
  state->setup(a, 0, 0, 0);
  state->_localTime = 50;
  auto* e = make<kwBoneElementGeneric>();
  // The element takes its transform source from the binding: bone 1 maps to the first track.
  e->init(state, 1, b, 7);
  EXPECT_EQ(e->_priority, 7);
  EXPECT_EQ(e->_transformSource, a->_transformSourceList->getAt(0));
  EXPECT_FALSE(e->_useTranslation);
  e->evaluate();
  expectQuat(e->_quaternion, aboutX(0.5f));
  EXPECT_EQ(e->_translation.y, 2.0f) << "a source without translation keeps the rest translation";

  // Set before init, because init chooses the starting pose from it. With zero and identity as the
  // start, a channel the source lacks adds nothing, where a rest pose would be added on top of the
  // base's.
  state->_additive = true;
  auto* additive = make<kwBoneElementGeneric>();
  additive->init(state, 1, b, 1);
  EXPECT_EQ(additive->_translation.x, 0.0f) << "additive elements start at zero";
  EXPECT_EQ(additive->_translation.y, 0.0f);
  expectQuat(additive->_quaternion, id);

  additive->resetBoneElement();
  EXPECT_EQ(additive->_priority, 1) << "the reset keeps the priority";
  // The reset drops the pointers to state and source, so the element no longer refers to either.
  EXPECT_EQ(additive->_animationState, nullptr);
  EXPECT_EQ(additive->_transformSource, nullptr);
  EXPECT_EQ(additive->_context, 1);
  // Detaches the hand-made state from its animation before the fixture is torn down.
  state->setup(nullptr, 0, 0, 0);
}

TEST_F(Combiner, MirroredElementsReflectTheirRotation) {
  kwSkeleton2* s = threeBones();
  // A unit quaternion: 0.01 + 0.04 + 0.09 = 0.14, and w takes up the rest. Three different
  // components make a wrong sign or a swapped axis visible.
  const Math::kwQuaternionf q(0.1f, 0.2f, 0.3f, std::sqrt(1.0f - 0.14f));
  kwAnimation2Generic* a = generic("a", {track("a", {{0, q}, {100, q}})});
  auto* b = make<kwAnimationBinding2>();
  // Bound to a binding of the test's own, whose reflection type can then be changed from case to
  // case.
  a->bind(b, s);
  struct Case {
    int type;
    Math::kwQuaternionf want;
  };
  auto* state = make<kwAnimationState2>();
  state->setup(a, 0, 0, 0);
  state->_localTime = 0;
  // Mirroring a rotation keeps the axis component along the plane's normal and negates the two in
  // the plane. For the YZ plane (0.1, 0.2, 0.3) becomes (0.1, -0.2, -0.3); for the XZ plane y is
  // the one kept.
  for (const Case& c : {Case{kReflectPlaneYZ, {q.x, -q.y, -q.z, q.w}}, Case{kReflectPlaneXZ, {-q.x, q.y, -q.z, q.w}},
                        Case{kReflectNone, q}}) {
    // The element picks up the type in init, so it is set first and each case makes a new element.
    b->setReflectionType(1, c.type);
    auto* e = make<kwBoneElementGeneric>();
    e->init(state, 1, b, 0);
    EXPECT_EQ(e->_reflectionType, c.type);
    e->evaluate();
    expectQuat(e->_quaternion, c.want);
  }
  state->setup(nullptr, 0, 0, 0);
}

TEST_F(Combiner, AnEmptyFixedElementPoolFailsTheRequestAndGivesEverythingBack) {
  Core::kwReportCapture capture;
  Core::kwRegistry* registry = Core::kwRegistry::getCurrent();
  // The pools are sized from the registry when they are created, so both settings must be in place
  // before kwCreateAnimationPools.
  registry->setBool("Anim/@boneElementPoolsFixed", true);
  registry->setInt("Anim/@boneElementGenericPoolInitialCapacity", 2);
  kwCreateAnimationPools();
  const kwAnimationPools& pools = kwGetAnimationPools();
  kwAnimationCombiner2* c = combinerOf(threeBones());
  kwAnimation2Generic* a = hold("a", aboutX(0.3f));
  // A result other than 0 means failure. The request is all or nothing: two elements could be had,
  // the third could not, and the checks below find state, elements and bone lists back at zero.
  EXPECT_EQ(c->addAnimation(request(a), nullptr), 1) << "three bones, two elements";
  EXPECT_EQ(c->getStateCount(), 0);
  EXPECT_EQ(pools.generic->getAllocatedCount(), 0u);
  EXPECT_EQ(pools.states->getAllocatedCount(), 0u);
  for (int bone = 0; bone < 4; ++bone) EXPECT_EQ(elements(c, bone)->getCount(), 0);
  EXPECT_TRUE(Sg::reported(capture, "no bone element for animation a"));
  // One track needs one element, which the pool of two can give. This also shows that the failed
  // request returned its elements.
  kwAnimation2Generic* small = generic("small", {track("a", {{0, id}, {10, id}})});
  EXPECT_EQ(c->addAnimation(request(small), nullptr), 0) << "what fits still plays";
  // The states and their elements must be gone before the pools they came from are created anew.
  c->removeAllAnimationStates();
  registry->setBool("Anim/@boneElementPoolsFixed", false);
  kwCreateAnimationPools();
}

// ---- the combiner

TEST_F(Combiner, TheFirstAnimationIsABaseLayerAndEqualPrioritiesStack) {
  kwAnimationCombiner2* c = combinerOf(threeBones());
  kwAnimation2Generic* a = hold("a", aboutX(0.2f));
  kwAnimation2Generic* b = hold("b", aboutX(0.4f));
  // Asks for priority 1 and combine mode 1. With nothing beneath it to blend over, the state gets
  // mode 0, a base layer.
  kwAnimationRequest first = request(a, 1, 1);
  int index = -1;
  ASSERT_EQ(c->addAnimation(first, &index), 0);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(c->getState(0)->_combineMode, 0) << "whatever the request asks";
  ASSERT_EQ(c->addAnimation(request(b, 1, 1), &index), 0);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(c->getState(1)->_combineMode, 1);
  kwBoneElementList* list = elements(c, 2);
  ASSERT_EQ(list->getCount(), 2);
  EXPECT_EQ(list->getAt(0)->_animationState, c->getState(0));
  EXPECT_EQ(list->getAt(1)->_animationState, c->getState(1)) << "the later one lies above";
  // The index is a position in the bone's element list, where the lowest layer comes first.
  EXPECT_EQ(c->getBaseIndex(2), 0);
  EXPECT_EQ(c->findAnimationState(b, 0), 1);
  EXPECT_EQ(c->findAnimationState(b, 2), -1);
  EXPECT_EQ(elements(c, 0)->getCount(), 0) << "the root has no track";

  // Removal does more than drop a state: the one above moves down to index 0 and changes from mode
  // 1 to mode 0, so it can pose the bones alone.
  c->removeAnimationState(c->getState(0));
  ASSERT_EQ(c->getStateCount(), 1);
  EXPECT_EQ(c->getState(0)->_combineMode, 0) << "the one left becomes a base layer";
  EXPECT_EQ(list->getCount(), 1);
  c->update(10);
  expectLocalRotation(c, 1, aboutX(0.4f));
}

TEST_F(Combiner, AnAdditiveLayerAtHalfRatio) {
  kwAnimationCombiner2* c = combinerOf(threeBones());
  const Math::kwVec3f baseMove(1, 2, 3), addMove(4, 0, -2);
  const Math::kwQuaternionf baseQ = aboutX(0.8f);
  // A turn of 0.6 radians about y, as a quaternion holds half the angle. It differs from the
  // base's x axis, so the order of the product matters.
  const Math::kwQuaternionf addQ(0.0f, std::sin(0.3f), 0.0f, std::cos(0.3f));
  kwAnimation2Generic* base = hold("base", baseQ, 1000, &baseMove);
  kwAnimation2Generic* add = hold("add", addQ, 1000, &addMove);
  ASSERT_EQ(c->addAnimation(request(base, 1), nullptr), 0);
  kwAnimationRequest r = request(add, 2);
  // Start and end are equal and the duration is 0, so the ratio is 0.5 from the first update on.
  r.startRatio = 0.5f;
  r.endRatio = 0.5f;
  r.blendDuration = 0;
  r.additive = true;
  ASSERT_EQ(c->addAnimation(r, nullptr), 0);
  c->update(100);
  EXPECT_FLOAT_EQ(c->getState(1)->_currentBlendRatio, 0.5f) << "a ramp of no duration jumps to its end";
  Math::kwQuaternionf half;
  // The layer's share is taken by a slerp from identity towards its rotation, then combined with
  // the base. Translation is base + 0.5 * layer: (1, 2, 3) + (2, 0, -1) = (3, 2, 2).
  half.slerp(0.5f, id, addQ);
  expectLocalRotation(c, 3, kwQuaternionProduct(half, baseQ));
  const Math::kwMatrix44f& m = c->getLocalMatrices()[3];
  EXPECT_NEAR(m.m[3][0], 1 + 2.0f, 1e-5f);
  EXPECT_NEAR(m.m[3][1], 2.0f, 1e-5f);
  EXPECT_NEAR(m.m[3][2], 3 - 1.0f, 1e-5f);
}

TEST_F(Combiner, AZeroRatioBaseIsNotUpdatedAndTheSameTimeEvaluatesOnce) {
  contextPool(true);
  kwAnimationCombiner2* c = combinerOf(threeBones());
  auto* walk = compressed("walk", {"a", "b", "c"}, 2.0f, &swing);
  ASSERT_EQ(c->addAnimation(request(walk), nullptr), 0);
  auto* w = static_cast<kwAnimationState2Enbaya*>(c->getState(0));
  // Starts the state's clock at 0, so time 500 below is 500 ms into the walk: frame 5 at 100 ms a
  // frame.
  c->update(0);
  c->update(500);
  const int frame = w->_context->getFrame();
  EXPECT_EQ(frame, 5);
  EXPECT_EQ(w->_currentBlendRatio, 0.0f) << "no blend parameters: its ratio starts at 0";
  ASSERT_EQ(c->addAnimation(request(hold("wave", aboutX(0.1f)), 2), nullptr), 0);
  // Alone, the walk was decoded even at ratio 0, as frame 5 shows. With a layer above it that work
  // is skipped; otherwise the context would now stand at frame 9.
  c->update(900);
  EXPECT_EQ(w->_context->getFrame(), frame) << "a base at ratio 0 keeps its last decoded keys";

  // Twice the same time: the second update does nothing.
  c->update(1000);
  // A marker planted in the result: it survives an update that evaluates nothing and is
  // overwritten by one that does.
  c->getLocalMatrices()[2].m[3][0] = 42.0f;
  c->update(1000);
  EXPECT_EQ(c->getLocalMatrices()[2].m[3][0], 42.0f);
  c->update(1010);
  EXPECT_NE(c->getLocalMatrices()[2].m[3][0], 42.0f);
  c->removeAllAnimationStates();
}

TEST_F(Combiner, ACompressedAnimationPosesItsBonesFromTheStream) {
  contextPool(true);
  kwAnimationCombiner2* c = combinerOf(threeBones());
  AnimTools::kwAnimStreamOutput keys;
  // The list {1} gives translation to the second track, "b". The keys written out beside the
  // stream are what the decoded pose is compared with.
  auto* walk = compressed("walk", {"a", "b", "c"}, 2.0f, &swing, {1}, &keys);
  ASSERT_EQ(c->addAnimation(request(walk), nullptr), 0);
  c->update(0);
  c->update(250);  // halfway between frames 2 and 3
  for (int track = 0; track < 3; ++track) {
    const auto& k2 = keys.keys[2][track];
    const auto& k3 = keys.keys[3][track];
    Math::kwQuaternionf want;
    want.slerp(0.5f, {k2.rotation[0], k2.rotation[1], k2.rotation[2], k2.rotation[3]},
               {k3.rotation[0], k3.rotation[1], k3.rotation[2], k3.rotation[3]});
    // Track 0 drives bone 1, as the root has no track.
    expectLocalRotation(c, track + 1, want);
  }
  EXPECT_NEAR(c->getLocalMatrices()[2].m[3][0], 1.0f, 1e-3f) << "track b carries translation";
  EXPECT_EQ(c->getLocalMatrices()[3].m[3][0], 0.0f) << "track c does not: the rest translation";
  // The element class depends on what the track holds: one with translation for "b", rotation
  // alone for "c".
  EXPECT_EQ(elements(c, 2)->getAt(0)->getMeta(), kwBoneElementRotTxEn::getClassMetaSafe());
  EXPECT_EQ(elements(c, 3)->getAt(0)->getMeta(), kwBoneElementRotEn::getClassMetaSafe());
  c->removeAllAnimationStates();
}

// ---- ramps and transitions

TEST_F(Combiner, RampsHoldTheirValueOutsideTheirSpan) {
  struct Case {
    int mode;
    int time;
    float ratio;
  };
  // Ramp 0 -> 0.5 over 100 ms from 1000 (its first update).
  for (const Case& k : {Case{kTransitionNoRampLayered, 1050, 0.25f}, Case{kTransitionNoRampLayered, 1200, 1.0f},
                        Case{kTransitionNoRampLayered, 990, 1.0f}, Case{kTransitionHold, 1200, 0.5f},
                        Case{kTransitionHold, 1050, 0.25f}}) {
    kwAnimationCombiner2* c = combinerOf(threeBones());
    ASSERT_EQ(c->addAnimation(request(hold("base", id)), nullptr), 0);
    kwAnimationRequest r = request(hold("layer", aboutX(0.5f)), 2, 2);
    r.transitionMode = k.mode;
    r.startRatio = 0.0f;
    r.endRatio = 0.5f;
    r.blendDuration = 100;
    ASSERT_EQ(c->addAnimation(r, nullptr), 0);
    // The first update fixes the start of the ramp, so it must come before the time under test,
    // even for 990, which lies before that start.
    c->update(1000);
    EXPECT_EQ(c->getState(1)->_blendStartTime, 1000);
    c->update(k.time);
    EXPECT_NEAR(c->getState(1)->_currentBlendRatio, k.ratio, 1e-6f) << k.mode << " at " << k.time;
    c->removeAllAnimationStates();
  }
}

TEST_F(Combiner, WithoutParametersOrTransitionsALayerFadesInOverAThird) {
  kwAnimationCombiner2* c = combinerOf(threeBones());
  ASSERT_EQ(c->addAnimation(request(hold("base", id)), nullptr), 0);
  c->update(0);
  ASSERT_EQ(c->addAnimation(request(hold("layer", aboutX(0.6f), 900), 2), nullptr), 0);
  kwAnimationState2* s = c->getState(1);
  c->update(4000);
  // A third of the layer's 900 ms. At 4150 the ramp stands at 150 / 300 = 0.5, and at 4300 it is
  // complete.
  EXPECT_EQ(s->_blendDuration, 300);
  EXPECT_EQ(s->_localTime, 0);
  EXPECT_EQ(s->_currentBlendRatio, 0.0f) << "the ratio waits for the next update";
  c->update(4150);
  EXPECT_EQ(s->_localTime, 150);
  EXPECT_NEAR(s->_currentBlendRatio, 0.5f, 1e-6f);
  c->update(4300);
  EXPECT_EQ(s->_combineMode, 0) << "complete: a base layer (mode 0)";
  // The finished layer is now the base of bone 1, although the old base still lies beneath it at
  // index 0.
  EXPECT_EQ(c->getBaseIndex(1), 1);
}

TEST_F(Combiner, TransitionPointsPickTheNextMomentOfTheBaseCycle) {
  struct Case {
    int baseTime;
    int transitionTime;
  };
  // The points lie at 100, 500 and 900 in a cycle of 1000. Time 2600 is 600 into the cycle, so the
  // next point is 900, at 2900. Time 2950 is past all three, so the search wraps to 100 in the
  // next cycle, at 3100.
  for (const Case& k : {Case{2600, 2900}, Case{2950, 3100}}) {
    kwAnimationCombiner2* c = combinerOf(threeBones());
    kwAnimation2Generic* base = hold("base", id, 1000);
    kwAnimation2Generic* next = hold("next", aboutX(1.0f), 1000);
    auto* x = make<kwAnimationTransition>();
    x->_baseAnimation = base;
    kwAnimationTransitionPoint2* points[3];
    for (int i = 0; i < 3; ++i) {
      points[i] = make<kwAnimationTransitionPoint2>();
      points[i]->_transitionTime = 100 + 400 * i;
      points[i]->_parameters = make<kwAnimationTransitionParameters>();
      // The field is a plain pointer, so the reference the point holds is counted by hand.
      Core::kwObjectAddRef(points[i]->_parameters);
      points[i]->_parameters->_startRatio = 0.0f;
      points[i]->_parameters->_endRatio = 1.0f;
      points[i]->_parameters->_duration = 200;
      points[i]->_parameters->_targetStartTime = 50 * i;
    }
    ASSERT_EQ(x->setPoints(points, 3), 0);
    next->_transitionList->append(x);
    ASSERT_EQ(c->addAnimation(request(base), nullptr), 0);
    // Starts the base at 0, so its place in the cycle is simply the time modulo 1000.
    c->update(0);
    c->update(k.baseTime);
    ASSERT_EQ(c->addAnimation(request(next, 2), nullptr), 0);
    kwAnimationState2* s = c->getState(1);
    c->update(k.baseTime);
    EXPECT_EQ(s->_baseState, c->getState(0));
    EXPECT_EQ(s->_status, kStateWaiting);
    EXPECT_EQ(s->_baseTransitionTime, k.transitionTime) << k.baseTime;
    // Turns the transition time back into a point index: 2900 gives (900 - 100) / 400 = 2 and 3100
    // gives 0. The new animation then starts at that point's target time, 100 or 0.
    const int chosen = (k.transitionTime % 1000 - 100) / 400;
    EXPECT_EQ(s->_animationStartTime, 50 * chosen);
    c->update(k.transitionTime - 1);
    EXPECT_EQ(s->_status, kStateWaiting);
    c->update(k.transitionTime);
    EXPECT_EQ(s->_status, kStatePlaying);
    EXPECT_EQ(s->_localTime, 50 * chosen);
    // Halfway through the 200 ms ramp, which counts from the transition time and not from the
    // request.
    c->update(k.transitionTime + 100);
    EXPECT_NEAR(s->_currentBlendRatio, 0.5f, 1e-6f);
    c->removeAllAnimationStates();
  }
}

TEST_F(Combiner, BrokenTransitionsAreMendedOnce) {
  Core::kwReportCapture capture;
  kwAnimationCombiner2* c = combinerOf(threeBones());
  kwAnimation2Generic* base = hold("base", id, 1000);
  // A single key at time 0 leaves no span between first and last key.
  kwAnimation2Generic* still = generic("still", {track("a", {{0, id}})});  // duration 0
  kwAnimation2Generic* next = hold("next", aboutX(1.0f), 600);
  // From base: neither points nor parameters. From still: points, but a
  // cycle of 0 to place them in.
  auto* empty = make<kwAnimationTransition>();
  empty->_baseAnimation = base;
  next->_transitionList->append(empty);
  ASSERT_EQ(c->addAnimation(request(base), nullptr), 0);
  c->update(0);
  ASSERT_EQ(c->addAnimation(request(next, 2), nullptr), 0);
  c->update(100);
  kwAnimationState2* s = c->getState(1);
  EXPECT_EQ(s->_status, kStatePlaying);
  // With nothing usable in the transition, the state plays at once and fades in over a third of
  // its 600 ms.
  EXPECT_EQ(s->_blendDuration, 200) << "the default ramp";
  EXPECT_TRUE(Sg::reported(capture, "neither points nor parameters"));
  c->removeAllAnimationStates();

  auto* point = make<kwAnimationTransitionPoint2>();
  point->_transitionTime = 10;
  auto* fromStill = make<kwAnimationTransition>();
  fromStill->_baseAnimation = still;
  fromStill->setPoints(&point, 1);
  // The count field is not trusted on its own: getPointCount stays at the one point in the array,
  // and an index beyond it gives null.
  fromStill->_transitionPointCount = 4;  // more than the array holds
  EXPECT_EQ(fromStill->getPointCount(), 1);
  EXPECT_EQ(fromStill->getPoint(3), nullptr);
  next->_transitionList->removeAll();
  next->_transitionList->append(fromStill);
  ASSERT_EQ(c->addAnimation(request(still), nullptr), 0);
  c->update(0);
  ASSERT_EQ(c->addAnimation(request(next, 2), nullptr), 0);
  c->update(50);
  EXPECT_EQ(c->getState(1)->_status, kStatePlaying) << "no division by the duration of 0";
  EXPECT_TRUE(Sg::reported(capture, "duration 0"));
  c->removeAllAnimationStates();

  // A waiting state whose base state is gone starts at once.
  auto* fromBase = make<kwAnimationTransition>();
  fromBase->_baseAnimation = base;
  // The same point, moved late into the base's cycle of 1000, so that the state still waits at
  // time 10.
  point->_transitionTime = 900;
  fromBase->setPoints(&point, 1);
  next->_transitionList->removeAll();
  next->_transitionList->append(fromBase);
  ASSERT_EQ(c->addAnimation(request(base), nullptr), 0);
  c->update(0);
  ASSERT_EQ(c->addAnimation(request(next, 2), nullptr), 0);
  kwAnimationState2* waiting = c->getState(1);
  c->update(10);
  ASSERT_EQ(waiting->_status, kStateWaiting);
  // Keeps the state readable by the test whatever the combiner does with it; the release below
  // pairs with this.
  Core::kwObjectAddRef(waiting);
  c->removeAnimationState(c->getState(0));
  // Removing the base turned the remaining state into a base layer, so the mode is put back by
  // hand to reach the case of a waiting layer.
  waiting->_combineMode = 1;  // still layered
  // Long before the point at 900, so playing now can only come from the missing base state.
  c->update(20);
  EXPECT_EQ(waiting->_status, kStatePlaying);
  EXPECT_TRUE(Sg::reported(capture, "waits for a base state that is gone"));
  waiting->release();
  c->removeAllAnimationStates();
}

TEST_F(Combiner, FadeOutRemovesTheStateAtZero) {
  kwAnimationCombiner2* c = combinerOf(threeBones());
  ASSERT_EQ(c->addAnimation(request(hold("base", id)), nullptr), 0);
  kwAnimationRequest r = request(hold("out", aboutX(0.5f)), 2);
  r.transitionMode = kTransitionFadeOut;
  // A fade-out runs the ramp backwards, from the end ratio to the start ratio: 1 at 500, 0.5 at
  // 550, 0 at 600.
  r.startRatio = 0.0f;
  r.endRatio = 1.0f;
  r.blendDuration = 100;
  ASSERT_EQ(c->addAnimation(r, nullptr), 0);
  c->update(500);
  EXPECT_FLOAT_EQ(c->getState(1)->_currentBlendRatio, 1.0f);
  c->update(550);
  EXPECT_FLOAT_EQ(c->getState(1)->_currentBlendRatio, 0.5f);
  c->update(600);
  EXPECT_EQ(c->getStateCount(), 1) << "removed in the update that reached 0";
  EXPECT_EQ(elements(c, 1)->getCount(), 1);
}

TEST_F(Combiner, StopBelowFinishesEveryStateBeneath) {
  kwAnimationCombiner2* c = combinerOf(threeBones());
  ASSERT_EQ(c->addAnimation(request(hold("one", id)), nullptr), 0);
  ASSERT_EQ(c->addAnimation(request(hold("two", id), 2, 0), nullptr), 0);
  kwAnimationRequest r = request(hold("top", aboutX(0.5f)), 3);
  r.transitionMode = kTransitionStopBelow;
  r.startRatio = 0.0f;
  r.endRatio = 1.0f;
  r.blendDuration = 50;
  ASSERT_EQ(c->addAnimation(r, nullptr), 0);
  c->update(100);
  // The ramp of 50 ms began at 100 and is over by now. Full weight hides what lies below, so both
  // lower states go, and the top one becomes the base layer.
  c->update(200);
  ASSERT_EQ(c->getStateCount(), 1);
  EXPECT_EQ(c->getState(0)->_animation->getName(), Core::kwStringRef("top"));
  EXPECT_EQ(c->getState(0)->_combineMode, 0);
}

}  // namespace
}  // namespace Anim
