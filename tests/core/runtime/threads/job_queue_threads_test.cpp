#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "core/runtime/platform/os/os_thread.h"
#include "tests/support/report_capture.h"
#include "job_queue_fixture.h"

using namespace Core;

namespace {

std::atomic<long> gSumA{0};
std::atomic<long> gSumB{0};
std::atomic<int> gRunsA{0};
std::atomic<int> gRunsB{0};
std::atomic<int> gRunsOffMain{0};
pthread_t gMain;

void addA(jqBatch* batch) {
  int value;
  std::memcpy(&value, batch->data, sizeof value);
  gSumA.fetch_add(value);
  gRunsA.fetch_add(1);
  if (!pthread_equal(pthread_self(), gMain)) gRunsOffMain.fetch_add(1);
}

void addB(jqBatch* batch) {
  int value;
  std::memcpy(&value, batch->data, sizeof value);
  gSumB.fetch_add(value);
  gRunsB.fetch_add(1);
}

jqJobType gKindA("StressA", 1, &addA);
jqJobType gKindB("StressB", 1, &addB);

class JobQueueThreads : public JobQueueTest {
 protected:
  void SetUp() override {
    gSumA = gSumB = 0;
    gRunsA = gRunsB = gRunsOffMain = 0;
    gMain = pthread_self();
  }
};

TEST_F(JobQueueThreads, ProcessorMaskSettingForcesBitZero) {
  const struct {
    int setting;
    uint32_t mask;
    int secondWorker;
  } cases[] = {{2, 3u, 2}, {3, 3u, 2}, {1, 1u, 0}};
  for (const auto& c : cases) {
    start(c.setting);
    EXPECT_EQ(jqGetProcessorMask(), c.mask) << c.setting;
    EXPECT_EQ(jqGetWorker(0)->workerNumber, 1);
    EXPECT_TRUE(jqGetWorker(0)->started);
    EXPECT_FALSE(jqGetWorker(0)->hasThread);
    EXPECT_EQ(jqGetWorker(1)->workerNumber, c.secondWorker) << c.setting;
    EXPECT_EQ(jqGetWorker(1)->hasThread, c.secondWorker != 0) << c.setting;
    jqStop();
    jqShutdown();
  }
  start(0);  // keeps the mask made from the processor count, bit 0 set
  const int processors = kwOsGetProcessorCount();
  EXPECT_EQ(jqGetProcessorMask() & 3u, processors >= 2 ? 3u : 1u);
}

TEST_F(JobQueueThreads, SecondWorkerNamesItsThreadAndRunsBatches) {
  start(3);
  // Submitted from a thread that is not the initialising one and waited for
  // there: batches run on the worker and on that thread, never on main.
  std::thread client([] {
    int32_t counter = 0;
    for (int i = 1; i <= 200; ++i) jqSubmit(&gKindA, &i, sizeof i, &counter);
    jqWait(&counter);
    EXPECT_EQ(counter, 0);
  });
  client.join();
  EXPECT_EQ(gRunsA.load(), 200);
  EXPECT_EQ(gRunsOffMain.load(), 200);
  EXPECT_EQ(gSumA.load(), 200 * 201 / 2);
  const jqWorker* w = jqGetWorker(1);
  ASSERT_TRUE(w->hasThread);
  const auto workerId = static_cast<uint64_t>(w->thread);
  jqStop();  // joins the worker, so its name is surely in the table
  EXPECT_STREQ(jqGetThreadName(workerId), "JQ Worker 2 (Processor 0x1)");
}

// The client only watches its counter, so the worker alone runs each batch:
// a wake-up lost between the worker's last look at the pending count and its
// sleep would hang here. Pauses let the worker fall asleep between rounds;
// other rounds push while it is still awake or just going to sleep.
TEST_F(JobQueueThreads, SleepingWorkerWakesForEveryBatchOfAThreadThatDoesNotHelp) {
  start(3);
  std::thread client([] {
    for (int round = 1; round <= 300; ++round) {
      int32_t counter = 0;
      const int batches = round % 3 + 1;
      for (int i = 0; i < batches; ++i) jqSubmit(&gKindA, &round, sizeof round, &counter);
      while (jqReadCounter(&counter) != 0) std::this_thread::yield();
      if (round % 25 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  client.join();
  int expectedRuns = 0;
  long expectedSum = 0;
  for (int round = 1; round <= 300; ++round) {
    expectedRuns += round % 3 + 1;
    expectedSum += static_cast<long>(round) * (round % 3 + 1);
  }
  EXPECT_EQ(gRunsA.load(), expectedRuns);
  EXPECT_EQ(gRunsOffMain.load(), expectedRuns);
  EXPECT_EQ(gSumA.load(), expectedSum);
  EXPECT_EQ(jqGetPendingCount(), 0);
}

// A thread that runs batch after batch of one counter may count them down
// together, but never past a batch of another counter: here the worker runs
// a row of batches of the first counter (queued while it was held) and then
// one whose kernel waits for that counter, which must find it at zero (or reach it) rather than wait
// on completions its own thread holds back.
std::atomic<int> gWaitsSettled{0};
std::atomic<int> gWaitsStuck{0};
int32_t* gFirstCounter = nullptr;
void waitForFirst(jqBatch*) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (jqReadCounter(gFirstCounter) != 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      gWaitsStuck.fetch_add(1);
      return;
    }
    std::this_thread::yield();  // runs nothing meanwhile
  }
  gWaitsSettled.fetch_add(1);
}
jqJobType gWaitKind("WaitForFirst", 1, &waitForFirst);
// Holds the worker until the round's batches are all queued.
std::atomic<bool> gRelease{false};
void holdWorker(jqBatch*) {
  while (!gRelease.load()) std::this_thread::yield();
}
jqJobType gHoldKind("HoldWorker", 1, &holdWorker);

TEST_F(JobQueueThreads, AKernelWaitingOnAnEarlierCounterIsNotHeldUpByItsOwnThread) {
  start(3);
  gWaitsSettled = gWaitsStuck = 0;
  constexpr int kRounds = 40;
  std::thread client([] {
    for (int round = 1; round <= kRounds; ++round) {
      int32_t first = 0;
      int32_t second = 0;
      int32_t third = 0;
      int32_t held = 0;
      gFirstCounter = &first;
      gRelease.store(false);
      jqSubmit(&gHoldKind, nullptr, 0, &held);
      for (int i = 0; i < 3 * round; ++i) jqSubmit(&gKindA, &round, sizeof round, &first);
      jqSubmit(&gWaitKind, nullptr, 0, &second);
      // Batches after it, so that the worker does not find the queue empty
      // (and count down what it holds) just before the waiting one.
      for (int i = 0; i < 3; ++i) jqSubmit(&gKindB, &round, sizeof round, &third);
      gRelease.store(true);
      for (int32_t* counter : {&held, &first, &second, &third})
        while (jqReadCounter(counter) != 0) std::this_thread::yield();
      if (gWaitsStuck.load() != 0) break;
    }
  });
  client.join();
  EXPECT_EQ(gWaitsStuck.load(), 0);
  EXPECT_EQ(gWaitsSettled.load(), kRounds);
  EXPECT_EQ(gRunsA.load(), 3 * kRounds * (kRounds + 1) / 2);
  EXPECT_EQ(gRunsB.load(), 3 * kRounds);
  EXPECT_EQ(jqGetPendingCount(), 0);
}

// The main thread takes batches in every other round, so the worker is often
// woken for a batch that is already gone; in the rounds between, only the
// worker runs them, and it must still be woken for each.
TEST_F(JobQueueThreads, SleepingWorkerWakesAfterOtherThreadsTookTheBatchesItWasWokenFor) {
  start(3);
  constexpr int kRounds = 300;
  std::atomic<bool> mainHelps{false};
  std::atomic<bool> done{false};
  std::thread client([&] {
    for (int round = 1; round <= kRounds; ++round) {
      int32_t counter = 0;
      mainHelps.store(round % 2 == 0);
      for (int i = 0; i < round % 3 + 1; ++i) jqSubmit(&gKindA, &round, sizeof round, &counter);
      while (jqReadCounter(&counter) != 0) std::this_thread::yield();
      mainHelps.store(false);
      if (round % 25 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    done.store(true);
  });
  while (!done.load()) {
    if (!mainHelps.load() || !jqRunOneBatch()) std::this_thread::yield();
  }
  client.join();
  int expectedRuns = 0;
  long expectedSum = 0;
  for (int round = 1; round <= kRounds; ++round) {
    expectedRuns += round % 3 + 1;
    expectedSum += static_cast<long>(round) * (round % 3 + 1);
  }
  EXPECT_EQ(gRunsA.load(), expectedRuns);
  EXPECT_EQ(gSumA.load(), expectedSum);
  EXPECT_EQ(jqGetPendingCount(), 0);
}

// The main thread submits faster than the workers run, so the batch heap
// usually fills and both threads run batches themselves; the warning about
// it is given at most once, whichever threads find the heap full.
TEST_F(JobQueueThreads, TwoSubmittingThreadsGetExactCompletionCounts) {
  kwReportCapture capture;
  start(3);
  constexpr int kBatches = 5000;
  std::thread other([] {
    int32_t counter = 0;
    for (int i = 0; i < kBatches; ++i) {
      const int value = i % 7;
      ASSERT_EQ(jqSubmit(&gKindB, &value, sizeof value, &counter), 0);
      if (i % 100 == 99) jqWait(&counter);
    }
    jqWait(&counter);
    EXPECT_EQ(counter, 0);
  });
  int32_t counter = 0;
  long expected = 0;
  for (int i = 0; i < kBatches; ++i) {
    const int value = i % 11;
    expected += value;
    ASSERT_EQ(jqSubmit(&gKindA, &value, sizeof value, &counter), 0);
  }
  jqWait(&counter);
  EXPECT_EQ(counter, 0);
  EXPECT_EQ(gRunsA.load(), kBatches);
  EXPECT_EQ(gSumA.load(), expected);
  other.join();
  long expectedB = 0;
  for (int i = 0; i < kBatches; ++i) expectedB += i % 7;
  EXPECT_EQ(gRunsB.load(), kBatches);
  EXPECT_EQ(gSumB.load(), expectedB);
  jqWait(nullptr);
  EXPECT_EQ(jqGetPendingCount(), 0);
  int fullHeapWarnings = 0;
  for (const kwReportCapture::Report& r : capture.reports()) {
    if (r.text.find("batch heap full") != std::string::npos) ++fullHeapWarnings;
  }
  EXPECT_LE(fullHeapWarnings, 1);
}

// A thread other than the one that started the queue flushes it while the
// starting thread flushes too: each runs batches on a worker record of its
// own, and every batch runs once.
TEST_F(JobQueueThreads, FlushesOnTwoThreadsRunEveryBatchOnce) {
  start(1);  // no second worker: the two flushing threads run everything
  constexpr int kBatches = 4000;
  std::atomic<bool> go{false};
  std::thread other([&] {
    while (!go.load()) std::this_thread::yield();
    for (int i = 0; i < 200; ++i) jqFlush(nullptr);
  });
  int32_t counter = 0;
  for (int i = 0; i < kBatches; ++i) {
    const int value = 1;
    ASSERT_EQ(jqSubmit(&gKindA, &value, sizeof value, &counter), 0);
    if (i == 100) go.store(true);
    if (i % 50 == 49) jqFlush(nullptr);
  }
  go.store(true);
  jqWait(&counter);
  other.join();
  EXPECT_EQ(counter, 0);
  EXPECT_EQ(gRunsA.load(), kBatches);
  EXPECT_EQ(gSumA.load(), kBatches);
}

// Batches that run a while each, pushed one by one with gaps, between rows
// of short ones pushed at once: the worker takes the long ones as they come
// and keeps behind the rows, and either way runs every batch once, in the
// order of the queue (the client only watches its counter, so the worker
// alone runs them).
std::atomic<int> gNextSequence{0};
std::atomic<int> gOutOfOrder{0};
void sequenced(jqBatch* batch) {
  int value[2];  // sequence number, microseconds to run
  std::memcpy(value, batch->data, sizeof value);
  if (gNextSequence.load() != value[0]) gOutOfOrder.fetch_add(1);
  gNextSequence.store(value[0] + 1);
  const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(value[1]);
  while (std::chrono::steady_clock::now() < until) {
  }
  if (!pthread_equal(pthread_self(), gMain)) gRunsOffMain.fetch_add(1);
}
jqJobType gSequencedKind("Sequenced", 1, &sequenced);

TEST_F(JobQueueThreads, TrickledLongBatchesAndRowsOfShortOnesRunOnceInQueueOrder) {
  start(3);
  gNextSequence = 0;
  gOutOfOrder = 0;
  const struct {
    int batches;
    int runMicroseconds;
    int gapMicroseconds;  // the client's wait after each push
  } rows[] = {{40, 20, 10}, {300, 0, 0}, {40, 30, 5}, {300, 0, 0}, {20, 15, 40}};
  int total = 0;
  for (const auto& row : rows) total += row.batches;
  std::thread client([&] {
    int32_t counter = 0;
    int sequence = 0;
    for (const auto& row : rows) {
      for (int i = 0; i < row.batches; ++i) {
        const int value[2] = {sequence++, row.runMicroseconds};
        EXPECT_EQ(jqSubmit(&gSequencedKind, value, sizeof value, &counter), 0);
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(row.gapMicroseconds);
        while (std::chrono::steady_clock::now() < until) {
        }
      }
    }
    while (jqReadCounter(&counter) != 0) std::this_thread::yield();
  });
  client.join();
  EXPECT_EQ(gNextSequence.load(), total);
  EXPECT_EQ(gOutOfOrder.load(), 0);
  EXPECT_EQ(gRunsOffMain.load(), total);
  EXPECT_EQ(jqGetPendingCount(), 0);
}

TEST_F(JobQueueThreads, StopRunsWhatIsPendingAndJoinsTheWorker) {
  start(3);
  for (int i = 0; i < 100; ++i) jqSubmit(&gKindA, &i, sizeof i, nullptr);
  jqStop();
  EXPECT_EQ(gRunsA.load(), 100);
  EXPECT_FALSE(jqIsRunning());
  EXPECT_FALSE(jqGetWorker(1)->hasThread);
}

}  // namespace
