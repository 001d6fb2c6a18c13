/*
 * Checks how a baked light map is judged current and how its scene reaches the renderer. Lamps
 * built by the fixture go into one entity list, computeLightMapHash reduces that list to a number,
 * and the model compares it with its stored hash. A recording render layer writes down the calls
 * it gets, so the tests compare both which calls were made and their order. The last test drives
 * the same model through LightMappedModelSystem, which finds it by the level's name.
 * _verifyLightMapHash is static state shared by the tests, so each test that turns it on turns it
 * off again.
 */
#include "framework/systems_level/light_mapped_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "components/component/transform_component.h"
#include "components/light/light_components.h"
#include "components/model/model_component.h"
#include "components/model/model_shader_parameter_attr.h"
#include "core/io/core_storage_services.h"
#include "framework/entity_list/entity_list.h"
#include "framework/systems/data_loading.h"
#include "framework/systems/render_layer.h"
#include "core/object/handles/object_handle_manager.h"
#include "framework/level/level.h"
#include "framework/systems_level/level_systems.h"
#include "render/model/model.h"
#include "render/scene/cube_scene.h"
#include "tests/framework/entity/entity_fixture.h"

// The light-map hash over fake entities, the validity rule, the file hooks
// and showing the scene through a recording render layer.

namespace {

class ModelLayer : public RenderLayer {
 public:
  // Journal of the calls in the order they arrive. Tests clear it before a step so that the
  // comparison covers that step alone.
  std::vector<std::string> calls;
  void addModel(Render::kwModel*) override { calls.push_back("add"); }
  void removeModel(Render::kwModel*) override { calls.push_back("remove"); }
  // Takes the first kwSceneInfo of the directory and gives its scene graph, or null when the
  // directory or the info is missing. The lookup leaves no entry in calls, so the expected lists
  // hold just the changes.
  Sg::kwNode* getSceneGraph(Core::kwObjectDirectory* directory) override {
    auto* info = directory != nullptr ? static_cast<Sg::kwSceneInfo*>(
                                            directory->getObjectByType(Sg::kwSceneInfo::getClassMetaSafe(), 0))
                                      : nullptr;
    return info != nullptr ? info->_sceneGraph : nullptr;
  }
  // Records whether a scene was given or taken away, then really sets the node, because a test
  // later reads the model's _scene.
  void setModelNode(Render::kwModel* model, Sg::kwNode* scene) override {
    calls.push_back(scene != nullptr ? "scene" : "no scene");
    model->setNode(scene);
  }
};

class LightMap : public EntityLifeTest {
 protected:
  void SetUp() override {
    Core::kwInstallCoreStorageServices();
    EntityLifeTest::SetUp();
    // The layer is a member of this fixture and is registered by address, so TearDown has to
    // unregister it before the fixture is destroyed.
    setRenderLayer(&layer);
    list = EntityList::create(nullptr);
  }
  void TearDown() override {
    Core::kwObjectRelease(list);
    // Reached with null in the tests that never call makeModel.
    Core::kwObjectRelease(model);
    setRenderLayer(nullptr);
    EntityLifeTest::TearDown();
  }
  // A named entity with a point light, at a position.
  Entity* lamp(const char* name, const Math::kwVec3f& at, bool isStatic = true) {
    Entity* e = fresh();
    e->_name = Core::kwStringRef(name);
    // Without this flag the entity stays in the list but does not count in the hash.
    if (isStatic) e->_flags |= kEntityStatic;
    auto* light = PointLightComponent::instantiateFromPool(nullptr);
    held.emplace_back(light);
    // held keeps its own reference, so the creation reference can go here and the light pointer
    // stays usable below.
    Core::kwObjectRelease(light);
    e->addComponent(light);
    sub.add(e);
    sub.flush();
    e->_transformComponent->_position = at;
    list->append(e);
    return e;
  }
  // Finds the light through held by its owning entity, and gives null for an entity without a held
  // component. The cast is unchecked, so the first held component of that entity must be the point
  // light that lamp() added.
  PointLightComponent* lightOf(Entity* e) {
    for (auto& c : held) {
      if (c->getEntity() == e) return static_cast<PointLightComponent*>(c.get());
    }
    return nullptr;
  }
  uint32_t hash() { return computeLightMapHash(list); }
  // The fixture keeps one model and releases it in TearDown, so a test calls this once at most.
  LightMappedModel* makeModel(const char* file) {
    model = LightMappedModel::instantiateFromPool(nullptr);
    model->_fileName = Core::kwStringRef(file);
    return model;
  }
  ModelLayer layer;
  EntityList* list = nullptr;
  LightMappedModel* model = nullptr;
};

// Rounding is towards zero, so -1.5 gives -1 and not -2. 3e9 lies above INT32_MAX (2147483647) and
// is clamped to it; a plain C++ cast of such a value, or of NaN, would be undefined behaviour.
TEST_F(LightMap, TruncationSaturatesAndNaNIsZero) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float in;
    int32_t out;
  } cases[] = {{0.99f, 0}, {-0.99f, 0}, {1.5f, 1}, {-1.5f, -1}, {3e9f, INT32_MAX}, {-3e9f, INT32_MIN},
               {inf, INT32_MAX}, {-inf, INT32_MIN}, {nan, 0}};
  for (const auto& c : cases) EXPECT_EQ(lightMapTruncate(c.in), c.out) << c.in;
}

TEST_F(LightMap, HashIgnoresOrderSubUnitMovesDimColoursAndNonStaticEntities) {
  Entity* a = lamp("alpha", Math::kwVec3f(1.2f, 2.0f, 3.0f));
  lamp("beta", Math::kwVec3f(-4.0f, 0.0f, 9.5f));
  Entity* loose = lamp("gamma", Math::kwVec3f(7, 7, 7), false);
  // Every channel below 1 truncates to 0, which the colour check further down relies on.
  lightOf(a)->_color = Math::kwVec4f(0.9f, 0.9f, 0.9f, 0.9f);
  const uint32_t base = hash();
  EXPECT_NE(base, 0u);

  // The same entities in another order.
  EntityList* reversed = EntityList::create(nullptr);
  // The qualified call picks the base list's getAt instead of the one an EntityList would use by
  // default.
  for (int i = list->getCount() - 1; i >= 0; --i) reversed->append(list->Core::kwObjectList::getAt(i));
  EXPECT_EQ(computeLightMapHash(reversed), base);
  Core::kwObjectRelease(reversed);

  // 1.2 and 1.9 both truncate to 1, so the hash stays; 2.1 truncates to 2 and changes it.
  a->_transformComponent->_position.x = 1.9f;
  EXPECT_EQ(hash(), base) << "within the same integer unit";
  a->_transformComponent->_position.x = 2.1f;
  EXPECT_NE(hash(), base) << "across an integer boundary";
  a->_transformComponent->_position.x = 1.2f;

  lightOf(a)->_color = Math::kwVec4f(0.5f, 0.25f, 0.75f, 0.99f);
  EXPECT_EQ(hash(), base) << "colours below 1 truncate to the same integers";
  lightOf(a)->_radius = 250.0f;
  EXPECT_NE(hash(), base) << "a marked float field";
  // Back to the value that hashes like the initial one, so that the later comparison with base
  // sees the effect of the loose entity alone.
  lightOf(a)->_radius = 100.0f;

  // gamma is still in the list, so these changes would show in the hash if non-static entities
  // were counted.
  loose->_transformComponent->_position = Math::kwVec3f(-50, 50, 500);
  lightOf(loose)->_radius = 1.0f;
  EXPECT_EQ(hash(), base) << "a non-static entity never counts";
  EntityList* onlyLoose = EntityList::create(nullptr);
  onlyLoose->append(loose);
  // A list with nothing static in it gives 0, the same result as no list at all.
  EXPECT_EQ(computeLightMapHash(onlyLoose), 0u);
  Core::kwObjectRelease(onlyLoose);
  EXPECT_EQ(computeLightMapHash(nullptr), 0u);
}

TEST_F(LightMap, ValidityFollowsTheStoredHashOnlyWhenVerified) {
  lamp("alpha", Math::kwVec3f(1, 2, 3));
  makeModel("");
  EXPECT_FALSE(model->isLightMapValid(list)) << "no file";
  model->_fileName = Core::kwStringRef("levels:/test/lightmap.kwx");
  // The name was set with .kwx, yet the path the model works with ends in .kwz.
  EXPECT_EQ(std::string(model->getFilePath().c_str()).substr(std::string(model->getFilePath().c_str()).size() - 4),
            ".kwz");
  model->_cachedLightMapHash = hash();
  EXPECT_TRUE(model->isLightMapValid(list));
  // Flipping one bit guarantees a stored hash that differs from the current one.
  model->_cachedLightMapHash ^= 1u;
  EXPECT_FALSE(LightMappedModel::_verifyLightMapHash) << "off by default";
  EXPECT_TRUE(model->isLightMapValid(list)) << "a changed level still shows its light map";
  LightMappedModel::_verifyLightMapHash = true;
  EXPECT_FALSE(model->isLightMapValid(list));
  // The checks above are EXPECTs, which do not leave the test on failure, so this reset is reached
  // either way.
  LightMappedModel::_verifyLightMapHash = false;
}

TEST_F(LightMap, FileHooksMatchByPathHashAndShowTheLoadedScene) {
  ASSERT_NE(Render::kwModel::getClassMetaSafe(), nullptr);
  ASSERT_NE(ModelComponentShaderParameterAttr::getClassMetaSafe(), nullptr);
  ASSERT_EQ(Sg::kwWriteCubeScene("ram:/lightmap/scene.kwz"), 0);
  makeModel("ram:/lightmap/scene.kwx");
  model->addToRenderer();
  EXPECT_TRUE(layer.calls.empty()) << "the file is not loaded: nothing shown, nothing loaded";
  EXPECT_FALSE(model->_addedToRenderer);
  // Loading alone shows nothing; the model reacts when its file hook is called below.
  ASSERT_NE(loadObjectDirectory("ram:/lightmap/scene.kwz", nullptr, true), nullptr);

  model->onLevelFileLoaded("ram:/lightmap/other.kwz");
  EXPECT_TRUE(layer.calls.empty());
  // The path differs from the model's in case, slash direction and extension and still matches.
  model->onLevelFileLoaded("RAM:\\LightMap\\Scene.KWZ");
  // The node is set before the model is added, so the renderer never receives a model without its
  // scene.
  EXPECT_EQ(layer.calls, (std::vector<std::string>{"scene", "add"}));
  ASSERT_TRUE(model->_addedToRenderer);
  ASSERT_NE(model->_model, nullptr);
  auto* shown = static_cast<Render::kwModel*>(model->_model);
  EXPECT_NE(shown->_scene, nullptr);
  EXPECT_EQ(shown->_flags & 2u, 0u);
  Attrs::kwAttrList* attrs = shown->_transform->_attributes;
  ASSERT_EQ(attrs->getCount(), 1);
  auto* attr = static_cast<ModelComponentShaderParameterAttr*>(attrs->getAt(0));
  EXPECT_TRUE(attr->_staticEntity);
  EXPECT_TRUE(attr->_readOnlyCopy);

  layer.calls.clear();
  // Showing again first hides completely and then shows, which gives four calls but leaves the
  // model added once.
  model->addToRenderer();
  EXPECT_EQ(layer.calls, (std::vector<std::string>{"remove", "no scene", "scene", "add"})) << "shown once";
  EXPECT_EQ(attrs->getCount(), 1) << "the attribute is reused";
  layer.calls.clear();
  // The hook runs while the directory is still loaded, so the model drops its node before the
  // scene goes away.
  model->onLevelFileUnloaded("ram:/lightmap/scene.kwz");
  EXPECT_EQ(layer.calls, (std::vector<std::string>{"remove", "no scene"}));
  EXPECT_FALSE(model->_addedToRenderer);
  model->removeFromRenderer();
  EXPECT_EQ(layer.calls.size(), 2u) << "hidden stays hidden";
  unloadObjectDirectory("ram:/lightmap/scene.kwz");
}

TEST_F(LightMap, TheSystemFollowsRefreshesAndShowsTheSceneWhenTheLevelIsEnabled) {
  ASSERT_NE(Render::kwModel::getClassMetaSafe(), nullptr);
  ASSERT_EQ(Sg::kwWriteCubeScene("ram:/lightmap/sys.kwz"), 0);
  ASSERT_NE(loadObjectDirectory("ram:/lightmap/sys.kwz", nullptr, true), nullptr);
  Level* lvl = Level::instantiateFromPool(nullptr);
  lvl->setName("lv");
  auto* system = LightMappedModelSystem::instantiateFromPool(nullptr);
  system->_level = lvl;
  // Nothing is bound under the level's name yet, so the system starts without a model.
  system->initialize();
  system->refresh();
  system->setVisible(true);
  EXPECT_TRUE(layer.calls.empty()) << "no LightMappedModel under the level's name: every hook does nothing";
  EXPECT_FALSE(system->_isActive);

  makeModel("ram:/lightmap/sys.kwx");
  Core::kwHandle bound;
  // The handle name joins the level's name "lv" with "LightMappedModel"; this is the key under
  // which initialize() finds the model.
  Core::kwObjectHandleManager::getInstance()->add(bound, model,
                                                   Core::kwHandleName(Core::kwName("lv"), Core::kwName("LightMappedModel")),
                                                   false);
  system->initialize();
  ASSERT_EQ(system->getModel(), model);
  // A level without static entities hashes to 0: a stored 7 is stale.
  model->_cachedLightMapHash = 7;
  LightMappedModel::_verifyLightMapHash = true;
  system->refresh();
  EXPECT_FALSE(system->_isActive);
  EXPECT_TRUE(layer.calls.empty());
  // Visibility does not consult the hash: the stored 7 is still stale and the scene appears all
  // the same.
  system->setVisible(true);
  EXPECT_TRUE(model->_addedToRenderer) << "enabling shows the scene whatever the refresh found";
  system->setVisible(false);
  EXPECT_FALSE(model->_addedToRenderer);

  // The stored 0 now equals the hash of the empty level, so refresh finds the light map valid and
  // shows it.
  model->_cachedLightMapHash = 0;
  layer.calls.clear();
  system->refresh();
  EXPECT_TRUE(system->_isActive);
  EXPECT_EQ(layer.calls, (std::vector<std::string>{"scene", "add"}));
  system->refresh();
  EXPECT_EQ(layer.calls.size(), 2u) << "no change, no call";
  model->_cachedLightMapHash = 9;
  system->refresh();
  EXPECT_FALSE(model->_addedToRenderer) << "found invalid: hidden";
  // With verification off the stale 9 no longer matters, and the next refresh shows the scene
  // again.
  LightMappedModel::_verifyLightMapHash = false;
  system->refresh();
  EXPECT_TRUE(model->_addedToRenderer);
  system->deinitialize();
  EXPECT_FALSE(model->_addedToRenderer);
  EXPECT_FALSE(system->_isActive);
  EXPECT_EQ(system->getModel(), nullptr);

  // The model is unbound before its last reference goes in TearDown, and the file is unloaded once
  // deinitialize has hidden the scene.
  Core::kwObjectHandleManager::getInstance()->removeObject(model);
  bound.release();
  Core::kwObjectRelease(system);
  Core::kwObjectRelease(lvl);
  unloadObjectDirectory("ram:/lightmap/sys.kwz");
}

}  // namespace
