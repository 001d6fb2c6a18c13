#include <cmath>
#include <string>
#include <vector>

#include "core/object/registration/class_registration.h"
#include "core/runtime/platform/device_kind.h"
#include "gfx/device/gfx_enums.h"
#include "gfx/display/window.h"
#include "render/attrs/attr_queue.h"
#include "render/camera/render_camera.h"
#include "render/context/render_context.h"
#include "render/lights/render_lights.h"
#include "render/model/model.h"
#include "render/passes/render_pass.h"
#include "render/passes/render_traversal.h"
#include "gfx/image/image2.h"
#include "render/attrs/state_attrs.h"
#include "render/attrs/texture_attrs.h"
#include "render/scene/attr_stack_manager.h"
#include "render/scene/font_classes.h"
#include "render/sprite/sprite_manager.h"
#include "render/text/text_manager.h"
#include "tests/render/attrs/geometry_helpers.h"
#include "tests/render/context/render_context_fixture.h"

// The render context on the recording fake of OpenGL ES: a window whose
// visual context is the recording device.

namespace Attrs {
void kwProbeAttr::apply(Gfx::kwVisualContext*) { probeLog().push_back(_value); }
using namespace Core;
KW_REGISTER_CLASS(kwProbeAttr, KW_FIELDS_kwProbeAttr)
}  // namespace Attrs

namespace Render {

using namespace Core;
KW_REGISTER_CLASS(kwProbePass, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwSyncProbeAttr, KW_NO_FIELDS)

namespace {

// Shader-parameter attributes look their constants up in their first
// application on a visual context: every class gets one before the first
// frame draws, and one only.
TEST_F(RenderContextTest, EachAttributeClassIsSynchronizedOnceBeforeTheFirstFrameDraws) {
  context->setup();
  kwSyncProbeAttr::getClassMetaSafe();  // classes register on first use
  kwSyncProbeAttr::log().clear();
  context->renderFrame();
  context->renderFrame();
  ASSERT_EQ(kwSyncProbeAttr::log().size(), 1u);
  EXPECT_EQ(kwSyncProbeAttr::log()[0].vc, device);
  EXPECT_EQ(kwSyncProbeAttr::log()[0].thread, std::this_thread::get_id());
}

using Strings = std::vector<std::string>;

// The renderer owns its managers and the context's models and lights; the
// context's members are registered, the references among them transient.
TEST_F(RenderContextTest, TheRendererOwnsItsManagersAndTheContextRegistersItsMembers) {
  kwRenderer* renderer = context->getRenderer();
  ASSERT_NE(renderer, nullptr);
  EXPECT_NE(renderer->_passManager, nullptr);
  EXPECT_EQ(context->getDebugGeometryManager(), renderer->_debugGeometry);
  EXPECT_NE(renderer->_debugGeometry, nullptr);
  ASSERT_NE(renderer->_models, nullptr);
  ASSERT_NE(renderer->_lights, nullptr);
  ASSERT_NE(renderer->_spriteManager, nullptr);
  EXPECT_EQ(context->getSpriteManager(), renderer->_spriteManager);
  EXPECT_EQ(context->getTextManager(), renderer->_textManager);
  // A model added twice is held twice, and each removal takes its first
  // entry; removing one never added changes nothing.
  auto* model = make<kwModel>();
  auto* other = make<kwModel>();
  auto* never = make<kwModel>();
  context->addModel(model);
  context->addModel(other);
  context->addModel(model);
  ASSERT_EQ(renderer->_models->getCount(), 3);
  EXPECT_EQ(context->getModelCount(), 3);
  context->removeModel(never);
  EXPECT_EQ(renderer->_models->getCount(), 3);
  context->removeModel(model);
  ASSERT_EQ(renderer->_models->getCount(), 2);
  EXPECT_EQ(renderer->_models->getAt(0), other) << "the first entry goes";
  EXPECT_EQ(renderer->_models->getAt(1), model);
  context->removeModel(model);
  ASSERT_EQ(renderer->_models->getCount(), 1);
  EXPECT_EQ(renderer->_models->getAt(0), other);
  context->removeModel(model);
  EXPECT_EQ(renderer->_models->getCount(), 1);
  context->removeModel(other);
  EXPECT_EQ(renderer->_models->getCount(), 0);
  never->release();
  other->release();
  model->release();
  const char* names[] = {"_debugGeometry", "_passManager", "_spriteManager", "_textManager",
                         "_active",        "_models",      "_lights"};
  Core::kwMetaObject* rendererMeta = kwRenderer::getClassMetaSafe();
  int previous = -1;
  for (const char* name : names) {
    Core::kwMetaField* field = rendererMeta->getMetaFieldByName(name);
    ASSERT_NE(field, nullptr) << name;
    int at = -1;
    for (int i = 0; i < rendererMeta->getMetaFieldCount(); ++i) {
      if (rendererMeta->getMetaField(i) == field) at = i;
    }
    EXPECT_GT(at, previous) << name << ": in order";
    previous = at;
  }
  Core::kwMetaObject* meta = kwRenderContext::getClassMetaSafe();
  for (const char* name : {"_window", "_attrQueue", "_defaultFont", "_threadDraw", "_visualContextConfigurationCallback"}) {
    Core::kwMetaField* field = meta->getMetaFieldByName(name);
    ASSERT_NE(field, nullptr) << name;
    EXPECT_FALSE(field->isPersistent()) << name << " is transient";
  }
  ASSERT_NE(meta->getMetaFieldByName("_useGlobalSurfaceMemory"), nullptr);
  ASSERT_NE(meta->getMetaFieldByName("_cameras"), nullptr);
  ASSERT_NE(context->_cameras, nullptr) << "the cameras table is made with the context";
  auto* camera = make<kwRenderCamera>();
  context->addCamera(camera, "probe");
  EXPECT_EQ(context->getCamera("probe"), camera);
  context->addCamera(nullptr, "probe");
  EXPECT_EQ(context->getCamera("probe"), nullptr) << "null drops the name";
  camera->release();
  EXPECT_FALSE(context->_useGlobalSurfaceMemory);
}

// The default font is the built-in one: the 95 characters from the space
// to the tilde, 16 units high, over a 256 x 128 atlas bound first in its
// attributes and followed by a blend state with blending on.
TEST_F(RenderContextTest, TheDefaultFontIsTheBuiltInFont) {
  Sg::kwBitmapFont* font = context->getDefaultFont();
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(context->getDefaultFont(), font) << "loaded once";
  EXPECT_EQ(font->_height, 16.0f);
  ASSERT_EQ(font->_charMetricsList->getCount(), 95);
  EXPECT_EQ(font->_altCharMetricsList->getCount(), 0);
  for (int i = 0; i < 95; ++i) {
    const Sg::kwCharMetrics* g = font->_charMetricsList->getAt(i);
    EXPECT_EQ(g->_charNumber, 32 + i);
    EXPECT_GE(g->_step, 4.0f);
    EXPECT_LE(g->_step, 16.0f);
    EXPECT_EQ(g->_size.y, 16.0f);
    EXPECT_EQ(g->_offset.x, 0.0f);
    EXPECT_EQ(g->_properties, 0u);
  }
  ASSERT_EQ(font->_attrList->getCount(), 2);
  EXPECT_EQ(font->_attrList->getAt(0), font->_textureBind);
  auto* blend = static_cast<Attrs::kwBlendStateAttr*>(font->_attrList->getAt(1));
  ASSERT_TRUE(blend->isOfType(Attrs::kwBlendStateAttr::getClassMetaSafe()));
  EXPECT_TRUE(blend->_enabled);
  Attrs::kwTextureAttr2* texture = font->getTexture();
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->_magFilter, Gfx::KW_GFX_TEXTURE_FILTER_LINEAR);
  EXPECT_EQ(texture->_wrapS, Gfx::KW_GFX_TEXTURE_WRAP_CLAMP);
  ASSERT_NE(texture->_image, nullptr);
  EXPECT_EQ(texture->_image->_width, 256);
  EXPECT_EQ(texture->_image->_height, 128);
  EXPECT_EQ(font->getStringWidth("Hi!"), font->getCharStep('H') + font->getCharStep('i') + font->getCharStep('!'));
  EXPECT_EQ(font->getCharStep(' '), 8.0f);
  EXPECT_EQ(font->getCharStep(127), 0.0f);
}

// Sprites and texts made through the context are drawn by models the
// context keeps while they are shown.
TEST_F(RenderContextTest, SpritesAndTextsJoinTheFramesThroughTheirBucketModels) {
  context->setup();
  context->renderFrame();
  const int before = context->getModelCount();
  kwSprite* sprite = context->createSprite();
  ASSERT_NE(sprite, nullptr);
  sprite->setRect(Math::kwVec2f(10, 10), Math::kwVec2f(50, 30));
  sprite->setColor(Math::kwVec4uc(255, 0, 0, 255));
  sprite->_hidden = false;
  kwText* text = context->createText();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->_font, context->getDefaultFont());
  text->setString("Hud");
  EXPECT_EQ(text->_vertexCount, 18);
  context->renderFrame();
  EXPECT_EQ(context->getModelCount(), before + 2) << "one sprite bucket, one text bucket";
  sprite->_hidden = true;
  text->_hidden = true;
  context->renderFrame();
  EXPECT_EQ(context->getModelCount(), before);
  context->destroySprite(sprite);
  context->destroyText(text);
}

TEST_F(RenderContextTest, SetupMakesThreeCamerasAndKeepsARegisteredOne) {
  kwRenderCamera* mine = make<kwRenderCamera>();
  context->addCamera(mine, "main");
  context->setup();
  EXPECT_EQ(context->getCamera("main"), mine);
  ASSERT_NE(context->getCamera("debug"), nullptr);
  ASSERT_NE(context->getCamera("hud"), nullptr);
  EXPECT_EQ(context->getCamera(""), nullptr);
  EXPECT_EQ(context->getCamera(nullptr), nullptr);
  EXPECT_EQ(context->getCamera("other"), nullptr);
  kwRenderCamera* debug = context->getCamera("debug");
  EXPECT_EQ(debug->_fov, 45.0f);
  EXPECT_FLOAT_EQ(debug->_aspect, 320.0f / 240.0f);
  EXPECT_EQ(debug->_viewportWidth, 320);
  EXPECT_EQ(debug->_mode, kRenderCameraPerspective);
  // A vertical field of view of 45 degrees.
  EXPECT_NEAR(debug->_projectionMatrix.m[1][1], 1.0f / std::tan(0.7853982f / 2.0f), 1e-5f);
  EXPECT_NEAR(debug->_projectionMatrix.m[0][0], debug->_projectionMatrix.m[1][1] / debug->_aspect, 1e-5f);
  // The hud camera maps pixels with the origin at the top left.
  kwRenderCamera* hud = context->getCamera("hud");
  EXPECT_EQ(hud->_mode, kRenderCameraOrthographic);
  Math::kwMatrix44f viewProjection;
  viewProjection.multiply(hud->_viewMatrix, hud->_projectionMatrix);
  struct Corner {
    float x, y, ndcX, ndcY;
  };
  for (const Corner& c : {Corner{0, 0, -1, 1}, Corner{320, 240, 1, -1}, Corner{160, 120, 0, 0}}) {
    const Math::kwVec4f p = viewProjection.getRow(0) * c.x + viewProjection.getRow(1) * c.y + viewProjection.getRow(3);
    EXPECT_NEAR(p.x / p.w, c.ndcX, 1e-5f) << c.x << "," << c.y;
    EXPECT_NEAR(p.y / p.w, c.ndcY, 1e-5f) << c.x << "," << c.y;
  }
  // addCamera with an existing name replaces it.
  kwRenderCamera* other = make<kwRenderCamera>();
  context->addCamera(other, "main");
  EXPECT_EQ(context->getCamera("main"), other);
  EXPECT_EQ(mine->getRefCount(), 1u);
  mine->release();
  other->release();
}

TEST_F(RenderContextTest, TheFrameworkRendererFitsTheHudCameraToTheWindowEveryFrame) {
  context->setup();
  auto* renderer = static_cast<Renderer*>(Renderer::getClassMetaSafe()->createInstance(nullptr));
  kwRenderCamera* hud = context->getCamera("hud");
  struct Size {
    int w, h;
  };
  for (Size size : {Size{320, 240}, Size{640, 200}}) {
    window->_width = size.w;
    window->_height = size.h;
    renderer->update(0.0f);
    EXPECT_EQ(hud->_left, static_cast<float>(size.w));
    EXPECT_EQ(hud->_right, 0.0f);
    EXPECT_EQ(hud->_bottom, static_cast<float>(size.h));
    EXPECT_EQ(hud->_pos, Math::kwVec3f(static_cast<float>(size.w), 0.0f, -5.0f));
    EXPECT_EQ(hud->_mode, kRenderCameraOrthographic);
    // Window pixels land where the context's own hud camera puts them.
    Math::kwMatrix44f viewProjection;
    viewProjection.multiply(hud->_viewMatrix, hud->_projectionMatrix);
    const float w = static_cast<float>(size.w), h = static_cast<float>(size.h);
    struct Corner {
      float x, y, ndcX, ndcY;
    };
    for (const Corner& c : {Corner{0, 0, -1, 1}, Corner{w, h, 1, -1}, Corner{w / 2, h / 2, 0, 0}}) {
      const Math::kwVec4f p =
          viewProjection.getRow(0) * c.x + viewProjection.getRow(1) * c.y + viewProjection.getRow(3);
      EXPECT_NEAR(p.x / p.w, c.ndcX, 1e-5f) << c.x << "," << c.y;
      EXPECT_NEAR(p.y / p.w, c.ndcY, 1e-5f) << c.x << "," << c.y;
    }
  }
  EXPECT_EQ(renderer->_updateCount, 2);
  renderer->release();
}

TEST_F(RenderContextTest, PreAndPostRenderAttributesAreAppliedInExactlyOneFrame) {
  context->setup();
  Attrs::kwProbeAttr* before = probe(1);
  Attrs::kwProbeAttr* after = probe(2);
  context->addPreRenderAttr(before);
  context->addPostRenderAttr(after);
  before->release();
  after->release();
  EXPECT_EQ(before->getRefCount(), 1u) << "held by the context";
  context->renderFrame();
  EXPECT_EQ(probeLog(), (std::vector<int>{1, 2}));
  EXPECT_EQ(before->getRefCount(), 1u) << "kept alive through the next frame";
  probeLog().clear();
  context->renderFrame();
  EXPECT_TRUE(probeLog().empty());
}

TEST_F(RenderContextTest, TheTimeIsTheUsersOrTheFrameClocksThatEveryFrameAdvances) {
  context->setup();
  ASSERT_NE(context->_frameTime, nullptr) << "created with the context";
  context->_userTime = 12.5f;
  context->_frameTime->_seconds = 3.0f;
  EXPECT_FLOAT_EQ(context->getTime(), 12.5f) << "set up: the engine holder's time";
  context->_userTimeState = false;
  EXPECT_FLOAT_EQ(context->getTime(), 3.0f);
  context->_frameTime->_active = false;  // a step of 0: only the update itself is seen
  context->_frameTime->_lastUpdateTime = -1.0f;  // no timer reads this
  context->renderFrame();
  EXPECT_GE(context->_frameTime->_lastUpdateTime, 0.0f) << "the frame advanced the clock";
  EXPECT_FLOAT_EQ(context->getTime(), 3.0f);
}

TEST_F(RenderContextTest, WithoutFrameMarkersEveryFrameWalksTheWholeTree) {
  context->setup();
  tree({"a", "b"});
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(frame(), (Strings{"a>", "b>", "top>", "top<", "a<", "b<"})) << "children begin first, parents end first";
    EXPECT_EQ(context->getRenderer()->_passManager->_lastFrameMarker, nullptr);
  }
}

// Frame markers A, M1, B, M2, C: the frames draw A, B, C, then A again
// (the root begins only in the sections that reach it in post-order).
TEST_F(RenderContextTest, FrameMarkerSectionsRenderInTurnAndAStaleMarkerRestartsAtTheRoot) {
  context->setup();
  tree({"a", "|", "b", "|", "c"});
  EXPECT_EQ(frame(), (Strings{"a>", "top<", "a<"}));
  EXPECT_EQ(frame(), (Strings{"b>", "b<"}));
  EXPECT_EQ(frame(), (Strings{"c>", "top>", "c<"}));
  EXPECT_EQ(context->getRenderer()->_passManager->_lastFrameMarker, nullptr) << "the walk reached the end";
  EXPECT_EQ(frame(), (Strings{"a>", "top<", "a<"}));
  // A marker that is no longer in the tree: the frame starts at the root.
  kwRenderPassManager* manager = context->getRenderer()->_passManager;
  auto* stale = make<kwFrameMarker>();
  manager->_lastFrameMarker = stale;
  EXPECT_EQ(frame(), (Strings{"a>", "top<", "a<"}));
  EXPECT_NE(manager->_lastFrameMarker, stale);
  stale->release();
  // Replacing the tree forgets the remembered marker.
  EXPECT_NE(manager->_lastFrameMarker, nullptr);
  tree({"d"});
  EXPECT_EQ(manager->_lastFrameMarker, nullptr);
  EXPECT_EQ(frame(), (Strings{"d>", "top>", "top<", "d<"}));
}

TEST_F(RenderContextTest, ScenePassSubmitsItsCamerasViewportAndItsRenderState) {
  context->setup();
  auto* scene = make<kwSceneRenderPass>();
  scene->_cameraName = Core::kwStringRef("main");
  scene->_defaultRenderState->append(probe(7));
  scene->_defaultRenderState->getAt(0)->release();
  context->getRenderer()->setRootPass(scene);
  scene->release();
  // The default state joins the pass's model node and reaches the device
  // with the packages it draws: none here.
  ASSERT_EQ(scene->getDefaultRenderStateList()->getCount(), 1);
  EXPECT_EQ(scene->getDefaultRenderStateList()->getAt(0), scene->_defaultRenderState->getAt(0));
  gl.clear();
  probeLog().clear();
  context->renderFrame();
  EXPECT_TRUE(probeLog().empty());
  EXPECT_EQ(scene->_viewport->_w, 320);
  EXPECT_EQ(scene->_viewport->_h, 240);
}

TEST_F(RenderContextTest, ScenePassDrawsTheModelsAddedToIt) {
  context->setup();
  auto* scene = make<kwSceneRenderPass>();
  scene->_cameraName = Core::kwStringRef("main");
  scene->_modelClasses->append(Core::kwStringRef("main"));
  scene->_modelClasses->append(Core::kwStringRef("debug"));
  context->getRenderer()->setRootPass(scene);
  scene->release();
  auto* model = make<kwModel>();
  auto* root = make<Sg::kwGroup>();
  Gfx::kwVertexBuffer* vertices = Attrs::Geo::vertices({0, 0, 0, 1, 0, 0, 0, 1, 0});
  auto* geometry = make<Attrs::kwGeometryAttr>();
  geometry->setVertexBuffer(vertices);
  vertices->release();
  auto* node = make<Sg::kwGeometry>();
  node->_attributes->append(geometry);
  geometry->release();
  root->appendChild(node);
  node->release();
  model->setNode(root);
  root->release();
  scene->addModel(model);
  scene->addModel(model);  // held and drawn twice
  EXPECT_EQ(scene->_scenes->getChildCount(), 2);
  gl.clear();
  context->renderFrame();
  EXPECT_EQ(scene->_packageCount, 2);
  EXPECT_EQ(gl.count("glDrawArrays") + gl.count("glDrawElements"), 2);
  scene->removeModel(model);
  scene->removeModel(model);
  // The first frame bound the debug geometry: its two models stay (and
  // draw nothing while nothing is queued).
  EXPECT_EQ(scene->_scenes->getChildCount(), 2);
  gl.clear();
  context->renderFrame();
  EXPECT_EQ(scene->_packageCount, 0);
  EXPECT_EQ(gl.count("glDrawArrays") + gl.count("glDrawElements"), 0);
  model->release();
}

// The context's models reach every scene pass, also those of a renderer
// info installed after them; removing one takes it off them all.
TEST_F(RenderContextTest, ContextModelsReachThePassesOfEveryRendererInfo) {
  context->setup();
  auto* model = make<kwModel>();
  auto* root = make<Sg::kwGroup>();
  model->setNode(root);
  root->release();
  auto* first = make<kwSceneRenderPass>();
  first->_modelClasses->append(Core::kwStringRef("main"));
  context->getRenderer()->setRootPass(first);
  context->addModel(model);
  context->addModel(model);  // held twice
  context->addModel(nullptr);
  EXPECT_EQ(context->getModelCount(), 2);
  EXPECT_EQ(first->_scenes->getChildCount(), 2);
  // A renderer info installed later: its passes (a child pass too) get the
  // model and the earlier pass lets it go.
  auto* info = make<kwRendererInfo>();
  auto* second = make<kwSceneRenderPass>();
  auto* child = make<kwSceneRenderPass>();
  second->_modelClasses->append(Core::kwStringRef("main"));
  child->_modelClasses->append(Core::kwStringRef("main"));
  second->_children->append(child);
  child->release();
  Core::kwObjectReplaceRef(info->_rendererDefault, second);
  info->_rendererDefault = second;
  second->release();
  context->setRendererInfo(info);
  EXPECT_EQ(first->_scenes->getChildCount(), 0);
  EXPECT_EQ(second->_scenes->getChildCount(), 2);
  EXPECT_EQ(child->_scenes->getChildCount(), 2);
  context->removeModel(model);
  EXPECT_EQ(context->getModelCount(), 1);
  EXPECT_EQ(second->_scenes->getChildCount(), 1) << "one entry a removal";
  context->removeModel(model);
  context->removeModel(model);  // no longer kept: nothing
  EXPECT_EQ(context->getModelCount(), 0);
  EXPECT_EQ(second->_scenes->getChildCount(), 0);
  EXPECT_EQ(child->_scenes->getChildCount(), 0);
  // A model still kept when the context goes is let go with it (the
  // fixture's leak check sees the rest).
  context->addModel(model);
  EXPECT_EQ(child->_scenes->getChildCount(), 1);
  context->setRendererInfo(nullptr);
  info->release();
  first->release();
  model->release();
}

// A new pass tree: the old tree's passes give back every model and light
// (post-order, each pass its models, then its lights), the new tree's
// take them in the same order.
TEST_F(RenderContextTest, ANewPassTreeTakesTheRenderersModelsAndLightsFromTheOldOne) {
  context->setup();
  tree({"a"});
  auto* model = make<kwModel>();
  auto* light = make<kwRenderPointLight>();
  context->addModel(model);
  context->addLight(light);
  EXPECT_EQ(kwProbePass::assets(), (std::vector<std::string>{"a+model", "top+model", "a+light", "top+light"}));
  kwProbePass::assets().clear();
  kwRenderPass* top = pass("new");
  kwRenderPass* b = pass("b");
  top->_children->append(b);
  b->release();
  context->getRenderer()->setRootPass(top);
  top->release();
  EXPECT_EQ(kwProbePass::assets(), (std::vector<std::string>{"a-model", "a-light", "top-model", "top-light", "b+model",
                                                             "b+light", "new+model", "new+light"}));
  // The same walkers give one model or one light to every pass.
  kwProbePass::assets().clear();
  context->removeLight(light);
  context->removeModel(model);
  EXPECT_EQ(kwProbePass::assets(), (std::vector<std::string>{"b-light", "new-light", "b-model", "new-model"}));
  light->release();
  model->release();
}

TEST_F(RenderContextTest, RendererInfoChoosesByPlatformAndDevice) {
  auto* info = make<kwRendererInfo>();
  kwRenderPass* fallback = pass("default");
  kwRenderPass* quern = pass("quern");
  kwRenderPass* ipad = pass("ipad");
  Core::kwObjectReplaceRef(info->_rendererDefault, fallback);
  info->_rendererDefault = fallback;
  Core::kwObjectReplaceRef(info->_rendererIpad, ipad);
  info->_rendererIpad = ipad;
  EXPECT_EQ(info->getRenderPass(Gfx::KW_GFX_PLATFORM_QUERN, KW_CORE_DEVICE_IPHONE4), fallback) << "a null choice";
  Core::kwObjectReplaceRef(info->_rendererQuern, quern);
  info->_rendererQuern = quern;
  EXPECT_EQ(info->getRenderPass(Gfx::KW_GFX_PLATFORM_QUERN, KW_CORE_DEVICE_IPODTOUCH2), quern) << "an unlisted device";
  EXPECT_EQ(info->getRenderPass(Gfx::KW_GFX_PLATFORM_QUERN, KW_CORE_DEVICE_IPHONE4), fallback) << "listed, null";
  EXPECT_EQ(info->getRenderPass(Gfx::KW_GFX_PLATFORM_QUERN, KW_CORE_DEVICE_DESKTOP), quern);
  EXPECT_EQ(info->getRenderPass(Gfx::KW_GFX_PLATFORM_QUERN, KW_CORE_DEVICE_IPAD), ipad);
  EXPECT_EQ(info->getRenderPass(Gfx::KW_GFX_PLATFORM_PS3, KW_CORE_DEVICE_IPAD), fallback);
  EXPECT_EQ(info->getRenderPass(77, 0), fallback);
  context->setup();
  context->setRendererInfo(info);
  kwRenderPass* root = context->getRenderer()->_passManager->_passes;
  ASSERT_EQ(root->_children->getCount(), 1);
  EXPECT_EQ(root->_children->getAt(0), info->getRenderPass(Gfx::kwGetGfxPlatform(), kwDetectDevice()));
  EXPECT_TRUE(root->_children->getAt(0)->_active) << "activated with the active manager";
  for (Core::kwObject* o : std::initializer_list<Core::kwObject*>{fallback, quern, ipad, info}) o->release();
}

// Without renderer settings the framework renderer offers and sets nothing:
// the context keeps the root pass it has, and deinitialize leaves it too.
// With settings it offers the project's infos and sets the device's one;
// deinitialize takes it out of the context again.
TEST_F(RenderContextTest, TheFrameworkRendererSetsARendererOnlyFromTheProjectsSettings) {
  context->setup();
  auto* info = make<kwRendererInfo>();
  info->setName("mobile");
  kwRenderPass* main = pass("main");
  Core::kwObjectReplaceRef(info->_rendererDefault, main);
  info->_rendererDefault = main;
  context->setRendererInfo(info);  // the root pass the context has
  kwRenderPass* root = context->getRenderer()->_passManager->_passes;
  ASSERT_EQ(root->_children->getCount(), 1);
  auto* renderer = static_cast<Renderer*>(Renderer::getClassMetaSafe()->createInstance(nullptr));
  static kwRendererInfo* offered = nullptr;
  struct Hook {
    static bool none(Renderer::ProjectRenderers&) { return false; }
    static bool one(Renderer::ProjectRenderers& out) {
      out.infos = {offered};
      out.deviceKind = KW_CORE_DEVICE_IPHONE4;
      return true;
    }
  };
  for (Renderer::ProjectHook hook : {static_cast<Renderer::ProjectHook>(nullptr), &Hook::none}) {
    Renderer::sProjectRenderers = hook;
    renderer->initialize();
    EXPECT_EQ(renderer->_renderer, nullptr);
    ASSERT_NE(renderer->_rendererInfos, nullptr);
    EXPECT_EQ(renderer->_rendererInfos->getCount(), 0);
    ASSERT_EQ(root->_children->getCount(), 1);
    EXPECT_EQ(root->_children->getAt(0), main) << "the context keeps its root pass";
    renderer->deinitialize();
    ASSERT_EQ(root->_children->getCount(), 1) << "nothing set, nothing taken out";
  }
  context->setRendererInfo(nullptr);
  offered = info;
  Renderer::sProjectRenderers = &Hook::one;
  renderer->initialize();
  EXPECT_EQ(renderer->_renderer, info);
  ASSERT_EQ(renderer->_rendererInfos->getCount(), 1);
  ASSERT_EQ(root->_children->getCount(), 1);
  EXPECT_EQ(root->_children->getAt(0), main);
  renderer->deinitialize();
  EXPECT_EQ(renderer->_renderer, nullptr);
  EXPECT_EQ(renderer->_rendererInfos->getCount(), 0);
  EXPECT_EQ(root->_children->getCount(), 0) << "the passes belong to the renderer files";
  Renderer::sProjectRenderers = nullptr;
  offered = nullptr;
  renderer->release();
  main->release();
  info->release();
}

TEST_F(RenderContextTest, ShutdownUndoesSetupInOrder) {
  context->setup();
  tree({"a"});
  context->setMultithreaded(true);
  context->addPreRenderAttr(probe(1));
  context->shutdown();
  EXPECT_FALSE(context->_active);
  EXPECT_EQ(context->_threadMode, kThreadNone);
  EXPECT_FALSE(context->hasWindow());
  EXPECT_FALSE(context->getRenderer()->_active);
  EXPECT_EQ(context->_preRenderAttrs0->getCount(), 0);
  EXPECT_EQ(context->_preRenderAttrs1->getCount(), 0);
  context->renderFrame();  // no window: nothing happens
  EXPECT_TRUE(probeLog().empty());
}

}  // namespace
}  // namespace Render
