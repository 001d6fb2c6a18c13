#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "core/object/containers/string_ref_list.h"
#include "gfx/display/window.h"
#include "platform/eagl/eagl.h"
#include "render/attrs/geometry_attr.h"
#include "render/attrs/state_attrs.h"
#include "render/context/render_context.h"
#include "render/model/model.h"
#include "render/passes/render_pass.h"
#include "render/scene/scene_nodes.h"
#include "tests/render/attrs/geometry_helpers.h"
#include "tests/render/traversal/traversal_fixture.h"

// One frame of the render context on headless Mesa: a scene pass clears to
// its colour and draws one model (a square at the origin that the "main"
// camera, five units away with a vertical field of view of 45 degrees,
// sees over the middle of the frame); the presented pixels are read back.

namespace {
const bool kScenePassEnvironment = [] {
  setenv("EGL_PLATFORM", "surfaceless", 0);
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
  return true;
}();
}  // namespace

namespace Sg {
namespace {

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
  auto* noCulling = make<Attrs::kwCullFaceAttr>();
  noCulling->_enabled = false;
  scene->getDefaultRenderStateList()->append(noCulling);
  context->getRenderer()->setRootPass(scene);

  Gfx::kwVertexBuffer* vertices = Attrs::Geo::vertices({-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0});
  auto* square = make<Attrs::kwGeometryAttr>();
  square->setVertexBuffer(vertices);
  square->setIndexBuffer(Attrs::Geo::indices({0, 1, 2, 0, 2, 3}, vertices->_format));
  square->_indexBuffer->release();
  vertices->release();
  auto* root = make<kwGroup>("root");
  child<kwGeometry>(root, "square")->_attributes->append(square);
  auto* model = make<Render::kwModel>();
  model->setNode(root);
  context->addModel(model);
  ASSERT_EQ(scene->_scenes->getChildCount(), 1);

  context->renderFrame();
  context->renderFrame();
  ASSERT_EQ(layer.frameWidth(), 64);
  ASSERT_EQ(layer.frameHeight(), 48);
  auto pixel = [&](int x, int y) {
    const uint8_t* p = &layer.frame()[static_cast<size_t>((y * 64 + x) * 4)];
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
  };
  const uint32_t clear = (51u << 24) | (102u << 16) | (153u << 8) | 255u;
  for (int corner : {0, 1, 2, 3}) {
    EXPECT_EQ(pixel(corner & 1 ? 63 : 0, corner & 2 ? 47 : 0), clear) << "corner " << corner;
  }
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

}  // namespace
}  // namespace Sg
