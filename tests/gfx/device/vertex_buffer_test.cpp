/*
 * Builds index and vertex buffers in memory, converts, swaps or saves them, and compares the
 * resulting bytes with values worked out by hand. Buffers go through a fixed sequence: configure
 * gives the byte size, allocateData takes it, and a lock gives the pointers to fill until unlock
 * clears them. The first fixture holds the helpers that build buffers and copy their bytes out.
 * The second one derives from it and adds a trip through a memory file, with a platform class
 * defined here standing in for a big-endian target. The last test damages one field at a time
 * before such a trip and then uses whatever was loaded.
 */
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "core/io/file.h"
#include "core/io/objects/object_directory.h"
#include "core/io/objects/object_saver.h"
#include "core/object/registration/class_registration.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"
#include "gfx/device/vertex_buffer.h"
#include "gfx/device/visual_context.h"
#include "tests/gfx/device/vertex_test_helpers.h"
#include "tests/gfx/gfx_fixture.h"

// Vertex and index buffers: index formats and their names, index layouts,
// conversions and byte order, object-file round trips for a big-endian
// platform, and buffers read from damaged files.

namespace Gfx {
namespace {

using Vx::El;

// A platform format of a big-endian platform, so that buffers can be
// written for one.
class kwTestBigEndianVertexFormat : public kwVertexFormatPlatform {
  KW_CLASS(kwTestBigEndianVertexFormat, kwVertexFormatPlatform, KW_NO_FIELDS)
  kwTestBigEndianVertexFormat() = default;
  // Ties the class to its platform number: the round trip asks for the platform format of this
  // number and asserts that it gets an instance of this class.
  int getPlatform() const override { return KW_GFX_PLATFORM_PS3; }
  // Builds nothing and returns 0; setting this platform format on a vertex format must still
  // succeed, as the round trip asserts.
  int createPlatformData(kwVertexFormat*, bool) override { return 0; }
  bool isDefaultPlatformFormat() const override { return true; }
};
KW_REGISTER_CLASS(kwTestBigEndianVertexFormat, KW_NO_FIELDS, Core::kwMetaMeta<kwVertexFormatPlatformMetaObject>{})

// Unpacks every element of every vertex of a lock.
void kwVec4fWalk(const kwVertexLock& lock) {
  // A lock without a format has no elements to walk.
  if (lock._format == nullptr) return;
  const kwVertexElement* e = lock._format->getElements();
  for (int i = 0; i < lock._format->getElementCount(); ++i) {
    kwVertexElementAccessor a = lock.begin(e[i]._usage, e[i]._usageIndex);
    const kwVertexElementAccessor stop = lock.end(e[i]._usage, e[i]._usageIndex);
    // An element without data gives a null pointer, which ends its loop at once. Otherwise the
    // walk goes one stride, that is one vertex, at a time.
    for (; a._data != nullptr && a._data < stop._data; a._data += a._stride) {
      Math::kwVec4f v;
      a._unpack(v, a._data);
    }
  }
}

// Fixture for buffers in memory. Its helpers give out objects that the test must release itself.
class VertexBufferTest : public GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    kwRegisterStartupGraphicsClasses();
    kwIndexFormat::getClassMetaSafe();
    kwVertexFormat::getClassMetaSafe();
    // The test's own platform class is touched here along with the real ones, before a test looks
    // it up by platform.
    kwTestBigEndianVertexFormat::getClassMetaSafe();
  }
  template <class T>
  static T* make() {
    return static_cast<T*>(T::getClassMetaSafe()->createInstance(nullptr));
  }
  // Copies the block while it is locked, so the result stays valid when the buffer is later
  // converted or released. Gives an empty vector when the lock fails, which the size assertions
  // then catch.
  static std::vector<uint8_t> bytesOf(Core::kwMemoryHandle& handle) {
    Core::kwMemory block;
    if (handle.lock(&block, true) != 0) return {};
    std::vector<uint8_t> out(static_cast<uint8_t*>(block.getData()),
                             static_cast<uint8_t*>(block.getData()) + block.getSize());
    handle.unlock();
    return out;
  }
  // An index buffer of one strip per count, filled with the given indices.
  static kwIndexBuffer* indexBuffer(kwIndexFormat* format, std::vector<unsigned> counts, kwVertexFormat* vertices,
                                    const std::vector<uint32_t>& indices) {
    kwIndexBuffer* b = make<kwIndexBuffer>();
    const size_t size = b->configure(counts.data(), static_cast<unsigned>(counts.size()), format,
                                     KW_GFX_DRAW_TRIANGLE_STRIP, vertices);
    // allocateData returns 0 on success, so a false value is the good case.
    EXPECT_FALSE(b->allocateData(size));
    kwIndexArrayLock lock;
    EXPECT_EQ(b->lock(lock, 1), 0);
    size_t next = 0;
    uint8_t* at = lock._start;
    for (size_t s = 0; s < counts.size(); ++s) {
      // The header is stepped over and not written, so the header bytes a test finds come from the
      // buffer itself.
      at += lock._headerSize;
      for (unsigned i = 0; i < counts[s]; ++i) {
        // The same index is written once for each index a vertex takes. With two per vertex,
        // vertex 1 is stored as 1, 1.
        for (unsigned k = 0; k < lock._indicesPerVertex; ++k, at += lock._indexSize) {
          // Copies the low bytes of the 32-bit index, which relies on a little-endian machine:
          // 0x0102 in two bytes becomes 02 01. Larger indices would be cut here without notice, so
          // callers pass ones that fit.
          std::memcpy(at, &indices[next], static_cast<size_t>(lock._indexSize));
        }
        ++next;
      }
      // Steps over the restart entry without writing it. After the last strip this moves past the
      // data, but nothing is written there.
      if (lock._hasRestartIndices) at += lock._indexSize;
    }
    b->unlock(lock);
    return b;
  }
};

TEST_F(VertexBufferTest, IndexFormatNamesAndTheBuiltInFormats) {
  // The number in a name is in bits while the argument is in bytes, so 2 gives i16. The default
  // platform adds no suffix, and a size of 3 gives an empty name.
  EXPECT_STREQ(kwIndexFormat::makeName(2, KW_GFX_PLATFORM_QUERN).c_str(), "i16_QUERN");
  EXPECT_STREQ(kwIndexFormat::makeName(1, KW_GFX_PLATFORM_DEFAULT).c_str(), "i8");
  EXPECT_STREQ(kwIndexFormat::makeName(4, KW_GFX_PLATFORM_PS3).c_str(), "i32_PS3");
  EXPECT_TRUE(kwIndexFormat::makeName(3, KW_GFX_PLATFORM_PS3).isEmpty());
  // The table: 22 formats, each found by its name with its values.
  int found = 0;
  for (int platform = 0; platform < KW_GFX_PLATFORM_MAX; ++platform) {
    for (int size : {1, 2, 4}) {
      kwIndexFormat* f = kwIndexFormat::findByName(kwIndexFormat::makeName(size, platform).c_str());
      // Not every platform has every size; gaps are skipped and only the total is checked.
      if (f == nullptr) continue;
      ++found;
      EXPECT_EQ(f->_indexType, size);
      EXPECT_EQ(f->_platform, platform);
      EXPECT_FALSE(f->_hasRestartIndices);
    }
  }
  // Adding or removing a built-in format changes this total.
  EXPECT_EQ(found, 22);
  kwIndexFormat* wii = kwIndexFormat::findByName("i16_WII");
  ASSERT_NE(wii, nullptr);
  EXPECT_EQ(wii->_headerSize, 4u);
  EXPECT_EQ(wii->_alignment, 32u);
  EXPECT_EQ(kwIndexFormat::findByName("i32_PS3")->_alignment, 16u);
  EXPECT_EQ(kwIndexFormat::findByName("i16_CAFE")->_alignment, 32u);
  EXPECT_EQ(kwIndexFormat::findByName("i16_QUERN")->_alignment, 4u);
  EXPECT_EQ(kwIndexFormat::findByName("i32_QUERN"), nullptr);
  // 32 bits on the running platform: no 32-bit format, no 8-bit one, the
  // 16-bit one.
  EXPECT_EQ(kwIndexFormat::findPlatformFormat(4, KW_GFX_PLATFORM_QUERN), kwIndexFormat::findByName("i16_QUERN"));
  EXPECT_EQ(kwIndexFormat::findPlatformFormat(1, KW_GFX_PLATFORM_DX), kwIndexFormat::findByName("i16_DX"));
  // A platform number without formats gives null even though the size is a usual one.
  EXPECT_EQ(kwIndexFormat::findPlatformFormat(2, 20), nullptr);
}

TEST_F(VertexBufferTest, IndexFormatsAreMadeOnlyFromNamesThatParse) {
  struct Row {
    const char* name;
    int size;      // 0: refused
    int platform;
  };
  // The letter, the number and the suffix must each match to the end of the name. A leading zero
  // does no harm, since i016 still reads as 16. Refused are a suffix spelled DEFAULT, an empty
  // suffix, a size such as 12 that is not 8, 16 or 32, and a number too large to hold.
  const Row rows[] = {{"i16_QUERN", 2, KW_GFX_PLATFORM_QUERN}, {"i8", 1, 0},         {"i32_WII", 4, KW_GFX_PLATFORM_WII},
                      {"i016", 2, 0},                         {"i16_DEFAULT", 0, 0}, {"i12", 0, 0},
                      {"j16", 0, 0},                          {"i16_QUERNX", 0, 0},  {"i16x", 0, 0},
                      {"i", 0, 0},                            {"i16_", 0, 0},        {"i16_MAX", 0, 0},
                      {"", 0, 0},                             {"i99999999999999999999", 0, 0}};
  for (const Row& r : rows) {
    kwIndexFormat* f = kwIndexFormat::createFromName(r.name);
    if (r.size == 0) {
      EXPECT_EQ(f, nullptr) << r.name;
      continue;
    }
    ASSERT_NE(f, nullptr) << r.name;
    // The name counts bits and the field bytes: 16 / 8 = 2.
    EXPECT_EQ(f->_indexType, r.size) << r.name;
    EXPECT_EQ(f->_platform, r.platform) << r.name;
    // A format made from a name is marked dynamic and belongs to the caller, who releases it.
    // Those found by name are shared, and the tests do not release them.
    EXPECT_TRUE(f->_dynamic);
    f->release();
  }
  EXPECT_EQ(kwIndexFormat::createFromName(nullptr), nullptr);
}

TEST_F(VertexBufferTest, RestartEntriesAndStripHeaders) {
  kwVertexFormat* vertices = Vx::makeFormat({{KW_VERTEX_TYPE_FLOAT3, KW_VERTEX_USAGE_POSITION},
                                             {KW_VERTEX_TYPE_FLOAT3, KW_VERTEX_USAGE_NORMAL}});
  // Made anew rather than found by name, because the next line changes it; a built-in format is
  // shared with the other users of that name.
  kwIndexFormat* restart = kwIndexFormat::createFromName("i16");
  restart->_hasRestartIndices = true;
  kwIndexBuffer* b = indexBuffer(restart, {4, 3, 5}, vertices, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
  std::vector<uint8_t> data = bytesOf(b->_data);
  ASSERT_EQ(data.size(), 28u);  // 2 x (12 + 2), a multiple of 4
  uint16_t entries[14];
  std::memcpy(entries, data.data(), 28);
  // The strips fill entries 0 to 3, 5 to 7 and 9 to 13. The restart entries lie between them at 4
  // and 8, and none follows the last strip, which is why there are 14 entries and not 15.
  EXPECT_EQ(entries[4], 0xFFFF);
  EXPECT_EQ(entries[8], 0xFFFF);
  EXPECT_EQ(entries[3], 3);
  EXPECT_EQ(entries[5], 4);
  EXPECT_EQ(entries[13], 11);
  kwIndexArrayLock lock;
  ASSERT_EQ(b->lock(lock, 0), 0);
  EXPECT_EQ(lock._end - lock._start, 28);
  EXPECT_EQ(lock._indexSize, 2);
  b->unlock(lock);
  // Unlocking clears the lock's pointers, so they must be used before it.
  EXPECT_EQ(lock._end, nullptr);

  // Two indices (position, normal) per vertex behind a 4-byte header.
  kwIndexBuffer* wii = indexBuffer(kwIndexFormat::findByName("i16_WII"), {5}, vertices, {0, 1, 2, 3, 4});
  data = bytesOf(wii->_data);
  ASSERT_EQ(data.size(), 32u);  // 4 + 5 x 2 x 2 = 24, aligned to 32
  EXPECT_EQ(data[0], 0x00);
  EXPECT_EQ(data[1], 0x9F);
  EXPECT_EQ(data[2], 0x00);
  // The last two header bytes read 5 with the high byte first, the number of vertices in the
  // strip.
  EXPECT_EQ(data[3], 0x05);
  EXPECT_EQ(kwIndexFormat::getIndicesPerVertex(kwIndexFormat::findByName("i16_WII"), vertices), 2u);
  uint16_t refs[10];
  std::memcpy(refs, data.data() + 4, 20);
  // Entries 2 and 3 are vertex 1's pair, one for the position and one for the normal.
  EXPECT_EQ(refs[2], 1);
  EXPECT_EQ(refs[3], 1);
  for (Core::kwObject* o : {static_cast<Core::kwObject*>(b), static_cast<Core::kwObject*>(wii),
                            static_cast<Core::kwObject*>(restart), static_cast<Core::kwObject*>(vertices)}) {
    o->release();
  }
}

TEST_F(VertexBufferTest, IndexConversionFallsBackAndRefusesTruncation) {
  kwVertexFormat* vertices = Vx::makeFormat({{KW_VERTEX_TYPE_FLOAT3, KW_VERTEX_USAGE_POSITION}});
  kwIndexBuffer* b = indexBuffer(kwIndexFormat::findByName("i32"), {3, 2}, vertices, {7, 65535, 3, 1, 2});
  // There is no 32-bit format for this platform, so the buffer ends up with 16-bit indices: 5 x 2
  // = 10 bytes, padded to 12 by the alignment of 4.
  ASSERT_EQ(b->setPlatform(KW_GFX_PLATFORM_QUERN), 0);
  EXPECT_EQ(b->_format, kwIndexFormat::findByName("i16_QUERN"));
  std::vector<uint8_t> data = bytesOf(b->_data);
  ASSERT_EQ(data.size(), 12u);
  uint16_t v[5];
  std::memcpy(v, data.data(), 10);
  EXPECT_EQ(v[0], 7);
  // The largest index that fits. It equals the restart value, but this format has no restart
  // entries, so it remains an ordinary index.
  EXPECT_EQ(v[1], 65535);
  EXPECT_EQ(v[4], 2);
  EXPECT_EQ(b->setPlatform(KW_GFX_PLATFORM_QUERN), 0);  // there already

  // An index of 65536 does not fit 16 bits: refused, the buffer kept.
  kwIndexBuffer* big = indexBuffer(kwIndexFormat::findByName("i32"), {3}, vertices, {0, 65536, 1});
  // Copied before the attempt, so that the comparison below can show that not one byte was changed
  // by the refused conversion. Cut to 16 bits, 65536 would have become 0 and pointed at the wrong
  // vertex.
  const std::vector<uint8_t> before = bytesOf(big->_data);
  Core::kwReportCapture capture;
  // The refusal returns 1 and reports exactly one error; the buffer also keeps its old format, so
  // it can still be used.
  EXPECT_EQ(big->setPlatform(KW_GFX_PLATFORM_QUERN), 1);
  EXPECT_EQ(capture.count(Core::kError), 1);
  EXPECT_EQ(big->_format, kwIndexFormat::findByName("i32"));
  EXPECT_EQ(bytesOf(big->_data), before);
  // 256 into 8 bits likewise; 255 fits.
  kwIndexBuffer* small = indexBuffer(kwIndexFormat::findByName("i16"), {2}, vertices, {255, 256});
  EXPECT_EQ(small->convertFormat(kwIndexFormat::findByName("i8")), 1);
  kwIndexBuffer* fits = indexBuffer(kwIndexFormat::findByName("i16"), {2}, vertices, {255, 3});
  EXPECT_EQ(fits->convertFormat(kwIndexFormat::findByName("i8")), 0);
  // The converted buffer holds one byte per index, so the first byte is the whole first index.
  EXPECT_EQ(bytesOf(fits->_data)[0], 255);
  // No format of that size or its fallbacks.
  EXPECT_EQ(fits->setPlatform(20), 1);
  for (Core::kwObject* o : {static_cast<Core::kwObject*>(b), static_cast<Core::kwObject*>(big),
                            static_cast<Core::kwObject*>(small), static_cast<Core::kwObject*>(fits),
                            static_cast<Core::kwObject*>(vertices)}) {
    o->release();
  }
}

TEST_F(VertexBufferTest, ByteSwapsReverseUnitsOfTheirSize) {
  kwVertexFormat* vertices = Vx::makeFormat({{KW_VERTEX_TYPE_FLOAT3, KW_VERTEX_USAGE_POSITION}});
  kwIndexBuffer* one = indexBuffer(kwIndexFormat::findByName("i8"), {2}, vertices, {1, 2});
  // Single bytes have no order, so the swap must leave them alone.
  one->swapIndexBytes();
  EXPECT_EQ(bytesOf(one->_data)[0], 1);
  kwIndexBuffer* two = indexBuffer(kwIndexFormat::findByName("i16"), {1}, vertices, {0x0102});
  two->swapIndexBytes();
  uint16_t v;
  // The temporary vector lives until the end of this statement, long enough for the copy.
  std::memcpy(&v, bytesOf(two->_data).data(), 2);
  EXPECT_EQ(v, 0x0201);

  kwVertexFormat* f = Vx::makeFormat({{KW_VERTEX_TYPE_FLOAT3, KW_VERTEX_USAGE_POSITION},
                                      {KW_VERTEX_TYPE_BYTE3, KW_VERTEX_USAGE_NORMAL},
                                      {KW_VERTEX_TYPE_UBYTE4, KW_VERTEX_USAGE_COLOR},
                                      {KW_VERTEX_TYPE_SHORT2, KW_VERTEX_USAGE_TEXCOORD, 0, 0, 2}});
  kwVertexBuffer* b = make<kwVertexBuffer>();
  // The elements end at 12, 15 and 19; the shorts start at 20 after one byte of padding, which
  // makes 24 bytes.
  ASSERT_EQ(b->configure(1, f, KW_GFX_DRAW_POINTS), 24u);
  ASSERT_EQ(b->allocateData(24), 0);
  uint8_t original[24];
  // Each byte holds its offset plus 1, so a moved byte shows where it came from.
  for (int i = 0; i < 24; ++i) original[i] = static_cast<uint8_t>(i + 1);
  kwVertexLock lock;
  ASSERT_EQ(b->lock(lock, kwVertexLock::kLockWrite), 0);
  std::memcpy(lock._streams[0], original, 24);
  b->unlock(lock);
  // The position scale of the texture coordinates, kept outside the vertices, is swapped as one
  // word as well.
  const uint32_t word = 0x0A0B0C0D;
  std::memcpy(b->_packData.getData(), &word, 4);
  b->swapByteOrder();
  const std::vector<uint8_t> swapped = bytesOf(b->_data);
  // FLOAT3 at 0, BYTE3 at 12, UBYTE4 at 15 (byte components), SHORT2 at 20.
  const uint8_t expected[24] = {4,  3,  2,  1,  8,  7,  6,  5, 12, 11, 10, 9,  // floats as words
                                13, 14, 15,                                   // bytes stay
                                19, 18, 17, 16,                               // the colour as one word
                                20,                                           // padding
                                22, 21, 24, 23};                              // shorts as halves
  EXPECT_EQ(std::memcmp(swapped.data(), expected, 24), 0);
  uint32_t packed;
  std::memcpy(&packed, b->_packData.getData(), 4);
  EXPECT_EQ(packed, 0x0D0C0B0Au);
  // The swap can be called directly, whatever this says: the format is not bound to a big-endian
  // platform, so nothing asks for a swap.
  EXPECT_FALSE(b->needsSwap());
  for (Core::kwObject* o : {static_cast<Core::kwObject*>(one), static_cast<Core::kwObject*>(two),
                            static_cast<Core::kwObject*>(b), static_cast<Core::kwObject*>(f),
                            static_cast<Core::kwObject*>(vertices)}) {
    o->release();
  }
}

TEST_F(VertexBufferTest, VertexBuffersMoveToTheRunningPlatform) {
  kwVertexFormat* f = Vx::makeFormat({{KW_VERTEX_TYPE_FLOAT3, KW_VERTEX_USAGE_POSITION},
                                      {KW_VERTEX_TYPE_FLOAT2, KW_VERTEX_USAGE_TEXCOORD}});
  kwVertexBuffer* b = make<kwVertexBuffer>();
  // Two strips of 2 and 1 vertices: 3 x (12 + 8) = 60 bytes.
  unsigned counts[2] = {2, 1};
  const size_t size = b->configure(counts, 2, f, KW_GFX_DRAW_TRIANGLES);
  ASSERT_EQ(size, 60u);
  ASSERT_EQ(b->allocateData(size), 0);
  EXPECT_EQ(b->_vertexCount, 3u);
  EXPECT_EQ(b->getStripCount(), 2u);
  kwVertexLock lock;
  ASSERT_EQ(b->lock(lock, kwVertexLock::kLockWrite), 0);
  for (unsigned v = 0; v < 3; ++v) {
    const float p[5] = {float(v), 2.0f * v, 3.0f * v, 0.5f, 0.25f * v};
    std::memcpy(lock._streams[0] + 20 * v, p, 20);
  }
  b->unlock(lock);
  EXPECT_EQ(lock._streams[0], nullptr);
  // The buffer's format is copied and bound; the caller's stays as it was.
  ASSERT_EQ(b->setPlatformFormat(Vx::quern()), 0);
  EXPECT_NE(b->_format, f);
  EXPECT_EQ(f->getPlatformFormat(), nullptr);
  EXPECT_EQ(b->_format->getPlatform(), KW_GFX_PLATFORM_QUERN);
  kwVertexFormat* moved = b->_format;
  EXPECT_EQ(b->setPlatformFormat(Vx::quern()), 0);  // untouched
  EXPECT_EQ(b->_format, moved);
  ASSERT_EQ(b->lock(lock, kwVertexLock::kLockRead), 0);
  float p[5];
  // Vertex 2 starts at 2 x 20 = 40. It was written as 2, 4, 6, 0.5, 0.5, and the move keeps those
  // values.
  std::memcpy(p, lock._streams[0] + 40, 20);
  EXPECT_EQ(p[2], 6.0f);
  EXPECT_EQ(p[4], 0.5f);
  b->unlock(lock);

  // Re-formatted into fixed-point positions and no texture coordinates.
  kwVertexFormat* fixed = Vx::makeFormat({{KW_VERTEX_TYPE_SHORT3, KW_VERTEX_USAGE_POSITION, 0, 0, 2}});
  // Unlike the platform call above, this makes the buffer use the very format it is given.
  ASSERT_EQ(b->convertToFormat(fixed), 0);
  EXPECT_EQ(b->_format, fixed);
  ASSERT_EQ(b->_packData.getSize(), 4u);
  uint32_t bits;
  std::memcpy(&bits, b->_packData.getData(), 4);
  // With 10 fraction bits the 6 is stored as 6 x 1024 = 6144, well within a signed 16-bit value.
  EXPECT_EQ(bits, 10u);  // 6 needs 3 integer bits, raised to the position's 5: 16 - 1 - 5
  for (Core::kwObject* o : {static_cast<Core::kwObject*>(b), static_cast<Core::kwObject*>(f),
                            static_cast<Core::kwObject*>(fixed)}) {
    o->release();
  }
}


// ---- Object files ----

class VertexFilesTest : public VertexBufferTest {
 protected:
  static Core::kwObjectDirectory* newDirectory() {
    return static_cast<Core::kwObjectDirectory*>(Core::kwObjectDirectory::getClassMetaSafe()->createInstance(nullptr));
  }
  static std::vector<uint8_t> fileBytes(const std::string& path) {
    auto* file = static_cast<Core::kwFile*>(Core::kwFile::getClassMetaSafe()->createInstance(nullptr));
    std::vector<uint8_t> out;
    if (file->open(path.c_str(), Core::kwFile::kModeRead) == 0) {
      out.resize(file->getSize());
      // Cut to the number of bytes really read, so a short read leaves no zeros at the end that a
      // search could match.
      out.resize(file->read(out.data(), out.size()));
      file->close();
    }
    file->release();
    return out;
  }
  static bool contains(const std::vector<uint8_t>& bytes, std::initializer_list<uint8_t> pattern) {
    const std::vector<uint8_t> p(pattern);
    return std::search(bytes.begin(), bytes.end(), p.begin(), p.end()) != bytes.end();
  }
  // Writes the objects, then loads the file into a new directory (null
  // when the load failed); the caller releases it.
  static Core::kwObjectDirectory* writeAndLoad(const char* extension, std::initializer_list<Core::kwObject*> objects,
                                               std::vector<uint8_t>* bytes = nullptr) {
    Core::kwObjectDirectory* out = newDirectory();
    // The objects are added without names, so they are found again by type.
    for (Core::kwObject* o : objects) out->addObject(o, nullptr, nullptr);
    // A file of its own each time (a memory file written again keeps what
    // lay beyond the new end).
    static int serial = 0;
    const std::string path = "ram:/vertex_data_" + std::to_string(++serial) + "." + extension;
    Core::kwObjectSaver* saver = Core::kwObjectSaver::findSaverByExtension(extension);
    EXPECT_NE(saver, nullptr);
    EXPECT_EQ(saver->write(out, path.c_str(), nullptr), 0);
    // Releases only the directory. The callers go on reading the objects they passed in and
    // release them later.
    out->release();
    // Taken before the load, so the caller has the file's bytes even when loading fails.
    if (bytes != nullptr) *bytes = fileBytes(path);
    Core::kwObjectDirectory* in = newDirectory();
    if (in->load(path.c_str(), Core::kBlocking, nullptr) != 0) {
      in->release();
      return nullptr;
    }
    return in;
  }
  template <class T>
  static T* find(Core::kwObjectDirectory* directory) {
    for (int i = 0; i < directory->getObjectCount(); ++i) {
      if (auto* o = dynamic_cast<T*>(directory->getObject(i))) return o;
    }
    return nullptr;
  }

  void roundTripForABigEndianPlatform(const char* extension) {
    kwVertexFormatPlatform* bigEndian = kwGetVertexFormatPlatform(KW_GFX_PLATFORM_PS3);
    // Makes sure the platform number leads to the class defined here, as the rest of the test
    // depends on its byte order.
    ASSERT_NE(dynamic_cast<kwTestBigEndianVertexFormat*>(bigEndian), nullptr);
    kwVertexFormat* f = Vx::makeFormat({{KW_VERTEX_TYPE_FLOAT3, KW_VERTEX_USAGE_POSITION},
                                        {KW_VERTEX_TYPE_SHORT2, KW_VERTEX_USAGE_TEXCOORD, 0, 0, 2},
                                        {KW_VERTEX_TYPE_BYTE3, KW_VERTEX_USAGE_NORMAL}});
    ASSERT_EQ(f->setPlatformFormat(bigEndian), Keel::kSuccess);
    kwVertexBuffer* vb = make<kwVertexBuffer>();
    ASSERT_EQ(vb->allocateData(vb->configure(2, f, KW_GFX_DRAW_LINES)), 0);
    // Matches the format byte for byte: floats at 0, shorts at 12, bytes at 16 and one byte of
    // padding, 20 in all.
    struct Vertex {
      float p[3];
      int16_t t[2];
      int8_t n[3];
      uint8_t pad;
    };
    static_assert(sizeof(Vertex) == 20);
    const Vertex original[2] = {{{1.5f, -2.0f, 3.0f}, {0x0102, -3}, {1, -2, 3}, 0}, {{4.0f, 5.0f, 6.0f}, {7, 8}, {9, 10, 11}, 0}};
    kwVertexLock lock;
    ASSERT_EQ(vb->lock(lock, kwVertexLock::kLockWrite), 0);
    std::memcpy(lock._streams[0], original, sizeof original);
    vb->unlock(lock);
    const uint32_t fraction = 12;
    std::memcpy(vb->_packData.getData(), &fraction, 4);
    // 0x0102 reads as 0x0201 when its bytes are swapped once too often or too seldom, so an error
    // in the order shows.
    kwIndexBuffer* ib = indexBuffer(kwIndexFormat::findByName("i16_PS3"), {3}, f, {0x0102, 1, 0});
    // The format names a big-endian platform while the data in memory has the running machine's
    // order, so both buffers must ask for a swap.
    EXPECT_TRUE(vb->needsSwap());
    EXPECT_TRUE(ib->needsSwap());

    std::vector<uint8_t> bytes;
    Core::kwReportCapture capture;
    Core::kwObjectDirectory* in = writeAndLoad(extension, {f, vb, ib}, &bytes);
    for (const auto& r : capture.reports()) ADD_FAILURE() << r.text;
    // Memory keeps the running platform's order across the write.
    EXPECT_EQ(std::memcmp(bytesOf(vb->_data).data(), original, sizeof original), 0);
    // If neither side swapped, the loaded data would still match. Looking at the file itself rules
    // that out: 1.5 is 0x3FC00000, so its bytes must appear as 3F C0 00 00 and not reversed. The
    // text file does not hold raw bytes, so it is skipped.
    if (std::string(extension) == "kwb") {
      // The file holds the big-endian platform's order.
      EXPECT_TRUE(contains(bytes, {0x3F, 0xC0, 0x00, 0x00}));
      EXPECT_FALSE(contains(bytes, {0x00, 0x00, 0xC0, 0x3F}));
      EXPECT_TRUE(contains(bytes, {0x00, 0x00, 0x00, 0x0C}));
    }
    ASSERT_NE(in, nullptr);
    kwVertexBuffer* loaded = find<kwVertexBuffer>(in);
    kwIndexBuffer* loadedIndices = find<kwIndexBuffer>(in);
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(loadedIndices, nullptr);
    ASSERT_NE(loaded->_format, nullptr);
    EXPECT_EQ(loaded->_format->getPlatformFormat(), bigEndian);
    EXPECT_EQ(loaded->_format->_hashCode, f->_hashCode);
    EXPECT_EQ(loaded->_format->getElements()[1]._packDataOffset, 0);
    EXPECT_EQ(loaded->_vertexCount, 2u);
    const std::vector<uint8_t> data = bytesOf(loaded->_data);
    ASSERT_EQ(data.size(), sizeof original);
    EXPECT_EQ(std::memcmp(data.data(), original, sizeof original), 0);
    uint32_t word;
    std::memcpy(&word, loaded->_packData.getData(), 4);
    EXPECT_EQ(word, 12u);
    // A built-in index format comes back as the same shared object, not as a copy.
    EXPECT_EQ(loadedIndices->_format, kwIndexFormat::findByName("i16_PS3"));
    uint16_t first;
    std::memcpy(&first, bytesOf(loadedIndices->_data).data(), 2);
    EXPECT_EQ(first, 0x0102);
    // Ends the loaded buffers too; their pointers are not used after this.
    in->release();
    for (Core::kwObject* o : {static_cast<Core::kwObject*>(vb), static_cast<Core::kwObject*>(ib),
                              static_cast<Core::kwObject*>(f)}) {
      o->release();
    }
  }
};

TEST_F(VertexFilesTest, BinaryFilesOfABigEndianPlatformAreSwappedOnBothSides) {
  roundTripForABigEndianPlatform("kwb");
}

TEST_F(VertexFilesTest, TextFilesOfABigEndianPlatformAreSwappedOnBothSides) {
  roundTripForABigEndianPlatform("kwx");
}

// Damaged vertex data is refused when it is read, and what was read can be
// used (locked, moved to the platform, swapped) without reading past it.
TEST_F(VertexFilesTest, DamagedBuffersAndFormatsAreRefused) {
  struct Damage {
    const char* what;
    std::function<void(kwVertexFormat*, kwVertexBuffer*, kwIndexBuffer*, kwIndexFormat*)> apply;
  };
  const Damage damages[] = {
      {"vertex count", [](kwVertexFormat*, kwVertexBuffer* vb, kwIndexBuffer*, kwIndexFormat*) { vb->_vertexCount = 5; }},
      {"vertex data",
       [](kwVertexFormat*, kwVertexBuffer* vb, kwIndexBuffer*, kwIndexFormat*) {
         // Leaves 8 bytes where the count and vertex size call for 60.
         Core::kwMemory block;
         block.allocate(8, Core::kwGetMemoryPool(Core::kwPoolIdVertex));
         vb->_data.assign(block, true);
       }},
      {"pack data", [](kwVertexFormat*, kwVertexBuffer* vb, kwIndexBuffer*, kwIndexFormat*) { vb->_packData.release(); }},
      {"element type", [](kwVertexFormat* f, kwVertexBuffer*, kwIndexBuffer*, kwIndexFormat*) { f->getElements()[1]._type = 7; }},
      {"element stream", [](kwVertexFormat* f, kwVertexBuffer*, kwIndexBuffer*, kwIndexFormat*) { f->getElements()[0]._stream = 9; }},
      {"second stream without a table",
       [](kwVertexFormat* f, kwVertexBuffer*, kwIndexBuffer*, kwIndexFormat*) { f->getElements()[0]._stream = 1; }},
      {"shared element", [](kwVertexFormat* f, kwVertexBuffer*, kwIndexBuffer*, kwIndexFormat*) { f->getElements()[2]._mapToElement = 9; }},
      {"end record",
       [](kwVertexFormat* f, kwVertexBuffer*, kwIndexBuffer*, kwIndexFormat*) {
         // Overwrites the record that ends the element list, so a reader relying on it alone would
         // run on.
         f->getElements()[3]._type = KW_VERTEX_TYPE_FLOAT4;
       }},
      {"element offset", [](kwVertexFormat* f, kwVertexBuffer*, kwIndexBuffer*, kwIndexFormat*) { f->getElements()[1]._offset = 2; }},
      {"larger shared element",
       [](kwVertexFormat* f, kwVertexBuffer*, kwIndexBuffer*, kwIndexFormat*) {
         // Puts a 16-byte element at the offset of the 4-byte texture coordinates: 12 + 16 = 28,
         // beyond the vertex's 20 bytes.
         f->getElements()[2]._type = KW_VERTEX_TYPE_FLOAT4;
         f->getElements()[2]._mapToElement = 2;
         f->getElements()[2]._offset = f->getElements()[1]._offset;
       }},
      {"vertex size", [](kwVertexFormat* f, kwVertexBuffer*, kwIndexBuffer*, kwIndexFormat*) { f->_vertexSize = 1000; }},
      {"index count", [](kwVertexFormat*, kwVertexBuffer*, kwIndexBuffer* ib, kwIndexFormat*) { ib->_indexCount = 99; }},
      {"index data",
       [](kwVertexFormat*, kwVertexBuffer*, kwIndexBuffer* ib, kwIndexFormat*) {
         // Room for one index where the buffer counts three.
         Core::kwMemory block;
         block.allocate(2, Core::kwGetMemoryPool(Core::kwPoolIdVertex));
         ib->_data.assign(block, true);
       }},
      {"index size", [](kwVertexFormat*, kwVertexBuffer*, kwIndexBuffer*, kwIndexFormat* own) { own->_indexType = 3; }},
      {"index alignment", [](kwVertexFormat*, kwVertexBuffer*, kwIndexBuffer*, kwIndexFormat* own) { own->_alignment = 12; }},
      {"index platform", [](kwVertexFormat*, kwVertexBuffer*, kwIndexBuffer*, kwIndexFormat* own) { own->_platform = 20; }},
      {"index header", [](kwVertexFormat*, kwVertexBuffer*, kwIndexBuffer*, kwIndexFormat* own) { own->_headerSize = 70000; }},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    kwVertexFormat* f = Vx::makeFormat({{KW_VERTEX_TYPE_FLOAT3, KW_VERTEX_USAGE_POSITION},
                                        {KW_VERTEX_TYPE_SHORT2, KW_VERTEX_USAGE_TEXCOORD, 0, 0, 2},
                                        {KW_VERTEX_TYPE_FLOAT1, KW_VERTEX_USAGE_FOGCOORD}});
    ASSERT_NE(f, nullptr);
    kwVertexBuffer* vb = make<kwVertexBuffer>();
    ASSERT_EQ(vb->allocateData(vb->configure(3, f, KW_GFX_DRAW_TRIANGLES)), 0);
    // An index format of its own (written with the file, not by name).
    kwIndexFormat* own = kwIndexFormat::createFromName("i16_QUERN");
    kwIndexBuffer* ib = indexBuffer(own, {3}, f, {0, 1, 2});
    d.apply(f, vb, ib, own);
    // Started after the buffers are built, so only reports from writing and loading are counted.
    Core::kwReportCapture capture;
    Core::kwObjectDirectory* in = writeAndLoad("kwx", {f, vb, ib});
    int refused = 0;
    // Matches the wording of the message: a report counts only if its text contains this word, so
    // rewording the messages would break the test.
    for (const auto& r : capture.reports()) refused += r.text.find("refused") != std::string::npos ? 1 : 0;
    EXPECT_GE(refused, 1);
    // A load that fails outright is as good as one that drops the damaged object; only what did
    // come back is put to use.
    if (in != nullptr) {
      // What was read is used: locked, walked, moved to the platform.
      if (kwVertexBuffer* loaded = find<kwVertexBuffer>(in)) {
        kwVertexLock lock;
        // Locking may fail on a refused buffer, and then there is nothing to walk.
        if (loaded->lock(lock, kwVertexLock::kLockRead) == 0) {
          kwVec4fWalk(lock);
          loaded->unlock(lock);
        }
        // The results here and for the index buffer below are ignored, since success and refusal
        // are both fine. The calls are made to drive the code that sizes its reads from the loaded
        // fields.
        loaded->setPlatformFormat(Vx::quern());
        loaded->swapByteOrder();
      }
      if (kwIndexBuffer* loaded = find<kwIndexBuffer>(in)) {
        loaded->setPlatform(KW_GFX_PLATFORM_QUERN);
        loaded->swapIndexBytes();
        loaded->convertFormat(kwIndexFormat::findByName("i8"));
      }
      in->release();
    }
    // The originals outlive the loaded copies and are released in every round, the buffers ahead
    // of the formats they use.
    for (Core::kwObject* o : {static_cast<Core::kwObject*>(vb), static_cast<Core::kwObject*>(ib),
                              static_cast<Core::kwObject*>(own), static_cast<Core::kwObject*>(f)}) {
      o->release();
    }
  }
}

}  // namespace
}  // namespace Gfx
