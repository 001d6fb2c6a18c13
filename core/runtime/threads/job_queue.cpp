#include "core/runtime/threads/job_queue.h"

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/platform/os/os_thread.h"
#include "core/runtime/text/report.h"

namespace Core {

namespace {

constexpr size_t kMemoryAlignment = 128;
// Polls of the counter by a flushing thread that found nothing to run,
// before it yields.
constexpr int kFlushSpins = 256;
// The worker thread keeps this many batches behind a submitter, and pauses
// this long before it takes the last ones of a queue.
constexpr int kBehindBatches = 4;
constexpr int kBehindSpins = 64;
// A batch that runs longer than this (processor ticks, a few microseconds:
// the pause above several times over) counts as long.
constexpr uint64_t kLongBatchTicks = 8192;
// Looks at the queues (kBehindSpins pauses apart) before the worker sleeps:
// about 60 us on current processors. A worker woken from its sleep starts
// tens of microseconds after the push that woke it, and a submitter that
// feeds it a row of batches (a reader's block decodes, one for each block
// read that ends) leaves gaps of that order between them: a worker that
// looks that long most often finds the next batch itself, sparing the
// submitter its wake-up call and itself the late start. The look is
// bounded, so that an idle worker still sleeps within moments.
constexpr int kLooksBeforeSleep = 32;

struct JobQueueState {
  std::atomic<int32_t> pending{0};
  jqBatchQueue globalQueue;
  jqWorker workers[2] = {};
  uint32_t processorMask = 0;
  // Read by every push: on a line of their own, away from the mutex and the
  // condition that the worker writes as it sleeps and wakes.
  alignas(64) std::atomic<int> idle{0};
  // A wake-up is on its way to the sleeping worker: set by the push that
  // signals, cleared by the worker under the mutex before each wait.
  std::atomic<bool> wakeSent{false};
  alignas(64) pthread_t initThread{};
  bool initialised = false;
  bool syncReady = false;
  std::atomic<bool> running{false};
  jqStartCallback startCallback = nullptr;
  pthread_mutex_t mutex{};
  bool quit = false;  // under mutex
  pthread_cond_t condition{};

  kwMemoryPool* pool = nullptr;
  jqAtomicHeap heap;
  void* heapArea = nullptr;
  void* heapBitmaps = nullptr;
  jqProfileEvent* ring = nullptr;
  // The full-heap warning is given once per start-up; any submitting thread
  // may find the heap full, so the flag is claimed by an atomic exchange.
  std::atomic<bool> reportedFullHeap{false};
};

// A chunk of nodes takes one 4 KB block of the batch heap.
static_assert(jqBatchQueue::kChunkBytes <= 4096);

JobQueueState gJq;
// The calling thread's worker record (the queue's thread-specific key).
thread_local jqWorker* tWorker = nullptr;
// The worker thread's last batch taken from a queue that held only a few
// ran long (see runFirstAvailableBehind).
thread_local bool tLongBatches = false;

// A cheap processor tick count, for telling short batches from long ones;
// elsewhere a monotonic clock in nanoseconds.
uint64_t cpuTicks() {
#if defined(__x86_64__) || defined(__i386__)
  return __rdtsc();
#else
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
#endif
}

void* takeMemory(size_t size) {
  if (gJq.pool != nullptr) return gJq.pool->allocateAligned(size, kMemoryAlignment);
  return std::aligned_alloc(kMemoryAlignment, (size + kMemoryAlignment - 1) / kMemoryAlignment * kMemoryAlignment);
}

void giveMemory(void* block) {
  if (block == nullptr) return;
  if (gJq.pool != nullptr) {
    gJq.pool->free(block);
  } else {
    std::free(block);
  }
}

bool onInitThread() { return gJq.initialised && pthread_equal(pthread_self(), gJq.initThread); }

int32_t pendingOrCounter(const int32_t* counter) {
  return counter != nullptr ? jqReadCounter(counter) : gJq.pending.load(std::memory_order_acquire);
}

void jqExecuteBatch(const jqJobType* kind, jqBatch* batch) {
  jqProfileEventRecord(kind->name);
  kind->kernel(batch);
  jqProfileEventRecord("$end");
}

// Completions a thread has run but not yet counted down. A thread that runs
// batch after batch of one counter counts them down together: the pending
// count and the counter are words every submitter writes too, and lowering
// them for each batch trades their cache lines between the threads on every
// batch. The counts held back are settled before a batch of another counter
// runs (so a kernel that waits never waits on a completion its own thread
// holds back: only batches of its own counter are held, and a batch waiting
// on its own counter could never end anyway), after kSettleEvery batches,
// and before the thread looks for work elsewhere, yields, sleeps or returns
// to its caller.
struct Unsettled {
  int32_t* counter = nullptr;
  int32_t batches = 0;
};
thread_local Unsettled tUnsettled;
constexpr int32_t kSettleEvery = 64;

void settle() {
  Unsettled& u = tUnsettled;
  if (u.batches == 0) return;
  const int32_t batches = u.batches;
  int32_t* counter = u.counter;
  u.batches = 0;
  u.counter = nullptr;
  // The pending count first: a thread whose counter reads 0 finds the
  // pending count without those batches too.
  gJq.pending.fetch_sub(batches, std::memory_order_acq_rel);
  if (counter != nullptr) std::atomic_ref<int32_t>(*counter).fetch_sub(batches, std::memory_order_acq_rel);
}

// Runs a popped batch on the calling thread's worker; its completion is
// counted by settle.
void runBatch(jqWorker* worker, jqBatchQueue* queue, jqBatch* batch) {
  int32_t* counter = batch->counter;
  if (tUnsettled.batches != 0 && tUnsettled.counter != counter) settle();
  worker->currentQueue = queue;
  worker->currentBatch = batch;
  jqExecuteBatch(batch->kind, batch);
  worker->currentBatch = nullptr;
  worker->currentQueue = nullptr;
  // A kernel that waited ran other batches here meanwhile.
  if (tUnsettled.batches != 0 && tUnsettled.counter != counter) settle();
  tUnsettled.counter = counter;
  if (++tUnsettled.batches >= kSettleEvery) settle();
}

// One scan of the worker's queues in list order; true when a batch ran.
bool runFirstAvailable(jqWorker* worker) {
  for (int i = 0; i < worker->queueCount; ++i) {
    jqBatchQueue* queue = worker->queues[i];
    jqBatch batch;
    if (queue->LooksNonEmpty() && queue->Pop(&batch)) {
      runBatch(worker, queue, &batch);
      return true;
    }
  }
  return false;
}

// The scan of the worker thread, which keeps a few steps behind a
// submitter: it takes a batch at once only when kBehindBatches newer ones
// follow it in its queue. The last batches of a queue are the ones its
// submitter is still writing and linking: taking each the moment it is
// pushed, the worker would trade those nodes' lines with the submitter for
// every batch. Left alone for a short pause, they are either followed by
// then (the submitter goes on) or taken (the submitter stopped).
//
// The pause pays only while batches are short. Where the last batch taken
// this way ran for longer than kLongBatchTicks, a queue that holds only a
// few batches after it is one that its submitter fills slowly (a block
// decode per block read, say): the line traded for such a batch is nothing
// beside its run, while the pause would leave the worker idle before each
// one. The worker then takes the batch at once, and times it in turn.
bool runFirstAvailableBehind(jqWorker* worker) {
  for (int i = 0; i < worker->queueCount; ++i) {
    jqBatchQueue* queue = worker->queues[i];
    if (!queue->LooksNonEmpty()) continue;
    jqBatch batch;
    if (queue->PopFollowed(&batch, kBehindBatches)) {
      runBatch(worker, queue, &batch);
      return true;
    }
    // The first queue that holds batches holds only a few: pause (after
    // short batches), then scan again and take what is there.
    settle();
    if (!tLongBatches)
      for (int spin = 0; spin < kBehindSpins; ++spin) kwCpuRelax();
    const uint64_t start = cpuTicks();
    const bool ran = runFirstAvailable(worker);
    if (ran) tLongBatches = cpuTicks() - start > kLongBatchTicks;
    return ran;
  }
  return false;
}

// True when one of the worker's queues seems to hold a batch.
bool anyQueued(const jqWorker* worker) {
  for (int i = 0; i < worker->queueCount; ++i)
    if (worker->queues[i]->LooksNonEmpty()) return true;
  return false;
}

// False when the queue is quitting. The worker sleeps as soon as its queues
// are empty, even while batches run elsewhere: a worker that stays awake
// takes every batch the moment it is pushed, so that submitter and worker
// trade the queue's lines for each batch, while a sleeping one wakes to a
// queue the submitter filled meanwhile and runs a row of batches.
bool jqWaitForWork(const jqWorker* worker) {
  pthread_mutex_lock(&gJq.mutex);
  // Sequentially consistent: the idle count rises before the queues are
  // read, as a push links its batch (a sequentially consistent store)
  // before it reads the idle count.
  gJq.idle.fetch_add(1);
  // The flag is cleared under the mutex before every wait, then the
  // queues read. A push that read the idle count while this worker was
  // awake may set the flag late and signal a wait that finds nothing to
  // do: cleared only once per sleep, the flag would stay set through the
  // next wait and every later push would skip its signal. Cleared before
  // each wait, a push that finds it set after the clear relies on a signal
  // still to come (it needs the mutex this wait gives up), and a push whose
  // batch the read misses exchanges the flag after the clear.
  for (;;) {
    gJq.wakeSent.store(false);
    if (gJq.quit || anyQueued(worker)) break;
    pthread_cond_wait(&gJq.condition, &gJq.mutex);
  }
  const bool quitting = gJq.quit;
  gJq.idle.fetch_sub(1);
  pthread_mutex_unlock(&gJq.mutex);
  return !quitting;
}

void jqRunWorker(jqWorker* worker, int mode) {
  if (gJq.startCallback != nullptr && worker->processorIndex >= 1) gJq.startCallback(worker->processorIndex);
  jqWorker* previous = tWorker;
  tWorker = worker;
  for (;;) {
    if (mode == 1 ? runFirstAvailable(worker) : runFirstAvailableBehind(worker)) continue;
    settle();
    if (mode == 1) break;
    // A submitter in the middle of a row of batches pushes the next one
    // within moments: look again a few times before sleeping, as a sleep
    // costs the submitter a wake-up call.
    bool queued = false;
    for (int look = 0; look < kLooksBeforeSleep && !queued; ++look) {
      for (int spin = 0; spin < kBehindSpins; ++spin) kwCpuRelax();
      queued = anyQueued(worker);
    }
    if (queued) continue;
    if (!jqWaitForWork(worker)) break;
  }
  tWorker = previous;
}

void* jqWorkerMain(void* argument) {
  auto* worker = static_cast<jqWorker*>(argument);
  char name[kJqThreadNameLength];
  std::snprintf(name, sizeof name, "JQ Worker %d (Processor 0x%x)", worker->workerNumber,
                static_cast<unsigned>(worker->processorIndex));
  jqSetThreadName(name);
  kwOsSetCurrentThreadName(name);
  jqRunWorker(worker, 0);
  return nullptr;
}

void wakeIdleWorker() {
  // A push linked its batch before this read (both sequentially
  // consistent), and a worker going to sleep raises the idle count before
  // it reads the queues: one of them sees the other.
  // One signal per sleep: the flag is cleared by the worker as it goes to
  // sleep (under the mutex), so later pushes skip the mutex until then.
  if (gJq.idle.load() > 0 && gJq.syncReady && !gJq.wakeSent.load() && !gJq.wakeSent.exchange(true)) {
    // Under the mutex, so that a worker between its check and its sleep
    // cannot miss the wake-up.
    pthread_mutex_lock(&gJq.mutex);
    pthread_cond_signal(&gJq.condition);
    pthread_mutex_unlock(&gJq.mutex);
  }
}

void pushBatch(jqBatchQueue* queue, jqBatch* batch, size_t bytes);

void removeFromWorker(jqWorker& worker, jqBatchQueue* queue) {
  int out = 0;
  for (int i = 0; i < worker.queueCount; ++i) {
    if (worker.queues[i] == queue) continue;
    worker.queues[out] = worker.queues[i];
    worker.priorities[out] = worker.priorities[i];
    ++out;
  }
  worker.queueCount = out;
}

}  // namespace

void* jqBatchQueueAllocator::Alloc(size_t size, size_t alignment) { return gJq.heap.Alloc(size, alignment); }

void jqBatchQueueAllocator::Free(void* block) { gJq.heap.Free(block); }

void jqSetMemoryPool(kwMemoryPool* pool) { gJq.pool = pool; }

int jqInit(const jqSettings* settings) {
  if (gJq.initialised) return 1;
  const jqSettings defaults;
  const jqSettings& s = settings != nullptr ? *settings : defaults;

  if (s.profileEventCount > 0) {
    gJq.ring = static_cast<jqProfileEvent*>(takeMemory(static_cast<size_t>(s.profileEventCount) * sizeof(jqProfileEvent)));
    jqProfileSetRing(gJq.ring, gJq.ring != nullptr ? s.profileEventCount : 0);
  }

  // n KB with smallest block n bytes: 11 levels, the smallest block 1/1024 of
  // the heap. The smallest block is kept a multiple of 16 so that the node
  // chunks' alignment holds for any setting.
  const int kb = s.batchDataHeapSize > 0 ? s.batchDataHeapSize : jqSettings().batchDataHeapSize;
  const size_t heapBytes = static_cast<size_t>(kb) * 1024;
  const size_t smallest = (static_cast<size_t>(kb) + 15) / 16 * 16;
  gJq.heapArea = takeMemory(heapBytes);
  gJq.heapBitmaps = takeMemory(jqAtomicHeap::GetBitmapStorageSize(heapBytes, smallest));
  if (gJq.heapArea == nullptr || gJq.heapBitmaps == nullptr ||
      gJq.heap.Init(gJq.heapArea, heapBytes, smallest, gJq.heapBitmaps) != 0) {
    kwReportError("Job queue: no memory for a batch heap of %d KB.", kb);
    jqShutdown();
    return 1;
  }

  std::memset(gJq.workers, 0, sizeof gJq.workers);
  gJq.processorMask = 3;
  gJq.initThread = pthread_self();
  gJq.initialised = true;
  jqInitSync();
  if (gJq.globalQueue.Init() != 0) {
    kwReportError("Job queue: no memory for the global queue.");
    jqShutdown();
    return 1;
  }
  // Both records serve the global queue: record 1 runs only when jqStart
  // enables it, and it must then find the queue whatever the mask was here.
  jqRegisterQueue(&gJq.globalQueue, 3, kJqGlobalQueuePriority);
  return 0;
}

void jqInitSync() {
  pthread_mutex_init(&gJq.mutex, nullptr);
  pthread_cond_init(&gJq.condition, nullptr);
  gJq.quit = false;
  gJq.syncReady = true;
  const int processors = kwOsGetProcessorCount();
  gJq.processorMask = processors >= 32 ? 0xFFFFFFFFu : (1u << processors) - 1u;
}

int jqRegisterQueue(jqBatchQueue* queue, uint32_t workerMask, int priority) {
  for (int r = 0; r < 2; ++r) {
    if ((workerMask & (1u << r)) && gJq.workers[r].queueCount >= kJqMaxQueuesPerWorker) {
      kwReportError("Job queue: worker record %d already serves %d queues.", r, kJqMaxQueuesPerWorker);
      return 1;
    }
  }
  for (int r = 0; r < 2; ++r) {
    if (!(workerMask & (1u << r))) continue;
    jqWorker& w = gJq.workers[r];
    int at = 0;
    while (at < w.queueCount && w.priorities[at] < priority) ++at;
    for (int i = w.queueCount; i > at; --i) {
      w.queues[i] = w.queues[i - 1];
      w.priorities[i] = w.priorities[i - 1];
    }
    w.queues[at] = queue;
    w.priorities[at] = priority;
    ++w.queueCount;
  }
  queue->_workerMask = workerMask;
  return 0;
}

void jqUnregisterQueue(jqBatchQueue* queue) {
  for (jqWorker& w : gJq.workers) removeFromWorker(w, queue);
}

void jqStart(const jqSettings* settings) {
  if (!gJq.initialised || gJq.running.load()) return;
  const int mask = settings != nullptr ? settings->processorMask : 0;
  if (mask != 0) gJq.processorMask = static_cast<uint32_t>(mask);
  gJq.processorMask |= 1u;
  for (int r = 0; r < 2; ++r) {
    jqWorker& w = gJq.workers[r];
    w.self = &w;
    w.workerNumber = r + 1;
    w.processorIndex = r;
    w.started = false;
    w.hasThread = false;
  }
  if (!(gJq.processorMask & 2u)) gJq.workers[1].workerNumber = 0;
  jqStartWorkers();
  gJq.running.store(true);
}

void jqStartWorkers() {
  jqSetThreadName("Primary");
  for (jqWorker& w : gJq.workers) {
    if (w.workerNumber == 0) continue;
    w.started = true;
    if (w.workerNumber == 1) continue;
    if (kwOsCreateThread(&w.thread, kJqWorkerStackSize, 128, &jqWorkerMain, &w) == 0) {
      w.hasThread = true;
    } else {
      // The initialising thread still runs every batch.
      kwReportError("Job queue: cannot start worker %d.", w.workerNumber);
      w.started = false;
    }
  }
}

void jqStopWorkers() {
  if (!gJq.initialised) return;
  jqFlush(nullptr);
  pthread_mutex_lock(&gJq.mutex);
  gJq.quit = true;
  pthread_cond_broadcast(&gJq.condition);
  pthread_mutex_unlock(&gJq.mutex);
  for (jqWorker& w : gJq.workers) {
    if (w.workerNumber != 0 && w.hasThread) {
      pthread_join(w.thread, nullptr);
      w.hasThread = false;
    }
    w.started = false;
  }
  pthread_mutex_lock(&gJq.mutex);
  gJq.quit = false;
  pthread_mutex_unlock(&gJq.mutex);
  gJq.running.store(false);
}

void jqStop() { jqStopWorkers(); }

void jqShutdownSync() {
  if (gJq.running.load()) jqStopWorkers();
  if (gJq.syncReady) {
    pthread_cond_destroy(&gJq.condition);
    pthread_mutex_destroy(&gJq.mutex);
    gJq.syncReady = false;
  }
  jqUnregisterQueue(&gJq.globalQueue);
  gJq.globalQueue.Shutdown();
  std::memset(gJq.workers, 0, sizeof gJq.workers);
  gJq.pending.store(0);
  gJq.idle.store(0);
  gJq.wakeSent.store(false);
  gJq.processorMask = 0;
  gJq.initialised = false;
  gJq.reportedFullHeap.store(false, std::memory_order_relaxed);
  jqResetThreadNames();
}

void jqShutdown() {
  jqShutdownSync();
  jqProfileSetRing(nullptr, 0);
  giveMemory(gJq.ring);
  giveMemory(gJq.heapArea);
  giveMemory(gJq.heapBitmaps);
  gJq.ring = nullptr;
  gJq.heapArea = nullptr;
  gJq.heapBitmaps = nullptr;
  gJq.heap.Reset();
}

int jqSubmit(const jqJobType* kind, const void* data, size_t length, int32_t* counter) {
  if (kind == nullptr || length > kJqBatchDataSize || (length != 0 && data == nullptr)) {
    kwReportError("Job queue: batch of kind '%s' refused (%zu bytes of data, at most %zu).",
                  kind != nullptr ? kind->name : "(none)", length, kJqBatchDataSize);
    return 1;
  }
  jqBatch batch;
  batch.kind = kind;
  batch.counter = counter;
  batch.count = 1;
  batch.flags = 0;
  if (length != 0) std::memcpy(batch.data, data, length);
  if (length < kJqBatchDataSize) std::memset(batch.data + length, 0, kJqBatchDataSize - length);
  // Only the header and the data's bytes go into the node; the queue clears
  // the rest of it.
  pushBatch(&gJq.globalQueue, &batch, offsetof(jqBatch, data) + length);
  return 0;
}

void jqPushBatch(jqBatchQueue* queue, jqBatch* batch) { pushBatch(queue, batch, sizeof(jqBatch)); }

namespace {

// jqPushBatch of a batch whose bytes from `bytes` on are zero.
void pushBatch(jqBatchQueue* queue, jqBatch* batch, size_t bytes) {
  const jqJobType* kind = batch->kind;
  batch->count = kind->countWord;
  batch->flags |= kind->flags;
  // The pending count and the counter rise before the batch can be popped.
  gJq.pending.fetch_add(1);
  if (batch->counter != nullptr) std::atomic_ref<int32_t>(*batch->counter).fetch_add(1, std::memory_order_acq_rel);
  if (!queue->PushFront(*batch, bytes)) {
    // No node and no memory for more: run the batch here and now rather
    // than lose it.
    if (!gJq.reportedFullHeap.exchange(true, std::memory_order_relaxed)) {
      kwReportWarning("Job queue: batch heap full; batches (first of kind '%s') run on the submitting thread.",
                      kind->name);
    }
    jqWorker local{};
    jqWorker* previous = tWorker;
    tWorker = &local;
    runBatch(&local, queue, batch);
    settle();
    tWorker = previous;
    return;
  }
  wakeIdleWorker();
  if (kind->flags & jqJobType::kFlushAfterSubmit) jqFlush(nullptr);
}

}  // namespace

void jqFlush(int32_t* counter) {
  if (!gJq.initialised) return;
  jqProfileEventRecord("jqFlush");
  wakeIdleWorker();
  // Record 0 belongs to the initialising thread; another thread flushing
  // runs a record of its own that serves record 0's queues. Only the queue
  // list is copied: it changes only while no batch runs, whereas the
  // current-batch fields are the starting thread's to write at any time.
  jqWorker local{};
  jqWorker* worker = &gJq.workers[0];
  if (!onInitThread()) {
    const jqWorker& primary = gJq.workers[0];
    local.self = &local;
    local.workerNumber = primary.workerNumber;
    local.processorIndex = primary.processorIndex;
    local.queueCount = primary.queueCount;
    for (int i = 0; i < primary.queueCount; ++i) {
      local.queues[i] = primary.queues[i];
      local.priorities[i] = primary.priorities[i];
    }
    worker = &local;
  }
  while (pendingOrCounter(counter) != 0) {
    jqRunWorker(worker, 1);
    // What is left runs on the other worker and mostly ends within a few
    // hundred cycles: poll a while before giving the processor away (a
    // yield costs a system call and often a whole time slice).
    for (int spin = 0; spin < kFlushSpins && pendingOrCounter(counter) != 0; ++spin) kwCpuRelax();
    if (pendingOrCounter(counter) != 0) sched_yield();
  }
  jqProfileEventRecord("$end");
}

void jqWait(int32_t* counter) {
  if (!gJq.initialised) return;
  if (onInitThread()) {
    jqFlush(counter);
    return;
  }
  while (pendingOrCounter(counter) != 0) {
    if (!jqRunOneBatch()) sched_yield();
  }
}

bool jqRunOneBatch() {
  if (!gJq.initialised) return false;
  jqWorker local{};
  local.self = &local;
  local.queueCount = 1;
  local.queues[0] = &gJq.globalQueue;
  local.priorities[0] = kJqGlobalQueuePriority;
  jqWorker* previous = tWorker;
  tWorker = &local;
  jqBatch batch;
  bool ran = false;
  if (gJq.globalQueue.LooksNonEmpty() && gJq.globalQueue.Pop(&batch)) {
    runBatch(&local, &gJq.globalQueue, &batch);
    settle();
    ran = true;
  }
  tWorker = previous;
  return ran;
}

bool jqHelpOnce() { return jqRunOneBatch(); }

void jqSetStartCallback(jqStartCallback callback) { gJq.startCallback = callback; }

jqAtomicHeap* jqGetAtomicHeap() { return gJq.initialised ? &gJq.heap : nullptr; }
jqBatchQueue* jqGetGlobalQueue() { return &gJq.globalQueue; }
uint32_t jqGetProcessorMask() { return gJq.processorMask; }
const jqWorker* jqGetWorker(int record) { return record == 0 || record == 1 ? &gJq.workers[record] : nullptr; }
bool jqIsRunning() { return gJq.running.load(); }
int32_t jqGetPendingCount() { return gJq.pending.load(); }
jqBatch* jqGetCurrentBatch() { return tWorker != nullptr ? tWorker->currentBatch : nullptr; }
int32_t jqReadCounter(const int32_t* counter) {
  return counter != nullptr ? std::atomic_ref<int32_t>(*const_cast<int32_t*>(counter)).load(std::memory_order_acquire)
                            : 0;
}

}  // namespace Core
