/*
 * Each test builds vertex formats from short element lists and checks the numbers the format
 * derives from them: offsets, strides, stream starts, pack words and a hash. The later tests pair
 * raw arrays with a format and vertex counts in a kwVertexLock, then hand a target and a source
 * lock to kwConvertVertexData. Binding to a platform is a separate step after the layout, and the
 * attribute records and the blended twin are there only once it has succeeded. The fixture keeps
 * and releases the formats made through it, so test bodies work with borrowed pointers.
 */
#include <cmath>
#include <cstring>
#include <vector>

#include "core/object/handles/object_handle_manager.h"
#include "gfx/device/gl/gl_api.h"
#include "gfx/device/visual_context.h"
#include "tests/gfx/device/vertex_test_helpers.h"
#include "tests/gfx/gfx_fixture.h"

// Vertex formats: layout, look-ups, locks and accessors, platform binding,
// the software-blended twin, and the conversion of vertex data.

namespace Gfx {
namespace {

using Math::kwVec4f;
using Vx::makeFormat;

class VertexFormatTest : public GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    // Classes are registered before a test body makes its first format or looks up the platform.
    kwRegisterStartupGraphicsClasses();
  }
  void TearDown() override {
    // The formats were made after GfxTest::SetUp, so they go before GfxTest::TearDown.
    for (kwVertexFormat* f : _formats) Core::kwObjectRelease(f);
    GfxTest::TearDown();
  }
  kwVertexFormat* format(std::initializer_list<Vx::El> list) {
    kwVertexFormat* f = makeFormat(list);
    // Stored before the caller looks at it, so an ASSERT that leaves the test early still has the
    // format released.
    _formats.push_back(f);
    return f;
  }
  std::vector<kwVertexFormat*> _formats;
};

TEST_F(VertexFormatTest, LayoutOffsetsStridesAndStreams) {
  kwVertexFormat* f = format({{KW_VERTEX_TYPE_FLOAT3, KW_VERTEX_USAGE_POSITION},
                              {KW_VERTEX_TYPE_UBYTE4N_COLOR, KW_VERTEX_USAGE_COLOR},
                              {KW_VERTEX_TYPE_SHORT2, KW_VERTEX_USAGE_TEXCOORD}});
  ASSERT_NE(f, nullptr);
  const kwVertexElement* e = f->getElements();
  // Offsets add up in list order: 12 bytes of floats, 4 of colour and 4 of shorts make a stride of
  // 20.
  EXPECT_EQ(e[0]._offset, 0);
  EXPECT_EQ(e[1]._offset, 12);
  EXPECT_EQ(e[2]._offset, 16);
  EXPECT_EQ(f->_vertexSize, 20u);
  // A format that uses one stream has no stream table, so the count here is 0 and not 1; the
  // two-stream format below answers 2.
  EXPECT_EQ(f->getStreamTableCount(), 0);
  EXPECT_EQ(f->getElementCount(), 3);
  EXPECT_EQ(f->_elements.getSize(), 48u);  // three records and the end record

  // The float is aligned to its component size.
  kwVertexFormat* g = format({{KW_VERTEX_TYPE_SHORT3, KW_VERTEX_USAGE_POSITION},
                              {KW_VERTEX_TYPE_FLOAT1, KW_VERTEX_USAGE_FOGCOORD}});
  // Three shorts end at byte 6, and the float moves up to 8, which leaves 2 bytes of padding and a
  // stride of 12.
  EXPECT_EQ(g->getElements()[1]._offset, 8);
  EXPECT_EQ(g->_vertexSize, 12u);

  // Two streams of 12 and 8 bytes.
  kwVertexFormat* two = format({{KW_VERTEX_TYPE_FLOAT3, KW_VERTEX_USAGE_POSITION},
                                {KW_VERTEX_TYPE_FLOAT2, KW_VERTEX_USAGE_TEXCOORD, 0, 1}});
  ASSERT_EQ(two->getStreamTableCount(), 2);
  EXPECT_EQ(two->getStreamSize(0), 12u);
  EXPECT_EQ(two->getStreamSize(1), 8u);
  EXPECT_EQ(two->_vertexSize, 20u);
  // The streams lie one after the other in a single block, so where stream 1 starts depends on the
  // vertex count: 3 x 12 = 36, and 3 x 8 more bytes end at 60.
  EXPECT_EQ(two->getStreamOffset(1, 3), 36u);
  EXPECT_EQ(two->getDataSizeForVertexCount(3), 60u);
  EXPECT_EQ(two->getStreamOffset(0, 3), 0u);
  // Strides 6 and 4: the first stream of 5 vertices rounds up to 32.
  kwVertexFormat* odd = format({{KW_VERTEX_TYPE_SHORT3, KW_VERTEX_USAGE_POSITION},
                                {KW_VERTEX_TYPE_SHORT2, KW_VERTEX_USAGE_TEXCOORD, 0, 1}});
  // The stride itself is not padded. Only the start of the next stream is rounded: 5 x 6 = 30
  // becomes 32, and 5 x 4 = 20 more gives 52. Taking count x stride as the start of stream 1 would
  // land 2 bytes early.
  EXPECT_EQ(odd->getStreamSize(0), 6u);
  EXPECT_EQ(odd->getStreamSize(1), 4u);
  EXPECT_EQ(odd->getStreamOffset(1, 5), 32u);
  EXPECT_EQ(odd->getDataSizeForVertexCount(5), 52u);
  const unsigned five = 5;
  // This form takes an array of counts, one for each strip; a single strip of 5 needs the same 52
  // bytes.
  EXPECT_EQ(odd->getDataSize(&five, 1, KW_GFX_DRAW_TRIANGLES), 52u);
}

TEST_F(VertexFormatTest, SharedStorageAndPackDataNumbering) {
  // The shared-element reference is one-based, with 0 for none, so the 3 in the last row names
  // element 2.
  kwVertexFormat* f = format({{KW_VERTEX_TYPE_SHORT3, KW_VERTEX_USAGE_POSITION, 0, 0, 2},
                              {KW_VERTEX_TYPE_SHORT2, KW_VERTEX_USAGE_TEXCOORD, 1, 1, 2},
                              {KW_VERTEX_TYPE_SHORT2, KW_VERTEX_USAGE_TEXCOORD, 0, 0, 2},
                              {KW_VERTEX_TYPE_SHORT2, KW_VERTEX_USAGE_TEXCOORD, 2, 0, 2, 3}});
  ASSERT_NE(f, nullptr);
  const kwVertexElement* e = f->getElements();
  // Stream 0's fixed-point elements first, then stream 1's.
  EXPECT_EQ(e[0]._packDataOffset, 0);
  EXPECT_EQ(e[2]._packDataOffset, 4);
  EXPECT_EQ(e[1]._packDataOffset, 8);
  // The shared element takes element 2's offset and pack word and adds
  // nothing to the stride.
  EXPECT_EQ(e[3]._offset, e[2]._offset);
  EXPECT_EQ(e[3]._packDataOffset, 4);
  // Stream 0 holds 6 + 4 bytes; the shared element would have made it 14.
  EXPECT_EQ(f->getStreamSize(0), 10u);
  // The shared element is counted too, so the count is 4 although the elements use only three
  // different pack words.
  EXPECT_EQ(f->getFixedPointElementCount(), 4u);
  uint32_t pack[3] = {11, 12, 13};
  // Pack offsets are in bytes and the array holds 32-bit words, so offset 8 is word 2. A null
  // array or a null element gives null instead of an address.
  EXPECT_EQ(kwVertexFormat::getElementPackData(pack, &e[1]), &pack[2]);
  EXPECT_EQ(kwVertexFormat::getElementPackData(nullptr, &e[1]), nullptr);
  EXPECT_EQ(kwVertexFormat::getElementPackData(pack, nullptr), nullptr);
  kwVertexFormat* plain = format({{KW_VERTEX_TYPE_FLOAT3, KW_VERTEX_USAGE_POSITION}});
  // An element that is not fixed point has no pack word, so the answer is null even with an array
  // at hand.
  EXPECT_EQ(kwVertexFormat::getElementPackData(pack, plain->getElements()), nullptr);
}

TEST_F(VertexFormatTest, LookUpsHashAndRefusedLists) {
  kwVertexFormat* f = format({{KW_VERTEX_TYPE_FLOAT3, KW_VERTEX_USAGE_POSITION},
                              {KW_VERTEX_TYPE_FLOAT2, KW_VERTEX_USAGE_TEXCOORD, 0},
                              {KW_VERTEX_TYPE_FLOAT2, KW_VERTEX_USAGE_TEXCOORD, 1},
                              {KW_VERTEX_TYPE_UBYTE4, KW_VERTEX_USAGE_BLENDINDICES, 0, 0, 0, 0, 3}});
  // The result points into the format's own element array, and the usage index is 0 when left out.
  // Both the usage and the index must match, so TEXCOORD 2 is not found.
  EXPECT_EQ(f->findElement(KW_VERTEX_USAGE_TEXCOORD), &f->getElements()[1]);
  EXPECT_EQ(f->findElement(KW_VERTEX_USAGE_TEXCOORD, 1), &f->getElements()[2]);
  EXPECT_EQ(f->findElement(KW_VERTEX_USAGE_TEXCOORD, 2), nullptr);
  EXPECT_EQ(f->findElement(KW_VERTEX_USAGE_NORMAL), nullptr);
  EXPECT_TRUE(f->hasUsage(KW_VERTEX_USAGE_POSITION));
  // The number comes from the element's count field, 3 here, and not from the four lanes of
  // UBYTE4.
  EXPECT_EQ(f->getBlendIndexCount(), 3u);
  // The expected hash is worked out here with the FNV-1a step, xor then multiply, in wrapping
  // 32-bit arithmetic. It runs over the whole element storage, end record included, so a change to
  // any byte of a record changes the input of the hash.
  uint32_t hash = 0x811c9dc5u;
  const auto* bytes = static_cast<const uint8_t*>(f->_elements.getData());
  for (size_t i = 0; i < f->_elements.getSize(); ++i) hash = (hash ^ bytes[i]) * 16777619u;
  EXPECT_EQ(f->_hashCode, hash);

  Core::kwReportCapture capture;
  const uint32_t before = f->_hashCode;
  // Four lists that must be refused: a type value of 7, a stream index of 8, a reference to
  // element 1 in a list that has only element 0, and a type value of 60.
  for (const auto& bad : {Vx::elements({{7, KW_VERTEX_USAGE_POSITION}}),
                          Vx::elements({{KW_VERTEX_TYPE_FLOAT3, KW_VERTEX_USAGE_POSITION, 0, 8}}),
                          Vx::elements({{KW_VERTEX_TYPE_FLOAT3, KW_VERTEX_USAGE_POSITION, 0, 0, 0, 2}}),
                          Vx::elements({{60, KW_VERTEX_USAGE_POSITION}})}) {
    EXPECT_EQ(f->setElements(bad.data()), Keel::kFailure);
  }
  EXPECT_EQ(capture.count(Core::kError), 4);
  // A refused list leaves the earlier layout in place: same hash and still four elements.
  EXPECT_EQ(f->_hashCode, before);
  EXPECT_EQ(f->getElementCount(), 4);
}

TEST_F(VertexFormatTest, LocksGiveEachStreamAndEachElement) {
  kwVertexFormat* two = format({{KW_VERTEX_TYPE_FLOAT3, KW_VERTEX_USAGE_POSITION},
                                {KW_VERTEX_TYPE_FLOAT2, KW_VERTEX_USAGE_TEXCOORD, 0, 1}});
  alignas(16) uint8_t data[60];
  // Two strips of 1 and 2 vertices. The lock adds them up to 3, and 60 bytes is exactly what this
  // format needs for 3 vertices.
  unsigned counts[2] = {1, 2};
  kwVertexLock lock(data, two, counts, 2, KW_GFX_DRAW_POINTS, nullptr, kwVertexLock::kLockWrite);
  EXPECT_EQ(lock._vertexCount, 3u);
  EXPECT_EQ(lock._streams[0], data);
  EXPECT_EQ(lock._streams[1], data + 36);
  // Stream pointers beyond the format's own streams are null.
  EXPECT_EQ(lock._streams[2], nullptr);
  const kwVertexElementAccessor tex = lock.begin(KW_VERTEX_USAGE_TEXCOORD, 0);
  const kwVertexElementAccessor texEnd = lock.end(KW_VERTEX_USAGE_TEXCOORD, 0);
  EXPECT_EQ(tex._data, data + 36);
  EXPECT_EQ(tex._stride, 8u);
  EXPECT_EQ(tex._size, 8u);
  EXPECT_EQ(tex._pack, kwGetVertexPackFunction(KW_VERTEX_TYPE_FLOAT2));
  // The end lies one stride past the last vertex, 36 + 3 x 8 = 60. It serves only as a limit for
  // the walk, which is why it carries no pack function.
  EXPECT_EQ(texEnd._data, data + 60);
  EXPECT_EQ(texEnd._pack, nullptr);
  // Walking writes every vertex; absent elements give zero accessors.
  int vertex = 0;
  // The accessor is stepped by hand: its data pointer moves on by the stride of the element's
  // stream, 12 bytes here, until it reaches the end accessor.
  for (kwVertexElementAccessor a = lock.begin(KW_VERTEX_USAGE_POSITION, 0); a._data < lock.end(KW_VERTEX_USAGE_POSITION, 0)._data;
       a._data += a._stride, ++vertex) {
    a._pack(kwVec4f(static_cast<float>(vertex), 0, 0, 1), a._data);
  }
  EXPECT_EQ(vertex, 3);
  float second;
  // Vertex 1 starts at byte 12, so its x must be the 1 written on the second step. The bytes are
  // copied out because the buffer is an array of uint8_t.
  std::memcpy(&second, data + 12, 4);
  EXPECT_EQ(second, 1.0f);
  const kwVertexElementAccessor none = lock.begin(KW_VERTEX_USAGE_NORMAL, 0);
  EXPECT_EQ(none._data, nullptr);
  EXPECT_EQ(none._pack, nullptr);
  // Begin and end are both null for an absent element, so a loop like the one above would run zero
  // times.
  EXPECT_EQ(lock.end(KW_VERTEX_USAGE_NORMAL, 0)._data, nullptr);
  const kwVertexLock empty;
  EXPECT_EQ(empty._primitiveType, KW_GFX_DRAW_TRIANGLES);
  EXPECT_EQ(empty._format, nullptr);
}

TEST_F(VertexFormatTest, PrimitiveCounts) {
  struct Row {
    unsigned count, strips;
    int type;
    unsigned expected;
  };
  // Each strip or fan costs two vertices and each line strip one: 12 - 2 x 2 = 8, 9 - 2 x 2 = 5,
  // 12 - 3 = 9. Separate primitives divide and drop the remainder, so 13 vertices give 6 lines and
  // 10 give 3 triangles. In the last row 3 - 2 x 2 is below zero, and the answer must be 0 and not
  // a wrapped unsigned number.
  const Row rows[] = {{12, 2, KW_GFX_DRAW_TRIANGLE_STRIP, 8}, {12, 1, KW_GFX_DRAW_QUADS, 3},
                      {12, 1, KW_GFX_DRAW_POINTS, 12},        {13, 1, KW_GFX_DRAW_LINES, 6},
                      {12, 3, KW_GFX_DRAW_LINE_STRIP, 9},     {10, 1, KW_GFX_DRAW_TRIANGLES, 3},
                      {9, 2, KW_GFX_DRAW_TRIANGLE_FAN, 5},    {12, 1, 7, 0},
                      {3, 2, KW_GFX_DRAW_TRIANGLE_STRIP, 0}};
  for (const Row& r : rows) EXPECT_EQ(kwGetPrimitiveCount(r.count, r.strips, r.type), r.expected) << r.type;
  // No vertices give no primitives for each type value from 0 to 7, also where a strip's cost
  // would be taken off zero.
  for (int type = 0; type < 8; ++type) EXPECT_EQ(kwGetPrimitiveCount(0, 1, type), 0u);
}

TEST_F(VertexFormatTest, BindingToTheRunningPlatformMakesAttributeRecords) {
  ASSERT_NE(Vx::quern(), nullptr);
  EXPECT_EQ(kwGetPlatformVertexAlignment(KW_GFX_PLATFORM_QUERN), 4u);
  EXPECT_EQ(kwGetPlatformVertexAlignment(KW_GFX_PLATFORM_PS3), 4u);
  // The default platform value names no platform object, so callers must be ready for null.
  EXPECT_EQ(kwGetVertexFormatPlatform(KW_GFX_PLATFORM_DEFAULT), nullptr);
  Core::kwObjectHandleManager* handles = Core::kwObjectHandleManager::getInstance();
  EXPECT_EQ(handles->get(Core::kwHandleName(Core::kwName("vertexformat"), Core::kwName("kwVertexFormatQuern"))),
            Vx::quern());

  kwVertexFormat* f = format({{KW_VERTEX_TYPE_FLOAT3, KW_VERTEX_USAGE_POSITION},
                              {KW_VERTEX_TYPE_UBYTE4N_COLOR, KW_VERTEX_USAGE_COLOR},
                              {KW_VERTEX_TYPE_SHORT2, KW_VERTEX_USAGE_TEXCOORD, 0, 0, 2}});
  ASSERT_EQ(f->setPlatform(KW_GFX_PLATFORM_QUERN), Keel::kSuccess);
  EXPECT_EQ(f->getPlatform(), KW_GFX_PLATFORM_QUERN);
  // Three elements give four records: the list is closed by an extra one, as the element list is.
  EXPECT_EQ(f->_platformData.getSize(), 4 * sizeof(kwVertexAttributeRecord));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(f->_platformData.getData()) % 16, 0u);
  const kwVertexAttributeRecord* r = f->getAttributeRecords();
  EXPECT_EQ(r[0]._glType, GLenum{GL_FLOAT});
  EXPECT_EQ(r[0]._count, 3u);
  EXPECT_EQ(r[1]._glType, GLenum{GL_UNSIGNED_BYTE});
  EXPECT_EQ(r[1]._count, 4u);
  // A fixed-point texture coordinate goes to OpenGL as plain shorts; the same pack type on a
  // normal is refused further down.
  EXPECT_EQ(r[2]._glType, GLenum{GL_SHORT});
  EXPECT_EQ(r[2]._count, 2u);
  // Binding again to the same platform object succeeds.
  EXPECT_EQ(f->setPlatformFormat(Vx::quern()), Keel::kSuccess);  // already bound
  EXPECT_EQ(f->_blender, nullptr);
  EXPECT_EQ(f->_softwareBlendedFormat, nullptr);

  // Types OpenGL ES cannot take, and a packed normal, fail the binding.
  for (std::initializer_list<Vx::El> bad :
       {std::initializer_list<Vx::El>{{KW_VERTEX_TYPE_USHORT2, KW_VERTEX_USAGE_TEXCOORD}},
        std::initializer_list<Vx::El>{{KW_VERTEX_TYPE_HALF2, KW_VERTEX_USAGE_TEXCOORD}},
        std::initializer_list<Vx::El>{{KW_VERTEX_TYPE_SHORT3, KW_VERTEX_USAGE_NORMAL, 0, 0, 2}}}) {
    kwVertexFormat* g = format(bad);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->setPlatformFormat(Vx::quern()), Keel::kFailure);
    // A failed binding leaves nothing half done: no platform is set and no attribute records
    // remain, though the layout itself was accepted.
    EXPECT_EQ(g->getPlatformFormat(), nullptr);
    EXPECT_EQ(g->_platformData.getSize(), 0u);
  }
}

TEST_F(VertexFormatTest, SkinnedFormatsGetATwinAndTheDefaultBlender) {
  kwVertexFormat* f = format({{KW_VERTEX_TYPE_FLOAT3, KW_VERTEX_USAGE_POSITION},
                              {KW_VERTEX_TYPE_FLOAT4, KW_VERTEX_USAGE_BLENDWEIGHTS, 0, 0, 0, 0, 4},
                              {KW_VERTEX_TYPE_UBYTE4, KW_VERTEX_USAGE_BLENDINDICES, 0, 0, 0, 0, 4},
                              {KW_VERTEX_TYPE_SHORT3N, KW_VERTEX_USAGE_NORMAL}});
  // The blender comes with the layout, before a platform is bound; the twin has to wait for the
  // binding.
  ASSERT_NE(f->_blender, nullptr);
  EXPECT_STREQ(f->_blender->getName().c_str(), "Default");
  EXPECT_EQ(f->_softwareBlendedFormat, nullptr);  // no platform yet
  ASSERT_EQ(f->setPlatformFormat(Vx::quern()), Keel::kSuccess);
  kwVertexFormat* twin = f->_softwareBlendedFormat;
  ASSERT_NE(twin, nullptr);
  // The twin leaves out the weights and indices. The normal, at offset 32 in the skinned format,
  // moves up to 12, and its 6 bytes end at 18 in a stride of 20.
  ASSERT_EQ(twin->getElementCount(), 2);
  EXPECT_EQ(twin->getElements()[0]._usage, KW_VERTEX_USAGE_POSITION);
  EXPECT_EQ(twin->getElements()[1]._usage, KW_VERTEX_USAGE_NORMAL);
  EXPECT_EQ(twin->getElements()[1]._offset, 12);
  EXPECT_EQ(twin->_vertexSize, 20u);
  EXPECT_EQ(twin->getPlatformFormat(), Vx::quern());
  // With no blend elements the twin gets no blender, so it does not call for a twin of its own.
  EXPECT_EQ(twin->_blender, nullptr);
  // Unbinding drops the twin.
  EXPECT_EQ(f->setPlatformFormat(nullptr), Keel::kSuccess);
  EXPECT_EQ(f->_softwareBlendedFormat, nullptr);
  // Only the twin depends on the platform; the blender stays with the layout. The twin pointer
  // must not be used from here on.
  EXPECT_NE(f->_blender, nullptr);
  kwVertexFormat* plain = format({{KW_VERTEX_TYPE_FLOAT3, KW_VERTEX_USAGE_POSITION}});
  EXPECT_EQ(plain->_blender, nullptr);
}

TEST_F(VertexFormatTest, AFullCopyOwnsTheSameRecords) {
  kwVertexFormat* f = format({{KW_VERTEX_TYPE_FLOAT3, KW_VERTEX_USAGE_POSITION},
                              {KW_VERTEX_TYPE_FLOAT2, KW_VERTEX_USAGE_TEXCOORD, 0, 1}});
  ASSERT_EQ(f->setPlatformFormat(Vx::quern()), Keel::kSuccess);
  auto* copy = static_cast<kwVertexFormat*>(f->clone(1));
  // The copy carries its own reference, so it joins the list that TearDown releases.
  _formats.push_back(copy);
  ASSERT_NE(copy->_elements.getData(), f->_elements.getData());
  ASSERT_EQ(copy->_elements.getSize(), f->_elements.getSize());
  EXPECT_EQ(std::memcmp(copy->_elements.getData(), f->_elements.getData(), f->_elements.getSize()), 0);
  // The element and stream storage must be separate, or a new layout in one format would change
  // the other. The platform object is the one part both point to.
  EXPECT_NE(copy->_streams.getData(), f->_streams.getData());
  EXPECT_EQ(copy->getStreamSize(1), 8u);
  EXPECT_EQ(copy->getPlatformFormat(), Vx::quern());  // shared
  EXPECT_EQ(copy->_hashCode, f->_hashCode);
}

// ---- Converting vertex data ----

TEST_F(VertexFormatTest, FixedPointPositionsTakeFractionBitsFromTheData) {
  kwVertexFormat* from = format({{KW_VERTEX_TYPE_FLOAT3, KW_VERTEX_USAGE_POSITION},
                                 {KW_VERTEX_TYPE_FLOAT3, KW_VERTEX_USAGE_NORMAL}});
  kwVertexFormat* to = format({{KW_VERTEX_TYPE_SHORT3, KW_VERTEX_USAGE_POSITION, 0, 0, 2},
                               {KW_VERTEX_TYPE_SHORT3, KW_VERTEX_USAGE_NORMAL, 0, 0, 2}});
  const float source[2][6] = {{100.0f, -3.0f, 0.5f, 0, 1, 0}, {1.0f, 2.0f, -50.0f, 0.6f, 0.8f, 0}};
  int16_t out[2][6] = {};
  // One pack word for each fixed-point element of the target. The conversion fills them in through
  // the lock, so they must be kept with the data to read it back.
  uint32_t pack[2] = {0, 0};
  unsigned count = 2;
  // The lock takes a pointer to writable memory, hence the cast; the source is locked for reading
  // only.
  kwVertexLock s(const_cast<float*>(&source[0][0]), from, &count, 1, KW_GFX_DRAW_POINTS, nullptr, kwVertexLock::kLockRead);
  kwVertexLock d(&out[0][0], to, &count, 1, KW_GFX_DRAW_POINTS, pack, kwVertexLock::kLockWrite);
  kwVec4f low, high;
  kwComputeElementBounds(KW_VERTEX_USAGE_POSITION, 0, s, low, high);
  // The bounds are taken for each component by itself: the largest x comes from vertex 0 and the
  // lowest z from vertex 1.
  EXPECT_EQ(high.x, 100.0f);
  EXPECT_EQ(low.z, -50.0f);
  EXPECT_EQ(kwConvertVertexData(d, s), Keel::kSuccess);
  // 100: i = max(1 + 6, 5) = 7 integer bits, 16 - 1 - 7 = 8 fraction bits.
  EXPECT_EQ(pack[0], 8u);
  EXPECT_EQ(out[0][0], 25600);  // 100 x 256 x (1 - 2^-18), rounded
  // With 8 fraction bits a unit is 256 steps: -3 x 256 = -768 and -50 x 256 = -12800.
  EXPECT_EQ(out[0][1], -768);
  EXPECT_EQ(out[1][2], -12800);
  // Normals keep one integer bit: 14 fraction bits.
  EXPECT_EQ(pack[1], 14u);
  // With 14 fraction bits 1.0 is 16384 and fits a short; with 15 it would be 32768 and would not.
  // Here 0.8 x 16384 = 13107.2, scaled down slightly and rounded, gives 13107.
  EXPECT_EQ(out[1][4], static_cast<int16_t>(std::lround(0.8 * 16384 * (1.0 - 1.0 / 262144))));
  // The bounds of the converted data read the fixed point back.
  kwComputeElementBounds(KW_VERTEX_USAGE_POSITION, 0, d, low, high);
  // The target lock holds the pack words, so its values are read with 8 fraction bits and may be
  // off by at most one step of 1/256.
  EXPECT_NEAR(high.x, 100.0f, 1.0f / 256);
  // The hint raises the integer bits of a small position.
  kwVertexFormat* hinted = format({{KW_VERTEX_TYPE_SHORT3, KW_VERTEX_USAGE_POSITION, 0, 0, 2, 0, 0, 9}});
  kwVertexLock h(&out[0][0], hinted, &count, 1, KW_GFX_DRAW_POINTS, pack, kwVertexLock::kLockWrite);
  // The fraction bits can be worked out without converting. The hint of 9 beats the 7 integer bits
  // that 100 needs, so 16 - 1 - 9 = 6.
  kwComputeFractionBits(hinted->getElements(), h, s);
  EXPECT_EQ(pack[0], 6u);
}

TEST_F(VertexFormatTest, WeightsAreRenormalisedToTheirMaximum) {
  kwVertexFormat* from = format({{KW_VERTEX_TYPE_FLOAT4, KW_VERTEX_USAGE_BLENDWEIGHTS, 0, 0, 0, 0, 4}});
  // The target has four lanes but a count of 3, so the fourth source weight is dropped, even where
  // it is 0.9 as in the second vertex.
  kwVertexFormat* to = format({{KW_VERTEX_TYPE_UBYTE4N, KW_VERTEX_USAGE_BLENDWEIGHTS, 0, 0, 0, 0, 3}});
  const float weights[2][4] = {{0.5f, 0.3f, 0.2f, 0.0f}, {0.1f, 0.1f, 0.1f, 0.9f}};
  uint8_t out[2][4];
  // A non-zero fill shows that the unused fourth lane is really written as 0 and not just left
  // alone.
  std::memset(out, 0xAA, sizeof out);
  unsigned count = 2;
  kwVertexLock s(const_cast<float*>(&weights[0][0]), from, &count, 1, KW_GFX_DRAW_POINTS, nullptr, kwVertexLock::kLockRead);
  kwVertexLock d(&out[0][0], to, &count, 1, KW_GFX_DRAW_POINTS, nullptr, kwVertexLock::kLockWrite);
  kwConvertVertexData(d, s);
  // 128 + 77 + 51 = 256: the largest takes the difference to 255.
  EXPECT_EQ(out[0][0], 127);
  // Each weight is first rounded by itself: 0.5 x 255 = 127.5 goes to 128, and 0.3 x 255 = 76.5 to
  // 77. The correction then touches only the largest, so these two keep their rounded values.
  EXPECT_EQ(out[0][1], 77);
  EXPECT_EQ(out[0][2], 51);
  EXPECT_EQ(out[0][3], 0);  // lanes beyond the count are zero
  // 26 + 26 + 26: the first largest takes 255 - 78.
  EXPECT_EQ(out[1][0], 203);
  // The missing 177 goes to one lane, 26 + 177 = 203, and the other lanes stay at 26, for a sum of
  // 255.
  EXPECT_EQ(out[1][1], 26);
  EXPECT_EQ(out[1][3], 0);
}

TEST_F(VertexFormatTest, ConversionMatchesUsagesAndSkipsTheRest) {
  kwVertexFormat* from = format({{KW_VERTEX_TYPE_FLOAT3, KW_VERTEX_USAGE_POSITION},
                                 {KW_VERTEX_TYPE_UBYTE4N_COLOR, KW_VERTEX_USAGE_COLOR},
                                 {KW_VERTEX_TYPE_SHORT2, KW_VERTEX_USAGE_TEXCOORD}});
  // The target lists its elements in another order, which shows that they are paired by usage and
  // not by position. In floats, the coordinate starts at 0, the colour at 2, the normal at 6 and
  // the position at 9.
  kwVertexFormat* to = format({{KW_VERTEX_TYPE_FLOAT2, KW_VERTEX_USAGE_TEXCOORD},
                               {KW_VERTEX_TYPE_FLOAT4, KW_VERTEX_USAGE_COLOR},
                               {KW_VERTEX_TYPE_FLOAT3, KW_VERTEX_USAGE_NORMAL},
                               {KW_VERTEX_TYPE_FLOAT3, KW_VERTEX_USAGE_POSITION}});
  struct In {
    float p[3];
    uint8_t c[4];
    int16_t t[2];
  } in[1] = {{{1, 2, 3}, {255, 0, 51, 255}, {-4, 7}}};
  // The struct must match the source format's stride of 12 + 4 + 4 bytes without padding, or the
  // lock would read the wrong fields.
  static_assert(sizeof(In) == 20);
  float out[12];
  std::memset(out, 0x7F, sizeof out);
  unsigned count = 1;
  kwVertexLock s(in, from, &count, 1, KW_GFX_DRAW_POINTS, nullptr, kwVertexLock::kLockRead);
  kwVertexLock d(out, to, &count, 1, KW_GFX_DRAW_POINTS, nullptr, kwVertexLock::kLockWrite);
  kwConvertVertexData(d, s);
  // Plain shorts convert to their integer value, -4 and 7, while the colour bytes are divided by
  // 255, so 51 becomes 0.2.
  EXPECT_EQ(out[0], -4.0f);
  EXPECT_EQ(out[1], 7.0f);
  EXPECT_EQ(out[2], 1.0f);
  EXPECT_EQ(out[4], 0.2f);
  EXPECT_EQ(out[5], 1.0f);
  uint32_t untouched;
  // The raw bits are compared, so the check shows that not one byte of the normal was written.
  std::memcpy(&untouched, &out[6], 4);
  EXPECT_EQ(untouched, 0x7F7F7F7Fu);  // no normal in the source
  EXPECT_EQ(out[9], 1.0f);
  EXPECT_EQ(out[11], 3.0f);
}


// The conversion works a run of vertices at a time; every vertex comes out
// as the per-vertex rule gives it (unpack, x scale + bias, pack), across
// run boundaries and for a negative zero (x 1 + 0 is +0).
TEST_F(VertexFormatTest, RunsOfVerticesGiveWhatEachVertexWouldGive) {
  kwVertexFormat* from = format({{KW_VERTEX_TYPE_FLOAT3, KW_VERTEX_USAGE_POSITION},
                                 {KW_VERTEX_TYPE_UBYTE4N_COLOR, KW_VERTEX_USAGE_COLOR},
                                 {KW_VERTEX_TYPE_SHORT2N, KW_VERTEX_USAGE_TEXCOORD},
                                 {KW_VERTEX_TYPE_HALF2, KW_VERTEX_USAGE_TEXCOORD, 1}});
  kwVertexFormat* to = format({{KW_VERTEX_TYPE_HALF4, KW_VERTEX_USAGE_POSITION},
                               {KW_VERTEX_TYPE_FLOAT4, KW_VERTEX_USAGE_COLOR},
                               {KW_VERTEX_TYPE_FLOAT2, KW_VERTEX_USAGE_TEXCOORD},
                               {KW_VERTEX_TYPE_FLOAT2, KW_VERTEX_USAGE_TEXCOORD, 1}});
  constexpr unsigned kCount = 200;
  std::vector<uint8_t> in(kCount * from->_vertexSize);
  // A multiplicative sequence gives scattered bytes that are the same on each run, so a failure
  // can be repeated.
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
  const float negativeZero = -0.0f;
  // Vertex 3 gets a negative zero as its x, for the check at the end of the test.
  std::memcpy(in.data() + 3 * from->_vertexSize, &negativeZero, 4);
  std::vector<uint8_t> out(kCount * to->_vertexSize, 0xAB);
  unsigned count = kCount;
  kwVertexLock s(in.data(), from, &count, 1, KW_GFX_DRAW_POINTS, nullptr, kwVertexLock::kLockRead);
  kwVertexLock d(out.data(), to, &count, 1, KW_GFX_DRAW_POINTS, nullptr, kwVertexLock::kLockWrite);
  kwConvertVertexData(d, s);
  for (int e = 0; e < to->getElementCount(); ++e) {
    const kwVertexElement& te = to->getElements()[e];
    // The look-up is used without a null check, so each target element must have its usage and
    // index in the source list.
    const kwVertexElement& fe = *from->findElement(te._usage, te._usageIndex);
    for (unsigned v = 0; v < kCount; ++v) {
      kwVec4f value;
      kwGetVertexUnpackFunction(fe._type)(value, in.data() + v * from->_vertexSize + fe._offset);
      // The neutral scale and bias are written out on purpose: adding +0 turns -0 into +0, and
      // without this step the expected bytes would differ.
      value = kwVec4f(value.x * 1.0f + 0.0f, value.y * 1.0f + 0.0f, value.z * 1.0f + 0.0f, value.w * 1.0f + 0.0f);
      // Room for the largest target type here, FLOAT4 with 16 bytes.
      uint8_t expected[16];
      kwGetVertexPackFunction(te._type)(value, expected);
      // Bytes are compared and not floats, because scattered bits can form a NaN, which is not
      // equal to itself.
      ASSERT_EQ(std::memcmp(out.data() + v * to->_vertexSize + te._offset, expected, kwGetVertexTypeSize(te._type)), 0)
          << "element " << e << " vertex " << v;
    }
  }
  uint16_t half;
  std::memcpy(&half, out.data() + 3 * to->_vertexSize, 2);
  // A half-float negative zero would read 0x8000.
  EXPECT_EQ(half, 0x0000);  // -0 x 1 + 0 = +0
}

}  // namespace
}  // namespace Gfx
