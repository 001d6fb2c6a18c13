#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/object/handles/handle_name.h"
#include "core/object/handles/object_handle_manager.h"
#include "core/object/registration/class_registration.h"
#include "render/attrs/state_attrs.h"
#include "render/model/model.h"
#include "render/passes/render_pass.h"
#include "render/scene/font_classes.h"
#include "render/scene/procedural_classes.h"
#include "render/scene/scene_nodes.h"
#include "render/transform/transform_nodes.h"
#include "tests/render/attrs/geometry_helpers.h"
#include "tests/render/context/render_context_fixture.h"
#include "ui/instance/trellis_instance.h"
#include "ui/instance/trellis_module.h"
#include "ui/framework/trellis_material.h"
#include "ui/framework/ui_script_interface.h"
#include "ui/visual/trellis_2d_visuals.h"
#include "ui/visual/trellis_kw_visual.h"
#include "ui/visual/trellis_model.h"
#include "ui/visual/trellis_scene.h"
#include "ui/visual/trellis_visual_system.h"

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

// Dynamic vertices come from the device's block, and the builder class is
// the device's (what the render start-up makes sure of).
void handOutDynamicVertices(Gfx::kwVisualContext* device) {
  Sg::kwVCProcGeometryBuilder::getClassMetaSafe();
  device->_dynamicVertexBuffer[0].release();
  device->_dynamicVertexBuffer[0].allocate(1 << 16, Core::kwGetMemoryPool(Core::kwPoolIdVertex));
  device->_dynamicVertexBufferOffset = 0;
}

// A bitmap font of 16-unit lines whose glyphs of `characters` are 8 x 16
// and step 10.
Sg::kwBitmapFont* font(const char* characters) {
  auto* font = Render::make<Sg::kwBitmapFont>();
  font->_height = 16.0f;
  for (const char* c = characters; *c != 0; ++c) {
    auto* g = Render::make<Sg::kwCharMetrics>();
    g->_charNumber = static_cast<uint16_t>(*c);
    g->_step = 10.0f;
    g->_size = Math::kwVec2f(8.0f, 16.0f);
    font->_charMetricsList->append(g);
    g->release();
  }
  font->sortGlyphs();
  return font;
}

const Attrs::kwGeometryAttr* builtGeometry(const Sg::kwGeometry* geometry) {
  if (geometry->_attributes->getCount() != 1) return nullptr;
  return static_cast<const Attrs::kwGeometryAttr*>(geometry->_attributes->getAt(0));
}

// The positions a geometry attribute's vertices were written with (the
// position is the first element).
std::vector<Math::kwVec2f> positions(const Attrs::kwGeometryAttr* attr) {
  std::vector<Math::kwVec2f> out;
  const Gfx::kwVertexArray* array = attr != nullptr ? attr->_vertexArray : nullptr;
  if (array == nullptr || array->_platformBuffer == nullptr) return out;
  for (int i = 0; i < attr->_primitiveCount * 3; ++i) {
    float xy[2];
    std::memcpy(xy, array->_platformBuffer + static_cast<size_t>(i) * array->_format->_vertexSize, sizeof xy);
    out.emplace_back(xy[0], xy[1]);
  }
  return out;
}

TEST_F(RenderContextTest, TheUIReplacesWhatItDrawsEveryFrameWhileTheDrawThreadRuns) {
  context->setup();
  handOutDynamicVertices(device);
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
  // A 3D sprite and a 3D text attach their nodes and build their geometry
  // anew below the same group in every frame, on this thread, while the
  // draw thread draws the frame before.
  auto* material = Render::make<TrellisMaterial>();
  auto* sprite = Render::make<TrellisSprite>();
  sprite->_material.assignObject(material);
  sprite->_width = 30.0f;
  sprite->_height = 10.0f;
  sprite->_depth = 0.001f;
  scene->_children->append(sprite);
  Sg::kwBitmapFont* glyphs = font("IU");
  auto* text = Render::make<TrellisText>();
  text->_text = Core::kwStringRef("UI");
  text->_font.assignObject(glyphs);
  text->_width = 100.0f;
  text->_height = 20.0f;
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
  // Two frames drawn on the main thread first: the triangle's vertices take
  // their platform form there (that conversion allocates, and the pools of
  // this test are not shared between threads), and the visuals' opacities
  // settle (a first build sees them before they are cached, so the second
  // changes the model's colour and blending).
  for (int i = 0; i < 2; ++i) {
    ui->update(1.0f / 30.0f);
    context->renderFrame();
  }
  context->setMultithreaded(true);
  constexpr int kFrames = 40;
  for (int i = 0; i < kFrames; ++i) {
    ui->update(1.0f / 30.0f);
    context->renderFrame();
    // At most the objects of the last two updates wait.
    EXPECT_LE(ui->_reaperList1->getCount() + ui->_reaperList2->getCount(), 2) << "frame " << i;
  }
  // A colour change while the draw thread may apply the last frame's
  // colour replaces the model's colour attribute; the old one is reaped.
  Attrs::kwColorAttr* oldColor = shown->_colorAttr;
  shown->_r = 0.25f;
  shown->markDirty();
  ui->update(1.0f / 30.0f);
  context->renderFrame();
  EXPECT_NE(shown->_colorAttr, oldColor);
  EXPECT_FLOAT_EQ(shown->_colorAttr->_color.x, 0.25f);
  EXPECT_TRUE(ui->_reaperList1->find(oldColor) >= 0 || ui->_reaperList2->find(oldColor) >= 0);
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
  // Both built their geometry: the box's twelve triangles, two glyphs'
  // four.
  const Attrs::kwGeometryAttr* box = builtGeometry(sprite->_geometry);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->_primitiveCount, 12);
  const Attrs::kwGeometryAttr* letters = builtGeometry(text->_geometry);
  ASSERT_NE(letters, nullptr);
  EXPECT_EQ(letters->_primitiveCount, 4);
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
  glyphs->release();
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
  handOutDynamicVertices(device);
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
  // The builder's pools take their attributes back two frames on: a hidden
  // sprite keeps none of them.
  sprite->_cachedAlpha = 0.0f;
  sprite->buildScene(root);
  EXPECT_EQ(sprite->_geometry->_attributes->getCount(), 0);
  sprite->_cachedAlpha = 1.0f;
  sprite->buildScene(root);
  ASSERT_EQ(sprite->_geometry->_attributes->getCount(), 1);
  // A sprite that outlives the UI's builders lets its geometry go safely.
  root->clearScene();
  ui->shutdown();
  sprite->_material = Core::kwHandle();
  sprite->release();
  material->release();
  ui->release();
}

// A 3D text's glyphs, laid out by the font in the box divided by the font
// scale (here 50 x 20 or 30 x 20): on one line with the alignments, or
// wrapped; nothing without a font or a glyph of the text.
TEST_F(RenderContextTest, A3DTextLaysItsGlyphsOutThroughTheFont) {
  context->setup();
  handOutDynamicVertices(device);
  device->_isThreaded = true;
  TrellisModule::registerClasses();
  auto* ui = Render::make<TrellisInstance>();
  ASSERT_NE(ui, nullptr);
  ui->initialize(nullptr);
  auto* root = static_cast<TrellisKwVisual*>(ui->_sceneRoot);
  auto* system = static_cast<TrellisKwVisualSystem*>(ui->_visualSystem);
  ASSERT_TRUE(system->isOfType(TrellisKwVisualSystem::getClassMetaSafe()));
  Sg::kwBitmapFont* glyphs = font("AB ");
  auto* own = Render::make<Attrs::kwDepthStateAttr>();
  glyphs->_attrList->append(own);
  auto* text = Render::make<TrellisText>();
  text->_text = Core::kwStringRef("AB");
  text->_fontScale = 2.0f;
  text->_r = 0.5f;
  text->_height = 40.0f;
  auto build = [&](float width) {
    text->_width = width;
    text->update();
    root->clearScene();
    text->buildScene(root);
  };
  // Without a font: the drawable and its cull state only.
  build(100.0f);
  EXPECT_EQ(text->_drawable->_childList->getCount(), 0);
  EXPECT_EQ(text->_drawable->_attributes->getCount(), 1);
  EXPECT_EQ(text->_geometry->_attributes->getCount(), 0);
  // The visual system's default font when _font names none.
  Core::kwObjectAddRef(glyphs);
  system->_defaultFont = glyphs;
  using Font = Sg::kwFont;
  struct Row {
    const char* text;
    float width;
    int horizontal;
    int vertical;
    bool wrap;
    float left, top, right, bottom;  // of the glyph quads, in the font's units
  };
  const Row rows[] = {
      {"AB", 100.0f, Font::kHorizontalAlignmentLeft, Font::kVerticalAlignmentTop, false, 0, 0, 18, 16},
      {"AB", 100.0f, Font::kHorizontalAlignmentRight, Font::kVerticalAlignmentTop, false, 30, 0, 48, 16},
      {"AB", 100.0f, Font::kHorizontalAlignmentCenter, Font::kVerticalAlignmentTop, false, 15, 0, 33, 16},
      {"AB", 100.0f, Font::kHorizontalAlignmentLeft, Font::kVerticalAlignmentBottom, false, 0, 4, 18, 20},
      {"AB AB", 60.0f, Font::kHorizontalAlignmentLeft, Font::kVerticalAlignmentTop, false, 0, 0, 48, 16},
      // (The space that ends the first line is drawn on it.)
      {"AB AB", 60.0f, Font::kHorizontalAlignmentLeft, Font::kVerticalAlignmentTop, true, 0, 0, 28, 32},
  };
  for (const Row& row : rows) {
    text->_text = Core::kwStringRef(row.text);
    text->_horizontalAlignment = row.horizontal;
    text->_verticalAlignment = row.vertical;
    text->_wordWrap = row.wrap;
    build(row.width);
    const Attrs::kwGeometryAttr* attr = builtGeometry(text->_geometry);
    ASSERT_NE(attr, nullptr) << row.text << " " << row.width << " " << row.wrap;
    if (std::strlen(row.text) == 2) {
      EXPECT_EQ(attr->_primitiveCount, 4);
    }
    const std::vector<Math::kwVec2f> at = positions(attr);
    ASSERT_FALSE(at.empty());
    float left = at[0].x, top = at[0].y, right = at[0].x, bottom = at[0].y;
    for (const Math::kwVec2f& p : at) {
      left = std::min(left, p.x);
      top = std::min(top, p.y);
      right = std::max(right, p.x);
      bottom = std::max(bottom, p.y);
    }
    const std::string where = std::string(row.text) + " at width " + std::to_string(row.width) + (row.wrap ? " wrapped" : "");
    EXPECT_FLOAT_EQ(left, row.left) << where;
    EXPECT_FLOAT_EQ(top, row.top) << where;
    EXPECT_FLOAT_EQ(right, row.right) << where;
    EXPECT_FLOAT_EQ(bottom, row.bottom) << where;
  }
  // The font draws in the visual's colour and opacity, and its attributes
  // follow the cull state on the drawable.
  EXPECT_EQ(glyphs->_color, Math::kwVec4f(0.5f, 1.0f, 1.0f, text->_cachedAlpha));
  ASSERT_EQ(text->_drawable->_attributes->getCount(), 2);
  EXPECT_EQ(text->_drawable->_attributes->getAt(0), static_cast<Core::kwObject*>(text->_cullState));
  EXPECT_EQ(text->_drawable->_attributes->getAt(1), static_cast<Core::kwObject*>(own));
  // While the draw thread may apply the last frame's cull state, turning
  // culling on leaves that state as it was, in the reaper list, and a fresh
  // one takes its place.
  ui->_threadedRender = true;
  Attrs::kwCullFaceAttr* drawn = text->_cullState;
  const bool wasEnabled = drawn->_enabled;
  const int waiting = ui->_reaperList2->getCount();
  text->_backfaceCull = !wasEnabled;
  build(60.0f);
  ASSERT_EQ(ui->_reaperList2->getCount(), waiting + 1);
  EXPECT_EQ(ui->_reaperList2->getAt(waiting), static_cast<Core::kwObject*>(drawn));
  EXPECT_EQ(drawn->_enabled, wasEnabled);
  EXPECT_NE(text->_cullState, drawn);
  EXPECT_EQ(text->_cullState->_enabled, !wasEnabled);
  EXPECT_EQ(text->_drawable->_attributes->getAt(0), static_cast<Core::kwObject*>(text->_cullState));
  build(60.0f);  // unchanged: kept
  EXPECT_EQ(ui->_reaperList2->getCount(), waiting + 1);
  ui->_threadedRender = false;
  // A text of no glyph of the font, or none at all, builds nothing.
  for (const char* none : {"ZZ", ""}) {
    text->_text = Core::kwStringRef(none);
    build(100.0f);
    EXPECT_EQ(text->_drawable->_childList->getCount(), 0) << none;
    EXPECT_EQ(text->_geometry->_attributes->getCount(), 0) << none;
  }
  root->clearScene();
  text->release();
  own->release();
  ui->shutdown();
  ui->release();
  glyphs->release();
}

}  // namespace
