/*
 * Spawns sprites on a bolt, runs frames and compares the vertices written with corners, texture
 * coordinates and colours worked out here. Most tests take their data from sprite(), change its
 * fields and only then call drawn(), which spawns the effect, advances one frame and returns the
 * vertices. The handle kept in the fixture lets a test go on to the live primitive and its
 * instance. Tests with two effects or sprites, or with a bolt to scale, spawn and step by
 * themselves.
 */
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/effects/vfx/vfx_placed_fixture.h"

// Sprites: the corners of their quads and outlines against corners
// computed here, alpha and visibility, the vertical gradient and the
// sharing of geometry batches by material.

namespace {

using namespace Vfx;
using VfxTest::Vertex;

class Sprite : public VfxTest::PlacedFixture {
 protected:
  // The handle is a member and would outlive the base class's TearDown, so it is let go first.
  void TearDown() override {
    handle.release();
    PlacedFixture::TearDown();
  }
  // One sprite at the origin seen from the front; the frame's vertices.
  kwVfxSpriteData* sprite() {
    start();
    // An unturned sprite lies in the plane z = 0 although the camera looks along y. The vertices
    // compared below are therefore world positions, not positions relative to the view.
    camera(Math::kwVec3f(0.0f, -100.0f, 0.0f), Math::kwVec3f(0.0f, 1.0f, 0.0f));
    return placed<kwVfxSpriteData>(1.0f);
  }
  std::vector<Vertex> drawn(kwVfxSpriteData* data) {
    handle = spawnOn(effectOf({data}), boltAt(Math::kwVec3f(0.0f, 0.0f, 0.0f)));
    frame(0.1f);
    return vertices(0);
  }
  // The constant curve already holds the first key's value, so only the key count and the second
  // key, at x = 1, have to be set.
  static kwVfxRangedCurve ramp(float from, float to) {
    kwVfxRangedCurve curve = kwVfxRangedCurve::constant(from);
    curve._keyCount = 2;
    curve._keys[1]._x = 1.0f;
    curve._keys[1]._y = to;
    return curve;
  }
  Core::kwHandle handle;
};

TEST_F(Sprite, QuadCornersFollowTheWidthTheHeightAndThePivot) {
  struct Row {
    const char* what;
    float pivotX, pivotY, width, size2;
    bool aspect;
    float corners[4][2];
  };
  // Corners are half size * (±1 - pivot). With width 50 and pivot (1, -1), x is 25 * (-1 - 1) =
  // -50 or 25 * (1 - 1) = 0, and y is 25 * (1 + 1) = 50 or 0. With the aspect flag the height is
  // size2 widths, half of it 25 * 2 = 50; without it size2 is the height itself, half of it 1.
  const Row rows[] = {
      {"pivot (1, -1): right and bottom edges at the instance", 1, -1, 50, 1, true,
       {{-50, 50}, {-50, 0}, {0, 50}, {0, 0}}},
      {"width 50, height 2 widths", 0, 0, 50, 2, true, {{-25, 50}, {-25, -50}, {25, 50}, {25, -50}}},
      {"width 50, height 2", 0, 0, 50, 2, false, {{-25, 1}, {-25, -1}, {25, 1}, {25, -1}}},
  };
  // In the order of the corners: left top, left bottom, right top, right bottom. v is 1 at the
  // upper edge, and moving the pivot leaves the coordinates alone.
  const float uvs[4][2] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};
  for (const Row& row : rows) {
    kwVfxSpriteData* data = sprite();
    data->_pivotX = kwVfxRangedCurve::constant(row.pivotX);
    data->_pivotY = kwVfxRangedCurve::constant(row.pivotY);
    data->_width = kwVfxRangedCurve::constant(row.width);
    data->_size2 = kwVfxRangedCurve::constant(row.size2);
    if (!row.aspect) data->_spriteFlags &= ~2;
    const std::vector<Vertex> v = drawn(data);
    ASSERT_EQ(v.size(), 4u) << row.what;
    for (int i = 0; i < 4; ++i) {
      EXPECT_FLOAT_EQ(v[i].x, row.corners[i][0]) << row.what << " " << i;
      EXPECT_FLOAT_EQ(v[i].y, row.corners[i][1]) << row.what << " " << i;
      EXPECT_FLOAT_EQ(v[i].z, 0.0f) << row.what;
      EXPECT_EQ(v[i].u, uvs[i][0]) << row.what;
      EXPECT_EQ(v[i].v, uvs[i][1]) << row.what;
      EXPECT_EQ(v[i].colour, 0xFFFFFFFFu) << row.what;
    }
  }
}

TEST_F(Sprite, AnOutlineDrawsItsPointsWithThemAsTextureCoordinatesUnlessFramesAnimate) {
  const float hull[5][2] = {{0.5f, 0.0f}, {1.0f, 0.4f}, {0.8f, 1.0f}, {0.2f, 1.0f}, {0.0f, 0.4f}};
  for (bool animated : {false, true}) {
    kwVfxSpriteData* data = sprite();
    data->_hullSize = 5;
    for (int i = 0; i < 5; ++i) data->_convexHull[i] = Math::kwVec2f(hull[i][0], hull[i][1]);
    // An animated frame takes precedence over the outline, so the five points set above give way
    // to four corners.
    if (animated) data->_animatedFrame = make<kwVfxAnimatedFrame>();
    const std::vector<Vertex> v = drawn(data);
    if (animated) {
      EXPECT_EQ(v.size(), 4u) << "the quad of the frame";
      continue;
    }
    ASSERT_EQ(v.size(), 5u);
    for (int i = 0; i < 5; ++i) {
      // Outline points run from 0 to 1 across the sprite and are centred before scaling by the
      // half width of 25: (0.8, 1.0) lands at (15, 25) and (0.0, 0.4) at (-25, -5).
      EXPECT_FLOAT_EQ(v[i].x, 25.0f * (hull[i][0] - 0.5f) * 2.0f) << i;
      EXPECT_FLOAT_EQ(v[i].y, 25.0f * (hull[i][1] - 0.5f) * 2.0f) << i;
      EXPECT_EQ(v[i].u, hull[i][0]) << i;
      EXPECT_EQ(v[i].v, hull[i][1]) << i;
    }
  }
}

TEST_F(Sprite, AnInvisibleOrTransparentSpriteMovesButWritesNothing) {
  for (bool visible : {true, false}) {
    kwVfxSpriteData* data = sprite();
    data->_velocity = kwRangedVector{Math::kwVec3f(1.0f, 0.0f, 0.0f), Math::kwVec3f(0.0f, 0.0f, 0.0f)};
    if (visible) {
      data->_alpha = kwVfxRangedCurve::constant(0.0f);
    } else {
      data->_primitiveFlags &= ~1;  // _isVisible
    }
    // This is a static member, so it outlasts the test's manager and is set back below before the
    // ASSERT that could leave the test early. The transparent sprite has to spawn without it; the
    // invisible one is spawned with it on.
    kwVfxManager::_spawnInvisiblePrimitives = !visible;
    EXPECT_EQ(drawn(data).size(), 0u) << visible;
    frame(0.1f);
    kwVfxManager::_spawnInvisiblePrimitives = false;
    EXPECT_EQ(writtenVertices(), 0) << visible;
    ASSERT_NE(primitiveOf(handle), nullptr) << visible;
    EXPECT_NEAR(instanceOf(primitiveOf(handle), 0)->_position.x, 0.3f, 1e-5f) << visible;
  }
}

TEST_F(Sprite, AVerticalGradientRunsTheColoursFromTheBottomToTheTop) {
  kwVfxSpriteData* data = sprite();
  // Standing up: the sprite's y axis along the world's z.
  data->_orientationInfo = Math::kwVec3f(90.0f, 0.0f, 0.0f);
  data->_width = kwVfxRangedCurve::constant(100.0f);
  data->_spriteFlags |= 8;  // _applyColorAsVerticalGradient
  data->_red = ramp(0.0f, 1.0f);
  data->_blue = ramp(1.0f, 0.0f);
  const std::vector<Vertex> v = drawn(data);
  ASSERT_EQ(v.size(), 4u);
  for (const Vertex& vertex : v) {
    ASSERT_NEAR(std::fabs(vertex.z), 50.0f, 1e-3f) << "100 units tall around the spawn height 0";
    // Red is the lowest byte and blue the third. At the bottom, z = -50, the ramps start with red
    // 0 and blue 255; at the top, z = 50, they end with red 255 and blue 0.
    const uint32_t red = vertex.z > 0.0f ? 255u : 0u;
    EXPECT_EQ(vertex.colour & 0xFFu, red) << vertex.z;
    EXPECT_EQ((vertex.colour >> 16) & 0xFFu, 255u - red) << vertex.z;
    EXPECT_EQ(vertex.colour >> 24, 255u);
  }
}

TEST_F(Sprite, SpritesOfOneMaterialShareABatchUntilOneWantsItsOwn) {
  for (bool unique : {false, true}) {
    kwVfxSpriteData* a = sprite();
    auto* b = placed<kwVfxSpriteData>(1.0f);
    const Core::kwHandle material = handleOf(made<kwVfxAnimatedFrame>());
    // Sharing depends on both sprites holding the same material handle.
    a->_material = material;
    b->_material = material;
    if (unique) b->_spriteFlags |= 1;  // _useUniqueGeometry
    spawnOn(effectOf({a, b}), boltAt(Math::kwVec3f(0.0f, 0.0f, 0.0f)));
    frame(0.1f);
    std::vector<int> sizes;
    for (const VfxTest::RecordingBuilder::Batch& batch : builder()->batches) sizes.push_back(batch.vertexCount);
    // A batch's count is larger than what is written into it: 18 against 4 + 2 + 4 = 10 when
    // shared, 8 against 4 for each sprite on its own.
    EXPECT_EQ(sizes, unique ? std::vector<int>({8, 8}) : std::vector<int>({18})) << unique;
    EXPECT_EQ(writtenVertices(), unique ? 8 : 10) << "two quads and, sharing, their join";
    kwVfxPrimitiveList* list = infoOf(kwVfxSpriteData::getClassMetaSafe())->_primitiveList;
    ASSERT_EQ(list->getCount(), 2);
    if (unique) {
      // The effect names b second, so its place at index 0 comes from the flag and not from the
      // order of spawning.
      EXPECT_EQ(list->getAt(0)->_source, b) << "the one with its own geometry first";
    }
  }
}

// A billboard's corners are its instance matrix's rows at the corner's
// offsets, bit for bit: without an axis (unturned, scaled by a bolt that
// keeps a scale of 2 or -0.5, or not scaled) and with one (turned).
TEST_F(Sprite, BillboardCornersAreTheInstanceMatrixRowsAtTheCornerOffsets) {
  struct Row {
    const char* what;
    Math::kwVec3f axis;
    float scale;
    bool keepScale;
    Math::kwVec3f at;
  };
  const Row rows[] = {
      {"no axis, scale 2 kept", {0, 0, 0}, 2.0f, true, {3.0f, -0.0f, 1.5f}},
      {"no axis, scale -0.5 kept", {0, 0, 0}, -0.5f, true, {-0.0f, 0.0f, -2.25f}},
      {"no axis, scale not kept", {0, 0, 0}, 2.0f, false, {1.0f, 2.0f, 3.0f}},
      {"an axis", {0, 0, 1}, 2.0f, true, {1.0f, 2.0f, 3.0f}},
  };
  // Comparing bits tells -0.0 from 0.0, which a float comparison takes as equal; some rows place
  // the bolt at -0.0 for this.
  auto bits = [](float f) { return std::bit_cast<uint32_t>(f); };
  for (const Row& row : rows) {
    kwVfxSpriteData* data = sprite();
    data->_placedPrimitiveFlags |= 1u << 1;  // a billboard
    data->_orientationInfo = row.axis;
    data->_width = kwVfxRangedCurve::constant(3.0f);
    data->_pivotX = kwVfxRangedCurve::constant(0.25f);
    kwVfxBolt* bolt = boltAt(row.at);
    handle = spawnOn(effectOf({data}), bolt);
    // Set after the spawn but before the frame, so that the vertices and the matrix computed below
    // see the same scale.
    bolt->_scale = row.scale;
    bolt->_keepScale = row.keepScale;
    frame(0.1f);
    const std::vector<Vertex> v = vertices(0);
    ASSERT_EQ(v.size(), 4u) << row.what;
    auto* primitive = primitiveOf<kwVfxSprite>(handle);
    ASSERT_NE(primitive, nullptr);
    auto* instance = instanceOf<kwVfxSpriteInstance>(primitive, 0);
    Math::kwMatrix44f m;
    primitive->computeInstanceMatrix(m, manager, 0.0f, instance);
    const float hw = 0.5f * 3.0f;
    const float hh = 1.0f * hw;
    // Half width 1.5 and pivot 0.25 give x = 1.5 * -1.25 = -1.875 and 1.5 * 0.75 = 1.125.
    const float xs[4] = {hw * (-1.0f - 0.25f), hw * (-1.0f - 0.25f), hw * (1.0f - 0.25f), hw * (1.0f - 0.25f)};
    const float ys[4] = {hh, -hh, hh, -hh};
    for (int i = 0; i < 4; ++i) {
      const float* got[3] = {&v[i].x, &v[i].y, &v[i].z};
      for (int c = 0; c < 3; ++c) {
        // The order of the operations matters: grouping the sum differently can round the last bit
        // another way and fail the comparison.
        const float want = xs[i] * m.m[0][c] + ys[i] * m.m[1][c] + m.m[3][c];
        EXPECT_EQ(bits(*got[c]), bits(want)) << row.what << " corner " << i << " component " << c;
      }
    }
    handle.release();
  }
}

TEST_F(Sprite, SpritesOutsideTheViewConeAreNotWritten) {
  start();
  camera(Math::kwVec3f(0.0f, -100.0f, 0.0f), Math::kwVec3f(0.0f, 1.0f, 0.0f), /*perspective=*/true);
  auto* data = placed<kwVfxSpriteData>(1.0f);
  auto* behind = placed<kwVfxSpriteData>(1.0f);
  spawnOn(effectOf({data}), boltAt(Math::kwVec3f(0.0f, 0.0f, 0.0f)));
  // The camera stands at y = -100 and looks along +y, so this sprite is 200 units behind it and
  // the other 100 units ahead. Four vertices mean one quad was written.
  spawnOn(effectOf({behind}), boltAt(Math::kwVec3f(0.0f, -300.0f, 0.0f)));
  frame(0.1f);
  EXPECT_EQ(writtenVertices(), 4);
}

}  // namespace
