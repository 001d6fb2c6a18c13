#include <gtest/gtest.h>

#include <vector>

#include "components/movers/spline_follow_component.h"
#include "core/object/handles/object_handle_manager.h"
#include "game/module/small_components.h"
#include "tests/framework/entity/entity_fixture.h"

// The spline attachment on fake entities: two points per post-initialise,
// the last two following the end entity.

namespace {

class SplineEndTest : public EntityLifeTest {
 protected:
  template <class T>
  T* own() {
    T* c = T::instantiateFromPool(nullptr);
    held.emplace_back(c);
    Core::kwObjectRelease(c);
    return c;
  }
  Entity* place(std::vector<Component*> components) {
    Entity* e = fresh();
    for (Component* c : components) e->addComponent(c);
    sub.add(e);
    sub.flush();
    return e;
  }
  static Core::kwHandle handleOf(Entity* e) {
    Core::kwHandle h;
    Core::kwObjectHandleManager::getInstance()->addRuntime(h, e);
    return h;
  }
  static void expectAt(const SplineControlPoint* p, const Math::kwVec3f& position, const Math::kwVec3f& angles) {
    ASSERT_NE(p, nullptr);
    EXPECT_NEAR(p->_position.x, position.x, 1e-4f);
    EXPECT_NEAR(p->_position.y, position.y, 1e-4f);
    EXPECT_NEAR(p->_position.z, position.z, 1e-4f);
    EXPECT_NEAR(p->_rotationAngles.x, angles.x, 1e-3f);
    EXPECT_NEAR(p->_rotationAngles.y, angles.y, 1e-3f);
    EXPECT_NEAR(p->_rotationAngles.z, angles.z, 1e-3f);
  }
};

TEST_F(SplineEndTest, TwoPointsPerPostInitialiseFollowTheEndUnderARotatedParent) {
  // The end entity under a parent turned a quarter about z and moved: its
  // world position is the parent's turn of its local one.
  Entity* parent = place({});
  Entity* end = place({});
  parent->setPosition(Math::kwVec3f(10, 0, 0), TES_WORLD);
  parent->setRotationAngles(Math::kwVec3f(0, 0, 90), TES_WORLD);
  end->setParent(parent, false);
  end->setPosition(Math::kwVec3f(1, 0, 0), TES_PARENT);
  end->setRotationAngles(Math::kwVec3f(0, 0, 30), TES_PARENT);
  const Math::kwVec3f world = end->getPosition(TES_WORLD);
  EXPECT_NEAR(world.x, 10.0f, 1e-4f);
  EXPECT_NEAR(world.y, 1.0f, 1e-4f);

  auto* spline = own<SplineFollowComponent>();
  auto* attach = own<AttachSplineComponent>();
  attach->_attachEndPoint = handleOf(end);
  SplineControlPoint* first = SplineControlPoint::instantiateFromPool(nullptr);
  first->_position = Math::kwVec3f(-5, 0, 0);
  spline->_controlPoints->append(first);
  Core::kwObjectRelease(first);
  place({spline, attach});
  ASSERT_EQ(spline->getPointCount(), 3);
  expectAt(spline->getPoint(0), Math::kwVec3f(-5, 0, 0), Math::kwVec3f(0, 0, 0));
  expectAt(spline->getPoint(1), world, Math::kwVec3f(0, 0, 30));
  expectAt(spline->getPoint(2), world, Math::kwVec3f(0, 0, 30));

  // Every update follows the end.
  end->setPosition(Math::kwVec3f(2, 0, 0), TES_PARENT);
  attach->onUpdate(0.1f);
  const Math::kwVec3f moved = end->getPosition(TES_WORLD);
  expectAt(spline->getPoint(2), moved, Math::kwVec3f(0, 0, 30));
  // A second post-initialise adds two more (four in all).
  attach->onPostInitialize();
  EXPECT_EQ(spline->getPointCount(), 5);
  expectAt(spline->getPoint(1), moved, Math::kwVec3f(0, 0, 30));  // no longer among the last two
  // An end that no longer resolves leaves the points where they were.
  attach->_attachEndPoint.release();
  end->setPosition(Math::kwVec3f(7, 7, 7), TES_WORLD);
  attach->onUpdate(0.1f);
  expectAt(spline->getPoint(4), moved, Math::kwVec3f(0, 0, 30));
}

TEST_F(SplineEndTest, WithoutASplineFollowerNothingIsTouched) {
  Entity* end = place({});
  auto* attach = own<AttachSplineComponent>();
  attach->_attachEndPoint = handleOf(end);
  place({attach});
  attach->onUpdate(0.1f);  // nothing to move
  // A spline added later with a single point is never touched.
  auto* spline = own<SplineFollowComponent>();
  SplineControlPoint* only = SplineControlPoint::instantiateFromPool(nullptr);
  only->_position = Math::kwVec3f(4, 4, 4);
  spline->_controlPoints->append(only);
  Core::kwObjectRelease(only);
  attach->getEntity()->addComponent(spline);
  sub.flush();
  attach->onUpdate(0.1f);
  ASSERT_EQ(spline->getPointCount(), 1);
  expectAt(spline->getPoint(0), Math::kwVec3f(4, 4, 4), Math::kwVec3f(0, 0, 0));
}

}  // namespace
