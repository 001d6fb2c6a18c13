/*
 * Checks how texts are gathered into buckets, how shadows are placed and how long strings are
 * measured. The fixture builds a three-character font and a manager using it as default; a test
 * then edits texts, calls `update()` and inspects the buckets, their geometries and the staged
 * vertices. Bucket membership follows a text's changes at the next update, whereas vertex counts
 * and extents can be read straight after the text is edited.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"
#include "gfx/device/vertex_array.h"
#include "render/attrs/geometry_attr.h"
#include "render/model/model.h"
#include "render/scene/font_classes.h"
#include "render/scene/procedural_classes.h"
#include "render/scene/scene_nodes.h"
#include "render/text/text_manager.h"
#include "tests/render/attrs/attr_fixture.h"

// The text manager on the recording fake of OpenGL ES (threaded staging:
// the frame's vertices sit in the dynamic block and can be read back).

namespace Render {
namespace {

class Texts : public Attrs::AttrTest {
 protected:
  void SetUp() override {
    AttrTest::SetUp();
    Gfx::kwRegisterStartupGraphicsClasses();
    Sg::kwVCProcGeometryBuilder::getClassMetaSafe();
    device->_isThreaded = true;
    device->_dynamicVertexBuffer[0].allocate(1 << 16, Core::kwGetMemoryPool(Core::kwPoolIdVertex));
    device->_dynamicVertexBufferOffset = 0;
    font = Attrs::make<Sg::kwBitmapFont>();
    font->_height = 16.0f;
    // The step of 10 differs from the glyph width of 8 on purpose: an extent of 20 for two
    // characters shows that steps are summed, since ending on the glyph's width would give 18.
    for (uint16_t c : {uint16_t{' '}, uint16_t{'a'}, uint16_t{'b'}}) {
      auto* g = Attrs::make<Sg::kwCharMetrics>();
      g->_charNumber = c;
      g->_step = 10.0f;
      g->_size = Math::kwVec2f(8.0f, 16.0f);
      font->_charMetricsList->append(g);
      g->release();
    }
    manager = Attrs::make<kwTextManager>();
    manager->initialize(nullptr, nullptr, font);
  }
  void TearDown() override {
    Core::kwObjectRelease(manager);
    Core::kwObjectRelease(font);
    AttrTest::TearDown();
  }
  int buckets() const { return manager->_buckets->getCount(); }
  // The first vertex's position of a geometry's attribute.
  static Math::kwVec2f firstVertex(Sg::kwGeometry* geometry) {
    // Needs a geometry that already has an attribute, and a vertex layout whose leading two floats
    // are x and y.
    auto* attr = static_cast<Attrs::kwGeometryAttr*>(geometry->_attributes->getAt(0));
    float xy[2];
    std::memcpy(xy, attr->_vertexArray->_platformBuffer, sizeof xy);
    return Math::kwVec2f(xy[0], xy[1]);
  }
  Sg::kwBitmapFont* font = nullptr;
  kwTextManager* manager = nullptr;
};

TEST_F(Texts, AnEmptiedTextLeavesItsBucketWhichGoesTheSameFrame) {
  kwText* t = manager->createText();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->_font, font) << "the default font";
  EXPECT_EQ(t->_modelClass, Core::kwStringRef("hud"));
  t->setString("ab");
  // Two glyphs at two triangles each give 2 x 6 = 12 vertices, hence the 4 primitives expected of
  // the bucket.
  EXPECT_EQ(t->_vertexCount, 12);
  manager->update();
  ASSERT_EQ(buckets(), 1);
  kwTextBucket* bucket = manager->_buckets->getAt(0);
  EXPECT_EQ(bucket->_vertexCount, 12);
  ASSERT_EQ(bucket->_geometry->_attributes->getCount(), 1);
  EXPECT_EQ(static_cast<Attrs::kwGeometryAttr*>(bucket->_geometry->_attributes->getAt(0))->_primitiveCount, 4);
  EXPECT_EQ(bucket->_shadowGeometry->_attributes->getCount(), 0) << "no shadow";
  t->setString("");
  manager->update();
  EXPECT_EQ(buckets(), 0);
  EXPECT_EQ(t->_previousBucket, nullptr);
  manager->destroyText(t);
}

TEST_F(Texts, DepthsShareABucketWithinTheTolerance) {
  kwText* a = manager->createText();
  kwText* b = manager->createText();
  a->setString("a");
  b->setString("b");
  // A difference of 1e-7 is within the tolerance, so two glyphs of six vertices merge into one
  // bucket of 12. The later 1e-3 is outside it, and the next update splits them.
  b->_depth = 1e-7f;
  manager->update();
  EXPECT_EQ(buckets(), 1);
  EXPECT_EQ(manager->_buckets->getAt(0)->_vertexCount, 12);
  b->_depth = 1e-3f;
  manager->update();
  EXPECT_EQ(buckets(), 2);
}

TEST_F(Texts, ShadowsAreOffsetByTheScaledOffset) {
  kwText* t = manager->createText();
  t->setString("a");
  t->_position = Math::kwVec2f(100.0f, 50.0f);
  t->_scale = Math::kwVec2f(2.0f, 2.0f);
  t->_shadow = true;
  manager->update();
  ASSERT_EQ(buckets(), 1);
  kwTextBucket* bucket = manager->_buckets->getAt(0);
  EXPECT_EQ(bucket->_shadowVertexCount, 6);
  ASSERT_EQ(bucket->_shadowGeometry->_attributes->getCount(), 1);
  const Math::kwVec2f text = firstVertex(bucket->_geometry);
  const Math::kwVec2f shadow = firstVertex(bucket->_shadowGeometry);
  EXPECT_EQ(text.x, 100.0f);
  // The scale of 2 doubles an offset of 1 on each axis; the text's own vertex stays at x = 100.
  EXPECT_EQ(shadow.x - text.x, 2.0f);
  EXPECT_EQ(shadow.y - text.y, 2.0f);
  ASSERT_EQ(bucket->_root->getChildCount(), 2);
  EXPECT_EQ(bucket->_root->getChild(0), bucket->_shadowGeometry) << "shadows draw first";
}

TEST_F(Texts, AWrappedTextWithAZeroScaleKeepsItsWidth) {
  kwText* t = manager->createText();
  t->_width = 25.0f;
  t->_scale = Math::kwVec2f(0.0f, 1.0f);
  t->setString("ab ab");
  t->setWordWrap(true);
  Math::kwVec2f extent;
  t->getExtent(extent);
  // One "ab" takes 2 x 10 = 20, and a second one after the space would reach 50, past 25. It moves
  // to a second line, giving a height of 2 x 16 = 32.
  EXPECT_EQ(extent.x, 20.0f) << "wrapped at 25, not at 25 / 0";
  EXPECT_EQ(extent.y, 32.0f);
  t->setWordWrap(false);
  t->getExtent(extent);
  EXPECT_EQ(extent.x, 50.0f);
  EXPECT_EQ(extent.y, 16.0f);
}

}  // namespace
}  // namespace Render
