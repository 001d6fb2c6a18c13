/*
 * Drives a debug geometry buffer through whole batches and reads the resulting vertices back
 * through a read lock. A batch runs in a fixed order: set _vertexCapacity, call begin(0) to open
 * it, add boxes, then flush. flush returns a small node tree that the caller must release, and it
 * leaves the buffer ready for another batch. The fixture holds the buffer and one tree for
 * TearDown to release, while the helpers dig the geometry attribute out of a tree and tally its
 * normals.
 */
#include "render/scene/geometry_buffers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <tuple>

#include "gfx/device/vertex_buffer.h"
#include "render/attrs/geometry_attr.h"
#include "tests/gfx/gfx_fixture.h"

namespace Sg {
namespace {

using Math::kwVec3f;

class GeometryBuffers : public Gfx::GfxTest {
 protected:
  kwGeometryBuffer* make(Gfx::KW_GFX_DRAW type) {
    // The instance is a kwDebugGeometryBuffer, held and tested through the kwGeometryBuffer
    // interface. configure has to come before a batch, since it fixes the primitive type that
    // decides how addBox writes its vertices.
    buffer = static_cast<kwGeometryBuffer*>(kwDebugGeometryBuffer::getClassMetaSafe()->createInstance(nullptr));
    buffer->configure(type);
    return buffer;
  }
  void TearDown() override {
    // The fixture owns one reference to each, and both are dropped before the base fixture is torn
    // down.
    Core::kwObjectRelease(tree);
    Core::kwObjectRelease(buffer);
    GfxTest::TearDown();
  }
  // The geometry attribute of a flushed tree, or null.
  static Attrs::kwGeometryAttr* geometryOf(kwOverrideAttrSet* t) {
    // The expected shape is one root set under the override set, one geometry under the root, and
    // the attribute in slot 0. A flush of an empty batch has a root without children, so it yields
    // null at the second count check.
    if (t == nullptr || t->getChildCount() != 1) return nullptr;
    auto* root = static_cast<kwAttrSet*>(t->getChild(0));
    if (root->getChildCount() != 1) return nullptr;
    auto* g = static_cast<kwGeometry*>(root->getChild(0));
    return static_cast<Attrs::kwGeometryAttr*>(g->_attributes->getAt(0));
  }
  // Normals of the written vertices, counted by direction.
  static std::map<std::tuple<int, int, int>, int> normals(Attrs::kwGeometryAttr* attr, unsigned count) {
    std::map<std::tuple<int, int, int>, int> out;
    Gfx::kwVertexLock lock;
    EXPECT_EQ(attr->_vertexBuffer->lock(lock, Gfx::kwVertexLock::kLockRead), 0);
    Gfx::kwVertexElementAccessor n = lock.begin(Gfx::KW_VERTEX_USAGE_NORMAL, 0);
    for (unsigned i = 0; i < count; ++i) {
      Math::kwVec4f v;
      n._unpack(v, n._data + i * n._stride);
      // A normal must have length 1 or be exactly absent: if any component is nonzero the squared
      // length is expected to be 1, otherwise 0. That lets line vertices, which carry zero
      // normals, pass through the same helper.
      EXPECT_NEAR(v.x * v.x + v.y * v.y + v.z * v.z, std::fabs(v.x) + std::fabs(v.y) + std::fabs(v.z) > 0 ? 1.0f : 0.0f,
                  1e-5f);
      // Rounding makes a usable map key, so a normal of 0.999999 along x still counts under (1, 0,
      // 0).
      ++out[{static_cast<int>(std::lround(v.x)), static_cast<int>(std::lround(v.y)), static_cast<int>(std::lround(v.z))}];
    }
    attr->_vertexBuffer->unlock(lock);
    return out;
  }
  kwGeometryBuffer* buffer = nullptr;
  kwOverrideAttrSet* tree = nullptr;
  const float red[4] = {1, 0, 0, 1};
  // With the identity transform, a box lands at the centre and size passed to addBox.
  Math::kwMatrix44f identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

TEST_F(GeometryBuffers, TriangleBoxHasSixAxisNormalsSixVerticesEach) {
  make(Gfx::KW_GFX_DRAW_TRIANGLES);
  ASSERT_NE(buffer->_vertexFormat, nullptr);
  // The capacity is set before begin, which is where the vertex buffer appears. 100 is
  // deliberately more than one box needs, so the later check can show the capacity shrinking to
  // what was written.
  buffer->_vertexCapacity = 100;
  EXPECT_EQ(buffer->begin(0), 1) << "begin with 0 opens the batch and reserves nothing";
  ASSERT_NE(buffer->_vertexBuffer, nullptr);
  buffer->addBox(kwVec3f(0, 0, 0), 2.0f, identity, red);
  // Six faces of two triangles with three vertices each give 6 * 2 * 3 = 36, and so 36 / 3 = 12
  // primitives after the flush.
  EXPECT_EQ(buffer->_vertexCount, 36);
  tree = buffer->flush();
  Attrs::kwGeometryAttr* attr = geometryOf(tree);
  ASSERT_NE(attr, nullptr);
  EXPECT_EQ(attr->_primitiveCount, 12);
  const auto n = normals(attr, 36);
  const std::map<std::tuple<int, int, int>, int> expected{{{1, 0, 0}, 6},  {{-1, 0, 0}, 6}, {{0, 1, 0}, 6},
                                                          {{0, -1, 0}, 6}, {{0, 0, 1}, 6},  {{0, 0, -1}, 6}};
  EXPECT_EQ(n, expected);
  // Positions: every vertex a corner of the cube of half size 2.
  Gfx::kwVertexLock lock;
  ASSERT_EQ(attr->_vertexBuffer->lock(lock, Gfx::kwVertexLock::kLockRead), 0);
  Gfx::kwVertexElementAccessor p = lock.begin(Gfx::KW_VERTEX_USAGE_POSITION, 0);
  Gfx::kwVertexElementAccessor c = lock.begin(Gfx::KW_VERTEX_USAGE_COLOR, 0);
  for (unsigned i = 0; i < 36; ++i) {
    Math::kwVec4f v, col;
    p._unpack(v, p._data + i * p._stride);
    c._unpack(col, c._data + i * c._stride);
    EXPECT_FLOAT_EQ(std::fabs(v.x), 2.0f);
    EXPECT_FLOAT_EQ(std::fabs(v.z), 2.0f);
    EXPECT_NEAR(col.x, 1.0f, 1e-3f);
    EXPECT_NEAR(col.y, 0.0f, 1e-3f);
  }
  attr->_vertexBuffer->unlock(lock);
  // flush cuts the capacity from 100 to the 36 vertices used and lets go of the vertex buffer. A
  // later batch therefore starts with capacity 36 unless it is set again.
  EXPECT_EQ(buffer->_vertexCapacity, 36);
  EXPECT_EQ(buffer->_vertexBuffer, nullptr);
}

TEST_F(GeometryBuffers, LineBoxHasTwentyFourVerticesWithoutNormals) {
  make(Gfx::KW_GFX_DRAW_LINES);
  // A box has 12 edges with two vertices each, so 24 is an exact fit and also proves that a full
  // buffer is accepted.
  buffer->_vertexCapacity = 24;
  buffer->begin(0);
  buffer->addBox(kwVec3f(1, 1, 1), 0.5f, identity, red);
  tree = buffer->flush();
  Attrs::kwGeometryAttr* attr = geometryOf(tree);
  ASSERT_NE(attr, nullptr);
  EXPECT_EQ(attr->_primitiveCount, 12);
  EXPECT_EQ(normals(attr, 24), (std::map<std::tuple<int, int, int>, int>{{{0, 0, 0}, 24}}));
}

TEST_F(GeometryBuffers, CapacityRefusesTheSecondBoxAndEmptyFlushLeavesNoGeometry) {
  make(Gfx::KW_GFX_DRAW_TRIANGLES);
  // The first box takes 36 of the 40 vertices. The second needs another 36 with 4 left, so it is
  // refused whole, not cut short.
  buffer->_vertexCapacity = 40;
  buffer->begin(0);
  buffer->addBox(kwVec3f(0, 0, 0), 1.0f, identity, red);
  EXPECT_TRUE(buffer->_lastBeginResult);
  buffer->addBox(kwVec3f(5, 0, 0), 1.0f, identity, red);
  EXPECT_FALSE(buffer->_lastBeginResult);
  EXPECT_EQ(buffer->_vertexCount, 36) << "the second box wrote nothing";
  EXPECT_EQ(buffer->begin(5), 1) << "4 left";
  // Here 0 means the vertices were reserved, and the reservation moves _vertexCount from 36 to 40.
  // Nothing is written into them, so the count is taken back by hand before the flush; otherwise
  // the primitive count would no longer be 12.
  EXPECT_EQ(buffer->begin(4), 0);
  buffer->_vertexCount -= 4;
  tree = buffer->flush();
  ASSERT_NE(geometryOf(tree), nullptr);
  EXPECT_EQ(geometryOf(tree)->_primitiveCount, 12);

  // The next batch: new sets (the old tree stays with its holder), nothing written.
  kwAttrSet* oldRoot = buffer->_rootNode;
  buffer->begin(0);
  EXPECT_NE(buffer->_rootNode, oldRoot);
  kwOverrideAttrSet* empty = buffer->flush();
  ASSERT_NE(empty, nullptr);
  ASSERT_EQ(empty->getChildCount(), 1);
  EXPECT_EQ(static_cast<kwGroup*>(empty->getChild(0))->getChildCount(), 0) << "no geometry node";
  // The capacity follows the count down to 0, which is why the batch after this one has no room
  // for a box.
  EXPECT_EQ(buffer->_vertexCapacity, 0);
  empty->release();
  EXPECT_EQ(geometryOf(tree)->_primitiveCount, 12) << "the earlier tree is untouched";
  // A batch of no vertices refuses every box.
  buffer->begin(0);
  buffer->addBox(kwVec3f(0, 0, 0), 1.0f, identity, red);
  EXPECT_EQ(buffer->_vertexCount, 0);
  buffer->flush()->release();
}

}  // namespace
}  // namespace Sg
