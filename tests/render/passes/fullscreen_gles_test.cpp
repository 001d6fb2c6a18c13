#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "gfx/display/window.h"
#include "platform/eagl/eagl.h"
#include "render/attrs/shader_param_attrs.h"
#include "render/context/render_context.h"
#include "render/passes/fullscreen_pass.h"
#include "render/passes/render_target.h"
#include "tests/render/traversal/traversal_fixture.h"

// A full-screen pass on headless Mesa: its grid, camera and built-in
// shaders cover every pixel of the frame, with u running left to right
// and v from 1 at the top; its shader constant reaches the shader.

namespace {
const bool kFullScreenEnvironment = [] {
  setenv("EGL_PLATFORM", "surfaceless", 0);
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
  return true;
}();

const char kPixel[] =
    "uniform mediump vec4 fill_color;\n"
    "varying mediump vec2 xlv_TEXCOORD0;\n"
    "void main() {\n"
    "  gl_FragData[0] = vec4(xlv_TEXCOORD0.x, xlv_TEXCOORD0.y, fill_color.z, 1.0);\n"
    "}\n";
const char kVertex[] =
    "uniform mediump mat4 kw_matrix_mvp;\n"
    "attribute vec4 kw_vertex_position;\n"
    "attribute vec2 kw_vertex_texcoord0;\n"
    "varying mediump vec2 xlv_TEXCOORD0;\n"
    "void main() {\n"
    "  gl_Position = kw_matrix_mvp * kw_vertex_position;\n"
    "  xlv_TEXCOORD0 = kw_vertex_texcoord0;\n"
    "}\n";
}  // namespace

namespace Sg {
namespace {

class FullScreenGles : public TraversalTest {};

TEST_F(FullScreenGles, TheGridCoversTheFrameWithItsCoordinates) {
  ASSERT_TRUE(kFullScreenEnvironment);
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

  auto* pass = static_cast<Render::kwFullScreenRenderPass*>(
      Render::kwFullScreenRenderPass::getClassMetaSafe()->createInstance(nullptr));
  pass->setName("post");
  pass->_clearMode = 7;
  pass->_texCoordCountOverride = 1;
  pass->_tileWidth = 40;  // two columns and two rows of quads
  pass->_tileHeight = 30;
  pass->setShaders(kPixel, "fill_color", kVertex, "kw_matrix_mvp");
  auto* fill = make<Attrs::kwShaderConstantVector>();
  fill->setName("fill_color");
  fill->_data = Math::kwVec4f(0.0f, 0.0f, 1.0f, 0.0f);
  pass->addShaderParameter(fill);
  context->getRenderer()->setRootPass(pass);

  context->renderFrame();
  context->renderFrame();
  ASSERT_EQ(layer.frameWidth(), 64);
  ASSERT_EQ(layer.frameHeight(), 48);
  auto channel = [&](int x, int y, int c) {
    return static_cast<int>(layer.frame()[static_cast<size_t>((y * 64 + x) * 4 + c)]);
  };
  for (int y : {0, 20, 47}) {
    for (int x : {0, 39, 40, 63}) {
      EXPECT_EQ(channel(x, y, 2), 255) << "covered at " << x << ", " << y;
      EXPECT_EQ(channel(x, y, 3), 255);
      EXPECT_NEAR(channel(x, y, 0), (x + 0.5) / 64.0 * 255.0, 2.0) << "u at " << x;
    }
  }
  // v runs from 1 at the top of the screen to 0 at its bottom, whichever
  // way the frame is stored: one end row is near 255, the other near 0.
  const int first = channel(10, 0, 1);
  const int last = channel(10, 47, 1);
  EXPECT_NEAR(first + last, 255, 4);
  EXPECT_GT(std::abs(first - last), 240);
  EXPECT_NEAR(channel(10, 24, 1), 255.0 * 0.5, 6.0);

  context->setRendererInfo(nullptr);
  pass->release();
  context->shutdown();
}

}  // namespace
}  // namespace Sg

namespace Sg {
namespace {

const char kCopyPixel[] =
    "uniform sampler2D kw_texture_bind;\n"
    "varying mediump vec2 xlv_TEXCOORD0;\n"
    "void main() {\n"
    "  gl_FragData[0] = texture2D(kw_texture_bind, xlv_TEXCOORD0).bgra;\n"
    "}\n";

class FullScreenTargetGles : public TraversalTest {};

// A scene pass clears a render target; a full-screen pass below it reads
// the target as a texture and copies it to the frame, red and blue swapped.
TEST_F(FullScreenTargetGles, AFullScreenPassReadsARenderTarget) {
  ASSERT_TRUE(kFullScreenEnvironment);
  Render::kwRegisterGraphicsClasses();
  Eagl::EAGLLayer layer;
  layer.setBounds(32, 32);
  layer.setCapturesFrames(true);
  Render::kwRenderContext* context = Render::kwRenderContext::getInstance();
  ASSERT_NE(context, nullptr);
  Render::kwWindowConfiguration configuration;
  configuration.width = 32;
  configuration.height = 32;
  configuration.layer = &layer;
  ASSERT_EQ(context->setup(configuration, nullptr), 0);

  auto* target = make<Render::kwRenderTarget>();
  auto* output = make<Render::kwRenderTargetOutputData>();
  output->_colorTargets->append(target);
  auto* scene = static_cast<Render::kwSceneRenderPass*>(
      Render::kwSceneRenderPass::getClassMetaSafe()->createInstance(nullptr));
  scene->setName("main");
  scene->_clearMode = 7;
  scene->_clearColor = Math::kwVec4f(0.8f, 0.4f, 0.2f, 1.0f);
  Core::kwObjectReplaceRef(scene->_outputRenderTargetData, output);
  scene->_outputRenderTargetData = output;

  auto* pass = static_cast<Render::kwFullScreenRenderPass*>(
      Render::kwFullScreenRenderPass::getClassMetaSafe()->createInstance(nullptr));
  pass->setName("copy");
  pass->_clearMode = 7;
  pass->_clearColor = Math::kwVec4f(0.0f, 0.0f, 1.0f, 1.0f);
  auto* input = make<Render::kwRenderTargetInputData>();
  input->_renderTarget.assignObject(target);
  pass->_inputRenderTargetData->append(input);
  pass->setShaders(kCopyPixel, "kw_texture_bind", kVertex, "kw_matrix_mvp");
  scene->_children->append(pass);
  context->getRenderer()->setRootPass(scene);

  context->renderFrame();
  context->renderFrame();
  ASSERT_EQ(layer.frameWidth(), 32);
  auto channel = [&](int x, int y, int c) {
    return static_cast<int>(layer.frame()[static_cast<size_t>((y * 32 + x) * 4 + c)]);
  };
  for (int y : {0, 16, 31}) {
    for (int x : {0, 16, 31}) {
      // The copy swaps red and blue: the pixels went through the texture.
      EXPECT_NEAR(channel(x, y, 0), 51, 2) << x << ", " << y;
      EXPECT_NEAR(channel(x, y, 1), 102, 2);
      EXPECT_NEAR(channel(x, y, 2), 204, 2);
    }
  }
  context->setRendererInfo(nullptr);
  pass->release();
  scene->release();
  context->shutdown();
}

}  // namespace
}  // namespace Sg
