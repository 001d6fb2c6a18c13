#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

#include "core/io/file_context.h"
#include "core/io/objects/object_directory.h"
#include "core/io/objects/object_loader.h"
#include "core/io/objects/object_saver.h"
#include "core/io/objects/object_stream_manager.h"
#include "core/runtime/settings/registry.h"
#include "framework/materials/framework_materials.h"
#include "gfx/display/window.h"
#include "platform/eagl/eagl.h"
#include "render/attrs/geometry_attr.h"
#include "render/attrs/shader_attrs.h"
#include "render/camera/render_camera.h"
#include "render/context/render_context.h"
#include "render/lights/render_lights.h"
#include "render/passes/cascade_shadow_pass.h"
#include "render/passes/deferred_lighting.h"
#include "render/passes/fullscreen_pass.h"
#include "render/passes/masked_passes.h"
#include "render/passes/render_target.h"
#include "render/scene/material_classes.h"
#include "render/scene/scene_nodes.h"
#include "tests/render/attrs/geometry_helpers.h"
#include "tests/render/traversal/traversal_fixture.h"

// The project's lighting effects (the sample's "shaders-shared:" files)
// and the built-in shaders of the ambient-occlusion and cascade shadow
// passes, drawn on headless Mesa.

namespace {
const bool kLightingEnvironment = [] {
  setenv("EGL_PLATFORM", "surfaceless", 0);
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
  return true;
}();

const char* const kEffectFiles[] = {"light", "DeferredAmbient", "screenSpaceShadow", "AO"};

// Packs data/sample/shaders/pyrewell-shared/NAME.kwx as the sample's build does, into
// a memory file NAME.kwz; false when it does not read or write.
bool packEffectFile(const std::string& name) {
  std::ifstream in(std::string(KW_TEST_SOURCE_DIR) + "/../../../data/sample/shaders/pyrewell-shared/" + name + ".kwx",
                   std::ios::binary);
  if (!in.good()) return false;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Core::kwFileContext* files = Core::kwFileContext::getInstance();
  const std::string source = "ram:/shaders/" + name + ".kwx";
  if (files->addMemoryFile(source.c_str(), text.data(), static_cast<uint32_t>(text.size()), true) != 0) return false;
  Core::kwObjectLoader* loader = Core::kwObjectLoader::findLoaderByExtension("kwx");
  Core::kwObjectSaver* saver = Core::kwObjectSaver::findSaverByExtension("kwz");
  auto* read = static_cast<Core::kwObjectDirectory*>(Core::kwObjectDirectory::getClassMetaSafe()->createInstance(nullptr));
  const bool packed = loader != nullptr && saver != nullptr && read != nullptr &&
                      loader->read(read, source.c_str(), Core::kBlocking, nullptr) == 0 &&
                      read->getLostObjectCount() == 0 &&
                      saver->write(read, ("ram:/shaders/" + name + ".kwz").c_str(), nullptr) == 0;
  Core::kwObjectRelease(read);
  return packed;
}

// Loads "shaders-shared:/NAME.kwz": the four files packed, the folder
// mounted under that device name (once per process).
Core::kwObjectDirectory* loadEffectFile(const std::string& name) {
  static const bool mounted = [] {
    for (const char* file : kEffectFiles) {
      if (!packEffectFile(file)) return false;
    }
    return Core::kwFileContext::getInstance()->addVirtualDevice("ram:/shaders/", "shaders-shared") == 0;
  }();
  if (!mounted) return nullptr;
  Core::kwObjectDirectory* directory = Core::kwObjectStreamManager::getInstance()->load(
      ("shaders-shared:/" + name + ".kwz").c_str(), Core::kBlocking, nullptr);
  if (directory != nullptr) directory->release();  // the manager keeps it
  return directory;
}

void unloadEffectFile(const std::string& name) {
  Core::kwObjectStreamManager::getInstance()->unloadByPath(("shaders-shared:/" + name + ".kwz").c_str());
}

Sg::kwEffect* effectOf(Core::kwObjectDirectory* directory) {
  return directory != nullptr
             ? static_cast<Sg::kwEffect*>(directory->getObjectByType(Sg::kwEffect::getClassMetaSafe(), 0))
             : nullptr;
}

const char kFullScreenVertex[] =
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

class LightingEffects : public TraversalTest {
 protected:
  void SetUp() override {
    TraversalTest::SetUp();
    ASSERT_TRUE(kLightingEnvironment);
    Render::kwRegisterGraphicsClasses();
    kwRegisterFrameworkMaterials();
  }
  void start(int width, int height) {
    layer.setBounds(width, height);
    layer.setCapturesFrames(true);
    frameWidth = width;
    context = Render::kwRenderContext::getInstance();
    ASSERT_NE(context, nullptr);
    Render::kwWindowConfiguration configuration;
    configuration.width = width;
    configuration.height = height;
    configuration.layer = &layer;
    ASSERT_EQ(context->setup(configuration, nullptr), 0);
  }
  void finish() {
    context->setRendererInfo(nullptr);
    context->shutdown();
  }
  int pixel(int x, int y, int c) const {
    return static_cast<int>(layer.frame()[static_cast<size_t>((y * frameWidth + x) * 4 + c)]);
  }
  Render::kwRenderTarget* colourTarget(int width, int height) {
    auto* target = make<Render::kwRenderTarget>();
    target->_width = width;
    target->_height = height;
    return target;
  }
  Render::kwRenderTargetOutputData* outputTo(Render::kwRenderTarget* target) {
    auto* output = make<Render::kwRenderTargetOutputData>();
    output->_colorTargets->append(target);
    return output;
  }
  void readFrom(Render::kwSceneRenderPass* pass, Render::kwRenderTarget* target, int unit) {
    auto* input = make<Render::kwRenderTargetInputData>();
    input->_renderTarget.assignObject(target);
    input->_unitID = unit;
    pass->_inputRenderTargetData->append(input);
  }
  // A scene pass that clears its target to a colour (a g-buffer or a depth
  // target of one flat surface).
  Render::kwSceneRenderPass* clearingPass(const char* name, Render::kwRenderTarget* target, const Math::kwVec4f& colour) {
    auto* pass = static_cast<Render::kwSceneRenderPass*>(
        Render::kwSceneRenderPass::getClassMetaSafe()->createInstance(nullptr));
    pass->setName(name);
    pass->_clearMode = 7;
    pass->_clearColor = colour;
    Render::kwRenderTargetOutputData* output = outputTo(target);
    Core::kwObjectReplaceRef(pass->_outputRenderTargetData, output);
    pass->_outputRenderTargetData = output;
    return pass;
  }
  // The "main" camera: at (0, 0, 10) looking down -z, 60 degrees, square.
  Render::kwRenderCamera* mainCamera(int size) {
    auto* camera = make<Render::kwRenderCamera>();
    camera->_pos = Math::kwVec3f(0.0f, 0.0f, 10.0f);
    camera->_near = 1.0f;
    camera->_far = 50.0f;
    camera->_fov = 60.0f;
    camera->_aspect = 1.0f;
    camera->_viewMatrix.makeTranslation(Math::kwVec3f(0.0f, 0.0f, -10.0f));
    camera->_projectionMatrix.makePerspectiveProjection(60.0f * 0.017453292f, 60.0f * 0.017453292f, 1.0f, 1.0f, 50.0f);
    camera->_viewportWidth = size;
    camera->_viewportHeight = size;
    camera->_fixedViewport = true;
    context->addCamera(camera, "main");
    return camera;
  }

  Eagl::EAGLLayer layer;
  Render::kwRenderContext* context = nullptr;
  int frameWidth = 0;
};

// Every lighting effect file holds one effect of its own name with one
// technique: a vertex and a pixel shader whose texts use every constant
// their lists name.
TEST_F(LightingEffects, EveryEffectFileHoldsOneTechniqueUsingTheConstantsItNames) {
  for (const char* name : kEffectFiles) {
    kwEffect* effect = effectOf(loadEffectFile(name));
    ASSERT_NE(effect, nullptr) << name;
    EXPECT_STREQ(effect->getName().c_str(), name);
    ASSERT_NE(effect->_techniqueList, nullptr);
    ASSERT_EQ(effect->_techniqueList->getCount(), 1) << name;
    kwTechnique* technique = effect->getTechnique(0);
    ASSERT_NE(technique, nullptr);
    ASSERT_NE(technique->_attrs, nullptr);
    int shaders = 0;
    for (int i = 0; i < technique->_attrs->getCount(); ++i) {
      Attrs::kwAttr* attr = technique->_attrs->getAt(i);
      const Core::kwStringRef* text = nullptr;
      Gfx::kwGfxShaderConstantList* states = nullptr;
      if (attr != nullptr && attr->isOfType(Attrs::kwVertexShaderAttr::getClassMetaSafe())) {
        text = &static_cast<Attrs::kwVertexShaderAttr*>(attr)->_glslTextDefinition;
        states = static_cast<Attrs::kwVertexShaderAttr*>(attr)->_stateList;
      } else if (attr != nullptr && attr->isOfType(Attrs::kwPixelShaderAttr::getClassMetaSafe())) {
        text = &static_cast<Attrs::kwPixelShaderAttr*>(attr)->_glslTextDefinition;
        states = static_cast<Attrs::kwPixelShaderAttr*>(attr)->_stateList;
      }
      if (text == nullptr) continue;
      ++shaders;
      ASSERT_NE(states, nullptr) << name;
      EXPECT_GT(states->getCount(), 0) << name;
      for (int k = 0; k < states->getCount(); ++k) {
        const char* constant = states->getAt(k)->_parameterName.c_str();
        EXPECT_NE(std::strstr(text->c_str(), (std::string(" ") + constant).c_str()), nullptr)
            << name << " names " << constant << " but does not use it";
      }
    }
    EXPECT_EQ(shaders, 2) << name;
    unloadEffectFile(name);
  }
}

// The deferred ambient pass drawn through the framework's
// DeferredAmbientMaterial, whose effect is the project's file: the
// directional light lights a g-buffer of normals facing the camera by its
// colour times its intensity times the cosine of its angle to them.
TEST_F(LightingEffects, TheDeferredAmbientPassLightsTheGBufferThroughItsEffectFile) {
  start(32, 32);
  Core::kwRegistry* registry = Core::kwRegistry::getCurrent();
  ASSERT_NE(registry, nullptr);
  registry->setBool("Pyrewell/@isRunning", true);
  ASSERT_NE(effectOf(loadEffectFile("DeferredAmbient")), nullptr);
  auto* material = make<DeferredAmbientMaterial>();
  material->_customMaterialBitfield &= ~((1u << 22) | (1u << 25));  // no culling, no depth test
  material->reloadEffect();
  ASSERT_NE(material->_effectHandle.getObject(), nullptr) << "the material finds the loaded effect";
  mainCamera(32);

  // Normals (0, 0, 1) towards the camera: red and green at one half.
  Render::kwRenderTarget* gbuffer = colourTarget(-1, -1);
  Render::kwSceneRenderPass* scene = clearingPass("gbuffer", gbuffer, Math::kwVec4f(0.5f, 0.5f, 10.0f / 255.0f, 0.0f));
  auto* ambient = static_cast<kwDeferredAmbientRenderPass*>(
      kwDeferredAmbientRenderPass::getClassMetaSafe()->createInstance(nullptr));
  ambient->setName("ambient");
  ambient->_clearMode = 7;
  ambient->_clearColor = Math::kwVec4f(0.0f, 0.0f, 0.0f, 1.0f);
  ambient->_sceneCameraName = Core::kwStringRef("main");
  ambient->_material.assignObject(material);
  readFrom(ambient, gbuffer, 0);
  scene->_children->append(ambient);
  context->getRenderer()->setRootPass(scene);

  // 60 degrees off the view axis: cos = 0.5.
  auto* sun = make<Render::kwRenderDirectionalLight>();
  sun->_flags = 1;
  sun->_direction = Math::kwVec4f(0.0f, -0.8660254f, -0.5f, 0.0f);
  sun->_color = Math::kwVec4f(1.0f, 0.5f, 0.25f, 1.0f);
  sun->_intensity = 1.6f;
  context->addLight(sun);
  context->renderFrame();
  context->renderFrame();
  ASSERT_EQ(layer.frameWidth(), 32);
  for (int at : {0, 16, 31}) {
    EXPECT_NEAR(pixel(at, at, 0), 204, 3) << at;  // 1 x 1.6 x 0.5
    EXPECT_NEAR(pixel(at, at, 1), 102, 3);
    EXPECT_NEAR(pixel(at, at, 2), 51, 3);
  }
  sun->_flags = 0;  // a light turned off draws black
  context->renderFrame();
  context->renderFrame();
  EXPECT_EQ(pixel(16, 16, 0), 0);

  context->removeLight(sun);
  finish();
  ambient->release();
  scene->release();
  material->_effectHandle.release();
  unloadEffectFile("DeferredAmbient");
  registry->setBool("Pyrewell/@isRunning", false);
}

// The engine's ambient-occlusion pass with its built-in shaders: a flat
// depth target is open everywhere (white); a depth target whose left half
// lies nearer the camera darkens the far side next to the step only.
TEST_F(LightingEffects, TheBuiltInAmbientOcclusionDarkensOnlyNextToADepthStep) {
  start(32, 32);
  mainCamera(32);
  auto* data = make<Render::kwAmbientOcclusionRenderData>();
  Render::kwRenderTarget* depth = colourTarget(-1, -1);
  // View depth 10 of a far plane at 50: red 0.2.
  Render::kwSceneRenderPass* scene = clearingPass("depth", depth, Math::kwVec4f(0.2f, 0.0f, 0.0f, 1.0f));
  auto* ao = static_cast<Render::kwAmbientOcclusionRenderPass*>(
      Render::kwAmbientOcclusionRenderPass::getClassMetaSafe()->createInstance(nullptr));
  ao->setName("ao");
  ao->_clearMode = 7;
  ao->_sceneCameraName = Core::kwStringRef("main");
  ao->_parameters.assignObject(data);
  readFrom(ao, depth, 0);
  scene->_children->append(ao);
  context->getRenderer()->setRootPass(scene);
  context->renderFrame();
  context->renderFrame();
  ASSERT_EQ(layer.frameWidth(), 32);
  EXPECT_EQ(pixel(16, 16, 0), 255) << "flat: open";
  EXPECT_EQ(pixel(3, 28, 0), 255);

  // A second pass draws the left half of the depth target 5 units nearer.
  auto* step = static_cast<Render::kwFullScreenRenderPass*>(
      Render::kwFullScreenRenderPass::getClassMetaSafe()->createInstance(nullptr));
  step->setName("step");
  static const char kStepPixel[] =
      "varying mediump vec2 xlv_TEXCOORD0;\n"
      "void main() {\n"
      "  if (xlv_TEXCOORD0.x > 0.5) discard;\n"
      "  gl_FragData[0] = vec4(0.1, 0.0, 0.0, 1.0);\n"
      "}\n";
  step->_texCoordCountOverride = 1;
  step->setShaders(kStepPixel, "", kFullScreenVertex, "kw_matrix_mvp");
  Render::kwRenderTargetOutputData* output = outputTo(depth);
  Core::kwObjectReplaceRef(step->_outputRenderTargetData, output);
  step->_outputRenderTargetData = output;
  scene->_children->insert(0, step);
  context->getRenderer()->setRootPass(nullptr);
  context->getRenderer()->setRootPass(scene);
  context->renderFrame();
  context->renderFrame();
  // Beyond the step (columns 16 on): the inner neighbour five columns to
  // the left and the two outer ones seven to the left lie 5 units nearer,
  // of 25 and 50: obscurance 0.2 + 2 x 0.1, visibility 1 - 0.4 / 16 =
  // 0.975, scaled by 2 and biased by 1: 0.95. Two columns further only the
  // outer ones: 0.975. Further still none.
  EXPECT_NEAR(pixel(17, 16, 0), 242, 2) << "just beyond the step: obscured";
  EXPECT_NEAR(pixel(22, 16, 0), 249, 2);
  EXPECT_EQ(pixel(28, 16, 0), 255) << "far from the step: open";
  EXPECT_EQ(pixel(8, 16, 0), 255) << "the nearer side: open";
  finish();
  ao->release();
  step->release();
  scene->release();
}

// The cascade shadow pass on Mesa: a square caster 5 units above a flat
// receiver, the light slanting down. The pass renders the caster into its
// atlas (one split of 64 x 64); the project's screen-space shadow effect
// takes the receiver's g-buffer (view depth 10 under the "main" camera)
// through the pass's split transforms into the atlas: the receiver is dark
// under the caster and lit around it.
TEST_F(LightingEffects, TheCascadeShadowOfACasterFallsOnTheReceiver) {
  start(32, 32);
  Core::kwRegistry* registry = Core::kwRegistry::getCurrent();
  ASSERT_NE(registry, nullptr);
  registry->setBool("Pyrewell/@isRunning", true);
  ASSERT_NE(effectOf(loadEffectFile("screenSpaceShadow")), nullptr);
  auto* material = make<ScreenSpaceShadowMaterial>();
  material->_customMaterialBitfield &= ~((1u << 22) | (1u << 25));
  material->reloadEffect();
  ASSERT_NE(material->_effectHandle.getObject(), nullptr);
  mainCamera(32);

  Render::kwRenderTarget* gbuffer = colourTarget(-1, -1);
  Render::kwSceneRenderPass* scene = clearingPass("gbuffer", gbuffer, Math::kwVec4f(0.5f, 0.5f, 10.0f / 255.0f, 0.0f));

  // The caster: a square of half-size 1.5 at z = 5 (both windings).
  Gfx::kwVertexBuffer* vertices = Attrs::Geo::vertices({-1.5f, -1.5f, 5, 1.5f, -1.5f, 5, 1.5f, 1.5f, 5, -1.5f, 1.5f, 5});
  auto* square = make<Attrs::kwGeometryAttr>();
  square->setVertexBuffer(vertices);
  square->setIndexBuffer(Attrs::Geo::indices({0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2}, vertices->_format));
  square->_indexBuffer->release();
  vertices->release();
  auto* caster = make<kwGroup>("caster");
  child<kwGeometry>(caster, "square")->_attributes->append(square);

  Render::kwRenderTarget* atlas = colourTarget(64, 64);
  auto* shadow = static_cast<Render::kwCascadeShadowRenderPass*>(
      Render::kwCascadeShadowRenderPass::getClassMetaSafe()->createInstance(nullptr));
  shadow->setName("shadow");
  shadow->_clearMode = 7;
  shadow->_clearColor = Math::kwVec4f(1.0f, 1.0f, 1.0f, 1.0f);
  shadow->_sceneCameraName = Core::kwStringRef("main");
  Render::kwRenderTargetOutputData* atlasOutput = outputTo(atlas);
  Core::kwObjectReplaceRef(shadow->_outputRenderTargetData, atlasOutput);
  shadow->_outputRenderTargetData = atlasOutput;
  auto* params = make<Render::kwCascadeShadowRenderData>();
  shadow->_params.assignObject(params);
  auto* sun = make<Render::kwRenderDirectionalLight>();
  sun->_flags = Render::kRenderLightOn | Render::kRenderLightCastsShadows;
  sun->_direction = Math::kwVec4f(0.6f, 0.0f, -0.8f, 0.0f);
  shadow->_light.assignObject(sun);
  shadow->addScene(caster);

  auto* receiver = static_cast<kwScreenSpaceCascadeShadowRenderPass*>(
      kwScreenSpaceCascadeShadowRenderPass::getClassMetaSafe()->createInstance(nullptr));
  receiver->setName("receiver");
  receiver->_clearMode = 7;
  receiver->_colorMask = 15;
  receiver->_sceneCameraName = Core::kwStringRef("main");
  receiver->_material.assignObject(material);
  readFrom(receiver, gbuffer, 0);
  readFrom(receiver, atlas, 1);
  scene->_children->append(shadow);
  scene->_children->append(receiver);
  context->getRenderer()->setRootPass(scene);
  context->renderFrame();
  context->renderFrame();
  ASSERT_EQ(shadow->_numSplits, 1) << "a square target holds one split";
  ASSERT_EQ(layer.frameWidth(), 32);
  // The light falls 0.6 along +x for 0.8 down: the caster's shadow lies
  // 3.75 units along +x on the receiver, x from 2.25 to 5.25 and y from
  // -1.5 to 1.5 (the view's 5.77 units of half-width at depth 10 over 16
  // pixels: columns 22 to 30, rows 12 to 20). Under the caster itself the
  // receiver is lit.
  for (int x : {24, 26, 29}) {
    for (int y : {13, 16, 19}) EXPECT_LT(pixel(x, y, 0), 20) << "in shadow at " << x << ", " << y;
  }
  for (const auto& [x, y] : {std::pair{16, 16}, std::pair{19, 16}, std::pair{5, 16}, std::pair{26, 6}, std::pair{26, 26},
                             std::pair{2, 2}}) {
    EXPECT_GT(pixel(x, y, 0), 235) << "lit at " << x << ", " << y;
  }

  sun->setCastsShadows(false);  // the pass is off: nothing casts
  context->renderFrame();
  context->renderFrame();
  EXPECT_EQ(shadow->_numSplits, -1);
  finish();
  receiver->release();
  shadow->release();
  scene->release();
  material->_effectHandle.release();
  unloadEffectFile("screenSpaceShadow");
  registry->setBool("Pyrewell/@isRunning", false);
}

}  // namespace
}  // namespace Sg
