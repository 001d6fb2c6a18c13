#include <cmath>
#include <cstdint>
#include <set>

#include "effects/vfx/vfx_draws.h"
#include "tests/effects/vfx/vfx_manager_fixture.h"

// Spawn locations: the draws they take, where their points land, the
// frames they turn instances into, the composite's choice and the debug
// view's shapes.

namespace {

using namespace Vfx;

class SpawnLocations : public VfxTest::ManagerFixture {
 protected:
  void SetUp() override {
    ManagerFixture::SetUp();
    start();
    manager->_debugDrawer = &drawer;
    manager->_doSkipCulling = true;
  }
  kwVfxSpawnLocation* location(kwVfxSpawnLocationData* data) {
    kwVfxSpawnLocation* made = manager->createSpawnLocation(data);
    EXPECT_NE(made, nullptr);
    return made;
  }
  // The generator after n steps.
  static Utils::kwRandomState stepped(Utils::kwRandomState r, int n) {
    for (int i = 0; i < n; ++i) Utils::kwRandomStep(r);
    return r;
  }
  static Math::kwMatrix44f identity() {
    Math::kwMatrix44f m;
    m.makeIdentity();
    return m;
  }
  VfxTest::RecordingDrawer drawer;
};

TEST_F(SpawnLocations, EveryKindTakesItsDraws) {
  struct Row {
    const char* what;
    kwVfxSpawnLocationData* data;
    int steps;
  };
  auto* box = made<kwVfxBoxSpawnLocationData>();
  auto* segment = made<kwVfxBoxSpawnLocationData>();
  segment->_dimensions = Math::kwVec3f(4.0f, 0.0f, 0.0f);
  auto* point = made<kwVfxBoxSpawnLocationData>();
  point->_dimensions = Math::kwVec3f(0.0f, 0.0f, 0.0f);
  const Row rows[] = {
      // Six full draws for the offsets, also with every range zero.
      {"plain", made<kwVfxSpawnLocationData>(), 6},
      // Sign, face, u, v, scale.
      {"box", box, 6 + 5},
      // A segment has its face without a draw.
      {"segment", segment, 6 + 4},
      // A box of no size takes a second bit draw for its axis.
      {"point", point, 6 + 5},
      {"cylinder", made<kwVfxCylindricalSpawnLocationData>(), 6 + 3},
      {"sphere", made<kwVfxSphericalSpawnLocationData>(), 6 + 3},
      {"empty composite", made<kwVfxCompositeSpawnLocationData>(), 6},
  };
  for (const Row& row : rows) {
    kwVfxSpawnLocation* l = location(row.data);
    Utils::kwRandomState random;
    random._seed = 777;
    Math::kwMatrix44f m = identity();
    Math::kwVec3f p(0.0f, 0.0f, 0.0f);
    l->getSpawnTransform(manager, random, 0.0f, m, p);
    EXPECT_EQ(random._seed, stepped(Utils::kwRandomState{777, 1.0f}, row.steps)._seed) << row.what;
    manager->releaseSpawnLocation(l);
  }
  // The plain kind at zero ranges leaves the matrix and the point.
  kwVfxSpawnLocation* plain = location(made<kwVfxSpawnLocationData>());
  Utils::kwRandomState random;
  Math::kwMatrix44f m = identity();
  Math::kwVec3f p(1.0f, 2.0f, 3.0f);
  plain->getSpawnTransform(manager, random, 0.0f, m, p);
  EXPECT_EQ(p.z, 3.0f);
  for (int r = 0; r < 4; ++r) EXPECT_EQ(m.m[r][r], 1.0f);
  EXPECT_EQ(m.m[3][0], 0.0f);
}

TEST_F(SpawnLocations, PointsLandOnTheirShapes) {
  // A segment along x: the two ends; a box of no size: the origin.
  auto* segment = made<kwVfxBoxSpawnLocationData>();
  segment->_dimensions = Math::kwVec3f(4.0f, 0.0f, 0.0f);
  auto* point = made<kwVfxBoxSpawnLocationData>();
  point->_dimensions = Math::kwVec3f(0.0f, 0.0f, 0.0f);
  auto* segmentLocation = static_cast<kwVfxVolumetricSpawnLocation*>(location(segment));
  auto* pointLocation = static_cast<kwVfxVolumetricSpawnLocation*>(location(point));
  std::set<float> ends;
  Utils::kwRandomState random;
  random._seed = 99;
  for (int i = 0; i < 64; ++i) {
    Math::kwVec3f p, n;
    segmentLocation->samplePoint(manager, random, 0.0f, p, n);
    EXPECT_EQ(std::fabs(p.x), 2.0f);
    EXPECT_EQ(p.y, 0.0f);
    EXPECT_EQ(p.z, 0.0f);
    EXPECT_EQ(n.x, p.x / 2.0f) << "the end faces' normals";
    ends.insert(p.x);
    pointLocation->samplePoint(manager, random, 0.0f, p, n);
    EXPECT_EQ(p.x * p.x + p.y * p.y + p.z * p.z, 0.0f);
  }
  EXPECT_EQ(ends.size(), 2u) << "both ends";

  // Equal radii: horizontal normals; a cone tilts them by its slope.
  auto* cylinder = made<kwVfxCylindricalSpawnLocationData>();
  auto* cone = made<kwVfxCylindricalSpawnLocationData>();
  cone->_height = 30.0f;
  cone->_bottomRadius = 25.0f;
  cone->_topRadius = 5.0f;
  auto* c1 = static_cast<kwVfxVolumetricSpawnLocation*>(location(cylinder));
  auto* c2 = static_cast<kwVfxVolumetricSpawnLocation*>(location(cone));
  const float tilt = 20.0f / std::sqrt(30.0f * 30.0f + 20.0f * 20.0f);
  for (int i = 0; i < 16; ++i) {
    Math::kwVec3f p, n;
    c1->samplePoint(manager, random, 0.0f, p, n);
    EXPECT_EQ(n.z, 0.0f);
    EXPECT_NEAR(n.lengthSquared(), 1.0f, 1e-5f);
    EXPECT_NEAR(p.x * p.x + p.y * p.y, 25.0f * 25.0f, 1e-2f) << "on the side, radius 25";
    EXPECT_GE(p.z, 0.0f);
    EXPECT_LE(p.z, 50.0f);
    c2->samplePoint(manager, random, 0.0f, p, n);
    EXPECT_NEAR(n.z, tilt, 1e-5f) << "the slope of a cone narrowing upwards";
  }
}

TEST_F(SpawnLocations, TheNormalFrameAtTheTopOfASphereIsOrthonormal) {
  auto* sphere = made<kwVfxSphericalSpawnLocationData>();
  sphere->_cosPhi = kwRangedFloat{1.0f, 0.0f};  // the top
  sphere->_flagStorage = 1;                     // _applyNormal
  kwVfxSpawnLocation* l = location(sphere);
  Utils::kwRandomState random;
  Math::kwMatrix44f m = identity();
  Math::kwVec3f p(0.0f, 0.0f, 0.0f);
  l->getSpawnTransform(manager, random, 0.0f, m, p);
  for (int r = 0; r < 3; ++r) {
    const Math::kwVec3f a(m.m[r][0], m.m[r][1], m.m[r][2]);
    EXPECT_NEAR(a.lengthSquared(), 1.0f, 1e-5f) << r;
    for (int s = r + 1; s < 3; ++s) EXPECT_NEAR(a.dot(Math::kwVec3f(m.m[s][0], m.m[s][1], m.m[s][2])), 0.0f, 1e-5f);
  }
  EXPECT_NEAR(m.m[2][2], 1.0f, 1e-5f) << "z along the normal";
  EXPECT_NEAR(m.m[3][2], 50.0f, 1e-3f) << "at the top, radius 50";
}

TEST_F(SpawnLocations, ACompositePicksOneChildAndAddsItsOffsets) {
  auto* composite = made<kwVfxCompositeSpawnLocationData>();
  composite->_offsetPos._low = Math::kwVec3f(0.0f, 0.0f, 10.0f);
  auto child = [this](float x) {
    auto* c = made<kwVfxSpawnLocationData>();
    c->_offsetPos._low = Math::kwVec3f(x, 0.0f, 0.0f);
    return c;
  };
  composite->_children->append(child(1.0f));
  // One child: no index draw.
  kwVfxSpawnLocation* one = location(composite);
  Utils::kwRandomState random;
  Math::kwMatrix44f m = identity();
  Math::kwVec3f p(0.0f, 0.0f, 0.0f);
  one->getSpawnTransform(manager, random, 0.0f, m, p);
  EXPECT_EQ(random._seed, stepped(Utils::kwRandomState{}, 12)._seed);
  EXPECT_EQ(p.x, 1.0f);
  EXPECT_EQ(p.z, 10.0f);
  EXPECT_EQ(m.m[3][0], 1.0f) << "the child's offset in the composite's frame";
  EXPECT_EQ(m.m[3][2], 10.0f);
  manager->releaseSpawnLocation(one);
  // Three children, and a seed of 0x00003000 after the index's bit draw:
  // (3 | 0) mod 3 = 0, the first child.
  composite->_children->append(child(2.0f));
  composite->_children->append(child(3.0f));
  kwVfxSpawnLocation* three = location(composite);
  uint32_t inverse = 1;  // of 16807 modulo 2^32 (Newton's iteration)
  for (int i = 0; i < 5; ++i) inverse *= 2u - 16807u * inverse;
  uint32_t seed = 0x00003000u;
  for (int i = 0; i < 7; ++i) seed *= inverse;  // before six full draws and the bit draw
  random = Utils::kwRandomState{seed, 1.0f};
  Utils::kwRandomStep(random);  // a consistent prepared float
  random._seed = seed;
  m = identity();
  p = Math::kwVec3f(0.0f, 0.0f, 0.0f);
  three->getSpawnTransform(manager, random, 0.0f, m, p);
  EXPECT_EQ(p.x, 1.0f) << "child 0";
  EXPECT_EQ(p.z, 10.0f);
  // Other seeds reach the other children.
  std::set<float> picked;
  random._seed = 5;
  for (int i = 0; i < 32; ++i) {
    p = Math::kwVec3f(0.0f, 0.0f, 0.0f);
    three->getSpawnTransform(manager, random, 0.0f, m, p);
    picked.insert(p.x);
  }
  EXPECT_EQ(picked.size(), 3u);
  manager->releaseSpawnLocation(three);
  EXPECT_EQ(taken(manager->_spawnLocationInfoTable->find(kwVfxSpawnLocationData::getClassMetaSafe())->_runtimePool),
            0u)
      << "the children went back with the composite";
}

TEST_F(SpawnLocations, TheDebugViewShowsOffsetsOrientationsAndShapes) {
  struct Row {
    const char* what;
    Math::kwVec3f rotLow;
    Math::kwVec3f rotRange;
    Math::kwVec3f posRange;
    size_t orientations;
    size_t boxes;
    size_t lines;
  };
  const Row rows[] = {
      {"range 90", {0, 0, 0}, {90, 0, 0}, {0, 0, 0}, 3, 0, 0},  // 0, 45 and 90 degrees
      {"range -90", {0, 0, 0}, {-90, 0, 0}, {0, 0, 0}, 2, 0, 0},
      {"two axes", {0, 0, 0}, {90, 0, 45}, {0, 0, 0}, 6, 0, 0},
      {"turned, no range", {10, 0, 0}, {0, 0, 0}, {0, 0, 0}, 2, 0, 0},
      // A position range: a line to its middle, the marker, the range's box.
      {"moved", {0, 0, 0}, {0, 0, 0}, {2, 0, 0}, 1, 1, 1},
  };
  for (const Row& row : rows) {
    auto* data = made<kwVfxSpawnLocationData>();
    data->_offsetRot = kwRangedVector{row.rotLow, row.rotRange};
    data->_offsetPos._range = row.posRange;
    kwVfxSpawnLocation* l = location(data);
    drawer = VfxTest::RecordingDrawer();
    l->drawDebugGeometry(manager, identity());
    EXPECT_EQ(drawer.orientations.size(), row.orientations) << row.what;
    EXPECT_EQ(drawer.boxes.size(), row.boxes) << row.what;
    EXPECT_EQ(drawer.lines.size(), row.lines) << row.what;
    manager->releaseSpawnLocation(l);
  }
  // Each kind draws its shape: at both ends of a position range, red and
  // green.
  struct Shape {
    kwVfxSpawnLocationData* data;
    size_t boxes;
    size_t cylinders;
    size_t spheres;
  };
  auto* box = made<kwVfxBoxSpawnLocationData>();
  box->_offsetPos._range = Math::kwVec3f(1.0f, 0.0f, 0.0f);
  for (const Shape& shape : {Shape{box, 3, 0, 0}, Shape{made<kwVfxCylindricalSpawnLocationData>(), 0, 1, 0},
                             Shape{made<kwVfxSphericalSpawnLocationData>(), 0, 0, 1}}) {
    kwVfxSpawnLocation* l = location(shape.data);
    drawer = VfxTest::RecordingDrawer();
    l->drawDebugGeometry(manager, identity());
    EXPECT_EQ(drawer.boxes.size(), shape.boxes);
    EXPECT_EQ(drawer.cylinders.size(), shape.cylinders);
    EXPECT_EQ(drawer.spheres.size(), shape.spheres);
    manager->releaseSpawnLocation(l);
  }
  ASSERT_EQ(drawer.spheres.size(), 1u);
  EXPECT_EQ(drawer.spheres[0]._radius, 50.0f);
  // A range too large to step through is drawn in at most sixteen steps.
  auto* wide = made<kwVfxSpawnLocationData>();
  wide->_offsetRot._range = Math::kwVec3f(1e30f, 0.0f, 0.0f);
  kwVfxSpawnLocation* l = location(wide);
  drawer = VfxTest::RecordingDrawer();
  l->drawDebugGeometry(manager, identity());
  EXPECT_EQ(drawer.orientations.size(), 17u);
  manager->releaseSpawnLocation(l);
}

}  // namespace
