/*
 * Checks the boxes that two walks compute over small trees built by hand: one walk gathers a
 * single result box, the other stores a box on the nodes it passes. The fixture hands out new
 * traversals and keeps the result box of the latest calculating one in a shared member, which a
 * test compares after the walk. Other cases call the transform and attribute helpers directly, and
 * check that a walk needing a bone palette reports an abort through its last result.
 */
#include "render/scene/bounds_traversals.h"

#include <gtest/gtest.h>

#include "core/object/registration/class_registration.h"
#include "math/volume_list.h"
#include "render/scene/node_bounds.h"
#include "render/transform/transform_nodes.h"
#include "render/transform/transform_sequence.h"
#include "tests/render/scene/bounds_fixture.h"

namespace Sg {

// A source whose transform comes from outside input.
class kwTestInputSource : public kwTransformSource {
  KW_CLASS(kwTestInputSource, kwTransformSource, KW_NO_FIELDS)
  kwTestInputSource() = default;
  void evaluate(Math::kwMatrix44f& out, int64_t) override { out.makeIdentity(); }
  bool isTransformable() const override { return false; }
  void transform(const Math::kwMatrix44f&) override {}
  void reset() override {}
};
KW_REGISTER_CLASS(kwTestInputSource, KW_NO_FIELDS)

namespace {

using Math::kwVec3f;

class Bounds : public BoundsTest {
 protected:
  // Each call points result at a new box, so a test has to finish its checks on an earlier box
  // before it calls this again.
  kwTraversalCalculateBounds* calculate() {
    auto* t = make<kwTraversalCalculateBounds>();
    result = make<Math::kwAABox>();
    Core::kwObjectAddRef(result);
    t->_resultBound = result;
    return t;
  }
  kwTraversalCreateBounds* creator() { return make<kwTraversalCreateBounds>(); }
  static Math::kwMatrix44f translation(float x, float y, float z) {
    Math::kwMatrix44f m;
    m.makeTranslation(kwVec3f(x, y, z));
    return m;
  }
  Math::kwAABox* result = nullptr;
};

TEST_F(Bounds, CalculateUsesStoredBoundsAndGrowsByScaledGeometry) {
  auto* t = calculate();
  EXPECT_EQ(t->_boundingVolumeType, Math::kwAABox::getClassMetaSafe());
  EXPECT_FLOAT_EQ(t->_boundingVolumeScale.y, 1.0f);
  auto* root = make<kwGroup>();
  points(root, {kwVec3f(1, 2, 3), kwVec3f(-1, 0, 5)});
  auto* t2 = child<kwTransform>(root);
  t2->_m = translation(10, 0, 0);
  points(t2, {kwVec3f(0, 0, 0)});
  t->traverse(root);
  // The root's points span (-1, 0, 3) to (1, 2, 5); the child's origin point lands at (10, 0, 0),
  // which stretches x up to 10 and z down to 0.
  expectBox(result, kwVec3f(-1, 0, 0), kwVec3f(10, 2, 5));

  t->_boundingVolumeScale = kwVec3f(2, 1, 1);
  t->traverse(root);
  // Geometry is scaled before the transform.
  expectBox(result, kwVec3f(-2, 0, 0), kwVec3f(10, 2, 5));

  // A stored bound on the root is copied; nothing below is visited.
  setBound(root, kwVec3f(-7, -7, -7), kwVec3f(7, 7, 7));
  // The stored box ends at x = 7 while the child's point lies at 10, so a result of 10 would show
  // that the walk went below the root.
  t->traverse(root);
  expectBox(result, kwVec3f(-7, -7, -7), kwVec3f(7, 7, 7));
  EXPECT_EQ(t->_boundList->getCount(), 0);
}

TEST_F(Bounds, CreateStoresBoundsBottomUpAndEmptyGroupsGetNone) {
  auto* root = make<kwGroup>();
  auto* empty = child<kwGroup>(root);
  auto* model = child<kwModelNode>(root);
  model->_matrix = translation(0, 5, 0);
  kwGeometry* g = points(model, {kwVec3f(1, 1, 1), kwVec3f(2, 2, 2)});
  setBound(empty, kwVec3f(0, 0, 0), kwVec3f(1, 1, 1));  // stale: recomputed away
  auto* t = creator();
  t->traverse(root);
  EXPECT_EQ(t->getLastResult(), 0);
  EXPECT_EQ(empty->_bound, nullptr) << "a group without children has no bound";
  expectBox(box(g->_bound), kwVec3f(1, 1, 1), kwVec3f(2, 2, 2));
  // The model stores its box with its matrix applied, y 1 + 5 = 6 to 2 + 5 = 7, while the geometry
  // below keeps 1 to 2.
  expectBox(box(model->_bound), kwVec3f(1, 6, 1), kwVec3f(2, 7, 2));
  expectBox(box(root->_bound), kwVec3f(1, 6, 1), kwVec3f(2, 7, 2));

  // Without transformed bounds, transform nodes keep their children's space.
  auto* t2 = creator();
  t2->_transformBounds = false;
  // The tree still holds the boxes of the first walk, and this walk has to replace them: the
  // model's y goes from 6..7 back to 1..2.
  t2->traverse(root);
  expectBox(box(model->_bound), kwVec3f(1, 1, 1), kwVec3f(2, 2, 2));
}

TEST_F(Bounds, TransformKinds) {
  Math::kwAABox unit(kwVec3f(-1, -1, -1), kwVec3f(1, 1, 1));
  struct Case {
    const char* what;
    int target;
    bool sequence;
    bool input;
    int expectedResult;
    kwVec3f lo, hi;
  };
  // The keys move the unit box by 0, by 10 in x and by 10 in y; the union reaches 1 + 10 = 11 on
  // both axes. The node's own move by 2 leaves no trace there, as the keyed source takes its
  // place.
  const Case cases[] = {
      {"model-view matrix", 0, false, false, 1, kwVec3f(1, -1, -1), kwVec3f(3, 1, 1)},
      {"texture target 1 leaves it untransformed", 1, false, false, 1, kwVec3f(-1, -1, -1), kwVec3f(1, 1, 1)},
      {"three keys: union of the images", 0, true, false, 1, kwVec3f(-1, -1, -1), kwVec3f(11, 11, 1)},
  };
  for (const Case& c : cases) {
    auto* t = make<kwTransform>();
    t->_m = translation(2, 0, 0);
    t->_target = c.target;
    if (c.sequence) {
      auto* s = static_cast<kwTransformSource3*>(kwTransformSource3::getClassMetaSafe()->createInstance(nullptr));
      s->_dataStride = 3;
      s->_componentChannels = kSource3Translation;
      s->appendKey(0.0f, {0, 0, 0});
      s->appendKey(0.1f, {10, 0, 0});
      s->appendKey(0.2f, {0, 10, 0});
      t->_transformInput3 = s;
    }
    Math::kwAABox v(unit._min, unit._max);
    SCOPED_TRACE(c.what);
    EXPECT_EQ(kwBoundsOfTransform(&v, t), c.expectedResult);
    expectBox(&v, c.lo, c.hi);
  }
  auto* driven = make<kwTransform>();
  auto* input = static_cast<kwTransformSource*>(kwTestInputSource::getClassMetaSafe()->createInstance(nullptr));
  driven->_transformInput = input;
  Math::kwAABox v(unit._min, unit._max);
  EXPECT_EQ(kwBoundsOfTransform(&v, driven), 0) << "an input-driven transform has no bound";

  // The walks: calculate empties the volume, create leaves no bound.
  points(driven, {kwVec3f(1, 1, 1)});
  auto* t = calculate();
  t->traverse(driven);
  EXPECT_TRUE(result->isEmpty());
  creator()->traverse(driven);
  EXPECT_EQ(driven->_bound, nullptr);
  // An attribute set with no geometry attribute leaves the volume.
  auto* set = make<kwAttrSet>();
  Math::kwAABox w(unit._min, unit._max);
  kwBoundsOfAttrSet(&w, set, kwVec3f(1, 1, 1));
  expectBox(&w, unit._min, unit._max);
}

TEST_F(Bounds, BoneSelectsReadThePalettesAndAbortWithoutOne) {
  Math::kwMatrix44f palette[4] = {translation(0, 0, 0), translation(100, 0, 0), translation(0, 100, 0),
                                  translation(0, 0, 100)};
  auto* root = make<kwGroup>();
  auto* blend = child<kwBlendMatrixSelect>(root);
  blend->_blendMatrixIndices->append(3);
  blend->_blendMatrixIndices->append(1);
  auto* bone = child<kwModelViewMatrixBoneSelect>(blend);
  bone->_matrixIndex = 0;
  points(bone, {kwVec3f(1, 1, 1)});

  // Without a palette: result 2, and the volume stays as it was.
  auto* t = calculate();
  t->traverse(root);
  EXPECT_EQ(t->getLastResult(), 2);
  auto* c = creator();
  c->traverse(root);
  EXPECT_EQ(c->getLastResult(), 2);

  // Bone 0 inside the select is entry 0 of its indices: palette matrix 3.
  t->setBonePalette(palette, 4);
  // The same traversal runs again after its abort, and its last result has to go back to 0.
  t->traverse(root);
  EXPECT_EQ(t->getLastResult(), 0);
  expectBox(result, kwVec3f(1, 1, 101), kwVec3f(1, 1, 101));
  c->setBonePalette(palette, 4);
  c->traverse(root);
  EXPECT_EQ(c->getLastResult(), 0);
  expectBox(box(bone->_bound), kwVec3f(1, 1, 101), kwVec3f(1, 1, 101));

  // An index outside the palette (bad input) aborts instead of reading past it.
  bone->_matrixIndex = 2;
  // The creating walk left boxes on these nodes. With them in place the calculating walk would
  // copy the root's box and never reach the bone.
  Core::kwObjectReleaseAndClear(bone->_bound);
  Core::kwObjectReleaseAndClear(blend->_bound);
  Core::kwObjectReleaseAndClear(root->_bound);
  t->traverse(root);
  EXPECT_EQ(t->getLastResult(), 2);
  // Entry 0 still leads to a matrix inside the palette, so this abort comes from the new entry 9,
  // which the bone does not use: the whole list has to fit the palette of four.
  blend->_blendMatrixIndices->append(9);
  bone->_matrixIndex = 0;
  t->traverse(root);
  EXPECT_EQ(t->getLastResult(), 2);
}

}  // namespace
}  // namespace Sg
