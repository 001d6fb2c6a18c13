/*
 * Checks the builder that hands out geometry attributes over per-frame vertex memory, and the
 * helper that writes vertices into it. beginGeometry takes an attribute and room in the device's
 * dynamic block and points the helper at it; helper.begin then readies the writer, vertices are
 * added, and endGeometry drops the lock and sets the primitive count. Calls return 0 on success
 * and 1 on refusal. Some tests skip the builder and aim a helper at plain memory, which the last
 * one uses to compare two ways of writing strips.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"
#include "gfx/device/vertex_array.h"
#include "gfx/device/vertex_types.h"
#include "render/scene/procedural_classes.h"
#include "tests/gfx/gfx_fixture.h"

// Procedural geometry over the device's dynamic vertex buffers (the
// recording fake of OpenGL ES, threaded staging so that every buffer has
// memory of its own in the frame's dynamic block).

namespace Sg {
namespace {

using Gfx::KW_GFX_DRAW_LINES;
using Gfx::KW_GFX_DRAW_TRIANGLE_STRIP;
using Gfx::KW_GFX_DRAW_TRIANGLES;

class ProceduralGeometry : public Gfx::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    Gfx::kwRegisterStartupGraphicsClasses();
    kwVCProcGeometryBuilder::getClassMetaSafe();
    device->_isThreaded = true;
    dynamicBlock(1 << 16);
  }
  void TearDown() override {
    // The builder goes before the device, because it takes part in the device's frame swaps until
    // it is released.
    Core::kwObjectRelease(builder);
    DeviceTest::TearDown();
  }
  void dynamicBlock(size_t size) {
    // The old block is dropped and the offset rewound, so a test can replace the 64 KiB block from
    // SetUp with one of an exact size.
    device->_dynamicVertexBuffer[0].release();
    device->_dynamicVertexBuffer[0].allocate(size, Core::kwGetMemoryPool(Core::kwPoolIdVertex));
    device->_dynamicVertexBufferOffset = 0;
  }
  // capacity counts the attributes a frame's pool can hand out, not vertices; the vertex count is
  // given to each beginGeometry.
  void make(int primitiveType, uint32_t flags, int capacity = 8) {
    builder = static_cast<kwProcGeometryBuilder*>(kwProcGeometryBuilder::getClassMetaSafe()->createInstance(nullptr));
    ASSERT_NE(builder, nullptr);
    ASSERT_EQ(builder->configure(primitiveType, flags, capacity), 0);
  }
  // Texture coordinates are a tenth of the position, so a vertex read back can be traced to its
  // source: at(4) carries u = 0.4.
  static kwProcGeometryVertex at(float x, float y = 0.0f, float z = 0.0f) {
    kwProcGeometryVertex v;
    v._position[0] = x;
    v._position[1] = y;
    v._position[2] = z;
    v._position[3] = 1.0f;
    v._color = 0xff00ff00u;
    v._uv0[0] = x / 10.0f;
    v._uv0[1] = y / 10.0f;
    return v;
  }
  // The x of each written vertex (the position is the first element).
  static std::vector<float> xs(const Attrs::kwGeometryAttr* attr, int count) {
    std::vector<float> out;
    const Gfx::kwVertexArray* array = attr->_vertexArray;
    if (array == nullptr || array->_platformBuffer == nullptr) return out;
    for (int i = 0; i < count; ++i) {
      float x = 0.0f;
      // Vertices are interleaved, so vertex i starts i times the format's vertex size into the
      // buffer, and the first float there is x.
      std::memcpy(&x, array->_platformBuffer + static_cast<size_t>(i) * array->_format->_vertexSize, sizeof x);
      out.push_back(x);
    }
    return out;
  }
  template <class T>
  static T word(const Attrs::kwGeometryAttr* attr, int vertex, size_t offset) {
    T value{};
    const Gfx::kwVertexArray* array = attr->_vertexArray;
    // Copying the bytes avoids reading a T through a pointer that may not be aligned for it.
    std::memcpy(&value, array->_platformBuffer + static_cast<size_t>(vertex) * array->_format->_vertexSize + offset,
                sizeof value);
    return value;
  }

  kwProcGeometryBuilder* builder = nullptr;
  Attrs::kwGeometryAttr* attr = nullptr;
  kwProcGeometryHelper helper;
};

TEST_F(ProceduralGeometry, TwoStripsAreJoinedByTwoRepeatedPositions) {
  make(KW_GFX_DRAW_TRIANGLE_STRIP, 0);
  // Ten is an exact fit: four vertices, two for the join, four more. With flags 0 the helper gets
  // a single iterator, so a vertex here is just its position.
  ASSERT_EQ(builder->beginGeometry(10, &attr, &helper), 0);
  ASSERT_NE(attr, nullptr);
  EXPECT_EQ(helper._capacity, 10);
  EXPECT_EQ(helper._iteratorCount, 1);
  helper.begin();
  EXPECT_EQ(helper.restartStrip(), 0);
  EXPECT_EQ(helper._count, 0) << "nothing to join to before the first vertex";
  for (float x : {1.0f, 2.0f, 3.0f, 4.0f}) ASSERT_EQ(helper.addVertex(at(x)), 0);
  ASSERT_EQ(helper.restartStrip(), 0);
  for (float x : {11.0f, 12.0f, 13.0f, 14.0f}) ASSERT_EQ(helper.addVertex(at(x)), 0);
  EXPECT_EQ(helper._count, 10);
  // The doubled 4 and 11 make triangles with a repeated corner, which have no area, so the two
  // strips draw as one without a visible bridge.
  EXPECT_EQ(xs(attr, 10), (std::vector<float>{1, 2, 3, 4, 4, 11, 11, 12, 13, 14}));
  EXPECT_EQ(helper.addVertex(at(15)), 1) << "full";
  EXPECT_EQ(helper.restartStrip(), 1);
  helper.endPrimitive();
  helper.end();
  EXPECT_EQ(builder->endGeometry(attr, &helper), 0);
  // A strip draws one triangle per vertex after the first two, so 10 - 2 = 8, and the join's empty
  // triangles are part of that count.
  EXPECT_EQ(attr->_primitiveCount, 8) << "a strip of 10 vertices";
  EXPECT_EQ(builder->endGeometry(attr, &helper), 1) << "the lock is gone";
}

TEST_F(ProceduralGeometry, QuadsAreWrittenInTheOrderOfThePrimitiveType) {
  const kwProcGeometryVertex quad[4] = {at(1), at(2), at(3), at(4)};
  {
    SCOPED_TRACE("list");
    make(KW_GFX_DRAW_TRIANGLES, 49);
    // A quad in a list costs six vertices. Eleven leaves five after the first quad, one short of a
    // second, and the refused quad must not write part of itself.
    ASSERT_EQ(builder->beginGeometry(11, &attr, &helper), 0);
    helper.begin();
    EXPECT_EQ(helper.restartStrip(), 0);
    EXPECT_EQ(helper._count, 0) << "no joins in a list";
    ASSERT_EQ(helper.addQuadVertices(quad), 0);
    // The triangles are 1, 2, 3 and 4, 3, 2. They share the edge between corners 2 and 3, the same
    // split a strip of 1, 2, 3, 4 gives.
    EXPECT_EQ(xs(attr, 6), (std::vector<float>{1, 2, 3, 4, 3, 2}));
    EXPECT_EQ(helper.freeVertices(), 5);
    EXPECT_EQ(helper.addQuadVertices(quad), 1) << "five free vertices do not hold six";
    EXPECT_EQ(helper._count, 6);
    // The fixed writer: colour and texture coordinate after the position.
    EXPECT_EQ(word<uint32_t>(attr, 0, 12), 0xff00ff00u);
    // Vertex 3 is the first of the second triangle, so it is corner 4 with u = 4 / 10.
    EXPECT_EQ(word<float>(attr, 3, 16), 0.4f);
    builder->endGeometry(attr, &helper);
    EXPECT_EQ(attr->_primitiveCount, 2);
    // make overwrites the builder pointer, so the first one has to be released before the strip
    // half creates another.
    Core::kwObjectReleaseAndClear(builder);
  }
  {
    SCOPED_TRACE("strip");
    make(KW_GFX_DRAW_TRIANGLE_STRIP, 49);
    ASSERT_EQ(builder->beginGeometry(10, &attr, &helper), 0);
    helper.begin();
    ASSERT_EQ(helper.addQuadVertices(quad), 0);
    ASSERT_EQ(helper.restartStrip(), 0);
    const float positions[4][4] = {{5, 0, 0, 1}, {6, 0, 0, 1}, {7, 0, 0, 1}, {8, 0, 0, 1}};
    const float uvs[4][2] = {};
    // This overload takes one colour for all four corners, and it completes a pending join just as
    // addVertex does.
    ASSERT_EQ(helper.addQuad(positions, uvs, 0x11223344u), 0);
    EXPECT_EQ(helper._count, 10) << "4, the last repeated, the join, 4";
    EXPECT_EQ(xs(attr, 10), (std::vector<float>{1, 2, 3, 4, 4, 5, 5, 6, 7, 8}));
    builder->endGeometry(attr, &helper);
  }
}

TEST_F(ProceduralGeometry, HalfFloatsTruncateByTheTable) {
  struct Case {
    float value;
    uint16_t half;
  };
  // Truncation shows in the edge values. 65520 lies halfway between 65504, the largest finite
  // half, and 65536; rounding to nearest would give infinity, but it stays at 0x7BFF. 1e-5 is
  // about 167.8 steps of 2^-24, the smallest half, and becomes 167, or 0x00A7. 1e-8 is less than
  // one step and becomes 0.
  const Case cases[] = {{1.0f, 0x3C00}, {65520.0f, 0x7BFF}, {65536.0f, 0x7C00}, {1e-5f, 0x00A7}, {1e-8f, 0}};
  for (const Case& c : cases) EXPECT_EQ(Gfx::kwFloatToHalf(c.value), c.half) << c.value;
  // The half-float writer (u low, v high), over a record of our own: this
  // device's formats carry no half floats, so no builder lays one out.
  EXPECT_NE(builder = static_cast<kwProcGeometryBuilder*>(
                kwProcGeometryBuilder::getClassMetaSafe()->createInstance(nullptr)),
            nullptr);
  EXPECT_EQ(builder->configure(KW_GFX_DRAW_TRIANGLES, 337, 1), 1) << "refused by the platform";
  uint8_t vertex[24] = {};
  kwProcGeometryHelper record;
  // Position takes 12 bytes, colour 4 and the two packed half pairs 4 each, which fills the 24
  // bytes exactly.
  const size_t offsets[4] = {0, 12, 16, 20};
  for (int i = 0; i < 4; ++i) {
    record._iterators[i]._data = vertex + offsets[i];
    record._iterators[i]._stride = sizeof vertex;
  }
  record._iteratorCount = 4;
  record._capacity = 1;
  record._componentFlags = 337;
  // begin picks the writer from the component flags, so the record has to be filled in before this
  // call.
  record.begin();
  EXPECT_EQ(record._writer, &kwProcGeometryHelper::writeVertexPosColorHalfUv2);
  kwProcGeometryVertex v = at(1);
  v._uv0[0] = 1.0f;
  v._uv0[1] = 65536.0f;
  v._uv1[0] = 1e-5f;
  v._uv1[1] = 65520.0f;
  ASSERT_EQ(record.addVertex(v), 0);
  uint32_t words[2];
  std::memcpy(words, vertex + 16, sizeof words);
  // 1.0 is 0x3C00 in the low half and 65536 becomes infinity, 0x7C00, in the high half. The second
  // word is built the same way, from 0x00A7 low and 0x7BFF high.
  EXPECT_EQ(words[0], 0x7C003C00u);
  EXPECT_EQ(words[1], 0x7BFF00A7u);
  EXPECT_EQ(record.addVertex(v), 1);
  // The generic writer packs them the same way.
  std::memset(vertex, 0, sizeof vertex);
  // Starting from a fresh helper drops the writer and count of the first part, which would
  // otherwise leave the record full.
  record = kwProcGeometryHelper();
  record._iterators[0]._data = vertex;
  record._iterators[1]._data = vertex + 12;
  record._iteratorCount = 2;
  record._capacity = 1;
  record._componentFlags = 0x41;
  // The index table is keyed by the component's bit number: 0x41 has bits 0 and 6 set, and
  // component 6 goes to the second iterator.
  record._iteratorIndex[6] = 1;
  record.begin();
  ASSERT_EQ(record.addVertex(v), 0);
  std::memcpy(words, vertex + 12, sizeof words[0]);
  EXPECT_EQ(words[0], 0x7C003C00u);
}

TEST_F(ProceduralGeometry, PrimitiveCountsAndBounds) {
  make(KW_GFX_DRAW_TRIANGLES, 17);
  ASSERT_EQ(builder->beginGeometry(6, &attr, &helper), 0);
  helper.begin();
  // The minimum starts at the largest finite float, so the first position passed to extendBounds
  // replaces it.
  EXPECT_EQ(helper._boundsMin[0], 3.4028235e38f);
  EXPECT_EQ(helper._boundsMax[3], 0.0f);
  for (int i = 0; i < 6; ++i) {
    kwProcGeometryVertex v = at(static_cast<float>(i), -static_cast<float>(i));
    ASSERT_EQ(helper.addVertex(v), 0);
    // Bounds are extended by a call of their own, so a caller who wants them must pass each
    // position as well as adding the vertex.
    helper.extendBounds(v._position);
  }
  EXPECT_EQ(helper._boundsMin[0], 0.0f);
  // The vertices run from (0, 0) to (5, -5), so y reaches its minimum at the last one and x its
  // maximum. The w of 1 shows that the fourth component is tracked too.
  EXPECT_EQ(helper._boundsMin[1], -5.0f);
  EXPECT_EQ(helper._boundsMax[0], 5.0f);
  EXPECT_EQ(helper._boundsMax[3], 1.0f);
  builder->endGeometry(attr, &helper);
  EXPECT_EQ(attr->getPrimitiveCount(), 2);

  Attrs::kwGeometryAttr* empty = nullptr;
  ASSERT_EQ(builder->beginGeometry(6, &empty, &helper), 0);
  helper.begin();
  builder->endGeometry(empty, &helper);
  // The count is -1 and not 0, so code that reads it must be ready for a negative value.
  EXPECT_EQ(empty->_primitiveCount, -1) << "nothing written draws nothing";
}

TEST_F(ProceduralGeometry, AnAttributeStaysValidThroughTheNextFramesDraw) {
  make(KW_GFX_DRAW_LINES, 17, 2);
  ASSERT_EQ(builder->beginGeometry(2, &attr, &helper), 0);
  helper.begin();
  helper.addVertex(at(1));
  helper.addVertex(at(2));
  builder->endGeometry(attr, &helper);
  Gfx::kwVertexArray* array = attr->_vertexArray;
  ASSERT_NE(array, nullptr);
  EXPECT_TRUE(attr->_isDynamic);
  // The cast relies on the base class's meta producing this platform class, whose own meta SetUp
  // fetches before a builder is made.
  auto* builderVC = static_cast<kwVCProcGeometryBuilder*>(builder);
  // The pool is remembered before the swap, because advanceFrame moves it from the current slot to
  // the previous one.
  Attrs::kwGeometryAttrPool* frameN = builderVC->_geometryAttrPool0;
  device->advanceFrame();  // end of frame N: the attribute is in the previous frame's pool
  EXPECT_EQ(builderVC->_geometryAttrPool1, frameN);
  EXPECT_EQ(frameN->getAllocatedCount(), 1u);
  EXPECT_TRUE(device->_vertexArrays->isElementAllocated(device->_vertexArrays->indexOf(array)));
  EXPECT_EQ(xs(attr, 2), (std::vector<float>{1, 2})) << "still drawable while frame N+1 is built";
  device->advanceFrame();  // end of frame N+1
  // The second swap empties the pool, so attr and its vertex array must not be used from here on.
  EXPECT_EQ(frameN->getAllocatedCount(), 0u);
  // A released builder leaves the swap callbacks.
  Core::kwObjectReleaseAndClear(builder);
  // This swap would call into a destroyed builder if its callback were still registered.
  device->advanceFrame();
}

TEST_F(ProceduralGeometry, BeginRefusesWithoutRoomOrAttributes) {
  // One attribute per pool, and pools that may not grow, make both limits reachable with a few
  // calls.
  make(KW_GFX_DRAW_TRIANGLES, 49, 1);
  builder->setPoolsFixed(true);
  // These vertices are 24 bytes: 12 of position, 4 of colour, 8 of texture coordinate. The block
  // holds exactly three, so a request for four, 96 bytes, cannot fit in 72.
  dynamicBlock(24 * 3);
  EXPECT_EQ(builder->beginGeometry(4, &attr, &helper), 1) << "no room for four vertices";
  EXPECT_EQ(attr, nullptr);
  // An attribute is recycled after two swaps, as in the frame test. Without them the single
  // attribute used up by the failed call would make the next beginGeometry fail for the wrong
  // reason.
  builder->swapPools();
  builder->swapPools();  // the attribute taken before the failure is back
  ASSERT_EQ(builder->beginGeometry(3, &attr, &helper), 0);
  Attrs::kwGeometryAttr* second = nullptr;
  EXPECT_EQ(builder->beginGeometry(1, &second, &helper), 1) << "the fixed pool is empty";
  EXPECT_EQ(builder->beginGeometry(0, &second, &helper), 1);
  builder->endGeometry(attr, &helper);
}

// A strip piece writes what restartStrip and addVertex per corner write,
// byte for byte, with the same results and state: on the formats it writes
// directly (position, colour, one or two float texture coordinates), on
// one it hands to the generic writer, in a list, and where the buffer
// fills in the middle of a piece.
TEST(ProceduralStripPiece, WritesWhatRestartAndAddVertexWrite) {
  struct Case {
    const char* name;
    uint32_t flags;
    int primitiveType;
    int elements;  // position, colour, uv0, uv1 (each 0x10 bytes apart in a 64-byte vertex)
    int capacity;
  };
  const Case cases[] = {
      {"one uv", 49, KW_GFX_DRAW_TRIANGLE_STRIP, 3, 64},  {"two uvs", 177, KW_GFX_DRAW_TRIANGLE_STRIP, 4, 64},
      {"fills mid-piece", 49, KW_GFX_DRAW_TRIANGLE_STRIP, 3, 17},
      {"two uvs, fills", 177, KW_GFX_DRAW_TRIANGLE_STRIP, 4, 12},
      {"generic writer", 0x11, KW_GFX_DRAW_TRIANGLE_STRIP, 2, 64},
      {"list", 49, KW_GFX_DRAW_TRIANGLES, 3, 64}};
  constexpr size_t kStride = 64;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both buffers start with the same filler byte, so the final comparison also catches a write
    // into the gaps between elements or past the last vertex.
    std::vector<uint8_t> want(kStride * 64, 0xAB);
    std::vector<uint8_t> got(want);
    auto helperOver = [&](std::vector<uint8_t>& memory) {
      kwProcGeometryHelper h;
      for (int i = 0; i < c.elements; ++i) {
        // Elements are interleaved 16 bytes apart in a 64-byte vertex, which leaves filler after
        // each of them.
        h._iterators[i]._data = memory.data() + 16 * i;
        h._iterators[i]._stride = kStride;
      }
      h._iteratorCount = c.elements;
      for (int i = 0; i < kProcComponentCount; ++i) h._iteratorIndex[i] = -1;
      // This entry serves the generic writer case, whose flags 0x11 have bit 4 set; it sends that
      // component to the second iterator.
      h._iteratorIndex[4] = 1;
      h._capacity = c.capacity;
      h._componentFlags = c.flags;
      h._primitiveType = c.primitiveType;
      h.begin();
      return h;
    };
    kwProcGeometryHelper reference = helperOver(want);
    kwProcGeometryHelper piece = helperOver(got);
    // The lengths cover an odd strip, a long one and an empty one. With two vertices per join,
    // round 2 starts its corners at 4 + 2 + 3 + 2 = 11, so a capacity of 17 fills after six of its
    // eight corners and a capacity of 12 after the first.
    const int sizes[] = {4, 3, 8, 0, 4, 4, 4, 4};
    float next = 1.0f;
    for (int round = 0; round < 8; ++round) {
      if (round == 5) {
        // A restart left pending by a strip that wrote nothing.
        EXPECT_EQ(piece.restartStrip(), reference.restartStrip());
      }
      kwProcStripCorner corners[8];
      // next runs on across rounds, so no two corners share a position and a misplaced one shows
      // up. Dividing by powers of two keeps the texture coordinates exact.
      for (int k = 0; k < sizes[round]; ++k, next += 1.0f) {
        corners[k] = kwProcStripCorner{{next, -next, 2.0f * next}, {next / 8, next / 16}, {next / 32, next / 64},
                                       0x01020304u * static_cast<uint32_t>(k + 1)};
      }
      // The results are combined with OR, so one refusal anywhere in the piece makes the expected
      // result 1. The reference keeps adding after a refusal, which must leave its state as it
      // was.
      int expected = reference.restartStrip();
      for (int k = 0; k < sizes[round]; ++k) {
        const kwProcStripCorner& q = corners[k];
        kwProcGeometryVertex v;
        std::memcpy(v._position, q._position, sizeof q._position);
        // A strip corner has no w, so the reference supplies the 1.
        v._position[3] = 1.0f;
        v._color = q._color;
        std::memcpy(v._uv0, q._uv0, sizeof q._uv0);
        std::memcpy(v._uv1, q._uv1, sizeof q._uv1);
        expected |= reference.addVertex(v);
      }
      EXPECT_EQ(piece.addStripPiece(corners, sizes[round]), expected) << "round " << round;
      EXPECT_EQ(piece._count, reference._count) << "round " << round;
      EXPECT_EQ(piece._restartPending, reference._restartPending) << "round " << round;
      EXPECT_EQ(std::memcmp(piece._lastPosition, reference._lastPosition, sizeof piece._lastPosition), 0);
      for (int i = 0; i < c.elements; ++i) {
        // The helpers write to separate buffers, so their iterators are compared as offsets from
        // the start of each.
        EXPECT_EQ(piece._iterators[i]._data - got.data(), reference._iterators[i]._data - want.data());
      }
    }
    EXPECT_EQ(got, want);
    if (c.capacity < 64) {
      EXPECT_EQ(piece._count, c.capacity) << "filled";
    } else {
      // The sizes add up to 31. The list case has no joins and ends at exactly that, while the
      // strips add their joins on top.
      EXPECT_GE(piece._count, 31) << "every corner written";
    }
  }
}

}  // namespace
}  // namespace Sg
