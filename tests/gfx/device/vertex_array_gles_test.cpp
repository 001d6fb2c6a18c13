/*
 * Writes a known byte pattern through the vertex and index array locks and compares it with what
 * the driver's buffer objects hold. The fixture opens a 16 x 16 device on a layer and supplies a
 * 16-byte vertex format; contents() does the reading back. The first test follows loaded geometry,
 * from a buffer converted to the running platform's format into an array. The second follows
 * transient geometry, first through a mapping and then, with the device marked threaded, through
 * staging that reaches the buffer object at advanceFrame().
 */
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/eagl/eagl.h"
#include "tests/gfx/device/vertex_test_helpers.h"
#include "tests/gfx/gfx_fixture.h"
#include "tests/gfx/device/gles_environment.h"

// Vertex and index arrays on the real OpenGL ES of headless Mesa: what
// reaches the buffer objects, read back through a read mapping.

namespace Gfx {
namespace {

class VertexArrayGlesTest : public GfxTest {
 protected:
  // The order matters: the classes are registered before the device is created, and the layer has
  // its bounds and is attached before open() runs. A failed assertion here makes GoogleTest skip
  // the test body, so the tests can use the device unchecked.
  void SetUp() override {
    ASSERT_TRUE(kGlesEnvironment);
    GfxTest::SetUp();
    kwRegisterStartupGraphicsClasses();
    device = static_cast<kwVisualContext*>(kwPlatformVisualContext::getClassMetaSafe()->createInstance(nullptr));
    ASSERT_NE(device, nullptr);
    layer.setBounds(16, 16);
    layer.setCapturesFrames(false);
    device->setNativeWindowHandle(&layer);
    kwVideoFormat format;
    format._width = 16;
    format._height = 16;
    format._colorFormat = "r8g8b8a8";
    format._depthFormat = "d24s8";
    ASSERT_EQ(device->open(&format), Keel::kSuccess);
    ASSERT_EQ(kwGl->glGetError(), GLenum{GL_NO_ERROR});
    // 12 bytes of position and 4 of colour give the 16 bytes a vertex that vertexBytes() assumes.
    positions = Vx::makeFormat({{KW_VERTEX_TYPE_FLOAT3, KW_VERTEX_USAGE_POSITION},
                                {KW_VERTEX_TYPE_UBYTE4N_COLOR, KW_VERTEX_USAGE_COLOR}});
  }
  void TearDown() override {
    Core::kwObjectRelease(positions);
    Core::kwObjectRelease(device);
    GfxTest::TearDown();
  }
  // The bytes of a buffer object.
  static std::vector<uint8_t> contents(GLenum target, GLuint buffer, size_t offset, size_t size) {
    kwGl->glBindBuffer(target, buffer);
    std::vector<uint8_t> out(size);
    const void* mapped = kwGl->glMapBufferRange(target, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(size),
                                                Es3::MAP_READ_BIT);
    // An empty result makes the caller's comparison fail, where a copy from a null mapping would
    // crash.
    if (mapped == nullptr) return {};
    std::memcpy(out.data(), mapped, size);
    kwGl->glUnmapBufferOES(target);
    return out;
  }
  static std::vector<uint8_t> vertexBytes(int n) {
    std::vector<uint8_t> bytes(static_cast<size_t>(16 * n));
    // The longest pattern used is 64 bytes, ending in 3 * 63 + 1 = 190, so no value wraps and each
    // byte in it is distinct; a shifted copy would be noticed.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(3 * i + 1);
    return bytes;
  }

  Eagl::EAGLLayer layer;
  kwVisualContext* device = nullptr;
  kwVertexFormat* positions = nullptr;
};

TEST_F(VertexArrayGlesTest, LoadedGeometryReachesItsBufferObjects) {
  auto* buffer = static_cast<kwVertexBuffer*>(kwVertexBuffer::getClassMetaSafe()->createInstance(nullptr));
  ASSERT_EQ(buffer->allocateData(buffer->configure(4, positions, KW_GFX_DRAW_TRIANGLE_STRIP)), 0);
  const std::vector<uint8_t> bytes = vertexBytes(4);
  kwVertexLock lock;
  ASSERT_EQ(buffer->lock(lock, kwVertexLock::kLockWrite), 0);
  std::memcpy(lock._streams[0], bytes.data(), bytes.size());
  buffer->unlock(lock);
  // Converted before the array is made, so that createVertexArray() below is given a format that
  // already belongs to the running platform.
  ASSERT_EQ(buffer->setPlatformFormat(Vx::quern()), 0);
  kwVertexArray* array = device->createVertexArray(buffer->getStripCounts(), 1, buffer->_format,
                                                   KW_GFX_DRAW_TRIANGLE_STRIP, false);
  ASSERT_NE(array, nullptr);
  EXPECT_NE(array->_arrayObject, 0u);
  ASSERT_EQ(array->loadFromBuffer(buffer), 0);
  EXPECT_EQ(contents(GL_ARRAY_BUFFER, array->_bufferObject->_glVertexBufferObject, 0, bytes.size()), bytes);

  kwVertexFormat* vertices = buffer->_format;
  auto* indices = static_cast<kwIndexBuffer*>(kwIndexBuffer::getClassMetaSafe()->createInstance(nullptr));
  unsigned counts[2] = {3, 2};
  ASSERT_FALSE(indices->allocateData(
      indices->configure(counts, 2, kwIndexFormat::findByName("i32"), KW_GFX_DRAW_TRIANGLE_STRIP, vertices)));
  kwIndexArrayLock ilock;
  ASSERT_EQ(indices->lock(ilock, 1), 0);
  // Written as 32-bit values; the array stores 16-bit ones, so the five indices are read back as
  // 10 bytes.
  const uint32_t values[5] = {3, 2, 1, 0, 3};
  std::memcpy(ilock._start, values, sizeof values);
  indices->unlock(ilock);
  kwIndexArray2* ia = device->createIndexArray(counts, 2, indices->_format, KW_GFX_DRAW_TRIANGLE_STRIP, vertices);
  ASSERT_NE(ia, nullptr);
  ASSERT_EQ(ia->loadFromBuffer(indices), 0);
  const std::vector<uint8_t> got = contents(GL_ELEMENT_ARRAY_BUFFER, ia->_bufferObject, 0, 10);
  // Stops here if the mapping failed, since the copy below reads 10 bytes from got.
  ASSERT_EQ(got.size(), 10u);
  uint16_t narrowed[5];
  std::memcpy(narrowed, got.data(), 10);
  EXPECT_EQ(narrowed[0], 3);
  EXPECT_EQ(narrowed[4], 3);
  EXPECT_EQ(kwGl->glGetError(), GLenum{GL_NO_ERROR});
  device->releaseIndexArray(ia);
  device->releaseVertexArray(array);
  EXPECT_EQ(kwGl->glGetError(), GLenum{GL_NO_ERROR});
  indices->release();
  buffer->release();
}

TEST_F(VertexArrayGlesTest, TransientGeometryIsMappedOrStagedAndCommitted) {
  // On the device thread: a pooled buffer object, written through a mapping.
  kwVertexArray* mapped = device->createVertexArray(2, positions, KW_GFX_DRAW_LINES, true);
  ASSERT_NE(mapped, nullptr);
  ASSERT_NE(mapped->_bufferObject, device->_glDynamicVbo);
  const std::vector<uint8_t> bytes = vertexBytes(2);
  kwVertexLock lock;
  ASSERT_EQ(mapped->lock(lock, kwVertexLock::kLockWrite), 0);
  std::memcpy(lock._streams[0], bytes.data(), bytes.size());
  mapped->unlock(lock);
  EXPECT_EQ(contents(GL_ARRAY_BUFFER, mapped->_bufferObject->_glVertexBufferObject, 0, bytes.size()), bytes);

  // Threaded: staged in the dynamic block, copied into the shared buffer
  // object when the frame advances.
  device->_isThreaded = true;
  // This one-vertex array takes the first 16 bytes, so that staged starts at offset 16 and a lost
  // offset cannot pass.
  kwVertexArray* first = device->createVertexArray(1, positions, KW_GFX_DRAW_POINTS, true);
  kwVertexArray* staged = device->createVertexArray(2, positions, KW_GFX_DRAW_LINES, true);
  ASSERT_NE(staged, nullptr);
  ASSERT_EQ(staged->_bufferObject, device->_glDynamicVbo);
  ASSERT_EQ(staged->lock(lock, kwVertexLock::kLockWrite), 0);
  std::memcpy(lock._streams[0], bytes.data(), bytes.size());
  staged->unlock(lock);
  // Copied out because the last check needs it two frame advances later, when the array may have
  // gone back to its pool.
  const uint32_t offset = staged->_bufferOffset;
  EXPECT_EQ(offset, 16u);
  device->advanceFrame();
  // Read after the advance, which is what switches _glDynamicVbo to the name this frame draws
  // from.
  const uint32_t drawn = device->_glDynamicVbo->_glVertexBufferObject;
  EXPECT_EQ(contents(GL_ARRAY_BUFFER, drawn, offset, bytes.size()), bytes);

  // The next frame's block goes to another buffer object: the one the frame
  // before draws from keeps its bytes.
  std::vector<uint8_t> next = bytes;
  // XOR with a nonzero value changes every byte, so the two frames' contents cannot be mistaken
  // for each other.
  for (uint8_t& b : next) b = static_cast<uint8_t>(b ^ 0x5Au);
  kwVertexArray* again = device->createVertexArray(2, positions, KW_GFX_DRAW_LINES, true);
  ASSERT_NE(again, nullptr);
  ASSERT_EQ(again->lock(lock, kwVertexLock::kLockWrite), 0);
  std::memcpy(lock._streams[0], next.data(), next.size());
  again->unlock(lock);
  const uint32_t nextOffset = again->_bufferOffset;
  device->advanceFrame();
  ASSERT_NE(device->_glDynamicVbo->_glVertexBufferObject, drawn);
  EXPECT_EQ(contents(GL_ARRAY_BUFFER, device->_glDynamicVbo->_glVertexBufferObject, nextOffset, next.size()), next);
  EXPECT_EQ(contents(GL_ARRAY_BUFFER, drawn, offset, bytes.size()), bytes);
  EXPECT_EQ(kwGl->glGetError(), GLenum{GL_NO_ERROR});
  (void)first;
}

}  // namespace
}  // namespace Gfx
