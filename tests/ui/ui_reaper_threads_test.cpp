#include <gtest/gtest.h>

#include <vector>

#include "core/object/handles/handle_name.h"
#include "core/object/handles/object_handle_manager.h"
#include "core/object/registration/class_registration.h"
#include "render/model/model.h"
#include "render/passes/render_pass.h"
#include "render/scene/procedural_classes.h"
#include "render/scene/scene_nodes.h"
#include "render/transform/transform_nodes.h"
#include "tests/render/attrs/geometry_helpers.h"
#include "tests/render/context/render_context_fixture.h"
#include "ui/instance/trellis_instance.h"
#include "ui/instance/trellis_module.h"
#include "ui/trellis/trellis_material.h"
#include "ui/ui_script_interface.h"
#include "ui/visual/trellis_2d_visuals.h"
#include "ui/visual/trellis_kw_visual.h"
#include "ui/visual/trellis_model.h"
#include "ui/visual/trellis_scene.h"

// The UI replacing what it draws every frame while the render context's
// draw thread replays the frame before (on the recording fake of OpenGL
// ES): the objects it drops go through the reaper lists.

namespace Attrs {
void kwProbeAttr::apply(Gfx::kwVisualContext*) { probeLog().push_back(_value); }
using namespace Core;
KW_REGISTER_CLASS(kwProbeAttr, KW_FIELDS_kwProbeAttr)
}  // namespace Attrs

namespace Render {
using namespace Core;
KW_REGISTER_CLASS(kwProbePass, KW_NO_FIELDS)
}  // namespace Render

// A visual whose drawn state is new in every build: a fresh probe attribute
// over a triangle; the attribute it drops goes to the UI's reaper.
class ReplacingVisual : public TrellisKwVisual {
  KW_CLASS(ReplacingVisual, TrellisKwVisual, KW_NO_FIELDS)
  ReplacingVisual() = default;
  void clearScene() override {
    TrellisInstance* ui = TrellisInstance::findInstance();
    for (int i = 0; ui != nullptr && _drawable->_attributes != nullptr && i < _drawable->_attributes->getCount(); ++i) {
      ui->addToReaperList(_drawable->_attributes->getAt(i));
    }
    TrellisKwVisual::clearScene();
  }
  void buildSceneInternal(Core::kwObject*) override {
    Attrs::kwProbeAttr* attr = Attrs::probe(++builds);
    _drawable->_attributes->append(attr);
    attr->release();  // the drawable holds it, then the reaper
    _drawable->appendChild(triangle);
  }
  int builds = 0;
  Sg::kwGeometry* triangle = nullptr;  // counted by the test
};
KW_REGISTER_CLASS(ReplacingVisual, KW_NO_FIELDS)

// Counts its releases.
class ReleaseCounter : public Core::kwObject {
  KW_CLASS(ReleaseCounter, Core::kwObject, KW_NO_FIELDS)
  ReleaseCounter() = default;
  void userRelease() override {
    ++released();
    Core::kwObject::userRelease();
  }
  static int& released() {
    static int count = 0;
    return count;
  }
};
KW_REGISTER_CLASS(ReleaseCounter, KW_NO_FIELDS)

namespace {

using Render::RenderContextTest;

TEST_F(RenderContextTest, TheUIReplacesWhatItDrawsEveryFrameWhileTheDrawThreadRuns) {
  context->setup();
  TrellisModule::registerClasses();
  auto* pass = Render::make<Render::kwSceneRenderPass>();
  pass->_cameraName = Core::kwStringRef("hud");
  pass->_modelClasses->append(Core::kwStringRef("trellis"));
  context->getRenderer()->setRootPass(pass);
  pass->release();
  auto* ui = Render::make<TrellisInstance>();
  ASSERT_NE(ui, nullptr);
  ui->initialize(nullptr);
  ui->_threadedRender = true;
  // The UI's model draws the scene root's group.
  auto* model = Render::make<Render::kwModel>();
  model->_class = Core::kwStringRef("trellis");
  model->setNode(static_cast<TrellisKwVisual*>(ui->_sceneRoot)->_drawable);
  context->addModel(model);
  auto* scene = Render::make<TrellisScene>();
  auto* visual = Render::make<ReplacingVisual>();
  Gfx::kwVertexBuffer* vertices = Attrs::Geo::vertices({0, 0, 0, 1, 0, 0, 0, 1, 0});
  auto* geometry = Render::make<Attrs::kwGeometryAttr>();
  geometry->setVertexBuffer(vertices);
  vertices->release();
  visual->triangle = Render::make<Sg::kwGeometry>();
  visual->triangle->_attributes->append(geometry);
  geometry->release();
  scene->_children->append(visual);
  // A 3D sprite and a 3D text attach their nodes anew below the same group
  // in every frame. (The sprite's strip is not built here: this test's
  // device hands out no dynamic vertices.)
  auto* material = Render::make<TrellisMaterial>();
  auto* sprite = Render::make<TrellisSprite>();
  sprite->_material.assignObject(material);
  sprite->_depth = 0.001f;
  scene->_children->append(sprite);
  auto* text = Render::make<TrellisText>();
  text->_text = Core::kwStringRef("UI");
  scene->_children->append(text);
  // A model showing the placeholder model (the triangle) with its colour
  // and states, blended.
  auto* placeholder = Render::make<Sg::kwSceneInfo>();
  placeholder->setSceneGraph(visual->triangle);
  Core::kwHandle placeholderHandle;
  Core::kwObjectHandleManager* handles = Core::kwObjectHandleManager::getInstance();
  handles->add(placeholderHandle, placeholder, Core::kwHandleName("missing.model"), false);
  auto* shown = Render::make<TrellisModel>();
  ASSERT_EQ(shown->_timeTransform->getChildCount(), 1);
  shown->_alpha = 0.5f;
  scene->_children->append(shown);
  ui->addActiveScene(scene);
  // One frame drawn on the main thread first: the triangle's vertices take
  // their platform form there (that conversion allocates, and the pools of
  // this test are not shared between threads).
  ui->update(1.0f / 30.0f);
  context->renderFrame();
  context->setMultithreaded(true);
  constexpr int kFrames = 40;
  for (int i = 0; i < kFrames; ++i) {
    ui->update(1.0f / 30.0f);
    context->renderFrame();
    // At most the objects of the last two updates wait.
    EXPECT_LE(ui->_reaperList1->getCount() + ui->_reaperList2->getCount(), 2);
  }
  // An object whose unload is delayed lives until the draw thread has
  // finished the frames that may use it.
  auto* delayed = Render::make<ReleaseCounter>();
  TrellisScriptInterface::delayUnloadObject(delayed);
  TrellisScriptInterface::delayUnloadObject(nullptr);
  delayed->release();
  EXPECT_EQ(ReleaseCounter::released(), 0);
  for (int i = 0; i < 3; ++i) {
    ui->update(1.0f / 30.0f);
    context->renderFrame();
  }
  EXPECT_EQ(ReleaseCounter::released(), 1);
  context->setMultithreaded(false);
  // Each frame drew its own attribute, in order (the switch-off's flush may
  // drop the last); the zeros are the state's default put back after it.
  std::vector<int> drawn;
  for (int value : Attrs::probeLog()) {
    if (value != 0) drawn.push_back(value);
  }
  ASSERT_GE(drawn.size(), static_cast<size_t>(kFrames - 1));
  for (size_t i = 1; i < drawn.size(); ++i) EXPECT_GT(drawn[i], drawn[i - 1]);
  // The sprite and the text were attached in the last build.
  const Sg::kwNodeList* attached = static_cast<TrellisKwVisual*>(ui->_sceneRoot)->_drawable->_childList;
  EXPECT_NE(attached->find(sprite->_transform), -1);
  EXPECT_NE(attached->find(text->_drawable), -1);
  EXPECT_NE(attached->find(shown->_drawable), -1);
  EXPECT_TRUE(shown->_blendState->_enabled);
  // Released with the draw thread's frames still pending, their nodes
  // wait in the reaper list.
  ui->_threadedRender = true;
  const int waiting = ui->_reaperList2->getCount();
  scene->_children->removeAll();
  sprite->release();
  text->release();
  shown->release();
  // The sprite's material and transform, the text's drawable, the model's
  // drawable and the model it showed.
  EXPECT_EQ(ui->_reaperList2->getCount(), waiting + 5);
  material->release();
  handles->removeObject(placeholder);
  placeholder->release();
  ui->shutdown();
  context->removeModel(model);
  model->release();
  visual->triangle->release();
  visual->release();
  scene->release();
  ui->release();
}

// With a device the 3D sprite's strip is built: one quad (two triangles)
// up to a depth of 0.0005, the six faces of the box (twelve) above it.
TEST_F(RenderContextTest, A3DSpriteBuildsAQuadOrABoxWithADevice) {
  context->setup();
  Sg::kwVCProcGeometryBuilder::getClassMetaSafe();  // what the render start-up makes sure of
  // Dynamic vertices come from the device's block.
  device->_dynamicVertexBuffer[0].release();
  device->_dynamicVertexBuffer[0].allocate(1 << 16, Core::kwGetMemoryPool(Core::kwPoolIdVertex));
  device->_dynamicVertexBufferOffset = 0;
  device->_isThreaded = true;  // dynamic vertex arrays are handed out only so
  TrellisModule::registerClasses();
  auto* ui = Render::make<TrellisInstance>();
  ASSERT_NE(ui, nullptr);
  ui->initialize(nullptr);
  auto* root = static_cast<TrellisKwVisual*>(ui->_sceneRoot);
  auto* material = Render::make<TrellisMaterial>();
  auto* sprite = Render::make<TrellisSprite>();
  sprite->_material.assignObject(material);
  sprite->_width = 30.0f;
  sprite->_height = 10.0f;
  struct Row {
    float depth;
    int triangles;
  };
  for (const Row& row : {Row{0.0f, 2}, Row{0.0004f, 2}, Row{-0.0004f, 2}, Row{0.001f, 12}, Row{-0.001f, 12}}) {
    sprite->_depth = row.depth;
    sprite->update();
    root->clearScene();
    sprite->buildScene(root);
    ASSERT_EQ(sprite->_geometry->_attributes->getCount(), 1) << row.depth;
    const auto* geometry = static_cast<Attrs::kwGeometryAttr*>(sprite->_geometry->_attributes->getAt(0));
    EXPECT_EQ(geometry->_primitiveCount, row.triangles) << row.depth;
  }
  root->clearScene();
  sprite->_material = Core::kwHandle();
  sprite->release();
  material->release();
  ui->shutdown();
  ui->release();
}

}  // namespace
