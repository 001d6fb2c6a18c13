#include <gtest/gtest.h>

#include <set>

#include "core/runtime/platform/sample_profiler.h"
#include "tests/support/object_system_environment.h"
#include "tests/support/report_capture.h"

using namespace Core;

namespace {

const void* A(uintptr_t v) { return reinterpret_cast<const void*>(v); }

// Classes register on first use, in whatever pool the metadata id names: a
// profiler made and used once in the program's pool registers every class
// it touches there, so that none lands in a test's own pool.
bool registerProfilerClasses() {
  static const bool done = [] {
    kwSampleProfiler* profiler = kwSampleProfiler::create(ObjectSystemEnvironment::pool);
    const void* frames[] = {A(0x20), A(0x10)};
    if (profiler != nullptr) profiler->addSample(frames, 2);
    kwObjectRelease(profiler);
    return profiler != nullptr;
  }();
  return done;
}

class ProfilerTest : public testing::Test {
 protected:
  ProfilerTest() : registered(registerProfilerClasses()), profiler(kwSampleProfiler::create(&pool)) {}
  ~ProfilerTest() override { kwObjectRelease(profiler); }
  void sample(std::initializer_list<uintptr_t> innermostFirst) {
    const void* frames[kwSampleProfilerMaxFrames] = {};
    int n = 0;
    for (uintptr_t f : innermostFirst) frames[n++] = A(f);
    profiler->addSample(frames, n);
  }
  bool registered;
  TrackingTestPool pool;
  kwSampleProfiler* profiler;
};

void collect(kwSampleProfilerNode* node, std::set<kwSampleProfilerNode*>& out) {
  out.insert(node);
  for (int i = 0; i < node->getChildCount(); ++i) collect(node->getChild(i), out);
}

TEST_F(ProfilerTest, RepeatedStackCountsInItsInnermostNode) {
  ASSERT_TRUE(registered);
  ASSERT_NE(profiler, nullptr);
  sample({0x30, 0x20, 0x10});
  sample({0x30, 0x20, 0x10});
  kwSampleProfilerNode* root = profiler->getRoot();
  ASSERT_EQ(root->getChildCount(), 1);
  kwSampleProfilerNode* outer = root->getChild(0);
  EXPECT_EQ(outer->_address, A(0x10));
  ASSERT_EQ(outer->getChildCount(), 1);
  kwSampleProfilerNode* middle = outer->getChild(0);
  EXPECT_EQ(middle->_address, A(0x20));
  ASSERT_EQ(middle->getChildCount(), 1);
  kwSampleProfilerNode* inner = middle->getChild(0);
  EXPECT_EQ(inner->_address, A(0x30));
  EXPECT_EQ(inner->_count, 2u);
  EXPECT_EQ(outer->_count, 0u);
  EXPECT_EQ(middle->_count, 0u);
  EXPECT_EQ(inner->getChildCount(), 0);
  EXPECT_EQ(root->computeTotals(), 2u);
  EXPECT_EQ(outer->_total, 2u);
}

TEST_F(ProfilerTest, DifferentInnermostFramesBecomeSortedSiblings) {
  sample({0x90, 0x20, 0x10});
  sample({0x50, 0x20, 0x10});
  sample({0x70, 0x20, 0x10});
  sample({0x20, 0x10});  // a sample ending in the shared node itself
  kwSampleProfilerNode* middle = profiler->getRoot()->getChild(0)->getChild(0);
  ASSERT_EQ(middle->getChildCount(), 3);
  EXPECT_EQ(middle->getChild(0)->_address, A(0x50));
  EXPECT_EQ(middle->getChild(1)->_address, A(0x70));
  EXPECT_EQ(middle->getChild(2)->_address, A(0x90));
  EXPECT_EQ(middle->_count, 1u);
  EXPECT_EQ(middle->findChild(A(0x70)), middle->getChild(1));
  EXPECT_EQ(middle->findChild(A(0x60)), nullptr);
  EXPECT_EQ(profiler->getRoot()->computeTotals(), 4u);
  EXPECT_EQ(middle->_total, 4u);
}

TEST_F(ProfilerTest, EmptySampleChangesNothing) {
  kwSampleProfilerWorkData* work = profiler->getWorkData();
  const unsigned allocated = profiler->_nodePool->getAllocatedCount();
  kwSampleProfilerNode* spare = work->_next;
  sample({});
  EXPECT_EQ(profiler->getRoot()->getChildCount(), 0);
  EXPECT_EQ(profiler->getRoot()->_count, 0u);
  EXPECT_EQ(profiler->_nodePool->getAllocatedCount(), allocated);
  EXPECT_EQ(work->_next, spare);
  EXPECT_EQ(work->_samples.load(), 0);
}

// Every node of the tree and the spare are elements of the profiler's node
// pool, which grows past its first buckets; releasing the profiler destructs
// every node and gives every block back.
TEST_F(ProfilerTest, NodesLiveInTheNodePoolAndAllGoBackWithTheProfiler) {
  kwMetaObject* nodeMeta = kwSampleProfilerNode::getClassMetaSafe();
  kwSampleProfilerNodePool* nodes = profiler->_nodePool;
  kwSampleProfilerWorkData* work = profiler->getWorkData();
  ASSERT_NE(nodes, nullptr);
  EXPECT_EQ(work->_pool, nodes);
  EXPECT_EQ(nodes->getRefCount(), 2u);  // the profiler and its work data

  for (uintptr_t i = 1; i <= 100; ++i) sample({i * 16, 8});
  std::set<kwSampleProfilerNode*> tree;
  collect(profiler->getRoot(), tree);
  ASSERT_EQ(tree.size(), 102u);  // root, the shared outer frame, 100 leaves
  ASSERT_NE(work->_next, nullptr);
  EXPECT_EQ(tree.count(work->_next), 0u);
  tree.insert(work->_next);
  for (kwSampleProfilerNode* node : tree) {
    const int index = nodes->indexOf(node);
    ASSERT_GE(index, 0);
    EXPECT_TRUE(nodes->isElementAllocated(index));
  }
  EXPECT_EQ(nodes->getAllocatedCount(), tree.size());
  EXPECT_GE(nodes->_capacity, tree.size());
  EXPECT_GE(nodeMeta->getInstanceCount(), static_cast<int>(nodes->_capacity));

  kwObjectRelease(profiler);
  profiler = nullptr;
  EXPECT_EQ(nodeMeta->getInstanceCount(), 0);
  EXPECT_TRUE(pool.blocks.empty()) << pool.blocks.size() << " blocks left";
}

// When no spare could be had the sample is dropped; the next sample tries
// again and is counted once memory is back.
TEST_F(ProfilerTest, SampleWithoutASpareIsDroppedAndTheNextOneRetries) {
  kwSampleProfilerWorkData* work = profiler->getWorkData();
  kwSampleProfilerNodePool* nodes = profiler->_nodePool;
  kwSampleProfilerNode* root = profiler->getRoot();
  // New leaves below the root until the pool is full (the next spare needs
  // a new bucket) while the root's list still has room for one more.
  uintptr_t address = 1;
  sample({address++ * 16});
  for (int i = 0; i < 256; ++i) {
    if (nodes->getAllocatedCount() == nodes->_capacity && root->_children->getCount() < root->_children->getCapacity()) break;
    sample({address++ * 16});
  }
  ASSERT_EQ(nodes->getAllocatedCount(), nodes->_capacity);
  const int children = root->getChildCount() + 1;
  {
    kwReportCapture capture;  // the refused allocations are reported
    pool.failures = 1 << 20;
    sample({address * 16});  // takes the spare; no new one can be had
    ASSERT_EQ(work->_next, nullptr);
    EXPECT_EQ(root->findChild(A(address * 16))->_count, 1u);
    sample({0x8000});
    EXPECT_EQ(root->getChildCount(), children);
    EXPECT_EQ(root->computeTotals(), static_cast<unsigned>(children));
    pool.failures = 0;
  }

  sample({0x8000});
  ASSERT_EQ(root->getChildCount(), children + 1);
  EXPECT_EQ(root->findChild(A(0x8000))->_count, 1u);
  EXPECT_NE(work->_next, nullptr);
}

TEST_F(ProfilerTest, PortableProfilerDoesNotSample) {
  kwSampleProfiler portable(&pool);
  EXPECT_EQ(portable.start(), 1);
  EXPECT_EQ(portable.stop(), 1);
}

}  // namespace
