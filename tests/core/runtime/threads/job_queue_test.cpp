/*
 * Runs the job queue with processor mask 1, so no second worker thread exists and batches run on
 * the test's own thread. Kernels append a line per batch to a shared list, and the tests compare
 * that list with the expected text and order. A test calls start() first, submits or pushes
 * batches, then waits, since a plain submit normally just queues. The fixture stops and shuts down
 * the queue after each test, so a queue registered from a local variable must be unregistered
 * before the test body ends.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/runtime/platform/os/os_thread.h"
#include "job_queue_fixture.h"

using namespace Core;

namespace {

// Written without a lock, which holds only while kernels stay on the test's thread, as they do
// under start(1).
std::vector<std::string> gRan;
pthread_t gRanOn;

// The buffer has one byte more than a batch's data, so a batch that fills all its bytes still ends
// in a zero. Shorter text stops at its first zero byte: "block 3" with count 1 gives
// "Decompress:block 3:1".
void recordKernel(jqBatch* batch) {
  char text[kJqBatchDataSize + 1] = {};
  std::memcpy(text, batch->data, kJqBatchDataSize);
  gRan.push_back(std::string(batch->kind->name) + ":" + text + ":" + std::to_string(batch->count));
  gRanOn = pthread_self();
  EXPECT_EQ(jqGetCurrentBatch(), batch);
}

jqJobType gDecompress("Decompress", 1, &recordKernel);
jqJobType gSorting("IntraMeshSorting", 7, &recordKernel);

struct FlushingKind : jqJobType {
  FlushingKind() : jqJobType("Flushing", 0, &recordKernel) { flags = kFlushAfterSubmit; }
} gFlushing;

// The length leaves out the terminating zero. A failed ASSERT here returns from this helper alone;
// the calling test goes on.
void submitText(const jqJobType* kind, const char* text, int32_t* counter) {
  ASSERT_EQ(jqSubmit(kind, text, std::strlen(text), counter), 0);
}

class JobQueueSingle : public JobQueueTest {
 protected:
  void SetUp() override { gRan.clear(); }
};

TEST_F(JobQueueSingle, WaitOnTheInitialisingThreadRunsTheBatchThere) {
  start(1);
  EXPECT_EQ(jqGetProcessorMask(), 1u);
  EXPECT_EQ(jqGetWorker(1)->workerNumber, 0);
  EXPECT_FALSE(jqGetWorker(1)->started);
  int32_t counter = 0;
  submitText(&gDecompress, "block 3", &counter);
  submitText(&gSorting, "mesh", &counter);
  // Two submits have raised the counter to 2 while no kernel has run; the wait below does the
  // work.
  EXPECT_EQ(counter, 2);
  EXPECT_TRUE(gRan.empty());
  jqWait(&counter);
  EXPECT_EQ(counter, 0);
  EXPECT_TRUE(pthread_equal(gRanOn, pthread_self()));
  // In submission order, each with its kind's name and count word.
  EXPECT_EQ(gRan, (std::vector<std::string>{"Decompress:block 3:1", "IntraMeshSorting:mesh:7"}));
  EXPECT_EQ(jqGetPendingCount(), 0);
  EXPECT_EQ(jqGetCurrentBatch(), nullptr);
}

TEST_F(JobQueueSingle, FlushFlagRunsEveryPendingBatchBeforeSubmitReturns) {
  start(1);
  int32_t counter = 0;
  submitText(&gDecompress, "first", &counter);
  submitText(&gFlushing, "now", &counter);
  EXPECT_EQ(counter, 0);
  EXPECT_EQ(gRan, (std::vector<std::string>{"Decompress:first:1", "Flushing:now:0"}));
}

TEST_F(JobQueueSingle, WaitOnACounterAtZeroOrWithoutCounterReturns) {
  start(1);
  int32_t counter = 0;
  jqWait(&counter);
  submitText(&gDecompress, "uncounted", nullptr);
  // With no counter to watch, a null wait runs what is pending.
  jqWait(nullptr);
  EXPECT_EQ(gRan.size(), 1u);
  EXPECT_EQ(jqGetPendingCount(), 0);
}

TEST_F(JobQueueSingle, OversizedDataIsRefusedAndNothingIsQueued) {
  start(1);
  unsigned char data[kJqBatchDataSize + 1] = {};
  int32_t counter = 0;
  // One byte over the limit: refused with 1, like the null kind below. Only the third submit, at
  // exactly the limit, raises the counter, hence 1 afterwards.
  EXPECT_EQ(jqSubmit(&gDecompress, data, sizeof data, &counter), 1);
  EXPECT_EQ(jqSubmit(nullptr, data, 4, &counter), 1);
  EXPECT_EQ(jqSubmit(&gDecompress, data, kJqBatchDataSize, &counter), 0);
  EXPECT_EQ(counter, 1);
  jqWait(&counter);
}

TEST_F(JobQueueSingle, QueuesAreScannedInAscendingPriorityValue) {
  start(1);
  jqBatchQueue urgent;
  ASSERT_EQ(urgent.Init(), 0);
  ASSERT_EQ(jqRegisterQueue(&urgent, 1, 10), 0);
  // The global queue is already registered, so the new one makes two; its value 10 sorts it ahead.
  ASSERT_EQ(jqGetWorker(0)->queueCount, 2);
  EXPECT_EQ(jqGetWorker(0)->queues[0], &urgent);
  EXPECT_EQ(jqGetWorker(0)->priorities[1], kJqGlobalQueuePriority);

  submitText(&gDecompress, "global", nullptr);
  jqBatch batch{};
  batch.kind = &gSorting;
  std::memcpy(batch.data, "urgent", 7);
  // Pushed after the global batch, yet it runs first because its queue is scanned first.
  jqPushBatch(&urgent, &batch);
  jqWait(nullptr);
  EXPECT_EQ(gRan, (std::vector<std::string>{"IntraMeshSorting:urgent:7", "Decompress:global:1"}));
  // The worker's table holds a pointer to this local queue, so it is taken out before the queue
  // shuts down.
  jqUnregisterQueue(&urgent);
  urgent.Shutdown();
}

TEST_F(JobQueueSingle, NineQueuesOnOneWorkerAreRefused) {
  start(1);
  jqBatchQueue queues[8];
  // Seven queues plus the global one fill the worker's eight places, so the next registration
  // returns 1 and the count stays at 8.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(jqRegisterQueue(&queues[i], 1, i), 0);
  EXPECT_EQ(jqRegisterQueue(&queues[7], 1, 7), 1);
  EXPECT_EQ(jqGetWorker(0)->queueCount, 8);
  for (auto& q : queues) jqUnregisterQueue(&q);
}

TEST_F(JobQueueSingle, ProfileRingKeepsTheFirstEventsAndDropsLaterOnes) {
  start(1, 4);
  int32_t counter = 0;
  submitText(&gDecompress, "a", &counter);
  jqWait(&counter);
  submitText(&gDecompress, "b", &counter);
  jqWait(&counter);
  int recorded = 0;
  const jqProfileEvent* events = jqProfileGetEvents(&recorded);
  ASSERT_NE(events, nullptr);
  ASSERT_EQ(recorded, 4);
  // The first wait fills all four places: the flush opens, the batch opens inside it, then each
  // closes with "$end". Batch "b" still runs, but its events find no room.
  const char* names[] = {"jqFlush", "Decompress", "$end", "$end"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_STREQ(events[i].name, names[i]) << i;
    EXPECT_EQ(events[i].threadId, kwOsCurrentThreadId());
    EXPECT_EQ(events[i].zero, 0u);
  }
  EXPECT_LE(events[0].time, events[3].time);
  EXPECT_EQ(gRan.size(), 2u);
}

TEST_F(JobQueueSingle, TheInitialisingThreadIsNamedPrimary) {
  start(1);
  EXPECT_STREQ(jqGetThreadName(kwOsCurrentThreadId()), "Primary");
  EXPECT_EQ(jqGetThreadNameCount(), 1);
}

// Many queued batches with a tiny heap: once no node chunk is left, a push
// runs its batch on the submitting thread instead of losing it.
TEST_F(JobQueueSingle, FullBatchHeapRunsBatchesOnTheSubmittingThread) {
  start(1, 0, 16);
  int32_t counter = 0;
  constexpr int kBatches = 500;
  for (int i = 0; i < kBatches; ++i) submitText(&gDecompress, "x", &counter);
  EXPECT_GT(gRan.size(), 0u);  // some ran at once
  // Fewer than 500 at this point shows that other batches were queued, not run at once; the wait
  // runs the rest.
  EXPECT_LT(gRan.size(), static_cast<size_t>(kBatches));
  jqWait(&counter);
  EXPECT_EQ(gRan.size(), static_cast<size_t>(kBatches));
  EXPECT_EQ(counter, 0);
  EXPECT_EQ(jqGetPendingCount(), 0);
}

// A short batch's data reads as zeros after its bytes, even in a node that
// a batch with all 112 bytes used before.
int gNonZeroTail = -1;
void countNonZeroTail(jqBatch* batch) {
  gNonZeroTail = 0;
  // Counting starts at 2 because the test sends the two bytes "ab". The count restarts on each
  // run, and its initial -1 would show that the kernel had not run.
  for (size_t i = 2; i < kJqBatchDataSize; ++i) gNonZeroTail += batch->data[i] != 0;
  recordKernel(batch);
}
jqJobType gTailCheck("TailCheck", 3, &countNonZeroTail);

TEST_F(JobQueueSingle, AShortBatchReadsZerosAfterItsDataInANodeUsedBefore) {
  start(1);
  const std::string full(kJqBatchDataSize, 'y');
  // Full batches until every node of the chunk (the first dummy too) has
  // held one: nodes given up by pops come back only once the free list runs
  // dry. Then the short ones, each in a node a full batch used before.
  constexpr int kRounds = kJqNodesPerChunk + 2;
  for (int round = 0; round < kRounds; ++round) {
    int32_t counter = 0;
    ASSERT_EQ(jqSubmit(&gDecompress, full.data(), full.size(), &counter), 0);
    // Waiting in each round keeps one batch in flight, so successive rounds move through the
    // chunk's nodes.
    jqWait(&counter);
  }
  for (int round = 0; round < kRounds; ++round) {
    int32_t counter = 0;
    submitText(&gTailCheck, "ab", &counter);
    jqWait(&counter);
    EXPECT_EQ(gNonZeroTail, 0) << "short batch " << round;
  }
  ASSERT_EQ(gRan.size(), 2u * kRounds);
  // The full batches take entries 0 to kRounds - 1, so this is the first short one.
  EXPECT_EQ(gRan[kRounds], "TailCheck:ab:3");
  EXPECT_EQ(gRan[0], "Decompress:" + full + ":1");
  // A batch pushed whole keeps all its bytes.
  jqBatch batch{};
  batch.kind = &gDecompress;
  std::memcpy(batch.data, full.data(), full.size());
  // Goes to the queue directly, without jqSubmit's copy by length and without a counter, so the
  // wait below passes null.
  jqPushBatch(jqGetGlobalQueue(), &batch);
  jqWait(nullptr);
  EXPECT_EQ(gRan.back(), "Decompress:" + full + ":1");
}

TEST_F(JobQueueSingle, InitTwiceIsRefused) {
  start(1);
  jqSettings s;
  EXPECT_EQ(jqInit(&s), 1);
}

}  // namespace
