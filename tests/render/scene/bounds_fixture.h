/*
 * Gives tests small scenes of geometry nodes over position-only vertex buffers, plus helpers to
 * set and compare axis-aligned boxes. Objects from make stay alive until TearDown, while nodes
 * from child and points belong to their group, so a test normally makes a root group first and
 * hangs the rest below it. The static helpers return either borrowed or owned pointers, and
 * callers must keep the two apart.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "gfx/device/vertex_buffer.h"
#include "gfx/device/vertex_format.h"
#include "math/aa_box.h"
#include "math/vec3.h"
#include "render/attrs/geometry_attr.h"
#include "render/scene/scene_nodes.h"
#include "tests/gfx/gfx_fixture.h"

// Scenes of geometry nodes over plain position buffers for the bounds and
// voxel tests.

namespace Sg {

class BoundsTest : public Gfx::GfxTest {
 protected:
  // The held objects go before the base fixture is torn down, so vertex buffers are released while
  // its set-up is still in place.
  void TearDown() override {
    for (Core::kwObject* o : held) o->release();
    Gfx::GfxTest::TearDown();
  }
  template <class T>
  T* make(const char* name = nullptr) {
    T* n = static_cast<T*>(T::getClassMetaSafe()->createInstance(nullptr));
    // Lets make serve classes without a setName method as well; for those the name is ignored.
    if constexpr (requires { n->setName(name); }) {
      if (name != nullptr) n->setName(name);
    }
    held.push_back(n);
    return n;
  }
  // The creation reference is dropped once the group holds the node, so the result is borrowed: do
  // not release it, and do not use it after the group is gone.
  template <class T>
  static T* child(kwGroup* group, const char* name = nullptr) {
    T* n = static_cast<T*>(T::getClassMetaSafe()->createInstance(nullptr));
    if (name != nullptr) n->setName(name);
    group->appendChild(n);
    n->release();
    return n;
  }
  // A geometry node whose one attribute draws the points.
  static kwGeometry* points(kwGroup* group, std::initializer_list<Math::kwVec3f> ps) {
    auto* geometry = child<kwGeometry>(group);
    geometry->_attributes->append(makeAttr(ps));
    // Drops the creation reference of the attribute just appended, which leaves the list as its
    // owner.
    geometry->_attributes->getAt(geometry->_attributes->getCount() - 1)->release();
    return geometry;
  }
  static Attrs::kwGeometryAttr* makeAttr(std::initializer_list<Math::kwVec3f> ps) {
    Gfx::kwVertexElement elements[2];
    elements[0]._type = Gfx::KW_VERTEX_TYPE_FLOAT3;
    elements[0]._usage = Gfx::KW_VERTEX_USAGE_POSITION;
    auto* format = static_cast<Gfx::kwVertexFormat*>(Gfx::kwVertexFormat::getClassMetaSafe()->createInstance(nullptr));
    // EXPECT is used because the ASSERT macros return without a value, which a function returning
    // a pointer cannot do.
    EXPECT_EQ(format->setElements(elements), Keel::kSuccess);
    auto* buffer = static_cast<Gfx::kwVertexBuffer*>(Gfx::kwVertexBuffer::getClassMetaSafe()->createInstance(nullptr));
    EXPECT_EQ(buffer->allocateData(buffer->configure(static_cast<unsigned>(ps.size()), format,
                                                     Gfx::KW_GFX_DRAW_POINTS)),
              0);
    format->release();
    Gfx::kwVertexLock lock;
    EXPECT_EQ(buffer->lock(lock, Gfx::kwVertexLock::kLockWrite), 0);
    unsigned i = 0;
    // Each position is three packed floats, 12 bytes, so the third point starts at byte 24 of
    // stream 0.
    for (const Math::kwVec3f& p : ps) std::memcpy(lock._streams[0] + 12 * i++, &p, 12);
    buffer->unlock(lock);
    auto* attr = static_cast<Attrs::kwGeometryAttr*>(Attrs::kwGeometryAttr::getClassMetaSafe()->createInstance(nullptr));
    attr->_vertexBuffer = buffer;  // the creation reference
    return attr;
  }
  // Compares the exact class, so a null volume or one of another class gives null, which expectBox
  // then reports as a failure.
  static Math::kwAABox* box(Core::kwObject* volume) {
    if (volume == nullptr || volume->getMeta() != Math::kwAABox::getClassMetaSafe()) return nullptr;
    return static_cast<Math::kwAABox*>(volume);
  }
  // The caller owns the creation reference; setBound passes it on to the node.
  static Math::kwAABox* newBox(const Math::kwVec3f& lo, const Math::kwVec3f& hi) {
    auto* b = static_cast<Math::kwAABox*>(Math::kwAABox::getClassMetaSafe()->createInstance(nullptr));
    b->_min = lo;
    b->_max = hi;
    return b;
  }
  static void setBound(kwNode* node, const Math::kwVec3f& lo, const Math::kwVec3f& hi) {
    Core::kwObjectRelease(node->_bound);
    node->_bound = newBox(lo, hi);
  }
  // A null box ends only this helper, and the calling test carries on after the failure.
  static void expectBox(const Math::kwAABox* b, const Math::kwVec3f& lo, const Math::kwVec3f& hi) {
    ASSERT_NE(b, nullptr);
    EXPECT_NEAR(b->_min.x, lo.x, 1e-5f);
    EXPECT_NEAR(b->_min.y, lo.y, 1e-5f);
    EXPECT_NEAR(b->_min.z, lo.z, 1e-5f);
    EXPECT_NEAR(b->_max.x, hi.x, 1e-5f);
    EXPECT_NEAR(b->_max.y, hi.y, 1e-5f);
    EXPECT_NEAR(b->_max.z, hi.z, 1e-5f);
  }
  std::vector<Core::kwObject*> held;
};

}  // namespace Sg
