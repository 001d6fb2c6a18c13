/*
 * Drives the debug geometry manager through its frames on a faked device. Records passed to the
 * add calls become coloured primitives in one of two lists, count against one vertex budget, and
 * are written by update() into the attributes of that list's geometry. List 1 takes depth-tested
 * primitives and list 0 the others. The fixture makes the manager but leaves it inactive, so a
 * test calls activate() before it expects anything to be queued.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"
#include "gfx/device/vertex_array.h"
#include "render/attrs/geometry_attr.h"
#include "render/debug/debug_geometry_manager.h"
#include "render/model/model.h"
#include "render/scene/procedural_classes.h"
#include "render/scene/scene_nodes.h"
#include "tests/render/attrs/attr_fixture.h"

// The debug geometry manager on the recording fake of OpenGL ES (threaded
// staging, so that each frame's vertices sit in the dynamic block).

namespace Render {
namespace {

const Math::kwMatrix44f kIdentity(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
const Math::kwVec4f kWhite(1, 1, 1, 1);

class DebugGeometry : public Attrs::AttrTest {
 protected:
  void SetUp() override {
    AttrTest::SetUp();
    Gfx::kwRegisterStartupGraphicsClasses();
    Sg::kwVCProcGeometryBuilder::getClassMetaSafe();
    device->_isThreaded = true;
    device->_dynamicVertexBuffer[0].allocate(1 << 20, Core::kwGetMemoryPool(Core::kwPoolIdVertex));
    device->_dynamicVertexBufferOffset = 0;
    debug = Attrs::make<kwDebugGeometryManager>();
    ASSERT_NE(debug, nullptr);
  }
  void TearDown() override {
    Core::kwObjectRelease(debug);
    AttrTest::TearDown();
  }
  void activate() { debug->activate(nullptr, nullptr); }
  int queued(int list) const { return debug->getPrimitiveList(list)->getCount(); }
  // Gives the newest primitive of a list, or null when the list is empty. The tests dereference it
  // at once, so they call it only after an add that was queued.
  kwDebugPrimitive* last(int list = 1) const {
    kwDebugPrimitiveList* l = debug->getPrimitiveList(list);
    return l->getCount() > 0 ? l->getAt(l->getCount() - 1) : nullptr;
  }
  // The two ends differ in colour so that they can be told apart in the output: the first packs to
  // 0xFF0000FF (red in the low byte, alpha in the high one), the second to 0xFFFFFFFF.
  static kwDebugLine line() {
    kwDebugLine l;
    l._v0 = Math::kwVec3f(0, 0, 0);
    l._v1 = Math::kwVec3f(1, 2, 3);
    l._color0 = Math::kwVec4f(1, 0, 0, 1);
    l._color1 = kWhite;
    return l;
  }
  kwDebugGeometryManager* debug = nullptr;
};

TEST_F(DebugGeometry, PrimitivesLiveTheirFramesAndAddsBeforeActivateAreDropped) {
  debug->addLine(line());
  EXPECT_EQ(queued(1), 0) << "no pool before activate: dropped";
  EXPECT_EQ(debug->_vertexCount, 0);
  activate();
  EXPECT_TRUE(debug->isActive());
  EXPECT_EQ(debug->_model[1]->_class, Core::kwStringRef("debug"));
  EXPECT_EQ(debug->_model[1]->_flags, 1u);
  debug->addLine(line());
  ASSERT_EQ(queued(1), 1) << "no parameters: depth-tested";
  EXPECT_EQ(last()->_colors[0], 0xFF0000FFu);
  kwDebugGeometryParams three;
  three._numFrames = 3;
  three._zTest = false;
  debug->addLine(line(), &three);
  ASSERT_EQ(queued(0), 1);
  // Both lists share this counter: two lines of two vertices, one in each list, make 4.
  EXPECT_EQ(debug->_vertexCount, 4);
  std::vector<int> lifetimes;
  for (int frame = 0; frame < 4; ++frame) {
    debug->update();
    // Packs both list sizes into one number, list 0 in the tens. The one-frame line is gone after
    // the first update and the three-frame line after the third, which gives 10, 10, 0, 0.
    lifetimes.push_back(queued(0) * 10 + queued(1));
  }
  EXPECT_EQ(lifetimes, (std::vector<int>{10, 10, 0, 0})) << "one frame, three frames";
  EXPECT_EQ(debug->_vertexCount, 0);
}

TEST_F(DebugGeometry, UpdateWritesEachListIntoItsGeometry) {
  activate();
  debug->addLine(line());
  kwDebugTriangle t;
  t._v0 = Math::kwVec3f(0, 0, 0);
  t._v1 = Math::kwVec3f(1, 0, 0);
  t._v2 = Math::kwVec3f(0, 1, 0);
  t._color0 = t._color1 = t._color2 = kWhite;
  debug->addTriangle(t);
  debug->addStar(kwDebugStar{Math::kwVec3f(0, 0, 0), 1.0f, kWhite});
  debug->update();
  // Primitives of one draw type are merged into one attribute, so a line and a star give a single
  // line attribute with 1 + 3 = 4 primitives.
  Attrs::kwAttrList* attrs = debug->_geometry[1]->_attributes;
  ASSERT_EQ(attrs->getCount(), 2) << "triangles first, then lines";
  auto* triangles = static_cast<Attrs::kwGeometryAttr*>(attrs->getAt(0));
  auto* lines = static_cast<Attrs::kwGeometryAttr*>(attrs->getAt(1));
  EXPECT_EQ(triangles->_primitiveCount, 1);
  EXPECT_EQ(triangles->getPrimitiveType(), Gfx::KW_GFX_DRAW_TRIANGLES);
  EXPECT_EQ(lines->_primitiveCount, 4) << "the line and the star's three";
  // The line's second vertex: (1, 2, 3) in white.
  const Gfx::kwVertexArray* array = lines->_vertexArray;
  ASSERT_NE(array, nullptr);
  float position[3];
  uint32_t color = 0;
  // The second vertex starts one _vertexSize into the buffer; its position fills 12 bytes and the
  // packed colour follows directly.
  std::memcpy(position, array->_platformBuffer + array->_format->_vertexSize, sizeof position);
  std::memcpy(&color, array->_platformBuffer + array->_format->_vertexSize + 12, sizeof color);
  EXPECT_EQ(position[2], 3.0f);
  EXPECT_EQ(color, 0xFFFFFFFFu);
  debug->update();
  EXPECT_EQ(attrs->getCount(), 0) << "nothing queued: nothing drawn";
}

TEST_F(DebugGeometry, TheVertexBudgetDropsWhatWouldGoPastIt) {
  activate();
  debug->_maximumVertexCount = 131072;
  kwDebugSphere big = kwDebugSphere::make(Math::kwVec3f(0, 0, 0), 1.0f, Math::kwVec2f(-90, 90),
                                          Math::kwVec2f(0, 360), 1.0f, kIdentity, kWhite);
  EXPECT_EQ(big._elevationSegments, 180);
  EXPECT_EQ(big._azimuthSegments, 360);
  // 180 x 90 cells of 8 vertices: 129600; then lines up to exactly 131072.
  big._azimuthRangeDegrees = Math::kwVec2f(0, 180);
  // make() fixes the segment counts, and changing a range afterwards does not recompute them, so
  // the count is set by hand here. The whole sphere would need 180 x 360 x 8 = 518400 vertices,
  // far beyond the budget.
  big._azimuthSegments = 90;
  debug->addWireframeSphere(big);
  EXPECT_EQ(debug->_vertexCount, 129600);
  for (int i = 0; i < (131072 - 129600) / 2; ++i) debug->addLine(line());
  EXPECT_EQ(debug->_vertexCount, 131072) << "landing exactly on the budget is queued";
  const int before = queued(1);
  debug->addLine(line());
  EXPECT_EQ(queued(1), before) << "one more is dropped";
  EXPECT_EQ(debug->_vertexCount, 131072);
}

TEST_F(DebugGeometry, ShapesFollowTheirRanges) {
  activate();
  struct Case {
    const char* name;
    int vertices;
  };
  std::vector<Case> got;
  // Notes only the newest primitive, so for a shape queued as several primitives, such as the
  // complete sphere's three circles, the count is that of the last one: 24 segments x 2 = 48.
  auto count = [&](const char* name) { got.push_back({name, last()->_positions.getCount()}); };
  kwDebugSphere sphere = kwDebugSphere::make(Math::kwVec3f(0, 0, 0), 2.0f, Math::kwVec2f(90, -90),
                                             Math::kwVec2f(0, 360), 15.0f, kIdentity, kWhite);
  EXPECT_EQ(sphere._elevationRangeDegrees.x, -90.0f) << "stored sorted";
  debug->addSphere(sphere);
  EXPECT_EQ(queued(1), 3) << "complete ranges: three circles";
  count("sphere");
  // Falling short of the pole by 0.1 degree makes the range incomplete, and the sphere is built
  // from cells instead: 180 / 15 = 12 rows by 360 / 15 = 24 columns, with 8 vertices a cell as
  // lines and 6 as triangles.
  sphere._elevationRangeDegrees = Math::kwVec2f(-90, 89.9f);
  debug->addSphere(sphere);
  count("cells");
  debug->addSolidSphere(sphere);
  count("solid cells");
  // A step larger than twice the azimuth span: no azimuth segments.
  kwDebugSphere none = kwDebugSphere::make(Math::kwVec3f(0, 0, 0), 1.0f, Math::kwVec2f(-10, 10),
                                           Math::kwVec2f(0, 10), 25.0f, kIdentity, kWhite);
  EXPECT_EQ(none._azimuthSegments, 0);
  EXPECT_EQ(none._elevationSegments, 1);
  // A primitive without positions is still queued here; otherwise count() would see the solid
  // cells before it and not 0.
  debug->addWireframeSphere(none);
  count("no segments");
  kwDebugCylinder full = kwDebugCylinder::make(Math::kwVec3f(0, 0, 0), Math::kwVec3f(0, 0, 2), 1.0f, 0.5f, kIdentity,
                                               Math::kwVec2f(0, 360), 30.0f, kWhite);
  debug->addSolidCylinder(full);
  count("solid 0..360");
  kwDebugCylinder half = full;
  // The copy keeps the 12 segments of the full cylinder, so only the range changes. The incomplete
  // range adds 12 vertices, or four triangles, to the 12 x 12.
  half._rangeDegrees = Math::kwVec2f(0, 180);
  debug->addSolidCylinder(half);
  count("solid 0..180");
  debug->addCylinder(full);
  count("wire cylinder");
  debug->addAABox(kwDebugAABox(Math::kwVec3f(0, 0, 0), Math::kwVec3f(1, 1, 1), kIdentity, kWhite));
  count("box");
  debug->addSolidAABox(kwDebugAABox(Math::kwVec3f(0, 0, 0), Math::kwVec3f(1, 1, 1), kIdentity, kWhite));
  count("solid box");
  kwDebugOrientation axes;
  axes._transform = kIdentity;
  axes._length = 2.0f;
  debug->addOrientation(axes);
  count("axes");
  EXPECT_EQ(last()->_colors[1], 0xFF0000FFu) << "x in red";
  const std::vector<std::pair<std::string, int>> expected = {
      {"sphere", 48}, {"cells", 12 * 24 * 8}, {"solid cells", 12 * 24 * 6}, {"no segments", 0},
      {"solid 0..360", 12 * 12}, {"solid 0..180", 12 * 12 + 12}, {"wire cylinder", 12 * 10 + 6},
      {"box", 24}, {"solid box", 36}, {"axes", 6}};
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].name, expected[i].first);
    EXPECT_EQ(got[i].vertices, expected[i].second) << got[i].name;
  }
}

TEST_F(DebugGeometry, CirclesAndFrustaPickTheirReferencePoints) {
  activate();
  kwDebugCircle circle;
  circle._center = Math::kwVec3f(5, 0, 0);
  circle._radius = 2.0f;
  circle._axis = Math::kwVec3f(0, 1, 0);
  circle._color = kWhite;
  debug->addCircle(circle);
  ASSERT_EQ(last()->_positions.getCount(), 48);
  // (0, 1, 0) x (0, 1, 0) is zero: the perpendicular is (0, 1, 0) x (0, 0, 1).
  EXPECT_EQ(last()->_positions[0], Math::kwVec3f(7, 0, 0));
  // The 24th segment ends where the first began, but only up to rounding, hence the tolerance.
  const Math::kwVec3f end = last()->_positions[47];
  EXPECT_NEAR(end.x, 7.0f, 1e-4f) << "24 steps of 15 degrees come round";
  EXPECT_NEAR(end.z, 0.0f, 1e-4f);

  kwDebugFrustum frustum;
  frustum._view = kIdentity;
  // Orthographic: x, y scaled by 1/2 and depth 0..1 from z = -1 to -3.
  frustum._proj = Math::kwMatrix44f(0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, -0.5f, 0, 0, 0, -0.5f, 1);
  frustum._color = Math::kwVec4f(1, 1, 1, 1);
  debug->addFrustum(frustum);
  kwDebugPrimitive* p = last();
  // Sixteen lines: four from the apex to the near corners fill positions 0 to 7, and the twelve
  // edges follow from 8 on in the full colour.
  ASSERT_EQ(p->_positions.getCount(), 32);
  const Math::kwVec3f apex = p->_positions[0];
  const Math::kwVec3f c0 = p->_positions[1];
  const Math::kwVec3f c2 = p->_positions[5];
  EXPECT_NEAR(apex.x, 0.5f * (c0.x + c2.x), 1e-5f) << "the centre of the near face";
  EXPECT_NEAR(apex.z, c0.z, 1e-5f);
  EXPECT_EQ(p->_colors[0] >> 24, 0xFFu) << "apex lines in the half colour, alpha kept";
  EXPECT_NEAR(static_cast<int>(p->_colors[0] & 0xFF), 127.5, 0.5);
  EXPECT_EQ(p->_colors[8], 0xFFFFFFFFu);
}

}  // namespace
}  // namespace Render
