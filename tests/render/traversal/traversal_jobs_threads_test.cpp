#include <algorithm>

#include "core/runtime/threads/atomic_heap.h"
#include "core/runtime/threads/job_batch.h"
#include "render/context/render_context.h"
#include "render/passes/render_traversal.h"
#include "render/scene/traversal_job_scheduler.h"
#include "tests/render/traversal/traversal_fixture.h"

// A render traversal cut into jobs on the job queue's workers draws what
// the walk on one thread draws: the same packages in the same order, with
// the state (attribute sets, transforms, culling) each job was handed.

namespace Sg {
namespace {

class TraversalJobsThreads : public TraversalTest {
 protected:
  void TearDown() override {
    kwTraversal::_debugJobs = false;
    TraversalTest::TearDown();
  }
  // root { set s { transform { geometry (bounded) } x 30 } x 10 }: a third
  // of the boxes lie outside the view, some straddle its edge.
  kwGroup* scene() {
    auto* root = make<kwGroup>("root");
    for (int s = 0; s < 10; ++s) {
      auto* set = child<kwAttrSet>(root, "set");
      set->_attributes->append(make<Attrs::kwTextureMatrixStateAttr>());
      for (int g = 0; g < 30; ++g) {
        auto* transform = child<kwTransform>(set, "t");
        transform->_m = translation(static_cast<float>(g) * 0.1f - 1.5f, static_cast<float>(s) * 0.2f - 1.0f, 0.0f);
        const std::string name = std::to_string(s) + "/" + std::to_string(g);
        bound(geometry(transform, name.c_str()), {-0.04f, -0.04f, -0.04f}, {0.04f, 0.04f, 0.04f});
      }
    }
    return root;
  }
  // A culling render traversal of scene() that walks with jobs on the
  // workers, no walk of it holding blocks, and what one thread draws of it.
  struct JobWalk {
    Render::kwRenderTraversal* traversal = nullptr;
    kwGroup* root = nullptr;
    std::vector<std::string> single;
  };
  JobWalk jobWalk() {
    JobWalk walk;
    walk.traversal =
        static_cast<Render::kwRenderTraversal*>(makeTraversal(Render::kwRenderTraversal::getClassMetaSafe()));
    walk.traversal->_frustCullState = true;
    walk.root = scene();
    walk.single = names(frame(walk.root, walk.traversal));
    walk.traversal->chooseJobKind(Render::kThreadTraversal);
    drain(walk.traversal);
    return walk;
  }
  static void drain(kwTraversal* t) {
    t->recycleInstances();
    t->recycleInstances();
    ASSERT_EQ(kwTraversal::getLiveInstanceCount(), 0);
  }
  static void expectSame(const std::vector<Draw>& got, const std::vector<Draw>& want) {
    ASSERT_EQ(names(got), names(want));
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(std::memcmp(&got[i].modelView, &want[i].modelView, sizeof(Math::kwMatrix44f)), 0) << got[i].name;
    }
  }
};

TEST_F(TraversalJobsThreads, JobsOnWorkersDrawWhatOneThreadDraws) {
  auto* t = static_cast<Render::kwRenderTraversal*>(makeTraversal(Render::kwRenderTraversal::getClassMetaSafe()));
  t->_frustCullState = true;
  kwGroup* root = scene();
  ASSERT_GT(root->_traversalWeight, 600);
  const std::vector<Draw> single = frame(root, t);
  ASSERT_GT(single.size(), 150u);
  ASSERT_LT(single.size(), 300u) << "some geometry is culled";
  ASSERT_EQ(t->_instances.size(), 1u);

  t->chooseJobKind(Render::kThreadTraversal);
  ASSERT_EQ(t->_jobModule, Render::kwGetRenderTraversalJobType());
  for (bool debugJobs : {false, true, false}) {
    kwTraversal::_debugJobs = debugJobs;
    for (int f = 0; f < 4; ++f) {
      SCOPED_TRACE(testing::Message() << (debugJobs ? "each job waited for" : "jobs in flight") << ", frame " << f);
      expectSame(frame(root, t), single);
      EXPECT_GE(t->_instances.size(), 5u) << "the walk was cut into jobs";
      EXPECT_FALSE(t->_outOfMemory);
    }
  }
  t->chooseJobKind(Render::kThreadNone);
  expectSame(frame(root, t), single);
  EXPECT_EQ(t->_instances.size(), 1u);
}

// With the opaque bucket sorted by distance, the jobs' packages (put in
// order by each job on its worker and merged by the sorter) draw in the
// order the one-thread sort gives, equal keys included: the boxes lie on a
// grid of exact steps symmetric about the view's axis, so each distance
// is shared by two or four boxes, often of different jobs.
TEST_F(TraversalJobsThreads, SortedJobPackagesDrawInTheOneThreadOrderTiesIncluded) {
  auto* t = static_cast<Render::kwRenderTraversal*>(makeTraversal(Render::kwRenderTraversal::getClassMetaSafe()));
  t->_frustCullState = true;
  auto* root = make<kwGroup>("root");
  for (int s = 0; s < 10; ++s) {
    auto* set = child<kwAttrSet>(root, "set");
    set->_attributes->append(make<Attrs::kwTextureMatrixStateAttr>());
    for (int g = 0; g < 30; ++g) {
      auto* transform = child<kwTransform>(set, "t");
      transform->_m = translation(static_cast<float>(g - 15) * 0.0625f, static_cast<float>(s % 5 - 2) * 0.25f,
                                  static_cast<float>(s / 5) * -0.25f);
      const std::string name = std::to_string(s) + "/" + std::to_string(g);
      bound(geometry(transform, name.c_str()), {-0.03125f, -0.03125f, -0.03125f}, {0.03125f, 0.03125f, 0.03125f});
    }
  }
  const std::vector<std::string> unsorted = names(frame(root, t));
  t->_sorter->_mode = 0x20;
  t->_sorter->updateSortFlags();
  const std::vector<Draw> single = frame(root, t);
  ASSERT_GT(single.size(), 250u);
  ASSERT_NE(names(single), unsorted) << "the sort moved packages";
  t->chooseJobKind(Render::kThreadTraversal);
  // A few jobs, which order their own packages for the sorter to merge,
  // and many, whose packages the sorter sorts whole.
  for (int maxWeight : {t->_maxWeight, 40}) {
    t->_maxWeight = maxWeight;
    t->_minWeight = std::min(t->_minWeight, maxWeight);
    const bool few = maxWeight != 40;
    for (int f = 0; f < 3; ++f) {
      SCOPED_TRACE(testing::Message() << (few ? "few jobs" : "many jobs") << ", frame " << f);
      expectSame(frame(root, t), single);
      EXPECT_GE(t->_instances.size(), few ? 3u : static_cast<size_t>(kMergedRunLimit)) << "the walk was cut into jobs";
      EXPECT_EQ(t->_jobsSortRuns, few);
    }
  }
  t->chooseJobKind(Render::kThreadNone);
  expectSame(frame(root, t), single);
}

// With the heap too small for a frame, jobs on the workers that run out give
// their blocks back on their own thread and lose only their own output:
// what is drawn is some of what one thread draws, in its order, and every
// block comes back; with room again every job draws.
TEST_F(TraversalJobsThreads, JobsThatRunOutOfTheHeapLoseOnlyTheirOwnOutput) {
  const JobWalk walk = jobWalk();
  Render::kwRenderTraversal* t = walk.traversal;
  kwGroup* root = walk.root;
  const std::vector<std::string>& single = walk.single;
  ASSERT_EQ(kwTraversal::initializeHeap(1024, 40), 0);
  Core::kwReportCapture capture;
  int lost = 0;
  for (int f = 0; f < 4; ++f) {
    SCOPED_TRACE(f);
    const std::vector<std::string> got = names(frame(root, t));
    EXPECT_TRUE(t->_outOfMemory);
    lost += static_cast<int>(single.size() - got.size());
    EXPECT_FALSE(got.empty()) << "the jobs that had room draw";
    // A subsequence of the one-thread walk.
    size_t at = 0;
    for (const std::string& name : got) {
      while (at < single.size() && single[at] != name) ++at;
      ASSERT_LT(at, single.size()) << name << " out of order";
      ++at;
    }
  }
  EXPECT_GT(lost, 0);
  EXPECT_EQ(capture.count(Core::kError), 1) << "reported once";
  drain(t);
  EXPECT_EQ(kwTraversal::getHeap()->GetBlocksInUse(), 0u) << "every block came back";
  ASSERT_EQ(kwTraversal::initializeHeap(4096, 16384), 0);
  EXPECT_EQ(names(frame(root, t)), single);
  EXPECT_FALSE(t->_outOfMemory);
}

// A heap sized from the scene that is too small for a frame grows while
// the jobs on the workers walk: every job draws, in the one-thread order,
// nothing is reported, and every block comes back.
TEST_F(TraversalJobsThreads, AHeapSizedFromTheSceneGrowsUnderJobsOnTheWorkers) {
  const JobWalk walk = jobWalk();
  ASSERT_EQ(kwTraversal::initializeHeap(1024, 40, true), 0);
  Core::kwReportCapture capture;
  for (int f = 0; f < 4; ++f) {
    SCOPED_TRACE(f);
    EXPECT_EQ(names(frame(walk.root, walk.traversal)), walk.single);
    EXPECT_FALSE(walk.traversal->_outOfMemory);
  }
  EXPECT_EQ(capture.count(Core::kError), 0);
  EXPECT_GT(kwTraversal::getHeapBlockCount(), 40);
  drain(walk.traversal);
  EXPECT_EQ(kwTraversal::getHeapBytesInUse(), 0) << "every block came back";
}

TEST_F(TraversalJobsThreads, OnlyARenderTraversalWithTraversalJobsTakesTheJobKind) {
  auto* t = static_cast<Render::kwRenderTraversal*>(makeTraversal(Render::kwRenderTraversal::getClassMetaSafe()));
  auto* shadow =
      static_cast<Render::kwRenderTraversal*>(makeTraversal(Render::kwRenderShadowTraversal::getClassMetaSafe()));
  for (int mode : {Render::kThreadNone, Render::kThreadDraw, Render::kThreadTraversal, Render::kThreadAll}) {
    SCOPED_TRACE(mode);
    const bool jobs = (mode & Render::kThreadTraversal) != 0;
    t->chooseJobKind(mode);
    shadow->chooseJobKind(mode);
    EXPECT_EQ(t->_jobModule, jobs ? Render::kwGetRenderTraversalJobType() : nullptr);
    EXPECT_EQ(shadow->_jobModule, nullptr) << "a derived class walks on the calling thread";
  }
  EXPECT_STREQ(Render::kwGetRenderTraversalJobType()->name, "kwRenderTraversal");
  EXPECT_EQ(Render::kwGetRenderTraversalJobType()->countWord, 1u);
  EXPECT_STREQ(Render::kwGetRenderShadowTraversalJobType()->name, "kwRenderShadowTraversal");
}

}  // namespace
}  // namespace Sg
