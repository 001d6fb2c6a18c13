#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/runtime/platform/sample_profiler.h"
#include "core/runtime/threads/thread.h"
#include "core/runtime/threads/thread_list.h"
#include "tests/support/object_system_environment.h"

using namespace Core;

namespace {

// A synthetic stack per sampled thread: two frames, the inner one telling
// the threads apart.
int syntheticStack(kwSampleProfilerWorkData* workData, kwThread* thread) {
  workData->_addresses[0] = thread;
  workData->_addresses[1] = reinterpret_cast<const void*>(0x1000);
  return 2;
}

TEST(SampleProfilerThreads, SamplingThreadBuildsTheTreeUntilStopped) {
  // Classes register on first use in the pool the metadata id names: the
  // program's pool, not the test's.
  {
    kwMemoryPool* shared = ObjectSystemEnvironment::pool;
    kwThread* thread = kwThread::create(shared);
    kwSampleProfiler* profiler = kwSampleProfiler::create(shared);
    const void* frames[] = {thread, reinterpret_cast<const void*>(0x1000)};
    ASSERT_NE(profiler, nullptr);
    profiler->addSample(frames, 2);
    profiler->getWorkData()->_threadsToSample->append(thread);
    kwObjectRelease(profiler);
    kwObjectRelease(thread);
  }
  TrackingTestPool pool;
  kwThread* master = kwThread::createMasterThread();
  kwThread* other = kwThread::create(&pool);
  ASSERT_NE(master, nullptr);
  ASSERT_NE(other, nullptr);
  kwSampleProfiler* profiler = kwSampleProfiler::create(&pool);
  ASSERT_NE(profiler, nullptr);
  kwSampleProfilerWorkData* work = profiler->getWorkData();
  work->_threadsToSample->append(master);
  work->_threadsToSample->append(other);
  work->_source = &syntheticStack;
  work->_sleepTime.store(0.0005f);

  ASSERT_EQ(profiler->start(), 0);
  EXPECT_EQ(profiler->start(), 1);  // running already
  while (work->_samples.load() < 20) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  work->_paused.store(true);
  ASSERT_EQ(profiler->stop(), 0);
  EXPECT_EQ(profiler->stop(), 1);

  // Read after stop: one outer node, one leaf per sampled thread.
  kwSampleProfilerNode* root = profiler->getRoot();
  ASSERT_EQ(root->getChildCount(), 1);
  kwSampleProfilerNode* outer = root->getChild(0);
  ASSERT_EQ(outer->getChildCount(), 2);
  const unsigned total = root->computeTotals();
  EXPECT_EQ(total, static_cast<unsigned>(work->_samples.load()));
  EXPECT_NE(outer->findChild(master), nullptr);
  EXPECT_NE(outer->findChild(other), nullptr);
  const unsigned a = outer->findChild(master)->_count;
  const unsigned b = outer->findChild(other)->_count;
  EXPECT_LE(a > b ? a - b : b - a, 1u);  // sampled in list order, round by round

  kwObjectRelease(profiler);
  kwObjectRelease(other);
  kwThread::releaseMasterThread();
  EXPECT_TRUE(pool.blocks.empty()) << pool.blocks.size() << " blocks left";
}

}  // namespace
