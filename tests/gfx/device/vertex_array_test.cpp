/*
 * Checks vertex and index array handling call by call, by comparing the OpenGL ES calls recorded
 * in gl and the device's own counters with numbers worked out from the vertex sizes. The fixture
 * supplies a 20-byte and a 4-byte vertex format, and helpers to resize the dynamic block and to
 * look up recorded arguments. Loaded arrays are followed from creation through loading to release;
 * transient ones from creation through lock and commit to the frame advance that frees them.
 * Clearing gl just before a step makes the counts after it belong to that step.
 */
#include <cstring>
#include <string>
#include <vector>

#include "core/object/registration/class_registration.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"
#include "gfx/device/vertex_array.h"
#include "tests/gfx/device/vertex_test_helpers.h"
#include "tests/gfx/gfx_fixture.h"

// Vertex and index arrays on the recording fake of OpenGL ES: buffer
// objects and vertex array objects, the per-frame dynamic area, the pool of
// dynamic buffer objects, threaded staging, locks and releases.

namespace Gfx {
namespace {

using Vx::El;

// A platform format of another platform than the running one.
class kwTestForeignVertexFormat : public kwVertexFormatPlatform {
  KW_CLASS(kwTestForeignVertexFormat, kwVertexFormatPlatform, KW_NO_FIELDS)
  kwTestForeignVertexFormat() = default;
  // A platform other than QUERN, which is what makes createVertexArray() refuse the format.
  int getPlatform() const override { return KW_GFX_PLATFORM_DX; }
  // Builds nothing and returns 0, so setPlatformFormat() accepts the object and the refusal under
  // test comes from the array creation.
  int createPlatformData(kwVertexFormat*, bool) override { return 0; }
};
KW_REGISTER_CLASS(kwTestForeignVertexFormat, KW_NO_FIELDS, Core::kwMetaMeta<kwVertexFormatPlatformMetaObject>{})

class VertexArrayTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    kwRegisterStartupGraphicsClasses();
    kwIndexFormat::getClassMetaSafe();
    // 12 + 4 + 4 = 20 bytes a vertex, the figure behind the sizes and strides expected below.
    vertices = Vx::makeFormat({{KW_VERTEX_TYPE_FLOAT3, KW_VERTEX_USAGE_POSITION},
                               {KW_VERTEX_TYPE_UBYTE4N_COLOR, KW_VERTEX_USAGE_COLOR},
                               {KW_VERTEX_TYPE_SHORT2, KW_VERTEX_USAGE_TEXCOORD}});
    fourBytes = Vx::makeFormat({{KW_VERTEX_TYPE_BYTE4, KW_VERTEX_USAGE_POSITION}});
    // Cleared last, so that calls recorded during set-up do not count towards a test.
    gl.clear();
  }
  void TearDown() override {
    Core::kwObjectRelease(vertices);
    Core::kwObjectRelease(fourBytes);
    DeviceTest::TearDown();
  }
  // Gives the current dynamic block `size` bytes.
  void dynamicBlock(size_t size) {
    // Block 0 is the current one as long as no frame has been advanced, so call this before
    // advanceFrame(). The offset goes back to 0 because it refers to the block just replaced.
    device->_dynamicVertexBuffer[0].release();
    device->_dynamicVertexBuffer[0].allocate(size, Core::kwGetMemoryPool(Core::kwPoolIdVertex));
    device->_dynamicVertexBufferOffset = 0;
  }
  // Asks the pool about the slot, so it can be used on a pointer that has already been released.
  bool allocated(kwVertexArray* array) const {
    return device->_vertexArrays->isElementAllocated(device->_vertexArrays->indexOf(array));
  }
  // Arguments of the n-th recorded call of that name, counted from 0. With too few calls the
  // result is empty, so a comparison fails instead of reading past the end.
  std::vector<double> args(const char* name, int n = 0) const {
    const std::vector<kwGlCall> calls = gl.named(name);
    return n < static_cast<int>(calls.size()) ? calls[n].args : std::vector<double>{};
  }

  kwVertexFormat* vertices = nullptr;
  kwVertexFormat* fourBytes = nullptr;  // 4 bytes a vertex (BYTE4 positions)
};

TEST_F(VertexArrayTest, LoadedArraysOwnABufferObjectAndAVertexArrayObject) {
  // Switched on so that creation also makes a vertex array object; the attribute pointers checked
  // below are recorded into it.
  device->_vertexArrayObjectSupport = true;
  // The array keeps the address of this count, as checked below, so the variable has to outlive
  // it.
  unsigned count = 3;
  kwVertexArray* array = device->createVertexArray(&count, 1, vertices, KW_GFX_DRAW_TRIANGLES, false);
  ASSERT_NE(array, nullptr);
  // A platform-less format is copied and bound; the caller's is untouched.
  ASSERT_NE(array->_format, vertices);
  EXPECT_EQ(array->_format->getPlatform(), KW_GFX_PLATFORM_QUERN);
  EXPECT_EQ(vertices->getPlatformFormat(), nullptr);
  EXPECT_EQ(array->_size, 60u);
  EXPECT_EQ(array->_vertexCountArray, &count);
  ASSERT_NE(array->_bufferObject, nullptr);
  EXPECT_EQ(array->_bufferObject->_drawType, GLenum{GL_STATIC_DRAW});
  EXPECT_EQ(args("glBufferData"), (std::vector<double>{GL_ARRAY_BUFFER, 60, 0, GL_STATIC_DRAW}));
  EXPECT_NE(array->_arrayObject, 0u);
  // The object records every element at the location of its usage.
  ASSERT_EQ(gl.count("glVertexAttribPointer"), 3);
  EXPECT_EQ(args("glVertexAttribPointer", 0), (std::vector<double>{0, 3, GL_FLOAT, GL_FALSE, 20, 0}));
  // Colour bytes are normalised, the SHORT2 texture coordinates below are not, and those go to
  // location 3 although they are the third element.
  EXPECT_EQ(args("glVertexAttribPointer", 1), (std::vector<double>{1, 4, GL_UNSIGNED_BYTE, GL_TRUE, 20, 0}));
  EXPECT_EQ(args("glVertexAttribPointer", 2), (std::vector<double>{3, 2, GL_SHORT, GL_FALSE, 20, 0}));
  // The second bind is of 0, which closes the recording: later attribute calls no longer change
  // this array's object.
  EXPECT_EQ(args("glBindVertexArrayOES", 1), (std::vector<double>{0}));
  // Releasing it deletes both objects and returns it to the pool.
  gl.clear();
  // Made current first, so that the release also has to clear the device's pointer to it.
  device->setVertexArray(array);
  EXPECT_EQ(device->_vertexArray, array);
  device->releaseVertexArray(array);
  EXPECT_EQ(device->_vertexArray, nullptr);
  EXPECT_EQ(gl.count("glDeleteBuffers"), 1);
  EXPECT_EQ(gl.count("glDeleteVertexArraysOES"), 1);
  EXPECT_FALSE(allocated(array));
}

TEST_F(VertexArrayTest, ArraysThatCannotBeMadeLeaveThePoolAsItWas) {
  kwTestForeignVertexFormat::getClassMetaSafe();
  auto* foreignPlatform = static_cast<kwVertexFormatPlatform*>(
      kwTestForeignVertexFormat::getClassMetaSafe()->createInstance(nullptr));
  kwVertexFormat* foreign = Vx::makeFormat({{KW_VERTEX_TYPE_FLOAT3, KW_VERTEX_USAGE_POSITION}});
  ASSERT_EQ(foreign->setPlatformFormat(foreignPlatform), Keel::kSuccess);
  kwVertexFormat* unusable = Vx::makeFormat({{KW_VERTEX_TYPE_HALF2, KW_VERTEX_USAGE_POSITION}});
  // The three refusals below have to give their pool elements back; a leaked one would show as a
  // higher count.
  const unsigned before = device->_vertexArrays->getAllocatedCount();
  EXPECT_EQ(device->createVertexArray(3, foreign, KW_GFX_DRAW_TRIANGLES, false), nullptr);
  EXPECT_EQ(device->createVertexArray(3, unusable, KW_GFX_DRAW_TRIANGLES, false), nullptr);
  // The fake now reports out of memory, so the creation fails at the OpenGL ES stage, after the
  // format has been accepted.
  gl.error = GL_OUT_OF_MEMORY;
  EXPECT_EQ(device->createVertexArray(3, vertices, KW_GFX_DRAW_TRIANGLES, false), nullptr);
  EXPECT_TRUE(device->_outOfDynamicVerts);
  EXPECT_EQ(device->_vertexArrays->getAllocatedCount(), before);
  // A pool without free elements (held to its size).
  device->_vertexArraysFitLoaded = false;
  device->_vertexArrays->setCapacity(1);
  kwVertexArray* only = device->createVertexArray(3, vertices, KW_GFX_DRAW_TRIANGLES, false);
  ASSERT_NE(only, nullptr);
  // Reset, because the out-of-memory case above has set it and the next check would pass by
  // itself.
  device->_outOfDynamicVerts = false;
  EXPECT_EQ(device->createVertexArray(3, vertices, KW_GFX_DRAW_TRIANGLES, false), nullptr);
  EXPECT_TRUE(device->_outOfDynamicVerts);
  device->releaseVertexArray(only);
  for (Core::kwObject* o : {static_cast<Core::kwObject*>(foreign), static_cast<Core::kwObject*>(unusable),
                            static_cast<Core::kwObject*>(foreignPlatform)}) {
    o->release();
  }
}

// Loaded geometry is held to "Gfx/@vertexArrayPoolSize" even while the
// arrays kept for the frames' dynamic geometry are free: the first one
// past it is refused (reported once, naming the setting), transient
// arrays still come, and a loaded array given back makes room again.
TEST_F(VertexArrayTest, LoadedArraysAreHeldToTheirSettingBesideTheDynamicOnes) {
  // With fitting off the limit stays at 2. The pool has 8 elements, so the third loaded array is
  // refused by the limit and not by a full pool.
  device->_vertexArraysFitLoaded = false;
  device->_vertexArrays->setCapacity(8);
  device->_loadedVertexArrayLimit = 2;
  dynamicBlock(4096);
  std::vector<kwVertexArray*> loaded;
  for (int i = 0; i < 2; ++i) loaded.push_back(device->createVertexArray(3, vertices, KW_GFX_DRAW_TRIANGLES, false));
  ASSERT_NE(loaded[0], nullptr);
  ASSERT_NE(loaded[1], nullptr);
  {
    Core::kwReportCapture capture;
    EXPECT_EQ(device->createVertexArray(3, vertices, KW_GFX_DRAW_TRIANGLES, false), nullptr);
    ASSERT_EQ(capture.count(Core::kError), 1);
    EXPECT_NE(capture.reports()[0].text.find("\"Gfx/@vertexArrayPoolSize\""), std::string::npos);
  }
  kwVertexArray* transient = device->createVertexArray(3, vertices, KW_GFX_DRAW_TRIANGLES, true);
  EXPECT_NE(transient, nullptr) << "the dynamic geometry keeps its arrays";
  device->releaseVertexArray(loaded[1]);
  loaded[1] = device->createVertexArray(3, vertices, KW_GFX_DRAW_TRIANGLES, false);
  EXPECT_NE(loaded[1], nullptr) << "a loaded array given back makes room";
  for (kwVertexArray* array : loaded) device->releaseVertexArray(array);
  if (transient != nullptr) device->releaseVertexArray(transient);
}

// Without a setting the arrays of loaded geometry are sized from what
// loads: past the pools' start every geometry still gets its vertex and
// index arrays, without a report, and the arrays made first stay where
// they are.
TEST_F(VertexArrayTest, ArrayPoolsSizedFromWhatLoadsGrowWithIt) {
  // Precondition of the test: with the vertex flag off, creation is refused at the limit, as the
  // test before this one shows.
  ASSERT_TRUE(device->_vertexArraysFitLoaded) << "no setting given";
  ASSERT_TRUE(device->_indexArraysFitLoaded);
  // Started far below 40, so that both pools have to grow inside the loop.
  device->_vertexArrays->setCapacity(4);
  device->_loadedVertexArrayLimit = 3;
  device->_indexArrays->setCapacity(3);
  kwIndexFormat* format = kwIndexFormat::findByName("i16_QUERN");
  ASSERT_NE(format, nullptr);
  constexpr int kGeometries = 40;
  std::vector<kwVertexArray*> vertexArrays;
  std::vector<kwIndexArray2*> indexArrays;
  unsigned counts[1] = {3};
  Core::kwReportCapture capture;
  for (int i = 0; i < kGeometries; ++i) {
    vertexArrays.push_back(device->createVertexArray(3, vertices, KW_GFX_DRAW_TRIANGLES, false));
    indexArrays.push_back(device->createIndexArray(counts, 1, format, KW_GFX_DRAW_TRIANGLES, vertices));
    ASSERT_NE(vertexArrays.back(), nullptr) << i;
    ASSERT_NE(indexArrays.back(), nullptr) << i;
  }
  EXPECT_EQ(capture.count(Core::kError), 0);
  EXPECT_GE(device->_loadedVertexArrayLimit, kGeometries);
  EXPECT_EQ(device->_loadedVertexArrays, kGeometries);
  EXPECT_GE(static_cast<int>(device->_indexArrays->_capacity), kGeometries);
  // Callers hold plain pointers to the arrays, so growth must not move or overwrite elements. Each
  // early pointer still has to be allocated and hold 3 * 20 = 60 bytes.
  for (int i = 0; i < kGeometries; ++i) {
    EXPECT_TRUE(allocated(vertexArrays[static_cast<size_t>(i)])) << i;
    EXPECT_EQ(vertexArrays[static_cast<size_t>(i)]->_size, 60u) << "still the array made " << i;
  }
  for (kwVertexArray* array : vertexArrays) device->releaseVertexArray(array);
  for (kwIndexArray2* array : indexArrays) device->releaseIndexArray(array);
  EXPECT_EQ(device->_loadedVertexArrays, 0);
  EXPECT_EQ(device->_indexArrays->getAllocatedCount(), 0u);
}

TEST_F(VertexArrayTest, ArraysLoadedFromBuffersUploadTheirData) {
  auto* buffer = static_cast<kwVertexBuffer*>(kwVertexBuffer::getClassMetaSafe()->createInstance(nullptr));
  ASSERT_EQ(buffer->allocateData(buffer->configure(2, vertices, KW_GFX_DRAW_LINES)), 0);
  // The geometry attribute's order: the buffer in the running platform's
  // format first, then an array of that format.
  ASSERT_EQ(buffer->setPlatformFormat(Vx::quern()), 0);
  kwVertexArray* array =
      device->createVertexArray(buffer->getStripCounts(), buffer->getStripCount(), buffer->_format, KW_GFX_DRAW_LINES, false);
  ASSERT_NE(array, nullptr);
  // The format already belongs to the running platform, so it is shared; a platform-less one is
  // copied, as in the first test.
  EXPECT_EQ(array->_format, buffer->_format);
  gl.clear();
  ASSERT_EQ(array->loadFromBuffer(buffer), 0);
  EXPECT_EQ(array->_buffer, buffer);
  // 2 vertices of 20 bytes, written from offset 0 into the storage made at creation.
  EXPECT_EQ(args("glBufferSubData"), (std::vector<double>{GL_ARRAY_BUFFER, 0, 40, 0}));
  // A read lock of a loaded array locks the buffer.
  kwVertexLock lock;
  ASSERT_EQ(array->lock(lock, kwVertexLock::kLockRead), 0);
  EXPECT_EQ(lock._format, buffer->_format);
  array->unlock(lock);
  device->releaseVertexArray(array);
  // With "Gfx/@discardGeometry" the buffer's data goes once uploaded.
  kwBaseVertexArray::_discardGeometry = true;
  array = device->createVertexArray(buffer->getStripCounts(), 1, buffer->_format, KW_GFX_DRAW_LINES, false);
  ASSERT_EQ(array->loadFromBuffer(buffer), 0);
  EXPECT_TRUE(buffer->_data.isNull());
  EXPECT_EQ(array->_platformBuffer, nullptr);
  kwBaseVertexArray::_discardGeometry = false;
  device->releaseVertexArray(array);
  buffer->release();
}

TEST_F(VertexArrayTest, IndexArraysTakeTheRunningPlatformsFormat) {
  unsigned counts[2] = {3, 2};
  // i16_PS3 belongs to another platform and is refused, while the platform-independent i32 below
  // is replaced by the running platform's format.
  EXPECT_EQ(device->createIndexArray(counts, 2, kwIndexFormat::findByName("i16_PS3"), KW_GFX_DRAW_TRIANGLE_STRIP, vertices),
            nullptr);
  kwIndexArray2* array =
      device->createIndexArray(counts, 2, kwIndexFormat::findByName("i32"), KW_GFX_DRAW_TRIANGLE_STRIP, vertices);
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(array->_format, kwIndexFormat::findByName("i16_QUERN"));
  // 3 + 2 = 5 indices of 16 bits are 10 bytes; the storage is 12, a multiple of four.
  EXPECT_EQ(array->_size, 12u);
  EXPECT_EQ(array->_indexCount, 5u);
  EXPECT_EQ(array->_vertexFormat, vertices);
  EXPECT_EQ(args("glBufferData"), (std::vector<double>{GL_ELEMENT_ARRAY_BUFFER, 12, 0, GL_DYNAMIC_DRAW}));
  // Loading converts a platform-independent buffer first.
  auto* buffer = static_cast<kwIndexBuffer*>(kwIndexBuffer::getClassMetaSafe()->createInstance(nullptr));
  ASSERT_FALSE(buffer->allocateData(
      buffer->configure(counts, 2, kwIndexFormat::findByName("i32"), KW_GFX_DRAW_TRIANGLE_STRIP, vertices)));
  gl.clear();
  ASSERT_EQ(array->loadFromBuffer(buffer), 0);
  // The conversion is done on the buffer itself: its format changes along with the array's
  // contents.
  EXPECT_EQ(buffer->_format, kwIndexFormat::findByName("i16_QUERN"));
  EXPECT_EQ(args("glBufferData"), (std::vector<double>{GL_ELEMENT_ARRAY_BUFFER, 12, 0, GL_DYNAMIC_DRAW}));
  device->setIndexArray(array);
  gl.clear();
  device->releaseIndexArray(array);
  EXPECT_EQ(device->_indexArray2, nullptr);
  EXPECT_EQ(gl.count("glDeleteBuffers"), 1);
  EXPECT_EQ(array->_bufferObject, 0xFFFFFFFFu);
  buffer->release();
}

TEST_F(VertexArrayTest, TheDynamicAreaFitsExactlyAndReportsTheShortfall) {
  device->_isThreaded = true;  // staged in the dynamic block
  dynamicBlock(40);
  // 6 vertices of 4 bytes take 24 of the 40 bytes.
  kwVertexArray* first = device->createVertexArray(6, fourBytes, KW_GFX_DRAW_POINTS, true);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->_bufferOffset, 0u);
  EXPECT_EQ(first->_bufferObject, device->_glDynamicVbo);
  EXPECT_EQ(first->_platformBuffer, device->_dynamicVertexBuffer[0].getData());
  // Exactly the remaining 16 bytes.
  kwVertexArray* second = device->createVertexArray(4, fourBytes, KW_GFX_DRAW_POINTS, true);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->_bufferOffset, 24u);
  // 24 + 16 = 40 fills the block to its last byte, which must still be accepted.
  EXPECT_EQ(device->_dynamicVertexBufferOffset, 40u);
  EXPECT_EQ(device->_dynamicVRAMHighWater, 40u);
  EXPECT_EQ(device->_dynamicVertexCount, 10);
  EXPECT_TRUE(fourBytes->_dynamic);
  // One vertex more: 4 bytes short; the offset stays.
  EXPECT_EQ(device->createVertexArray(1, fourBytes, KW_GFX_DRAW_POINTS, true), nullptr);
  // 40 + 4 bytes wanted against 40 available. A refused request must not move the offset or join
  // the release list, which still has 2 arrays.
  EXPECT_EQ(device->_dynamicVramShortfall, 4);
  EXPECT_EQ(device->_dynamicVertexBufferOffset, 40u);
  EXPECT_TRUE(device->_outOfDynamicVerts);
  EXPECT_EQ(device->getDynamicVertexArrays(0)->getCount(), 2);
  // One byte more than what is left.
  dynamicBlock(23);
  EXPECT_EQ(device->createVertexArray(6, fourBytes, KW_GFX_DRAW_POINTS, true), nullptr);
  // 24 bytes into 23 add 1 to the 4 already missing, since the shortfall adds up until the scene
  // ends.
  EXPECT_EQ(device->_dynamicVramShortfall, 5);
  EXPECT_EQ(device->_dynamicVertexBufferOffset, 0u);
  device->endScene();
  EXPECT_EQ(device->_lastDynamicVramShortfall, 5);
  EXPECT_EQ(device->_dynamicVramShortfall, 0);
}

TEST_F(VertexArrayTest, PooledDynamicBufferObjectsAreFreedAtEveryCommit) {
  std::vector<kwVertexArray*> arrays;
  // 33 is one more than the bits of a 32-bit word, so the free list needs a second word.
  for (int i = 0; i < 33; ++i) {
    kwVertexArray* a = device->createVertexArray(2, fourBytes, KW_GFX_DRAW_POINTS, true);
    ASSERT_NE(a, nullptr) << i;
    EXPECT_EQ(a->_bufferObject->_drawType, GLenum{GL_DYNAMIC_DRAW});
    EXPECT_EQ(a->_platformBuffer, nullptr);
    arrays.push_back(a);
  }
  ASSERT_EQ(device->_glDynamicVboList->getCount(), 33);
  EXPECT_EQ(device->_glDynamicVboList->getAt(32), arrays[32]->_bufferObject);
  device->commitDynamicGeometry();
  ASSERT_EQ(device->_glDynamicVboFreeList.getCount(), 2);
  EXPECT_EQ(device->_glDynamicVboFreeList.getData()[0], 0xFFFFFFFFu);
  // Object i is bit i % 32 of word i / 32, so object 32 is bit 0 of the second word.
  EXPECT_EQ(device->_glDynamicVboFreeList.getData()[1], 0x1u);
  // The pooled objects are taken again, lowest first; the 33rd from the
  // second word; a larger request re-specifies the storage.
  gl.clear();
  // The objects were made for 2 * 4 = 8 bytes, so a request for 100 outgrows the first one.
  kwVboWrapper* reused = device->acquireDynamicVbo(100);
  EXPECT_EQ(reused, device->_glDynamicVboList->getAt(0));
  EXPECT_EQ(reused->_size, 100u);
  EXPECT_EQ(args("glBufferData"), (std::vector<double>{GL_ARRAY_BUFFER, 100, 0, GL_DYNAMIC_DRAW}));
  // Takes objects 1 to 31, which empties the first word; the next request has to go on to the
  // second.
  for (int i = 1; i < 32; ++i) device->acquireDynamicVbo(4);
  EXPECT_EQ(device->acquireDynamicVbo(4), device->_glDynamicVboList->getAt(32));
  EXPECT_EQ(device->_glDynamicVboFreeList.getData()[1], 0u);
  EXPECT_EQ(device->_glDynamicVboList->getCount(), 33);
  // Commit with 32 objects: one full word and an empty last one.
  device->_glDynamicVboList->setCount(32);
  device->commitDynamicGeometry();
  // Both commits fit count / 32 + 1 words: 33 / 32 + 1 = 2 and 32 / 32 + 1 = 2, so here a full
  // word is followed by an empty one.
  ASSERT_EQ(device->_glDynamicVboFreeList.getCount(), 2);
  EXPECT_EQ(device->_glDynamicVboFreeList.getData()[0], 0xFFFFFFFFu);
  EXPECT_EQ(device->_glDynamicVboFreeList.getData()[1], 0u);
}

TEST_F(VertexArrayTest, TransientArraysLiveUntilTheirBlockIsReused) {
  kwVertexArray* array = device->createVertexArray(2, fourBytes, KW_GFX_DRAW_POINTS, true);
  ASSERT_NE(array, nullptr);
  // With two buffered frames, the block used in frame N comes round again after two advances; the
  // array has to stay valid until then because that frame may still be drawn from.
  device->advanceFrame();  // ends frame N
  EXPECT_TRUE(allocated(array));
  device->advanceFrame();  // ends frame N+1
  EXPECT_FALSE(allocated(array));
  // Released early, an array leaves its release list (no second release).
  kwVertexArray* early = device->createVertexArray(2, fourBytes, KW_GFX_DRAW_POINTS, true);
  device->releaseVertexArray(early);
  EXPECT_EQ(device->getDynamicVertexArrays(0)->getCount(), 0);
  // If the early array had stayed on the list, the advances below could release its pool element a
  // second time.
  kwVertexArray* reused = device->createVertexArray(2, fourBytes, KW_GFX_DRAW_POINTS, true);
  device->advanceFrame();
  device->advanceFrame();
  EXPECT_FALSE(allocated(reused));
  EXPECT_EQ(device->_vertexArrays->getAllocatedCount(), 0u);
}

TEST_F(VertexArrayTest, WritingATransientArrayOrphansAndMapsItsBufferObject) {
  std::vector<uint8_t> mapped(64, 0);
  // The fake hands this memory out as the mapping, so what the lock writes can be checked
  // directly.
  gl.mapped = mapped.data();
  kwVertexArray* array = device->createVertexArray(2, fourBytes, KW_GFX_DRAW_POINTS, true);
  ASSERT_NE(array, nullptr);
  gl.clear();
  kwVertexLock lock;
  EXPECT_EQ(array->lock(lock, kwVertexLock::kLockRead), 1);  // mapping is for writing only
  ASSERT_EQ(array->lock(lock, kwVertexLock::kLockWrite), 0);
  EXPECT_EQ(lock._streams[0], mapped.data());
  // Specifying the storage again before mapping lets the driver hand out fresh memory while the
  // old is still in use for drawing, so the write does not have to wait.
  EXPECT_EQ(gl.names(), (std::vector<std::string>{"glBindBuffer", "glBufferData", "glMapBufferOES"}));
  EXPECT_EQ(args("glBufferData"), (std::vector<double>{GL_ARRAY_BUFFER, 8, 0, GL_DYNAMIC_DRAW}));
  EXPECT_EQ(args("glMapBufferOES"), (std::vector<double>{GL_ARRAY_BUFFER, GL_WRITE_ONLY_OES}));
  // Packs the vector into the first vertex as four signed bytes 1, 2, 3, 4; mapped[3] is the last
  // of them.
  lock.begin(KW_VERTEX_USAGE_POSITION, 0)._pack(Math::kwVec4f(1, 2, 3, 4), lock._streams[0]);
  array->unlock(lock);
  EXPECT_EQ(gl.count("glUnmapBufferOES"), 1);
  EXPECT_EQ(mapped[3], 4);
  // A driver that maps nothing gives no lock.
  gl.mapped = nullptr;
  EXPECT_EQ(array->lock(lock, kwVertexLock::kLockWrite), 1);
  EXPECT_FALSE(lock.hasData());
}

TEST_F(VertexArrayTest, ThreadedStagingIsCommittedAtTheFrameAdvance) {
  device->createDynamicVertexBuffer();
  ASSERT_NE(device->_glDynamicVbo->_glVertexBufferObject, 0u);
  EXPECT_EQ(device->_glDynamicVbo->_size, 32768u);
  device->_isThreaded = true;
  // Left at 0, the attribute limit would have to be queried from OpenGL ES on first use; the empty
  // call list below shows that staging does without.
  kwVertexArray::_maxActiveAttributes = 0;  // not asked yet
  gl.clear();
  kwVertexArray* a = device->createVertexArray(3, fourBytes, KW_GFX_DRAW_POINTS, true);
  kwVertexArray* b = device->createVertexArray(2, fourBytes, KW_GFX_DRAW_POINTS, true);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->_bufferOffset, 12u);
  EXPECT_EQ(device->_glDynamicVboList->getCount(), 0);  // no OpenGL ES object off the device thread
  EXPECT_TRUE(gl.calls.empty()) << "no OpenGL ES call either (the draw thread owns the context)";
  kwVertexLock lock;
  ASSERT_EQ(b->lock(lock, kwVertexLock::kLockWrite), 0);
  for (int v = 0; v < 2; ++v) {
    lock.begin(KW_VERTEX_USAGE_POSITION, 0)._pack(Math::kwVec4f(5, 6, 7, 8), lock._streams[0] + 4 * v);
  }
  gl.clear();
  b->unlock(lock);
  EXPECT_TRUE(gl.calls.empty());  // copied at the commit
  std::vector<uint8_t> mapped(32768, 0);
  gl.mapped = mapped.data();
  const uint32_t before = device->_glDynamicVbo->_glVertexBufferObject;
  device->advanceFrame();
  EXPECT_EQ(gl.count("glMapBufferOES"), 1);
  EXPECT_EQ(gl.count("glUnmapBufferOES"), 1);
  // b covers bytes 12 to 19: 5 is its first component, 8 the last of its second vertex, and byte
  // 20 lies beyond what was staged.
  EXPECT_EQ(mapped[12], 5);
  EXPECT_EQ(mapped[19], 8);
  EXPECT_EQ(mapped[20], 0);
  // The block went to the other buffered frame's buffer object, written in
  // place: no new storage is asked for.
  EXPECT_NE(device->_glDynamicVbo->_glVertexBufferObject, before);
  EXPECT_EQ(args("glBindBuffer"), (std::vector<double>{GL_ARRAY_BUFFER, double(device->_glDynamicVbo->_glVertexBufferObject)}));
  EXPECT_EQ(gl.count("glBufferData"), 0);
  (void)a;
}

TEST_F(VertexArrayTest, ThreadedFramesTakeTheBufferedFramesBufferObjectsInTurn) {
  // Over many frames the shared dynamic buffer object takes as many names as
  // there are buffered frames, each in turn, and their storage is given
  // once, when they are made.
  for (const bool triple : {false, true}) {
    SCOPED_TRACE(triple ? "triple buffered" : "double buffered");
    device->_tripleBuffer = triple;
    // The third block is allocated here if it has no memory yet, because the rotation over three
    // frames stages into it too.
    if (triple && !device->_dynamicVertexBuffer[2].hasData()) {
      device->_dynamicVertexBuffer[2].allocate(device->_dynamicVertexBuffer[0].getSize(),
                                               Core::kwGetMemoryPool(Core::kwPoolIdVertex));
    }
    gl.clear();
    device->createDynamicVertexBuffer();
    const size_t frames = triple ? 3 : 2;
    EXPECT_EQ(gl.count("glBufferData"), static_cast<int>(frames));
    device->_isThreaded = true;
    std::vector<uint8_t> mapped(32768, 0);
    gl.mapped = mapped.data();
    gl.clear();
    std::vector<uint32_t> turns;
    for (int frame = 0; frame < 30; ++frame) {
      ASSERT_NE(device->createVertexArray(3, fourBytes, KW_GFX_DRAW_POINTS, true), nullptr);
      device->advanceFrame();
      turns.push_back(device->_glDynamicVbo->_glVertexBufferObject);
    }
    EXPECT_EQ(gl.count("glBufferData"), 0);
    EXPECT_EQ(gl.count("glGenBuffers"), 0);
    EXPECT_EQ(gl.count("glMapBufferOES"), 30);
    for (size_t i = 0; i < turns.size(); ++i) {
      EXPECT_NE(turns[i], 0u);
      if (i >= frames) {
        // The same name after a full turn, together with different names within one turn, is a
        // strict rotation. For three frames, turns[5] equals turns[2] and differs from turns[4]
        // and turns[3].
        EXPECT_EQ(turns[i], turns[i - frames]) << "frame " << i;
      }
      for (size_t j = 1; j < frames && j <= i; ++j) EXPECT_NE(turns[i], turns[i - j]) << "frame " << i;
    }
    // Back to unthreaded before the next pass calls createDynamicVertexBuffer() again, which makes
    // OpenGL ES objects.
    device->_isThreaded = false;
  }
}

TEST_F(VertexArrayTest, TheCurrentArrayKeepsItsConstantsInStep) {
  kwVertexFormat* skinned = Vx::makeFormat({{KW_VERTEX_TYPE_FLOAT3, KW_VERTEX_USAGE_POSITION},
                                            {KW_VERTEX_TYPE_FLOAT4, KW_VERTEX_USAGE_BLENDWEIGHTS, 0, 0, 0, 0, 4},
                                            {KW_VERTEX_TYPE_UBYTE4, KW_VERTEX_USAGE_BLENDINDICES, 0, 0, 0, 0, 4}});
  kwVertexArray* plain = device->createVertexArray(2, vertices, KW_GFX_DRAW_POINTS, false);
  kwVertexArray* bones = device->createVertexArray(2, skinned, KW_GFX_DRAW_POINTS, false);
  ASSERT_NE(bones, nullptr);
  EXPECT_TRUE(bones->_skinned);
  EXPECT_EQ(bones->_blendIndexCount, 4);
  // Empties the queue, so that the checks after the next call see what that call queued.
  drain();
  device->setVertexArray(plain);
  EXPECT_EQ(value<uint32_t>(device->_hasVertexColorConstant), 1u);
  EXPECT_EQ(value<uint32_t>(device->_hasBlendIndicesConstant), 0u);
  EXPECT_TRUE(helper->isQueued(device->_hasVertexColorConstant));
  // Its value stays 0, and an unchanged constant is not queued.
  EXPECT_FALSE(helper->isQueued(device->_hasBlendIndicesConstant));
  drain();
  device->setVertexArray(bones);
  EXPECT_EQ(value<uint32_t>(device->_hasBlendIndicesConstant), 1u);
  EXPECT_EQ(value<uint32_t>(device->_hasVertexColorConstant), 0u);
  drain();
  const uint32_t before = counter();
  // Setting the same array again, or none, changes no constant, so the counter stands still.
  device->setVertexArray(bones);
  device->setVertexArray(nullptr);
  EXPECT_EQ(counter(), before);
  skinned->release();
}

}  // namespace
}  // namespace Gfx
