#include <EGL/egl.h>
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include "tests/support/test_string_pool.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "movie/codec/movie_drawing.h"

// One movie frame drawn on the OpenGL ES of headless Mesa and read back: the
// pixels must be the colour conversion of the frame's Y, Cr, Cb and alpha,
// computed here.

namespace {

using namespace Movie;

const bool kEnvironment = [] {
  setenv("EGL_PLATFORM", "surfaceless", 0);
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
  return true;
}();

double gNow = 0;
double fakeClock(void*) { return gNow; }

class MovieDrawingGles : public ::testing::Test {
 protected:
  Core::kwTestStringPoolScope strings;  // the movies' names and paths
  void SetUp() override {
    ASSERT_TRUE(kEnvironment);
    display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    ASSERT_NE(display, EGL_NO_DISPLAY);
    ASSERT_TRUE(eglInitialize(display, nullptr, nullptr));
    ASSERT_TRUE(eglBindAPI(EGL_OPENGL_ES_API));
    const EGLint attribs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_RED_SIZE, 8,
                              EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8, EGL_NONE};
    EGLConfig config;
    EGLint count = 0;
    ASSERT_TRUE(eglChooseConfig(display, attribs, &config, 1, &count));
    ASSERT_EQ(count, 1);
    const EGLint surfaceAttribs[] = {EGL_WIDTH, kSize, EGL_HEIGHT, kSize, EGL_NONE};
    surface = eglCreatePbufferSurface(display, config, surfaceAttribs);
    ASSERT_NE(surface, EGL_NO_SURFACE);
    const EGLint contextAttribs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttribs);
    ASSERT_NE(context, EGL_NO_CONTEXT);
    ASSERT_TRUE(eglMakeCurrent(display, surface, surface, context));
    glViewport(0, 0, kSize, kSize);
    mk::setClock(fakeClock, nullptr);
  }
  void TearDown() override {
    mk::setClock(nullptr, nullptr);
    if (display == EGL_NO_DISPLAY) return;
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (context != EGL_NO_CONTEXT) eglDestroyContext(display, context);
    if (surface != EGL_NO_SURFACE) eglDestroySurface(display, surface);
    // The display stays initialised for the process, as the engine keeps it:
    // terminating unloads the driver while it still holds its blocks.
  }
  static constexpr int kSize = 16;
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLSurface surface = EGL_NO_SURFACE;
  EGLContext context = EGL_NO_CONTEXT;
};

int expected(double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }

TEST_F(MovieDrawingGles, FramePixelsAreTheColourConversionOfItsPlanes) {
  struct Colour {
    uint8_t y, cr, cb, a;
  };
  const Colour colours[] = {{16, 128, 128, 255}, {235, 128, 128, 40}, {81, 240, 90, 128}, {145, 34, 54, 200}};
  for (bool alpha : {false, true}) {
    mk::MovieLayout layout{kSize, kSize, 8, 1, alpha, {}};
    mk::Writer writer(layout);
    for (const Colour& c : colours) {
      std::vector<uint8_t> y(kSize * kSize, c.y), cr(kSize * kSize / 4, c.cr), cb(kSize * kSize / 4, c.cb),
          a(kSize * kSize, c.a);
      writer.addFrame(y.data(), cr.data(), cb.data(), a.data());
    }
    const auto bytes = writer.finish();
    kwOglBinkMovieCodec codec;
    kwMovieInfo movie;
    movie._data = bytes.data();
    movie._dataSize = bytes.size();
    ASSERT_TRUE(codec.openMovie(&movie, kBlocking));
    ASSERT_TRUE(codec.createScene(&movie, kSize, kSize, false));
    ASSERT_EQ(movie._runtimeTextures.size(), alpha ? 4u : 3u);
    ASSERT_TRUE(codec.startMovie(&movie));
    kwMovieDrawer drawer;
    ASSERT_TRUE(drawer.initialize(alpha));
    for (const Colour& c : colours) {
      codec.updateMovie(&movie);
      gNow += 0.125;
      glClearColor(0, 0, 0, 0);
      glClear(GL_COLOR_BUFFER_BIT);
      ASSERT_TRUE(drawer.upload(movie));
      ASSERT_TRUE(drawer.draw(movie));
      std::vector<uint8_t> pixels(kSize * kSize * 4);
      glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
      const double Y = c.y / 255.0, Cr = c.cr / 255.0, Cb = c.cb / 255.0;
      const int want[4] = {expected(1.16412 * Y + 1.59579 * Cr - 0.870655),
                           expected(1.16412 * Y - 0.813477 * Cr - 0.391449 * Cb + 0.529705),
                           expected(1.16412 * Y + 2.01782 * Cb - 1.08167), alpha ? c.a : 255};
      // A pixel well inside the quad; mediump and 8-bit output allow 2 steps.
      const uint8_t* p = &pixels[(8 * kSize + 8) * 4];
      for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(p[k], want[k], 2) << "channel " << k << " of Y " << int(c.y) << " alpha " << alpha;
    }
    codec.closeMovie(&movie);
  }
}

}  // namespace
