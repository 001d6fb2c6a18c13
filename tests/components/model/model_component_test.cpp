#include <string>
#include <vector>

#include "components/model/model_component.h"
#include "framework/systems/render_layer.h"
#include "render/scene/scene_nodes.h"
#include "tests/framework/entity/entity_fixture.h"

// The model component on fake entities, its renderer membership seen
// through a recording render layer.

namespace {

class RecordingLayer : public RenderLayer {
 public:
  std::vector<std::string> calls;
  void addModel(Render::kwModel* model) override { calls.push_back(model != nullptr ? "add" : "add null"); }
  void removeModel(Render::kwModel* model) override { calls.push_back(model != nullptr ? "remove" : "remove null"); }
};

class ModelComponentTest : public EntityLifeTest {
 protected:
  void SetUp() override {
    EntityLifeTest::SetUp();
    setRenderLayer(&layer);
  }
  void TearDown() override {
    setRenderLayer(nullptr);
    EntityLifeTest::TearDown();
  }
  ModelComponent* own() {
    auto* c = ModelComponent::instantiateFromPool(nullptr);
    held.emplace_back(c);
    Core::kwObjectRelease(c);
    return c;
  }
  Entity* place(ModelComponent* model, bool isStatic = false) {
    Entity* e = fresh();
    e->setFlag(kEntityStatic, isStatic);
    e->addComponent(model);
    sub.add(e);
    sub.flush();
    return e;
  }
  RecordingLayer layer;
};

TEST_F(ModelComponentTest, TheInstalledFileNameKeepsThePathWithTheExtensionKwz) {
  ModelComponent* model = own();
  EXPECT_TRUE(model->getInstalledModelFilename().isEmpty());
  for (const char* name : {"models:/props/Crate.KWB", "models:/props/Crate.kwx", "models:/props/Crate"}) {
    model->_modelFilename = Core::kwStringRef(name);
    EXPECT_STREQ(model->getInstalledModelFilename().c_str(), "models:/props/Crate.kwz") << name;
  }
}

TEST_F(ModelComponentTest, AModelWhoseFileIsNotLoadedExistsJoinsTheRendererAndDrawsNothing) {
  ModelComponent* model = own();
  model->_modelFilename = Core::kwStringRef("models:/missing.kwz");
  place(model);
  ASSERT_NE(model->_model, nullptr);
  EXPECT_EQ(model->_model->_scene, nullptr);
  EXPECT_FALSE(model->_addedToRenderer) << "no scene was taken";
  model->onEnabled();
  EXPECT_TRUE(model->_addedToRenderer);
  EXPECT_EQ(layer.calls, (std::vector<std::string>{"add"}));
  // The renderer follows leaving and entering the screen.
  model->onScreenExit();
  EXPECT_FALSE(model->_addedToRenderer);
  model->onScreenEnter();
  EXPECT_TRUE(model->_addedToRenderer);
  // Changing the class puts it in again.
  layer.calls.clear();
  model->_modelClass = Core::kwStringRef("hud");
  model->applyModelSettings();
  EXPECT_STREQ(model->_model->_class.c_str(), "hud");
  EXPECT_EQ(layer.calls, (std::vector<std::string>{"remove", "add"}));
  model->onDeinitialize();
  EXPECT_FALSE(model->_addedToRenderer);
  EXPECT_NE(model->_model, nullptr) << "the model itself stays";
}

TEST_F(ModelComponentTest, ShadowsFollowTheOptionAndTheEntitysStaticFlag) {
  struct Case {
    int option;
    bool isStatic;
    bool casts;
  };
  const Case cases[] = {{kAuto, false, true}, {kAuto, true, false}, {kOff, false, false},
                        {kOn, true, true}, {kOn, false, true}, {kOff, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.option) + (c.isStatic ? " static" : ""));
    ModelComponent* model = own();
    model->_castShadows = c.option;
    place(model, c.isStatic);
    ASSERT_NE(model->_model, nullptr);
    EXPECT_EQ((model->_model->_flags & 1u) != 0, c.casts);
  }
}

TEST_F(ModelComponentTest, ColoursBeforeAModelDoNothingAndPackedColoursScaleByOneIn255) {
  ModelComponent* model = own();
  model->setColor(Math::kwVec4f(0.1f, 0.2f, 0.3f, 0.4f));
  EXPECT_EQ(model->getColor().x, 1.0f) << "no model yet";
  place(model);
  model->setColor(255, 128, 0, 255);
  const Math::kwVec4f c = model->getColor();
  EXPECT_FLOAT_EQ(c.x, 1.0f);
  EXPECT_NEAR(c.y, 0.50196f, 1e-5f);
  EXPECT_EQ(c.z, 0.0f);
  EXPECT_FLOAT_EQ(c.w, 1.0f);
}

TEST_F(ModelComponentTest, TheBoxIsACopyOfTheScenesBoundAndGivesTheBoundsOnce) {
  ModelComponent* model = own();
  place(model);
  // Without a scene: default corners, no bounds.
  Math::kwAABox* empty = model->getBoundingAABox();
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(empty->isEmpty());
  Core::kwObjectRelease(empty);
  Math::kwVec3f min(0, 0, 0), max(0, 0, 0);
  Component::ComputeBoundPriorities priority = Component::kDefaultPriority;
  model->onComputeBounds(min, max, priority);
  EXPECT_EQ(priority, Component::kDefaultPriority);

  // A scene with a bound under the model's own group.
  auto* scene = static_cast<Sg::kwGroup*>(Sg::kwGroup::getClassMetaSafe()->createInstance(nullptr));
  auto* bound = Math::kwAABox::instantiateFromPool(nullptr);
  bound->_min = Math::kwVec3f(-1, -2, -3);
  bound->_max = Math::kwVec3f(1, 2, 3);
  scene->_bound = bound;
  auto* top = static_cast<Sg::kwGroup*>(Sg::kwGroup::getClassMetaSafe()->createInstance(nullptr));
  top->appendChild(scene);
  model->_model->setNode(top);
  Math::kwAABox* box = model->getBoundingAABox();
  ASSERT_NE(box, nullptr);
  EXPECT_NE(box, bound) << "a copy, never the shared bound";
  EXPECT_EQ(box->_max.z, 3.0f);
  box->_max.z = 99.0f;
  EXPECT_EQ(bound->_max.z, 3.0f);
  Core::kwObjectRelease(box);
  model->onComputeBounds(min, max, priority);
  EXPECT_EQ(priority, Component::kModelComponentPriority);
  EXPECT_EQ(min.y, -2.0f);
  // A second model component after the first is skipped.
  min = Math::kwVec3f(7, 7, 7);
  model->onComputeBounds(min, max, priority);
  EXPECT_EQ(min.x, 7.0f);
  model->_model->setNode(nullptr);
  Core::kwObjectRelease(top);
  Core::kwObjectRelease(scene);
}

TEST_F(ModelComponentTest, ALiveUpdateOfAnotherFileChangesNothing) {
  ModelComponent* model = own();
  model->_modelFilename = Core::kwStringRef("models:/crate.kwz");
  place(model);
  model->onEnabled();
  layer.calls.clear();
  model->onPreAssetUpdate("models:/barrel.kwz");
  model->onPostAssetUpdate("models:/barrel.kwz");
  EXPECT_TRUE(model->_addedToRenderer);
  EXPECT_TRUE(layer.calls.empty());
  model->onPreAssetUpdate("MODELS:\\Crate.kwz");
  EXPECT_FALSE(model->_addedToRenderer) << "its own file, in any case and separator";
  EXPECT_EQ(layer.calls, (std::vector<std::string>{"remove"}));
}

}  // namespace
