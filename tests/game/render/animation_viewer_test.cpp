/*
 * Runs AnimationViewerComponent on real files in a temporary folder and checks what it lists,
 * selects and switches. A test first adds its files, then calls viewer(), which builds the
 * entities and runs one game update so that the component applies its first model and set. After
 * that the test changes the ids itself and calls the update methods directly, reading the outcome
 * from the component and from the fixture's modelComponent, animation and ground pointers.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "components/animation/animation_component.h"
#include "components/model/model_component.h"
#include "core/object/handles/object_handle_manager.h"
#include "framework/level/level.h"
#include "core/io/darwin/platform_paths.h"
#include "core/io/folder.h"
#include "core/object/containers/string_ref_list.h"
#include "core/object/containers/string_ref_list.h"
#include "game/module/wyl3_module.h"
#include "game/tools/animation_viewer_component.h"
#include "tests/framework/level/game_tree_fixture.h"

// The animation viewer: listing the models and sets, wrapping the choices,
// the partial category's labels, the ground switch and the missing
// components.

namespace {

class AnimationViewerTest : public GameTreeTest {
 protected:
  // The data mounts over "mem:/data/" (a folder of the test's own): the
  // viewer lists folders, which memory files cannot.
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/kw_viewer_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    documents = pattern;
    ASSERT_EQ(Core::kwSetDocumentsFolder(documents.c_str()), 0);
    GameTreeTest::SetUp();
    for (const char* mount : {"models", "animations"}) {
      // The name may already be mounted by the base fixture, so it is taken away before being
      // bound to the folder of this test.
      files->removeStorageDevice(mount);
      ASSERT_EQ(files->addVirtualDevice(("mem:/data/" + std::string(mount) + "/").c_str(), mount), 0);
    }
    resetGameModuleStatics();
    registerGameModule();
    level = game->createLevel("viewer");
    ASSERT_NE(level, nullptr);
  }
  void TearDown() override {
    // The level can be null here, because googletest calls TearDown even after a failed ASSERT in
    // SetUp. It is unloaded through game, so this comes before the base fixture's own TearDown.
    if (level != nullptr) game->unloadLevel(level);
    GameTreeTest::TearDown();
    std::error_code error;
    std::filesystem::remove_all(documents, error);
  }
  std::string documents;
  // A file under "mem:/", its folders made on the host.
  void addFile(const std::string& path) {
    // Dropping the first five characters removes "mem:/", so "mem:/data/models/a.kwz" lands at
    // data/models/a.kwz below the documents folder. Every path passed in must start with that
    // prefix.
    const std::string host = documents + "/" + path.substr(5);
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
    addObjectFile(path, "<object refname=\"x\" type=\"TestSmokeTest\" root=\"true\"/>\n");
  }
  Core::kwHandle handleOf(Entity* entity) {
    Core::kwHandle handle;
    Core::kwObjectHandleManager::getInstance()->addRuntime(handle, entity);
    return handle;
  }
  // A viewer on its own entity with a model entity and an animation
  // entity, components initialised.
  AnimationViewerComponent* viewer(bool withComponents = true) {
    SubLevel* sub = level->getDefaultSubLevel();
    Entity* model = live(sub, "model");
    Entity* animated = live(sub, "animated");
    ground = live(sub, "ground");
    if (withComponents) {
      auto* m = ModelComponent::instantiateFromPool(nullptr);
      model->addComponent(m);
      // The entity keeps the component alive from here on, so the reference from
      // instantiateFromPool is given back. The viewer component below is used after its release
      // for the same reason.
      Core::kwObjectRelease(m);
      auto* a = AnimationComponent::instantiateFromPool(nullptr);
      animated->addComponent(a);
      Core::kwObjectRelease(a);
    }
    Entity* e = live(sub, "viewer");
    auto* c = AnimationViewerComponent::instantiateFromPool(nullptr);
    e->addComponent(c);
    Core::kwObjectRelease(c);
    // The handles are set before the update, since that update already applies a model and a set
    // to the entities they name.
    c->_modelEntity = handleOf(model);
    c->_animationEntity = handleOf(animated);
    c->_groundEntity = handleOf(ground);
    game->update(0.1f, LES_Run);
    animation = static_cast<AnimationComponent*>(animated->getComponent(AnimationComponent::getClassMetaSafe()));
    modelComponent = static_cast<ModelComponent*>(model->getComponent(ModelComponent::getClassMetaSafe()));
    return c;
  }
  Level* level = nullptr;
  Entity* ground = nullptr;
  AnimationComponent* animation = nullptr;
  ModelComponent* modelComponent = nullptr;
};

TEST_F(AnimationViewerTest, ListsModelsAndSetsAndWrapsTheModelChoice) {
  addFile("mem:/data/models/Characters/alice.kwz");
  addFile("mem:/data/models/Characters/bob.kwz");
  addFile("mem:/data/animations/Characters/walk/step.kwz");
  addFile("mem:/data/animations/Partial/Characters/walk/wave.kwz");
  AnimationViewerComponent* c = viewer();
  ASSERT_EQ(c->_modelPathList->getCount(), 2);
  // The folder walk exists in both the main and the Partial tree but counts as one set.
  ASSERT_EQ(c->_animationSetNameList->getCount(), 1);
  EXPECT_STREQ((*c->_animationSetNameList)[0].c_str(), "walk");
  // rfind with position 0 tests for a prefix. Which of the two files comes first is left open, as
  // folder listings have no fixed order.
  EXPECT_EQ(std::string((*c->_modelPathList)[0].c_str()).rfind("models:/Characters/", 0), 0u);
  EXPECT_TRUE(c->_initialized) << "the first update applies model and set";

  // With two models, -1 wraps to the last index, 1, and 2 wraps to 0.
  c->_modelId = -1;
  EXPECT_TRUE(c->updateModel());
  EXPECT_EQ(c->_modelId, 1);
  EXPECT_STREQ(modelComponent->_modelFilename.c_str(), (*c->_modelPathList)[1].c_str());
  c->_modelId = 2;
  EXPECT_TRUE(c->updateModel());
  EXPECT_EQ(c->_modelId, 0);

  // The set's animations: the main category by file name, the partial one
  // labelled; a file holding no animation still gets its entry.
  AnimationInfoList* list = animation->getAnimationInfoList();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->getCount(), 2);
  EXPECT_STREQ(list->getAt(0)->_animationName.c_str(), "step.kwz");
  EXPECT_STREQ(list->getAt(1)->_animationName.c_str(), "Partial: wave.kwz");
  EXPECT_STREQ(list->getAt(1)->_animationFileName.c_str(), "animations:/Partial/Characters/walk/wave.kwz");
  c->_animationId = -1;
  EXPECT_TRUE(c->updateAnimation());
  EXPECT_EQ(c->_animationId, 1);

  // The ground switch flips the entity's enabled bit.
  EXPECT_TRUE(c->toggleGroundVisibility());
  EXPECT_FALSE(ground->getFlag(kEntityEnabled));
  EXPECT_TRUE(c->toggleGroundVisibility());
  EXPECT_TRUE(ground->getFlag(kEntityEnabled));
  c->onUpdate(0.1f);  // the texts and menus of a frame (no GUI here)
}

TEST_F(AnimationViewerTest, NothingToChooseAndMissingComponents) {
  // No files were added, so there are no models and no sets. Choosing a model still succeeds with
  // id 0, while choosing a set or an animation reports false.
  AnimationViewerComponent* c = viewer();
  EXPECT_EQ(c->_modelPathList->getCount(), 0);
  modelComponent->_modelFilename = Core::kwStringRef("models:/kept.kwz");
  EXPECT_TRUE(c->updateModel()) << "no model files: nothing loaded, still true";
  EXPECT_EQ(c->_modelId, 0);
  EXPECT_FALSE(c->updateAnimationSet());
  EXPECT_FALSE(c->updateAnimation());

  Level* other = game->createLevel("bare");
  ASSERT_NE(other, nullptr);
  // The new level exists before the old one goes, and level is then pointed at it so that viewer()
  // builds there and TearDown unloads it. The earlier viewer and component pointers must not be
  // used past this call.
  game->unloadLevel(level);
  level = other;
  AnimationViewerComponent* bare = viewer(false);
  // An id of 3 is out of range for an empty list, so it would not survive if wrapping came before
  // the check for the model component.
  bare->_modelId = 3;
  EXPECT_FALSE(bare->updateModel());
  EXPECT_EQ(bare->_modelId, 3) << "ids stay";
  EXPECT_FALSE(bare->updateAnimationSet());
  EXPECT_FALSE(bare->updateAnimation());
  bare->_groundEntity = Core::kwHandle();
  EXPECT_FALSE(bare->toggleGroundVisibility());
}

}  // namespace
