/*
 * Places ModelComponent objects on entities and checks what they leave behind: resolved file name,
 * renderer membership, shadow flag, tint, bounds, scene sharing, node transforms and script
 * bindings. The fixture installs a render layer that logs additions and removals as text, so a
 * test can compare the exact sequence of calls. A component is made, its fields are set, and then
 * it is placed; flushing the entity gives it the Render::kwModel that later steps reach through
 * _model. Where no model file is loaded, some tests hang a hand-built scene on that model and
 * detach it before the end.
 */
#include <string>
#include <vector>

#include "components/model/model_component.h"
#include "components/model/model_shader_parameter_attr.h"
#include "core/io/core_storage_services.h"
#include "framework/systems/render_layer.h"
#include "render/scene/scene_nodes.h"
#include "tests/framework/entity/entity_fixture.h"

// The model component on fake entities, its renderer membership seen
// through a recording render layer.

namespace {

// The text tells a null model from a real one, so a match with "add" also proves that a model was
// passed.
class RecordingLayer : public RenderLayer {
 public:
  std::vector<std::string> calls;
  void addModel(Render::kwModel* model) override { calls.push_back(model != nullptr ? "add" : "add null"); }
  void removeModel(Render::kwModel* model) override { calls.push_back(model != nullptr ? "remove" : "remove null"); }
};

// The layer is a member of the fixture while setRenderLayer takes a plain pointer to it, so
// TearDown resets that pointer before the member is destroyed.
class ModelComponentTest : public EntityLifeTest {
 protected:
  void SetUp() override {
    // The object files of the loaded-scene case need the storage services.
    Core::kwInstallCoreStorageServices();
    EntityLifeTest::SetUp();
    setRenderLayer(&layer);
  }
  void TearDown() override {
    setRenderLayer(nullptr);
    EntityLifeTest::TearDown();
  }
  // held keeps the component alive, which is why the reference from creation is given up here. The
  // returned pointer is borrowed.
  ModelComponent* own() {
    auto* c = ModelComponent::instantiateFromPool(nullptr);
    held.emplace_back(c);
    Core::kwObjectRelease(c);
    return c;
  }
  // The flush makes the component build its model from the fields as they are then. File name and
  // shadow option therefore have to be set before this call, and the static flag before the flush.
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
  // Both .KWB and .kwx are replaced, and a name without an extension gets .kwz appended; the
  // capital C shows that the rest of the path keeps its case.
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
  // Placing took no scene and so added nothing; enabling adds the model even though its scene is
  // still null.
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
  // Assigning the field is not enough: applying the settings takes the model out and puts it in
  // again, in that order.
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
  // The six rows cover both static flags for the three options. kOn and kOff decide by themselves;
  // kAuto casts for a moving entity and not for a static one, so {kAuto, true} expects false.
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
  // Without a model the colour is dropped, not stored for later: the getter answers the default
  // 1.0 and not 0.1.
  model->setColor(Math::kwVec4f(0.1f, 0.2f, 0.3f, 0.4f));
  EXPECT_EQ(model->getColor().x, 1.0f) << "no model yet";
  place(model);
  model->setColor(255, 128, 0, 255);
  const Math::kwVec4f c = model->getColor();
  EXPECT_FLOAT_EQ(c.x, 1.0f);
  // 128 / 255 = 0.50196; a division by 256 would give 0.5 and fail here.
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
  // An unchanged priority is the sign that the component had no bounds to give.
  EXPECT_EQ(priority, Component::kDefaultPriority);

  // A scene with a bound under the model's own group.
  auto* scene = static_cast<Sg::kwGroup*>(Sg::kwGroup::getClassMetaSafe()->createInstance(nullptr));
  auto* bound = Math::kwAABox::instantiateFromPool(nullptr);
  bound->_min = Math::kwVec3f(-1, -2, -3);
  bound->_max = Math::kwVec3f(1, 2, 3);
  // The plain assignment passes the creation reference of bound on to the scene, so the test does
  // not release bound itself.
  scene->_bound = bound;
  // The bound sits on the child and not on top, since the component looks below the model's own
  // group for the shared scene's bound.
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
  // The priority still holds kModelComponentPriority from the call before, so this one leaves min
  // at 7 where the scene's bound would give -1.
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
  // A live update comes as a pre and post pair. Another file's name must leave the membership
  // alone in both, or a model would drop out of the renderer when an unrelated file changes.
  model->onPreAssetUpdate("models:/barrel.kwz");
  model->onPostAssetUpdate("models:/barrel.kwz");
  EXPECT_TRUE(model->_addedToRenderer);
  EXPECT_TRUE(layer.calls.empty());
  // MODELS:\Crate.kwz and models:/crate.kwz have to count as the same file. The pre step alone is
  // run here, so the model stays out of the renderer.
  model->onPreAssetUpdate("MODELS:\\Crate.kwz");
  EXPECT_FALSE(model->_addedToRenderer) << "its own file, in any case and separator";
  EXPECT_EQ(layer.calls, (std::vector<std::string>{"remove"}));
}

}  // namespace

#include "core/io/file_context.h"
#include "core/io/objects/object_directory.h"
#include "core/io/objects/object_saver.h"
#include "framework/systems/data_loading.h"

// Records the model changes its entity hears.
class ModelChangeListener : public Component {
  KW_CLASS(ModelChangeListener, Component, KW_NO_FIELDS)
 public:
  explicit ModelChangeListener(Core::kwMemoryPool* pool = nullptr) : Component(pool) {}
  // Static so that the free function below can reach it without the listener. It outlives a single
  // test, so a test clears it before looking.
  static inline std::vector<ModelComponent*> heard;
};

namespace {

// The cast is unchecked and relies on the function being registered under the one message name
// below.
void changedFunction(Core::kwObject*, Core::kwObject* message) {
  ModelChangeListener::heard.push_back(static_cast<ModelChangedMessage*>(message)->_model);
}

// Record i belongs to name i, and the null entry ends the names. The function's address goes in
// the first of four slots; the other three are zero from the initializer.
void addChangeFunctions(Core::kwMetaObject* meta) {
  static const uintptr_t records[][4] = {{reinterpret_cast<uintptr_t>(&changedFunction)}};
  static const char* const names[] = {"onModelChangedMessage", nullptr};
  meta->addMetaFunctions(records, names);
}

}  // namespace

KW_REGISTER_CLASS(ModelChangeListener, KW_NO_FIELDS, Core::kwClassStep{&addChangeFunctions})

namespace {

// The graph is a lone geometry rather than a group, so a group found above it later has to be the
// one the component made.
char kCrateText[] =
    "<kwx>\n"
    "<object refname=\"info\" type=\"kwSceneInfo\" root=\"true\"><var name=\"_sceneGraph\" ref=\"this.mesh\"/></object>\n"
    "<object refname=\"mesh\" type=\"kwGeometry\"/>\n"
    "</kwx>\n";

TEST_F(ModelComponentTest, ALoadedSceneIsSharedBelowAGroupOfTheModelsOwn) {
  Sg::kwSceneInfo::getClassMetaSafe();
  Sg::kwGeometry::getClassMetaSafe();
  // The model file: made from text, saved as KWZ, loaded as the level would.
  ASSERT_EQ(Core::kwFileContext::getInstance()->addMemoryFile("ram:/crate.kwx", kCrateText, sizeof(kCrateText) - 1, true), 0);
  Core::kwObjectDirectory* source = Core::kwObjectDirectory::instantiateFromPool(nullptr);
  ASSERT_EQ(source->load("ram:/crate.kwx", Core::kBlocking, nullptr), 0);
  Core::kwObjectSaver* saver = Core::kwObjectSaver::findSaverByExtension("kwz");
  ASSERT_NE(saver, nullptr);
  ASSERT_EQ(saver->write(source, "ram:/crate.kwz", nullptr), 0);
  Core::kwObjectRelease(source);
  Core::kwObjectDirectory* directory = loadObjectDirectory("ram:/crate.kwz", nullptr, true);
  ASSERT_NE(directory, nullptr);
  auto* info = static_cast<Sg::kwSceneInfo*>(directory->getObjectByType(Sg::kwSceneInfo::getClassMetaSafe(), 0));
  ASSERT_NE(info, nullptr);
  ASSERT_NE(info->_sceneGraph, nullptr);

  ModelChangeListener::heard.clear();
  ModelComponent* model = own();
  // The .kwb name is resolved to ram:/crate.kwz, the name under which the directory was just
  // loaded, so the component finds it.
  model->_modelFilename = Core::kwStringRef("ram:/crate.kwb");
  auto* listener = ModelChangeListener::instantiateFromPool(nullptr);
  held.emplace_back(listener);
  Core::kwObjectRelease(listener);
  Entity* e = fresh();
  e->addComponent(listener);
  e->addComponent(model);
  sub.add(e);
  sub.flush();
  // The model's own group holds the shared scene, which stays untouched.
  Sg::kwNode* root = model->_model->_scene;
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->getMeta(), Sg::kwGroup::getClassMetaSafe());
  ASSERT_EQ(static_cast<Sg::kwGroup*>(root)->getChildCount(), 1);
  EXPECT_EQ(static_cast<Sg::kwGroup*>(root)->getChild(0), info->_sceneGraph);
  EXPECT_TRUE(model->_addedToRenderer);
  // Taking the scene again tells the entity (its other components are
  // enabled by now); the old group goes, a new one comes.
  ModelChangeListener::heard.clear();
  model->setModel("ram:/crate.kwz", true);
  EXPECT_EQ(ModelChangeListener::heard, (std::vector<ModelComponent*>{model}));
  EXPECT_NE(model->_model->_scene, nullptr);
  root = model->_model->_scene;
  // One static-entity shader attribute on the model node, however often the
  // scene is taken.
  auto* node = static_cast<Sg::kwModelNode*>(model->_model->_transform);
  ASSERT_NE(node, nullptr);
  int attributes = 0;
  // Other attributes may sit on the node too, so the count goes by exact class. Expecting 1 after
  // two takes shows that taking the scene again adds no second one.
  for (int i = 0; i < node->_attributes->getCount(); ++i) {
    auto* a = node->_attributes->getAt(i);
    if (a->getMeta() != ModelComponentShaderParameterAttr::getClassMetaSafe()) continue;
    ++attributes;
    EXPECT_TRUE(a->_readOnlyCopy);
    EXPECT_FALSE(static_cast<ModelComponentShaderParameterAttr*>(a)->_staticEntity);
  }
  EXPECT_STREQ(ModelComponentShaderParameterAttr::__staticEntityName.c_str(), "_staticEntity");
  EXPECT_EQ(attributes, 1);
  // A second component on another entity shares the same scene below its own group.
  ModelComponent* other = own();
  other->_modelFilename = Core::kwStringRef("ram:/crate.kwz");
  place(other);
  ASSERT_NE(other->_model->_scene, nullptr);
  EXPECT_NE(other->_model->_scene, root);
  EXPECT_EQ(static_cast<Sg::kwGroup*>(other->_model->_scene)->getChild(0), info->_sceneGraph);
  // Both components give up the shared scene before its directory is unloaded.
  model->onDeinitialize();
  other->onDeinitialize();
  unloadObjectDirectory("ram:/crate.kwz");
}

}  // namespace

namespace {

TEST_F(ModelComponentTest, NodeAndBoneTransformsComposeTheSpaceAsked) {
  ModelComponent* model = own();
  Math::kwMatrix44f m;
  EXPECT_FALSE(model->tryGetNodeTransform(m, "lid", TES_WORLD)) << "before any model";
  Entity* e = fresh();
  auto* transform = TransformComponent::instantiateFromPool(nullptr);
  held.emplace_back(transform);
  Core::kwObjectRelease(transform);
  transform->_position = Math::kwVec3f(1, 2, 3);
  e->addComponent(transform);
  e->addComponent(model);
  sub.add(e);
  sub.flush();
  // A scene with a node named "Lid".
  auto* top = static_cast<Sg::kwGroup*>(Sg::kwGroup::getClassMetaSafe()->createInstance(nullptr));
  auto* lid = static_cast<Sg::kwGroup*>(Sg::kwGroup::getClassMetaSafe()->createInstance(nullptr));
  lid->setName("Lid");
  top->appendChild(lid);
  model->_model->setNode(top);
  struct Case {
    const char* name;
    TransformEvaluationSpace space;
    bool found;
    float x;  // the translation's x
  };
  // m is reused from row to row, so the x values also show that a miss writes the matrix: an
  // unknown name gives the entity's own x of 1 in world space and 0 in local space, while the
  // return value reports the miss.
  for (const Case& c : {Case{"lid", TES_WORLD, true, 1.0f}, Case{"LID", TES_LOCAL, true, 0.0f},
                        Case{"nothing", TES_WORLD, false, 1.0f}, Case{"nothing", TES_LOCAL, false, 0.0f},
                        Case{"lid", TES_PARENT, true, 1.0f}}) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.space));
    EXPECT_EQ(model->tryGetNodeTransform(m, c.name, c.space), c.found);
    EXPECT_EQ(m.m[3][0], c.x);
  }
  EXPECT_FALSE(model->tryGetBoneTransform(m, "spine", TES_WORLD)) << "no actor";
  EXPECT_EQ(m.m[3][2], 3.0f);
  model->_model->setNode(nullptr);
  Core::kwObjectRelease(lid);
  Core::kwObjectRelease(top);
}

}  // namespace

#include "components/model/model_component_bindings.h"
#include "script/values/script_values.h"
#include "script/vm/script_meta_object.h"
#include "tests/framework/bindings/native_call.h"

namespace {

TEST_F(ModelComponentTest, TheBindingsReachTheComponent) {
  Core::kwMetaObject* meta = ModelComponentBindings::getClassMetaSafe();
  const std::vector<std::string> names = nativeNames(meta);
  EXPECT_EQ(names.size(), 35u);
  EXPECT_EQ(names.front(), "onInitializeWrapped_Internal");
  EXPECT_EQ(names.back(), "set_CastShadows_Internal");
  EXPECT_EQ(DotNet::getScriptMeta(ModelComponent::getClassMetaSafe()), meta);
  ModelComponent* model = own();
  place(model);
  model->onEnabled();
  layer.calls.clear();
  callNative(meta, "set_ModelClass_Internal", {objectSlot(model), textSlot("hud")});
  EXPECT_STREQ(model->_modelClass.c_str(), "hud");
  EXPECT_EQ(layer.calls, (std::vector<std::string>{"remove", "add"}));
  auto* color = Color::instantiateFromPool(nullptr);
  color->_storage = Math::kwVec4uc(255, 128, 0, 255);
  callNative(meta, "setColorWrapped1_Internal", {objectSlot(model), objectSlot(color)});
  EXPECT_NEAR(model->getColor().y, 0.50196f, 1e-5f);
  Core::kwObjectRelease(color);
  EXPECT_EQ(callNative(meta, "get_CastShadows_Internal", {objectSlot(model)}).result.getInt(), kAuto);
  // With an integer in place of the component the getter answers false.
  EXPECT_FALSE(callNative(meta, "get_DirtyMaterialSlots_Internal", {intSlot(1)}).result.getInt());
}

}  // namespace
