/*
 * Checks how light components keep their render lights in step with entity and renderer. A test
 * makes components with own(), puts them on an entity with place(), which leaves them initialised,
 * and then calls the life-cycle and update methods by hand. LightLayer records what reaches the
 * renderer and in which order; the render light itself shows the copied settings. The render
 * layer, the finish count and the flicker generator are shared statics, so tests set them to a
 * known state.
 */
#include <cmath>
#include <string>
#include <vector>

#include "components/light/light_components.h"
#include "core/object/handles/object_handle_manager.h"
#include "framework/systems/kilnworks_systems.h"
#include "framework/systems/render_layer.h"
#include "scripting/handles/script_handles.h"
#include "tests/framework/entity/entity_fixture.h"

// The light components on fake entities; the renderer membership seen
// through a recording render layer that claims a render context, so that
// finishing the drawing shows in the record.

namespace {

// The lights are borrowed pointers, kept to compare identity and count; calls keeps the order
// across all the methods.
class LightLayer : public RenderLayer {
 public:
  std::vector<std::string> calls;
  std::vector<Render::kwRenderLight*> lights;
  bool hasRenderContext() const override { return true; }
  void takeVisualContext() override { calls.push_back("take"); }
  void finish() override { calls.push_back("finish"); }
  void releaseVisualContext() override { calls.push_back("release"); }
  void addLight(Render::kwRenderLight* light) override {
    calls.push_back("add");
    lights.push_back(light);
  }
  void removeLight(Render::kwRenderLight* light) override {
    calls.push_back("remove");
    std::erase(lights, light);
  }
};

class LightTest : public EntityLifeTest {
 protected:
  void SetUp() override {
    EntityLifeTest::SetUp();
    setRenderLayer(&layer);
    // The generator is static, so draws made by one test would otherwise shift the random values
    // of the next.
    FlickerLightComponent::_rng = Utils::kwRandomState();
  }
  void TearDown() override {
    // Taken out before the base class tears down, so nothing done there reaches the layer.
    setRenderLayer(nullptr);
    EntityLifeTest::TearDown();
  }
  template <class T>
  T* own() {
    // The new object's first reference belongs to this function. It is given up only after held
    // has the component, so the returned pointer stays good until the fixture lets go of held.
    T* c = T::instantiateFromPool(nullptr);
    held.emplace_back(c);
    Core::kwObjectRelease(c);
    return c;
  }
  Entity* place(Component* a, Component* b = nullptr) {
    Entity* e = fresh();
    e->addComponent(a);
    if (b != nullptr) e->addComponent(b);
    sub.add(e);
    // The flush carries out the pending add; after it the tests can read _light at once.
    sub.flush();
    return e;
  }
  LightLayer layer;
};

TEST_F(LightTest, DisablingAndEnablingMovesTheSameRenderLightAfterTheDrawingFinished) {
  auto* point = own<PointLightComponent>();
  Entity* e = place(point);
  Render::kwRenderLight* light = point->_light;
  ASSERT_NE(light, nullptr);
  EXPECT_EQ(light->getMeta(), Render::kwRenderPointLight::getClassMetaSafe());
  EXPECT_TRUE(point->_addedToRenderer);
  layer.calls.clear();
  point->onDisabled();
  // The drawing must be finished before the light is taken out, so that no frame in progress still
  // uses it.
  EXPECT_EQ(layer.calls, (std::vector<std::string>{"take", "finish", "release", "remove"}));
  EXPECT_FALSE(point->_addedToRenderer);
  point->onEnabled();
  EXPECT_EQ(point->_light, light) << "not recreated";
  EXPECT_EQ(layer.lights, (std::vector<Render::kwRenderLight*>{light}));
  // Re-initialisation keeps the light too.
  point->onInitialize();
  EXPECT_EQ(point->_light, light);
  // A second entry would mean that initialising again had added the light twice.
  EXPECT_EQ(layer.lights.size(), 1u);
  // Settings reach the light at the next update, with the entity's place.
  point->_attenuation = Math::kwVec2f(1.0f, 9.0f);
  e->setPosition(Math::kwVec3f(3.0f, 4.0f, 5.0f), TES_WORLD);
  // Sound because the light's class was compared with the point light's above.
  auto* rendered = static_cast<Render::kwRenderPointLight*>(light);
  EXPECT_EQ(rendered->_attenuation.y, 100.0f) << "not at once";
  point->onSystemUpdate(0.1f);
  // Until this update the light kept its old 100; attenuation and position are both copied here.
  EXPECT_EQ(rendered->_attenuation.y, 9.0f);
  EXPECT_EQ(rendered->_position.x, 3.0f);
  EXPECT_EQ(rendered->_position.z, 5.0f);
  point->onDeinitialize();
  EXPECT_TRUE(layer.lights.empty());
}

TEST_F(LightTest, FinishingTheDrawingNestsAndNeedsARenderContext) {
  // A count above zero means an outer caller has already finished the drawing, so the inner call
  // leaves the layer alone.
  KilnworksSystems::_finishRenderingCount = 1;  // inside an outer finish
  KilnworksSystems::finishRendering();
  EXPECT_TRUE(layer.calls.empty());
  KilnworksSystems::_finishRenderingCount = 0;
  KilnworksSystems::finishRendering();
  EXPECT_EQ(layer.calls, (std::vector<std::string>{"take", "finish", "release"}));
  // The count must come back to zero, or every later finish would be taken for a nested one and
  // skipped.
  EXPECT_EQ(KilnworksSystems::_finishRenderingCount, 0);
  setRenderLayer(nullptr);  // the empty layer has no context: nothing to finish
  KilnworksSystems::finishRendering();
  EXPECT_EQ(layer.calls.size(), 3u);
}

TEST_F(LightTest, TheSunsColourFollowsItsHeightThroughTheAtmosphere) {
  const Math::kwVec4f white(1, 1, 1, 1);
  struct Case {
    Math::kwVec3f direction;
    float r, g, b;
  };
  // Light pointing straight down crosses the least air and stays nearly white. Level light crosses
  // the most and loses blue first: 0.280 red against 0.003 blue.
  const Case cases[] = {{{0, 0, -1}, 0.966f, 0.934f, 0.854f}, {{0, 1, 0}, 0.280f, 0.084f, 0.003f}};
  for (const Case& c : cases) {
    const Math::kwVec4f color = SunComponent::scatteredColor(white, c.direction, 0.8f);
    // The expected values have three decimals, hence the tolerance; alpha is not scattered and
    // must match exactly.
    EXPECT_NEAR(color.x, c.r, 0.0015f);
    EXPECT_NEAR(color.y, c.g, 0.0015f);
    EXPECT_NEAR(color.z, c.b, 0.0015f);
    EXPECT_EQ(color.w, 1.0f);
  }
  // A sun looking along +Y (the horizon) on an entity; without scattering
  // the base copy's white stays.
  auto* sun = own<SunComponent>();
  place(sun);
  auto* light = static_cast<Render::kwRenderDirectionalLight*>(sun->_light);
  ASSERT_NE(light, nullptr);
  // The same green as in the level case above, now reached through the component's own update
  // path.
  EXPECT_NEAR(light->_color.y, 0.084f, 0.0015f);
  EXPECT_EQ(light->_direction.y, 1.0f);
  EXPECT_TRUE(light->getCastsShadows());
  // A plain field, so it needs an update to show, unlike setCastsShadows below, which passes the
  // value on directly.
  sun->_enableColorScattering = false;
  sun->onSystemUpdate(0.0f);
  EXPECT_EQ(light->_color.y, 1.0f);
  sun->setCastsShadows(false);
  EXPECT_FALSE(light->getCastsShadows()) << "at once while valid";
}

TEST_F(LightTest, NamedLightsArePublishedWhileInitialisedAndEnabled) {
  auto* sun = own<SunComponent>();
  EXPECT_STREQ(sun->_name.c_str(), "sun");
  EXPECT_STREQ(sun->_namespace.c_str(), "lights");
  place(sun);
  Render::kwRenderLight* light = sun->_light;
  // The handle is namespace, dot, name, and it leads to the render light, not to the component.
  EXPECT_EQ(ObjectHandleManager::getObjectByHandle("lights.sun"), light);
  EXPECT_STREQ(light->_name.c_str(), "sun");
  ASSERT_EQ(NamedDirectionalLightComponent::getPublishedCount(), 1);
  EXPECT_STREQ(NamedDirectionalLightComponent::getPublishedName(0), "lights.sun");
  sun->onDisabled();
  EXPECT_EQ(ObjectHandleManager::getObjectByHandle("lights.sun"), nullptr);
  EXPECT_EQ(NamedDirectionalLightComponent::getPublishedCount(), 0);
  sun->onEnabled();
  // Renaming while published withdraws the old handle and publishes the same light under the new
  // one.
  sun->setName("moon");
  EXPECT_EQ(ObjectHandleManager::getObjectByHandle("lights.sun"), nullptr);
  EXPECT_EQ(ObjectHandleManager::getObjectByHandle("lights.moon"), light);
  sun->setNamespace("");
  EXPECT_EQ(ObjectHandleManager::getObjectByHandle("lights.moon"), nullptr) << "an empty part publishes nothing";
  EXPECT_EQ(NamedDirectionalLightComponent::getPublishedCount(), 0);
  sun->onDeinitialize();
}

TEST_F(LightTest, ASinusoidalFlickerSwingsAroundTheOwnersIntensity) {
  auto* point = own<PointLightComponent>();
  auto* flicker = own<FlickerLightComponent>();
  place(point, flicker);
  Render::kwRenderLight* light = point->_light;
  flicker->animateLight(point, light, 0.0f);
  // The values fit 1 + 0.5 * cos(2 * pi * t) with an intensity of 1: t = 0 gives 1.5, 0.25 gives 1
  // and 0.5 gives 0.5. The middle check has a tolerance because the cosine of a rounded quarter
  // turn is not exactly 0.
  EXPECT_FLOAT_EQ(light->_intensity, 1.5f);
  flicker->animateLight(point, light, 0.25f);
  EXPECT_NEAR(light->_intensity, 1.0f, 1e-6f);
  flicker->animateLight(point, light, 0.25f);
  EXPECT_FLOAT_EQ(light->_intensity, 0.5f);
  // The owner's update runs its animators after its own copy.
  flicker->_t = 0.0f;
  point->onUpdate(0.0f);
  // The owner's copy alone would leave 1, so 1.5 shows that the flicker ran after it.
  EXPECT_FLOAT_EQ(light->_intensity, 1.5f);
  // A period that is not positive (damaged data) holds the pulse at its
  // start instead of a non-finite intensity.
  flicker->_pulsePeriod = 0.0f;
  flicker->_pulsetype = kFlickerPulse;
  flicker->animateLight(point, light, 0.1f);
  EXPECT_FLOAT_EQ(light->_intensity, 1.5f);
}

TEST_F(LightTest, FlickerLightsShareOneGenerator) {
  auto* point = own<PointLightComponent>();
  place(point);
  // Plays 40 frames of 0.05 s with one flicker plus the given number of others and returns one
  // character a frame: 1 where the first flicker's time is back at exactly 0. Both runs start from
  // the same generator state, so only the number of flickers can make the strings differ.
  auto run = [&](int others) {
    FlickerLightComponent::_rng = Utils::kwRandomState();
    FlickerLightComponent::_rng._seed = 12345;
    FlickerLightComponent::_rng._cachedFloat = 1.5f;
    std::vector<FlickerLightComponent*> lights;
    for (int i = 0; i <= others; ++i) {
      lights.push_back(FlickerLightComponent::instantiateFromPool(nullptr));
      lights.back()->_pulsetype = kFlickerPulse;
      lights.back()->_pulsePeriod = 0.2f;
    }
    std::string restarts;
    for (int frame = 0; frame < 40; ++frame) {
      for (FlickerLightComponent* f : lights) {
        f->animateLight(point, point->_light, 0.05f);
        if (f == lights[0]) restarts += f->_t == 0.0f ? '1' : '0';
      }
    }
    // Made without own(), so they are released here by hand.
    for (FlickerLightComponent* f : lights) Core::kwObjectRelease(f);
    return restarts;
  };
  const std::string alone = run(0);
  // Makes sure that the pulse restarts at all within the 2 seconds, so the strings have something
  // to differ in.
  EXPECT_NE(alone.find('1'), std::string::npos);
  EXPECT_NE(run(1), alone) << "a second flicker moves the first one's draws";
}

}  // namespace
