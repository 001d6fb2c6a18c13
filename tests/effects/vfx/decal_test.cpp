#include <cmath>
#include <vector>

#include "effects/vfx/vfx_decal_matrix_attr.h"
#include "effects/vfx/vfx_primitive_geometry.h"
#include "render/attrs/geometry_attr.h"
#include "render/scene/scene_nodes.h"
#include "tests/effects/vfx/vfx_line_family_fixture.h"

// The decal primitive: its box against a look-at and an orthographic box
// computed here, the attribute it hands the shader, the strip over the
// box's faces, the sphere it is culled by, and what stops its drawing.

namespace {

using namespace Vfx;
using VfxTest::RecordedVertex;
using VfxTest::cross;
using VfxTest::expectNear;
using VfxTest::unit;

Math::kwVec3f through(const Math::kwMatrix44f& m, const Math::kwVec3f& p) {
  Math::kwVec3f out;
  m.transformPoint(p, out);
  return out;
}

// The box coordinates of the world point p for a box centred on eye,
// looking along d with up u, half height and depth r, aspect a: the
// view axes of a look-at (side s = d x u, up u' = s x d, depth along d)
// scaled by the orthographic box and moved to [0, 1].
Math::kwVec3f boxOf(const Math::kwVec3f& p, const Math::kwVec3f& eye, const Math::kwVec3f& d, const Math::kwVec3f& u,
                    float r, float a) {
  const Math::kwVec3f f = unit(d);
  const Math::kwVec3f s = unit(cross(f, unit(u)));
  const Math::kwVec3f up = cross(s, f);
  const Math::kwVec3f q(p.x - eye.x, p.y - eye.y, p.z - eye.z);
  return Math::kwVec3f(0.5f + s.dot(q) / (2.0f * r * a), 0.5f + up.dot(q) / (2.0f * r), 0.5f + f.dot(q) / (2.0f * r));
}

// The strip's corners and texture corners (the box corners C0 ... C7 in
// their order: C6 and C7 swapped against counting x, y, z as bits).
const Math::kwVec3f kCube[8] = {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 1, 1}, {1, 0, 0}, {1, 0, 1}, {1, 1, 1}, {1, 1, 0}};
const int kStripCorner[14] = {3, 2, 6, 7, 4, 2, 0, 3, 1, 6, 5, 4, 1, 0};
const float kDefaultCorner[4][2] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};
const int kStripUv[14] = {0, 0, 2, 2, 3, 0, 1, 0, 1, 2, 3, 3, 1, 1};

class Decal : public VfxTest::LineFamilyFixture {
 protected:
  // Radius 1, aspect 2, at its bolt.
  kwVfxDecalData* decal(float count = 1.0f) {
    auto* data = kindData<kwVfxDecalData>(count);
    data->_radius = kwRangedFloat{1.0f, 0.0f};
    data->_aspectRatio = kwRangedFloat{2.0f, 0.0f};
    return data;
  }
  kwVfxPrimitiveInfo* decalInfo() const { return infoOf(kwVfxDecalData::getClassMetaSafe()); }
  static kwVfxDecalMatrixAttr* attrOf(kwVfxDecalInstance* instance) {
    return instance != nullptr ? instance->_decalMatrixAttr : nullptr;
  }
};

TEST_F(Decal, TheBoxIsALookAtAndAnOrthographicBoxFromTheSpawnTransform) {
  startWithCamera();
  // A bolt turned 30 degrees about +z at (1, 2, 3); the spawn location adds
  // (0.5, 0, 0) in the bolt's frame.
  Math::kwMatrix44f bolt;
  bolt.makeRotation(0.0f, 0.0f, 0.5235988f);
  bolt.m[3][0] = 1.0f;
  bolt.m[3][1] = 2.0f;
  bolt.m[3][2] = 3.0f;
  kwVfxDecalData* data = decal();
  data->_spawnLocation->_offsetPos._low = Math::kwVec3f(0.5f, 0.0f, 0.0f);
  Core::kwHandle h = play(data, nullptr, &bolt);
  const std::vector<RecordedVertex> v = frameVertices();
  auto* instance = instanceOf<kwVfxDecalInstance>(h);
  ASSERT_NE(instance, nullptr);
  const Math::kwVec3f x(bolt.m[0][0], bolt.m[0][1], bolt.m[0][2]);
  const Math::kwVec3f eye(1.0f + 0.5f * x.x, 2.0f + 0.5f * x.y, 3.0f);
  const Math::kwVec3f down(0.0f, 0.0f, -1.0f);
  for (const Math::kwVec3f& p : {eye, Math::kwVec3f(0, 0, 0), Math::kwVec3f(2, 3, 2.5f), Math::kwVec3f(-1, 4, 3.5f)}) {
    expectNear(through(instance->_decalMatrix, p), boxOf(p, eye, down, x, 1.0f, 2.0f), "box of", 0);
  }
  expectNear(through(instance->_decalMatrix, eye), Math::kwVec3f(0.5f, 0.5f, 0.5f), "the centre", 0);
  // The attribute: from view space, the u axis in the world, the default
  // frame's scale and offset.
  kwVfxDecalMatrixAttr* attr = attrOf(instance);
  ASSERT_NE(attr, nullptr);
  EXPECT_TRUE(attr->_readOnlyCopy);
  const Math::kwVec3f p(2, 3, 2.5f);
  expectNear(through(attr->_matrix, through(manager->_viewMatrix, p)), boxOf(p, eye, down, x, 1.0f, 2.0f), "from view", 0);
  const Math::kwVec3f side = unit(cross(down, x));
  EXPECT_NEAR(attr->_tangent.x, side.x, 1e-5f);
  EXPECT_NEAR(attr->_tangent.y, side.y, 1e-5f);
  EXPECT_NEAR(attr->_tangent.z, side.z, 1e-5f);
  EXPECT_FLOAT_EQ(attr->_uvScaleOffset.x, 1.0f);
  EXPECT_FLOAT_EQ(attr->_uvScaleOffset.y, -1.0f);
  EXPECT_FLOAT_EQ(attr->_uvScaleOffset.z, 0.0f);
  EXPECT_FLOAT_EQ(attr->_uvScaleOffset.w, 1.0f);
  // The strip over the six faces: each vertex a box corner in the table's
  // order with its texture corner.
  ASSERT_EQ(v.size(), 14u);
  for (int i = 0; i < 14; ++i) {
    expectNear(through(instance->_decalMatrix, v[i].p), kCube[kStripCorner[i]], "corner", i);
    EXPECT_FLOAT_EQ(v[i].u, kDefaultCorner[kStripUv[i]][0]) << i;
    EXPECT_FLOAT_EQ(v[i].v, kDefaultCorner[kStripUv[i]][1]) << i;
    EXPECT_EQ(v[i].colour, 0xFFFFFFFFu);
  }
}

TEST_F(Decal, ItsAttributeGoesJustBeforeTheGeometrysOwnAndBackToThePool) {
  startWithCamera();
  Core::kwHandle h = play(decal(2.0f));
  frame();
  Core::kwObjectPool* pool = manager->_decalMatrixAttrPool;
  EXPECT_EQ(pool->getAllocatedCount(), 2u);
  Sg::kwGroup* root = decalInfo()->_sceneRoot;
  ASSERT_EQ(root->getChildCount(), 2) << "a geometry of its own for each instance";
  for (int c = 0; c < 2; ++c) {
    auto* geometry = static_cast<Sg::kwGeometry*>(root->getChild(c));
    ASSERT_EQ(geometry->_attributes->getCount(), 2);
    EXPECT_TRUE(geometry->_attributes->getAt(0)->isOfType(kwVfxDecalMatrixAttr::getClassMetaSafe()));
    EXPECT_TRUE(geometry->_attributes->getAt(1)->isOfType(Attrs::kwGeometryAttr::getClassMetaSafe()));
  }
  manager->killSpawnedEffect(h, 1);
  frame();
  EXPECT_EQ(pool->getAllocatedCount(), 0u);
  EXPECT_EQ(VfxTest::leftInPools(manager), nullptr);
}

TEST_F(Decal, AnInvisibleDecalKeepsItsFrameButWritesNothingAndAlphaZeroStillDraws) {
  startWithCamera();
  kwVfxDecalData* data = decal();
  auto* frames = made<kwVfxAnimatedFrame>();
  frames->_flags = static_cast<uint16_t>(frames->_flags | (1u << 9));
  frames->_rows = 2;
  frames->_columns = 2;
  frames->_framesPerSecond = kwVfxRangedCurve::constant(10.0f);
  Core::kwObjectAddRef(frames);
  data->_animatedFrame = frames;
  data->_alpha = kwVfxRangedCurve::constant(0.0f);
  Core::kwHandle h = play(data);
  const std::vector<RecordedVertex> v = frameVertices();
  ASSERT_EQ(v.size(), 14u) << "alpha 0 still draws";
  EXPECT_EQ(v[0].colour >> 24, 0u);
  auto* instance = instanceOf<kwVfxDecalInstance>(h);
  ASSERT_NE(attrOf(instance), nullptr);
  // Frame 1 of the 2 x 2 grid: u from 0.5, v from 1 down to 0.5.
  EXPECT_FLOAT_EQ(attrOf(instance)->_uvScaleOffset.z, 0.5f);
  EXPECT_FLOAT_EQ(attrOf(instance)->_uvScaleOffset.x, 0.5f);
  EXPECT_FLOAT_EQ(attrOf(instance)->_uvScaleOffset.y, -0.5f);
  data->_primitiveFlags = 0;
  EXPECT_TRUE(frameVertices().empty());
  // Frame 2: the second row.
  EXPECT_FLOAT_EQ(attrOf(instance)->_uvScaleOffset.z, 0.0f);
  EXPECT_FLOAT_EQ(attrOf(instance)->_uvScaleOffset.w, 0.5f);
}

TEST_F(Decal, TheSecondBoltAndALockedBoxFollowTheirBolt) {
  startWithCamera();
  kwVfxDecalData* data = decal();
  data->_decalFlags = 1u | 2u;  // _useSecondBolt, _isLockedToBolt
  Math::kwMatrix44f second;
  second.makeTranslation(Math::kwVec3f(0.0f, 3.0f, 0.0f));
  Core::kwHandle h = play(data, &second);
  frame();
  auto* primitive = static_cast<kwVfxDecal*>(primitiveOf(h));
  EXPECT_EQ(primitive->_spawnLocation->_bolt, spawned(h)->_bolt2);
  auto* instance = instanceOf<kwVfxDecalInstance>(h);
  expectNear(through(instance->_decalMatrix, Math::kwVec3f(0, 3, 0)), Math::kwVec3f(0.5f, 0.5f, 0.5f), "at bolt 2", 0);
  second.makeTranslation(Math::kwVec3f(0.0f, 4.0f, 0.0f));
  spawned(h)->_bolt2->setMatrix(second);
  frame();
  expectNear(through(instance->_decalMatrix, Math::kwVec3f(0, 4, 0)), Math::kwVec3f(0.5f, 0.5f, 0.5f), "followed", 0);
  // Unlocked, the box stays where it was born.
  data->_decalFlags = 1u;
  second.makeTranslation(Math::kwVec3f(0.0f, 5.0f, 0.0f));
  spawned(h)->_bolt2->setMatrix(second);
  frame();
  expectNear(through(instance->_decalMatrix, Math::kwVec3f(0, 4, 0)), Math::kwVec3f(0.5f, 0.5f, 0.5f), "stays", 0);
}

TEST_F(Decal, AnEmptyAttributePoolAtBirthMeansNeverDrawnAndNothingGivenBack) {
  startWithCamera();
  Core::kwObjectPool* pool = manager->_decalMatrixAttrPool;
  pool->_fixed = true;
  std::vector<Core::kwObject*> taken;
  while (Core::kwObject* attr = pool->allocate()) taken.push_back(attr);
  const unsigned full = pool->getAllocatedCount();
  Core::kwHandle h = play(decal());
  EXPECT_TRUE(frameVertices().empty());
  EXPECT_TRUE(frameVertices().empty());
  auto* instance = instanceOf<kwVfxDecalInstance>(h);
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(attrOf(instance), nullptr);
  manager->killSpawnedEffect(h, 1);
  frame();
  EXPECT_EQ(pool->getAllocatedCount(), full);
  for (Core::kwObject* attr : taken) pool->deallocate(attr);
}

TEST_F(Decal, ABoxThatCannotBeInvertedIsTheUnitCube) {
  startWithCamera();
  kwVfxDecalData* data = decal();
  // A box this large has a matrix whose determinant is lost below FLT_MIN.
  data->_radius = kwRangedFloat{1e30f, 0.0f};
  data->_aspectRatio = kwRangedFloat{1.0f, 0.0f};
  play(data);
  const std::vector<RecordedVertex> v = frameVertices();
  ASSERT_EQ(v.size(), 14u);
  for (int i = 0; i < 14; ++i) expectNear(v[i].p, kCube[kStripCorner[i]], "unit cube", i);
}

TEST_F(Decal, ItsSphereHoldsAllEightCornersSoABoxReachingIntoViewDraws) {
  // A box of r 5: the old sphere (the first and the last corner, C0 and
  // C7) spans its depth-0 face only.
  Math::kwVec4f corners[8];
  for (int i = 0; i < 8; ++i) {
    corners[i] = Math::kwVec4f(10.0f * kCube[i].x - 5.0f, 4.0f * kCube[i].y - 2.0f, 6.0f * kCube[i].z - 3.0f, 1.0f);
  }
  Math::kwVec3f centre;
  float radius = 0.0f;
  kwVfxDecal::boundingSphere(corners, centre, radius);
  expectNear(centre, Math::kwVec3f(0, 0, 0), "centre", 0);
  for (const Math::kwVec4f& c : corners) {
    const Math::kwVec3f d(c.x - centre.x, c.y - centre.y, c.z - centre.z);
    EXPECT_LE(std::sqrt(d.dot(d)), radius + 1e-5f);
  }
  // A narrow camera looking at the box's far face only, from below it.
  startWithCamera();
  Math::kwMatrix44f view;
  view.makeLookAtDirection(Math::kwVec3f(0.0f, -30.0f, -5.0f), Math::kwVec3f(0.0f, 1.0f, 0.0f),
                           Math::kwVec3f(0.0f, 0.0f, 1.0f));
  Math::kwMatrix44f projection;
  projection.makePerspectiveProjection(0.1f, -1.0f, 1.0f, 0.1f, 1000.0f);
  manager->setCamera(view, projection);
  kwVfxDecalData* data = decal();
  data->_radius = kwRangedFloat{5.0f, 0.0f};
  data->_aspectRatio = kwRangedFloat{1.0f, 0.0f};
  Core::kwHandle h = play(data);
  const std::vector<RecordedVertex> v = frameVertices();
  EXPECT_EQ(v.size(), 14u);
  // The depth-0 face is the top (z 5): its sphere lies out of view.
  EXPECT_FALSE(manager->isVisible(Math::kwVec3f(0.0f, 0.0f, 5.0f), 5.0f * std::sqrt(2.0f)));
}

TEST_F(Decal, DataWithoutASpawnLocationDoesNotStart) {
  startWithCamera();
  kwVfxDecalData* broken = decal();
  Core::kwObjectReleaseAndClear(broken->_spawnLocation);
  Core::kwReportCapture reports;
  Core::kwHandle h;
  manager->spawnEffect(h, effectOf({broken, decal()}), nullptr, nullptr, 0xFFFF);
  EXPECT_EQ(frameVertices().size(), 14u);
  ASSERT_NE(spawned(h), nullptr);
  EXPECT_EQ(spawned(h)->getCount(), 1);
  EXPECT_EQ(reports.count(1), 1);
}

}  // namespace
