/*
 * Takes one light all the way from the render context to bytes read back from a captured 64 x 48
 * frame. The pass, its shaders and its volume are set up first, then the light is added to the
 * context, which hands it on to the pass. Pixels inside and outside the projected volume are
 * compared before and after the light's range is halved.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "core/object/containers/string_ref_list.h"
#include "gfx/display/window.h"
#include "platform/eagl/eagl.h"
#include "render/attrs/geometry_attr.h"
#include "render/context/render_context.h"
#include "render/lights/render_lights.h"
#include "render/passes/deferred_lighting.h"
#include "render/scene/scene_nodes.h"
#include "tests/render/attrs/geometry_helpers.h"
#include "tests/render/traversal/traversal_fixture.h"

// A point light through the deferred shading pass on headless Mesa: its
// volume (a square of half-size 1 standing in for the unit sphere, seen by
// the "main" camera five units away) is scaled by the light's end distance
// and drawn with the light's colour constants over the frame.

namespace {
// Runs during static initialisation, so the variables are set before a test body opens a display.
// The last argument 0 keeps a value that the environment already has.
const bool kDeferredEnvironment = [] {
  setenv("EGL_PLATFORM", "surfaceless", 0);
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
  return true;
}();

// Magenta marks a draw whose point light flag did not arrive: its green is 0 where the test
// expects 255.
const char kLightPixel[] =
    "uniform mediump vec4 kw_light_color;\n"
    "uniform bool b_point_light;\n"
    "void main() {\n"
    "  gl_FragData[0] = b_point_light ? kw_light_color : vec4(1.0, 0.0, 1.0, 1.0);\n"
    "}\n";
const char kLightVertex[] =
    "uniform mediump mat4 kw_matrix_mvp;\n"
    "attribute vec4 kw_vertex_position;\n"
    "void main() {\n"
    "  gl_Position = kw_matrix_mvp * kw_vertex_position;\n"
    "}\n";
}  // namespace

namespace Sg {
namespace {

class DeferredGles : public TraversalTest {};

TEST_F(DeferredGles, APointLightLightsThePixelsOfItsVolume) {
  ASSERT_TRUE(kDeferredEnvironment);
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

  // The volume, both windings (the light culls the faces it does not want).
  Gfx::kwVertexBuffer* vertices = Attrs::Geo::vertices({-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0});
  auto* square = make<Attrs::kwGeometryAttr>();
  square->setVertexBuffer(vertices);
  // The first six indices are two counter-clockwise triangles, the last six the same triangles
  // reversed, so one set survives whichever face is culled.
  square->setIndexBuffer(Attrs::Geo::indices({0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2}, vertices->_format));
  square->_indexBuffer->release();
  vertices->release();
  auto* volume = make<kwGroup>("volume");
  child<kwGeometry>(volume, "square")->_attributes->append(square);

  auto* shading = static_cast<kwDeferredShadingRenderPass*>(
      kwDeferredShadingRenderPass::getClassMetaSafe()->createInstance(nullptr));
  shading->setName("lights");
  shading->_clearMode = 7;
  shading->_clearColor = Math::kwVec4f(0.0f, 0.0f, 0.0f, 1.0f);
  shading->_modelFlags = 16;
  shading->_modelClasses->append(Core::kwStringRef("main"));
  // The length leaves out the terminating zero of the array.
  Render::kwAddPixelShaderFromSource(shading, shading->getDefaultRenderStateList(), kLightPixel,
                                     static_cast<int>(sizeof(kLightPixel) - 1), "kw_light_color,b_point_light");
  Render::kwAddVertexShaderFromSource(shading, shading->getDefaultRenderStateList(), kLightVertex,
                                      static_cast<int>(sizeof(kLightVertex) - 1), "kw_matrix_mvp");
  shading->setVolumeScenes(volume, nullptr);
  context->getRenderer()->setRootPass(shading);

  auto* light = make<Render::kwRenderPointLight>();
  light->_flags = 1;
  light->_attenuation = Math::kwVec2f(0.0f, 1.0f);
  light->_color = Math::kwVec4f(0.25f, 0.5f, 0.125f, 1.0f);
  light->_intensity = 2.0f;
  context->addLight(light);
  ASSERT_EQ(shading->_deferredLights->getCount(), 1);

  // Four bytes a pixel and 64 pixels a row: the red byte of (32, 24) is at (24 * 64 + 32) * 4 =
  // 6272.
  auto pixel = [&](int x, int y, int c) {
    return static_cast<int>(layer.frame()[static_cast<size_t>((y * 64 + x) * 4 + c)]);
  };
  context->renderFrame();
  context->renderFrame();
  ASSERT_EQ(layer.frameWidth(), 64);
  // Red is 0.25 x 2 = 0.5, about 128 of 255; green is 0.5 x 2 = 1, or 255; blue is 0.125 x 2 =
  // 0.25, about 64.
  EXPECT_NEAR(pixel(32, 24, 0), 128, 2) << "colour x intensity in the middle";
  EXPECT_NEAR(pixel(32, 24, 1), 255, 2);
  EXPECT_NEAR(pixel(32, 24, 2), 64, 2);
  // Ten columns left of the centre is covered by the volume at scale 1 and must be missed at scale
  // 0.5, which is what makes this pixel tell the two ranges apart.
  EXPECT_NEAR(pixel(22, 24, 1), 255, 2) << "inside the unit volume";
  EXPECT_EQ(pixel(0, 0, 1), 0) << "outside the volume: the clear";

  light->_attenuation = Math::kwVec2f(0.0f, 0.5f);  // half the volume
  context->renderFrame();
  context->renderFrame();
  EXPECT_NEAR(pixel(32, 24, 1), 255, 2);
  EXPECT_EQ(pixel(22, 24, 1), 0) << "the smaller volume leaves it dark";

  // Removing the light empties the pass's own list too. The context is shut down last, while the
  // layer it was set up with is still alive on the stack.
  context->removeLight(light);
  EXPECT_EQ(shading->_deferredLights->getCount(), 0);
  context->setRendererInfo(nullptr);
  shading->release();
  context->shutdown();
}

}  // namespace
}  // namespace Sg
