/*
 * Checks the movement components by calling their update methods directly with chosen step lengths
 * and reading the entity's transform back. A component is created with own and attached with
 * place, which flushes the sub-level so that the entity takes effect; fields are then set and
 * updates run. SplineTest fills the control points before that flush, because initialisation
 * samples the curve. Pressed keys, stored axis values and progress carry over from step to step
 * inside a test, so the order of the steps matters and later expected positions build on earlier
 * ones.
 */
#include <cmath>
#include <string>
#include <vector>

#include "components/attach/attach_component.h"
#include "components/input/input_services.h"
#include "components/model/model_component.h"
#include "components/movers/mover_components.h"
#include "components/movers/spline_follow_component.h"
#include "core/object/handles/object_handle_manager.h"
#include "devtools/gui/gui_context.h"
#include "devtools/gui/gui_menus.h"
#include "render/context/render_context.h"
#include "render/debug/debug_geometry_manager.h"
#include "render/scene/scene_nodes.h"
#include "tests/framework/entity/entity_fixture.h"

// The fly, follow, look-at, snap, spline-follow and attach components on
// fake entities.

namespace {

class MoverTest : public EntityLifeTest {
 protected:
  // Input is shared by the whole process, so keys left pressed here would still be down in the
  // next test.
  void TearDown() override {
    Input::releaseAll();
    EntityLifeTest::TearDown();
  }
  // The creation reference is dropped only after held has taken the component. The returned
  // pointer is therefore borrowed: it stays valid through held, and a test must not release it.
  template <class T>
  T* own() {
    T* c = T::instantiateFromPool(nullptr);
    held.emplace_back(c);
    Core::kwObjectRelease(c);
    return c;
  }
  // Without a component this gives a bare entity, used as a target or parent. The component is
  // added before the flush so that both are taken up in the same pass.
  Entity* place(Component* c = nullptr) {
    Entity* e = fresh();
    if (c != nullptr) e->addComponent(c);
    sub.add(e);
    sub.flush();
    return e;
  }
  // Registers the entity as a runtime object, so that the handle resolves to it without any file
  // behind it.
  static Core::kwHandle handleOf(Entity* e) {
    Core::kwHandle h;
    Core::kwObjectHandleManager::getInstance()->addRuntime(h, e);
    return h;
  }
};

void expectNear(const Math::kwVec3f& v, float x, float y, float z, float eps = 1e-4f) {
  EXPECT_NEAR(v.x, x, eps);
  EXPECT_NEAR(v.y, y, eps);
  EXPECT_NEAR(v.z, z, eps);
}

TEST_F(MoverTest, FlyingAtRestStaysAndShiftBoostsOnlyTheCameraMove) {
  auto* fly = own<FlyComponent>();
  Entity* e = place(fly);
  fly->updateEntity(0.1f);
  expectNear(e->getPosition(TES_WORLD), 0, 0, 0);
  expectNear(e->getRotationAngles(TES_WORLD), 0, 0, 0);
  Input::press(kFlyKeyboardE);
  fly->updateEntity(0.1f);
  // One step of 0.1 s adds 20, so the unboosted speed is 200 units per second. The following step
  // with shift adds 200, ten times as much.
  expectNear(e->getPosition(TES_WORLD), 0, 0, 20.0f);
  Input::press(kFlyKeyboardLeftShift);
  fly->updateEntity(0.1f);
  expectNear(e->getPosition(TES_WORLD), 0, 0, 220.0f);
  expectNear(e->getRotationAngles(TES_WORLD), 0, 0, 0);
  Input::press(kFlyControllerRShoulderButton);  // up = 2 x speed
  fly->updateEntity(0.1f);
  // E and the shoulder button give 200 each in a boosted step: 220 + 400 = 620. With Q also held
  // only the shoulder's 200 is left, which leads to 820. The tolerance is wider because float
  // rounding grows with the coordinate.
  expectNear(e->getPosition(TES_WORLD), 0, 0, 620.0f, 1e-2f);
  Input::press(kFlyKeyboardQ);  // E and Q cancel; the shoulder stays
  fly->updateEntity(0.1f);
  expectNear(e->getPosition(TES_WORLD), 0, 0, 820.0f, 1e-2f);
  // The plane mode moves only forward: keys and boost do nothing.
  fly->_flyMode = FM_PLANE;
  fly->updateEntity(0.1f);
  expectNear(e->getPosition(TES_WORLD), 0, 0, 820.0f, 1e-2f);
  // E, Q, shift and the shoulder button are all still held, so an unchanged position shows that
  // mode 7 ignores them.
  fly->_flyMode = 7;
  fly->updateEntity(0.1f);
  expectNear(e->getPosition(TES_WORLD), 0, 0, 820.0f, 1e-2f);
}

TEST_F(MoverTest, TheSpringPullsTowardTheTargetWithinItsLimits) {
  auto* follow = own<FollowComponent>();
  Entity* target = place();
  Entity* e = place(follow);
  follow->_entityToFollow = handleOf(target);
  e->setPosition(Math::kwVec3f(1, 0, 0), TES_WORLD);
  follow->onUpdate(0.5f);  // the duration is not used: the step is 0.033 s
  // At a distance of 1 the acceleration is 20, so the velocity becomes -20 x 0.033 = -0.66. The
  // position then uses this new velocity, not the old one: 0.66 x 0.033 = 0.02178.
  EXPECT_NEAR(follow->_velocity.x, -0.66f, 1e-5f);
  expectNear(e->getPosition(TES_WORLD), 1.0f - 0.02178f, 0, 0, 1e-5f);
  // A step past the target lands on it with no velocity.
  follow->_stiffness = 1.0e6f;
  // The cap is raised together with the stiffness; a low cap would shorten the step and the target
  // would never be passed.
  follow->_maxVelocity = 1.0e9f;
  follow->onUpdate(0.0f);
  expectNear(e->getPosition(TES_WORLD), 0, 0, 0);
  expectNear(follow->_velocity, 0, 0, 0);
  // The speed cap keeps the direction.
  e->setPosition(Math::kwVec3f(0, 10, 0), TES_WORLD);
  // The stiffness is still huge, so the cap alone decides the speed: 0.1 x 0.033 = 0.0033 units in
  // this step.
  follow->_maxVelocity = 0.1f;
  follow->onUpdate(0.0f);
  EXPECT_NEAR(follow->_velocity.y, -0.1f, 1e-5f);
  expectNear(e->getPosition(TES_WORLD), 0, 10.0f - 0.0033f, 0, 1e-4f);
  // No mass: nothing moves (and nothing becomes non-finite).
  follow->_mass = 0.0f;
  follow->onUpdate(0.0f);
  expectNear(e->getPosition(TES_WORLD), 0, 10.0f - 0.0033f, 0, 1e-4f);
  EXPECT_TRUE(std::isfinite(follow->_velocity.y));
  // Without the spring: exactly at the target plus the offset, also in the
  // followed entity's frame.
  follow->_useSpring = false;
  follow->_offset = Math::kwVec3f(1, 0, 0);
  // _mass is still 0 from the step before, so this also shows that direct placement does not
  // depend on the mass: (2, 2, 2) + (1, 0, 0) = (3, 2, 2).
  target->setPosition(Math::kwVec3f(2, 2, 2), TES_WORLD);
  follow->onUpdate(0.0f);
  expectNear(e->getPosition(TES_WORLD), 3, 2, 2);
  follow->_useEntityOrientation = true;
  target->setRotationAngles(Math::kwVec3f(0, 0, 90), TES_WORLD);
  follow->onUpdate(0.0f);
  Math::kwMatrix44f world;
  target->getTransform(world, TES_WORLD);
  // An offset of (1, 0, 0) picks out the first row of the target's matrix. Taking the expected
  // value from that row keeps the check independent of the sign convention of the rotation.
  expectNear(e->getPosition(TES_WORLD), 2 + world.m[0][0], 2 + world.m[0][1], 2 + world.m[0][2]);
  // A handle that resolves to nothing ends the update.
  follow->_entityToFollow.release();
  // The entity is put far from the target, so that any remaining follow step would show as a move.
  e->setPosition(Math::kwVec3f(9, 9, 9), TES_WORLD);
  follow->onUpdate(0.0f);
  expectNear(e->getPosition(TES_WORLD), 9, 9, 9);
}

TEST_F(MoverTest, LookAtRestrictionsFollowTheFlags) {
  auto* look = own<LookAtComponent>();
  struct Case {
    bool preserveUp, vertical;
    LookAtRestriction restriction;
  };
  // _vertical counts only together with _preserveUp. Without that flag both rows give no
  // restriction; with it, true prevents roll and false preserves up.
  const Case cases[] = {{false, true, LAR_NoRestriction},
                        {false, false, LAR_NoRestriction},
                        {true, true, LAR_PreventRoll},
                        {true, false, LAR_PreserveUp}};
  for (const Case& c : cases) {
    look->_preserveUp = c.preserveUp;
    look->_vertical = c.vertical;
    EXPECT_EQ(look->getRestriction(), c.restriction);
  }
  // Turning toward a target at most turn speed x step degrees.
  Entity* target = place();
  Entity* e = place(look);
  target->setPosition(Math::kwVec3f(10, 0, 0), TES_WORLD);
  look->_target = handleOf(target);
  // The loop above left _preserveUp on; clearing it lets the entity turn freely toward the target.
  look->_preserveUp = false;
  look->onSystemUpdate(0.1f);
  Math::kwVec3f forward, up, right;
  e->_transformComponent->getAxes(forward, up, right);
  // The local Y axis starts as (0, 1, 0), so its y component is the cosine of the angle turned so
  // far.
  const Math::kwVec3f y = e->_transformComponent->getTransformedY(TES_LOCAL);
  // Rounding can lift the component slightly above 1, where acos gives NaN; fmin prevents that.
  // The factor converts radians to degrees.
  const float turned = std::acos(std::fmin(1.0f, y.y)) * 57.29578f;
  // The lower bound proves that the entity turned at all; the upper one is 180 x 0.1 = 18 degrees
  // plus a little for rounding.
  EXPECT_GT(turned, 1.0f);
  EXPECT_LE(turned, 18.01f) << "at most 180 degrees per second for 0.1 s";
}

TEST_F(MoverTest, SnapsFireOnRisingEdgesAndLandAlongTheNormal) {
  auto* snap = own<SnapToMouseComponent>();
  Entity* e = place(snap);
  EXPECT_TRUE(snap->fires(0, 0)) << "with neither axis every update";
  snap->_usePrimaryAxis = true;
  // The stored value starts low, so 0.5 is a rising edge. Each call stores its value, which is why
  // the same call repeated returns false.
  EXPECT_TRUE(snap->fires(0.5f, 0));
  EXPECT_FALSE(snap->fires(0.5f, 0)) << "held: once per press";
  // 0.05 counts as released and arms the axis again, while 0.2 already counts as pressed, so the
  // threshold lies between them.
  EXPECT_FALSE(snap->fires(0.05f, 0));
  EXPECT_TRUE(snap->fires(0.2f, 0));
  snap->_useSecondaryAxis = true;
  // The last call stored 0.2, which would count as held; clearing it lets the primary rise again
  // in the next call.
  snap->_lastPrimaryAxisVal = 0.0f;
  EXPECT_FALSE(snap->fires(0.5f, 0.0f)) << "the secondary must rise too";
  // Both axes go back to zero between the cases. Otherwise the value stored by the failed attempt
  // would make the next press look held.
  EXPECT_FALSE(snap->fires(0.0f, 0.0f));
  EXPECT_FALSE(snap->fires(0.0f, 0.5f)) << "the primary must rise too";
  EXPECT_FALSE(snap->fires(0.0f, 0.0f));
  EXPECT_TRUE(snap->fires(0.5f, 0.5f)) << "both rising together";
  EXPECT_FALSE(snap->fires(0.0f, 0.5f)) << "the secondary is held";
  EXPECT_EQ(snap->_lastPrimaryAxisVal, 0.0f) << "the primary's value is still stored";
  snap->snapTo(Math::kwVec3f(5, 5, 0), Math::kwVec3f(0, 0, 1));
  // The hit point (5, 5, 0) moves 20 units along the normal (0, 0, 1). Nothing in this test sets
  // that distance.
  expectNear(e->getPosition(TES_WORLD), 5, 5, 20);
  // A pointer at (0, 0) never snaps (the fake level has no systems either).
  snap->_usePrimaryAxis = snap->_useSecondaryAxis = false;
  Input::setMousePosition(Math::kwVec2f(0, 0));
  // With both axes switched off the edge test passes on every update, so it is not the axes that
  // keep the entity in place here.
  snap->onUpdate(0.0f);
  expectNear(e->getPosition(TES_WORLD), 5, 5, 20);
}

class SplineTest : public MoverTest {
 protected:
  // Builds a follower from the points and places it. The list and the repeat mode must be complete
  // before place, whose flush initialises the component and samples the curve. The entity is
  // handed out only on request.
  SplineFollowComponent* spline(std::initializer_list<Math::kwVec3f> points, int repeat, Entity** out = nullptr) {
    auto* c = own<SplineFollowComponent>();
    for (const Math::kwVec3f& p : points) {
      auto* point = SplineControlPoint::instantiateFromPool(nullptr);
      point->_position = p;
      // The z angle copies the point's x, so a test can tell from the rotation which point was
      // reached.
      point->_rotationAngles = Math::kwVec3f(0, 0, p.x);
      c->_controlPoints->append(point);
      Core::kwObjectRelease(point);
    }
    c->_repeatMode = repeat;
    Entity* e = place(c);
    if (out != nullptr) *out = e;
    return c;
  }
};

TEST_F(SplineTest, SamplingMakesTenPiecesPerSpanOfTheClosedCurve) {
  SplineFollowComponent* two = spline({{0, 0, 0}, {10, 0, 0}}, LOOP);
  // The curve is closed, so two points have two spans of ten pieces each, and the way back doubles
  // the length to 20. A single point has no span at all.
  EXPECT_EQ(two->getSegmentCount(), 20);
  EXPECT_NEAR(two->_length, 20.0f, 1e-3f) << "there and back";
  SplineFollowComponent* one = spline({{0, 0, 0}}, LOOP);
  EXPECT_EQ(one->getSegmentCount(), 0);
  EXPECT_EQ(one->_length, 0.0f);
  SplineFollowComponent* four = spline({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}, LOOP);
  ASSERT_EQ(four->getSegmentCount(), 40);
  for (int span = 0; span < 4; ++span) {
    // Index span x 10 + 9 is the last piece of a span, for example 39 for span 3. Its end must
    // equal the next control point exactly, hence EXPECT_EQ on floats.
    const auto* last = four->getSegment(span * 10 + 9);
    const Math::kwVec3f end = four->getPoint((span + 1) % 4)->_position;
    EXPECT_EQ(last->_endPos.x, end.x);
    EXPECT_EQ(last->_endPos.y, end.y);
    // The stored index is not wrapped: span 3 ends at point 0 but records 4, so a reader must take
    // it modulo the number of points.
    EXPECT_EQ(last->_endControlPoint, span + 1);
    EXPECT_FLOAT_EQ(last->_endProgress, 1.0f);
  }
  // A null entry skips the spans that need it.
  four->_controlPoints->setAt(2, nullptr);
  four->onInitialize();
  EXPECT_EQ(four->getSegmentCount(), 0) << "every span of four points touches point 2";
}

TEST_F(SplineTest, TheDebugMenuSwitchesTheRedLinesOfEveryFollower) {
  Render::kwRenderContext* render = Render::kwRenderContext::getInstance();
  Gui::kwGuiContext* gui = Gui::kwGuiContext::getInstance();
  ASSERT_NE(render, nullptr);
  ASSERT_NE(gui, nullptr);
  SplineFollowComponent* a = spline({{0, 0, 0}, {10, 0, 0}}, LOOP);
  SplineFollowComponent* b = spline({{0, 0, 0}, {0, 10, 0}, {0, 0, 10}}, LOOP);
  Render::kwDebugGeometryManager* debug = render->getDebugGeometryManager();
  ASSERT_NE(debug, nullptr);
  if (!debug->isActive()) debug->activate(nullptr, nullptr);
  // The followers' lines are queued depth-tested, for one frame.
  Render::kwDebugPrimitiveList* queued = debug->getPrimitiveList(1);
  ASSERT_NE(queued, nullptr);
  // The list is shared with whatever else draws, so lines are counted relative to what was queued
  // before.
  const int before = queued->getCount();
  auto lines = [&] { return queued->getCount() - before; };
  a->onSystemUpdate(0.0f);
  EXPECT_EQ(lines(), 0);
  // Chosen in the GUI's update.
  gui->menu("Pyrewell\\Components\\SplineFollow\\Enable Debug")->_clicked = true;
  a->onSystemUpdate(0.0f);
  // Only the first follower's update has seen the click, yet the second draws too: the flag is
  // static and shared. Both update methods queue lines.
  b->onUpdate(0.0f);
  EXPECT_TRUE(SplineFollowComponent::_debugSplines);
  ASSERT_EQ(lines(), 50) << "20 pieces of one, 30 of the other";
  const Render::kwDebugPrimitive* first = queued->getAt(before);
  ASSERT_EQ(first->_colors.getCount(), 2);
  EXPECT_EQ(first->_colors[0] & 0xFFu, 0xFFu) << "red at its start";
  EXPECT_EQ((first->_colors[1] >> 8) & 0xFFu, 0u) << "no green at its end";
  // This path uses forward slashes where the enabling one used backslashes; both forms must find
  // their menu entry. Now the other follower updates first and takes the click.
  gui->menu("Pyrewell/Components/SplineFollow/Disable Debug")->_clicked = true;
  b->onSystemUpdate(0.0f);
  a->onSystemUpdate(0.0f);
  EXPECT_FALSE(SplineFollowComponent::_debugSplines);
  EXPECT_EQ(lines(), 50) << "nothing more queued";
}

TEST_F(SplineTest, RestartLoopAndOnceTravelTheirSpans) {
  Entity* e = nullptr;
  SplineFollowComponent* c = spline({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}, RESTART, &e);
  c->onUpdate(0.0f);
  {
    SCOPED_TRACE("RESTART starts at point 1");
    expectNear(e->getPosition(TES_WORLD), 10, 0, 0);
  }
  c->onUpdate(5.0f);
  // Halfway between points 1 and 2 the curve bulges outward: (-0 + 9 x 10 + 9 x 10 - 0) / 16 =
  // 11.25.
  EXPECT_NEAR(e->getPosition(TES_WORLD).x, 11.25f, 1e-2f);
  // The step stops 1 ms short of the full 10 s, so that the progress stays below its end and does
  // not restart yet.
  c->onUpdate(4.999f);
  {
    SCOPED_TRACE("point 2 after 10 s");
    expectNear(e->getPosition(TES_WORLD), 10, 10, 0, 1e-2f);
  }
  c->onUpdate(0.01f);
  {
    SCOPED_TRACE("then back to point 1");
    // The default tolerance is tight enough to show that the 0.009 s past the end is not carried
    // into the new run.
    expectNear(e->getPosition(TES_WORLD), 10, 0, 0);
  }
  // LOOP passes every point and comes back to point 0 after _time.
  c->_repeatMode = LOOP;
  c->_progress = 0.0f;
  c->onUpdate(0.0f);
  expectNear(e->getPosition(TES_WORLD), 0, 0, 0);
  // 2.5 of 10 s is a quarter of the loop, exactly one of its four spans, so the entity is at point
  // 1.
  c->onUpdate(2.5f);
  expectNear(e->getPosition(TES_WORLD), 10, 0, 0, 1e-2f);
  EXPECT_NEAR(e->getRotationAngles(TES_PARENT).z, 10.0f, 1e-2f) << "the points' angles";
  c->onUpdate(7.5f);
  expectNear(e->getPosition(TES_WORLD), 0, 0, 0, 1e-2f);
  // ONCE clamps at the end and stays where the last update left it.
  c->_repeatMode = ONCE;
  c->_progress = 0.9f;
  c->onUpdate(0.0f);
  const Math::kwVec3f reached = e->getPosition(TES_WORLD);
  // Progress 5 is clamped to 1, but the entity keeps the place it had at 0.9 instead of jumping to
  // the end.
  c->_progress = 5.0f;
  c->onUpdate(0.0f);
  EXPECT_EQ(c->_progress, 1.0f);
  expectNear(e->getPosition(TES_WORLD), reached.x, reached.y, reached.z);
  // A negative progress stays inside the list.
  c->_repeatMode = LOOP;
  c->_progressMode = MANUAL;
  // With four spans, -0.25 is one span before the start, which wraps to point 3. The 1 s duration
  // has no effect in MANUAL.
  c->_progress = -0.25f;
  c->onUpdate(1.0f);
  EXPECT_EQ(c->_progress, -0.25f) << "MANUAL leaves the progress to scripts";
  {
    SCOPED_TRACE("wrapped to point 3");
    expectNear(e->getPosition(TES_WORLD), 0, 10, 0, 1e-2f);
  }
  // At a quarter per span this is about -4e9 spans, beyond a 32-bit int. Only a finite position is
  // asked for, not a particular point.
  c->_progress = -1.0e9f;
  c->onUpdate(1.0f);
  EXPECT_TRUE(std::isfinite(e->getPosition(TES_WORLD).x));
  // An unknown mode from a file keeps the stored increment; none (0) with
  // no progress places nothing rather than a non-finite point.
  e->setPosition(Math::kwVec3f(4, 4, 4), TES_WORLD);
  c->_repeatMode = 9;
  c->_increment = 0.0f;
  c->_progress = 0.0f;
  c->onUpdate(1.0f);
  expectNear(e->getPosition(TES_WORLD), 4, 4, 4);
}

TEST_F(SplineTest, ThreePointsMoveOnlyInLoopAndTheLookBackHoldsAtTheEnd) {
  Entity* e = nullptr;
  SplineFollowComponent* c = spline({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}, RESTART, &e);
  // A place off the curve makes any movement visible. With three points RESTART and ONCE leave the
  // entity there.
  e->setPosition(Math::kwVec3f(-5, -5, -5), TES_WORLD);
  c->onUpdate(3.0f);
  expectNear(e->getPosition(TES_WORLD), -5, -5, -5);
  c->_repeatMode = ONCE;
  c->onUpdate(3.0f);
  expectNear(e->getPosition(TES_WORLD), -5, -5, -5);
  c->_repeatMode = LOOP;
  c->_progress = 0.0f;
  c->onUpdate(0.0f);
  expectNear(e->getPosition(TES_WORLD), 0, 0, 0);
  // Along the spline: at t >= 0.99 the direction looks back and stays
  // defined; the entity's forward turns to the direction of travel.
  c->_orientationMode = ALONG_SPLINE;
  c->_progressMode = MANUAL;
  // The first of three spans ends at 1/3. Stopping 1e-4 earlier gives t = 1 - 3 x 1e-4 = 0.9997,
  // inside the range that looks back.
  c->_progress = 1.0f / 3.0f - 1e-4f;
  c->onUpdate(0.0f);
  Math::kwVec3f forward, up, right;
  e->_transformComponent->getAxes(forward, up, right);
  EXPECT_TRUE(std::isfinite(forward.x) && std::isfinite(forward.y));
  // The curve is already bending toward point 2 here, so forward is not purely +x and the bound is
  // loose.
  EXPECT_GT(forward.x, 0.5f) << "travelling toward +x near point 1";
  // Setting the points leaves the length until the next initialisation.
  const float length = c->_length;
  auto* empty = SplineControlPointList::instantiateFromPool(nullptr);
  // The reference counts are exchanged before the pointer is assigned, and the creation reference
  // goes last, so the new list stays alive throughout.
  Core::kwObjectReplaceRef(c->_controlPoints, empty);
  c->_controlPoints = empty;
  Core::kwObjectRelease(empty);
  EXPECT_EQ(c->_length, length);
  c->onInitialize();
  EXPECT_EQ(c->_length, 0.0f);
}

TEST_F(MoverTest, AttachingNeedsANameAndFallsBackToTheParentAndTheOffsets) {
  auto* attach = own<AttachComponent>();
  Entity* parent = place();
  Entity* e = place(attach);
  attach->_rotationOffset = Math::kwVec3f(0, 0, 90);
  attach->_positionOffset = Math::kwVec3f(1, 2, 3);
  attach->_scaleOffset = Math::kwVec3f(2, 2, 2);
  attach->_targetEntity = handleOf(parent);
  attach->onUpdate(0.0f);
  {
    SCOPED_TRACE("no name: nothing");
    expectNear(e->getPosition(TES_WORLD), 0, 0, 0);
  }
  attach->_attachNodeName = Core::kwStringRef("hand");
  attach->onUpdate(0.0f);
  {
    SCOPED_TRACE("a target without a model: nothing");
    expectNear(e->getPosition(TES_WORLD), 0, 0, 0);
  }
  // A model whose node is not found attaches to the identity: the offsets.
  auto* model = own<ModelComponent>();
  parent->addComponent(model);
  // The model added to the parent must be flushed in before the attach component can use it.
  sub.flush();
  attach->onSystemUpdate(0.0f);
  expectNear(e->getPosition(TES_WORLD), 1, 2, 3);
  expectNear(e->getScale(TES_WORLD), 2, 2, 2);
  expectNear(e->getRotationAngles(TES_WORLD), 0, 0, 90, 1e-3f);
  // Without attached orientation the offset is turned by the identity too.
  attach->_attachOrientation = false;
  attach->_attachNodeType = AN_DummyNode;
  attach->onUpdate(0.0f);
  expectNear(e->getPosition(TES_WORLD), 1, 2, 3);
  // A node that is found: its world matrix, here the target's own with a
  // scale of 2 and a place; the scale multiplies the offset only with
  // _attachScale, the orientation takes the scale-free rotation.
  auto* hand = static_cast<Sg::kwGroup*>(Sg::kwGroup::getClassMetaSafe()->createInstance(nullptr));
  hand->_name = Core::kwStringRef("hand");
  ASSERT_NE(model->_model, nullptr);
  // The node becomes the model's own, so the name lookup that failed before now succeeds. The
  // model keeps it alive after the local reference is released.
  model->_model->setNode(hand);
  Core::kwObjectRelease(hand);
  parent->setScale(Math::kwVec3f(2, 2, 2), TES_WORLD);
  parent->setPosition(Math::kwVec3f(10, 0, 0), TES_WORLD);
  attach->_attachOrientation = true;
  attach->_scaleOffset = Math::kwVec3f(1, 1, 1);
  attach->onUpdate(0.0f);
  expectNear(e->getScale(TES_WORLD), 1, 1, 1);
  // The offset is not multiplied by the node's scale: 10 + 1 = 11 with y = 2 and z = 3, where a
  // scaled offset would give (12, 4, 6).
  expectNear(e->getPosition(TES_WORLD), 11, 2, 3);
  expectNear(e->getRotationAngles(TES_WORLD), 0, 0, 90, 1e-3f);
  attach->_attachScale = true;
  attach->onUpdate(0.0f);
  expectNear(e->getScale(TES_WORLD), 2, 2, 2);
  attach->_attachPosition = false;
  attach->onUpdate(0.0f);
  // Without the attached position the node's x of 10 is left out and the offset alone is used.
  expectNear(e->getPosition(TES_WORLD), 1, 2, 3);
  // Neither target nor parent: nothing.
  attach->_targetEntity.release();
  e->setPosition(Math::kwVec3f(7, 7, 7), TES_WORLD);
  attach->onUpdate(0.0f);
  expectNear(e->getPosition(TES_WORLD), 7, 7, 7);
}

}  // namespace
