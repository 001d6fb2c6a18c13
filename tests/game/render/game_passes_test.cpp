/*
 * Runs the game's render passes without drawing and checks what beginTraverse leaves in their
 * attributes. A test makes a pass, binds lights, settings and lists under names, stores the
 * handles in the pass, activates it where wiring is needed and then traverses. Handles are
 * resolved during the traverse, so inputs can be bound, changed or missing between two calls on
 * the same pass. The last test loads passes, materials and overlays from a data file, once as
 * stored and once with broken values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "core/object/handles/handle_name.h"
#include "core/object/handles/object_handle_manager.h"
#include "core/io/file_context.h"
#include "core/io/objects/object_directory.h"
#include "core/object/registration/class_registration.h"
#include "game/render/overlay_effect.h"
#include "components/model/model_component.h"
#include "framework/entity/entity.h"
#include "game/module/wyl3_module.h"
#include "game/render/game_render_passes.h"
#include "gfx/image/image2.h"
#include "render/scene/material_classes.h"
#include "render/camera/render_camera.h"
#include "render/lights/render_lights.h"
#include "script/values/register_all_types.h"
#include "tests/render/context/render_context_fixture.h"

// The game's passes on the recording render context: the shadow colour,
// plane and projection, the scene pass's light selection and skybox
// matrix, and the post passes' settings.

namespace Attrs {
// Logs its value and leaves the context unused, so the log shows which attributes were applied and
// in what order.
void kwProbeAttr::apply(Gfx::kwVisualContext*) { probeLog().push_back(_value); }
using namespace Core;
KW_REGISTER_CLASS(kwProbeAttr, KW_FIELDS_kwProbeAttr)
}  // namespace Attrs

namespace Render {
using namespace Core;
KW_REGISTER_CLASS(kwProbePass, KW_NO_FIELDS)
}  // namespace Render

namespace {

using Render::make;

class GamePassTest : public Render::RenderContextTest {
 protected:
  // The context is set up last, once the types and the game module are registered.
  void SetUp() override {
    RenderContextTest::SetUp();
    resetGameModuleStatics();
    DotNet::registerAllTypes();
    registerGameModule();
    context->setup();
  }
  void TearDown() override {
    // Released in reverse order, so an object goes before those made ahead of it, and before the
    // base class takes down the context they may still use.
    for (auto it = owned.rbegin(); it != owned.rend(); ++it) Core::kwObjectRelease(*it);
    RenderContextTest::TearDown();
  }
  // Hands the reference from make over to the fixture. An object kept here must not be released by
  // the test as well, unless the test added a reference of its own.
  template <class T>
  T* keep(T* object) {
    owned.push_back(object);
    return object;
  }
  // The object bound under a name of its own; the handle to it.
  Core::kwHandle bind(Core::kwObject* object, const char* name) {
    Core::kwHandle handle;
    // The two parts form the text name "test." plus name. That is how a handle made from the text
    // "test.lookTable" finds an object bound here as "lookTable".
    Core::kwObjectHandleManager::getInstance()->add(handle, object,
                                                    Core::kwHandleName(Core::kwName("test"), Core::kwName(name)), false);
    return handle;
  }
  // The direction is stored as given, without normalising, and the shadow test relies on that with
  // (1, 0, -1). Flags 1u leaves bit 1 clear and 3u sets it; that bit decides whether the shadow
  // colour from the settings is used.
  Render::kwRenderDirectionalLight* directional(const Math::kwVec4f& direction, uint32_t flags) {
    auto* light = keep(make<Render::kwRenderDirectionalLight>());
    light->_direction = direction;
    light->_flags = flags;
    return light;
  }
  std::vector<Core::kwObject*> owned;
};

TEST_F(GamePassTest, ShadowColourAndPlaneFollowTheSettingsAndTheLight) {
  auto* pass = keep(make<ProjectiveShadowRenderPass>());
  pass->activate();
  ASSERT_NE(pass->_shadowTransform, nullptr);
  ASSERT_TRUE(pass->_projectiveShadowParamatersAttr->_readOnlyCopy);
  pass->_shadowLight = bind(directional(Math::kwVec4f(0, 0, -1, 0), 1u), "sun");
  // No settings: grey, on z = 0.
  pass->beginTraverse(nullptr);
  // Bit 1 of this light is clear as well, yet the colour is grey and not white: the bit counts
  // only once settings are found.
  EXPECT_EQ(pass->_projectiveShadowParamatersAttr->_shadowColor.x, 0.5f);
  EXPECT_EQ(pass->_projectiveShadowParamatersAttr->_shadowColor.w, 1.0f);
  EXPECT_TRUE(pass->_drawThisFrame);
  Math::kwVec3f p;
  // The light points straight down, so (3, 4, 7) drops to (3, 4, 0) and x stays as it was.
  pass->_shadowTransform->_m.transformPoint(Math::kwVec3f(3, 4, 7), p);
  EXPECT_FLOAT_EQ(p.x, 3.0f);
  EXPECT_FLOAT_EQ(p.z, 0.0f);

  auto* settings = keep(make<RendererSettingsData>());
  settings->_shadowColor = Math::kwVec4f(0.4f, 0.4f, 0.4f, 1.0f);
  pass->_settingsData = bind(settings, "settings");
  pass->beginTraverse(nullptr);
  EXPECT_EQ(pass->_projectiveShadowParamatersAttr->_shadowColor.x, 1.0f) << "flag bit 1 clear: white";
  pass->_shadowLight = bind(directional(Math::kwVec4f(1, 0, -1, 0), 3u), "caster");
  auto* plane = keep(make<Math::kwPlane>());
  // The normal has length 2 on purpose. The pass must normalise it but take the offset unscaled:
  // the shadow lands on z = 5, whereas dividing the offset too would put it at 2.5.
  plane->_norm = Math::kwVec3f(0, 0, 2);
  plane->_offset = 5.0f;
  settings->_shadowPlane = plane;
  // Assigning the raw pointer adds no reference. The settings need one of their own beside the one
  // the fixture releases.
  Core::kwObjectAddRef(plane);
  pass->beginTraverse(nullptr);
  EXPECT_EQ(pass->_projectiveShadowParamatersAttr->_shadowColor.x, 0.4f);
  // Normal (0, 0, 1), d = 5: a point goes along L onto z = 5.
  pass->_shadowTransform->_m.transformPoint(Math::kwVec3f(1, 2, 8), p);
  EXPECT_FLOAT_EQ(p.z, 5.0f);
  EXPECT_FLOAT_EQ(p.x, 1.0f + 3.0f);  // 3 along (1, 0, -1)
  EXPECT_FLOAT_EQ(p.y, 2.0f);
  // A light along the plane, or none: nothing drawn, the matrix kept.
  const Math::kwMatrix44f before = pass->_shadowTransform->_m;
  // This direction is at right angles to the normal, so the projection would divide by zero. The
  // pass has to notice that before it writes the matrix.
  pass->_shadowLight = bind(directional(Math::kwVec4f(1, 0, 0, 0), 3u), "grazing");
  pass->beginTraverse(nullptr);
  EXPECT_FALSE(pass->_drawThisFrame);
  EXPECT_EQ(pass->_shadowTransform->_m.m[3][2], before.m[3][2]);
  pass->_shadowLight = Core::kwHandle();
  pass->beginTraverse(nullptr);
  EXPECT_FALSE(pass->_drawThisFrame);
  // Had either rejected light been projected after all, the division would have left infinities or
  // NaNs somewhere in the matrix.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_TRUE(std::isfinite(pass->_shadowTransform->_m.m[r][c]));
}

TEST_F(GamePassTest, NearestFourKeepTheirOrderOnTies) {
  // The distances from the origin are 1, 3, 3, 2, 5 and 4 by index. The nearest four are thus 0,
  // 3, 1, 2, with the tie at 3 resolved in input order, and the points at 5 and 4 drop out.
  const Math::kwVec3f at[] = {{1, 0, 0}, {3, 0, 0}, {0, 3, 0}, {2, 0, 0}, {5, 0, 0}, {0, 0, 4}};
  int out[4];
  ASSERT_EQ(gameNearestFour(at, 6, Math::kwVec3f(0, 0, 0), out), 4);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 3);
  EXPECT_EQ(out[2], 1);
  EXPECT_EQ(out[3], 2);
  // With fewer than four points the return value is the number of entries filled. Callers must not
  // read out beyond it.
  ASSERT_EQ(gameNearestFour(at, 2, Math::kwVec3f(0, 0, 0), out), 2);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 1);
}

TEST_F(GamePassTest, ScenePassFillsLightsAmbientAndTheSkyboxMatrix) {
  auto* pass = keep(make<Wyl3SceneRenderPass>());
  pass->activate();
  PointLightParametersAttr* points = pass->_pointLightParametersAttr;
  ASSERT_TRUE(points->_readOnlyCopy);
  // Directional: negated direction, intensity-scaled colour; a missing
  // light gives zeros.
  auto* sun = directional(Math::kwVec4f(0, 0.6f, -0.8f, 0), 1u);
  // Scaled by the intensity of 2 this becomes (2, 1, 0.5) in slot 0. The third light goes to slot
  // 2 even though slot 1 is empty: slots belong to roles and are not packed.
  sun->_color = Math::kwVec4f(1, 0.5f, 0.25f, 1);
  sun->_intensity = 2.0f;
  pass->_sunLightHandle = bind(sun, "sun");
  pass->_tertiaryLightHandle = bind(directional(Math::kwVec4f(1, 0, 0, 0), 1u), "third");
  // Point lights: (10, 5) attenuation gives u = 5, m = 4; two lights leave
  // two zero entries.
  auto* lights = keep(make<Render::kwRenderPointLightList>());
  auto* far = keep(make<Render::kwRenderPointLight>());
  far->_position = Math::kwVec3f(9, 0, 0);
  far->_attenuation = Math::kwVec2f(10, 5);
  far->_intensity = 0.5f;
  auto* near = keep(make<Render::kwRenderPointLight>());
  near->_position = Math::kwVec3f(1, 0, 0);
  lights->append(far);
  // Appended after the far light, so finding it first in the attribute shows that the entries are
  // sorted and not just copied in list order.
  lights->append(near);
  pass->_dynamicPointLights = bind(lights, "dynamic");
  auto* settings = keep(make<RendererSettingsData>());
  settings->_ambientLightColor = Math::kwVec4f(0.2f, 0.3f, 0.4f, 1);
  settings->_skyboxParallax = 0.25f;
  pass->_settingsData = bind(settings, "settings");
  Render::kwRenderCamera* camera = context->getCamera("main");
  ASSERT_NE(camera, nullptr);
  camera->_viewMatrix.makeLookAt(Math::kwVec3f(10, -20, 30), Math::kwVec3f(0, 0, 0), Math::kwVec3f(0, 0, 1));
  camera->_projectionMatrix.makePerspectiveProjection(1.0f, 1.0f, 1.0f, 1.0f, 100.0f);
  pass->beginTraverse(context);

  const DirectionalLightParametersAttr* d = pass->_directionalLightParamatersAttr;
  EXPECT_EQ(d->_directions[0].y, -0.6f);
  EXPECT_EQ(d->_directions[0].z, 0.8f);
  EXPECT_EQ(d->_colors[0].x, 2.0f);
  EXPECT_EQ(d->_colors[0].z, 0.5f);
  EXPECT_EQ(d->_directions[1].x, 0.0f) << "no secondary light";
  EXPECT_EQ(d->_colors[1].w, 0.0f);
  EXPECT_EQ(d->_directions[2].x, -1.0f);

  EXPECT_EQ(points->_positions[0].x, 1.0f) << "nearest first";
  EXPECT_EQ(points->_positions[0].w, 1.0f);
  EXPECT_EQ(points->_positions[1].x, 9.0f);
  // The falloff is linear, x * distance + y. Here v = 1 / (4 - 5) = -1, so the parameters are (-1,
  // 5), giving 1 at distance 4 and 0 at distance 5. The tiny term, the smallest normal float, only
  // matters when both distances are equal, where it avoids a division by zero.
  const float v = 1.0f / (4.0f - 5.0f + 1.1754944e-38f);
  EXPECT_EQ(points->_parameters[1].x, v);
  EXPECT_EQ(points->_parameters[1].y, -5.0f * v);
  EXPECT_FLOAT_EQ(points->_parameters[1].x * 4.0f + points->_parameters[1].y, 1.0f) << "1 at the inner distance";
  EXPECT_EQ(points->_colors[1].x, 0.5f);
  for (int i = 2; i < 4; ++i) {
    EXPECT_EQ(points->_positions[i].w, 0.0f);
    EXPECT_EQ(points->_colors[i].x, 0.0f);
  }
  EXPECT_EQ(pass->_ambientLightParametersAttr->_color.y, 0.3f);

  Math::kwMatrix44f V = camera->_viewMatrix;
  // Row 3 holds the translation, so this scales how far the sky follows the camera's movement and
  // leaves the rotation whole.
  for (int c = 0; c < 3; ++c) V.m[3][c] *= 0.25f;
  Math::kwMatrix44f P = camera->_projectionMatrix;
  // Copying the w column into the z column makes clip z equal to clip w. The last entry then
  // lowers it by one, so depth is (w - 1) / w: 0.99 for w = 100, just in front of the far limit.
  // The sky stays behind the scene without being clipped.
  for (int r = 0; r < 3; ++r) P.m[r][2] = P.m[r][3];
  P.m[3][2] = P.m[3][3] - 1.0f;
  Math::kwMatrix44f want;
  want.multiply(V, P);
  // Exact equality holds only while the pass does the same float operations in the same order as
  // the lines above.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(pass->_skyboxParallaxParametersAttr->_viewProjMatrix.m[r][c], want.m[r][c]);

  // A missing camera skips the matrix.
  pass->_cameraName = Core::kwStringRef("nobody");
  settings->_skyboxParallax = 1.0f;
  pass->beginTraverse(context);
  EXPECT_EQ(pass->_skyboxParallaxParametersAttr->_viewProjMatrix.m[3][0], want.m[3][0]);
}

TEST_F(GamePassTest, PostPassesCopyTheSettingsAndPassTheSceneThroughWithoutThem) {
  auto* lut = keep(make<LUTBlendRenderPass>());
  ASSERT_TRUE(lut->_settingsAttr->_readOnlyCopy) << "wired when made";
  auto* composite = keep(make<CompositeSceneRenderPass>());
  // Set before activate, which copies the unit to the bind attribute's _cachedUnitID. The grading
  // pass needs no such call here, since its attribute is wired on construction.
  composite->_overlayUnitID = 2;
  composite->activate();
  ASSERT_EQ(composite->_overlayTextureBindAttr->_texture, composite->_overlayTextureAttr);
  EXPECT_EQ(composite->_overlayTextureBindAttr->_cachedUnitID, 2);
  EXPECT_EQ(composite->_overlayTextureAttr->_minFilter, Gfx::KW_GFX_TEXTURE_FILTER_LINEAR);
  auto* settings = keep(make<RendererSettingsData>());
  settings->_lutBlendFactor = 0.5f;
  settings->_vignetteScale = 0.8f;
  settings->_overlayTransparency = 0.3f;
  settings->_overlayTextureWrapV = Gfx::KW_GFX_TEXTURE_WRAP_CLAMP;
  // The settings exist already but neither pass has a handle to them, so this first traverse has
  // to write neutral values.
  lut->beginTraverse(nullptr);
  composite->beginTraverse(nullptr);
  // No settings (no level publishes its look, its images unbound): the
  // scene passes through ungraded, without vignette or overlay.
  EXPECT_EQ(lut->_settingsAttr->_lutBlendFactor, kLutBlendNoTables);
  EXPECT_EQ(composite->_settingsAttr->_vignetteScale, 0.0f);
  EXPECT_EQ(composite->_settingsAttr->_overlayTransparency, 0.0f);
  const Core::kwHandle handle = bind(settings, "settings");
  lut->_settingsData = handle;
  composite->_settingsData = handle;
  // Neither pass has a material here, and that does not count as a missing image: the settings are
  // taken over in full.
  lut->beginTraverse(nullptr);
  composite->beginTraverse(nullptr);
  EXPECT_EQ(lut->_settingsAttr->_lutBlendFactor, 0.5f);
  EXPECT_EQ(composite->_settingsAttr->_vignetteScale, 0.8f);
  EXPECT_EQ(composite->_settingsAttr->_overlayTransparency, 0.3f);
  EXPECT_EQ(composite->_overlayTextureAttr->_wrapT, Gfx::KW_GFX_TEXTURE_WRAP_CLAMP);
}

// A low-end device binds none of the look's images: the grading then
// asks its shader for the scene ungraded and the vignette darkens nothing;
// once the images are bound, the settings' values.
TEST_F(GamePassTest, PostPassesWithoutTheirImagesPassTheSceneThrough) {
  auto* settings = keep(make<RendererSettingsData>());
  settings->_lutBlendFactor = 0.5f;
  settings->_vignetteScale = 0.8f;
  const Core::kwHandle settingsHandle = bind(settings, "lookSettings");
  // A material binding the image of the name on unit 1.
  auto materialFor = [this](const char* name, const char* materialName) {
    auto* material = keep(make<Sg::kwFxMaterial>());
    auto* texture = keep(make<Attrs::kwTextureAttr2>());
    // The handle is made from text while no image of that name exists. It stays unresolved until
    // the image is bound further down, and then resolves without any change to the material.
    Core::kwObjectHandleManager::getInstance()->getHandleByText(texture->_imageHandle, name);
    auto* bindAttr = keep(make<Attrs::kwTextureBindAttr2>());
    // The bind attribute is given a raw pointer, so it needs a reference beside the one the
    // fixture releases.
    Core::kwObjectAddRef(texture);
    bindAttr->_texture = texture;
    bindAttr->_unitID = 1;
    material->_renderState->append(bindAttr);
    return bind(material, materialName);
  };
  auto* lut = keep(make<LUTBlendRenderPass>());
  lut->_settingsData = settingsHandle;
  lut->_material = materialFor("test.lookTable", "tableMaterial");
  auto* composite = keep(make<CompositeSceneRenderPass>());
  composite->_settingsData = settingsHandle;
  composite->_material = materialFor("test.lookVignette", "vignetteMaterial");
  composite->activate();
  lut->beginTraverse(nullptr);
  composite->beginTraverse(nullptr);
  // Settings are found this time, yet the neutral values win, because the textures in the
  // materials have no image behind them.
  EXPECT_EQ(lut->_settingsAttr->_lutBlendFactor, kLutBlendNoTables);
  EXPECT_EQ(composite->_settingsAttr->_vignetteScale, 0.0f);

  bind(keep(make<Gfx::kwImage2>()), "lookTable");
  bind(keep(make<Gfx::kwImage2>()), "lookVignette");
  // The images are looked for on every traverse. A pass that remembered the first answer would
  // stay neutral here.
  lut->beginTraverse(nullptr);
  composite->beginTraverse(nullptr);
  EXPECT_EQ(lut->_settingsAttr->_lutBlendFactor, 0.5f);
  EXPECT_EQ(composite->_settingsAttr->_vignetteScale, 0.8f);
}

TEST_F(GamePassTest, EachMovingModelCarriesOneAttributeOfItsNearestLights) {
  auto* pass = keep(make<Wyl3SceneRenderPass>());
  pass->activate();
  Entity* entity = keep(Entity::instantiateFromPool(nullptr));
  auto* model = ModelComponent::instantiateFromPool(nullptr);
  entity->addComponent(model);
  // The entity holds the component after addComponent, so the creation reference can go while the
  // pointer stays usable.
  Core::kwObjectRelease(model);
  // Even without a model to show, this creates the node whose transform carries the light
  // attribute.
  model->setModel(nullptr, false);
  ASSERT_NE(model->_model, nullptr);
  entity->setPosition(Math::kwVec3f(10, 0, 0), TES_WORLD);
  auto* entities = keep(make<EntityHandleList>());
  Core::kwHandle handle;
  Core::kwObjectHandleManager::getInstance()->addRuntime(handle, entity);
  entities->append(handle);
  // The empty handle must be skipped without ending the work on the rest of the list.
  entities->append(Core::kwHandle());  // one that does not resolve
  pass->_dynamicEntities = bind(entities, "entities");
  auto* lights = keep(make<Render::kwRenderPointLightList>());
  // From the entity at x = 10 the lights are 10, 1 and 20 away, so the expected order is 11, 0, 30
  // with the fourth slot left at zero.
  for (float x : {0.0f, 11.0f, 30.0f}) {
    auto* light = keep(make<Render::kwRenderPointLight>());
    light->_position = Math::kwVec3f(x, 0, 0);
    lights->append(light);
  }
  pass->_pointLights = bind(lights, "points");
  // Collects all matching attributes and not just the first, so a duplicate added by a later
  // traverse would be counted.
  auto attrsOf = [&]() {
    std::vector<PointLightParametersAttr*> found;
    Attrs::kwAttrList* list = model->_model->_transform->_attributes;
    for (int i = 0; i < list->getCount(); ++i) {
      if ((*list)[i]->isOfType(PointLightParametersAttr::getClassMetaSafe())) {
        found.push_back(static_cast<PointLightParametersAttr*>((*list)[i]));
      }
    }
    return found;
  };
  pass->beginTraverse(nullptr);
  std::vector<PointLightParametersAttr*> first = attrsOf();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0]->_cachedUnitID, 0);
  EXPECT_EQ(first[0]->_positions[0].x, 11.0f) << "nearest to the entity first";
  EXPECT_EQ(first[0]->_positions[1].x, 0.0f);
  EXPECT_EQ(first[0]->_positions[3].w, 0.0f);
  // Now the light at 30 is 1 away and the one at 11 is 18 away. The same attribute must be
  // refilled, or the transform would gain one more every frame.
  entity->setPosition(Math::kwVec3f(29, 0, 0), TES_WORLD);
  pass->beginTraverse(nullptr);
  std::vector<PointLightParametersAttr*> again = attrsOf();
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0], first[0]) << "made once, reused";
  EXPECT_EQ(again[0]->_positions[0].x, 30.0f);
}

// The look data a file may hold, also damaged: handles to another class,
// a plane of no length, non-finite numbers. Every pass, material and
// overlay is run; nothing may crash or read out of bounds.
TEST_F(GamePassTest, LookDataFromAFileRunsAlsoWhenDamaged) {
  std::ifstream in(KW_TEST_SOURCE_DIR "/../../../fuzz/corpus/game_render_data_fuzz/passes_and_materials.kwx");
  ASSERT_TRUE(in.good());
  std::stringstream read;
  read << in.rdbuf();
  const std::string good = read.str();
  std::string damaged = good;
  // Replaces the first occurrence only. The assertion fails the test if the data file no longer
  // has the text, since the damaged run would otherwise quietly use good values. It leaves just
  // this lambda, so the later replacements are still tried.
  auto replace = [&damaged](const std::string& from, const std::string& to) {
    const size_t at = damaged.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    damaged.replace(at, from.size(), to);
  };
  // The handle still resolves, but to the settings instead of a light. The pass therefore has to
  // check the object's class and not only for null.
  replace("<var name=\"_shadowLight\" ref=\"this.sun\"/>", "<var name=\"_shadowLight\" ref=\"this.settings\"/>");
  // A normal of length zero cannot be normalised; dividing by its length would spread NaNs into
  // the shadow matrix.
  replace("value=\"0,0,2\"", "value=\"0,0,0\"");
  replace("<var name=\"_lutBlendFactor\" value=\"0.5\"/>", "<var name=\"_lutBlendFactor\" value=\"nan\"/>");
  replace("<var name=\"_standardDeviation\" value=\"0\"/>", "<var name=\"_standardDeviation\" value=\"inf\"/>");
  // A negative texture unit, which would lie before the start of any table indexed by it.
  replace("<var name=\"_overlayUnitID\" value=\"3\"/>", "<var name=\"_overlayUnitID\" value=\"-7\"/>");
  int run = 0;
  for (const std::string* text : {&good, static_cast<const std::string*>(&damaged)}) {
    const std::string path = "ram:/look" + std::to_string(run++) + ".kwx";
    // The counter gives each text a path of its own, look0 and look1, so the second load cannot
    // pick up the first file. Both strings outlive the loop, so their memory stays valid as long
    // as the file is in use.
    ASSERT_EQ(Core::kwFileContext::getInstance()->addMemoryFile(path.c_str(), const_cast<char*>(text->data()),
                                                                 static_cast<uint32_t>(text->size()), true),
              0);
    auto* directory = keep(make<Core::kwObjectDirectory>());
    ASSERT_EQ(directory->load(path.c_str(), Core::kBlocking, nullptr), 0);
    int passes = 0;
    for (int i = 0; i < directory->getObjectCount(); ++i) {
      // Objects come in directory order and are handled by type, so a pass may run before or after
      // the materials and overlays it shares data with. Anything else, such as lights and
      // settings, is only reached through handles.
      Core::kwObject* object = directory->getObject(i);
      if (object->isOfType(Sg::kwFxMaterial::getClassMetaSafe())) {
        static_cast<Sg::kwFxMaterial*>(object)->updateInstanceAttrs();
      } else if (object->isOfType(OverlayEffect::getClassMetaSafe())) {
        auto* overlay = static_cast<OverlayEffect*>(object);
        overlay->prepare();
        overlay->update(0.1f, context->getCamera("main"));
        for (int r = 0; r < 4; ++r) EXPECT_TRUE(std::isfinite(overlay->_transform.m[r][r]));
      } else if (object->isOfType(Render::kwRenderPass::getClassMetaSafe())) {
        auto* pass = static_cast<Render::kwRenderPass*>(object);
        pass->activate();
        // Two frames, so that the second one starts from what the first left in the pass.
        for (int frame = 0; frame < 2; ++frame) {
          pass->beginTraverse(context);
          pass->endTraverse(context);
        }
        pass->deactivate();
        ++passes;
        // Checked for the damaged text only, where the light's handle leads to the settings.
        if (auto* shadow = dynamic_cast<ProjectiveShadowRenderPass*>(pass); shadow != nullptr && text != &good) {
          EXPECT_FALSE(shadow->_drawThisFrame) << "a light of another class draws nothing";
        }
      }
    }
    // Makes sure the loop really met the passes. A file that loads empty would otherwise succeed
    // without testing anything.
    EXPECT_EQ(passes, 4);
    // Lets go of this round's objects before the next text is loaded, as both files define the
    // same names.
    directory->reset();
  }
}

}  // namespace
