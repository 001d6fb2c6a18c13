/*
 * Spawns model effects on bolts, runs frames and inspects the nodes each instance builds. The path
 * goes from the type's scene root through the primitive's group to an instance's attribute set,
 * transform and time transform, and ends at the one shared model. The frame does the building and
 * moving, so nodes are read after it, and the death of an instance or primitive takes its part of
 * the path out again.
 */
#include <cmath>

#include "core/runtime/platform/time_arithmetic.h"
#include "render/attrs/state_attrs.h"
#include "render/scene/scene_nodes.h"
#include "render/transform/transform_nodes.h"
#include "tests/effects/vfx/vfx_placed_fixture.h"

// Model copies: the chain every instance hangs over the shared model, its
// matrix, scale and time, and a model that is not there.

namespace {

using namespace Vfx;

class Model : public VfxTest::PlacedFixture {
 protected:
  // Model data over a scene of one group, registered under a handle.
  kwVfxModelData* model(float count, float life = 10.0f) {
    auto* data = placed<kwVfxModelData>(count, life);
    auto* info = made<Sg::kwSceneInfo>();
    // The scene information keeps the group alive after the release() below drops the reference
    // from make(). The member scene is then a plain pointer for comparisons and is valid as long
    // as that information exists.
    scene = make<Sg::kwGroup>();
    info->setSceneGraph(scene);
    scene->release();
    data->_sceneHandle = handleOf(info);
    return data;
  }
  kwVfxPrimitiveInfo* modelInfo() const { return infoOf(kwVfxModelData::getClassMetaSafe()); }
  // Length of one axis row of the matrix, which is the scale on that axis whatever the rotation: a
  // row of (0, 3, 0) gives 3. The translation sits in row 3 and is not covered.
  static float rowLength(const Math::kwMatrix44f& m, int r) {
    return std::sqrt(m.m[r][0] * m.m[r][0] + m.m[r][1] * m.m[r][1] + m.m[r][2] * m.m[r][2]);
  }
  Sg::kwGroup* scene = nullptr;
};

TEST_F(Model, EveryInstanceHangsItsChainOverTheSharedModel) {
  start();
  // Two instances, so that the loop below can show separate chains ending at the same scene.
  kwVfxModelData* data = model(2.0f);
  data->_velocity = kwRangedVector{Math::kwVec3f(1.0f, 0.0f, 0.0f), Math::kwVec3f(0.0f, 0.0f, 0.0f)};
  data->_red = kwVfxRangedCurve::constant(0.25f);
  Core::kwHandle handle = spawnOn(effectOf({data}), boltAt(Math::kwVec3f(0.0f, 0.0f, 3.0f)));
  frame(0.1f);
  auto* primitive = primitiveOf<kwVfxModel>(handle);
  ASSERT_EQ(primitive->_modelRoot, scene);
  ASSERT_EQ(modelInfo()->_sceneRoot->getChildCount(), 1);
  EXPECT_EQ(modelInfo()->_sceneRoot->getChild(0), primitive->_sceneRoot);
  ASSERT_EQ(primitive->_sceneRoot->getChildCount(), 2);
  for (int i = 0; i < 2; ++i) {
    auto* instance = instanceOf<kwVfxModelInstance>(primitive, i);
    EXPECT_EQ(primitive->_sceneRoot->getChild(i), instance->_attrSet);
    ASSERT_EQ(instance->_attrSet->_attributes->getCount(), 1);
    EXPECT_EQ(instance->_attrSet->_attributes->getAt(0), instance->_colorAttr);
    EXPECT_TRUE(instance->_colorAttr->_readOnlyCopy);
    EXPECT_FLOAT_EQ(instance->_colorAttr->_color.x, 0.25f);
    ASSERT_EQ(instance->_attrSet->getChild(0), instance->_transform);
    // Compares addresses: moving an instance updates its node with no copying, but the record must
    // outlive the node's use of it.
    EXPECT_EQ(instance->_transform->_matrix, &instance->_matrix) << "the record's matrix, not a copy";
    ASSERT_EQ(instance->_transform->getChild(0), instance->_timeTransform);
    EXPECT_EQ(instance->_timeTransform->getChild(0), scene);
    // The scale stays 0 and the copy's own time is kept in the bias, which the pooled record test
    // follows.
    EXPECT_EQ(instance->_timeTransform->_scale, 0.0f);
    EXPECT_NEAR(instance->_matrix.m[3][0], instance->_position.x, 1e-6f);
    // The height of 3 comes from the bolt, while x comes from the velocity.
    EXPECT_NEAR(instance->_matrix.m[3][2], 3.0f, 1e-6f);
  }
  // The primitive's end takes its group out of the type's root.
  manager->killSpawnedEffect(handle, 1);
  frame(0.1f);
  EXPECT_EQ(modelInfo()->_sceneRoot->getChildCount(), 0);
  EXPECT_EQ(VfxTest::leftInPools(manager), nullptr);
}

TEST_F(Model, AModelFileWithoutSceneInformationAttachesNothingWhileInstancesMove) {
  start();
  auto* data = placed<kwVfxModelData>(1.0f);
  data->_velocity = kwRangedVector{Math::kwVec3f(0.0f, 2.0f, 0.0f), Math::kwVec3f(0.0f, 0.0f, 0.0f)};
  const Core::kwStringRef name("models:/nothing/missing.kwz");
  kwVfxSetModelName(data, &name);
  // The handle holds a name that leads to no object, so a check for a null handle does not tell
  // whether a model is there.
  EXPECT_FALSE(data->_sceneHandle.isNull()) << "named (missing, kwSceneInfo0)";
  Core::kwHandle handle = spawnOn(effectOf({data}), boltAt(Math::kwVec3f(0.0f, 0.0f, 0.0f)));
  frame(0.1f);
  frame(0.1f);
  auto* primitive = primitiveOf<kwVfxModel>(handle);
  EXPECT_EQ(primitive->_modelRoot, nullptr);
  EXPECT_EQ(modelInfo()->_sceneRoot->getChildCount(), 0);
  // At speed 2 and a step of 0.1, 0.6 is three steps of travel (3 * 0.1 * 2) after two frames.
  // Changing the order of spawning and moving would shift this value.
  EXPECT_NEAR(instanceOf(primitive, 0)->_position.y, 0.6f, 1e-5f);
}

TEST_F(Model, AUniformScaleUsesTheScaleCurveOnEveryAxis) {
  for (bool uniform : {true, false}) {
    start();
    kwVfxModelData* data = model(1.0f);
    data->_scale = kwVfxRangedCurve::constant(2.0f);
    data->_scaleY = kwVfxRangedCurve::constant(3.0f);
    // Bit 0 of _modelFlags is the uniform switch and is on by default. With it cleared, x keeps 2
    // from _scale, y takes 3 from _scaleY and z falls back to its default of 1.
    if (!uniform) data->_modelFlags &= ~1;
    Core::kwHandle handle = spawnOn(effectOf({data}), boltAt(Math::kwVec3f(0.0f, 0.0f, 0.0f)));
    frame(0.1f);
    const Math::kwMatrix44f& m = instanceOf<kwVfxModelInstance>(primitiveOf(handle), 0)->_matrix;
    EXPECT_NEAR(rowLength(m, 0), 2.0f, 1e-5f) << uniform;
    EXPECT_NEAR(rowLength(m, 1), uniform ? 2.0f : 3.0f, 1e-5f) << uniform;
    EXPECT_NEAR(rowLength(m, 2), uniform ? 2.0f : 1.0f, 1e-5f) << uniform;
  }
}

TEST_F(Model, AnInvisibleModelBuildsItsChainsOutsideTheSceneRoot) {
  start();
  kwVfxModelData* data = model(1.0f);
  data->_primitiveFlags &= ~1;  // _isVisible
  // A static switch, shared by every test in the process. It is set back right after the frame and
  // before the first ASSERT, so a failure cannot leave it on.
  kwVfxManager::_spawnInvisiblePrimitives = true;
  Core::kwHandle handle = spawnOn(effectOf({data}), boltAt(Math::kwVec3f(0.0f, 0.0f, 0.0f)));
  frame(0.1f);
  kwVfxManager::_spawnInvisiblePrimitives = false;
  auto* primitive = primitiveOf<kwVfxModel>(handle);
  ASSERT_NE(primitive, nullptr);
  EXPECT_EQ(primitive->_sceneRoot->getChildCount(), 1) << "the chain is built";
  EXPECT_EQ(primitive->_sceneRoot->getParentCount(), 0) << "but not under the scene root";
  EXPECT_EQ(modelInfo()->_sceneRoot->getChildCount(), 0);
  // Visible again: attached at the next spawn step.
  data->_primitiveFlags |= 1;
  // The primitive already exists, so it is attached without the static switch and without a new
  // spawn.
  frame(0.1f);
  EXPECT_EQ(modelInfo()->_sceneRoot->getChildCount(), 1);
}

TEST_F(Model, APooledRecordKeepsItsNodesAndEveryCopyPlaysOnItsOwnClock) {
  start();
  kwVfxModelData* data = model(1.0f, 0.25f);
  kwVfxEffect* effect = effectOf({data});
  Core::kwHandle first = spawnOn(effect, boltAt(Math::kwVec3f(0.0f, 0.0f, 0.0f)));
  frame(0.1f);
  auto* instance = instanceOf<kwVfxModelInstance>(primitiveOf(first), 0);
  EXPECT_NEAR(instance->_timeTransform->_bias, 0.1f, 1e-6f) << "from 0 at birth, one step";
  const float w = Core::kwTimeArithmetic::getWrapPeriod();
  // Puts the clock just short of its period: w - 0.05 + 0.1 passes w by 0.05, and that is the
  // value left after wrapping.
  instance->_timeTransform->_bias = w - 0.05f;
  frame(0.1f);
  EXPECT_NEAR(instance->_timeTransform->_bias, 0.05f, 1e-2f) << "wraps with the clock";
  // Kept for comparison after the instance has died. The pointers stay good because the pooled
  // record holds on to its nodes.
  Sg::kwSimpleTransform* transform = instance->_transform;
  Sg::kwTimeTransform* time = instance->_timeTransform;
  // Three more steps bring the age to about 0.5, well past the life of 0.25.
  for (int i = 0; i < 3; ++i) frame(0.1f);
  ASSERT_EQ(primitiveOf(first)->_instances->getCount(), 0) << "the instance died";
  EXPECT_EQ(transform->getChildCount(), 0) << "its chain emptied";
  Core::kwHandle second = spawnOn(effect, boltAt(Math::kwVec3f(0.0f, 0.0f, 0.0f)));
  frame(0.1f);
  auto* again = instanceOf<kwVfxModelInstance>(primitiveOf(second), 0);
  EXPECT_EQ(again, instance) << "the pool's record again";
  EXPECT_EQ(again->_transform, transform);
  EXPECT_EQ(again->_timeTransform, time);
  EXPECT_NEAR(again->_timeTransform->_bias, 0.1f, 1e-6f) << "a new copy starts its own time";
  // Two instances have lived by now, yet one transform was allocated, as the second took over the
  // record with its nodes.
  EXPECT_EQ(manager->_transformPool->getAllocatedCount(), 1u) << "the nodes were made once";
}

}  // namespace
