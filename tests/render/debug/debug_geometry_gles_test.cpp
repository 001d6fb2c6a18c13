#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/object/registration/class_registration.h"
#include "gfx/device/visual_context.h"
#include "platform/eagl/eagl.h"
#include "render/attrs/matrix_attrs.h"
#include "render/attrs/state_attrs.h"
#include "render/context/render_context.h"
#include "render/debug/debug_geometry_manager.h"
#include "render/model/model.h"
#include "render/scene/font_classes.h"
#include "render/scene/procedural_classes.h"
#include "render/scene/scene_nodes.h"
#include "tests/gfx/gfx_fixture.h"

// Debug geometry and procedural vertices drawn on the real OpenGL ES of
// headless Mesa: a line over the untested model, a solid box over the
// tested one, and the quads of a text through the procedural rasterizer;
// their pixels are read back.

namespace {
const bool kEnvironment = [] {
  setenv("EGL_PLATFORM", "surfaceless", 0);
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
  return true;
}();
}  // namespace

namespace Render {
namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;
const Math::kwMatrix44f kIdentity(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);

class DebugGeometryGles : public Gfx::GfxTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kEnvironment);
    GfxTest::SetUp();
    Gfx::kwRegisterStartupGraphicsClasses();
    Sg::kwVCProcGeometryBuilder::getClassMetaSafe();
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
    device->makeCurrent();
    debug = make<kwDebugGeometryManager>();
    debug->activate(nullptr, nullptr);
  }
  void TearDown() override {
    Core::kwObjectRelease(debug);
    device->releaseCurrent();
    Core::kwObjectRelease(device);
    GfxTest::TearDown();
  }
  template <class T>
  static T* make() {
    return static_cast<T*>(T::getClassMetaSafe()->createInstance(nullptr));
  }
  void begin() {
    ASSERT_TRUE(device->beginScene());
    device->setViewport(0, 0, kWidth, kHeight, 0.0f, 1.0f);
    device->setClearColor(Math::kwVec4f(0.0f, 0.0f, 1.0f, 1.0f));
    device->setClearDepth(1.0f);
    device->clearRenderDestination(7);
    device->setCullFaceState(false);
    auto* projection = make<Attrs::kwProjectionMatrixAttr>();
    auto* modelView = make<Attrs::kwModelViewMatrixAttr>();
    projection->apply(device);
    modelView->apply(device);
    projection->release();
    modelView->release();
  }
  // The two debug models as a traversal would apply them.
  void drawDebug() {
    for (int i = 0; i < 2; ++i) {
      auto* set = static_cast<Sg::kwAttrSet*>(debug->_model[i]->_scene);
      ASSERT_NE(set, nullptr);
      for (int a = 0; a < set->_attributes->getCount(); ++a) set->_attributes->getAt(a)->apply(device);
      Sg::kwGeometry* geometry = debug->_geometry[i];
      for (int a = 0; a < geometry->_attributes->getCount(); ++a) geometry->_attributes->getAt(a)->apply(device);
    }
  }
  std::vector<uint8_t> end() {
    device->endScene();
    device->advanceFrame();
    return layer.frame();
  }
  static const uint8_t* at(const std::vector<uint8_t>& pixels, int x, int y) {
    return &pixels[(static_cast<size_t>(y) * kWidth + x) * 4];
  }

  Eagl::EAGLLayer layer;
  Gfx::kwVisualContext* device = nullptr;
  kwDebugGeometryManager* debug = nullptr;
};

TEST_F(DebugGeometryGles, ALineAndASolidBoxReachThePixels) {
  ASSERT_GT(debug->_shader->getCount(), 0) << "programmable: the debug shader binds";
  kwDebugLine line;
  line._v0 = Math::kwVec3f(-0.9f, 0.5f, 0.0f);
  line._v1 = Math::kwVec3f(0.9f, 0.5f, 0.0f);
  line._color0 = line._color1 = Math::kwVec4f(0.0f, 1.0f, 0.0f, 1.0f);
  kwDebugGeometryParams untested;
  untested._zTest = false;
  debug->addLine(line, &untested);
  debug->addSolidAABox(kwDebugAABox(Math::kwVec3f(-0.25f, -0.25f, 0.0f), Math::kwVec3f(0.25f, 0.25f, 0.5f), kIdentity,
                                    Math::kwVec4f(1.0f, 0.0f, 0.0f, 1.0f)));
  begin();
  debug->update();
  drawDebug();
  const std::vector<uint8_t> pixels = end();
  ASSERT_EQ(pixels.size(), static_cast<size_t>(kWidth * kHeight * 4));
  // The box's middle is red, its outside the clear colour.
  EXPECT_EQ(at(pixels, 32, 24)[0], 255);
  EXPECT_EQ(at(pixels, 32, 24)[2], 0);
  EXPECT_EQ(at(pixels, 5, 5)[2], 255);
  // The line: green on row 36 (y = 0.5) along its projected path.
  int green = 0;
  for (int x = 8; x < 56; ++x) {
    for (int y = 35; y <= 37; ++y) {
      if (at(pixels, x, y)[1] == 255 && at(pixels, x, y)[2] == 0) {
        ++green;
        break;
      }
    }
  }
  EXPECT_GE(green, 46);
  // Nothing queued the next frame: the clear colour only.
  begin();
  debug->update();
  drawDebug();
  const std::vector<uint8_t> empty = end();
  EXPECT_EQ(at(empty, 32, 24)[2], 255);
}

// "Show Grid" in the renderer's debug menu queues the grid with the debug
// geometry of that frame: a grid of 4 cells 0.5 apart in the z = 0 plane
// draws its axes through the middle and its minor lines at x, y = +-0.5.
TEST_F(DebugGeometryGles, TheRenderersShowGridDrawsTheGrid) {
  static bool clicked = false;
  Renderer::MenuHook kept = Renderer::sMenuOption;
  Renderer::sMenuOption = [](const char* path) {
    return std::string(path) == "Pyrewell/Rendering/Show Grid" && !clicked && (clicked = true);
  };
  auto* renderer = static_cast<Renderer*>(Renderer::getClassMetaSafe()->createInstance(nullptr));
  ASSERT_NE(renderer, nullptr);
  renderer->_debugGrid._gridCells = 4;
  renderer->_debugGrid._gridSpacing = 0.5f;
  renderer->_debugGrid._minorIncrement = 1;
  renderer->_debugGrid._majorIncrement = 2;
  begin();
  renderer->updateDebugDisplay(debug, Math::kwVec3f(0.0f, 0.0f, 0.0f));
  EXPECT_TRUE(renderer->_debugGridEnabled) << "the click shows it";
  debug->update();
  drawDebug();
  const std::vector<uint8_t> pixels = end();
  ASSERT_EQ(pixels.size(), static_cast<size_t>(kWidth * kHeight * 4));
  auto isAxis = [](const uint8_t* p) { return p[0] >= 200 && p[1] >= 200 && p[2] < 220; };
  auto isMinor = [](const uint8_t* p) { return p[0] >= 40 && p[0] <= 90 && p[1] >= 40 && p[1] <= 90 && p[2] <= 90; };
  int axisRows = 0;
  int axisColumns = 0;
  int minorColumns = 0;
  for (int y = 4; y < kHeight - 4; ++y) {
    if (isAxis(at(pixels, 31, y)) || isAxis(at(pixels, 32, y))) ++axisRows;
  }
  for (int x = 4; x < kWidth - 4; ++x) {
    if (isAxis(at(pixels, x, 23)) || isAxis(at(pixels, x, 24))) ++axisColumns;
    // The line y = 0.5 lies on row 12 from the top.
    if (isMinor(at(pixels, x, 11)) || isMinor(at(pixels, x, 12))) ++minorColumns;
  }
  EXPECT_GE(axisRows, kHeight - 10) << "the y axis down the middle";
  EXPECT_GE(axisColumns, kWidth - 10) << "the x axis across the middle";
  EXPECT_GE(minorColumns, kWidth - 10) << "a minor line at y = 0.5";
  EXPECT_EQ(at(pixels, 20, 5)[2], 255) << "the clear colour between the lines";
  EXPECT_EQ(at(pixels, 20, 5)[0], 0);
  // Queued for one frame: the next frame shows the grid only if it is still on.
  renderer->_debugGridEnabled = false;
  begin();
  renderer->updateDebugDisplay(debug, Math::kwVec3f(0.0f, 0.0f, 0.0f));
  debug->update();
  drawDebug();
  const std::vector<uint8_t> after = end();
  EXPECT_EQ(at(after, 31, 20)[2], 255);
  EXPECT_EQ(at(after, 32, 20)[2], 255);
  Renderer::sMenuOption = kept;
  renderer->release();
}

TEST_F(DebugGeometryGles, TextQuadsThroughTheProceduralRasterizer) {
  auto* font = make<Sg::kwBitmapFont>();
  for (uint16_t c : {uint16_t{'H'}, uint16_t{'I'}}) {
    auto* g = make<Sg::kwCharMetrics>();
    g->_charNumber = c;
    g->_step = 10.0f;
    g->_size = Math::kwVec2f(8.0f, 16.0f);
    font->_charMetricsList->append(g);
    g->release();
  }
  font->_height = 16.0f;
  font->_color = Math::kwVec4f(1.0f, 1.0f, 0.0f, 1.0f);
  begin();
  // Pixel units: x right, y down, mapped onto the viewport by the
  // projection below.
  auto* projection = make<Attrs::kwProjectionMatrixAttr>();
  projection->_m = Math::kwMatrix44f(2.0f / kWidth, 0, 0, 0, 0, -2.0f / kHeight, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1);
  projection->apply(device);
  projection->release();
  debug->_pgbTris->configure(Gfx::KW_GFX_DRAW_TRIANGLES, 17, 2);
  const int triangles = font->rasterize(nullptr, Math::kwVec2f(0, 0), "HI", Sg::kwFont::kHorizontalAlignmentLeft, 0,
                                        Sg::kwFont::kVerticalAlignmentTop, 0, Math::kwVec2f(1, 1));
  ASSERT_EQ(triangles, 4);
  Attrs::kwGeometryAttr* attr = nullptr;
  Sg::kwProcGeometryHelper helper;
  ASSERT_EQ(debug->_pgbTris->beginGeometry(triangles * 3, &attr, &helper), 0);
  helper.begin();
  Sg::kwProcGeometryHelperRasterizer rasterizer(&helper);
  font->rasterize(&rasterizer, Math::kwVec2f(20, 10), "HI", Sg::kwFont::kHorizontalAlignmentLeft, 0,
                  Sg::kwFont::kVerticalAlignmentTop, 0, Math::kwVec2f(1, 1));
  EXPECT_EQ(helper._count, 12);
  debug->_pgbTris->endGeometry(attr, &helper);
  auto* depthOff = make<Attrs::kwDepthStateAttr>();
  depthOff->_enabled = false;
  depthOff->apply(device);
  depthOff->release();
  for (int s = 0; s < debug->_shader->getCount(); ++s) debug->_shader->getAt(s)->apply(device);
  attr->apply(device);
  const std::vector<uint8_t> pixels = end();
  // Rows are stored bottom first: pixel row y from the top is kHeight - 1 - y.
  auto glyph = [&](int x, int y) { return at(pixels, x, kHeight - 1 - y); };
  EXPECT_EQ(glyph(24, 18)[0], 255) << "inside H";
  EXPECT_EQ(glyph(24, 18)[1], 255);
  EXPECT_EQ(glyph(34, 18)[1], 255) << "inside I";
  EXPECT_EQ(glyph(29, 18)[2], 255) << "the gap between the glyphs";
  EXPECT_EQ(glyph(24, 30)[2], 255) << "below the text";
  font->release();
}

}  // namespace
}  // namespace Render
