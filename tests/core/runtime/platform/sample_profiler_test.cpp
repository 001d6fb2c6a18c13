/*
 * Checks how stack samples grow a call tree and how named events become statistics per frame. A
 * sample lists its frames innermost first, but the tree starts at the outermost, so the sample is
 * counted in the deepest node it reaches. Totals exist only after computeTotals has run on the
 * root. The statistics tests replace the clock with gNow, gather values in a current count and let
 * endFrame fold it into the last, minimum, maximum and mean values.
 */
#include <gtest/gtest.h>

#include "core/runtime/platform/sample_profiler.h"
#include "core/runtime/platform/statistics.h"
#include "tests/support/tracking_test_pool.h"

using namespace Core;

namespace {

const void* A(uintptr_t v) { return reinterpret_cast<const void*>(v); }

class ProfilerTest : public testing::Test {
 protected:
  ProfilerTest() : profiler(kwSampleProfiler::create(&pool)) {}
  ~ProfilerTest() override { kwObjectRelease(profiler); }
  void sample(std::initializer_list<uintptr_t> innermostFirst) {
    // The list may hold at most kwSampleProfilerMaxFrames addresses.
    const void* frames[kwSampleProfilerMaxFrames] = {};
    int n = 0;
    for (uintptr_t f : innermostFirst) frames[n++] = A(f);
    profiler->addSample(frames, n);
  }
  // Declared before the profiler, so it is constructed first and outlives it.
  TrackingTestPool pool;
  kwSampleProfiler* profiler;
};

TEST_F(ProfilerTest, RepeatedStackCountsInItsInnermostNode) {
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
  // The sum of the counts below the root, 0 + 0 + 2; the same call fills in _total, which is read
  // next.
  EXPECT_EQ(root->computeTotals(), 2u);
  EXPECT_EQ(outer->_total, 2u);
}

TEST_F(ProfilerTest, DifferentInnermostFramesBecomeSortedSiblings) {
  sample({0x90, 0x20, 0x10});
  sample({0x50, 0x20, 0x10});
  sample({0x70, 0x20, 0x10});
  sample({0x20, 0x10});  // a sample ending in the shared node itself
  // The children arrive as 0x90, 0x50, 0x70 and are kept in address order, whatever the order of
  // the samples.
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

TEST_F(ProfilerTest, EmptySampleChangesNothingAndNodesGoWithTheProfiler) {
  const int nodes = profiler->getWorkData()->_pool->getNodeCount();
  sample({});
  EXPECT_EQ(profiler->getRoot()->getChildCount(), 0);
  EXPECT_EQ(profiler->getWorkData()->_pool->getNodeCount(), nodes);
  EXPECT_EQ(profiler->getRoot()->_count, 0u);
  // Address 8 is the shared outer frame, and the inner addresses 16 to 1600 are all different,
  // giving one child with 100 leaves.
  for (uintptr_t i = 1; i <= 100; ++i) sample({i * 16, 8});
  EXPECT_EQ(profiler->getRoot()->getChild(0)->getChildCount(), 100);
  kwObjectRelease(profiler);
  // The fixture's destructor releases this pointer too, so leaving the old value would release the
  // profiler twice.
  profiler = nullptr;
  EXPECT_TRUE(pool.blocks.empty());
}

TEST_F(ProfilerTest, PortableProfilerDoesNotSample) {
  kwSampleProfiler portable(&pool);
  EXPECT_EQ(portable.start(), 1);
  EXPECT_EQ(portable.stop(), 1);
}

// A statistics fixture with a clock the test moves.
int32_t gNow = 0;
int32_t fakeClock() { return gNow; }

TEST(Statistics, SecondsOfCountsAndTimes) {
  kwStatistic count;
  // 262144 clock units make one second, so 131072 is half a second. A statistic not marked as time
  // gives 0 seconds whatever its count.
  count._current = 262144;
  EXPECT_EQ(count.getCurrentSeconds(), 0.0f);
  kwStatistic time;
  time._isTime = 1;
  time._current = 262144;
  time._mean = 131072;
  EXPECT_EQ(time.getCurrentSeconds(), 1.0f);
  EXPECT_EQ(time.getMeanSeconds(), 0.5f);
  // Starting from the largest 32-bit value lets the first frame set the minimum.
  EXPECT_EQ(kwStatistic{}._min, 2147483647);
}

TEST(Statistics, NamedEventsAreCountedAndTimedPerThreadAndFrame) {
  TrackingTestPool pool;
  kwStatisticContext::setClock(&fakeClock);
  kwStatisticContext* context = kwStatisticContext::getInstance();
  ASSERT_NE(context, nullptr);
  // A handle stands for a name together with a thread: asking again returns the same one, another
  // thread name a different one, and 0 is the answer for an empty name.
  const int draws = context->getHandle("draws", false);
  const int render = context->getHandle("render", true);
  EXPECT_NE(draws, 0);
  EXPECT_EQ(context->getHandle("draws", false), draws);
  EXPECT_NE(context->getHandle("draws", false, "Worker"), draws);
  EXPECT_EQ(context->getHandle("", false), 0);

  const int frames[][2] = {{3, 1000}, {5, 3000}, {1, 2000}};  // draws, render time
  for (const auto& f : frames) {
    for (int i = 0; i < f[0]; ++i) context->add(draws, 1);
    // Only 255 units remain below the signed maximum, so even the shortest run of 1000 passes it
    // and ends on a negative time.
    gNow = 0x7FFFFF00;  // the clock wraps while the timer runs
    {
      // The inner scope ends the timer before endFrame, so its time belongs to this frame.
      kwScopedStatisticTimer timer(render);
      // Added as unsigned, because signed overflow is undefined.
      gNow = static_cast<int32_t>(static_cast<uint32_t>(gNow) + static_cast<uint32_t>(f[1]));
    }
    context->endFrame();
  }
  kwStatistic s;
  ASSERT_EQ(context->read(draws, s), 0);
  EXPECT_STREQ(s._name.c_str(), "draws");
  EXPECT_EQ(s._last, 1);
  EXPECT_EQ(s._min, 1);
  EXPECT_EQ(s._max, 5);
  // 3 + 5 + 1 = 9 over three frames gives the mean of 3.
  EXPECT_EQ(s._total, 9);
  EXPECT_EQ(s._frames, 3);
  EXPECT_EQ(s._mean, 3);
  EXPECT_EQ(s._current, 0);
  ASSERT_EQ(context->read(render, s), 0);
  EXPECT_EQ(s._min, 1000);
  EXPECT_EQ(s._max, 3000);
  EXPECT_EQ(s._mean, 2000);
  EXPECT_FLOAT_EQ(s.getMeanSeconds(), 2000.0f / 262144.0f);
  EXPECT_EQ(context->read(99, s), 1);
  context->add(99, 1);  // unknown handles are ignored
  kwObjectRelease(context);
  kwStatisticContext::setClock(nullptr);
}

}  // namespace
