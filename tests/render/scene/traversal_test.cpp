/*
 * Tests scene walks by comparing strings that handlers push into one process-wide log with the
 * expected order. A walk runs handlers through traverse(), which record commands into heap blocks;
 * finishTraversal() replays those commands, and recycleInstances() makes the instances available
 * for the next frame. The fixture clears the log, resets the test switches and installs the
 * handlers before each test, because these are static and shared by all traversals. Later tests
 * cover the class-wide handler tables, the command list, instance pooling, heap exhaustion and
 * growth, and the cutting of a walk into jobs whose output must replay in walk order.
 */
#include "render/scene/traversal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/object/registration/class_registration.h"
#include "core/runtime/threads/atomic_heap.h"
#include "core/runtime/threads/job_batch.h"
#include "render/scene/traversal_job_scheduler.h"
#include "render/scene/scene_containers.h"
#include "render/scene/scene_nodes.h"
#include "tests/gfx/gfx_fixture.h"

namespace Sg {

// The log is static and has no lock, so it may be written only from the thread that runs the test.
// Handlers that may run on workers must not push into it.
std::vector<std::string>& visits() {
  static std::vector<std::string> log;
  return log;
}

// A walk that logs the groups and geometry it meets and records one command
// per geometry node.
class kwTestTraversalInstance : public kwTraversalInstance {
  KW_CLASS(kwTestTraversalInstance, kwTraversalInstance, KW_NO_FIELDS)
  kwTestTraversalInstance() = default;
  // Runs the parent's registrations first, then adds the geometry handler. The order decides the
  // slot numbers in _nodeHandleVector that the tests check.
  void registerTraversalFunctions() override;
  // Static because the traversal creates its instances itself, so a test has no object to
  // configure beforehand. The value is read when a geometry node is visited, so changing it
  // between two walks gives them different amounts of output.
  static inline uint32_t commandsPerGeometry = 1;
  // Jobs in flight run on workers: their visits are not logged.
  static inline bool logGeometryVisits = true;
};

class kwTestTraversal : public kwTraversal {
  KW_CLASS(kwTestTraversal, kwTraversal, KW_NO_FIELDS)
  kwTestTraversal() = default;
  // Makes the traversal build its instances as the test class; without this override the geometry
  // handler registered by that class would not be installed.
  Core::kwMetaObject* getInstanceMeta() const override { return kwTestTraversalInstance::getClassMetaSafe(); }
};

namespace {

// Both numbers are indices into the shared command list. Slot 9 gets logCommand in SetUp, slot 7
// stays null so that replay has a number without a function to skip.
constexpr uint32_t kLogCommand = 9;
constexpr uint32_t kUnknownCommand = 7;

// The static_cast relies on the registration: this handler is set for kwGroup, so it is reached by
// groups and by classes derived from it, such as attribute sets and model nodes. Returning the
// result of traverseChildren passes an abort below on to the caller.
int logGroup(kwTraversalInstance* instance, kwNode* node) {
  visits().push_back("group " + std::string(node->getName().c_str()));
  return instance->traverseChildren(static_cast<kwGroup*>(node)->_childList);
}

// One record is the unknown command, the log command and the node pointer. The unknown command
// carries no data, so skipping it leaves the stream at the next command word. The first failed
// write aborts the walk instead of leaving later records behind a gap.
int logGeometry(kwTraversalInstance* instance, kwNode* node) {
  if (kwTestTraversalInstance::logGeometryVisits) visits().push_back("geometry " + std::string(node->getName().c_str()));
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
  // The deferred walk enters this same handler again for the model node. Without the check for the
  // cpu instance it would record another deferral instead of visiting the children.
  if (instance == instance->_traversal->_cpuInstance) {
    visits().push_back("model " + std::string(node->getName().c_str()));
    return instance->traverseChildren(static_cast<kwGroup*>(node)->_childList);
  }
  visits().push_back("defer " + std::string(node->getName().c_str()));
  // The record is command, node pointer, then state, in that order. The result of writeState is
  // not looked at here; a write that ran out of blocks is picked up by the isOutOfMemory test that
  // follows.
  if (!instance->writeCommand(kTraversalCmdDeferredWalk) || !instance->writePointer(node)) return kTraversalAbort;
  // The deferred walk continues from the walking instance's state.
  instance->writeState(&instance->_outputCmds);
  return instance->isOutOfMemory() ? kTraversalAbort : kTraversalContinue;
}

// Must consume exactly what logGeometry wrote after the command word, one pointer; reading more or
// less would make replay take the wrong bytes for the next command. The function returns void,
// which ASSERT_TRUE needs.
void logCommand(kwTraversalInstance* /*instance*/, Core::kwStream* stream) {
  void* node = nullptr;
  ASSERT_TRUE(kwTraversalInstance::readPointer(stream, &node));
  visits().push_back("replay " + std::string(static_cast<kwNode*>(node)->getName().c_str()));
}

}  // namespace

void kwTestTraversalInstance::registerTraversalFunctions() {
  kwTraversalInstance::registerTraversalFunctions();
  // The third argument is the traversal class the entry belongs to. Its id ranks the entry against
  // those of parent classes.
  registerFunction(kwGeometry::getClassMetaSafe(), &logGeometry, kwTestTraversal::getClassMetaSafe());
}

// Derived once more, registering nothing of its own.
class kwDeepTestTraversal : public kwTestTraversal {
  KW_CLASS(kwDeepTestTraversal, kwTestTraversal, KW_NO_FIELDS)
  kwDeepTestTraversal() = default;
};

// Referred to by a field before it registers: its meta starts as a plain
// placeholder.
class kwLateTraversal : public kwTestTraversal {
  KW_CLASS(kwLateTraversal, kwTestTraversal, KW_NO_FIELDS)
  kwLateTraversal() = default;
};

// Naming kwLateTraversal as the field's target is what touches that class's meta before the class
// itself registers.
#define KW_FIELDS_kwLateTraversalHolder(F) F(_walk, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Sg::kwLateTraversal>())
class kwLateTraversalHolder : public Core::kwObject {
  KW_CLASS(kwLateTraversalHolder, Core::kwObject, KW_FIELDS_kwLateTraversalHolder)
  kwLateTraversalHolder() = default;
  kwLateTraversal* _walk = nullptr;
};

KW_REGISTER_CLASS(kwTestTraversalInstance, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwTestTraversal, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwDeepTestTraversal, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwLateTraversal, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwLateTraversalHolder, KW_FIELDS_kwLateTraversalHolder)

namespace {

class Traversal : public Gfx::GfxTest {
 protected:
  void SetUp() override {
    // The base fixture is set up first since the rest of this method already uses metas and the
    // shared tables.
    GfxTest::SetUp();
    visits().clear();
    kwTestTraversalInstance::commandsPerGeometry = 1;
    kwTestTraversalInstance::logGeometryVisits = true;
    // Every node class the tests use is registered before any instance.
    for (Core::kwMetaObject* meta :
         {kwNode::getClassMetaSafe(), kwGroup::getClassMetaSafe(), kwAttrSet::getClassMetaSafe(),
          kwGeometry::getClassMetaSafe(), kwModelNode::getClassMetaSafe(), kwOverrideAttrSet::getClassMetaSafe()}) {
      // A fatal failure in SetUp makes the test framework skip the test body, so no test runs with
      // a node class missing.
      ASSERT_NE(meta, nullptr);
    }
    // Set for the test traversal and not for the plain base, which is how a test can show that a
    // walk by the base class logs nothing.
    kwTraversal::registerNodeHandler(kwGroup::getClassMetaSafe(), &logGroup, kwTestTraversal::getClassMetaSafe());
    kwTraversal::setCommandFunction(static_cast<int>(kLogCommand), &logCommand);
  }
  template <class T>
  static T* make(const char* name) {
    // The new object is returned with a reference the caller has to release.
    T* node = static_cast<T*>(T::getClassMetaSafe()->createInstance(nullptr));
    node->setName(name);
    return node;
  }
  template <class T>
  static T* child(kwGroup* group, const char* name) {
    T* node = make<T>(name);
    group->appendChild(node);
    // Gives up the creation reference, so the group alone keeps the node. The returned pointer is
    // borrowed and must not be released by the caller or used after the group is gone.
    node->release();
    return node;
  }
  static kwTestTraversal* newTraversal() {
    return static_cast<kwTestTraversal*>(kwTestTraversal::getClassMetaSafe()->createInstance(nullptr));
  }
  // root { set { geometry a }, model { geometry b }, leaf, geometry c }
  static kwGroup* buildScene() {
    // The caller owns the root and releases it; the nodes below go with it.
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

// Returns a pointer into the list itself, or null if the node class has no entry. Look the entry
// up again after registering a handler, since that can rebuild the list.
const kwTraversalNodeProperties* findEntry(const Core::kwVector<kwTraversalNodeProperties>& list, int nodeId) {
  for (const kwTraversalNodeProperties& e : list) {
    if (e._nodeId == nodeId) return &e;
  }
  return nullptr;
}

TEST_F(Traversal, TraversalClassesInheritTheTraversalMetaAndItsNodeProperties) {
  // Registered without naming a meta class, the derived classes still get
  // the traversal meta; only the base is a root.
  kwTraversalMetaObject* base = kwTraversal::getTraversalMeta(kwTraversal::getClassMetaSafe());
  kwTraversalMetaObject* test = kwTraversal::getTraversalMeta(kwTestTraversal::getClassMetaSafe());
  kwTraversalMetaObject* deep = kwTraversal::getTraversalMeta(kwDeepTestTraversal::getClassMetaSafe());
  ASSERT_NE(base, nullptr);
  ASSERT_NE(test, nullptr);
  ASSERT_NE(deep, nullptr);
  EXPECT_EQ(kwTraversal::getTraversalMeta(kwGroup::getClassMetaSafe()), nullptr);
  EXPECT_TRUE(base->_root);
  EXPECT_FALSE(test->_root);
  EXPECT_FALSE(deep->_root);
  // Ids rise from parent to derived class. They double as priorities, so this order is what lets a
  // derived class's handler beat the inherited one.
  EXPECT_LT(base->_id, test->_id);
  EXPECT_LT(test->_id, deep->_id);

  const int group = kwGroup::getClassMetaSafe()->_id;
  const int node = kwNode::getClassMetaSafe()->_id;
  // The base holds one entry per node class; the test class only its group
  // handler; the deep class nothing of its own.
  EXPECT_GE(base->_nodeProperties.getCount(), 6);
  ASSERT_EQ(test->_nodeProperties.getCount(), 1);
  EXPECT_EQ(test->_nodeProperties[0]._nodeId, group);
  EXPECT_EQ(deep->_nodeProperties.getCount(), 0);
  // Effective entries: the group handler of the nearest class that set one.
  for (kwTraversalMetaObject* meta : {test, deep}) {
    const kwTraversalNodeProperties* g = findEntry(meta->_propagatedNodeProperties, group);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->_cpuFunction, &logGroup);
    // Both classes show the middle class's id here: the deep class set no group handler and takes
    // over the entry together with its priority. The kwNode entry below carries the base's id in
    // the same way.
    EXPECT_EQ(g->_traversalPriority, test->_id);
    const kwTraversalNodeProperties* n = findEntry(meta->_propagatedNodeProperties, node);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->_traversalPriority, base->_id);
    // Equal counts show that an override replaces the inherited entry instead of being added
    // beside it.
    EXPECT_EQ(meta->_propagatedNodeProperties.getCount(), base->_propagatedNodeProperties.getCount());
    for (int i = 1; i < meta->_propagatedNodeProperties.getCount(); ++i) {
      // Strictly rising ids mean that the list is sorted and holds no node class twice.
      EXPECT_LT(meta->_propagatedNodeProperties[i - 1]._nodeId, meta->_propagatedNodeProperties[i]._nodeId);
    }
  }
  // A handler set later on the middle class reaches the deep class too.
  kwTraversal::registerNodeHandler(kwGeometry::getClassMetaSafe(), &logGeometry, kwTestTraversal::getClassMetaSafe());
  // A fresh lookup on the deep class, made after the registration on its parent, shows that the
  // change travels down without the deep class being touched.
  const kwTraversalNodeProperties* geometry =
      findEntry(deep->_propagatedNodeProperties, kwGeometry::getClassMetaSafe()->_id);
  ASSERT_NE(geometry, nullptr);
  EXPECT_EQ(geometry->_cpuFunction, &logGeometry);

  // The node properties and the instance's tables are reflected vectors.
  for (const char* name : {"_nodeProperties", "_propagatedNodeProperties", "_root"}) {
    EXPECT_NE(kwTraversalMetaObject::getClassMetaSafe()->getMetaFieldByName(name), nullptr) << name;
  }
  for (const char* name : {"_nodeHandles", "_nodeHandleVector", "_traversalFunctions", "_traversalFunctionVector",
                           "_traversalPriorityVector", "_traversalMeta"}) {
    EXPECT_NE(kwTraversalInstance::getClassMetaSafe()->getMetaFieldByName(name), nullptr) << name;
  }
  kwGroup* root = buildScene();
  auto* walk = static_cast<kwTraversal*>(kwDeepTestTraversal::getClassMetaSafe()->createInstance(nullptr));
  walk->traverse(root);
  // No job module is set, so the whole walk is done by a single instance.
  ASSERT_EQ(walk->_instances.size(), 1u);
  kwTraversalInstance* instance = walk->_instances[0];
  EXPECT_EQ(instance->_traversalMeta, deep);
  // The raw pointers are views of the vectors' storage. They must follow the vectors when those
  // are resized, or handler lookups would read released memory.
  EXPECT_EQ(instance->_traversalFunctions, instance->_traversalFunctionVector.getData());
  EXPECT_EQ(instance->_nodeHandles, instance->_nodeHandleVector.getData());
  // One slot per node type, so that a node class id can index the tables directly.
  EXPECT_EQ(instance->_traversalFunctionVector.getCount(), instance->_maxNodeTypes);
  EXPECT_EQ(instance->_traversalPriorityVector.getCount(), instance->_maxNodeTypes);
  // Depth first, children in the order they were appended. "leaf" is missing because no logging
  // handler applies to a plain kwNode.
  const std::vector<std::string> expected = {"group root",  "group set",  "geometry a",
                                             "group model", "geometry b", "geometry c"};
  EXPECT_EQ(visits(), expected);
  walk->finishTraversal();
  walk->release();
  root->release();
}

TEST_F(Traversal, AClassReferredToBeforeItRegisteredStillHasItsNodeProperties) {
  // The holder's field makes the class's meta a plain placeholder first.
  ASSERT_NE(kwLateTraversalHolder::getClassMetaSafe(), nullptr);
  Core::kwMetaObject* late = kwLateTraversal::getClassMetaSafe();
  ASSERT_NE(late, nullptr);
  kwTraversalMetaObject* meta = kwTraversal::getTraversalMeta(late);
  ASSERT_NE(meta, nullptr);
  EXPECT_EQ(meta->_id, late->_id);
  // The id decides which handler wins, so the class has to rank above its parent even though its
  // meta began as a placeholder.
  EXPECT_GT(late->_id, kwTestTraversal::getClassMetaSafe()->_id);
  const kwTraversalNodeProperties* g = findEntry(meta->_propagatedNodeProperties, kwGroup::getClassMetaSafe()->_id);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->_cpuFunction, &logGroup);
  kwGroup* root = buildScene();
  auto* walk = static_cast<kwTraversal*>(late->createInstance(nullptr));
  walk->traverse(root);
  ASSERT_EQ(walk->_instances.size(), 1u);
  // The instance must hold the final traversal meta, not the placeholder, or it would walk without
  // the inherited handlers.
  EXPECT_EQ(walk->_instances[0]->_traversalMeta, meta);
  const std::vector<std::string> expected = {"group root",  "group set",  "geometry a",
                                             "group model", "geometry b", "geometry c"};
  EXPECT_EQ(visits(), expected);
  walk->finishTraversal();
  walk->release();
  root->release();
}

TEST_F(Traversal, HandlersComeFromParentClassesAndDerivedEntriesWin) {
  kwGroup* root = buildScene();
  kwTestTraversal* traversal = newTraversal();
  traversal->traverse(root);
  ASSERT_EQ(traversal->_instances.size(), 1u);
  kwTraversalInstance* instance = traversal->_instances[0];
  // The base's kwGroup registration is refused: the derived class's entry
  // holds the slot.
  ASSERT_EQ(instance->_nodeHandleVector.getCount(), 3);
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
  // Replaces the group handler for model nodes in this test, so b is left out of the first walk
  // and reached during the replay.
  kwTraversal::registerNodeHandler(kwModelNode::getClassMetaSafe(), &deferModel, kwTestTraversal::getClassMetaSafe());
  kwGroup* root = buildScene();
  kwTestTraversal* traversal = newTraversal();
  traversal->traverse(root);
  const std::vector<std::string> walked = {"group root", "group set", "geometry a", "defer model", "geometry c"};
  EXPECT_EQ(visits(), walked);
  // Separates what the walk logged from what the replay logs.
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

TEST_F(Traversal, TheCommandListIsADataListThatGrowsWithNullsAndIsTrimmedBeforeWriting) {
  // The list is static and shared by all traversals, so the functions set here are seen by each of
  // them.
  kwTraversalCmdFunctionList* list = kwTraversal::_cmdFunctions;
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->getMeta(), kwTraversalCmdFunctionList::getClassMetaSafe());
  ASSERT_GE(list->getCount(), 10) << "the log command is number 9";
  EXPECT_NE((*list)[static_cast<int>(kTraversalCmdDeferredWalk)], nullptr);
  EXPECT_EQ((*list)[static_cast<int>(kUnknownCommand)], nullptr) << "the slots between stay empty";
  EXPECT_EQ(kwTraversal::getCommandFunction(kLogCommand), &logCommand);
  // A number past the end yields null like an empty slot, so replay can treat both as unknown.
  EXPECT_EQ(kwTraversal::getCommandFunction(100000u), nullptr);
  const int count = list->getCount();
  // Setting a slot past the end grows the list to reach it. With 10 entries, index 12 gives 13
  // entries, and 10 and 11 are filled with null.
  kwTraversal::setCommandFunction(count + 2, &logCommand);
  EXPECT_EQ(list->getCount(), count + 3);
  EXPECT_EQ((*list)[count], nullptr);
  EXPECT_GE(list->getCapacity(), list->getCount());
  list->preWrite();
  EXPECT_EQ(list->getCapacity(), list->getCount()) << "cut to its count before a write";
  // Trimming the capacity must keep the entries, the last one included.
  EXPECT_EQ(kwTraversal::getCommandFunction(static_cast<uint32_t>(count + 2)), &logCommand);
  // A negative index is ignored: the count stays as it was and nothing is written before the first
  // slot.
  kwTraversal::setCommandFunction(-1, &logCommand);
  EXPECT_EQ(list->getCount(), count + 3);
}

TEST_F(Traversal, InstancesAreRecycledAfterOneOrTwoWalks) {
  kwGroup* root = buildScene();
  for (bool doubleBuffered : {true, false}) {
    SCOPED_TRACE(doubleBuffered ? "double buffered" : "single");
    kwTestTraversal* traversal = newTraversal();
    // Set before the first walk, because it decides where recycleInstances puts the instances of
    // the walk before.
    traversal->_doubleBuffered = doubleBuffered;
    std::vector<kwTraversalInstance*> used;
    for (int walk = 0; walk < 3; ++walk) {
      // Has nothing to recycle in the first round. From then on it must run before traverse, or
      // the new walk would be added to the instances of the old one.
      traversal->recycleInstances();
      traversal->traverse(root);
      traversal->finishTraversal();
      ASSERT_EQ(traversal->_instances.size(), 1u);
      used.push_back(traversal->_instances[0]);
    }
    if (doubleBuffered) {
      EXPECT_NE(used[1], used[0]) << "the last walk's instance stays alive through the next";
      // With two buffers the first walk uses A; the second keeps A aside and uses B; the third
      // keeps B aside and gets A back from the pool.
      EXPECT_EQ(used[2], used[0]);
      ASSERT_EQ(traversal->_instancesBuffered.size(), 1u);
      EXPECT_EQ(traversal->_instancesBuffered[0], used[1]);
    } else {
      EXPECT_EQ(used[1], used[0]);
      EXPECT_EQ(used[2], used[0]);
    }
    // The three slots are still there after reuse, so a recycled instance does not register its
    // handlers a second time.
    EXPECT_EQ(used[0]->_nodeHandleVector.getCount(), 3) << "a pooled instance keeps its table";
    ASSERT_NE(traversal->_instancePool, nullptr);
    EXPECT_TRUE(traversal->_instancePool->contains(used[0]));
    EXPECT_EQ(used[0]->getMeta(), kwTestTraversalInstance::getClassMetaSafe()) << "built as the instance class";
    // Two instances are enough for three double buffered walks, one for single ones. A higher
    // number would mean that the pool hands out new instances while old ones lie idle.
    EXPECT_EQ(traversal->_instancePool->getAllocatedCount(), doubleBuffered ? 2u : 1u);
    EXPECT_EQ(kwTraversal::getLiveInstanceCount(), doubleBuffered ? 2 : 1);
    // Released inside the loop so that the second round's live count starts from zero.
    traversal->release();
  }
  EXPECT_EQ(kwTraversal::getLiveInstanceCount(), 0);
  root->release();
}

TEST_F(Traversal, AnExhaustedHeapAbortsOneWalkAndLeavesTheOthers) {
  {
    Core::kwReportCapture capture;
    // A block size of 100 and a block count of 0 are both refused: the call returns 1 and reports
    // an error for each.
    EXPECT_EQ(kwTraversal::initializeHeap(100, 2), 1);
    EXPECT_EQ(kwTraversal::initializeHeap(4096, 0), 1);
    EXPECT_EQ(capture.count(Core::kError), 2);
  }
  // Two blocks in total: the first walk takes one, which leaves a single block for the second.
  ASSERT_EQ(kwTraversal::initializeHeap(1024, 2), 0);
  kwGroup* root = buildScene();
  kwTestTraversal* first = newTraversal();
  first->traverse(root);  // a few commands: one block
  ASSERT_FALSE(first->_instances[0]->isOutOfMemory());

  // 200 records per geometry, each two command words and a pointer, do not fit in the one block
  // left, so the write fails early in the walk.
  kwTestTraversalInstance::commandsPerGeometry = 200;
  kwTestTraversal* second = newTraversal();
  visits().clear();
  second->traverse(root);
  ASSERT_EQ(second->_instances.size(), 1u);
  EXPECT_TRUE(second->_instances[0]->isOutOfMemory());
  EXPECT_EQ(std::count(visits().begin(), visits().end(), "geometry c"), 0) << "the walk unwound at the first failure";
  // The block still in use is the first walk's. Had the failed walk kept its own until
  // finishTraversal, the third walk below would find none.
  EXPECT_EQ(kwTraversal::getHeap()->GetBlocksInUse(), 1u) << "the failed walk gave its blocks back at once";

  // A walk after the failed one in the same frame has the blocks it left.
  kwTestTraversalInstance::commandsPerGeometry = 1;
  kwTestTraversal* third = newTraversal();
  third->traverse(root);
  EXPECT_FALSE(third->_instances[0]->isOutOfMemory());
  {
    Core::kwReportCapture capture;
    second->finishTraversal();
    EXPECT_TRUE(second->_outOfMemory);
    EXPECT_EQ(capture.count(Core::kError), 1);
    // Stops the test before reports()[0] is read from an empty list.
    ASSERT_EQ(capture.reports().size(), 1u);
    const std::string said = capture.reports()[0].text;
    EXPECT_NE(said.find("\"Sg/@traversalBlockCount\""), std::string::npos) << said;
    // The next frame that does not fit is not reported again.
    kwTestTraversalInstance::commandsPerGeometry = 200;
    // The second traversal fails again on purpose. Its flag has to be set for this frame too,
    // while the error count stays at 1.
    second->recycleInstances();
    second->traverse(root);
    second->finishTraversal();
    EXPECT_TRUE(second->_outOfMemory);
    EXPECT_EQ(capture.count(Core::kError), 1);
  }

  // b comes between a and c here because the model node is walked in place by the group handler,
  // not deferred.
  const std::vector<std::string> kept = {"replay a", "replay b", "replay c"};
  visits().clear();
  first->finishTraversal();
  EXPECT_EQ(visits(), kept) << "the earlier walk keeps its output";
  visits().clear();
  third->finishTraversal();
  EXPECT_EQ(visits(), kept) << "the later walk keeps its output";
  first->release();
  second->release();
  third->release();
  root->release();
}


// Three passes share a heap of 64 blocks; in the frame before, "shadow" and
// "main" each wrote 8 blocks and "hud" one. Then "shadow" or "main" would
// take 56 blocks, all the heap the others leave: it would fit, but the
// heap keeps for the others what they needed, so the greedy walk runs out
// (reported once, naming it and the setting) and the walks after it draw. In the next frame the
// walk that ran out has its fair part of the heap (a third) at least.
TEST_F(Traversal, OneWalkCannotTakeTheBlocksTheOtherPassesNeed) {
  // A chunk of recorded commands holds 42 geometry records; a, c are
  // walked at once, b on the cpu instance when the walk finishes.
  constexpr uint32_t kEightBlocks = 4 * 42;
  constexpr uint32_t kFiftySixBlocks = 28 * 42;
  constexpr uint32_t kTwentyBlocks = 10 * 42;
  const char* names[] = {"shadow", "main", "hud"};
  // The greedy pass is tried first and second in the order of walks: "shadow" must leave blocks
  // for walks still to come, "main" runs when another pass already holds some.
  for (int greedy : {0, 1}) {
    SCOPED_TRACE(names[greedy]);
    ASSERT_EQ(kwTraversal::initializeHeap(1024, 64), 0);
    kwGroup* root = buildScene();
    kwTestTraversal* passes[3];
    for (int i = 0; i < 3; ++i) {
      passes[i] = newTraversal();
      // The name identifies the pass when the heap remembers its use from frame to frame, and it
      // is the name expected in the error text.
      passes[i]->setHeapShareName(names[i]);
    }
    // One frame: every walk, then every replay (which frees its blocks).
    auto frame = [&](const uint32_t (&load)[3]) {
      for (int i = 0; i < 3; ++i) {
        passes[i]->recycleInstances();
        kwTestTraversalInstance::commandsPerGeometry = load[i];
        passes[i]->traverse(root);
      }
      kwTestTraversalInstance::commandsPerGeometry = 1;
      std::vector<bool> lost;
      for (kwTestTraversal* pass : passes) {
        pass->finishTraversal();
        lost.push_back(pass->_outOfMemory);
      }
      return lost;
    };
    // This frame matters beyond its result: it gives the heap the usage of each pass that the next
    // frame's reservation is based on.
    EXPECT_EQ(frame({kEightBlocks, kEightBlocks, 1}), std::vector<bool>(3, false));
    uint32_t load[3] = {kEightBlocks, kEightBlocks, 1};
    load[greedy] = kFiftySixBlocks;
    {
      Core::kwReportCapture capture;
      std::vector<bool> expected(3, false);
      // Exactly one flag may be set. A second one would mean that the greedy walk took blocks
      // another pass needed.
      expected[static_cast<size_t>(greedy)] = true;
      EXPECT_EQ(frame(load), expected);
      ASSERT_EQ(capture.count(Core::kError), 1);
      const std::string said = capture.reports()[0].text;
      EXPECT_NE(said.find(std::string("\"") + names[greedy] + "\""), std::string::npos) << said;
      EXPECT_NE(said.find("\"Sg/@traversalBlockCount\""), std::string::npos) << said;
    }
    // 20 blocks stay below a third of the heap, 64 / 3 = 21, so the pass that failed in the last
    // frame must get through now.
    load[greedy] = kTwentyBlocks;
    EXPECT_EQ(frame(load), std::vector<bool>(3, false)) << "a third of the heap is held for the walk that ran out";
    for (kwTestTraversal* pass : passes) pass->release();
    // With the passes released, a count above zero would be a leaked block.
    EXPECT_EQ(kwTraversal::getHeap()->GetBlocksInUse(), 0u);
    root->release();
  }
}


// ---- jobs

void runTestJob(Core::jqBatch* batch) {
  kwTraversalJobData data{};
  // The batch carries its data as raw bytes; copying them into a local struct avoids relying on
  // the alignment or type of that storage.
  std::memcpy(&data, batch->data, sizeof data);
  kwRunTraversalJob(data.instance, nullptr);
}

// At namespace scope because traversals keep its address in _jobModule, so it has to outlive them.
Core::jqJobType testJobKind("kwTestTraversal", 1, &runTestJob);

// What a job was given: "state" for a state record, else the queued
// node's name.
std::vector<std::string> inputOf(kwTraversalInstance* job) {
  std::vector<std::string> out;
  Core::kwStream* s = &job->_input;
  // The job has already read its input. Clearing the read pointers makes the next read start at
  // the first chunk again.
  s->_readHead = s->_readChunkBegin = s->_readChunkEnd = nullptr;
  uint32_t command = 0;
  while (kwTraversalInstance::readWord(s, &command)) {
    if (command == 0) {
      // A state record is command 0 followed by three words. They have to be read although their
      // values are not checked, or the next readWord would take one for a command.
      uint32_t record[3];
      EXPECT_TRUE(kwTraversalInstance::readValue(s, record, sizeof record));
      out.push_back("state");
    } else {
      void* node = nullptr;
      EXPECT_TRUE(kwTraversalInstance::readPointer(s, &node));
      out.push_back(static_cast<kwNode*>(node)->getName().c_str());
    }
  }
  return out;
}

// Without "Sg/@traversalBlockCount" in the settings the heap is sized from
// the scene: the heap of 64 blocks that one walk of 80 blocks outgrew
// above grows instead, so that every pass draws what it walked, nothing is
// reported, and every block comes back from the areas it added.
TEST_F(Traversal, AHeapSizedFromTheSceneGrowsToTheWalksOfTheFrame) {
  constexpr uint32_t kEightBlocks = 4 * 42;
  constexpr uint32_t kEightyBlocks = 40 * 42;
  // The third argument switches on sizing from the scene, which makes 64 blocks a starting size
  // and not a limit.
  ASSERT_EQ(kwTraversal::initializeHeap(1024, 64, true), 0);
  EXPECT_TRUE(kwTraversal::isHeapSizedFromScene());
  kwGroup* root = buildScene();
  kwTestTraversal* passes[3];
  const char* names[] = {"shadow", "main", "hud"};
  for (int i = 0; i < 3; ++i) {
    passes[i] = newTraversal();
    passes[i]->setHeapShareName(names[i]);
  }
  Core::kwReportCapture capture;
  auto frame = [&](uint32_t shadow, uint32_t main) {
    const uint32_t load[3] = {shadow, main, 1};
    for (int i = 0; i < 3; ++i) {
      passes[i]->recycleInstances();
      kwTestTraversalInstance::commandsPerGeometry = load[i];
      passes[i]->traverse(root);
    }
    // Each walk's replay: all its commands of a, b (deferred) and c.
    kwTestTraversalInstance::commandsPerGeometry = 1;
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(names[i]);
      // Cleared for each pass, so the counts below belong to one replay and not to the sum of
      // them.
      visits().clear();
      passes[i]->finishTraversal();
      EXPECT_FALSE(passes[i]->_outOfMemory);
      EXPECT_EQ(std::count(visits().begin(), visits().end(), "replay a"), static_cast<std::ptrdiff_t>(load[i]));
      EXPECT_EQ(std::count(visits().begin(), visits().end(), "replay b"), static_cast<std::ptrdiff_t>(load[i]));
      EXPECT_EQ(std::count(visits().begin(), visits().end(), "replay c"), static_cast<std::ptrdiff_t>(load[i]));
    }
  };
  frame(kEightBlocks, kEightBlocks);
  // The light frame fits into the starting size, so the heap must not have grown yet.
  EXPECT_EQ(kwTraversal::getHeapBlockCount(), 64);
  // First one pass outgrows the 64 blocks by itself, then two do in the same frame, so growth is
  // tested with other walks' blocks in use.
  frame(kEightyBlocks, kEightBlocks);
  frame(kEightyBlocks, kEightyBlocks);
  EXPECT_EQ(capture.count(Core::kError), 0);
  // 2 * 80 + 8 = 168 blocks is the lower bound.
  EXPECT_GE(kwTraversal::getHeapBlockCount(), 2 * 80 + 8) << "the two frames' walks (the last one's kept)";
  EXPECT_LE(kwTraversal::getHeapBlockCount(), 1024) << "areas as large as the heap so far, no larger";
  for (kwTestTraversal* pass : passes) pass->release();
  EXPECT_EQ(kwTraversal::getHeapBytesInUse(), 0);
  root->release();
}

class TraversalJobs : public Traversal {
 protected:
  void TearDown() override {
    // The switch is static; left on, it would make jobs of later tests run one at a time.
    kwTraversal::_debugJobs = false;
    Traversal::TearDown();
  }
  // root { group with `leaves` leaves } weighs leaves + 2.
  static kwGroup* weighing(int weight) {
    kwGroup* root = make<kwGroup>("root");
    kwGroup* inner = child<kwGroup>(root, "inner");
    for (int i = 0; i < weight - 2; ++i) child<kwNode>(inner, "leaf");
    // The leaves are added after the inner group already hangs below the root, so this also checks
    // that a weight change is passed up to the ancestors.
    EXPECT_EQ(root->_traversalWeight, weight);
    return root;
  }
  // root { s1 { a1..a<n> }, s2 { b1..b4 }, c }
  static kwGroup* sets(int first) {
    kwGroup* root = make<kwGroup>("root");
    kwAttrSet* s1 = child<kwAttrSet>(root, "s1");
    for (int i = 1; i <= first; ++i) child<kwGeometry>(s1, ("a" + std::to_string(i)).c_str());
    kwAttrSet* s2 = child<kwAttrSet>(root, "s2");
    for (int i = 1; i <= 4; ++i) child<kwGeometry>(s2, ("b" + std::to_string(i)).c_str());
    child<kwGeometry>(root, "c");
    return root;
  }
  // Runs one full frame and returns a copy of what the replay logged. Visits logged during the
  // walk are dropped, which allows a walk with jobs to be compared with one without.
  static std::vector<std::string> replayOf(kwTraversal* traversal, kwNode* root) {
    traversal->recycleInstances();
    traversal->traverse(root);
    visits().clear();
    traversal->finishTraversal();
    return visits();
  }
};

TEST_F(TraversalJobs, TheBudgetFollowsTheRootWeightAndLightRootsAreNeverCut) {
  struct Case {
    int weight;
    int jobs;
    int budget;  // 0: the walk is not cut
  };
  // With the defaults 100, 200 and 5; a job count below 1 counts as 1.
  const Case cases[] = {{50, 5, 0},    {51, 5, 100},  {499, 5, 100}, {500, 5, 100},
                        {999, 5, 199}, {1000, 5, 200}, {3000, 5, 200}, {150, 0, 150}, {150, -3, 150}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "weight " << c.weight << ", " << c.jobs << " jobs");
    kwGroup* root = weighing(c.weight);
    kwTestTraversal* traversal = newTraversal();
    // Setting a job module is what allows the walk to be cut; without it the walking instance does
    // all the work.
    traversal->_jobModule = &testJobKind;
    traversal->_numJobs = c.jobs;
    traversal->traverse(root);
    ASSERT_NE(traversal->_scheduler, nullptr);
    if (c.budget == 0) {
      EXPECT_EQ(traversal->_instances.size(), 1u);
      EXPECT_EQ(traversal->_scheduler->_maxWeight, 0);
    } else {
      EXPECT_EQ(traversal->_scheduler->_maxWeight, c.budget);
      EXPECT_EQ(traversal->_scheduler->_maxPerNodeWeight, c.budget / 3);
      // Division rounded up. For weight 999 and budget 199 there are 997 leaves; five jobs take
      // 995, so a sixth gets the last two.
      const size_t jobs = static_cast<size_t>((c.weight - 2 + c.budget - 1) / c.budget);
      EXPECT_EQ(traversal->_instances.size(), 1 + jobs) << "leaves fill each job to its budget";
      int queued = 0;
      for (size_t i = 1; i < traversal->_instances.size(); ++i) {
        EXPECT_TRUE(traversal->_instances[i]->_isJob);
        EXPECT_LE(traversal->_instances[i]->_applyWeight, c.budget);
        queued += traversal->_instances[i]->_applyWeight;
      }
      EXPECT_EQ(queued, c.weight - 2) << "the root and the group are visited by the walking instance";
    }
    // The instance must not keep a pointer to the scheduler, as it goes back to a pool and may be
    // used by another walk.
    EXPECT_EQ(traversal->_instances[0]->_scheduler, nullptr) << "detached after the walk";
    traversal->finishTraversal();
    traversal->release();
    root->release();
  }
}

TEST_F(TraversalJobs, HeavyNodesAreSplitAndAFullJobGivesWayToOneStartingWithAState) {
  for (bool debugJobs : {true, false}) {
    SCOPED_TRACE(debugJobs ? "each job waited for" : "jobs in flight");
    kwTraversal::_debugJobs = debugJobs;
    // Must be off in both rounds, because jobs would push into the unlocked log from worker
    // threads.
    kwTestTraversalInstance::logGeometryVisits = false;
    // Budget 8 (per node 2): s1 (weight 11) is heavier than a whole job.
    kwGroup* root = sets(10);
    // 1 for the root, 11 for s1 with ten children, 5 for s2 with four, and 1 for c.
    ASSERT_EQ(root->_traversalWeight, 18);
    kwTestTraversal* single = newTraversal();
    // The walk without jobs supplies the reference order: 10 + 4 + 1 = 15 replays.
    const std::vector<std::string> expected = replayOf(single, root);
    ASSERT_EQ(expected.size(), 15u);

    kwTestTraversal* traversal = newTraversal();
    traversal->_jobModule = &testJobKind;
    // Weight 18 shared by 5 jobs gives 3, which is raised to this minimum of 8. A node may then
    // weigh 8 / 3 = 2 at most, so s1 and s2 are both opened and their children queued.
    traversal->_minWeight = 8;
    EXPECT_EQ(replayOf(traversal, root), expected) << "the jobs replay in walk order";
    EXPECT_EQ(traversal->_scheduler->_maxWeight, 8);
    ASSERT_EQ(traversal->_instances.size(), 3u);
    const std::vector<std::string> first = {"state", "a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8"};
    const std::vector<std::string> second = {"state", "a9", "a10", "state", "b1", "b2", "b3", "b4", "state", "c"};
    EXPECT_EQ(inputOf(traversal->_instances[1]), first) << "s1 itself is never queued";
    EXPECT_EQ(inputOf(traversal->_instances[2]), second)
        << "a new job starts with a state, and so does every node queued after a heavy one";
    EXPECT_EQ(traversal->_instances[1]->_applyWeight, 8);
    EXPECT_EQ(traversal->_instances[2]->_applyWeight, 7);
    // One call for the start of each of the two jobs, one before b1 and one before c.
    EXPECT_EQ(traversal->_instances[0]->_writeStateCalls, 4);
    single->release();
    traversal->release();
    root->release();
  }
}

// Runs inside jobs, so it leaves visits() alone and only records a command; the log entry is made
// later, when the replay calls logCommand.
int logLeaf(kwTraversalInstance* instance, kwNode* node) {
  return instance->writeCommand(kLogCommand) && instance->writePointer(node) ? kTraversalContinue : kTraversalAbort;
}

TEST_F(TraversalJobs, PooledJobsKeepTheirHandlerTablesUntilAHandlerChanges) {
  kwTraversal::_debugJobs = true;
  // 60 is heavy enough to be cut, and it leaves 58 leaves for the jobs.
  kwGroup* root = weighing(60);
  kwTestTraversal* traversal = newTraversal();
  traversal->_jobModule = &testJobKind;
  // Frames enough for the jobs to run on instances back from the pool.
  for (int frame = 0; frame < 4; ++frame) {
    EXPECT_TRUE(replayOf(traversal, root).empty()) << "plain nodes write nothing";
    EXPECT_GT(traversal->_instances.size(), 1u) << "the leaves are cut into jobs";
  }
  // Registered while instances with tables built for the old handlers are already in the pool. If
  // they were reused unchanged, the frames below would replay nothing.
  kwTraversal::registerNodeHandler(kwNode::getClassMetaSafe(), &logLeaf, kwTestTraversal::getClassMetaSafe());
  for (int frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE(testing::Message() << "frame " << frame << " after the new handler");
    const std::vector<std::string> replays = replayOf(traversal, root);
    // 60 less the root and the inner group, which keep their own handler.
    EXPECT_EQ(replays.size(), 58u) << "every job walks with the new handler";
    EXPECT_EQ(std::count(replays.begin(), replays.end(), "replay leaf"), 58);
  }
  traversal->release();
  root->release();
}

}  // namespace
}  // namespace Sg
