/*
 * Draws small shapes and textures with the device, copies the colour surface into an image and
 * compares single pixels with values worked out in the test. DrawGlesTest::open() leaves a scene
 * begun on a surface cleared to transparent black; a test then fills an image, bind() uploads it,
 * drawQuad() or fullScreenTextured() draws it, read() fetches the result, and pixel() or
 * expectTexels() looks at it. The read-back image is shared state: a later read() overwrites it,
 * so checks belong before the next one. The skinned test compares the device with its own
 * transform of the corners, and the 16-bit tests work on packed values.
 */
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gfx/device/gl/gl_texture_expand.h"
#include "gfx/device/vertex_buffer.h"
#include "gfx/image/image2.h"
#include "platform/eagl/eagl.h"
#include "tests/gfx/device/vertex_test_helpers.h"
#include "tests/gfx/gfx_fixture.h"
#include "tests/support/report_capture.h"
#include "tests/gfx/device/gles_environment.h"

// Drawing with the default shaders on the real OpenGL ES of headless Mesa:
// untextured and textured geometry, the palette and PVRTC expanders, and
// read-back. Expectations are computed here: exact at flat interiors
// sampled at pixel centres.

namespace Gfx {
namespace {

// Both sizes divide evenly by the 2, 4 and 8 texel textures used here: a 4 x 4 texture gives
// texels of 16 x 12 pixels, so no texel border falls inside a pixel.
constexpr int kWidth = 64;
constexpr int kHeight = 48;

// Channels are int and not bytes, so pixel() can return -1 and the tests can hold raw 5-bit and
// 6-bit fields.
struct Rgba {
  int r, g, b, a;
};

class DrawGlesTest : public GfxTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kGlesEnvironment);
    GfxTest::SetUp();
    kwRegisterStartupGraphicsClasses();
    device = static_cast<kwVisualContext*>(kwPlatformVisualContext::getClassMetaSafe()->createInstance(nullptr));
    ASSERT_NE(device, nullptr);
    layer.setBounds(kWidth, kHeight);
    device->setNativeWindowHandle(&layer);
  }
  void TearDown() override {
    Core::kwObjectRelease(readBack);
    Core::kwObjectRelease(device);
    GfxTest::TearDown();
  }
  void open(const char* color, int multisample = KW_GFX_MULTISAMPLE_NONE) {
    kwVideoFormat format;
    format._width = kWidth;
    format._height = kHeight;
    format._multisampleType = multisample;
    format._colorFormat = color;
    format._depthFormat = "d24s8";
    ASSERT_EQ(device->open(&format), Keel::kSuccess);
    ASSERT_EQ(kwGl->glGetError(), GLenum{GL_NO_ERROR});
    ASSERT_TRUE(device->beginScene());
    // Alpha 0 tells untouched pixels from drawn black ones: outside a shape a test expects {0, 0,
    // 0, 0}.
    device->setClearColor(Math::kwVec4f(0.0f, 0.0f, 0.0f, 0.0f));
    device->clearRenderDestination(7);
    // The shapes lie at z = 0, and some tests draw several full-screen quads over each other, so
    // depth must not decide which one stays.
    device->setDepthTestState(false);
    device->setCullFaceState(false);
  }
  // A transient array of positions (and texture coordinates) drawn as one
  // strip or list.
  void drawQuad(const std::vector<float>& vertices, bool textured, KW_GFX_DRAW type = KW_GFX_DRAW_TRIANGLE_STRIP) {
    kwVertexFormat* format =
        textured ? Vx::makeFormat({{KW_VERTEX_TYPE_FLOAT3, KW_VERTEX_USAGE_POSITION}, {KW_VERTEX_TYPE_FLOAT2, KW_VERTEX_USAGE_TEXCOORD}})
                 : Vx::makeFormat({{KW_VERTEX_TYPE_FLOAT3, KW_VERTEX_USAGE_POSITION}});
    // Counted in floats: 3 for the position and 2 for the texture coordinate. The 20 floats of the
    // full-screen quad make 4 vertices.
    const int stride = textured ? 5 : 3;
    const unsigned count = static_cast<unsigned>(vertices.size()) / static_cast<unsigned>(stride);
    // The last argument makes the array transient, so no releaseVertexArray() follows, unlike for
    // the skinned test's array, which is created with false.
    kwVertexArray* array = device->createVertexArray(count, format, type, true);
    ASSERT_NE(array, nullptr);
    kwVertexLock lock;
    ASSERT_EQ(array->lock(lock, kwVertexLock::kLockWrite), 0);
    // The whole list is copied as one block, which relies on a single stream with the elements
    // packed in the order of the format.
    std::memcpy(lock._streams[0], vertices.data(), vertices.size() * sizeof(float));
    array->unlock(lock);
    device->setVertexArray(array);
    // The device takes a number of triangles, not vertices: a strip of 4 vertices gives 4 - 2 = 2,
    // a list of 3 gives 3 / 3 = 1.
    device->draw(type, type == KW_GFX_DRAW_TRIANGLE_STRIP ? static_cast<int>(count) - 2 : static_cast<int>(count) / 3, 0);
    device->setVertexArray(nullptr);
    format->release();
  }
  void fullScreenTextured() {
    // Each vertex is x, y, z, u, v. Corner (-1, -1) gets texture coordinate (0, 0), so texel row 0
    // lands on pixel row 0 and nothing has to be flipped in the expectations.
    drawQuad({-1, -1, 0, 0, 0, 1, -1, 0, 1, 0, -1, 1, 0, 0, 1, 1, 1, 0, 1, 1}, true);
  }
  // Reads the colour surface back into the image (kept for pixel()).
  void read() {
    // Created on the first call and reused afterwards; a test that needs another kind of image
    // puts its own into readBack and does the copy itself.
    if (readBack == nullptr) readBack = static_cast<kwImage2*>(kwImage2::getClassMetaSafe()->createInstance(nullptr));
    kwCopyRenderDestinationParams copy;
    copy.image = readBack;
    copy.width = kWidth;
    copy.height = kHeight;
    ASSERT_TRUE(device->copyRenderDestination(copy));
    // pixel() assumes four bytes per pixel with red first, so the format is checked here.
    ASSERT_EQ(std::string(readBack->getFormat()->getName().c_str()), "r8g8b8a8_quern");
  }
  Rgba pixel(int x, int y) const {
    kwImageLevel begin;
    kwImageLevel end;
    // -1 is a value no stored channel can have, so a failed lock is not taken for black.
    if (readBack->lock(&begin, &end, true) != 0) return {-1, -1, -1, -1};
    // Rows are stepped by the pitch, which need not equal width * 4.
    const uint8_t* p = begin.firstByte() + y * begin.pitch() + x * 4;
    const Rgba out{p[0], p[1], p[2], p[3]};
    readBack->unlock();
    return out;
  }
  static void expectNear(const Rgba& got, const Rgba& want, int tolerance, const char* what) {
    EXPECT_NEAR(got.r, want.r, tolerance) << what;
    EXPECT_NEAR(got.g, want.g, tolerance) << what;
    EXPECT_NEAR(got.b, want.b, tolerance) << what;
    EXPECT_NEAR(got.a, want.a, tolerance) << what;
  }
  kwImage2* image(const char* format, int w, int h) {
    auto* i = static_cast<kwImage2*>(kwImage2::getClassMetaSafe()->createInstance(nullptr));
    // allocate() returns the number of bytes needed, which allocateData() then takes; zero or less
    // counts as failure. The caller owns the image and releases it.
    const int size = i->allocate(w, h, 1, 1, 1, kwMetaImageInfo::getMetaImage(Core::kwStringRef(format)));
    EXPECT_GT(size, 0);
    EXPECT_EQ(i->allocateData(size), 0);
    return i;
  }
  // Uploads the image as the texture of unit 0, nearest filtering.
  int bind(kwImage2* i) {
    // The checks below are EXPECT, because ASSERT cannot be used in a function that returns a
    // value.
    const int handle = device->createTexture(i->_width, i->_height, 1, i->getFormat(), KW_GFX_TEXTURE_SOURCE_IMAGE,
                                             KW_GFX_MULTISAMPLE_NONE, 1, 1);
    EXPECT_GE(handle, 0);
    EXPECT_EQ(device->setTextureSource(handle, i, false), 1);
    EXPECT_EQ(kwGl->glGetError(), GLenum{GL_NO_ERROR});
    // Nearest filtering gives every pixel of a texel the texel's own value, without mixing in its
    // neighbours.
    device->setTextureFilter(KW_GFX_TEXTURE_FILTER_NEAREST, KW_GFX_TEXTURE_FILTER_NEAREST, 0);
    device->setTexture(handle, 0);
    // White leaves the texel colours as they are, whatever colour an earlier draw has set.
    device->setColor(Math::kwVec4f(1.0f, 1.0f, 1.0f, 1.0f));
    return handle;
  }
  // Checks the centre of every texel of a w x h texture drawn full screen.
  template <class F>
  void expectTexels(int w, int h, F expected, int tolerance, const char* what) {
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        // The middle of the texel in pixels: for w = 4 and x = 1 this is 3 * 64 / 8 = 24, within
        // the texel's pixels 16 to 31.
        const int px = (2 * x + 1) * kWidth / (2 * w);
        const int py = (2 * y + 1) * kHeight / (2 * h);
        expectNear(pixel(px, py), expected(x, y), tolerance, what);
      }
    }
  }

  Eagl::EAGLLayer layer;
  kwVisualContext* device = nullptr;
  // Owned by the fixture, whether read() or the test created it; TearDown() releases it.
  kwImage2* readBack = nullptr;
};

TEST_F(DrawGlesTest, AnUntexturedTriangleTakesTheConstantColour) {
  open("r8g8b8a8");
  device->setColor(Math::kwVec4f(0.2f, 0.4f, 0.6f, 1.0f));
  // The triangle covers the half of the surface next to pixel (0, 0); its long edge runs between
  // the two other corners, well away from both sampled pixels.
  drawQuad({-1, -1, 0, 1, -1, 0, -1, 1, 0}, false, KW_GFX_DRAW_TRIANGLES);
  read();
  expectNear(pixel(4, 4), {unorm8(0.2f), unorm8(0.4f), unorm8(0.6f), 255}, 0, "inside");
  expectNear(pixel(60, 44), {0, 0, 0, 0}, 0, "outside");
  EXPECT_EQ(device->_drawCallCount, 1);
  EXPECT_EQ(kwGl->glGetError(), GLenum{GL_NO_ERROR});
}

TEST_F(DrawGlesTest, TexturedQuadsInRgba8AndRgb565) {
  open("r8g8b8a8");
  kwImage2* rgba = image("r8g8b8a8_quern", 4, 4);
  kwImageLevel begin;
  kwImageLevel end;
  ASSERT_EQ(rgba->lock(&begin, &end, true), 0);
  // Each texel has its own colour, and the values stay within a byte: at most 180 in red and 210
  // in green, and blue from 195 to 255.
  auto rgbaTexel = [](int x, int y) { return Rgba{x * 60, y * 70, 255 - x * 20, 255}; };
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      uint8_t* p = begin.firstByte() + y * begin.pitch() + x * 4;
      const Rgba c = rgbaTexel(x, y);
      p[0] = static_cast<uint8_t>(c.r);
      p[1] = static_cast<uint8_t>(c.g);
      p[2] = static_cast<uint8_t>(c.b);
      p[3] = static_cast<uint8_t>(c.a);
    }
  }
  rgba->unlock();
  bind(rgba);
  fullScreenTextured();
  read();
  expectTexels(4, 4, rgbaTexel, 0, "rgba8");

  kwImage2* rgb565 = image("b5g6r5_quern", 4, 2);
  ASSERT_EQ(rgb565->lock(&begin, &end, true), 0);
  // Raw field values, not bytes: red reaches 28 and blue 31 of 31, green 43 of 63. Alpha is
  // unused, as 565 has none.
  auto value565 = [](int x, int y) { return Rgba{x * 9 + 1, y * 40 + 3, 31 - x * 7, 0}; };
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 4; ++x) {
      const Rgba v = value565(x, y);
      // Red takes the top five bits. Texel (1, 1) has fields 10, 43 and 24 and packs to 0x5578.
      const uint16_t packed = static_cast<uint16_t>((v.r << 11) | (v.g << 5) | v.b);
      std::memcpy(begin.firstByte() + y * begin.pitch() + x * 2, &packed, 2);
    }
  }
  rgb565->unlock();
  bind(rgb565);
  fullScreenTextured();
  read();
  expectTexels(4, 2, [&](int x, int y) {
    const Rgba v = value565(x, y);
    // Fields are widened by rounding, while a driver may repeat the top bits instead: red 28
    // becomes 230 one way and 231 the other, hence the tolerance of 1.
    return Rgba{static_cast<int>(std::lround(v.r * 255.0 / 31.0)), static_cast<int>(std::lround(v.g * 255.0 / 63.0)),
                static_cast<int>(std::lround(v.b * 255.0 / 31.0)), 255};
  }, 1, "rgb565");
  rgba->release();
  rgb565->release();
}

TEST_F(DrawGlesTest, PaletteTexturesExpandWithTheLowNibbleFirst) {
  open("r8g8b8a8");
  kwImage2* paletted = image("p4_r8g8b8a8_quern", 4, 4);
  kwImageLevel begin;
  kwImageLevel end;
  ASSERT_EQ(paletted->lock(&begin, &end, true), 0);
  // The palette is written at the start of the data, while the indices begin at firstByte().
  uint8_t* palette = begin.data;
  for (int i = 0; i < 16; ++i) {
    // The last entry, 15, is (240, 15, 75), so no channel leaves the byte range.
    palette[i * 4] = static_cast<uint8_t>(i * 16);
    palette[i * 4 + 1] = static_cast<uint8_t>(255 - i * 16);
    palette[i * 4 + 2] = static_cast<uint8_t>(i * 5);
    palette[i * 4 + 3] = 255;
  }
  // The 16 texels use each of the 16 entries once, and neighbours differ, so a wrong order shows.
  auto index = [](int x, int y) { return (x + 4 * y + 3) % 16; };
  for (int y = 0; y < 4; ++y) {
    uint8_t* row = begin.firstByte() + y * begin.pitch();
    // Two texels share a byte, the left one in the low nibble: row 0 starts with indices 3 and 4,
    // giving 0x43. Swapped nibbles would exchange the columns in pairs.
    row[0] = static_cast<uint8_t>(index(0, y) | (index(1, y) << 4));
    row[1] = static_cast<uint8_t>(index(2, y) | (index(3, y) << 4));
  }
  paletted->unlock();
  bind(paletted);
  fullScreenTextured();
  read();
  expectTexels(4, 4, [&](int x, int y) {
    const int i = index(x, y);
    return Rgba{i * 16, 255 - i * 16, i * 5, 255};
  }, 0, "palette");
  paletted->release();
}

TEST_F(DrawGlesTest, PvrtcTexturesExpandThroughTheShim) {
  open("r8g8b8a8");
  // 8 x 8 texels at 4 bits: 2 x 2 blocks of one opaque colour (A = B).
  kwImage2* flat = image("pvrtc4_alpha_quern", 8, 8);
  kwImageLevel begin;
  kwImageLevel end;
  ASSERT_EQ(flat->lock(&begin, &end, true), 0);
  // Blue of colour A has one bit less than that of B: 5 is 0101 in four bits and widens to 01010,
  // which is the 10 of colour B. The end colours are therefore equal.
  const uint32_t colourA = 0x8000u | (20u << 10) | (9u << 5) | (5u << 1);
  const uint32_t colourB = 0x8000u | (20u << 10) | (9u << 5) | 10u;
  for (int b = 0; b < 4; ++b) {
    // The first word runs through all four two-bit mixing values; between two equal colours they
    // must change nothing.
    const uint32_t words[2] = {0x1B1B1B1Bu, colourA | (colourB << 16)};
    // Four blocks of 8 bytes make the 32 bytes given to the expander. They are identical, so the
    // order of the blocks in memory does not matter.
    std::memcpy(begin.firstByte() + b * 8, words, 8);
  }
  std::vector<uint8_t> expected(8 * 8 * 4);
  // The expander is also called directly, while the image is locked, because the pointer comes
  // from that lock.
  ASSERT_TRUE(kwExpandPvrtc(begin.firstByte(), 32, 8, 8, false, true, expected.data()));
  flat->unlock();
  bind(flat);
  fullScreenTextured();
  read();
  // 20, 9 and 10 of 31 widen to 165, 74 and 82. Repeating the top bits gives the same numbers, so
  // no tolerance is needed.
  const Rgba want{static_cast<int>(std::lround(20 * 255.0 / 31.0)), static_cast<int>(std::lround(9 * 255.0 / 31.0)),
                  static_cast<int>(std::lround(10 * 255.0 / 31.0)), 255};
  expectTexels(8, 8, [&](int, int) { return want; }, 0, "flat pvrtc");
  EXPECT_EQ(expected[0], want.r);
  flat->release();
}

TEST_F(DrawGlesTest, ARgb565BackBufferReadsBackInItsOwnFormat) {
  open("r5g6b5");
  device->setColor(Math::kwVec4f(1.0f, 0.5f, 0.25f, 1.0f));
  drawQuad({-1, -1, 0, 1, -1, 0, -1, 1, 0}, false, KW_GFX_DRAW_TRIANGLES);
  // The image is left without a format, so the copy gives it that of the back buffer. read()
  // cannot be used, since it insists on 8-bit channels.
  readBack = static_cast<kwImage2*>(kwImage2::getClassMetaSafe()->createInstance(nullptr));
  kwCopyRenderDestinationParams copy;
  copy.image = readBack;
  copy.width = kWidth;
  copy.height = kHeight;
  ASSERT_TRUE(device->copyRenderDestination(copy));
  const std::string format = readBack->getFormat()->getName().c_str();
  ASSERT_EQ(format, "b5g6r5_quern");
  kwImageLevel begin;
  kwImageLevel end;
  ASSERT_EQ(readBack->lock(&begin, &end, true), 0);
  uint16_t v = 0;
  // Pixel (4, 4), at two bytes per pixel.
  std::memcpy(&v, begin.firstByte() + 4 * begin.pitch() + 4 * 2, 2);
  const long r = std::lround((v >> 11) * 255.0 / 31.0);
  const long g = std::lround(((v >> 5) & 63) * 255.0 / 63.0);
  const long b = std::lround((v & 31) * 255.0 / 31.0);
  readBack->unlock();
  // 565 keeps 5 or 6 bits of each channel.
  EXPECT_NEAR(r, 255, 9);
  // The tolerances allow about one step of a channel: 255 / 63 is 4.05 for green, 255 / 31 is 8.2
  // for red and blue.
  EXPECT_NEAR(g, 128, 5);
  EXPECT_NEAR(b, 64, 9);
}

TEST_F(DrawGlesTest, AMultisampledEdgePixelLiesBetweenItsColours) {
  open("r8g8b8a8", KW_GFX_MULTISAMPLE_4X);
  device->setColor(Math::kwVec4f(1.0f, 1.0f, 1.0f, 1.0f));
  // The diagonal from (-1, -1) to (1, 1) crosses pixel centres' cells.
  drawQuad({-1, -1, 0, 1, -1, 0, 1, 1, 0}, false, KW_GFX_DRAW_TRIANGLES);
  read();
  int between = 0;
  for (int x = 0; x < kWidth; ++x) {
    // The row in which the diagonal crosses column x: column 10 gives 10 * 48 / 64 = 7.
    const int y = x * kHeight / kWidth;
    const Rgba p = pixel(x, y);
    // With one sample per pixel a white shape on black gives only 0 or 255; a value between them
    // needs several samples resolved into one.
    if (p.r > 0 && p.r < 255) ++between;
  }
  // One such pixel is enough, because the sample positions, and so the exact values, are the
  // driver's choice.
  EXPECT_GT(between, 0);
  expectNear(pixel(60, 2), {255, 255, 255, 255}, 0, "inside");
  expectNear(pixel(2, 45), {0, 0, 0, 0}, 0, "outside");
}

TEST_F(DrawGlesTest, ASkinnedMeshMatchesTheProcessorReference) {
  open("r8g8b8a8");
  device->setColor(Math::kwVec4f(1.0f, 1.0f, 1.0f, 1.0f));
  device->setVertexBlendingState(true);
  kwVertexFormat* format = Vx::makeFormat({{KW_VERTEX_TYPE_FLOAT3, KW_VERTEX_USAGE_POSITION},
                                           {KW_VERTEX_TYPE_FLOAT1, KW_VERTEX_USAGE_BLENDWEIGHTS, 0, 0, 0, 0, 1},
                                           {KW_VERTEX_TYPE_UBYTE4, KW_VERTEX_USAGE_BLENDINDICES, 0, 0, 0, 0, 1}});
  // Two triangles, one on each bone.
  const float corners[6][2] = {{-1, -1}, {0, -1}, {-1, 0}, {0, 0}, {0.8f, 0}, {0, 0.8f}};
  // Skinned arrays keep their vertices on the processor: a loaded array.
  auto* buffer = static_cast<kwVertexBuffer*>(kwVertexBuffer::getClassMetaSafe()->createInstance(nullptr));
  ASSERT_EQ(buffer->allocateData(buffer->configure(6, format, KW_GFX_DRAW_TRIANGLES)), 0);
  ASSERT_EQ(buffer->setPlatformFormat(Vx::quern()), 0);
  // Offsets and vertex size are taken from the buffer after setPlatformFormat(), not from the
  // format built above, whose layout need not be the same.
  const kwVertexFormat* bound = buffer->_format;
  const kwVertexElement* elements = bound->getElements();
  kwVertexLock lock;
  ASSERT_EQ(buffer->lock(lock, kwVertexLock::kLockWrite), 0);
  auto* bytes = static_cast<uint8_t*>(lock._streams[0]);
  for (int v = 0; v < 6; ++v) {
    uint8_t* vertex = bytes + v * bound->_vertexSize;
    const float position[3] = {corners[v][0], corners[v][1], 0.0f};
    const float weight = 1.0f;
    // Vertices 0 to 2 get bone 0 and vertices 3 to 5 bone 1. With a weight of 1 each vertex
    // follows a single bone.
    const uint8_t index[4] = {static_cast<uint8_t>(v / 3), 0, 0, 0};
    for (int e = 0; e < bound->getElementCount(); ++e) {
      // Elements are found by usage, so their order in the buffer's format does not matter.
      if (elements[e]._usage == KW_VERTEX_USAGE_POSITION) std::memcpy(vertex + elements[e]._offset, position, 12);
      if (elements[e]._usage == KW_VERTEX_USAGE_BLENDWEIGHTS) std::memcpy(vertex + elements[e]._offset, &weight, 4);
      if (elements[e]._usage == KW_VERTEX_USAGE_BLENDINDICES) std::memcpy(vertex + elements[e]._offset, index, 4);
    }
  }
  buffer->unlock(lock);
  kwVertexArray* array =
      device->createVertexArray(buffer->getStripCounts(), 1, buffer->_format, KW_GFX_DRAW_TRIANGLES, false);
  ASSERT_NE(array, nullptr);
  ASSERT_EQ(array->loadFromBuffer(buffer), 0);
  ASSERT_TRUE(array->_skinned);
  Math::kwMatrix44f bones[2];
  bones[0].makeTranslation(Math::kwVec3f(0.5f, 0.25f, 0.0f));
  Math::kwMatrix44f rotation;
  rotation.makeIdentity();
  // A rotation in the second bone makes a mix-up of rows and columns visible, as it would turn the
  // triangle the other way.
  rotation.setRotation(0.5f, Math::kwVec3f(0.0f, 0.0f, 1.0f));
  Math::kwMatrix44f shift;
  shift.makeTranslation(Math::kwVec3f(-0.3f, -0.2f, 0.0f));
  bones[1].multiply(rotation, shift);
  device->setBlendMatrices(2, bones);
  ASSERT_NE(array->_format->_softwareBlendedFormat, nullptr);
  ASSERT_NE(array->_format->_blender, nullptr);
  device->setVertexArray(array);
  device->draw(KW_GFX_DRAW_TRIANGLES, 2, 0);
  device->setVertexArray(nullptr);
  read();
  // The reference: each corner through its bone (row vectors), then the
  // pixels whose centres lie well inside a triangle or well outside both.
  float moved[6][2];
  for (int v = 0; v < 6; ++v) {
    const Math::kwMatrix44f& m = bones[v / 3];
    // Row 3 holds the translation, and z is 0 so row 2 drops out. Corner (-1, -1) goes through
    // bone 0 to (-0.5, -0.75).
    moved[v][0] = corners[v][0] * m.m[0][0] + corners[v][1] * m.m[1][0] + m.m[3][0];
    moved[v][1] = corners[v][0] * m.m[0][1] + corners[v][1] * m.m[1][1] + m.m[3][1];
  }
  // The signed distance of a point from the line through a and b, positive on its left. Dividing
  // by the length of the edge makes it a true distance in clip units.
  auto side = [](const float* a, const float* b, float x, float y) {
    return ((b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0])) /
           std::sqrt((b[0] - a[0]) * (b[0] - a[0]) + (b[1] - a[1]) * (b[1] - a[1]));
  };
  int checked = 0;
  int inside = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // The pixel centre in clip space: column 0 lies at 0.5 * 2 / 64 - 1 = -0.984.
      const float fx = (x + 0.5f) * 2.0f / kWidth - 1.0f;
      const float fy = (y + 0.5f) * 2.0f / kHeight - 1.0f;
      bool in = false;
      bool near = false;
      for (int t = 0; t < 2; ++t) {
        const float* a = moved[3 * t];
        const float* b = moved[3 * t + 1];
        const float* c = moved[3 * t + 2];
        float d[3] = {side(a, b, fx, fy), side(b, c, fx, fy), side(c, a, fx, fy)};
        // The third corner tells which side of the first edge is the inner one, so the test works
        // for either winding.
        const float sign = side(a, b, c[0], c[1]) > 0 ? 1.0f : -1.0f;
        float least = 10.0f;
        bool all = true;
        for (float e : d) {
          all = all && e * sign > 0;
          least = std::fmin(least, std::fabs(e));
        }
        in = in || all;
        // Pixels within 0.1 of an edge's line are left out, about 3 columns or 2 rows, so
        // rasterisation rules and rounding cannot decide the result.
        near = near || least < 0.1f;
      }
      if (near) continue;
      ++checked;
      inside += in ? 1 : 0;
      const Rgba p = pixel(x, y);
      ASSERT_EQ(p.r, in ? 255 : 0) << x << ", " << y;
    }
  }
  // Both groups must be well filled; otherwise the loop could pass by having skipped nearly
  // everything.
  EXPECT_GT(inside, 100);
  EXPECT_GT(checked - inside, 100);
  // With blending off the array is drawn as it is: the first triangle
  // covers the bottom-left corner again.
  EXPECT_EQ(pixel(1, 1).r, 0);
  // Until now the pixel was empty because bone 0 had moved the corner from pixel (0, 0) to about
  // (16, 6).
  device->setVertexBlendingState(false);
  device->clearRenderDestination(1);
  // Drawing the same array again shows that blending left its own vertices unchanged.
  device->setVertexArray(array);
  device->draw(KW_GFX_DRAW_TRIANGLES, 2, 0);
  device->setVertexArray(nullptr);
  read();
  EXPECT_EQ(pixel(1, 1).r, 255);
  // This array is not transient, so it is given back explicitly.
  device->releaseVertexArray(array);
  buffer->release();
  format->release();
}

// ---- Sixteen-bit surfaces and textures, cube maps, kept read-back images ----

// The 16-bit value of pixel (x, y) of a locked 16-bit image.
uint16_t value16(kwImage2* image, int x, int y) {
  kwImageLevel begin;
  kwImageLevel end;
  // A failed lock gives 0, the same as a cleared pixel, so a test needs a nonzero pixel of the
  // same image as well.
  if (image->lock(&begin, &end, true) != 0) return 0;
  uint16_t v = 0;
  std::memcpy(&v, begin.firstByte() + y * begin.pitch() + x * 2, 2);
  image->unlock();
  return v;
}

class SixteenBitGlesTest : public DrawGlesTest {
 protected:
  // A 4x multisampled back buffer of the format opens, draws and resolves:
  // an edge pixel lies between its colours.
  void multisampled(const char* colour, int tolerance) {
    open(colour, KW_GFX_MULTISAMPLE_4X);
    device->setColor(Math::kwVec4f(1.0f, 1.0f, 1.0f, 1.0f));
    drawQuad({-1, -1, 0, 1, -1, 0, 1, 1, 0}, false, KW_GFX_DRAW_TRIANGLES);
    readBack = static_cast<kwImage2*>(kwImage2::getClassMetaSafe()->createInstance(nullptr));
    kwMetaImage* rgba = kwMetaImageInfo::getMetaImage(Core::kwStringRef("r8g8b8a8_quern"));
    // The image gets its format before the copy and keeps it. An empty one would take the back
    // buffer's 16-bit format, which pixel() cannot read.
    ASSERT_GT(readBack->allocate(kWidth, kHeight, 1, 1, 1, rgba), 0);
    ASSERT_EQ(readBack->allocateData(readBack->getDataSize()), 0);
    kwCopyRenderDestinationParams copy;
    copy.image = readBack;
    copy.width = kWidth;
    copy.height = kHeight;
    ASSERT_TRUE(device->copyRenderDestination(copy));
    int between = 0;
    for (int x = 0; x < kWidth; ++x) {
      const Rgba p = pixel(x, x * kHeight / kWidth);
      // The margin keeps a fully black or white pixel that is one channel step off from counting
      // as an edge.
      if (p.r > tolerance && p.r < 255 - tolerance) ++between;
    }
    EXPECT_GT(between, 0) << colour;
    expectNear(pixel(60, 2), {255, 255, 255, 255}, 0, colour);
    // The drawable of a 16-bit back buffer is 565: it keeps no alpha.
    expectNear(pixel(2, 45), {0, 0, 0, 255}, 0, colour);
    EXPECT_EQ(kwGl->glGetError(), GLenum{GL_NO_ERROR});
  }
};

TEST_F(SixteenBitGlesTest, A565BackBufferIsMultisampled) { multisampled("r5g6b5", 8); }
// 17 is one step of a 4-bit channel, 255 / 15; the 5-bit formats pass 8, for 255 / 31.
TEST_F(SixteenBitGlesTest, A4444BackBufferIsMultisampled) { multisampled("r4g4b4a4", 17); }
TEST_F(SixteenBitGlesTest, A5551BackBufferIsMultisampled) { multisampled("r5g5b5a1", 8); }

TEST_F(DrawGlesTest, ReversedSixteenBitFormatsDrawTheirOwnColours) {
  open("r8g8b8a8");
  // Red on the left half, blue on the right, in each format's own order
  // (the first channel of its name in the lowest bits).
  struct Row {
    const char* format;
    // Whole texels with any alpha bits set: in 0xF00F the low nibble is red and the high one
    // alpha, and in 0xFC00 bit 15 is alpha and the five below it blue. Fields are full or empty,
    // so they widen exactly.
    uint16_t red, blue;
  };
  for (const Row& r : {Row{"r5g6b5_quern", 0x001F, 0xF800}, Row{"r4g4b4a4_quern", 0xF00F, 0xFF00},
                       Row{"r5g5b5a1_quern", 0x801F, 0xFC00}, Row{"b5g6r5_quern", 0xF800, 0x001F}}) {
    kwImage2* texture = image(r.format, 4, 4);
    kwImageLevel begin;
    kwImageLevel end;
    ASSERT_EQ(texture->lock(&begin, &end, true), 0);
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 4; ++x) std::memcpy(begin.firstByte() + y * begin.pitch() + x * 2, x < 2 ? &r.red : &r.blue, 2);
    }
    texture->unlock();
    const int handle = bind(texture);
    fullScreenTextured();
    read();
    expectTexels(4, 4, [](int x, int) { return x < 2 ? Rgba{255, 0, 0, 255} : Rgba{0, 0, 255, 255}; }, 0, r.format);
    // The unit lets go of the texture before it is deleted, and the next format starts with a new
    // one.
    device->setTexture(-1, 0);
    device->deleteTexture(handle);
    texture->release();
  }
}

TEST_F(DrawGlesTest, PaletteCubeMapsKeepTheFirstFacesPalette) {
  open("r8g8b8a8");
  auto* cube = static_cast<kwImage2*>(kwImage2::getClassMetaSafe()->createInstance(nullptr));
  const int size = cube->allocate(4, 4, 1, 1, 6, kwMetaImageInfo::getMetaImage(Core::kwStringRef("p4_r8g8b8a8_quern")));
  ASSERT_GT(size, 0);
  ASSERT_EQ(cube->allocateData(size), 0);
  kwImageLevel begin;
  kwImageLevel end;
  ASSERT_EQ(cube->lock(&begin, &end, true), 0);
  for (int i = 0; i < 16; ++i) {
    // One palette is written for the whole cube, and the six faces are all expected to be read
    // through it.
    const uint8_t entry[4] = {static_cast<uint8_t>(i * 16), static_cast<uint8_t>(255 - i * 16), static_cast<uint8_t>(i * 5), 255};
    std::memcpy(begin.data + i * 4, entry, 4);
  }
  // Face k: every texel takes entry k + 1.
  for (kwImageLevel face = begin; face.index < end.index; ++face.index) {
    const int k = face.index;
    // Both nibbles hold the same index, so face 2 is filled with 0x33 and neither nibble nor texel
    // order plays a part.
    std::memset(face.firstByte(), (k + 1) | ((k + 1) << 4), static_cast<size_t>(face.nextFirstByte() - face.firstByte()));
  }
  cube->unlock();
  cube->_oglDiscardOriginalImage = false;
  const int handle = device->createTexture(4, 4, 1, cube->getFormat(), KW_GFX_TEXTURE_SOURCE_IMAGE, KW_GFX_MULTISAMPLE_NONE, 1, 6);
  ASSERT_GE(handle, 0);
  ASSERT_EQ(device->setTextureSource(handle, cube, false), 1);
  ASSERT_EQ(kwGl->glGetError(), GLenum{GL_NO_ERROR});
  // Each face read back through a framebuffer of its own.
  GLint drawn = 0;
  // The binding is saved because the device draws into a framebuffer of its own, which need not be
  // 0; it is put back after the loop.
  kwGl->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &drawn);
  GLuint framebuffer = 0;
  kwGl->glGenFramebuffersOES(1, &framebuffer);
  kwGl->glBindFramebufferOES(GL_FRAMEBUFFER, framebuffer);
  for (int k = 0; k < 6; ++k) {
    // The six face targets have consecutive values, so adding k selects the face.
    kwGl->glFramebufferTexture2DOES(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_CUBE_MAP_POSITIVE_X + k,
                                    device->getTexture(handle)->_glName, 0);
    ASSERT_EQ(kwGl->glCheckFramebufferStatusOES(GL_FRAMEBUFFER), GLenum{GL_FRAMEBUFFER_COMPLETE}) << k;
    uint8_t texel[4] = {};
    // Any texel would do, as a face has one colour: face 5 must show entry 6, which is (96, 159,
    // 30).
    kwGl->glReadPixels(1, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    const int i = k + 1;
    expectNear({texel[0], texel[1], texel[2], texel[3]}, {i * 16, 255 - i * 16, i * 5, 255}, 0, "face");
  }
  kwGl->glBindFramebufferOES(GL_FRAMEBUFFER, static_cast<GLuint>(drawn));
  kwGl->glDeleteFramebuffersOES(1, &framebuffer);
  device->deleteTexture(handle);
  cube->release();
}

TEST_F(DrawGlesTest, KeptImagesOfAnotherFormatGetTheDrawnPixelsConverted) {
  // Created before the device opens, and cleared before each refused format below.
  Core::kwReportCapture capture;
  open("r8g8b8a8");
  device->setColor(Math::kwVec4f(1.0f, 0.5f, 0.25f, 1.0f));
  drawQuad({-1, -1, 0, 1, -1, 0, -1, 1, 0}, false, KW_GFX_DRAW_TRIANGLES);
  auto kept = [&](const char* format) {
    auto* i = image(format, kWidth, kHeight);
    kwCopyRenderDestinationParams copy;
    copy.image = i;
    copy.width = kWidth;
    copy.height = kHeight;
    const bool copied = device->copyRenderDestination(copy);
    EXPECT_EQ(kwGl->glGetError(), GLenum{GL_NO_ERROR}) << format;
    // The copy must convert into the image's own format and not replace it with that of the
    // surface.
    EXPECT_STREQ(i->getFormat()->getName().c_str(), format);
    return std::pair{copied, i};
  };
  // 565 as OpenGL ES packs it (red in the high bits): (31, 32, 8) within
  // the rounding of the conversion.
  auto [copied, rgb565] = kept("b5g6r5_quern");
  EXPECT_TRUE(copied);
  // Pixel (4, 4) lies inside the triangle and (60, 44) outside, where the cleared value 0 must
  // survive the conversion.
  const uint16_t v = value16(rgb565, 4, 4);
  EXPECT_EQ(v >> 11, 31);
  EXPECT_NEAR((v >> 5) & 63, 32, 1);
  EXPECT_NEAR(v & 31, 8, 1);
  EXPECT_EQ(value16(rgb565, 60, 44), 0);
  rgb565->release();
  // Formats the pixels cannot be converted to (the reversed 565 and the
  // palette forms have no edge) fail, reported, and leave no error behind.
  for (const char* format : {"r5g6b5_quern", "p8_r8g8b8a8_quern"}) {
    // Clearing in each round makes the count below belong to this format alone.
    capture.clear();
    auto [refused, i] = kept(format);
    EXPECT_FALSE(refused) << format;
    EXPECT_GE(capture.count(Core::kError), 1) << format;
    // A refused copy still leaves the image with the caller, who releases it.
    i->release();
  }
}

}  // namespace
}  // namespace Gfx
