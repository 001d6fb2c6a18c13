/*
 * Shows that extra nodes form a lasting chain between a model's root transform and whichever scene
 * is attached at the moment. Each test gets a fresh model from the fixture and reads the chain by
 * following first children down from the root transform. The fixture also owns the scenes it
 * creates, so a test can attach, detach and replace them without releasing anything.
 */
#include "render/model/model.h"

#include <gtest/gtest.h>

#include "render/transform/transform_nodes.h"
#include "tests/gfx/gfx_fixture.h"

namespace Render {
namespace {

class ModelChain : public Gfx::GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    model = static_cast<kwModel*>(kwModel::getClassMetaSafe()->createInstance(nullptr));
    ASSERT_NE(model->_transform, nullptr) << "the root node is made with the model";
  }
  void TearDown() override {
    model->release();
    for (Sg::kwNode* n : scenes) n->release();
    GfxTest::TearDown();
  }
  Sg::kwGroup* scene() {
    // The list keeps the creation reference until TearDown, so a scene that setNode has detached
    // can still be asked for its parent count.
    scenes.push_back(static_cast<Sg::kwGroup*>(Sg::kwGroup::getClassMetaSafe()->createInstance(nullptr)));
    return static_cast<Sg::kwGroup*>(scenes.back());
  }
  // Casts without a type check, so n must be a group; an empty group gives null.
  static Sg::kwNode* below(Sg::kwNode* n) {
    auto* g = static_cast<Sg::kwGroup*>(n);
    return g->getChildCount() > 0 ? g->getChild(0) : nullptr;
  }
  kwModel* model = nullptr;
  std::vector<Sg::kwNode*> scenes;
};

TEST_F(ModelChain, ExtraNodesStayWhileScenesComeAndGo) {
  Sg::kwGroup* first = scene();
  model->setNode(first);
  EXPECT_EQ(below(model->_transform), first);
  EXPECT_EQ(model->getNode(), first);

  auto* time = model->getExtraNode<Sg::kwTimeTransform>();
  ASSERT_NE(time, nullptr);
  EXPECT_EQ(model->getExtraNode<Sg::kwTimeTransform>(), time) << "the second call makes nothing";
  EXPECT_EQ(below(model->_transform), time);
  EXPECT_EQ(below(time), first) << "the new node sits above what was there";
  // One child under the root shows that the scene moved below the time transform and did not also
  // stay where it was.
  EXPECT_EQ(model->_transform->getChildCount(), 1);

  model->setNode(nullptr);
  EXPECT_EQ(model->getNode(), nullptr);
  EXPECT_EQ(below(model->_transform), time) << "the extra node stays";
  EXPECT_EQ(time->getChildCount(), 0);
  EXPECT_EQ(first->getParentCount(), 0);

  Sg::kwGroup* second = scene();
  model->setNode(second);
  EXPECT_EQ(below(time), second) << "a later scene lands below the time transform";
  Sg::kwGroup* third = scene();
  model->setNode(third);
  EXPECT_EQ(time->getChildCount(), 1);
  EXPECT_EQ(below(time), third);
}

TEST_F(ModelChain, AnExtraNodeMadeWithoutASceneGoesBelowTheRoot) {
  auto* time = model->getExtraNode<Sg::kwTimeTransform>();
  EXPECT_EQ(below(model->_transform), time);
  EXPECT_EQ(time->getChildCount(), 0);
  Sg::kwGroup* s = scene();
  model->setNode(s);
  EXPECT_EQ(below(time), s);
  // A node class that is no group cannot hold the chain.
  EXPECT_EQ(model->getExtraNode(Sg::kwNode::getClassMetaSafe()), nullptr);
}

}  // namespace
}  // namespace Render
