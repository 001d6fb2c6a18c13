/*
 * Follows sprites through the manager's update and checks which bucket they land in, where their
 * corners end up, whether the window test keeps them, and how their image is bound. Tests change
 * sprite fields directly, call update with a window size and then read the results from the sprite
 * and its bucket. Writing a field directly does not mark the sprite, so the dirty flags have to be
 * set by hand where a change should be noticed. Destroyed sprites leave their buckets at the
 * following update.
 */
#include <gtest/gtest.h>

#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"
#include "gfx/image/image2.h"
#include "gfx/image/meta_image.h"
#include "render/attrs/geometry_attr.h"
#include "render/attrs/texture_attrs.h"
#include "render/model/model.h"
#include "render/scene/procedural_classes.h"
#include "render/scene/scene_nodes.h"
#include "render/sprite/sprite_manager.h"
#include "tests/render/attrs/attr_fixture.h"

// The sprite manager on the recording fake of OpenGL ES (threaded staging:
// each frame's vertices sit in the dynamic block).

namespace Render {
namespace {

// The manager is the only object the fixture owns; the sprites belong to it, and the tests return
// them through destroySprite.
class Sprites : public Attrs::AttrTest {
 protected:
  // The device gets its staging block before the manager exists, since the first update already
  // writes vertices into it.
  void SetUp() override {
    AttrTest::SetUp();
    Gfx::kwRegisterStartupGraphicsClasses();
    Sg::kwVCProcGeometryBuilder::getClassMetaSafe();
    device->_isThreaded = true;
    device->_dynamicVertexBuffer[0].allocate(1 << 16, Core::kwGetMemoryPool(Core::kwPoolIdVertex));
    device->_dynamicVertexBufferOffset = 0;
    manager = Attrs::make<kwSpriteManager>();
    ASSERT_NE(manager, nullptr);
    manager->initialize(nullptr, nullptr);
  }
  void TearDown() override {
    Core::kwObjectRelease(manager);
    AttrTest::TearDown();
  }
  // Clears the hidden flag last, after rectangle and color are in place; without that the sprite
  // would get no bucket.
  kwSprite* shown(float x0, float y0, float x1, float y1) {
    kwSprite* s = manager->createSprite();
    s->setRect(Math::kwVec2f(x0, y0), Math::kwVec2f(x1, y1));
    s->setColor(Math::kwVec4uc(255, 0, 0, 255));
    s->_hidden = false;
    return s;
  }
  int buckets() const { return manager->_buckets->getCount(); }
  kwSpriteManager* manager = nullptr;
};

// Walks one manager through a chain of updates, so the counts build on each other: 0 buckets, then
// 1, 2, 1 and 0 again.
TEST_F(Sprites, HiddenSpritesStayOutOfBucketsAndVisibleOnesAreDrawn) {
  kwSprite* hidden = manager->createSprite();
  EXPECT_TRUE(hidden->_hidden) << "new sprites start hidden";
  EXPECT_EQ(hidden->_modelClass, Core::kwStringRef("hud"));
  hidden->setRect(Math::kwVec2f(10, 10), Math::kwVec2f(20, 20));
  manager->update(320, 240);
  EXPECT_EQ(buckets(), 0);
  EXPECT_EQ(hidden->_previousBucket, nullptr);
  kwSprite* a = shown(10, 10, 20, 20);
  kwSprite* b = shown(30, 10, 40, 20);
  manager->update(320, 240);
  ASSERT_EQ(buckets(), 1) << "same depth, no image: one bucket";
  kwSpriteBucket* bucket = manager->_buckets->getAt(0);
  EXPECT_EQ(bucket->_spriteCount, 2);
  EXPECT_EQ(a->_previousBucket, bucket);
  ASSERT_EQ(bucket->_geometry->_attributes->getCount(), 1);
  // The cast is unchecked; it relies on the geometry attribute being the only one, which the
  // ASSERT above makes sure of.
  auto* attr = static_cast<Attrs::kwGeometryAttr*>(bucket->_geometry->_attributes->getAt(0));
  EXPECT_EQ(attr->_primitiveCount, 4) << "two triangles a sprite";
  // The box spans both sprites: x runs from 10 of the first to 40 of the second.
  EXPECT_EQ(bucket->_bounds->_min.x, 10.0f);
  EXPECT_EQ(bucket->_bounds->_max.x, 40.0f);
  // Another depth: a bucket of its own; hiding it again frees that bucket.
  b->_depth = 1e-3f;
  manager->update(320, 240);
  EXPECT_EQ(buckets(), 2);
  // Depths are compared with a tolerance: 1e-3 was far enough from the other sprite to part them,
  // 1e-7 is not.
  b->_depth = 1e-7f;
  manager->update(320, 240);
  EXPECT_EQ(buckets(), 1) << "depths 1e-7 apart share";
  manager->destroySprite(a);
  manager->destroySprite(b);
  manager->update(320, 240);
  EXPECT_EQ(buckets(), 0);
}

// Without rotation and scale the corners must come out exactly equal, with no rounding from a trip
// to the centroid and back, hence EXPECT_EQ on floats.
TEST_F(Sprites, TransformsKeepCornersAtRestAndTurnAboutTheCentroid) {
  kwSprite* s = shown(1.25f, 2.5f, 3.75f, 7.125f);
  manager->update(320, 240);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(s->_transformedPositions[i].x, s->_positions[i].x);
    EXPECT_EQ(s->_transformedPositions[i].y, s->_positions[i].y);
  }
  s->setRect(Math::kwVec2f(0, 0), Math::kwVec2f(2, 2));
  s->_rotation = 90.0f;
  // The unequal scale shows the order of the steps. Turning before scaling would take corner 0 to
  // (3, 0) instead of (2, -1).
  s->_scale = Math::kwVec2f(2.0f, 1.0f);
  manager->update(320, 240);
  // Corner 0 (0, 0): from the centroid (-1, -1), scaled (-2, -1), turned 90
  // degrees (1, -2), back (2, -1).
  EXPECT_NEAR(s->_transformedPositions[0].x, 2.0f, 1e-5f);
  // A quarter turn is not exact in floats, so this case allows a small error.
  EXPECT_NEAR(s->_transformedPositions[0].y, -1.0f, 1e-5f);
}

TEST_F(Sprites, WindowTestsTouchTheEdgeAndAResizeRepeatsThem) {
  // The right side of this sprite lies at x = 0, exactly on the window's left border, and touching
  // counts as visible.
  kwSprite* edge = shown(-10, 10, 0, 20);
  kwSprite* moved = shown(50, 50, 60, 60);
  manager->update(100, 100);
  EXPECT_TRUE(edge->_visible) << "max x on the window's min x";
  EXPECT_TRUE(moved->_visible);
  // The window's maximum is the last pixel, 100 - 1 = 99, not the width.
  EXPECT_EQ(manager->_windowMax.x, 99.0f);
  // Moved out without marking: not tested again until the window changes.
  moved->_positions[0] = moved->_positions[2] = Math::kwVec2f(150, 50);
  // Corners 0 and 2 now lie at x = 150 and corners 1 and 3 at 160, outside both window sizes used
  // here. Only _positionsDirty is set below, so the corners are recomputed but the old visibility
  // stands.
  moved->_positions[1] = moved->_positions[3] = Math::kwVec2f(160, 60);
  moved->_positionsDirty = true;
  manager->update(100, 100);
  EXPECT_TRUE(moved->_visible);
  // The wider window ends at 119, still short of 150; it is the change of size that brings the
  // test about, not the new border.
  manager->update(120, 100);
  EXPECT_FALSE(moved->_visible) << "the resize forced the test";
  EXPECT_EQ(moved->_previousBucket, nullptr);
  edge->_positions[1].x = edge->_positions[3].x = -0.5f;
  // The size stays the same in the next update, so _visibilityDirty is needed to have the sprite
  // tested again.
  edge->_positionsDirty = edge->_visibilityDirty = true;
  manager->update(120, 100);
  EXPECT_FALSE(edge->_visible);
}

TEST_F(Sprites, ImagesRepeatOnlyWithPowerOfTwoSides) {
  Gfx::kwMetaImage* format = Gfx::kwMetaImageInfo::getMetaImage(Core::kwStringRef("r8g8b8a8"));
  ASSERT_NE(format, nullptr);
  struct Case {
    int width, height, wrap;
  };
  // A single side that is no power of two is enough: 100 x 64 clamps in both directions, though 64
  // is one, while 128 x 64 repeats in both.
  for (const Case& c : {Case{100, 64, Gfx::KW_GFX_TEXTURE_WRAP_CLAMP}, Case{128, 64, Gfx::KW_GFX_TEXTURE_WRAP_REPEAT}}) {
    SCOPED_TRACE(c.width);
    auto* image = Attrs::make<Gfx::kwImage2>();
    ASSERT_GT(image->allocate(c.width, c.height, 1, 1, 1, format), 0);
    kwSprite* s = shown(0, 0, 10, 10);
    s->_image.assignObject(image);
    manager->update(320, 240);
    ASSERT_EQ(buckets(), 1);
    kwSpriteBucket* bucket = manager->_buckets->getAt(0);
    ASSERT_NE(bucket->_textureBindAttr, nullptr);
    Attrs::kwTextureAttr2* texture = bucket->_textureBindAttr->_texture;
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->_wrapS, c.wrap);
    EXPECT_EQ(texture->_wrapT, c.wrap);
    EXPECT_EQ(texture->_minFilter, Gfx::KW_GFX_TEXTURE_FILTER_LINEAR);
    // The bucket must be gone before the next case, which again expects exactly one.
    manager->destroySprite(s);
    manager->update(320, 240);
    EXPECT_EQ(buckets(), 0);
    image->release();
  }
}

}  // namespace
}  // namespace Render
