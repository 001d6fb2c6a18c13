/*
 * Feeds small in-memory scenes to ModelMeshStrider and checks what Bullet gets out of them.
 * Helpers fill vertex and index buffers, wrap them in a geometry node and pass it to setScene; the
 * strider then serves as the mesh interface of a BVH shape, whose triangles are collected and
 * judged by count and area. Geometry that must be rejected is checked through the locked sub-part
 * data and the captured reports. Scene objects sit in one list released after the test body, so a
 * strider local to a test is destroyed before that release.
 */
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleCallback.h>

#include "components/physics/world/bullet_memory.h"
#include "components/physics/world/model_mesh_strider.h"
#include "render/attrs/geometry_attr.h"
#include "render/scene/scene_nodes.h"
#include "tests/gfx/gfx_fixture.h"
#include "tests/render/attrs/geometry_helpers.h"

// The strider over geometry built in memory: a unit square of four
// vertices, as a triangle list, strip and fan, with 1-, 2- and 4-byte
// indices, read by a BVH triangle mesh and walked back.

namespace {

using namespace Gfx;

// Three floats per corner, going round the square: 0 is (0,0), 1 is (1,0), 2 is (1,1), 3 is (0,1).
// The index lists below rely on this order.
const std::vector<float> kSquare = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};

// Any size other than 1 or 2 selects 32-bit indices. When allocateData or lock returns nonzero,
// the buffer is still returned, with none of the values written.
kwIndexBuffer* indexBuffer(const std::vector<uint32_t>& values, int size, KW_GFX_DRAW primitive,
                           kwVertexFormat* vertexFormat) {
  auto* buffer = static_cast<kwIndexBuffer*>(kwIndexBuffer::getClassMetaSafe()->createInstance(nullptr));
  unsigned counts[1] = {static_cast<unsigned>(values.size())};
  const char* name = size == 1 ? "i8" : size == 2 ? "i16" : "i32";
  if (buffer->allocateData(buffer->configure(counts, 1, kwIndexFormat::findByName(name), primitive, vertexFormat))) {
    return buffer;
  }
  kwIndexArrayLock lock;
  if (buffer->lock(lock, 1) != 0) return buffer;
  // Indices start behind the lock's header, and the cursor advances by the locked index size, so
  // one loop serves all three widths.
  uint8_t* at = lock._start + lock._headerSize;
  for (uint32_t value : values) {
    Attrs::kwWriteIndex(at, lock._indexSize, value);
    at += lock._indexSize;
  }
  buffer->unlock(lock);
  return buffer;
}

struct Collected : btTriangleCallback {
  std::vector<std::vector<btVector3>> triangles;
  // The corners are copied because Bullet reuses the array it passes in.
  void processTriangle(btVector3* t, int, int) override { triangles.push_back({t[0], t[1], t[2]}); }
};

class StriderTest : public GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    installBulletAllocator();
  }
  void TearDown() override {
    for (Core::kwObject* o : owned) o->release();
    GfxTest::TearDown();
  }
  template <class T>
  T* keep(T* object) {
    // Call this once per created object: a second entry for the same pointer would release it
    // twice in TearDown.
    owned.push_back(object);
    return object;
  }
  // A geometry node over the square's vertices and the indices (none:
  // not indexed), the primitive count given.
  Sg::kwGeometry* node(const std::vector<uint32_t>* values, int size, KW_GFX_DRAW primitive, int faces) {
    kwVertexBuffer* vertices = keep(Attrs::Geo::vertices(kSquare));
    vertices->_primitiveType = primitive;
    auto* attr = keep(static_cast<Attrs::kwGeometryAttr*>(Attrs::kwGeometryAttr::getClassMetaSafe()->createInstance(nullptr)));
    attr->setVertexBuffer(vertices);
    if (values != nullptr) attr->setIndexBuffer(keep(indexBuffer(*values, size, primitive, vertices->_format)));
    // The count is taken as given, not derived from the indices, which lets a test ask for 5 faces
    // from 3 indices.
    attr->setPrimitiveCount(faces);
    auto* geometry = keep(static_cast<Sg::kwGeometry*>(Sg::kwGeometry::getClassMetaSafe()->createInstance(nullptr)));
    geometry->_attributes->append(attr);
    return geometry;
  }
  // The triangles a BVH over the node gives (none when it could not be
  // built).
  static std::vector<std::vector<btVector3>> walk(ModelMeshStrider& strider) {
    Collected collected;
    // A BVH needs at least one triangle, so the shape is not constructed for an empty mesh.
    if (strider.getTriangleCount() == 0) return collected.triangles;
    btBvhTriangleMeshShape shape(&strider, true, true);
    // The query box reaches far beyond the square's extent of 0 to 1, so it excludes no triangle.
    shape.processAllTriangles(&collected, btVector3(-10, -10, -10), btVector3(10, 10, 10));
    return collected.triangles;
  }
  static float area(const std::vector<std::vector<btVector3>>& triangles) {
    float sum = 0;
    // Half the cross product's length is the area whatever the winding, so the alternating winding
    // of strips does not matter. The two halves of the square give 0.5 + 0.5 = 1.
    for (const auto& t : triangles) sum += 0.5f * (t[1] - t[0]).cross(t[2] - t[0]).length();
    return sum;
  }
  std::vector<Core::kwObject*> owned;
};

TEST_F(StriderTest, ListsStripsAndFansOfEveryIndexSizeGiveTheSquare) {
  struct Case {
    KW_GFX_DRAW primitive;
    std::vector<uint32_t> indices;
  };
  // The strip names 3 before 2 so that its triangles, (0,1,3) and (1,3,2), tile the square; the
  // order 0, 1, 2, 3 would give (0,1,2) and (1,2,3), which overlap.
  const Case cases[] = {
      {KW_GFX_DRAW_TRIANGLES, {0, 1, 2, 0, 2, 3}},
      {KW_GFX_DRAW_TRIANGLE_STRIP, {0, 1, 3, 2}},
      {KW_GFX_DRAW_TRIANGLE_FAN, {0, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    for (int size : {1, 2, 4}) {
      SCOPED_TRACE(std::to_string(c.primitive) + " size " + std::to_string(size));
      ModelMeshStrider strider;
      strider.setScene(node(&c.indices, size, c.primitive, 2));
      EXPECT_EQ(strider.getNumSubParts(), 1);
      EXPECT_EQ(strider.getTriangleCount(), 2);
      const auto triangles = walk(strider);
      ASSERT_EQ(triangles.size(), 2u);
      EXPECT_NEAR(area(triangles), 1.0f, 1e-5f);
    }
  }
  // Without indices a fan reads its vertices in order.
  ModelMeshStrider strider;
  // The size is unused when there is no index list. The four vertices form (0,1,2) and (0,2,3).
  strider.setScene(node(nullptr, 0, KW_GFX_DRAW_TRIANGLE_FAN, 2));
  EXPECT_NEAR(area(walk(strider)), 1.0f, 1e-5f);
}

TEST_F(StriderTest, GroupsGiveOneSubPartPerExactGeometryNodeInOrder) {
  auto* root = keep(static_cast<Sg::kwGroup*>(Sg::kwGroup::getClassMetaSafe()->createInstance(nullptr)));
  auto* inner = keep(static_cast<Sg::kwGroup*>(Sg::kwGroup::getClassMetaSafe()->createInstance(nullptr)));
  const std::vector<uint32_t> list = {0, 1, 2};
  Sg::kwGeometry* first = node(&list, 2, KW_GFX_DRAW_TRIANGLES, 1);
  Sg::kwGeometry* second = node(&list, 2, KW_GFX_DRAW_TRIANGLES, 1);
  root->appendChild(inner);
  inner->appendChild(first);
  root->appendChild(second);
  root->appendChild(first);  // shared: read once
  ModelMeshStrider strider;
  strider.setScene(root);
  EXPECT_EQ(strider.getNumSubParts(), 2);
  EXPECT_EQ(walk(strider).size(), 2u);
  // A null scene must also clear a strider that already holds sub-parts.
  strider.setScene(nullptr);
  EXPECT_EQ(strider.getNumSubParts(), 0);
}

TEST_F(StriderTest, GeometryThatDoesNotFitItsIndicesGivesNoTrianglesAndSaysSo) {
  struct Case {
    const char* name;
    std::vector<uint32_t> indices;
    KW_GFX_DRAW primitive;
    int faces;
    const char* report;
  };
  // A list of n faces needs 3n indices, a strip or fan n + 2: 5 list faces need 15 and 4 strip
  // faces need 6. The fan does have its 4 indices, so it is index 7 that rejects it.
  const Case cases[] = {
      {"an index past the vertices", {0, 1, 9}, KW_GFX_DRAW_TRIANGLES, 1, "names vertex 9 of 4"},
      {"more faces than indices", {0, 1, 2}, KW_GFX_DRAW_TRIANGLES, 5, "needs 15 indices of 3"},
      {"a strip too short", {0, 1, 2}, KW_GFX_DRAW_TRIANGLE_STRIP, 4, "needs 6 indices of 3"},
      {"a fan past the vertices", {0, 1, 2, 7}, KW_GFX_DRAW_TRIANGLE_FAN, 2, "names vertex 7 of 4"},
      {"lines", {0, 1}, KW_GFX_DRAW_LINES, 1, "not triangles"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Has to exist before setScene, and is made anew per case so that each search covers that
    // case's reports.
    Core::kwReportCapture capture;
    // (A position that is not finite is the last case, below.)
    ModelMeshStrider strider;
    strider.setScene(node(&c.indices, 2, c.primitive, c.faces));
    // A rejected node keeps its sub-part, so index 0 can still be locked below.
    EXPECT_EQ(strider.getNumSubParts(), 1);
    EXPECT_EQ(strider.getTriangleCount(), 0);
    // What Bullet would read of it: nothing.
    const unsigned char* vertices = nullptr;
    const unsigned char* indices = nullptr;
    // Starting faces at -1 shows that the 0 expected later was written by the call.
    int count = -1, stride = 0, indexStride = 0, faces = -1;
    PHY_ScalarType type, indexType;
    strider.getLockedReadOnlyVertexIndexBase(&vertices, count, type, stride, &indices, indexStride, faces, indexType, 0);
    EXPECT_EQ(faces, 0);
    strider.unLockReadOnlyVertexBase(0);
    bool said = false;
    for (const auto& r : capture.reports()) said = said || r.text.find(c.report) != std::string::npos;
    EXPECT_TRUE(said) << c.report;
  }
  // A position that is not a finite number.
  Core::kwReportCapture capture;
  const std::vector<uint32_t> list = {0, 1, 2};
  Sg::kwGeometry* geometry = node(&list, 2, KW_GFX_DRAW_TRIANGLES, 1);
  auto* attr = static_cast<Attrs::kwGeometryAttr*>(geometry->_attributes->getAt(0));
  kwVertexLock lock;
  ASSERT_EQ(attr->_vertexBuffer->lock(lock, kwVertexLock::kLockWrite), 0);
  const float nan = std::nanf("");
  // The NaN must be in the buffer before setScene reads it; the indices themselves are valid here,
  // so only the position can cause the rejection.
  std::memcpy(lock._streams[0] + 4, &nan, sizeof(nan));
  attr->_vertexBuffer->unlock(lock);
  ModelMeshStrider strider;
  strider.setScene(geometry);
  EXPECT_EQ(strider.getTriangleCount(), 0);
  EXPECT_EQ(capture.count(Core::kError), 1);
}

}  // namespace
