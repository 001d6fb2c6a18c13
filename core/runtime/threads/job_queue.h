#pragma once

#include <pthread.h>

#include <cstddef>
#include <cstdint>

#include "core/runtime/threads/atomic_heap.h"
#include "core/runtime/threads/atomic_queue_mutex.h"
#include "core/runtime/threads/job_batch.h"
#include "core/runtime/threads/job_queue_profile.h"

// The job queue: batches of small work run on the thread that starts the
// queue and on at most one worker thread.
//
// Two worker records: record 0 (worker number 1) is the initialising thread,
// which never sleeps in the queue but runs batches itself while it waits;
// record 1 (worker number 2) gets a thread of its own when bit 1 of the
// processor mask is set, and sleeps on a condition variable while nothing is
// pending. Everything is plain functions over one process-wide state.
//
// Counters: the pending count (batches pushed and not yet run) and each
// batch's completion counter change only atomically; a thread that runs
// several batches of one counter in a row may count them down together, but
// always before it runs a batch of another counter, looks for work, sleeps
// or returns from a wait. The batch queues take their own spin locks; the
// mutex only guards sleeping and the quit flag.
//
// A kernel must not wait on a counter of batches that could only run on its
// own thread.

namespace Core {

class kwMemoryPool;

// Node chunks of the batch queues come from the job queue's atomic heap.
struct jqBatchQueueAllocator {
  static void* Alloc(size_t size, size_t alignment);
  static void Free(void* block);
};

constexpr int kJqNodesPerChunk = 28;
using jqBatchQueue = jqAtomicQueueMutex<jqBatch, kJqNodesPerChunk, jqBatchQueueAllocator>;

constexpr int kJqMaxQueuesPerWorker = 8;
constexpr int kJqGlobalQueuePriority = 1000;
constexpr size_t kJqWorkerStackSize = 0x10000;

struct jqWorker {
  bool started;
  pthread_t thread;    // valid when hasThread (record 1 once started)
  bool hasThread;
  jqWorker* self;
  int workerNumber;    // record 0: 1, record 1: 2, 0: disabled
  int processorIndex;  // record 0: 0, record 1: 1
  int queueCount;      // at most kJqMaxQueuesPerWorker
  jqBatchQueue* queues[kJqMaxQueuesPerWorker];  // ascending priority value
  int priorities[kJqMaxQueuesPerWorker];
  jqBatchQueue* currentQueue;  // while a batch runs, for its kernel
  jqBatch* currentBatch;
};

// The settings the queue reads, with their defaults. They stand for
// "Core/@jobqueueProcessorMask" (0 keeps the mask made from the processor
// count), "Core/@jobqueueBatchDataHeapSize" (KB) and
// "Core/@jobqueueProfileEventCount"; the settings registry supplies them once
// it exists.
struct jqSettings {
  int processorMask = 0;
  int batchDataHeapSize = 256;
  int profileEventCount = 0;
};

using jqStartCallback = void (*)(int processorIndex);

// The pool for the heap and the profiling ring (null: the system heap).
void jqSetMemoryPool(kwMemoryPool* pool);
// Sets up the heap, the ring, the locks and the global queue on the calling
// thread (which becomes record 0's thread). 1 when memory is missing or the
// queue is already set up.
int jqInit(const jqSettings* settings = nullptr);
void jqInitSync();
// Adds a queue to the lists of the workers in the mask (bit 0 record 0,
// bit 1 record 1), before the first entry with a priority value >= the new
// one. 1 (with a report) when a list is full; the queue is then not added.
int jqRegisterQueue(jqBatchQueue* queue, uint32_t workerMask, int priority);
// Takes a queue out of both workers' lists.
void jqUnregisterQueue(jqBatchQueue* queue);
// Applies the processor mask (bit 0 always set) and starts the workers.
void jqStart(const jqSettings* settings = nullptr);
void jqStartWorkers();
// Runs every pending batch, then stops and joins the worker thread.
void jqStopWorkers();
void jqStop();
void jqShutdownSync();
// jqShutdownSync, then gives the heap and the ring back to the pool.
void jqShutdown();

// Queues one batch of the kind with `length` bytes of data; the counter (when
// given) rises now and drops when the batch has run. 1 (with a report) when
// length exceeds the batch's data size; nothing is queued then.
int jqSubmit(const jqJobType* kind, const void* data, size_t length, int32_t* counter);
void jqPushBatch(jqBatchQueue* queue, jqBatch* batch);
// Returns when the counter (null: every pending batch) reaches 0; the
// calling thread runs batches meanwhile.
void jqWait(int32_t* counter);
void jqFlush(int32_t* counter);
// Runs one batch of the global queue on the calling thread; false when there
// was none.
bool jqRunOneBatch();
bool jqHelpOnce();

void jqSetStartCallback(jqStartCallback callback);

// State queries.
jqAtomicHeap* jqGetAtomicHeap();
jqBatchQueue* jqGetGlobalQueue();
uint32_t jqGetProcessorMask();
const jqWorker* jqGetWorker(int record);
bool jqIsRunning();
int32_t jqGetPendingCount();
// The batch the calling thread's worker is running (for kernels), or null.
jqBatch* jqGetCurrentBatch();
// A counter's value, read atomically.
int32_t jqReadCounter(const int32_t* counter);

}  // namespace Core
