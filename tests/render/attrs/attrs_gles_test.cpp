#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "core/object/registration/class_registration.h"
#include "gfx/device/vertex_buffer.h"
#include "platform/eagl/eagl.h"
#include "render/attrs/attr_queue.h"
#include "render/attrs/geometry_attr.h"
#include "render/attrs/matrix_attrs.h"
#include "render/attrs/state_attrs.h"
#include "render/attrs/texture_attrs.h"
#include "gfx/image/image2.h"
#include "gfx/image/meta_image.h"
#include "tests/gfx/gfx_fixture.h"
#include "tests/render/attrs/geometry_helpers.h"

// Attributes drawing on the real OpenGL ES of headless Mesa: a triangle
// through geometry and matrix attributes, drawn directly and by a draw
// thread through the queue. Expectations are computed here (inside and
// outside of the triangle at pixel centres, away from its edges).

namespace {
const bool kEnvironment = [] {
  setenv("EGL_PLATFORM", "surfaceless", 0);
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
  return true;
}();
}  // namespace

namespace Attrs {

// The state a frame starts from: clear to a colour, no depth test or
// culling, a constant draw colour.
#define KW_FIELDS_kwTestFrameStateAttr(F) F(_unused, kwIntMetaField)
class kwTestFrameStateAttr : public kwVisualAttribute {
  KW_CLASS(kwTestFrameStateAttr, kwVisualAttribute, KW_FIELDS_kwTestFrameStateAttr)
  kwTestFrameStateAttr() = default;
  void apply(Gfx::kwVisualContext* vc) override {
    vc->setViewport(0, 0, 64, 48, 0.0f, 1.0f);
    vc->setClearColor(Math::kwVec4f(0.0f, 0.0f, 1.0f, 1.0f));
    vc->clearRenderDestination(7);
    vc->setDepthTestState(false);
    vc->setCullFaceState(false);
    vc->setColor(Math::kwVec4f(1.0f, 0.0f, 0.0f, 1.0f));
  }
  int _unused = 0;
};
using namespace Core;
KW_REGISTER_CLASS(kwTestFrameStateAttr, KW_FIELDS_kwTestFrameStateAttr)

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;
// Clip-space corners of the triangle before the model-view shift.
constexpr float kTriangle[3][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.0f, 0.5f}};
constexpr float kShift = 0.25f;

// Whether the centre of pixel (x, y) (y from the bottom) lies inside the
// shifted triangle by more than a pixel's margin (1), outside by more (0),
// or near an edge (-1).
int side(int x, int y) {
  const float px = (static_cast<float>(x) + 0.5f) / kWidth * 2.0f - 1.0f;
  const float py = (static_cast<float>(y) + 0.5f) / kHeight * 2.0f - 1.0f;
  float smallest = 1e9f;
  for (int i = 0; i < 3; ++i) {
    const float* a = kTriangle[i];
    const float* b = kTriangle[(i + 1) % 3];
    const float ex = b[0] - a[0];
    const float ey = b[1] - a[1];
    const float length = std::sqrt(ex * ex + ey * ey);
    // Counter-clockwise: inside is to the left of every edge.
    const float d = (ex * (py - a[1]) - ey * (px - (a[0] + kShift))) / length;
    smallest = std::min(smallest, d);
  }
  const float margin = 2.0f * 2.0f / kHeight;
  if (smallest > margin) return 1;
  if (smallest < -margin) return 0;
  return -1;
}

class AttrsGlesTest : public Gfx::GfxTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kEnvironment);
    GfxTest::SetUp();
    Gfx::kwRegisterStartupGraphicsClasses();
    device = static_cast<Gfx::kwVisualContext*>(Gfx::kwPlatformVisualContext::getClassMetaSafe()->createInstance(nullptr));
    ASSERT_NE(device, nullptr);
    layer.setBounds(kWidth, kHeight);
    device->setNativeWindowHandle(&layer);
    Gfx::kwVideoFormat format;
    format._width = kWidth;
    format._height = kHeight;
    format._colorFormat = "r8g8b8a8";
    format._depthFormat = "d24s8";
    ASSERT_EQ(device->open(&format), Keel::kSuccess);
    state = make<kwTestFrameStateAttr>();
    modelView = make<kwModelViewMatrixAttr>();
    modelView->_m.makeTranslation(Math::kwVec3f(kShift, 0.0f, 0.0f));
    projection = make<kwProjectionMatrixAttr>();
    std::vector<float> corners;
    for (const auto& c : kTriangle) corners.insert(corners.end(), {c[0], c[1], 0.0f});
    corners.insert(corners.end(), {-1.0f, -1.0f, 0.0f});  // a fourth vertex no index names
    vertices = Geo::vertices(corners);
    geometry = make<kwGeometryAttr>();
    geometry->setVertexBuffer(vertices);
    geometry->setIndexBuffer(Geo::indices({0, 1, 2}, vertices->_format));
    geometry->_indexBuffer->release();  // the attribute holds it
  }
  void TearDown() override {
    for (Core::kwObject* o : std::initializer_list<Core::kwObject*>{state, modelView, projection, geometry, vertices}) {
      Core::kwObjectRelease(o);
    }
    Core::kwObjectRelease(device);
    GfxTest::TearDown();
  }
  template <class T>
  static T* make() {
    return static_cast<T*>(T::getClassMetaSafe()->createInstance(nullptr));
  }
  std::vector<kwAttr*> frame() const { return {state, projection, modelView, geometry}; }
  void drawDirect() {
    device->makeCurrent();
    ASSERT_TRUE(device->beginScene());
    for (kwAttr* attr : frame()) attr->apply(device);
    device->endScene();
    device->advanceFrame();
    device->releaseCurrent();
  }
  void drawThreaded() {
    kwAttrQueue* queue = kwAttrQueue::getInstance();
    device->releaseCurrent();
    queue->setVisualContext(device);
    queue->init();
    queue->setThreaded(1);
    device->_isThreaded = true;
    std::atomic<bool> running{true};
    std::thread drawThread([&] {
      while (running.load()) queue->drawFrame();
    });
    for (kwAttr* attr : frame()) queue->appendToList(queue->_attrList, attr);
    const int presents = layer.presentCount();
    queue->submit();
    // Switching off as the render context does: the flush waits until the
    // frame above has been drawn, and the last submit wakes the draw thread
    // to see the cleared flag.
    queue->flush();
    running = false;
    queue->submit();
    drawThread.join();
    EXPECT_GE(layer.presentCount(), presents + 1);
    queue->setThreaded(0);
    queue->shutdown();
    queue->setVisualContext(nullptr);
    device->_isThreaded = false;
  }
  void expectTriangle(const std::vector<uint8_t>& pixels) {
    ASSERT_EQ(pixels.size(), static_cast<size_t>(kWidth * kHeight * 4));
    int inside = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const int s = side(x, y);
        if (s < 0) continue;
        const uint8_t* p = &pixels[(static_cast<size_t>(y) * kWidth + x) * 4];
        const int want[4] = {s == 1 ? 255 : 0, 0, s == 1 ? 0 : 255, 255};
        inside += s;
        for (int c = 0; c < 4; ++c) ASSERT_EQ(p[c], want[c]) << "pixel " << x << "," << y << " channel " << c;
      }
    }
    EXPECT_GT(inside, 100);
  }

  Eagl::EAGLLayer layer;
  Gfx::kwVisualContext* device = nullptr;
  kwTestFrameStateAttr* state = nullptr;
  kwModelViewMatrixAttr* modelView = nullptr;
  kwProjectionMatrixAttr* projection = nullptr;
  Gfx::kwVertexBuffer* vertices = nullptr;
  kwGeometryAttr* geometry = nullptr;
};

TEST_F(AttrsGlesTest, ATriangleThroughGeometryAndMatrixAttributes) {
  drawDirect();
  expectTriangle(layer.frame());
}

TEST_F(AttrsGlesTest, ExpandedIndicesDrawTheSamePixels) {
  // Four vertices and six indices: the triangle and a second one towards
  // the fourth vertex.
  Gfx::kwIndexBuffer* six = Geo::indices({0, 1, 2, 0, 3, 1}, vertices->_format);
  geometry->setIndexBuffer(six);
  six->release();
  drawDirect();
  const std::vector<uint8_t> indexed = layer.frame();
  device->makeCurrent();
  ASSERT_EQ(geometry->expandIndices(), 0);
  device->releaseCurrent();
  EXPECT_EQ(geometry->_indexBuffer, nullptr);
  EXPECT_EQ(geometry->getVertexCount(), 6u);
  drawDirect();
  EXPECT_EQ(layer.frame(), indexed);
  // The first triangle is there (the second lies below and left of it).
  const std::vector<uint8_t>& pixels = layer.frame();
  int red = 0;
  for (size_t i = 0; i + 3 < pixels.size(); i += 4) red += pixels[i] == 255 && pixels[i + 2] == 0 ? 1 : 0;
  EXPECT_GT(red, 100);
}

TEST_F(AttrsGlesTest, TheDrawThreadDrawsTheSamePixelsAsTheDirectDraw) {
  drawDirect();
  const std::vector<uint8_t> direct = layer.frame();
  // Another colour first, so that the threaded frame is not the old one.
  device->makeCurrent();
  device->beginScene();
  device->setClearColor(Math::kwVec4f(0.0f, 1.0f, 0.0f, 1.0f));
  device->clearRenderDestination(7);
  device->endScene();
  device->releaseCurrent();
  ASSERT_NE(layer.frame(), direct);
  drawThreaded();
  EXPECT_EQ(layer.frame(), direct);
}

}  // namespace
}  // namespace Attrs

namespace Attrs {
namespace {

// Pixel column through the middle of the shifted triangle.
constexpr int kSplit = kWidth * 5 / 8;

// The scissor and the colour mask reach the device: the part right of
// kSplit is scissored away, and a mask without red leaves the clear colour where the
// triangle is drawn in the second frame.
TEST_F(AttrsGlesTest, ScissorAndColourMaskAttributesReachTheDevice) {
  auto* rect = make<kwScissorAttr>();
  rect->setRegion(0, 0, kSplit, kHeight);
  auto* type = make<kwScissorTypeAttr>();
  type->_type = Gfx::KW_GFX_SCISSOR_TYPE_INDEPENDENT;
  auto* mask = make<kwColorMaskAttr>();
  mask->setMask(false, true, true, true);
  auto* unmask = make<kwColorMaskAttr>();
  auto* noScissor = make<kwScissorTypeAttr>();
  auto draw = [&](std::vector<kwAttr*> attrs) {
    device->makeCurrent();
    ASSERT_TRUE(device->beginScene());
    for (kwAttr* attr : attrs) attr->apply(device);
    device->endScene();
    device->advanceFrame();
    device->releaseCurrent();
  };
  draw({noScissor, unmask, state, projection, modelView, rect, type, geometry});
  const std::vector<uint8_t> scissored = layer.frame();
  draw({noScissor, unmask, state, projection, modelView, mask, geometry});
  const std::vector<uint8_t> masked = layer.frame();
  ASSERT_EQ(scissored.size(), static_cast<size_t>(kWidth * kHeight * 4));
  int red = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const int s = side(x, y);
      if (s < 0) continue;
      const size_t at = (static_cast<size_t>(y) * kWidth + x) * 4;
      const bool drawn = s == 1 && x < kSplit;
      red += drawn ? 1 : 0;
      ASSERT_EQ(scissored[at], drawn ? 255 : 0) << "scissored " << x << "," << y;
      ASSERT_EQ(scissored[at + 2], drawn ? 0 : 255) << "scissored " << x << "," << y;
      // The masked frame: red never written, so every pixel keeps the clear
      // colour's red 0; blue is written (0 inside the triangle).
      ASSERT_EQ(masked[at], 0) << "masked " << x << "," << y;
      ASSERT_EQ(masked[at + 2], s == 1 ? 0 : 255) << "masked " << x << "," << y;
    }
  }
  EXPECT_GT(red, 100);
  for (kwAttr* a : std::initializer_list<kwAttr*>{rect, type, mask, unmask, noScissor}) a->release();
}

}  // namespace
}  // namespace Attrs

namespace Attrs {
namespace {

// A full-screen quad of positions and texture coordinates.
Gfx::kwVertexBuffer* texturedQuad() {
  using namespace Gfx;
  const float corners[] = {-1, -1, 0, 0, 0, 1, -1, 0, 1, 0, 1, 1, 0, 1, 1, -1, -1, 0, 0, 0, 1, 1, 0, 1, 1, -1, 1, 0, 0, 1};
  kwVertexFormat* format =
      Vx::makeFormat({{KW_VERTEX_TYPE_FLOAT3, KW_VERTEX_USAGE_POSITION}, {KW_VERTEX_TYPE_FLOAT2, KW_VERTEX_USAGE_TEXCOORD}});
  auto* buffer = static_cast<kwVertexBuffer*>(kwVertexBuffer::getClassMetaSafe()->createInstance(nullptr));
  const int size = buffer->configure(6, format, KW_GFX_DRAW_TRIANGLES);
  format->release();
  if (buffer->allocateData(size) != 0) return buffer;
  kwVertexLock lock;
  if (buffer->lock(lock, kwVertexLock::kLockWrite) != 0) return buffer;
  const kwVertexFormat* f = buffer->_format;
  const kwVertexElement* e = f->getElements();
  for (unsigned v = 0; v < 6; ++v) {
    for (int k = 0; k < f->getElementCount(); ++k) {
      const bool position = e[k]._usage == KW_VERTEX_USAGE_POSITION;
      std::memcpy(f->getElementPointer(&e[k], v, lock._streams[e[k]._stream]), &corners[v * 5 + (position ? 0 : 3)],
                  position ? 12 : 8);
    }
  }
  buffer->unlock(lock);
  return buffer;
}

// A 4 x 2 checker of two colours drawn through a texture attribute and its
// bind: the centre of every texel shows its colour.
TEST_F(AttrsGlesTest, ACheckerTextureThroughTextureAttributes) {
  constexpr int kTexW = 4;
  constexpr int kTexH = 2;
  const uint8_t colours[2][4] = {{250, 200, 10, 255}, {20, 60, 240, 255}};
  auto* image = static_cast<Gfx::kwImage2*>(Gfx::kwImage2::getClassMetaSafe()->createInstance(nullptr));
  const int bytes =
      image->allocate(kTexW, kTexH, 1, 1, 1, Gfx::kwMetaImageInfo::getMetaImage(Core::kwStringRef("r8g8b8a8_quern")));
  ASSERT_GT(bytes, 0);
  ASSERT_EQ(image->allocateData(bytes), 0);
  {
    Gfx::kwImageLevel begin;
    Gfx::kwImageLevel end;
    ASSERT_EQ(image->lock(&begin, &end, true), 0);
    for (int y = 0; y < kTexH; ++y) {
      for (int x = 0; x < kTexW; ++x) std::memcpy(begin.firstByte() + y * begin.pitch() + x * 4, colours[(x + y) & 1], 4);
    }
    image->unlock();
  }
  auto* texture = make<kwTextureAttr2>();
  texture->setImage(image);
  auto* bind = make<kwTextureBindAttr2>();
  Core::kwObjectAddRef(texture);
  bind->_texture = texture;
  auto* white = make<kwColorAttr>();
  auto* identity = make<kwModelViewMatrixAttr>();
  Gfx::kwVertexBuffer* quad = texturedQuad();
  auto* drawn = make<kwGeometryAttr>();
  drawn->setVertexBuffer(quad);

  device->makeCurrent();
  ASSERT_TRUE(device->beginScene());
  for (kwAttr* attr : std::initializer_list<kwAttr*>{state, white, projection, identity, bind, drawn}) attr->apply(device);
  device->endScene();
  device->advanceFrame();
  device->releaseCurrent();
  const std::vector<uint8_t> pixels = layer.frame();
  ASSERT_EQ(pixels.size(), static_cast<size_t>(kWidth * kHeight * 4));
  for (int y = 0; y < kTexH; ++y) {
    for (int x = 0; x < kTexW; ++x) {
      const int px = (2 * x + 1) * kWidth / (2 * kTexW);
      const int py = (2 * y + 1) * kHeight / (2 * kTexH);
      const uint8_t* p = &pixels[(static_cast<size_t>(py) * kWidth + px) * 4];
      for (int c = 0; c < 4; ++c) EXPECT_EQ(p[c], colours[(x + y) & 1][c]) << "texel " << x << "," << y << " channel " << c;
    }
  }
  EXPECT_GE(image->_texHandle, 0) << "the texture lives in the image";
  device->makeCurrent();
  for (Core::kwObject* o : std::initializer_list<Core::kwObject*>{drawn, quad, identity, white, bind, texture, image}) {
    o->release();
  }
  device->releaseCurrent();
}

}  // namespace
}  // namespace Attrs

