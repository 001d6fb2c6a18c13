/*
 * Checks how geometry attributes share device arrays, draw, expand indices, change buffers and
 * bake transforms, then how matrix, morph and blend attributes reach the device, and last what a
 * loaded object file may put into attributes and vertex formats. The geometry tests build buffers
 * with the Geo helpers, wrap them in an attribute, run setup, apply or reset, and compare buffer
 * contents, reference counts or recorded GL calls. The device and the call recorder come from the
 * base fixture.
 */
#include <cmath>

#include "render/attrs/geometry_attr.h"
#include "render/attrs/matrix_attrs.h"
#include "tests/render/attrs/attr_fixture.h"
#include "tests/render/attrs/geometry_helpers.h"

// Geometry and matrix attributes on the recording fake of OpenGL ES.

namespace Attrs {
namespace {

using Core::kError;
using Core::kwReportCapture;

// Keeps a list of objects to release, so a test that stops at a failed ASSERT still gives back
// what it made. What goes through keep must not be released by the test as well.
class GeometryAttrTest : public AttrTest {
 protected:
  void TearDown() override {
    // Kept attributes may still hold arrays made on the device, so they go before the base fixture
    // is torn down.
    for (Core::kwObject* o : owned) o->release();
    AttrTest::TearDown();
  }
  template <class T>
  T* keep(T* object) {
    owned.push_back(object);
    return object;
  }
  kwGeometryAttr* geometry(Gfx::kwVertexBuffer* vertices, Gfx::kwIndexBuffer* indices = nullptr) {
    kwGeometryAttr* attr = keep(make<kwGeometryAttr>());
    // The vertex buffer is set while there is no index buffer. In the other order a format change
    // could rebuild the indices, and the attribute would hold another index buffer than the one
    // passed in.
    attr->setVertexBuffer(vertices);
    if (indices != nullptr) attr->setIndexBuffer(indices);
    return attr;
  }
  // The draw calls' (mode, count) pairs.
  std::vector<std::vector<double>> draws() {
    std::vector<std::vector<double>> out;
    for (const Gfx::kwGlCall& call : gl.calls) {
      // glDrawArrays takes mode, first, count and glDrawElements takes mode, count, type, offset,
      // so the count is argument 2 in one and argument 1 in the other.
      if (std::string(call.name) == "glDrawArrays") out.push_back({call.args[0], call.args[2]});
      if (std::string(call.name) == "glDrawElements") out.push_back({call.args[0], call.args[1]});
    }
    return out;
  }
  std::vector<Core::kwObject*> owned;
};

// The corners of a unit square in the plane z = 0, in order around it. The indices 0, 1, 2, 0, 2,
// 3 split it into two triangles along the diagonal from corner 0 to corner 2.
const std::vector<float> kQuad = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};

TEST_F(GeometryAttrTest, AttributesOnOneBufferShareOneDeviceArray) {
  Gfx::kwVertexBuffer* buffer = keep(Geo::vertices(kQuad));
  kwGeometryAttr* a = geometry(buffer);
  kwGeometryAttr* b = geometry(buffer);
  a->setup(device);
  // The second setup finds the array on the buffer and only raises the count to 2, so the data is
  // uploaded once.
  b->setup(device);
  ASSERT_NE(a->_vertexArray, nullptr);
  EXPECT_EQ(a->_vertexArray, b->_vertexArray);
  EXPECT_EQ(buffer->_vertexArray, a->_vertexArray);
  EXPECT_EQ(buffer->_vertexArrayRefCount, 2);
  EXPECT_EQ(gl.count("glBufferData"), 1) << "one device array";
  a->reset();
  EXPECT_EQ(a->_vertexArray, nullptr);
  EXPECT_EQ(buffer->_vertexArray, b->_vertexArray) << "kept for the other";
  EXPECT_EQ(buffer->_vertexArrayRefCount, 1);
  // The last user gives the count back, and only then does the buffer lose its array.
  b->reset();
  EXPECT_EQ(buffer->_vertexArray, nullptr);
}

TEST_F(GeometryAttrTest, PrimitiveCounts) {
  // Six vertices without indices make 6 / 3 = 2 triangles.
  Gfx::kwVertexBuffer* buffer = keep(Geo::vertices({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 2, 1, 0, 2, 0, 0}));
  kwGeometryAttr* attr = geometry(buffer);
  EXPECT_EQ(attr->getPrimitiveCount(), 2) << "a fresh attribute draws everything";
  attr->apply(device);
  EXPECT_EQ(draws(), (std::vector<std::vector<double>>{{GL_TRIANGLES, 6}}));
  struct Case {
    int set;
    int stored;
    int count;
  };
  // Zero and negative values are all stored as -1, which reads back as 0 and draws nothing. That
  // differs from the untouched attribute above, which draws all it has. A count of 1 is kept as it
  // is.
  for (const Case& c : {Case{0, -1, 0}, Case{-1, -1, 0}, Case{-5, -1, 0}, Case{1, 1, 1}}) {
    attr->setPrimitiveCount(c.set);
    EXPECT_EQ(attr->_primitiveCount, c.stored) << c.set;
    EXPECT_EQ(attr->getPrimitiveCount(), c.count) << c.set;
    // Forgets the earlier draws, so that the size checked below counts this apply alone.
    gl.clear();
    attr->apply(device);
    EXPECT_EQ(draws().size(), c.count > 0 ? 1u : 0u) << c.set;
  }
}

TEST_F(GeometryAttrTest, ExpandIndicesMakesOneVertexPerIndex) {
  Gfx::kwVertexBuffer* buffer = keep(Geo::vertices(kQuad));
  kwGeometryAttr* attr = geometry(buffer, keep(Geo::indices({0, 1, 2, 0, 2, 3}, buffer->_format)));
  EXPECT_EQ(attr->getPrimitiveCount(), 2);
  // On success, shown by 0, the attribute swaps in a new vertex buffer and drops its index buffer.
  // The primitive count stays 2, taken from six indices before and from six vertices after.
  ASSERT_EQ(attr->expandIndices(), 0);
  EXPECT_EQ(attr->_indexBuffer, nullptr);
  ASSERT_NE(attr->_vertexBuffer, nullptr);
  EXPECT_EQ(attr->_vertexBuffer->_vertexCount, 6u);
  EXPECT_EQ(attr->getPrimitiveCount(), 2);
  // The quad's corners in index order: corners 0 and 2 lie on the diagonal and appear twice, which
  // turns four vertices into six.
  const std::vector<float> expected = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0};
  EXPECT_EQ(Geo::read(attr->_vertexBuffer, Gfx::KW_VERTEX_USAGE_POSITION), expected);
}

TEST_F(GeometryAttrTest, AnIndexPastTheVerticesIsRefusedEverywhere) {
  Gfx::kwVertexBuffer* buffer = keep(Geo::vertices(kQuad));
  // Four vertices allow the indices 0 to 3, so 4 is the first one past the end.
  Gfx::kwIndexBuffer* bad = keep(Geo::indices({0, 1, 4}, buffer->_format));
  kwGeometryAttr* attr = geometry(buffer, bad);
  kwReportCapture capture;
  // The refusal, shown by 1, has to come before anything is replaced, as both old buffers must
  // still be in place.
  EXPECT_EQ(attr->expandIndices(), 1);
  EXPECT_EQ(attr->_indexBuffer, bad) << "geometry unchanged";
  EXPECT_EQ(attr->_vertexBuffer, buffer);
  gl.clear();
  attr->apply(device);
  EXPECT_TRUE(draws().empty()) << "not drawn";
  // No device array is made for geometry that is refused, so nothing is left behind to reset.
  EXPECT_EQ(attr->_vertexArray, nullptr);
  // A new vertex format rebuilds the index buffer: refused, kept.
  Gfx::kwVertexBuffer* other = keep(Geo::vertices({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}, {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}));
  // The normals make this a different format, and the indices would have to be laid out anew for
  // it. As index 4 is refused again, the attribute keeps both old buffers rather than a new vertex
  // buffer with indices of the old layout.
  attr->setVertexBuffer(other);
  EXPECT_EQ(attr->_vertexBuffer, buffer);
  EXPECT_EQ(attr->_indexBuffer, bad);
  // One error for each of the three refusals: expanding, drawing and changing the vertex buffer.
  EXPECT_EQ(capture.count(kError), 3);
}

TEST_F(GeometryAttrTest, SetVertexBufferRebuildsIndicesOnlyForANewFormat) {
  Gfx::kwVertexBuffer* buffer = keep(Geo::vertices(kQuad));
  Gfx::kwIndexBuffer* indices = keep(Geo::indices({0, 1, 2, 0, 2, 3}, buffer->_format));
  kwGeometryAttr* attr = geometry(buffer, indices);
  attr->setup(device);
  ASSERT_NE(attr->_vertexArray, nullptr);
  Gfx::kwVertexBuffer* same = keep(Geo::vertices(kQuad));
  // Replaces the format by hand. The buffer gives up its reference to the old format and takes one
  // to the new, so the counts still balance when the buffer is released.
  same->_format->release();
  same->_format = indices->_vertexFormat;  // the format the indices were laid out for
  same->_format->addRefInternal();
  attr->setVertexBuffer(same);
  EXPECT_EQ(attr->_indexBuffer, indices) << "same format: kept";
  // The device array held the former buffer's data, so it goes even though the indices can stay.
  EXPECT_EQ(attr->_vertexArray, nullptr) << "still reset";
  Gfx::kwVertexBuffer* normals = keep(Geo::vertices(kQuad, {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}));
  attr->setVertexBuffer(normals);
  // The rebuilt indices are a new object laid out for the new format. Expanding them below shows
  // that the six values came through the rebuild in their old order.
  ASSERT_NE(attr->_indexBuffer, indices);
  EXPECT_EQ(attr->_indexBuffer->_vertexFormat, normals->_format);
  EXPECT_EQ(attr->_indexBuffer->_indexCount, 6u);
  EXPECT_EQ(attr->expandIndices(), 0);
  EXPECT_EQ(Geo::read(attr->_vertexBuffer, Gfx::KW_VERTEX_USAGE_POSITION),
            (std::vector<float>{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0}));
}

TEST_F(GeometryAttrTest, TransformVerticesKeepsNormalsUnitAndPerpendicular) {
  // A triangle in the plane x + y + z = 1 with its normal.
  const float n = 1.0f / std::sqrt(3.0f);
  Gfx::kwVertexBuffer* buffer = keep(Geo::vertices({1, 0, 0, 0, 1, 0, 0, 0, 1}, {n, n, n, n, n, n, n, n, n}));
  kwGeometryAttr* attr = geometry(buffer);
  Math::kwMatrix44f scale;
  scale.makeScale(Math::kwVec3f(2.0f, 1.0f, 0.5f));
  Math::kwMatrix44f shift;
  shift.makeTranslation(Math::kwVec3f(0.0f, 3.0f, 0.0f));
  Math::kwMatrix44f matrix;
  // The y scale is 1, so the shift of 3 is the same whichever matrix acts first. The first corner
  // (1, 0, 0) goes to (2, 3, 0) and the third, (0, 0, 1), to (0, 3, 0.5).
  matrix.multiply(scale, shift);
  attr->transformVertices(matrix);
  const std::vector<float> p = Geo::read(buffer, Gfx::KW_VERTEX_USAGE_POSITION);
  const std::vector<float> normal = Geo::read(buffer, Gfx::KW_VERTEX_USAGE_NORMAL);
  ASSERT_EQ(p.size(), 9u);
  EXPECT_EQ((std::vector<float>(p.begin(), p.begin() + 3)), (std::vector<float>{2, 3, 0}));
  EXPECT_EQ((std::vector<float>(p.begin() + 3, p.begin() + 6)), (std::vector<float>{0, 4, 0}));
  EXPECT_EQ((std::vector<float>(p.begin() + 6, p.end())), (std::vector<float>{0, 3, 0.5f}));
  for (int v = 0; v < 3; ++v) {
    // Scaling a normal like a position would fail here: (2, 1, 0.5) against the edge (-2, 1, 0)
    // gives -3. Dividing by the scale instead gives the direction (0.5, 1, 2), whose products with
    // (-2, 1, 0) and (-2, 0, 0.5) are both 0. It must then be brought back to unit length.
    const float* nv = &normal[v * 3];
    EXPECT_NEAR(nv[0] * nv[0] + nv[1] * nv[1] + nv[2] * nv[2], 1.0f, 1e-5f);
    // Perpendicular to both edges of the transformed triangle.
    for (int edge : {1, 2}) {
      // Both edges start at vertex 0. Two edges are enough, since a vector perpendicular to both
      // is perpendicular to the whole triangle.
      const float d[3] = {p[edge * 3] - p[0], p[edge * 3 + 1] - p[1], p[edge * 3 + 2] - p[2]};
      EXPECT_NEAR(nv[0] * d[0] + nv[1] * d[1] + nv[2] * d[2], 0.0f, 1e-5f);
    }
  }
}

TEST_F(GeometryAttrTest, SkinnedGeometryIsNotBaked) {
  using namespace Gfx;
  // The blend indices element is all that marks this geometry as skinned; no bones or weights are
  // set. The helper makes only positions and normals, so the buffer is built by hand.
  kwVertexFormat* format = Vx::makeFormat({{KW_VERTEX_TYPE_FLOAT3, KW_VERTEX_USAGE_POSITION},
                                           {KW_VERTEX_TYPE_UBYTE4, KW_VERTEX_USAGE_BLENDINDICES, 0, 0, 0, 0, 1}});
  auto* buffer = keep(static_cast<kwVertexBuffer*>(kwVertexBuffer::getClassMetaSafe()->createInstance(nullptr)));
  ASSERT_EQ(buffer->allocateData(buffer->configure(3, format, KW_GFX_DRAW_TRIANGLES)), 0);
  format->release();
  {
    // Positions of their own (a new buffer's bytes are whatever its block held).
    kwVertexLock lock;
    ASSERT_EQ(buffer->lock(lock, kwVertexLock::kLockWrite), 0);
    const kwVertexFormat* f = buffer->_format;
    const kwVertexElement* e = f->findElement(KW_VERTEX_USAGE_POSITION);
    ASSERT_NE(e, nullptr);
    for (unsigned v = 0; v < 3; ++v) {
      const float xyz[3] = {static_cast<float>(v), 1.0f, 2.0f};
      // Only positions are written and compared; the blend indices keep whatever bytes they had.
      std::memcpy(f->getElementPointer(e, v, lock._streams[e->_stream]), xyz, sizeof xyz);
    }
    buffer->unlock(lock);
  }
  const std::vector<float> before = Geo::read(buffer, KW_VERTEX_USAGE_POSITION);
  ASSERT_EQ(before, (std::vector<float>{0, 1, 2, 1, 1, 2, 2, 1, 2}));
  kwGeometryAttr* attr = geometry(buffer);
  Math::kwMatrix44f shift;
  shift.makeTranslation(Math::kwVec3f(5.0f, 0.0f, 0.0f));
  attr->transformVertices(shift);
  // A baked shift would have moved the x values 0, 1, 2 to 5, 6, 7.
  EXPECT_EQ(Geo::read(buffer, KW_VERTEX_USAGE_POSITION), before);
}

TEST_F(GeometryAttrTest, ACopyForgetsTheDeviceArrays) {
  Gfx::kwVertexBuffer* buffer = keep(Geo::vertices(kQuad));
  kwGeometryAttr* attr = geometry(buffer);
  attr->setup(device);
  ASSERT_NE(attr->_vertexArray, nullptr);
  kwGeometryAttr* copy = keep(make<kwGeometryAttr>());
  copy->copyFrom(attr, 1);
  EXPECT_EQ(copy->_vertexArray, nullptr);
  EXPECT_EQ(copy->_indexArray, nullptr);
  // The copy shares the vertex buffer but has taken no reference to its device array. If it
  // carried the pointer along, its own reset would give back a reference that belongs to the
  // original.
  EXPECT_EQ(buffer->_vertexArrayRefCount, 1);
}

// ---- Matrix attributes ----

Math::kwMatrix44f translation(float x) {
  Math::kwMatrix44f m;
  // The offset lands in m[3][0], the one element that the tests below compare.
  m.makeTranslation(Math::kwVec3f(x, 0.0f, 0.0f));
  return m;
}

TEST_F(AttrTest, MatrixAttributesReachTheirKinds) {
  kwModelViewMatrixAttr* mv = make<kwModelViewMatrixAttr>();
  kwProjectionMatrixAttr* projection = make<kwProjectionMatrixAttr>();
  kwViewMatrixAttr* view = make<kwViewMatrixAttr>();
  // Three different offsets, so that a matrix landing in another kind's slot would show. The slots
  // are 1 for model-view, 0 for projection and 19 for view.
  mv->_m = translation(1.0f);
  projection->_m = translation(2.0f);
  view->_m = translation(3.0f);
  for (kwAttr* a : std::initializer_list<kwAttr*>{mv, projection, view}) a->apply(device);
  EXPECT_EQ(device->_matrices[1].m[3][0], 1.0f);
  EXPECT_EQ(device->_matrices[0].m[3][0], 2.0f);
  EXPECT_EQ(device->_matrices[19].m[3][0], 3.0f);
  // Wipes the offset first, so the 1 found afterwards can only have been read back from the
  // device's matrix.
  mv->_m.makeIdentity();
  mv->synchronizeDefault(device);
  EXPECT_EQ(mv->_m.m[3][0], 1.0f);
  struct Handles {
    kwAttr* attr;
    int first;
    int end;
  };
  // The end is one past the last handle, so each of these attributes has exactly one: 1, 2 and 3.
  for (const Handles& h : {Handles{mv, 1, 2}, Handles{projection, 2, 3}, Handles{view, 3, 4}}) {
    int first = 0;
    int end = 0;
    EXPECT_TRUE(h.attr->getStaticHandleParameters(&first, &end));
    EXPECT_EQ(first, h.first);
    EXPECT_EQ(end, h.end);
  }
  // These tests use the base fixture, which has no keep, so they release what they make
  // themselves.
  for (kwAttr* a : std::initializer_list<kwAttr*>{mv, projection, view}) a->release();
}

TEST_F(AttrTest, TextureMatricesOfUnitsSixteenAndUpAreIgnored) {
  kwTextureMatrixAttr* attr = make<kwTextureMatrixAttr>();
  // No unit has been given yet, but apply goes by the cached unit, which starts at 0.
  EXPECT_EQ(attr->_unitID, -1);
  EXPECT_EQ(attr->_cachedUnitID, 0);
  attr->_m = translation(4.0f);
  attr->apply(device);
  EXPECT_EQ(device->_matrices[2].m[3][0], 4.0f) << "unit 0 until given one";
  attr->_cachedUnitID = 15;
  attr->apply(device);
  // Unit u has slot 2 + u, so unit 15 is the last one and uses slot 17.
  EXPECT_EQ(device->_matrices[17].m[3][0], 4.0f);
  // By the same sum unit 16 would reach slot 18, and unit 17 would overwrite slot 19, the view
  // matrix. Unit 31 would land on slot 33. The unit therefore has to be checked before a slot is
  // worked out from it.
  for (int unit : {16, 17, 31}) {
    const Math::kwMatrix44f before[2] = {device->_matrices[18], device->_matrices[19]};
    attr->_cachedUnitID = static_cast<int16_t>(unit);
    attr->_m = translation(9.0f);
    attr->apply(device);
    EXPECT_EQ(device->_matrices[18].m[3][0], before[0].m[3][0]) << unit;
    EXPECT_EQ(device->_matrices[19].m[3][0], before[1].m[3][0]) << unit;
    attr->synchronizeDefault(device);
    // Reading follows the same limit as writing: the 9 stays because no slot was copied over it.
    EXPECT_EQ(attr->_m.m[3][0], 9.0f) << "nothing read for unit " << unit;
  }
  attr->release();
}

TEST_F(AttrTest, MorphWeightsAndBlendMatrices) {
  kwMorphTargetWeightAttr* morph = make<kwMorphTargetWeightAttr>();
  morph->_weights[0] = 0.5f;
  morph->_weightCount = 1;
  morph->apply(device);
  EXPECT_EQ(device->_morphTargetCount, 1);
  morph->_weightCount = 0;
  morph->apply(device);
  EXPECT_EQ(device->_morphTargetCount, 0) << "zero weights switch morphing off";
  // The count is an open field that can hold any number, so apply itself has to limit it to 32.
  morph->_weightCount = 1000;
  morph->apply(device);
  EXPECT_EQ(device->_morphTargetCount, 32) << "never more than the array";
  morph->release();

  kwBlendMatricesAttr* blend = make<kwBlendMatricesAttr>();
  const Math::kwMatrix44f bones[2] = {translation(1.0f), translation(2.0f)};
  ASSERT_EQ(blend->setMatrices(2, bones), 0);
  // The usable count is the smaller of the wanted number and the matrices held, here 2 of 5. Going
  // by the wanted number would read past the end of the cache.
  blend->_currentMatrixCount = 5;  // more than the cache holds: only two pass
  EXPECT_EQ(blend->getUsableCount(), 2u);
  blend->apply(device);
  blend->_currentMatrixCount = 0;
  // Nothing is compared after this call: with no matrices, apply just has to return.
  blend->apply(device);
  // The address must be a multiple of 16, the alignment that the matrix cache has to keep.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(blend->_matrixCache.getData()) % 16, 0u);
  blend->release();
}

}  // namespace
}  // namespace Attrs

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "core/io/file_context.h"
#include "core/io/objects/object_directory.h"
#include "gfx/device/vertex_format.h"

namespace Attrs {
namespace {

TEST_F(AttrTest, ReferencesToObjectsOfAnotherClassAreDroppedOnLoad) {
  // Both references name objects that exist in the file but have the wrong class: a list where a
  // vertex buffer belongs, and a geometry where a list belongs. Taking either pointer unchecked
  // would treat one class's memory as another's.
  static const char kFile[] =
      "<kwx>\n"
      "  <object refname=\"list\" type=\"kwAttrList\" count=\"0\"/>\n"
      "  <object refname=\"geometry\" type=\"kwGeometryAttr\" root=\"true\">\n"
      "    <var name=\"_vertexBuffer\" ref=\"this.list\"/>\n"
      "  </object>\n"
      "  <object refname=\"display\" type=\"kwDisplayListAttr\" root=\"true\">\n"
      "    <var name=\"_contents\" ref=\"this.geometry\"/>\n"
      "  </object>\n"
      "</kwx>\n";
  // Called for their effect, as the results are dropped: the loader has to know both classes by
  // the names used in the text.
  kwGeometryAttr::getClassMetaSafe();
  kwDisplayListAttr::getClassMetaSafe();
  Core::kwFileContext* files = Core::kwFileContext::getInstance();
  // The size leaves out the string's closing zero, which is not part of the file.
  ASSERT_EQ(files->addMemoryFile("ram:/mistyped.kwx", const_cast<char*>(kFile), sizeof(kFile) - 1, true), 0);
  auto* directory = static_cast<Core::kwObjectDirectory*>(Core::kwObjectDirectory::getClassMetaSafe()->createInstance(nullptr));
  Core::kwReportCapture capture;
  ASSERT_EQ(directory->load("ram:/mistyped.kwx", Core::kBlocking, nullptr), 0);
  auto* geometry = static_cast<kwGeometryAttr*>(directory->getObjectByType(kwGeometryAttr::getClassMetaSafe(), 0));
  auto* display = static_cast<kwDisplayListAttr*>(directory->getObjectByType(kwDisplayListAttr::getClassMetaSafe(), 0));
  ASSERT_NE(geometry, nullptr);
  ASSERT_NE(display, nullptr);
  EXPECT_EQ(geometry->_vertexBuffer, nullptr);
  // The contents list made with the attribute stays, empty.
  ASSERT_NE(display->_contents, nullptr);
  EXPECT_EQ(display->_contents->getCount(), 0);
  // At least one error for each of the two dropped references.
  EXPECT_GE(capture.count(Core::kError), 2);
  display->apply(device);  // nothing to apply, nothing read
  geometry->apply(device);
  // The attributes were got from the directory, so it is released only after their last use.
  Core::kwObjectRelease(directory);
  files->removeMemoryFile("ram:/mistyped.kwx");
}

// The fuzz reproducer: a vertex format whose stored attribute records sit
// in 8-byte aligned storage (after those of another format, 8 bytes long,
// they were 8 bytes off a 16-byte boundary: UndefinedBehaviorSanitizer
// stopped the fuzz target in the unpack matrices' update) and hold a type
// OpenGL does not know, a count of 9 and matrices of sevens. The loaded
// format makes records of its own, 16-byte aligned, from its element list;
// the geometry draws with them.
TEST_F(AttrTest, ALoadedVertexFormatMakesItsOwnAlignedAttributeRecords) {
  std::ifstream in(KW_TEST_SOURCE_DIR "/../../../fuzz/corpus/attr_fuzz/platform_data_not_aligned.kwx",
                   std::ios::binary);
  ASSERT_TRUE(in.good());
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  kwGeometryAttr::getClassMetaSafe();
  kwDisplayListAttr::getClassMetaSafe();
  Core::kwFileContext* files = Core::kwFileContext::getInstance();
  ASSERT_EQ(files->addMemoryFile("ram:/not_aligned.kwx", text.data(), static_cast<uint32_t>(text.size()), false), 0);
  auto* directory = static_cast<Core::kwObjectDirectory*>(Core::kwObjectDirectory::getClassMetaSafe()->createInstance(nullptr));
  ASSERT_EQ(directory->load("ram:/not_aligned.kwx", Core::kBlocking, nullptr), 0);
  auto* format = static_cast<Gfx::kwVertexFormat*>(directory->getObjectByName("kwVertexFormat"));
  ASSERT_NE(format, nullptr);
  ASSERT_EQ(format->getElementCount(), 3);
  // The table has one record more than there are elements; the checks below read the first three.
  ASSERT_EQ(format->_platformData.getSize(), 4 * sizeof(Gfx::kwVertexAttributeRecord));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(format->_platformData.getData()) % 16, 0u);
  // The pointer is used again after the draw, so drawing must update these records in place.
  const Gfx::kwVertexAttributeRecord* records = format->getAttributeRecords();
  const uint32_t types[3] = {0x1406, 0x1401, 0x1402};  // float, unsigned byte, short
  const uint32_t counts[3] = {3, 4, 2};
  const Math::kwMatrix44f identity(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(records[i]._glType, types[i]) << "element " << i;
    EXPECT_EQ(records[i]._count, counts[i]) << "element " << i;
    // A comparison of bytes, stricter than one of values: a negative zero would fail it. It has to
    // come before the draw, which changes the packed element's matrix.
    EXPECT_EQ(std::memcmp(&records[i]._unpack, &identity, sizeof identity), 0) << "element " << i;
  }
  // Drawn, the packed element's matrix comes from the buffer's pack data.
  auto* geometry = static_cast<kwGeometryAttr*>(directory->getObjectByType(kwGeometryAttr::getClassMetaSafe(), 0));
  ASSERT_NE(geometry, nullptr);
  geometry->setup(device);
  geometry->apply(device);
  // A 7 here would be the matrix stored in the file. Equal x and y factors show one scale applied
  // to both packed shorts.
  EXPECT_NE(records[2]._unpack.m[0][0], 7.0f);
  EXPECT_EQ(records[2]._unpack.m[0][0], records[2]._unpack.m[1][1]);
  Core::kwObjectRelease(directory);
  files->removeMemoryFile("ram:/not_aligned.kwx");
}

}  // namespace
}  // namespace Attrs
