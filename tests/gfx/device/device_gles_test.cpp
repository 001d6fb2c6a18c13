/*
 * Opens the device on an EAGL layer, clears whole frames to a colour and compares the presented
 * pixels bit for bit. The fixture creates the device and ties it to the layer, but leaves opening
 * to the test body, so a test can first take away the layer's size or put a recorder in place of
 * the driver. After open(), clearFrame() runs one frame through to the present and expectFrame()
 * reads what the layer received. The remaining tests cover resizing, handing the context to
 * another thread, and opens that must fail and leave the device closed.
 */
#include <cmath>
#include <cstdlib>
#include <thread>

#include "platform/eagl/eagl.h"
#include "tests/gfx/gfx_fixture.h"
#include "tests/gfx/device/gles_environment.h"

// The device on the real OpenGL ES of headless Mesa (surfaceless EGL).

namespace Gfx {
namespace {

// Red goes into the lowest byte, as in layer.pixel(): rgba(255, 0, 0, 255) is 0xFF0000FF.
// Arguments are not masked, so a value above 255 would spill into the next channel.
uint32_t rgba(int r, int g, int b, int a) {
  return static_cast<uint32_t>(r) | (static_cast<uint32_t>(g) << 8) | (static_cast<uint32_t>(b) << 16) |
         (static_cast<uint32_t>(a) << 24);
}

class DeviceGlesTest : public GfxTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kGlesEnvironment);
    GfxTest::SetUp();
    device = static_cast<kwVisualContext*>(kwPlatformVisualContext::getClassMetaSafe()->createInstance(nullptr));
    ASSERT_NE(device, nullptr);
    layer.setBounds(64, 48);
    // The device is still closed here; open() needs the layer and its bounds, so both are set
    // first.
    device->setNativeWindowHandle(&layer);
  }
  void TearDown() override {
    Core::kwObjectRelease(device);
    GfxTest::TearDown();
  }
  // Null names leave the choice of format to the device. The result is returned and not asserted,
  // because some tests expect a failure.
  Keel::kwResult open(const char* color, const char* depth, int multisample = KW_GFX_MULTISAMPLE_NONE) {
    kwVideoFormat format;
    format._name = "test";
    format._width = 64;
    format._height = 48;
    format._multisampleType = multisample;
    format._colorFormat = color;
    format._depthFormat = depth;
    return device->open(&format);
  }
  // One frame that clears to the colour.
  void clearFrame(const Math::kwVec4f& c) {
    // A failed ASSERT in a helper leaves only the helper; the test body goes on after it.
    ASSERT_TRUE(device->beginScene());
    device->setClearColor(c);
    device->clearRenderDestination(7);
    device->endScene();
    device->advanceFrame();
  }
  // Every pixel of the presented frame equals the value.
  void expectFrame(uint32_t expected, int width, int height) {
    // The size is settled before any pixel is read, so the loops stay within the frame.
    ASSERT_EQ(layer.frameWidth(), width);
    ASSERT_EQ(layer.frameHeight(), height);
    // Mismatches are counted, so a wrong 64 x 48 frame gives one failure and not up to 3072.
    int wrong = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) wrong += layer.pixel(x, y) != expected ? 1 : 0;
    }
    EXPECT_EQ(wrong, 0) << std::hex << "pixel (0,0) " << layer.pixel(0, 0) << " expected " << expected;
  }

  // The device keeps using this layer; as a member it is destroyed only after TearDown() has
  // released the device.
  Eagl::EAGLLayer layer;
  kwVisualContext* device = nullptr;
};

TEST_F(DeviceGlesTest, Rgba8BackBufferClearsAndPresentsExactPixels) {
  ASSERT_EQ(open("r8g8b8a8", "d24s8"), Keel::kSuccess);
  EXPECT_TRUE(device->_contextOpen);
  EXPECT_TRUE(layer.isOpaque());
  EXPECT_EQ(layer.drawableProperties().colorFormat, Eagl::EAGLColorFormat::kRGBA8);
  EXPECT_FALSE(layer.drawableProperties().retainedBacking);
  kwSurface* color = device->getBackBufferColorSurface();
  kwSurface* depth = device->getBackBufferDepthSurface();
  ASSERT_NE(color, nullptr);
  ASSERT_NE(depth, nullptr);
  EXPECT_STREQ(color->_name.c_str(), "Default");
  EXPECT_STREQ(depth->_name.c_str(), "DefaultDepth");
  EXPECT_EQ(color->_width, 64);
  EXPECT_EQ(color->_height, 48);
  EXPECT_EQ(color->_glFormat, 0x8058u);
  EXPECT_EQ(depth->_glFormat, unsigned{GL_DEPTH24_STENCIL8_OES});
  // Depth and stencil are packed into one renderbuffer, so both fields hold the same name; with
  // the 16-bit depth format the stencil name is 0.
  EXPECT_EQ(depth->_stencilRenderbuffer, depth->_renderbuffer);
  EXPECT_EQ(device->_maxTextureUnits, 8);
  int x = 0, y = 0, w = 0, h = 0;
  device->getViewport(&x, &y, &w, &h, nullptr, nullptr);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 48);
  // Three different values make swapped channels visible. 0.5 * 255 is 127.5, so the expectation
  // goes through unorm8() to round as the driver does.
  const Math::kwVec4f c(0.25f, 0.5f, 0.75f, 1.0f);
  clearFrame(c);
  EXPECT_EQ(layer.presentCount(), 1);
  expectFrame(rgba(unorm8(c.x), unorm8(c.y), unorm8(c.z), 255), 64, 48);
  // A second colour shows that the new frame replaces the first.
  clearFrame(Math::kwVec4f(1.0f, 0.0f, 0.0f, 1.0f));
  expectFrame(rgba(255, 0, 0, 255), 64, 48);
  EXPECT_EQ(layer.presentCount(), 2);
  EXPECT_EQ(kwGl->glGetError(), unsigned{GL_NO_ERROR});
}

TEST_F(DeviceGlesTest, Rgb565BackBufferClearsToExactPixels) {
  ASSERT_EQ(open(nullptr, nullptr), Keel::kSuccess);
  EXPECT_EQ(layer.drawableProperties().colorFormat, Eagl::EAGLColorFormat::kRGB565);
  // "r5g6b5" uploads on this platform as "b5g6r5_quern" (the first pair).
  EXPECT_STREQ(device->getBackBufferColorSurface()->_format->getName().c_str(), "b5g6r5_quern");
  EXPECT_EQ(device->getBackBufferDepthSurface()->_glFormat, unsigned{GL_DEPTH_COMPONENT16});
  EXPECT_EQ(device->getBackBufferDepthSurface()->_stencilRenderbuffer, 0u);
  // Channels of 0 or 1 widen from 5 or 6 bits to exactly 0 or 255, which is why equality can be
  // asked of a 565 buffer.
  clearFrame(Math::kwVec4f(0.0f, 1.0f, 1.0f, 1.0f));
  expectFrame(rgba(0, 255, 255, 255), 64, 48);
  // "r5g6b5"/"d16" by name give the same.
  clearFrame(Math::kwVec4f(1.0f, 0.0f, 1.0f, 0.0f));
  // The clear passed alpha 0, yet 255 comes back, since 565 stores no alpha.
  expectFrame(rgba(255, 0, 255, 255), 64, 48);
}

TEST_F(DeviceGlesTest, MultisampledBackBufferResolvesIntoTheDrawable) {
  ASSERT_EQ(open("r8g8b8a8", "d24s8", KW_GFX_MULTISAMPLE_4X), Keel::kSuccess);
  kwSurface* color = device->getBackBufferColorSurface();
  ASSERT_NE(color, nullptr);
  EXPECT_NE(color->_resolvebuffer, 0u);
  EXPECT_NE(color->_renderbuffer, color->_resolvebuffer);
  ASSERT_NE(device->_backFramebuffer, nullptr);
  EXPECT_NE(device->_backFramebuffer->_glResolveFramebuffer, 0u);
  GLint samples = 0;
  // The query answers for the bound renderbuffer, so the multisampled one is bound first.
  kwGl->glBindRenderbufferOES(GL_RENDERBUFFER, color->_renderbuffer);
  kwGl->glGetRenderbufferParameterivOES(GL_RENDERBUFFER, 0x8CAB /* samples */, &samples);
  EXPECT_EQ(samples, 4);
  clearFrame(Math::kwVec4f(0.0f, 0.0f, 1.0f, 1.0f));
  expectFrame(rgba(0, 0, 255, 255), 64, 48);
  clearFrame(Math::kwVec4f(0.0f, 1.0f, 0.0f, 1.0f));
  expectFrame(rgba(0, 255, 0, 255), 64, 48);
}

TEST_F(DeviceGlesTest, ResizingRebuildsTheBackBuffer) {
  ASSERT_EQ(open("r8g8b8a8", "d24s8"), Keel::kSuccess);
  clearFrame(Math::kwVec4f(1.0f, 1.0f, 1.0f, 1.0f));
  // The layer changes size before the device is told, so the rebuilt drawable finds the new
  // bounds.
  layer.setBounds(32, 24);
  EXPECT_EQ(device->resizeBackBuffer(32, 24), Keel::kSuccess);
  EXPECT_EQ(device->getBackBufferColorSurface()->_width, 32);
  // The rebuilt surface must also be the current target, or the next clear would miss it.
  EXPECT_EQ(device->getCurrentColorSurface(KW_GFX_RENDER_TARGET_0), device->getBackBufferColorSurface());
  ASSERT_NE(device->_backFramebuffer, nullptr);
  EXPECT_NE(device->_backFramebuffer->_glFramebuffer, 0u);
  int w = 0, h = 0;
  device->getViewport(nullptr, nullptr, &w, &h, nullptr, nullptr);
  EXPECT_EQ(w, 32);
  EXPECT_EQ(h, 24);
  clearFrame(Math::kwVec4f(0.0f, 0.0f, 0.0f, 1.0f));
  expectFrame(rgba(0, 0, 0, 255), 32, 24);
}

TEST_F(DeviceGlesTest, TheContextIsHandedToAnotherThread) {
  ASSERT_EQ(open("r8g8b8a8", "d24s8"), Keel::kSuccess);
  // A context may be current on one thread at a time, so this thread gives it up before the other
  // one takes it.
  device->releaseCurrent();
  EXPECT_EQ(Eagl::EAGLContext::currentContext(), nullptr);
  bool drew = false;
  std::thread draw([&] {
    device->makeCurrent();
    // An assertion here could not stop the test body; returning early leaves drew false, and the
    // main thread asserts that after the join.
    if (Eagl::EAGLContext::currentContext() == nullptr) return;
    device->beginScene();
    device->setClearColor(Math::kwVec4f(1.0f, 0.0f, 0.0f, 1.0f));
    device->clearRenderDestination(1);
    device->endScene();
    device->advanceFrame();
    device->releaseCurrent();
    drew = true;
  });
  draw.join();
  ASSERT_TRUE(drew);
  device->makeCurrent();
  EXPECT_EQ(Eagl::EAGLContext::currentContext(), device->getNativeDeviceHandle());
  expectFrame(rgba(255, 0, 0, 255), 64, 48);
}

TEST_F(DeviceGlesTest, ABackBufferThatCannotBeMadeFailsTheOpen) {
  EXPECT_EQ(open("no_such_format", "d24s8"), Keel::kFailure);
  EXPECT_FALSE(device->_contextOpen);
}

TEST_F(DeviceGlesTest, ALayerWithoutSizeFailsTheOpen) {
  layer.setBounds(0, 0);
  EXPECT_EQ(open("r8g8b8a8", "d24s8"), Keel::kFailure);
  EXPECT_FALSE(device->_contextOpen);
}

TEST_F(DeviceGlesTest, OpenFailsOnADriverOlderThanTwo) {
  kwGlRecorder gl;
  gl.install();
  gl.strings[GL_VERSION] = "OpenGL ES-CM 1.1";
  EXPECT_EQ(open("r8g8b8a8", "d24s8"), Keel::kFailure);
  EXPECT_FALSE(device->_contextOpen);
  gl.strings[GL_VERSION] = "OpenGL ES 3.2 Mesa";
  // The recorder answers integer queries from this table; 192 is far above what the device keeps.
  gl.integers[GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS] = 192;
  gl.renderbufferParameters[GL_RENDERBUFFER_WIDTH] = 64;
  gl.renderbufferParameters[GL_RENDERBUFFER_HEIGHT] = 48;
  EXPECT_EQ(open("r8g8b8a8", "d24s8"), Keel::kSuccess);
  // The driver's 192 units are cut to the cache's 8.
  EXPECT_EQ(device->_maxTextureUnits, 8);
}

}  // namespace
}  // namespace Gfx
