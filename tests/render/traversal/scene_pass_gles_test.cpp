/*
 * Renders into a 64 by 48 layer that keeps its frames, and compares single pixels packed into
 * 32-bit values. Both tests take the same path: register classes, set up the shared context on the
 * layer, build a pass tree and make it the root, add a model, render, read the layer. The first
 * compares against the clear colour, the second against pixels it recorded itself before a sprite
 * and debug lines came in. The context comes from getInstance, so each test ends by taking its
 * model and passes out and shutting the context down before the next one sets it up again.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/object/containers/string_ref_list.h"
#include "gfx/display/window.h"
#include "platform/eagl/eagl.h"
#include "render/attrs/geometry_attr.h"
#include "render/attrs/shader_attrs.h"
#include "render/attrs/state_attrs.h"
#include "render/context/render_context.h"
#include "render/context/render_registration.h"
#include "render/debug/debug_geometry_manager.h"
#include "render/model/model.h"
#include "render/passes/render_pass.h"
#include "render/scene/scene_nodes.h"
#include "render/sprite/sprite_manager.h"
#include "tests/render/attrs/geometry_helpers.h"
#include "tests/render/traversal/traversal_fixture.h"

// One frame of the render context on headless Mesa: a scene pass clears to
// its colour and draws one model (a square at the origin that the "main"
// camera, five units away with a vertical field of view of 45 degrees,
// sees over the middle of the frame); the presented pixels are read back.

namespace {
// Runs during static initialisation, before main, so the variables are in place before a test sets
// up a context. The last argument of setenv is 0, so a value already in the environment wins.
const bool kScenePassEnvironment = [] {
  setenv("EGL_PLATFORM", "surfaceless", 0);
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
  return true;
}();
}  // namespace

namespace Sg {
namespace {

// Ownership in these tests: what make returns is left to the fixture, while passes from
// createInstance and buffers from the geometry helpers are released by the test.
class ScenePassGles : public TraversalTest {};

TEST_F(ScenePassGles, AScenePassClearsToItsColourAndDrawsItsModel) {
  ASSERT_TRUE(kScenePassEnvironment);
  Render::kwRegisterGraphicsClasses();
  Eagl::EAGLLayer layer;
  layer.setBounds(64, 48);
  layer.setCapturesFrames(true);
  Render::kwRenderContext* context = Render::kwRenderContext::getInstance();
  ASSERT_NE(context, nullptr);
  Render::kwWindowConfiguration configuration;
  configuration.width = 64;
  configuration.height = 48;
  configuration.layer = &layer;
  ASSERT_EQ(context->setup(configuration, nullptr), 0);

  auto* scene = static_cast<Render::kwSceneRenderPass*>(
      Render::kwSceneRenderPass::getClassMetaSafe()->createInstance(nullptr));
  scene->setName("main");
  scene->_clearMode = 7;
  scene->_clearColor = Math::kwVec4f(0.2f, 0.4f, 0.6f, 1.0f);
  scene->_modelClasses->append(Core::kwStringRef("main"));
  // With culling off, the square draws whichever way its triangles wind.
  auto* noCulling = make<Attrs::kwCullFaceAttr>();
  noCulling->_enabled = false;
  scene->getDefaultRenderStateList()->append(noCulling);
  context->getRenderer()->setRootPass(scene);

  Gfx::kwVertexBuffer* vertices = Attrs::Geo::vertices({-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0});
  auto* square = make<Attrs::kwGeometryAttr>();
  square->setVertexBuffer(vertices);
  square->setIndexBuffer(Attrs::Geo::indices({0, 1, 2, 0, 2, 3}, vertices->_format));
  // The index buffer was passed straight from the helper and has no local name, so the test drops
  // its own reference through the attribute. The vertex buffer has to live until here because its
  // _format is needed to build the indices.
  square->_indexBuffer->release();
  vertices->release();
  auto* root = make<kwGroup>("root");
  child<kwGeometry>(root, "square")->_attributes->append(square);
  auto* model = make<Render::kwModel>();
  model->setNode(root);
  context->addModel(model);
  // The model is given no class here, yet it must land in the pass listing "main"; checked before
  // rendering, so a blank frame is not mistaken for a drawing fault.
  ASSERT_EQ(scene->_scenes->getChildCount(), 1);

  context->renderFrame();
  context->renderFrame();
  ASSERT_EQ(layer.frameWidth(), 64);
  ASSERT_EQ(layer.frameHeight(), 48);
  // Four bytes a pixel, red in the top byte: pixel (32, 24) starts at byte (24 * 64 + 32) * 4 =
  // 6272.
  auto pixel = [&](int x, int y) {
    const uint8_t* p = &layer.frame()[static_cast<size_t>((y * 64 + x) * 4)];
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
  };
  // The clear colour in bytes: 0.2 * 255 = 51, 0.4 * 255 = 102, 0.6 * 255 = 153.
  const uint32_t clear = (51u << 24) | (102u << 16) | (153u << 8) | 255u;
  // Bit 0 picks the column and bit 1 the row, so corner 2 is pixel (0, 47).
  for (int corner : {0, 1, 2, 3}) {
    EXPECT_EQ(pixel(corner & 1 ? 63 : 0, corner & 2 ? 47 : 0), clear) << "corner " << corner;
  }
  // Five units away the half height seen is 5 * tan(22.5 degrees), about 2.07 units for 24 pixels,
  // or 11.6 pixels a unit. The square therefore spans columns 21 to 43 or so: 2 is well outside,
  // 28 and 32 inside.
  EXPECT_EQ(pixel(2, 24), clear) << "left of the square";
  EXPECT_NE(pixel(32, 24), clear) << "the square covers the middle";
  EXPECT_NE(pixel(28, 20), clear);
  EXPECT_EQ(pixel(31, 24), pixel(33, 25)) << "one flat colour";
  EXPECT_EQ(context->getLastRenderPackages(), 1);

  context->removeModel(model);
  context->setRendererInfo(nullptr);
  scene->release();
  context->shutdown();
}

// The hud's pass and the debug drawing leave no state to the next frame:
// a model drawn by a program of its own (flat yellow) has the same pixels
// in the frames after one with the hud (a sprite in a hud pass, a debug
// line drawn before the model in the main pass) as in frames without it.
TEST_F(ScenePassGles, AModelDrawnAfterAFrameOfTheHudHasThePixelsItHasWithoutIt) {
  ASSERT_TRUE(kScenePassEnvironment);
  Render::kwRegisterRenderLibrary();
  Render::kwRegisterGraphicsClasses();
  Eagl::EAGLLayer layer;
  layer.setBounds(64, 48);
  layer.setCapturesFrames(true);
  Render::kwRenderContext* context = Render::kwRenderContext::getInstance();
  ASSERT_NE(context, nullptr);
  Render::kwWindowConfiguration configuration;
  configuration.width = 64;
  configuration.height = 48;
  configuration.layer = &layer;
  ASSERT_EQ(context->setup(configuration, nullptr), 0);

  auto* main = static_cast<Render::kwSceneRenderPass*>(
      Render::kwSceneRenderPass::getClassMetaSafe()->createInstance(nullptr));
  main->setName("main");
  main->_clearMode = 7;
  main->_clearColor = Math::kwVec4f(0.2f, 0.4f, 0.6f, 1.0f);
  main->_modelClasses->append(Core::kwStringRef("debug"));
  main->_modelClasses->append(Core::kwStringRef("main"));
  auto* noCulling = make<Attrs::kwCullFaceAttr>();
  noCulling->_enabled = false;
  main->getDefaultRenderStateList()->append(noCulling);
  auto* hud = static_cast<Render::kwSceneRenderPass*>(Render::kwSceneRenderPass::getClassMetaSafe()->createInstance(nullptr));
  hud->setName("hud");
  hud->_cameraName = Core::kwStringRef("main");
  hud->_modelClasses->append(Core::kwStringRef("hud"));
  main->_children->append(hud);
  // The children list holds the hud pass from here on, so releasing main at the end is enough for
  // both.
  hud->release();
  context->getRenderer()->setRootPass(main);

  // The square under a program of its own.
  static const char kVertex[] =
      "attribute vec4 kw_vertex_position;\n"
      "uniform highp mat4 kw_matrix_mvp;\n"
      "void main() { gl_Position = kw_matrix_mvp * kw_vertex_position; }\n";
  static const char kPixel[] = "void main() { gl_FragData[0] = vec4(1.0, 1.0, 0.0, 1.0); }\n";
  auto* vertex = make<Attrs::kwVertexShaderAttr>();
  vertex->_glslTextDefinition = Core::kwStringRef(kVertex);
  auto* constants = make<Gfx::kwGfxShaderConstantList>();
  auto* mvp = make<Gfx::kwGfxShaderConstant>();
  mvp->setName("kw_matrix_mvp");
  // Has to match the uniform's name in kVertex, or the square gets no matrix.
  mvp->_parameterName = Core::kwStringRef("kw_matrix_mvp");
  constants->append(mvp);
  // Needs the old list still in _stateList; were the assignment first, both arguments would be the
  // new list.
  Core::kwObjectReplaceRef(vertex->_stateList, constants);
  vertex->_stateList = constants;
  auto* pixel = make<Attrs::kwPixelShaderAttr>();
  pixel->_glslTextDefinition = Core::kwStringRef(kPixel);
  Gfx::kwVertexBuffer* vertices = Attrs::Geo::vertices({-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0});
  auto* square = make<Attrs::kwGeometryAttr>();
  square->setVertexBuffer(vertices);
  square->setIndexBuffer(Attrs::Geo::indices({0, 1, 2, 0, 2, 3}, vertices->_format));
  square->_indexBuffer->release();
  vertices->release();
  // The shaders sit on the parent set and reach the square below it by inheritance.
  auto* root = make<kwAttrSet>("program");
  root->_attributes->append(vertex);
  root->_attributes->append(pixel);
  child<kwGeometry>(root, "square")->_attributes->append(square);
  // The debug drawing's models join the passes (in the first frame) before
  // the square's: in the main pass the line draws first.
  context->renderFrame();
  ASSERT_NE(context->getDebugGeometryManager(), nullptr);
  ASSERT_TRUE(context->getDebugGeometryManager()->isActive());
  auto* model = make<Render::kwModel>();
  model->setNode(root);
  context->addModel(model);

  auto pixelAt = [&](int x, int y) {
    const uint8_t* p = &layer.frame()[static_cast<size_t>((y * 64 + x) * 4)];
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
  };
  // Red, green and alpha full, blue zero, in pixelAt's byte order.
  const uint32_t yellow = 0xffff00ffu;
  // Renders count frames and samples after the last one. The line is added again for each frame.
  // At y = -1.8 it lies about 21 pixels from the centre, while the samples are within 4 pixels in
  // x and y, so it cannot cover them itself: a difference means changed state.
  auto frames = [&](int count, bool withHud) {
    for (int i = 0; i < count; ++i) {
      if (withHud) {
        Render::kwDebugLine line;
        line._v0 = Math::kwVec3f(-2.0f, -1.8f, 0.0f);
        line._v1 = Math::kwVec3f(2.0f, -1.8f, 0.0f);
        line._color0 = line._color1 = Math::kwVec4f(0.0f, 1.0f, 0.0f, 1.0f);
        context->getDebugGeometryManager()->addLine(line, nullptr);
      }
      context->renderFrame();
    }
    return std::vector<uint32_t>{pixelAt(32, 24), pixelAt(28, 20), pixelAt(36, 28)};
  };
  // The baseline, taken before the sprite exists. Pinning it to yellow keeps the later comparisons
  // from passing on two equally wrong images.
  const std::vector<uint32_t> plain = frames(2, false);
  EXPECT_EQ(plain[0], yellow) << "the square draws with its own program";
  Render::kwSprite* sprite = context->createSprite();
  ASSERT_NE(sprite, nullptr);
  sprite->_modelClass = Core::kwStringRef("hud");
  sprite->setRect(Math::kwVec2f(2.0f, 2.0f), Math::kwVec2f(10.0f, 10.0f));
  sprite->setColor(Math::kwVec4uc(255, 0, 0, 255));
  sprite->_hidden = false;
  // Three frames, so the one sampled follows frames that already drew the hud and the line.
  EXPECT_EQ(frames(3, true), plain) << "with the hud";
  sprite->_hidden = true;
  EXPECT_EQ(frames(2, false), plain) << "after the hud";

  context->destroySprite(sprite);
  context->removeModel(model);
  context->setRendererInfo(nullptr);
  main->release();
  context->shutdown();
}

}  // namespace
}  // namespace Sg
