// A frame of a 10,000-node scene (20 state sets, 5,000 transforms, 5,000
// geometry nodes with bounds) walked by the common traversal and sorted into
// its flattened display list, against a plain recursive walk over the same
// tree doing the same work: the matrix products, the box test of every
// bounded child against the clip volume, a distance key per geometry, a
// draw list sorted with std::stable_sort by key and flattened to the same
// attributes (a state when it changes, the model-view matrix, the item).
// Both report the time per frame. The same frame also runs with traversal
// jobs on the job queue's two workers (the main thread and one worker
// thread), reported with its ratio to the walk on one thread.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "bench/plain_walk.h"
#include "core/io/core_storage_services.h"
#include "core/runtime/threads/job_batch.h"
#include "core/runtime/memory/core_startup.h"
#include "math/aa_box.h"
#include "render/attrs/matrix_attrs.h"
#include "render/scene/attr_stack_manager.h"
#include "render/transform/transform_nodes.h"
#include "render/scene/traversal_job_scheduler.h"
#include "render/traversal/box_culling.h"
#include "render/traversal/common_traversal.h"
#include "render/traversal/sorter.h"

namespace {

// Where the jobs ran: per thread (the one that made the scene, the other),
// how many and their time in the job body.
struct JobSplit {
  std::thread::id mainThread;
  std::atomic<int64_t> jobs[2] = {0, 0};
  std::atomic<int64_t> nanoseconds[2] = {0, 0};
  void clear() {
    for (int i = 0; i < 2; ++i) jobs[i] = nanoseconds[i] = 0;
  }
};
JobSplit gSplit;

void runJob(Core::jqBatch* batch) {
  Sg::kwTraversalJobData data{};
  std::memcpy(&data, batch->data, sizeof data);
  const auto start = std::chrono::steady_clock::now();
  Sg::kwRunTraversalJob(data.instance, nullptr);
  const int64_t spent =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
  const int thread = std::this_thread::get_id() == gSplit.mainThread ? 0 : 1;
  gSplit.jobs[thread].fetch_add(1, std::memory_order_relaxed);
  gSplit.nanoseconds[thread].fetch_add(spent, std::memory_order_relaxed);
}

Core::jqJobType jobKind("kwBenchTraversal", 1, &runJob);

constexpr int kStates = 20;
constexpr int kGeometry = 5000;

Math::kwMatrix44f translation(float x, float y, float z) {
  Math::kwMatrix44f m;
  m.makeTranslation(Math::kwVec3f(x, y, z));
  return m;
}

struct Scene {
  Scene() {
    gSplit.mainThread = std::this_thread::get_id();
    Core::kwInstallCoreStorageServices();
    Core::kwCoreInit(Core::kwCoreHeaderVersion);
    // 5,000 packages and their model-view copies need more than the default
    // half megabyte of walk memory.
    Sg::kwTraversal::getHeap();
    Sg::kwTraversal::initializeHeap(4096, 2048);
    traversal = static_cast<Sg::kwCommonTraversal*>(Sg::kwCommonTraversal::getClassMetaSafe()->createInstance(nullptr));
    traversal->_attrStackManager = static_cast<Sg::kwAttrStackManager*>(
        Sg::kwAttrStackManager::getClassMetaSafe()->createInstance(nullptr));
    traversal->_sorter = static_cast<Sg::kwSorter*>(Sg::kwSorter::getClassMetaSafe()->createInstance(nullptr));
    Attrs::kwTextureMatrixStateAttr::getClassMetaSafe();
    traversal->setVisualContext(nullptr);
    traversal->_sorter->_mode = 0x20;  // opaque packages by distance
    traversal->_sorter->updateSortFlags();
    traversal->_frustCullState = true;
    traversal->_userTimeState = true;
    Math::kwMatrix44f projection;
    projection.makeOrthographicProjection(-60.0f, 60.0f, -60.0f, 60.0f, 0.5f, 100.0f);
    traversal->setProjectionMatrix(projection);
    plain.projection = projection;

    root = static_cast<Sg::kwGroup*>(Sg::kwGroup::getClassMetaSafe()->createInstance(nullptr));
    item = static_cast<Attrs::kwAttr*>(Attrs::kwTextureMatrixStateAttr::getClassMetaSafe()->createInstance(nullptr));
    int placed = 0;
    for (int s = 0; s < kStates; ++s) {
      auto* set = static_cast<Sg::kwAttrSet*>(Sg::kwAttrSet::getClassMetaSafe()->createInstance(nullptr));
      auto* state = static_cast<Attrs::kwAttr*>(Attrs::kwTextureMatrixStateAttr::getClassMetaSafe()->createInstance(nullptr));
      set->_attributes->append(state);
      state->release();
      root->appendChild(set);
      set->release();
      KwBench::PlainNode* plainSet = add(&plainRoot, 1);
      plainSet->state = state;
      for (int g = 0; g < kGeometry / kStates; ++g, ++placed) {
        // A grid of 100 x 50 boxes, some of them out of view.
        const float x = static_cast<float>(placed % 100) * 1.3f - 65.0f;
        const float y = static_cast<float>(placed / 100) * 2.5f - 62.0f;
        auto* transform = static_cast<Sg::kwTransform*>(Sg::kwTransform::getClassMetaSafe()->createInstance(nullptr));
        transform->_m = translation(x, y, -10.0f);
        set->appendChild(transform);
        transform->release();
        auto* geometry = static_cast<Sg::kwGeometry*>(Sg::kwGeometry::getClassMetaSafe()->createInstance(nullptr));
        geometry->_attributes->append(item);
        auto* box = static_cast<Math::kwAABox*>(Math::kwAABox::getClassMetaSafe()->createInstance(nullptr));
        box->_min = Math::kwVec3f(-0.5f, -0.5f, -0.5f);
        box->_max = Math::kwVec3f(0.5f, 0.5f, 0.5f);
        geometry->_bound = box;
        transform->appendChild(geometry);
        geometry->release();
        KwBench::PlainNode* plainTransform = add(plainSet, 2);
        plainTransform->matrix = transform->_m;
        KwBench::PlainNode* plainGeometry = add(plainTransform, 3);
        plainGeometry->bounded = true;
        plainGeometry->min = box->_min;
        plainGeometry->max = box->_max;
        plainGeometry->item = item;
      }
    }
  }
  ~Scene() {
    traversal->recycleInstances();
    traversal->recycleInstances();
    root->release();
    item->release();
    traversal->release();
    Core::kwCoreShutdown();
  }
  KwBench::PlainNode* add(KwBench::PlainNode* parent, int kind) {
    plainNodes.emplace_back(new KwBench::PlainNode);
    plainNodes.back()->kind = kind;
    parent->children.push_back(plainNodes.back().get());
    return plainNodes.back().get();
  }
  int frame() {
    traversal->recycleInstances();
    traversal->traverse(root);
    Attrs::kwDisplayListAttr* list = traversal->finishTraversal();
    return list != nullptr ? list->_contents->getCount() : 0;
  }
  Sg::kwCommonTraversal* traversal = nullptr;
  Sg::kwGroup* root = nullptr;
  Attrs::kwAttr* item = nullptr;
  KwBench::PlainNode plainRoot;
  std::vector<std::unique_ptr<KwBench::PlainNode>> plainNodes;
  KwBench::PlainWalk plain;
};

Scene& scene() {
  static Scene instance;
  return instance;
}

void BM_CommonTraversalFrame(benchmark::State& state) {
  Scene& s = scene();
  int length = 0;
  for (auto _ : state) {
    length = s.frame();
    benchmark::DoNotOptimize(length);
  }
  state.counters["list"] = static_cast<double>(length);
}
BENCHMARK(BM_CommonTraversalFrame)->Unit(benchmark::kMicrosecond);

double timeFrames(Scene& s, int frames) {
  using clock = std::chrono::steady_clock;
  const auto start = clock::now();
  for (int i = 0; i < frames; ++i) benchmark::DoNotOptimize(s.frame());
  return std::chrono::duration<double>(clock::now() - start).count() / frames;
}

// A frame's parts on the calling thread, in seconds per frame: recycling
// the instances of the frames before, the walk (for jobs, the calling walk
// that queues them), the wait for the jobs (running queued ones meanwhile),
// replaying the instances (their commands and packages) and the sorter's
// flush (sort and flatten). The same calls as Scene::frame, timed apart.
struct FrameParts {
  double recycle = 0, walk = 0, wait = 0, replay = 0, sort = 0;
};

FrameParts timeFrameParts(Scene& s, int frames) {
  using clock = std::chrono::steady_clock;
  auto seconds = [](clock::time_point from, clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
  };
  FrameParts parts;
  for (int i = 0; i < frames; ++i) {
    const auto begin = clock::now();
    s.traversal->recycleInstances();
    const auto recycled = clock::now();
    s.traversal->traverse(s.root);
    const auto walked = clock::now();
    if (s.traversal->_scheduler != nullptr) s.traversal->_scheduler->waitForJobs();
    const auto waited = clock::now();
    s.traversal->Sg::kwTraversal::finishTraversal();
    const auto replayed = clock::now();
    if (s.traversal->_sorter != nullptr) s.traversal->_sorter->flush(s.traversal->_attrStackManager);
    const auto sorted = clock::now();
    parts.recycle += seconds(begin, recycled);
    parts.walk += seconds(recycled, walked);
    parts.wait += seconds(walked, waited);
    parts.replay += seconds(waited, replayed);
    parts.sort += seconds(replayed, sorted);
  }
  for (double* part : {&parts.recycle, &parts.walk, &parts.wait, &parts.replay, &parts.sort}) *part /= frames;
  return parts;
}

// Jobs on two workers; "single" is the one-thread frame measured alongside
// (seconds), "ratio" ours over it (goal: at most 0.7). "job_walk" is the walk
// time of the jobs themselves (on both threads, summed) beside the walk of
// the one-thread frame ("single_walk"): what the frame's sorting and
// replaying leave aside. Per frame: "walk" the calling walk that queues the
// jobs, "join" the rest of the frame on the calling thread (it runs queued
// jobs while it waits, then replays and sorts), and how many jobs each
// thread ran and their time ("main_jobs", "main_job", "worker_jobs",
// "worker_job"). The frame's parts apart (timeFrameParts), for jobs and
// for the one-thread frame ("single_" before the name): "recycle",
// "jobs_wait" (jobs only; the walk is "walk" and "single_walk" above),
// "replay" and "sort".
void BM_CommonTraversalFrameJobs(benchmark::State& state) {
  Scene& s = scene();
  int length = 0;
  s.traversal->_jobModule = &jobKind;
  for (auto _ : state) {
    length = s.frame();
    benchmark::DoNotOptimize(length);
  }
  const double jobs = timeFrames(s, 20);
  // The walk time the jobs themselves took (both threads), and their count.
  double jobTime = 0;
  int jobCount = 0;
  s.frame();
  for (Sg::kwTraversalInstance* instance : s.traversal->_instances) {
    if (!instance->_isJob) continue;
    jobTime += instance->_applyTime;
    ++jobCount;
  }
  // How a frame's work splits: the calling walk (queuing the jobs), the
  // join (running queued jobs while waiting, replaying and sorting), and
  // the jobs each thread ran.
  constexpr int kSplitFrames = 20;
  double walk = 0, join = 0;
  gSplit.clear();
  for (int i = 0; i < kSplitFrames; ++i) {
    using clock = std::chrono::steady_clock;
    s.traversal->recycleInstances();
    const auto start = clock::now();
    s.traversal->traverse(s.root);
    const auto walked = clock::now();
    benchmark::DoNotOptimize(s.traversal->finishTraversal());
    walk += std::chrono::duration<double>(walked - start).count();
    join += std::chrono::duration<double>(clock::now() - walked).count();
  }
  state.counters["walk_us"] = walk / kSplitFrames * 1e6;
  state.counters["join_us"] = join / kSplitFrames * 1e6;
  for (int t = 0; t < 2; ++t) {
    const char* jobsName = t == 0 ? "main_jobs" : "worker_jobs";
    const char* busyName = t == 0 ? "main_job_us" : "worker_job_us";
    state.counters[jobsName] = static_cast<double>(gSplit.jobs[t].load()) / kSplitFrames;
    state.counters[busyName] = static_cast<double>(gSplit.nanoseconds[t].load()) / kSplitFrames * 1e-3;
  }
  const FrameParts jobParts = timeFrameParts(s, kSplitFrames);
  state.counters["recycle_us"] = jobParts.recycle * 1e6;
  state.counters["jobs_wait_us"] = jobParts.wait * 1e6;
  state.counters["replay_us"] = jobParts.replay * 1e6;
  state.counters["sort_us"] = jobParts.sort * 1e6;
  s.traversal->_jobModule = nullptr;
  const FrameParts singleParts = timeFrameParts(s, kSplitFrames);
  state.counters["single_recycle_us"] = singleParts.recycle * 1e6;
  state.counters["single_replay_us"] = singleParts.replay * 1e6;
  state.counters["single_sort_us"] = singleParts.sort * 1e6;
  const double single = timeFrames(s, 20);
  s.frame();
  const double singleWalk = s.traversal->_instances.empty() ? 0 : s.traversal->_instances[0]->_applyTime;
  state.counters["list"] = static_cast<double>(length);
  state.counters["single_us"] = single * 1e6;
  state.counters["jobs_us"] = jobs * 1e6;
  state.counters["ratio"] = single > 0 ? jobs / single : 0;
  state.counters["job_walk_us"] = jobTime * 1e6;
  state.counters["job_count"] = jobCount;
  state.counters["single_walk_us"] = singleWalk * 1e6;
}
BENCHMARK(BM_CommonTraversalFrameJobs)->Unit(benchmark::kMicrosecond);

// KwBench::bestOfTimedTurns (bench/best_of_turns.h) with the order of the
// two sides swapped from one run to the next. The side that runs second
// meets what the first left behind (warm caches, a worker thread still
// awake or just gone to sleep): timed against itself in a fixed order, the
// job frame came out up to 4% apart, which a fixed order credits to one
// side only.
template <class F, class G>
void bestOfAlternatingTurns(F ours, G peer, double& oursBest, double& peerBest) {
  oursBest = 1e30;
  peerBest = 1e30;
  for (int run = 0; run < 10; ++run) {
    for (int turn = 0; turn < 2; ++turn) {
      const bool oursNow = (run + turn) % 2 == 0;
      const double took = oursNow ? ours() : peer();
      double& best = oursNow ? oursBest : peerBest;
      if (took < best) best = took;
    }
  }
}

// The frame of BM_CommonTraversalFrameJobs against the one-thread frame of
// BM_CommonTraversalFrame, by turns in one process: each turn times 20
// frames of one side (wall clock, as timeFrames), best of ten turns of
// each, the sides taking the first place in turn. "jobs_us" and
// "single_us" per frame, "ratio" jobs over single (goal: at most 0.7).
void BM_CommonTraversalFrameJobsTurns(benchmark::State& state) {
  Scene& s = scene();
  constexpr int kTurnFrames = 20;
  double jobs = 0, single = 0;
  int length = 0;
  for (auto _ : state) {
    bestOfAlternatingTurns(
        [&] {
          s.traversal->_jobModule = &jobKind;
          return timeFrames(s, kTurnFrames);
        },
        [&] {
          s.traversal->_jobModule = nullptr;
          return timeFrames(s, kTurnFrames);
        },
        jobs, single);
    length = s.frame();
  }
  s.traversal->_jobModule = nullptr;
  state.counters["list"] = static_cast<double>(length);
  state.counters["jobs_us"] = jobs * 1e6;
  state.counters["single_us"] = single * 1e6;
  state.counters["ratio"] = single > 0 ? jobs / single : 0;
}
BENCHMARK(BM_CommonTraversalFrameJobsTurns)->Unit(benchmark::kMicrosecond)->Iterations(1);

// BM_CommonTraversalFrameJobsTurns with the walk cut into a few large jobs
// (a budget of a fifth of the scene's weight, as the default job count asks
// when no cap holds it): each job then puts its packages in drawing order
// on its worker, and the sorter merges the runs after the join instead of
// sorting the bucket (the frame above, cut into 50 jobs, leaves the sort
// to the sorter). "jobs" the job count of a frame; "ratio" jobs over
// single, as above.
void BM_CommonTraversalFrameFewJobsTurns(benchmark::State& state) {
  Scene& s = scene();
  constexpr int kTurnFrames = 20;
  double jobs = 0, single = 0;
  int length = 0;
  const int keptMax = s.traversal->_maxWeight;
  s.traversal->_maxWeight = 1 << 30;
  for (auto _ : state) {
    bestOfAlternatingTurns(
        [&] {
          s.traversal->_jobModule = &jobKind;
          return timeFrames(s, kTurnFrames);
        },
        [&] {
          s.traversal->_jobModule = nullptr;
          return timeFrames(s, kTurnFrames);
        },
        jobs, single);
  }
  s.traversal->_jobModule = &jobKind;
  length = s.frame();
  int jobCount = 0;
  for (Sg::kwTraversalInstance* instance : s.traversal->_instances) jobCount += instance->_isJob ? 1 : 0;
  const bool merged = s.traversal->_jobsSortRuns;
  s.traversal->_jobModule = nullptr;
  s.traversal->_maxWeight = keptMax;
  state.counters["list"] = static_cast<double>(length);
  state.counters["jobs"] = jobCount;
  state.counters["merged"] = merged ? 1 : 0;
  state.counters["jobs_us"] = jobs * 1e6;
  state.counters["single_us"] = single * 1e6;
  state.counters["ratio"] = single > 0 ? jobs / single : 0;
}
BENCHMARK(BM_CommonTraversalFrameFewJobsTurns)->Unit(benchmark::kMicrosecond)->Iterations(1);

// The one-thread frame of BM_CommonTraversalFrame against the plain walk of
// BM_PlainWalkFrame, by turns in one process (bestOfAlternatingTurns, 20
// frames a turn): "ours_us" and "plain_us" per frame, "ratio" ours over
// the plain walk (goal: at most 1.0).
void BM_CommonTraversalFrameTurns(benchmark::State& state) {
  Scene& s = scene();
  constexpr int kTurnFrames = 20;
  double ours = 0, plain = 0;
  s.traversal->_jobModule = nullptr;
  for (auto _ : state) {
    bestOfAlternatingTurns([&] { return timeFrames(s, kTurnFrames); },
                           [&] {
                             using clock = std::chrono::steady_clock;
                             const auto start = clock::now();
                             for (int i = 0; i < kTurnFrames; ++i) {
                               s.plain.frame(&s.plainRoot);
                               benchmark::DoNotOptimize(s.plain.list.data());
                             }
                             return std::chrono::duration<double>(clock::now() - start).count() / kTurnFrames;
                           },
                           ours, plain);
  }
  state.counters["ours_us"] = ours * 1e6;
  state.counters["plain_us"] = plain * 1e6;
  state.counters["ratio"] = plain > 0 ? ours / plain : 0;
}
BENCHMARK(BM_CommonTraversalFrameTurns)->Unit(benchmark::kMicrosecond)->Iterations(1);

void BM_PlainWalkFrame(benchmark::State& state) {
  Scene& s = scene();
  for (auto _ : state) {
    s.plain.frame(&s.plainRoot);
    benchmark::DoNotOptimize(s.plain.list.data());
  }
  state.counters["list"] = static_cast<double>(s.plain.list.size());
}
BENCHMARK(BM_PlainWalkFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
