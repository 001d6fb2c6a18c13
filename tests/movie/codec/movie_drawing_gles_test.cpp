/*
 * Builds small movies in memory, plays them through the codec against a fake clock and compares
 * one pixel of each drawn frame with a value worked out on the CPU. The fixture opens a window on
 * an off-screen layer and pairs its graphics context with a traversal, its sorter and its
 * attribute stack manager. For each frame the test updates the movie, steps the clock and passes
 * the movie's scene graph to draw, which returns the layer's pixels. The same colours run first
 * without and then with an alpha plane.
 */
#include <gtest/gtest.h>

#include "tests/support/test_string_pool.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "gfx/display/window.h"
#include "movie/codec/bink_movie_codec.h"
#include "platform/eagl/eagl.h"
#include "render/attrs/texture_attrs.h"
#include "render/passes/render_traversal.h"
#include "render/scene/attr_stack_manager.h"
#include "render/scene/scene_nodes.h"
#include "render/traversal/sorter.h"
#include "tests/gfx/gfx_fixture.h"

// One movie frame drawn on the OpenGL ES of headless Mesa through the
// movie's scene: the scene graph walked by a render traversal and its
// display list drawn, then read back. The pixels must be the colour
// conversion of the frame's Y, Cr, Cb and alpha, computed here, blended
// over the cleared frame.

namespace {

using namespace Movie;

// The initialiser runs before main, so both variables are set before a test opens a display. The
// last argument of 0 keeps a value that the caller's environment already holds.
const bool kEnvironment = [] {
  setenv("EGL_PLATFORM", "surfaceless", 0);
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
  return true;
}();

double gNow = 0;
// Movie time moves only when the test adds to gNow, so which frame is due doesn't depend on how
// fast the machine draws.
double fakeClock(void*) { return gNow; }

constexpr int kSize = 16;

class MovieDrawingGles : public Gfx::GfxTest {
 protected:
  Core::kwTestStringPoolScope strings;  // the movies' names and paths
  void SetUp() override {
    ASSERT_TRUE(kEnvironment);
    GfxTest::SetUp();
    Gfx::kwRegisterStartupGraphicsClasses();
    window = static_cast<Display::kwWindow*>(Display::kwWindow::getClassMetaSafe()->createInstance(nullptr));
    ASSERT_NE(window, nullptr);
    layer.setBounds(kSize, kSize);
    window->setNativeWindowHandle(&layer);
    Gfx::kwVideoFormat format;
    format._width = kSize;
    format._height = kSize;
    format._colorFormat = "r8g8b8a8";
    format._depthFormat = "d24s8";
    ASSERT_TRUE(window->open(&format));
    device = window->getVisualContext();
    ASSERT_NE(device, nullptr);
    traversal = static_cast<Sg::kwCommonTraversal*>(Render::kwRenderTraversal::getClassMetaSafe()->createInstance(nullptr));
    // The manager and the sorter are made here only if the new traversal came without them;
    // TearDown releases both in either case.
    if (traversal->_attrStackManager == nullptr)
      traversal->_attrStackManager =
          static_cast<Sg::kwAttrStackManager*>(Sg::kwAttrStackManager::getClassMetaSafe()->createInstance(nullptr));
    if (traversal->_sorter == nullptr)
      traversal->_sorter = static_cast<Sg::kwSorter*>(Sg::kwSorter::getClassMetaSafe()->createInstance(nullptr));
    // draw clears the target itself before it applies the list, so the sorter is told not to add a
    // clear.
    traversal->_sorter->_addClearAttr = false;
    traversal->setVisualContext(nullptr);
    traversal->setViewMatrix(Attrs::kwAttrIdentity);
    traversal->setProjectionMatrix(Attrs::kwAttrIdentity);
    mk::setClock(fakeClock, nullptr);
  }
  // Also runs when SetUp stopped at a failed assertion, hence the test for a null traversal. The
  // instances are recycled while the sorter and the manager still exist, and the window goes after
  // them because the device was obtained from it.
  void TearDown() override {
    mk::setClock(nullptr, nullptr);
    if (traversal != nullptr) {
      device->makeCurrent();
      traversal->recycleInstances();
      Core::kwObjectReleaseAndClear(traversal->_sorter);
      Core::kwObjectReleaseAndClear(traversal->_attrStackManager);
      traversal->release();
    }
    Core::kwObjectRelease(window);
    GfxTest::TearDown();
  }
  // The scene walked and drawn over a cleared frame; the frame's pixels.
  std::vector<uint8_t> draw(Sg::kwNode* root) {
    device->makeCurrent();
    // Takes back the instances of the previous walk, so each call starts from an empty traversal.
    traversal->recycleInstances();
    traversal->traverse(root);
    Attrs::kwDisplayListAttr* list = traversal->finishTraversal();
    EXPECT_NE(list, nullptr);
    EXPECT_TRUE(device->beginScene());
    device->setViewport(0, 0, kSize, kSize, 0.0f, 1.0f);
    device->setClearColor(Math::kwVec4f(0.0f, 0.0f, 0.0f, 0.0f));
    device->clearRenderDestination(7);
    // With depth test and culling off before the list is applied, neither the depth nor the
    // winding of the movie's quad can drop pixels, unless the list sets those states itself.
    device->setDepthTestState(false);
    device->setCullFaceState(false);
    if (list != nullptr) list->apply(device);
    device->endScene();
    device->advanceFrame();
    return layer.frame();
  }

  Eagl::EAGLLayer layer;
  Display::kwWindow* window = nullptr;
  Gfx::kwVisualContext* device = nullptr;
  Sg::kwCommonTraversal* traversal = nullptr;
};

// Clamps before scaling, so the result stays within 0 to 255, and rounds to nearest: 0.5 becomes
// 127.5 and then 128.
int expected(double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }

TEST_F(MovieDrawingGles, FramePixelsAreTheColourConversionOfItsPlanes) {
  struct Colour {
    uint8_t y, cr, cb, a;
  };
  const Colour colours[] = {{16, 128, 128, 255}, {235, 128, 128, 40}, {81, 240, 90, 128}, {145, 34, 54, 200}};
  for (bool alpha : {false, true}) {
    mk::MovieLayout layout{kSize, kSize, 8, 1, alpha, {}};
    mk::Writer writer(layout);
    // Each frame is one flat colour, so filtering and chroma upsampling can't change the result.
    // Luma and alpha take 16 * 16 = 256 bytes, Cr and Cb 8 * 8 = 64 bytes each.
    for (const Colour& c : colours) {
      std::vector<uint8_t> y(kSize * kSize, c.y), cr(kSize * kSize / 4, c.cr), cb(kSize * kSize / 4, c.cb),
          a(kSize * kSize, c.a);
      writer.addFrame(y.data(), cr.data(), cb.data(), a.data());
    }
    const auto bytes = writer.finish();
    kwOglBinkMovieCodec codec;
    codec.setWindow(window);
    EXPECT_EQ(codec._visualContext, device);
    kwMovieInfo movie;
    // The movie is given a pointer into bytes, which therefore has to stay alive and unchanged
    // until closeMovie.
    movie._data = bytes.data();
    movie._dataSize = bytes.size();
    ASSERT_TRUE(codec.openMovie(&movie, kBlocking));
    ASSERT_TRUE(codec.createScene(&movie, kSize, kSize, false));
    ASSERT_NE(movie._runtimeTextures, nullptr);
    ASSERT_EQ(movie._runtimeTextures->getCount(), alpha ? 4 : 3);
    ASSERT_TRUE(codec.startMovie(&movie));
    for (const Colour& c : colours) {
      codec.updateMovie(&movie);
      // One frame lasts 1/8 s at the layout's rate of 8, so this step makes the next frame due at
      // the next updateMovie. The clock isn't reset for the alpha pass, whose movie starts at 0.5.
      gNow += 0.125;
      const std::vector<uint8_t> pixels = draw(movie._sceneInfo->_sceneGraph);
      ASSERT_EQ(pixels.size(), static_cast<size_t>(kSize * kSize * 4));
      // The scene blends (source alpha, one minus source alpha) over the
      // cleared frame (transparent black): colour and alpha scale by alpha.
      const double Y = c.y / 255.0, Cr = c.cr / 255.0, Cb = c.cb / 255.0, A = alpha ? c.a / 255.0 : 1.0;
      const double rgb[3] = {std::clamp(1.16412 * Y + 1.59579 * Cr - 0.870655, 0.0, 1.0),
                             std::clamp(1.16412 * Y - 0.813477 * Cr - 0.391449 * Cb + 0.529705, 0.0, 1.0),
                             std::clamp(1.16412 * Y + 2.01782 * Cb - 1.08167, 0.0, 1.0)};
      // For Y 235, Cr and Cb 128 and alpha 40, A is about 0.157 and each colour channel is about
      // 1, so the colours come to 40. Alpha is itself multiplied by source alpha, which gives
      // 0.157 * 0.157 * 255, or 6. Without an alpha plane A is 1 and the same frame gives 255 in
      // all four.
      const int want[4] = {expected(rgb[0] * A), expected(rgb[1] * A), expected(rgb[2] * A), expected(A * A)};
      // A pixel well inside the quad; mediump and 8-bit output allow 2 steps.
      const uint8_t* p = &pixels[(8 * kSize + 8) * 4];
      for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(p[k], want[k], 2) << "channel " << k << " of Y " << int(c.y) << " alpha " << alpha;
    }
    device->makeCurrent();
    // The last draw leaves its instances in the traversal; they are recycled before closeMovie
    // takes the movie down.
    traversal->recycleInstances();
    codec.closeMovie(&movie);
  }
}

}  // namespace
