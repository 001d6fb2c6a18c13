// The event dispatcher and the task manager against plain vector loops
// making the same virtual calls:
//   Dispatch: 1,000 posted events delivered to 10 handlers by one
//     dispatchEvents (the posting is outside the timing) against a loop over
//     a vector of the same events calling handleEvent of the same handlers;
//   Post: posting 1,000 events (counted references under the mutex);
//   TaskSteps: one update of a manager holding 100 queued tasks that are
//     done at their first update (time-out 0), against a loop calling
//     start, update and finish of the same tasks and their callback.
// After the rows, both pairs again side by side, the runs of the two sides
// taking turns and each side's quickest step counted (the posting and
// queuing outside the timing), with the ratio to the goal; the task step is
// printed twice, once with each task queued once (100 steps) and once with
// each queued ten times (1,000 steps), where the clock reads are small
// beside the steps.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "bench/best_of_turns.h"
#include "online/sdk/nhCore/nh_core.h"
#include "online/services/network/event_dispatcher.h"
#include "online/services/tasks/network_task_manager.h"

using namespace loamfast;

namespace {

constexpr int kEvents = 1000;
constexpr int kHandlers = 10;
constexpr int kTasks = 100;

class SumHandler : public lfNetworkEventHandler {
 public:
  void handleEvent(lfNetworkEvent* event) override { _sum += event->_type; }
  long _sum = 0;
};

class QuickTask : public lfNetworkTask {
 public:
  QuickTask() { _timeout = 0.0f; }
  int32_t start() override { return 1; }
  int32_t update() override { return 1; }
  void finish() override { ++_finished; }
  long _finished = 0;
};

long gCallbacks = 0;
void countCallback(lfNetworkTask*) { ++gCallbacks; }

struct Fixture {
  Fixture() {
    nhCore::init(true);
    for (int i = 0; i < kEvents; ++i) {
      events.push_back(nhReference<lfNetworkEvent>(nhNew<lfNetworkEventGeneric>()));
    }
    for (int i = 0; i < kHandlers; ++i) {
      handlers.push_back(nhReference<SumHandler>(nhNew<SumHandler>()));
      dispatcher.addHandler(handlers.back().get());
    }
    dispatcher.dispatchEvents();
    for (int i = 0; i < kTasks; ++i) {
      QuickTask* task = nhNew<QuickTask>();
      task->_completionCallback = countCallback;
      tasks.push_back(nhReference<QuickTask>(task));
    }
  }
  lfNetworkEventDispatcher dispatcher;
  std::vector<nhReference<lfNetworkEvent>> events;
  std::vector<nhReference<SumHandler>> handlers;
  std::vector<nhReference<QuickTask>> tasks;
};

Fixture& fixture() {
  static Fixture* f = new Fixture();  // kept to the end of the program
  return *f;
}

void BM_DispatchOurs(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    state.PauseTiming();
    for (auto& event : f.events) f.dispatcher.postEvent(event.get(), nullptr);
    state.ResumeTiming();
    f.dispatcher.dispatchEvents();
  }
  state.SetItemsProcessed(state.iterations() * kEvents * kHandlers);
}

void BM_DispatchPlain(benchmark::State& state) {
  Fixture& f = fixture();
  std::vector<lfNetworkEventHandler*> handlers;
  for (auto& h : f.handlers) handlers.push_back(h.get());
  std::vector<lfNetworkEvent*> batch;
  for (auto _ : state) {
    state.PauseTiming();
    batch.clear();
    for (auto& event : f.events) batch.push_back(event.get());
    state.ResumeTiming();
    for (lfNetworkEvent* event : batch) {
      for (lfNetworkEventHandler* handler : handlers) handler->handleEvent(event);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kEvents * kHandlers);
}

void BM_PostOurs(benchmark::State& state) {
  Fixture& f = fixture();
  lfNetworkEventDispatcher dispatcher;
  for (auto _ : state) {
    for (auto& event : f.events) dispatcher.postEvent(event.get(), nullptr);
    state.PauseTiming();
    dispatcher.dispatchEvents();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kEvents);
}

void BM_TaskStepsOurs(benchmark::State& state) {
  Fixture& f = fixture();
  lfNetworkTaskManager manager;
  for (auto _ : state) {
    state.PauseTiming();
    for (auto& task : f.tasks) manager.addTask(task.get());
    state.ResumeTiming();
    manager.update();
  }
  state.SetItemsProcessed(state.iterations() * kTasks);
}

void BM_TaskStepsPlain(benchmark::State& state) {
  Fixture& f = fixture();
  std::vector<lfNetworkTask*> queue;
  for (auto _ : state) {
    state.PauseTiming();
    queue.clear();
    for (auto& task : f.tasks) queue.push_back(task.get());
    state.ResumeTiming();
    for (lfNetworkTask* task : queue) {
      if (task->start() == 1 && task->update() != 0) {
        task->finish();
        if (task->_completionCallback) task->_completionCallback(task);
      }
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kTasks);
}

// ---- side by side ----

constexpr int kRepeats = 200;  // timed steps in one run of a side

// Runs `step` kRepeats times after `prepare` each time, timing the steps
// alone on the monotonic clock (a cheap read, beside the steps); answers the
// seconds of the quickest step, which the machine's other load reaches
// least.
template <class P, class S>
double timedSteps(P prepare, S step) {
  double best = 1e30;
  for (int i = 0; i < kRepeats; ++i) {
    prepare();
    auto start = std::chrono::steady_clock::now();
    step();
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (took < best) best = took;
  }
  return best;
}

void printSideBySide() {
  Fixture& f = fixture();
  std::vector<lfNetworkEventHandler*> handlers;
  for (auto& h : f.handlers) handlers.push_back(h.get());
  std::vector<lfNetworkEvent*> batch;
  double ours = 0.0;
  double peer = 0.0;
  KwBench::bestOfTimedTurns(
      [&] {
        return timedSteps([&] { for (auto& event : f.events) f.dispatcher.postEvent(event.get(), nullptr); },
                          [&] { f.dispatcher.dispatchEvents(); });
      },
      [&] {
        return timedSteps(
            [&] {
              batch.clear();
              for (auto& event : f.events) batch.push_back(event.get());
            },
            [&] {
              for (lfNetworkEvent* event : batch) {
                for (lfNetworkEventHandler* handler : handlers) handler->handleEvent(event);
              }
              benchmark::ClobberMemory();
            });
      },
      ours, peer);
  KwBench::printTurns("\n%d events to %d handlers: dispatcher %.2f us, plain loop %.2f us, ratio %.2f (goal: at most 1.5)\n",
              kEvents, kHandlers, ours * 1e6, peer * 1e6, peer > 0.0 ? ours / peer : 0.0);

  lfNetworkTaskManager manager;
  std::vector<lfNetworkTask*> queue;
  for (int rounds : {1, 10}) {  // how many times each task is queued for one step
    KwBench::bestOfTimedTurns(
        [&] {
          return timedSteps(
              [&] {
                for (int round = 0; round < rounds; ++round) {
                  for (auto& task : f.tasks) manager.addTask(task.get());
                }
              },
              [&] { manager.update(); });
        },
        [&] {
          return timedSteps(
              [&] {
                queue.clear();
                for (int round = 0; round < rounds; ++round) {
                  for (auto& task : f.tasks) queue.push_back(task.get());
                }
              },
              [&] {
                for (lfNetworkTask* task : queue) {
                  if (task->start() == 1 && task->update() != 0) {
                    task->finish();
                    if (task->_completionCallback) task->_completionCallback(task);
                  }
                }
                benchmark::ClobberMemory();
              });
        },
        ours, peer);
    KwBench::printTurns("%d task steps: manager %.2f us, plain loop %.2f us, ratio %.2f (goal: at most 1.5)\n",
                kTasks * rounds, ours * 1e6, peer * 1e6, peer > 0.0 ? ours / peer : 0.0);
  }
}

}  // namespace

BENCHMARK(BM_DispatchOurs);
BENCHMARK(BM_DispatchPlain);
BENCHMARK(BM_PostOurs);
BENCHMARK(BM_TaskStepsOurs);
BENCHMARK(BM_TaskStepsPlain);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  printSideBySide();
  benchmark::Shutdown();
  return 0;
}
