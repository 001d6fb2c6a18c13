// The lock-free buddy heap and the job queue against their plain peers:
//   - 8 threads taking and returning 1-2 KiB chunks: jqAtomicHeap vs malloc;
//   - batches of tiny jobs submitted and waited for: the job queue (main
//     thread helping, one worker) vs a plain std::thread pool of one worker
//     over a mutex-guarded deque whose waiting thread helps the same way, so
//     both run a lone job inline and share larger batches between two
//     threads.
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "core/runtime/threads/atomic_heap.h"
#include "core/runtime/threads/job_queue.h"

using namespace Core;

namespace {

constexpr int kChunksPerIteration = 16;

jqAtomicHeap& sharedHeap() {
  static jqAtomicHeap* heap = [] {
    constexpr size_t kSize = 16u << 20;
    auto* h = new jqAtomicHeap;
    void* area = std::aligned_alloc(kSize, kSize);
    void* bitmaps = std::aligned_alloc(64, (jqAtomicHeap::GetBitmapStorageSize(kSize, 1024) + 63) / 64 * 64);
    h->Init(area, kSize, 1024, bitmaps);
    return h;
  }();
  return *heap;
}

void BM_BuddyHeap_Chunks(benchmark::State& state) {
  state.SetLabel("peer: Malloc/Chunks");
  jqAtomicHeap& heap = sharedHeap();
  void* held[kChunksPerIteration];
  unsigned size = 1024 + static_cast<unsigned>(state.thread_index()) * 97;
  for (auto _ : state) {
    for (void*& p : held) {
      p = heap.Alloc(size, 16);
      size = 1024 + (size * 7 + 13) % 1024;
    }
    benchmark::DoNotOptimize(held);
    for (void* p : held) heap.Free(p);
  }
  state.SetItemsProcessed(state.iterations() * kChunksPerIteration);
}
BENCHMARK(BM_BuddyHeap_Chunks)->Name("AtomicHeap/Chunks")->Threads(1)->Threads(8)->UseRealTime();

void BM_Malloc_Chunks(benchmark::State& state) {
  void* held[kChunksPerIteration];
  unsigned size = 1024 + static_cast<unsigned>(state.thread_index()) * 97;
  for (auto _ : state) {
    for (void*& p : held) {
      p = std::malloc(size);
      size = 1024 + (size * 7 + 13) % 1024;
    }
    benchmark::DoNotOptimize(held);
    for (void* p : held) std::free(p);
  }
  state.SetItemsProcessed(state.iterations() * kChunksPerIteration);
}
BENCHMARK(BM_Malloc_Chunks)->Name("Malloc/Chunks")->Threads(1)->Threads(8)->UseRealTime();

std::atomic<long> gWork{0};

void tinyKernel(jqBatch* batch) {
  int value;
  __builtin_memcpy(&value, batch->data, sizeof value);
  gWork.fetch_add(value, std::memory_order_relaxed);
}

jqJobType gTiny("BenchTiny", 1, &tinyKernel);

void BM_JobQueue_SubmitWait(benchmark::State& state) {
  state.SetLabel("peer: PlainPool/SubmitWait");
  const int batches = static_cast<int>(state.range(0));
  for (auto _ : state) {
    int32_t counter = 0;
    for (int i = 0; i < batches; ++i) jqSubmit(&gTiny, &i, sizeof i, &counter);
    jqWait(&counter);
  }
  state.SetItemsProcessed(state.iterations() * batches);
}
BENCHMARK(BM_JobQueue_SubmitWait)->Name("JobQueue/SubmitWait")->Arg(1)->Arg(64)->Arg(4096)->UseRealTime();

// The peer: workers over a deque under one mutex; the submitter runs queued
// tasks itself while its counter is open and sleeps on a condition variable
// only when the deque is empty.
class PlainPool {
 public:
  explicit PlainPool(int threads) {
    for (int i = 0; i < threads; ++i) _threads.emplace_back([this] { run(); });
  }
  ~PlainPool() {
    {
      std::lock_guard<std::mutex> lock(_mutex);
      _quit = true;
    }
    _work.notify_all();
    for (auto& t : _threads) t.join();
  }
  void submit(std::function<void()> task, std::atomic<int>* counter) {
    counter->fetch_add(1);
    {
      std::lock_guard<std::mutex> lock(_mutex);
      _tasks.push_back({std::move(task), counter});
    }
    _work.notify_one();
  }
  void wait(std::atomic<int>* counter) {
    std::unique_lock<std::mutex> lock(_mutex);
    while (counter->load() != 0) {
      if (_tasks.empty()) {
        _done.wait(lock, [&] { return counter->load() == 0 || !_tasks.empty(); });
        continue;
      }
      Task task = std::move(_tasks.front());
      _tasks.pop_front();
      lock.unlock();
      finish(task);
      lock.lock();
    }
  }

 private:
  struct Task {
    std::function<void()> run;
    std::atomic<int>* counter;
  };
  void run() {
    for (;;) {
      Task task;
      {
        std::unique_lock<std::mutex> lock(_mutex);
        _work.wait(lock, [&] { return _quit || !_tasks.empty(); });
        if (_tasks.empty()) return;
        task = std::move(_tasks.front());
        _tasks.pop_front();
      }
      finish(task);
    }
  }
  void finish(Task& task) {
    task.run();
    if (task.counter->fetch_sub(1) == 1) {
      std::lock_guard<std::mutex> lock(_mutex);
      _done.notify_all();
    }
  }
  std::mutex _mutex;
  std::condition_variable _work;
  std::condition_variable _done;
  std::deque<Task> _tasks;
  std::vector<std::thread> _threads;
  bool _quit = false;
};

void BM_PlainThreadPool_SubmitWait(benchmark::State& state) {
  static PlainPool pool(1);
  const int batches = static_cast<int>(state.range(0));
  for (auto _ : state) {
    std::atomic<int> counter{0};
    for (int i = 0; i < batches; ++i) pool.submit([i] { gWork.fetch_add(i, std::memory_order_relaxed); }, &counter);
    pool.wait(&counter);
  }
  state.SetItemsProcessed(state.iterations() * batches);
}
BENCHMARK(BM_PlainThreadPool_SubmitWait)->Name("PlainPool/SubmitWait")->Arg(1)->Arg(64)->Arg(4096)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  jqSettings settings;
  // KW_JQ_MASK=1 measures the queue without its worker thread.
  settings.processorMask = std::getenv("KW_JQ_MASK") != nullptr ? std::atoi(std::getenv("KW_JQ_MASK")) : 3;
  settings.batchDataHeapSize = 1024;  // room for 4096 queued batches
  if (jqInit(&settings) != 0) return 1;
  jqStart(&settings);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  jqStop();
  jqShutdown();
  return 0;
}
