#include <gtest/gtest.h>

#include "core/runtime/platform/statistics.h"
#include "core/runtime/threads/thread.h"
#include "tests/support/tracking_test_pool.h"

using namespace Core;

namespace {

struct Work {
  int adds = 0;
  int handle = 0;  // written by the thread
};

void* countFrames(void* argument) {
  auto* work = static_cast<Work*>(argument);
  kwStatisticContext* context = kwStatisticContext::getInstance();
  // The calling engine thread's own statistic.
  work->handle = context->getHandle("frames", false);
  for (int i = 0; i < work->adds; ++i) {
    context->add(work->handle, 1);
    if (i % 64 == 0) context->getHandle("late", false);  // creation races with the other thread's adds
  }
  return nullptr;
}

// Two named engine threads and the main thread count one statistic name at
// the same time; each has its own statistic, in its own thread context.
TEST(StatisticsThreads, EachThreadCountsIntoItsOwnStatistic) {
  TrackingTestPool pool;
  kwStatisticContext* context = kwStatisticContext::getInstance();
  ASSERT_NE(context, nullptr);
  Work work[2] = {{3000}, {5000}};
  const char* names[2] = {"Render", "Audio"};
  kwThread* threads[2] = {kwThread::create(&pool), kwThread::create(&pool)};
  for (int i = 0; i < 2; ++i) {
    ASSERT_NE(threads[i], nullptr);
    threads[i]->_name.assign(names[i]);
    threads[i]->setFunction(&countFrames);
    threads[i]->setUserData(&work[i]);
  }
  for (kwThread* t : threads) ASSERT_EQ(t->start(), 0);
  const int mainFrames = context->getHandle("frames", false);
  for (int i = 0; i < 1000; ++i) context->add(mainFrames, 1);
  for (kwThread* t : threads) ASSERT_EQ(t->join(), 0);
  context->endFrame();

  EXPECT_EQ(context->getThreadContextCount(), 3);
  EXPECT_EQ(context->getCount(), 5);  // frames x 3, late x 2
  const int expected[3] = {3000, 5000, 1000};
  const char* threadNames[3] = {"Render", "Audio", "Main"};
  const int handles[3] = {work[0].handle, work[1].handle, mainFrames};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(threadNames[i]);
    EXPECT_EQ(context->findHandle("frames", threadNames[i]), handles[i]);
    kwStatistic s;
    ASSERT_EQ(context->read(handles[i], s), 0);
    EXPECT_STREQ(s._threadName.c_str(), threadNames[i]);
    EXPECT_EQ(s._last, expected[i]);
    kwStatisticThreadContext* thread = context->findThreadContext(threadNames[i]);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(thread->getCount(), i < 2 ? 2 : 1);
  }
  EXPECT_NE(handles[0], handles[1]);
  EXPECT_EQ(context->findHandle("late", "Main"), 0);

  for (kwThread* t : threads) kwObjectRelease(t);
  kwObjectRelease(context);
}

}  // namespace
