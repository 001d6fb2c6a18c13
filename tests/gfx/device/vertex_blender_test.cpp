/*
 * Checks software skinning against results worked out by hand. The fixture makes one source format
 * with weights and bone indices, takes the blended format that hangs off it once it is bound to a
 * platform, and resets four bone matrices to identity for each test. A test changes the matrices
 * it needs and hands a vertex to the blending helper, which wraps plain memory in a read lock and
 * a write lock, runs the format's blender and leaves the result in a float array. A blend returns
 * 0 when it is done and 1 when it is refused.
 */
#include <cstring>

#include "core/object/handles/object_handle_manager.h"
#include "gfx/device/visual_context.h"
#include "tests/gfx/device/vertex_test_helpers.h"
#include "tests/gfx/gfx_fixture.h"

// Software skinning: the blender list, the blender a format takes, and the
// default blend.

namespace Gfx {
namespace {

using Math::kwMatrix44f;
using Math::kwVec4f;

class VertexBlenderTest : public GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    kwRegisterStartupGraphicsClasses();
    source = Vx::makeFormat({{KW_VERTEX_TYPE_FLOAT3, KW_VERTEX_USAGE_POSITION},
                             {KW_VERTEX_TYPE_FLOAT3, KW_VERTEX_USAGE_NORMAL},
                             {KW_VERTEX_TYPE_FLOAT4, KW_VERTEX_USAGE_TANGENT},
                             {KW_VERTEX_TYPE_FLOAT2, KW_VERTEX_USAGE_BLENDWEIGHTS, 0, 0, 0, 0, 2},
                             {KW_VERTEX_TYPE_UBYTE4, KW_VERTEX_USAGE_BLENDINDICES, 0, 0, 0, 0, 2},
                             {KW_VERTEX_TYPE_UBYTE4N_COLOR, KW_VERTEX_USAGE_COLOR}});
    ASSERT_EQ(source->setPlatformFormat(Vx::quern()), Keel::kSuccess);
    // Read only after the platform format is set. The twin is reached through the source, so
    // TearDown releases the source alone.
    twin = source->_softwareBlendedFormat;
    ASSERT_NE(twin, nullptr);
    for (kwMatrix44f& m : matrices) m.makeIdentity();
  }
  void TearDown() override {
    Core::kwObjectRelease(source);
    GfxTest::TearDown();
  }
  // Handed to the lock as raw bytes, so order and sizes must follow the source format's elements:
  // 12 + 12 + 16 + 8 + 4 + 4 = 56 bytes, without padding.
  struct In {
    float p[3];
    float n[3];
    float t[4];
    float w[2];
    uint8_t i[4];
    uint32_t colour;
  };
  // Blends one vertex; the result lands in `out` (the twin's layout:
  // position, normal, tangent, colour).
  int blendOne(const In& in, int bones, int matrixCount = 4, const kwMatrix44f* normals = nullptr) {
    // Element 4 is the bone indices, and its count sets how many bones are blended. The value
    // stays in the format between calls, so it is written each time. An element inserted before it
    // in SetUp would shift this index.
    source->getElements()[4]._count = static_cast<uint8_t>(bones);
    unsigned count = 1;
    // The lock takes a mutable pointer, hence the cast; the vertex is locked for reading only.
    kwVertexLock s(const_cast<In*>(&in), source, &count, 1, KW_GFX_DRAW_POINTS, nullptr, kwVertexLock::kLockRead);
    kwVertexLock d(out, twin, &count, 1, KW_GFX_DRAW_POINTS, nullptr, kwVertexLock::kLockWrite);
    return source->_blender->blend(d, s, matrices, normals != nullptr ? normals : matrices, matrixCount);
  }
  kwMatrix44f translation(float x, float y, float z) {
    kwMatrix44f m;
    m.makeTranslation(Math::kwVec3f(x, y, z));
    return m;
  }

  kwVertexFormat* source = nullptr;
  kwVertexFormat* twin = nullptr;
  kwMatrix44f matrices[4];
  // 3 + 3 + 4 floats and one packed colour: the normal starts at 3, the tangent at 6, and the
  // colour is at 10.
  float out[11] = {};
};

TEST_F(VertexBlenderTest, TheListHoldsOneOfEachBlenderAndFormatsTakeTheBest) {
  kwVertexBlenderList* list = kwGetVertexBlenders();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->getCount(), 6);
  const char* names[] = {"Default", "Custom_P32NBTCompressed", "Custom_P32NCompressed", "Custom_P32N32B32T32",
                         "Custom_P32N32", "Custom_P32"};
  Core::kwObjectHandleManager* handles = Core::kwObjectHandleManager::getInstance();
  for (int i = 0; i < 6; ++i) {
    kwVertexBlender* b = list->getAt(i);
    EXPECT_STREQ(b->getName().c_str(), names[i]);
    EXPECT_EQ(handles->get(Core::kwHandleName(Core::kwName("vertexblender"), Core::kwName(names[i]))), b);
    // The custom blenders rate nothing and blend nothing.
    if (i > 0) {
      EXPECT_EQ(b->rateFormat(source), 0);
      kwVertexLock none;
      EXPECT_EQ(b->blend(none, none, matrices, matrices, 4), 1);
    }
  }
  // The default blender wins for a format with both weights and indices, as the others rate it 0.
  EXPECT_EQ(source->_blender, list->getAt(0));
  // Weights without bone indices are not enough for a format to get a blender.
  kwVertexFormat* weightsOnly = Vx::makeFormat({{KW_VERTEX_TYPE_FLOAT3, KW_VERTEX_USAGE_POSITION},
                                                {KW_VERTEX_TYPE_FLOAT2, KW_VERTEX_USAGE_BLENDWEIGHTS}});
  EXPECT_EQ(weightsOnly->_blender, nullptr);
  weightsOnly->release();
}

TEST_F(VertexBlenderTest, BonesMoveEachKindOfElement) {
  // One bone of weight 1, a pure translation.
  matrices[1] = translation(1, 2, 3);
  // The first bone index is 1, so matrices[1] applies. With matrices[0], still the identity, the
  // position would stay at 0.
  const In in{{0, 0, 0}, {0, 1, 0}, {1, 0, 0, -1}, {1, 0}, {1, 0, 0, 0}, 0x11223344u};
  ASSERT_EQ(blendOne(in, 1), 0);
  EXPECT_EQ(out[0], 1.0f);
  EXPECT_EQ(out[1], 2.0f);
  EXPECT_EQ(out[2], 3.0f);
  EXPECT_EQ(out[4], 1.0f);   // the normal: the translation does not move it
  EXPECT_EQ(out[6], 1.0f);   // the tangent
  EXPECT_EQ(out[9], -1.0f);  // keeps w
  uint32_t colour;
  std::memcpy(&colour, &out[10], 4);
  EXPECT_EQ(colour, 0x11223344u);  // copied byte for byte

  // Two bones of weights 0.25 and 0.75.
  matrices[0] = translation(4, 0, 0);
  matrices[1] = translation(0, 4, 0);
  // 0.25 x 4 = 1 along x from bone 0, and 0.75 x 4 = 3 along y from bone 1.
  const In two{{0, 0, 0}, {0, 0, 1}, {0, 1, 0, 1}, {0.25f, 0.75f}, {0, 1, 0, 0}, 0};
  ASSERT_EQ(blendOne(two, 2), 0);
  EXPECT_EQ(out[0], 1.0f);
  EXPECT_EQ(out[1], 3.0f);
  EXPECT_EQ(out[2], 0.0f);
  // Weights are not renormalised: one bone of weight 0.5 gives half.
  matrices[0].makeScale(2.0f);
  // Only the first weight counts with one bone: 0.5 x 2 x 1 = 1. Renormalised to weight 1 it would
  // give 2.
  const In half{{1, 1, 1}, {1, 0, 0}, {1, 0, 0, 1}, {0.5f, 0.5f}, {0, 0, 0, 0}, 0};
  ASSERT_EQ(blendOne(half, 1), 0);
  EXPECT_EQ(out[0], 1.0f);
  EXPECT_EQ(out[6], 1.0f);  // the tangent is weighted too: 0.5 x 2
  // The normal takes the first bone's normal matrix only.
  kwMatrix44f normals[4];
  for (kwMatrix44f& m : normals) m.makeScale(3.0f);
  // The normal comes out as 3 and not 0.5 x 3 = 1.5, so the weight is not applied to it.
  ASSERT_EQ(blendOne(half, 1, 4, normals), 0);
  EXPECT_EQ(out[3], 3.0f);
}

TEST_F(VertexBlenderTest, FixedPointPositionsStayFixedPoint) {
  kwVertexFormat* fixed = Vx::makeFormat({{KW_VERTEX_TYPE_SHORT3, KW_VERTEX_USAGE_POSITION, 0, 0, 2},
                                          {KW_VERTEX_TYPE_FLOAT1, KW_VERTEX_USAGE_BLENDWEIGHTS, 0, 0, 0, 0, 1},
                                          {KW_VERTEX_TYPE_UBYTE4, KW_VERTEX_USAGE_BLENDINDICES, 0, 0, 0, 0, 1}});
  ASSERT_EQ(fixed->setPlatformFormat(Vx::quern()), Keel::kSuccess);
  kwVertexFormat* blended = fixed->_softwareBlendedFormat;
  ASSERT_NE(blended, nullptr);
  // Two bytes of padding after the shorts put the weight at 8 and the indices at 12.
  struct Vertex {
    int16_t p[3];
    float w;
    uint8_t i[4];
  };
  static_assert(sizeof(Vertex) == 16);
  const Vertex in{{256, 0, -512}, 1.0f, {0, 0, 0, 0}};
  int16_t result[3] = {};
  // The number of fraction bits: 256 / 2^8 is 1.0 and -512 is -2.0. The destination's word starts
  // at 0, so finding 8 there shows that the blend carried the source's scale over.
  uint32_t sourcePack = 8;
  uint32_t destinationPack = 0;
  unsigned count = 1;
  matrices[0] = translation(1, 0, 0);
  kwVertexLock s(const_cast<Vertex*>(&in), fixed, &count, 1, KW_GFX_DRAW_POINTS, &sourcePack, kwVertexLock::kLockRead);
  kwVertexLock d(result, blended, &count, 1, KW_GFX_DRAW_POINTS, &destinationPack, kwVertexLock::kLockWrite);
  ASSERT_EQ(fixed->_blender->blend(d, s, matrices, matrices, 1), 0);
  EXPECT_EQ(destinationPack, 8u);
  EXPECT_EQ(result[0], 512);  // 1.0 moved by 1.0, with 8 fraction bits
  EXPECT_EQ(result[2], -512);
  fixed->release();
}

TEST_F(VertexBlenderTest, MissingPiecesAndBonesBeyondTheMatricesFailTheBlend) {
  // The second bone index is 3, which needs at least four matrices.
  const In in{{0, 0, 0}, {0, 1, 0}, {1, 0, 0, 1}, {0.5f, 0.5f}, {0, 3, 0, 0}, 0};
  // Bone 3 with three matrices: refused before anything is read past them.
  EXPECT_EQ(blendOne(in, 2, 3), 1);
  EXPECT_EQ(blendOne(in, 2, 4), 0);
  // Bone 0 only (one bone): bone 1's index is not used.
  const In first{{0, 0, 0}, {0, 1, 0}, {1, 0, 0, 1}, {1, 0}, {0, 200, 0, 0}, 0};
  EXPECT_EQ(blendOne(first, 1, 1), 0);
  // Null matrix arrays, a source without position.
  unsigned count = 1;
  kwVertexLock s(const_cast<In*>(&in), source, &count, 1, KW_GFX_DRAW_POINTS, nullptr, kwVertexLock::kLockRead);
  kwVertexLock d(out, twin, &count, 1, KW_GFX_DRAW_POINTS, nullptr, kwVertexLock::kLockWrite);
  EXPECT_EQ(source->_blender->blend(d, s, matrices, nullptr, 4), 1);
  EXPECT_EQ(source->_blender->blend(d, s, nullptr, matrices, 4), 1);
  kwVertexFormat* noPosition = Vx::makeFormat({{KW_VERTEX_TYPE_FLOAT2, KW_VERTEX_USAGE_BLENDWEIGHTS},
                                               {KW_VERTEX_TYPE_UBYTE4, KW_VERTEX_USAGE_BLENDINDICES}});
  // The lock lies over the same bytes, but its format names no position, and that alone makes the
  // blend fail.
  kwVertexLock bare(const_cast<In*>(&in), noPosition, &count, 1, KW_GFX_DRAW_POINTS, nullptr, kwVertexLock::kLockRead);
  EXPECT_EQ(source->_blender->blend(d, bare, matrices, matrices, 4), 1);
  noPosition->release();
}

}  // namespace
}  // namespace Gfx
