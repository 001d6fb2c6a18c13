// The transform component: values in the three spaces with and without a
// parent, the lazily rebuilt matrix, the moved reports, the scale message,
// turning towards points and the quaternion normalisation.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <utility>
#include <vector>

#include "components/component/transform_messages.h"
#include "scripting/component/dotnet_component.h"
#include "tests/framework/entity/entity_fixture.h"

using Math::kwMatrix44f;
using Math::kwQuaternionf;
using Math::kwVec3f;

// Bounds of a size at a priority.
class BoundsComponent : public Component {
  KW_CLASS(BoundsComponent, Component, KW_NO_FIELDS)
 public:
  explicit BoundsComponent(Core::kwMemoryPool* pool = nullptr) : Component(pool) {}
  // A larger number wins, and the defaults describe an empty box at priority 0.
  int priority = 0;
  float size = 0.0f;
  void onComputeBounds(Math::kwVec3f& min, Math::kwVec3f& max, ComputeBoundPriorities& current) override {
    // Writes the box only if its own priority is strictly higher than the one reached so far, so
    // on a tie the earlier component keeps its box.
    if (current >= priority) return;
    min = Math::kwVec3f(-size, -size, -size);
    max = Math::kwVec3f(size, size, size);
    // Raising the current priority is what makes later, weaker components leave the box alone.
    // Without it the last one asked would win.
    current = static_cast<ComputeBoundPriorities>(priority);
  }
};
KW_REGISTER_CLASS(BoundsComponent, KW_NO_FIELDS)

namespace {

// Counts the scale messages its entity hears.
int gScaleMessages = 0;

}  // namespace

namespace {

::testing::AssertionResult near3(const kwVec3f& a, float x, float y, float z, float tolerance = 1e-4f) {
  // Comparisons with NaN are false, so a NaN coordinate ends in the failure below.
  if (std::fabs(a.x - x) <= tolerance && std::fabs(a.y - y) <= tolerance && std::fabs(a.z - z) <= tolerance) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") is not (" << x << ", " << y
                                       << ", " << z << ")";
}

class TransformTest : public EntityLifeTest {
 protected:
  // A live entity (its transform initialised) of the fake sub-level.
  Entity* placed() {
    Entity* e = fresh();
    sub.add(e);
    // Without the flush the transform would still be pending, and the tests of messages and
    // reports would see the behaviour of an uninitialised component.
    sub.flush();
    return e;
  }
  static TransformComponent* t(Entity* e) { return e->_transformComponent; }
};

TEST_F(TransformTest, FieldsAreThePartsOwnInOrder) {
  const char* const names[] = {"_rotationAngles", "_position", "_scale", "_orientation", "_transform",
                               "_dirty", "_forwardAxis", "_rightAxis", "_upAxis"};
  Core::kwMetaObject* meta = TransformComponent::getClassMetaSafe();
  // Inherited fields come first, so the transform's own fields start at the base class's count.
  const int first = Component::getClassMetaSafe()->getMetaFieldCount();
  ASSERT_EQ(meta->getMetaFieldCount(), first + 9);
  for (int i = 0; i < 9; ++i) {
    EXPECT_STREQ(meta->getMetaField(first + i)->_fieldName.c_str(), names[i]);
    // The first three, angles, position and scale, are persistent. The orientation, the matrix,
    // the dirty flag and the axes are not.
    EXPECT_EQ(meta->getMetaField(first + i)->isPersistent(), i < 3) << names[i];
  }
  Entity* e = fresh();
  // A new transform starts dirty, so its matrix is not taken as current before it has been built.
  EXPECT_TRUE(t(e)->_dirty);
  EXPECT_TRUE(near3(t(e)->_rightAxis, 1, 0, 0));
}

TEST_F(TransformTest, WithoutAParentEverySpaceButLocalIsTheStoredValue) {
  Entity* e = placed();
  t(e)->setPosition(kwVec3f(1, 2, 3), TES_WORLD);
  EXPECT_TRUE(near3(t(e)->getPosition(TES_PARENT), 1, 2, 3));
  t(e)->setPosition(kwVec3f(4, 5, 6), TES_PARENT);
  EXPECT_TRUE(near3(t(e)->getPosition(TES_WORLD), 4, 5, 6));
  t(e)->setPosition(kwVec3f(9, 9, 9), TES_LOCAL);  // no change
  EXPECT_TRUE(near3(t(e)->_position, 4, 5, 6));
  // The local-space answers.
  EXPECT_TRUE(near3(t(e)->getPosition(TES_LOCAL), 0, 0, 0));
  const kwQuaternionf none = t(e)->getOrientation(TES_LOCAL);
  // The local answer has w = 0, unlike an identity quaternion, whose w is 1. The local matrix
  // below is a true identity.
  EXPECT_EQ(none.w, 0.0f);
  EXPECT_TRUE(near3(t(e)->getScale(TES_LOCAL), 1, 1, 1));
  EXPECT_TRUE(near3(t(e)->getRotationAngles(TES_LOCAL), 0, 0, 0));
  kwMatrix44f identity = t(e)->getTransform(TES_LOCAL);
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_EQ(identity.m[r][c], r == c ? 1.0f : 0.0f);
  }
  // A space outside the enum reads as the parent space.
  EXPECT_TRUE(near3(t(e)->getPosition(static_cast<TransformEvaluationSpace>(9)), 4, 5, 6));
}

TEST_F(TransformTest, ATranslatedAndARotatedParent) {
  Entity* parent = placed();
  Entity* child = placed();
  child->setParent(parent, false);
  t(parent)->setPosition(kwVec3f(10, 0, 0), TES_PARENT);
  t(child)->setPosition(kwVec3f(12, 0, 0), TES_WORLD);
  // A world position is stored relative to the parent: 12 - 10 = 2.
  EXPECT_TRUE(near3(t(child)->_position, 2, 0, 0));
  EXPECT_TRUE(near3(t(child)->getPosition(TES_WORLD), 12, 0, 0));

  // Turned 90 degrees about z: the child's offset turns with the parent.
  t(parent)->setRotationAngles(kwVec3f(0, 0, 90), TES_PARENT);
  const kwVec3f world = t(child)->getPosition(TES_WORLD);
  // The turn keeps the child 2 units from its parent. With x back at 10, the whole offset now lies
  // along y.
  EXPECT_NEAR(std::sqrt((world.x - 10) * (world.x - 10) + world.y * world.y), 2.0f, 1e-4f);
  EXPECT_NEAR(world.x, 10.0f, 1e-4f);
  // Writing back the world position just read must give the old stored offset, so the setter
  // undoes what the getter does.
  t(child)->setPosition(world, TES_WORLD);
  EXPECT_TRUE(near3(t(child)->_position, 2, 0, 0));
  // Angles add up the chain, scale multiplies.
  t(child)->setRotationAngles(kwVec3f(0, 0, 30), TES_WORLD);
  // The parent already contributes 90 degrees, so a world angle of 30 is stored as 30 - 90 = -60.
  EXPECT_TRUE(near3(t(child)->_rotationAngles, 0, 0, -60));
  EXPECT_TRUE(near3(t(child)->getRotationAngles(TES_WORLD), 0, 0, 30));
  t(parent)->setScale(kwVec3f(2, 2, 2), TES_PARENT);
  t(child)->setScale(kwVec3f(3, 4, 5), TES_WORLD);
  // Each part is divided by the parent's scale of 2: 3, 4 and 5 become 1.5, 2 and 2.5.
  EXPECT_TRUE(near3(t(child)->_scale, 1.5f, 2, 2.5f));
  EXPECT_TRUE(near3(t(child)->getScale(TES_WORLD), 3, 4, 5));
  // The world orientation composes with the parent's.
  t(child)->setOrientation(kwQuaternionf(0, 0, 0, 1), TES_PARENT);
  const kwQuaternionf q = t(child)->getOrientation(TES_WORLD);
  const kwQuaternionf p = t(parent)->getOrientation(TES_WORLD);
  EXPECT_NEAR(q.z, p.z, 1e-6f);
  EXPECT_NEAR(q.w, p.w, 1e-6f);
  // Axes in the parent space turn with the parent; move along them.
  kwVec3f f, u, r;
  t(child)->getTransformAxes(f, u, r, TES_PARENT);
  EXPECT_TRUE(near3(f, -1, 0, 0)) << "forward (0, 1, 0) turned 90 degrees about z";
  // Asked in world space, the same axes come back without the parent's turn.
  t(child)->getTransformAxes(f, u, r, TES_WORLD);
  EXPECT_TRUE(near3(f, 0, 1, 0));
}

TEST_F(TransformTest, MoveAlongTheDefaultAxes) {
  Entity* e = placed();
  // The three numbers are distances along forward, right and up, in that order, not x, y and z.
  t(e)->move(1, 0, 0, TES_WORLD);
  EXPECT_TRUE(near3(t(e)->_position, 0, 1, 0));  // forward is +Y
  t(e)->move(0, 1, 0, TES_WORLD);
  EXPECT_TRUE(near3(t(e)->_position, 1, 1, 0));  // right is +X
  t(e)->move(0, 0, 1, TES_WORLD);
  EXPECT_TRUE(near3(t(e)->_position, 1, 1, 1));
  t(e)->setRotationAngles(kwVec3f(0, 0, 90), TES_PARENT);
  // The vector form takes plain x, y, z. After the 90 degree turn local +X points along world +Y,
  // so (1, 1, 1) becomes (1, 2, 1).
  t(e)->move(kwVec3f(1, 0, 0), TES_LOCAL);  // turned with the entity
  EXPECT_TRUE(near3(t(e)->_position, 1, 2, 1));
  // In world space the entity's rotation has no part, so the same vector now adds to x.
  t(e)->move(kwVec3f(1, 0, 0), TES_WORLD);
  EXPECT_TRUE(near3(t(e)->_position, 2, 2, 1));
}

TEST_F(TransformTest, OneMovedReportPerChangeCycleAndOneRebuildForTwoGetters) {
  Entity* e = placed();
  t(e)->getTransform(TES_PARENT);  // ends the cycle of the initialisation
  sub.moved.clear();
  t(e)->setPosition(kwVec3f(1, 0, 0), TES_PARENT);
  t(e)->setPosition(kwVec3f(2, 0, 0), TES_PARENT);
  // The second change finds the transform already dirty and adds no report. Reading the matrix
  // ends the cycle, and the next change reports again.
  EXPECT_EQ(sub.moved.size(), 1u);
  EXPECT_TRUE(t(e)->_dirty);
  const kwMatrix44f first = t(e)->getTransform(TES_PARENT);
  EXPECT_FALSE(t(e)->_dirty);
  // A second getter reads the cache: a stale cache would show here.
  t(e)->_transform.m[3][1] = 42.0f;
  EXPECT_EQ(t(e)->getTransform(TES_PARENT).m[3][1], 42.0f);
  // Row 3 of the matrix holds the translation, here the last position set.
  EXPECT_EQ(first.m[3][0], 2.0f);
  sub.moved.clear();
  t(e)->setScale(kwVec3f(2, 2, 2), TES_PARENT);
  EXPECT_EQ(sub.moved.size(), 1u);
  const kwMatrix44f scaled = t(e)->getTransform(TES_PARENT);
  EXPECT_EQ(scaled.m[0][0], 2.0f);
  EXPECT_EQ(scaled.m[3][0], 2.0f);
  // The scale change made the matrix dirty, so the rebuild has overwritten the planted 42.
  EXPECT_EQ(scaled.m[3][1], 0.0f);

  // The 5e-7 no-op of setOrientation: nothing reported, nothing changed.
  sub.moved.clear();
  const kwQuaternionf now = t(e)->_orientation;
  // A change of 4e-7 lies under the tolerance of 5e-7, so it must not start a new cycle.
  t(e)->setOrientation(kwQuaternionf(now.x + 4e-7f, now.y, now.z, now.w), TES_PARENT);
  EXPECT_TRUE(sub.moved.empty());
  EXPECT_FALSE(t(e)->_dirty);
  // A quarter turn about z, far above the tolerance, is reported as usual.
  t(e)->setOrientation(kwQuaternionf(0, 0, 0.70710678f, 0.70710678f), TES_PARENT);
  EXPECT_EQ(sub.moved.size(), 1u);
}

TEST_F(TransformTest, ScaleMessageOnlyForAValidComponent) {
  gScaleMessages = 0;
  DotNetMethod handler;
  handler.name = Core::kwName("onMessageScaleUpdated");
  handler.parameterCount = 2;
  // The handler is matched by the exact class of its second parameter, so this must be the class
  // of the message that is sent.
  handler.secondClass = MessageScaleUpdated::getClassMetaSafe();
  handler.body = [](DotNetComponent*, Core::kwObject*) {
    ++gScaleMessages;
    return true;
  };
  DotNetMethodTable table{{handler}};
  Entity* e = fresh();
  DotNetComponent* listener = TestScriptComponent::instantiateFromPool(nullptr);
  listener->setMethodTable(&table);
  held.emplace_back(listener);
  Core::kwObjectRelease(listener);
  e->addComponent(listener);
  // Not initialised yet: the scale changes and is dirty, no message.
  t(e)->_dirty = false;
  t(e)->setScale(kwVec3f(3, 3, 3), TES_PARENT);
  EXPECT_TRUE(near3(t(e)->_scale, 3, 3, 3));
  EXPECT_TRUE(t(e)->_dirty);
  EXPECT_EQ(gScaleMessages, 0);
  sub.add(e);
  sub.flush();
  ASSERT_TRUE(t(e)->isValid());
  t(e)->setScale(kwVec3f(2, 2, 2), TES_PARENT);
  // The message is delivered inside setScale, so the count is already right when the call returns.
  EXPECT_EQ(gScaleMessages, 1);
  // The change callback of the reflected field does the same.
  Core::kwMetaField* scale = t(e)->getMeta()->getMetaFieldByName("_scale");
  ASSERT_NE(scale, nullptr);
  // Calls the field's change function directly, with no new scale set, and the listener still
  // hears one message.
  scale->getInvFunction()(t(e));
  EXPECT_EQ(gScaleMessages, 2);
}

TEST_F(TransformTest, SetTransformDecomposesOrKeepsTheValues) {
  Entity* e = placed();
  kwMatrix44f m;
  // The matrix is put together as scale, then rotation, then translation, so that those three can
  // be read back from it separately.
  m.makeScale(kwVec3f(2, 3, 4));
  kwMatrix44f turn;
  kwQuaternionf q;
  // The angle is in radians, while the stored angles are in degrees: 0.5 * 57.29578 is about
  // 28.65.
  q.setRotation(0.0f, 0.0f, 0.5f);
  turn.makeQuaternion(q);
  m.multiply(m, turn);
  m.postTranslation(kwVec3f(5, 6, 7));
  t(e)->setTransform(m, TES_PARENT);
  EXPECT_TRUE(near3(t(e)->_position, 5, 6, 7));
  EXPECT_TRUE(near3(t(e)->_scale, 2, 3, 4));
  EXPECT_TRUE(near3(t(e)->_rotationAngles, 0, 0, 0.5f * 57.29578f, 1e-3f));
  // The matrix handed in serves as the cached one, so no rebuild is due.
  EXPECT_FALSE(t(e)->_dirty);
  // A matrix that does not decompose leaves the stored values.
  kwMatrix44f broken = m;
  // A zero in this corner is what makes the matrix impossible to decompose here.
  broken.m[3][3] = 0.0f;
  t(e)->setTransform(broken, TES_PARENT);
  EXPECT_TRUE(near3(t(e)->_position, 5, 6, 7));
  EXPECT_TRUE(near3(t(e)->_scale, 2, 3, 4));
  // The corner reads 1 again, so the broken matrix has not become the transform's answer.
  EXPECT_EQ(t(e)->getTransform(TES_PARENT).m[3][3], 1.0f);
}

TEST_F(TransformTest, TurningTowardsPoints) {
  Entity* e = placed();
  EXPECT_FALSE(t(e)->lookAt(kwVec3f(0, 0, 0)));
  const kwQuaternionf start = t(e)->_orientation;
  EXPECT_TRUE(t(e)->lookAt(kwVec3f(0, 5, 0)));  // straight ahead: unchanged
  // Exact equality, because facing the target already must not pass the orientation through
  // another rounding.
  EXPECT_EQ(t(e)->_orientation.w, start.w);

  // 90 degrees per second for half a second: 45 of the 90 degrees, then
  // the rest.
  Entity* turner = placed();
  EXPECT_FALSE(t(turner)->rotateTowards(kwVec3f(5, 0, 0), 90.0f, 0.5f));
  EXPECT_TRUE(near3(t(turner)->getWorldForward(), 0.70710678f, 0.70710678f, 0));
  // The stored angles follow the turn as well. The sign is left open and the size must be 45
  // degrees.
  EXPECT_NEAR(std::fabs(t(turner)->_rotationAngles.z), 45.0f, 1e-2f);
  EXPECT_TRUE(t(turner)->rotateTowards(kwVec3f(5, 0, 0), 90.0f, 0.5f));
  EXPECT_TRUE(near3(t(turner)->getWorldForward(), 1, 0, 0));

  // Preserving up: a target overhead cannot be faced.
  Entity* level = placed();
  // Kept to show that a refused turn leaves the orientation as it was, with no partial change.
  const kwQuaternionf before = t(level)->_orientation;
  EXPECT_FALSE(t(level)->lookAt(kwVec3f(0, 0, 5), LAR_PreserveUp));
  EXPECT_EQ(t(level)->_orientation.x, before.x);
  EXPECT_EQ(t(level)->_orientation.w, before.w);
  EXPECT_TRUE(t(level)->lookAt(kwVec3f(5, 5, 5), LAR_PreserveUp));
  EXPECT_TRUE(near3(t(level)->getWorldUp(), 0, 0, 1));
}

// A collider's bounds win over a model's whatever the table order; a
// disabled component takes no part.
TEST_F(TransformTest, TheHighestBoundsPriorityWins) {
  // Both switches must be on before the entity is added, or no bounds would be made.
  level.hasQuery = true;
  level.queryActive = true;
  Entity* e = fresh();
  std::vector<BoundsComponent*> parts;
  // The sizes are all different, so the resulting box tells which component supplied it. The
  // lowest priority has the largest box, so a result of 9 would mean that size had decided.
  for (auto [priority, size] : {std::pair{Component::kModelComponentPriority, 7.0f},
                                std::pair{Component::kColliderComponentPriority, 3.0f},
                                std::pair{Component::kDefaultPriority, 9.0f}}) {
    BoundsComponent* c = BoundsComponent::instantiateFromPool(nullptr);
    c->priority = priority;
    c->size = size;
    e->addComponent(c);
    parts.push_back(c);
    // held takes a reference before the creation reference goes, so the pointers in parts stay
    // usable.
    held.emplace_back(c);
    Core::kwObjectRelease(c);
  }
  sub.add(e);
  sub.flush();
  ASSERT_NE(e->_bounds, nullptr);
  // The collider's 3 wins, although it is neither the first nor the last component added.
  EXPECT_EQ(e->_bounds->_localBounds->_max.x, 3.0f);
  EXPECT_EQ(e->_bounds->_localBounds->_min.x, -3.0f);
  // parts[1] is the collider. The field is written directly, so the bounds have to be updated by
  // hand.
  parts[1]->_enabled = false;
  e->updateBounds();
  // With the collider out, the model's 7 beats the larger 9 of the default priority.
  EXPECT_EQ(e->_bounds->_localBounds->_max.x, 7.0f);
}

TEST_F(TransformTest, NormalisationIsCloseAndKeepsZero) {
  // A zero quaternion has no direction, and dividing by its length would give NaN. It comes back
  // as zero instead.
  const kwQuaternionf zero = kwNormaliseQuaternion(kwQuaternionf(0, 0, 0, 0));
  EXPECT_EQ(zero.x, 0.0f);
  EXPECT_EQ(zero.w, 0.0f);
  // The lengths run from 0.001 to about 374, so both stretching and shrinking are covered.
  for (const kwQuaternionf& q : {kwQuaternionf(0, 0, 0, 1), kwQuaternionf(1, 2, 3, 4), kwQuaternionf(1e-3f, 0, 0, 0),
                                 kwQuaternionf(300, -200, 100, 5)}) {
    const kwQuaternionf n = kwNormaliseQuaternion(q);
    // The dot product is the squared length. An error of 2e-6 there is about 1e-6 in the length
    // itself.
    EXPECT_NEAR(n.dot(n), 1.0f, 2e-6f) << q.x << " " << q.w;
  }
}

TEST_F(TransformTest, NonFiniteStoredValuesAreRefusedAtInitialisation) {
  Entity* e = fresh();
  // Written straight into the fields before initialisation, so no setter sees these values.
  t(e)->_position = kwVec3f(NAN, 0, 0);
  t(e)->_scale = kwVec3f(1, INFINITY, 1);
  sub.add(e);
  sub.flush();
  EXPECT_TRUE(near3(t(e)->_position, 0, 0, 0));
  // The scale falls back to ones and the position to zeros. A zero scale would flatten the matrix.
  EXPECT_TRUE(near3(t(e)->_scale, 1, 1, 1));
  // The matrix is built from the replaced values, so a NaN left in the position would show up
  // here.
  EXPECT_TRUE(std::isfinite(t(e)->getTransform(TES_WORLD).m[3][0]));
}

}  // namespace
