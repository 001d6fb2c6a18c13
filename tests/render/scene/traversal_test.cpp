#include "render/scene/traversal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/object/registration/class_registration.h"
#include "render/scene/scene_containers.h"
#include "render/scene/scene_nodes.h"
#include "tests/gfx/gfx_fixture.h"

namespace Sg {

std::vector<std::string>& visits() {
  static std::vector<std::string> log;
  return log;
}

// A walk that logs the groups and geometry it meets and records one command
// per geometry node.
class kwTestTraversalInstance : public kwTraversalInstance {
  KW_CLASS(kwTestTraversalInstance, kwTraversalInstance, KW_NO_FIELDS)
  kwTestTraversalInstance() = default;
  void registerTraversalFunctions() override;
  static inline uint32_t commandsPerGeometry = 1;
};

class kwTestTraversal : public kwTraversal {
  KW_CLASS(kwTestTraversal, kwTraversal, KW_NO_FIELDS)
  kwTestTraversal() = default;
  Core::kwMetaObject* getInstanceMeta() const override { return kwTestTraversalInstance::getClassMetaSafe(); }
};

namespace {

constexpr uint32_t kLogCommand = 9;
constexpr uint32_t kUnknownCommand = 7;

int logGroup(kwTraversalInstance* instance, kwNode* node) {
  visits().push_back("group " + std::string(node->getName().c_str()));
  return instance->traverseChildren(static_cast<kwGroup*>(node)->_childList);
}

int logGeometry(kwTraversalInstance* instance, kwNode* node) {
  visits().push_back("geometry " + std::string(node->getName().c_str()));
  for (uint32_t i = 0; i < kwTestTraversalInstance::commandsPerGeometry; ++i) {
    if (!instance->writeCommand(kUnknownCommand) || !instance->writeCommand(kLogCommand) ||
        !instance->writePointer(node)) {
      return kTraversalAbort;
    }
  }
  return kTraversalContinue;
}

// The model node's subtree is walked later, on the cpu instance.
int deferModel(kwTraversalInstance* instance, kwNode* node) {
  if (instance == instance->_traversal->_cpuInstance) {
    visits().push_back("model " + std::string(node->getName().c_str()));
    return instance->traverseChildren(static_cast<kwGroup*>(node)->_childList);
  }
  visits().push_back("defer " + std::string(node->getName().c_str()));
  if (!instance->writeCommand(kTraversalCmdDeferredWalk) || !instance->writePointer(node)) return kTraversalAbort;
  return kTraversalContinue;
}

void logCommand(kwTraversalInstance* /*instance*/, Core::kwStream* stream) {
  void* node = nullptr;
  ASSERT_TRUE(kwTraversalInstance::readPointer(stream, &node));
  visits().push_back("replay " + std::string(static_cast<kwNode*>(node)->getName().c_str()));
}

}  // namespace

void kwTestTraversalInstance::registerTraversalFunctions() {
  kwTraversalInstance::registerTraversalFunctions();
  registerFunction(kwGeometry::getClassMetaSafe(), &logGeometry, kwTestTraversal::getClassMetaSafe());
}

KW_REGISTER_CLASS(kwTestTraversalInstance, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwTestTraversal, KW_NO_FIELDS)

namespace {

class Traversal : public Gfx::GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    visits().clear();
    kwTestTraversalInstance::commandsPerGeometry = 1;
    // Every node class the tests use is registered before any instance.
    for (Core::kwMetaObject* meta :
         {kwNode::getClassMetaSafe(), kwGroup::getClassMetaSafe(), kwAttrSet::getClassMetaSafe(),
          kwGeometry::getClassMetaSafe(), kwModelNode::getClassMetaSafe(), kwOverrideAttrSet::getClassMetaSafe()}) {
      ASSERT_NE(meta, nullptr);
    }
    kwTraversal::registerNodeHandler(kwGroup::getClassMetaSafe(), &logGroup, kwTestTraversal::getClassMetaSafe());
    kwTraversal::setCommandFunction(static_cast<int>(kLogCommand), &logCommand);
  }
  template <class T>
  static T* make(const char* name) {
    T* node = static_cast<T*>(T::getClassMetaSafe()->createInstance(nullptr));
    node->setName(name);
    return node;
  }
  template <class T>
  static T* child(kwGroup* group, const char* name) {
    T* node = make<T>(name);
    group->appendChild(node);
    node->release();
    return node;
  }
  static kwTestTraversal* newTraversal() {
    return static_cast<kwTestTraversal*>(kwTestTraversal::getClassMetaSafe()->createInstance(nullptr));
  }
  // root { set { geometry a }, model { geometry b }, leaf, geometry c }
  static kwGroup* buildScene() {
    kwGroup* root = make<kwGroup>("root");
    kwAttrSet* set = child<kwAttrSet>(root, "set");
    child<kwGeometry>(set, "a");
    kwModelNode* model = child<kwModelNode>(root, "model");
    child<kwGeometry>(model, "b");
    child<kwNode>(root, "leaf");
    child<kwGeometry>(root, "c");
    return root;
  }
};

TEST_F(Traversal, HandlersComeFromParentClassesAndDerivedEntriesWin) {
  kwGroup* root = buildScene();
  kwTestTraversal* traversal = newTraversal();
  traversal->traverse(root);
  ASSERT_EQ(traversal->_instances.size(), 1u);
  kwTraversalInstance* instance = traversal->_instances[0];
  // The base's kwGroup registration is refused: the derived class's entry
  // holds the slot.
  ASSERT_EQ(instance->_nodeHandleVector.size(), 3u);
  EXPECT_EQ(instance->_nodeHandleVector[0], kwNode::getClassMetaSafe()->_id);
  EXPECT_EQ(instance->_nodeHandleVector[1], -1);
  EXPECT_EQ(instance->_nodeHandleVector[2], kwGeometry::getClassMetaSafe()->_id);
  EXPECT_GT(kwTestTraversal::getClassMetaSafe()->_id, kwTraversal::getClassMetaSafe()->_id);
  const std::vector<std::string> expected = {"group root",  "group set",  "geometry a",
                                             "group model", "geometry b", "geometry c"};
  EXPECT_EQ(visits(), expected) << "attribute sets and model nodes take the group handler; a leaf does nothing";

  // The plain base walks every group without logging and ignores geometry.
  visits().clear();
  auto* base = static_cast<kwTraversal*>(kwTraversal::getClassMetaSafe()->createInstance(nullptr));
  base->traverse(root);
  EXPECT_TRUE(visits().empty());
  base->release();
  traversal->release();
  root->release();
}

TEST_F(Traversal, RecordedCommandsReplayInOrderAndUnknownNumbersAreIgnored) {
  kwTraversal::registerNodeHandler(kwModelNode::getClassMetaSafe(), &deferModel, kwTestTraversal::getClassMetaSafe());
  kwGroup* root = buildScene();
  kwTestTraversal* traversal = newTraversal();
  traversal->traverse(root);
  const std::vector<std::string> walked = {"group root", "group set", "geometry a", "defer model", "geometry c"};
  EXPECT_EQ(visits(), walked);
  visits().clear();
  traversal->finishTraversal();
  // The deferred model walk runs on the cpu instance, whose own record
  // replays after the walking instance's.
  const std::vector<std::string> replayed = {"replay a", "model model", "geometry b", "replay c", "replay b"};
  EXPECT_EQ(visits(), replayed);
  EXPECT_EQ(traversal->_instances.size(), 2u) << "the cpu instance joined the walk";
  traversal->release();
  root->release();
}

TEST_F(Traversal, InstancesAreRecycledAfterOneOrTwoWalks) {
  kwGroup* root = buildScene();
  for (bool doubleBuffered : {true, false}) {
    SCOPED_TRACE(doubleBuffered ? "double buffered" : "single");
    kwTestTraversal* traversal = newTraversal();
    traversal->_doubleBuffered = doubleBuffered;
    std::vector<kwTraversalInstance*> used;
    for (int walk = 0; walk < 3; ++walk) {
      traversal->recycleInstances();
      traversal->traverse(root);
      traversal->finishTraversal();
      ASSERT_EQ(traversal->_instances.size(), 1u);
      used.push_back(traversal->_instances[0]);
    }
    if (doubleBuffered) {
      EXPECT_NE(used[1], used[0]) << "the last walk's instance stays alive through the next";
      EXPECT_EQ(used[2], used[0]);
      ASSERT_EQ(traversal->_instancesBuffered.size(), 1u);
      EXPECT_EQ(traversal->_instancesBuffered[0], used[1]);
    } else {
      EXPECT_EQ(used[1], used[0]);
      EXPECT_EQ(used[2], used[0]);
    }
    EXPECT_EQ(used[0]->_nodeHandleVector.size(), 3u) << "a pooled instance keeps its table";
    ASSERT_NE(traversal->_instancePool, nullptr);
    EXPECT_TRUE(traversal->_instancePool->contains(used[0]));
    EXPECT_EQ(used[0]->getMeta(), kwTestTraversalInstance::getClassMetaSafe()) << "built as the instance class";
    EXPECT_EQ(traversal->_instancePool->getAllocatedCount(), doubleBuffered ? 2u : 1u);
    EXPECT_EQ(kwTraversal::getLiveInstanceCount(), doubleBuffered ? 2 : 1);
    traversal->release();
  }
  EXPECT_EQ(kwTraversal::getLiveInstanceCount(), 0);
  root->release();
}

TEST_F(Traversal, AnExhaustedHeapAbortsOneWalkAndLeavesTheOthers) {
  {
    Core::kwReportCapture capture;
    EXPECT_EQ(kwTraversal::initializeHeap(100, 2), 1);
    EXPECT_EQ(kwTraversal::initializeHeap(4096, 0), 1);
    EXPECT_EQ(capture.count(Core::kError), 2);
  }
  ASSERT_EQ(kwTraversal::initializeHeap(1024, 2), 0);
  kwGroup* root = buildScene();
  kwTestTraversal* first = newTraversal();
  first->traverse(root);  // a few commands: one block
  ASSERT_FALSE(first->_instances[0]->isOutOfMemory());

  kwTestTraversalInstance::commandsPerGeometry = 200;
  kwTestTraversal* second = newTraversal();
  visits().clear();
  second->traverse(root);
  ASSERT_EQ(second->_instances.size(), 1u);
  EXPECT_TRUE(second->_instances[0]->isOutOfMemory());
  EXPECT_EQ(std::count(visits().begin(), visits().end(), "geometry c"), 0) << "the walk unwound at the first failure";
  second->finishTraversal();
  EXPECT_TRUE(second->_outOfMemory);

  visits().clear();
  first->finishTraversal();
  const std::vector<std::string> kept = {"replay a", "replay b", "replay c"};
  EXPECT_EQ(visits(), kept) << "the earlier walk keeps its output";
  first->release();
  second->release();
  root->release();
}

}  // namespace
}  // namespace Sg
