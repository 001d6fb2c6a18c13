/*
 * Runs the event dispatcher, the task manager and the reference counts with several real threads
 * at once. Other threads post events, add tasks, change handlers, or hold and read tasks, while
 * dispatching and updating stay on the test's own thread. Atomic counters and flags tell the
 * threads when to stop. After the workers are joined the test drains what is left and compares
 * exact totals, so an item lost or handled twice shows up whatever the scheduling was.
 */
#include <atomic>
#include <thread>
#include <vector>

#include "online/sdk/nhUtilities/nh_mutex.h"
#include "online/services/network/event_dispatcher.h"
#include "online/services/tasks/network_task_manager.h"
#include "tests/online/services/online_test_support.h"

using namespace loamfast;

namespace {

class CountingHandler : public lfNetworkEventHandler {
 public:
  void handleEvent(lfNetworkEvent* event) override {
    ++_count;
    // The cast rests on these tests posting nothing but lfLoamfastEvent.
    _sum += static_cast<lfLoamfastEvent*>(event)->_code;
  }
  // Plain numbers are enough, as they change during dispatch, which runs on the same thread that
  // reads them at the end.
  int _count = 0;
  long _sum = 0;
};

class CountingTask : public lfNetworkTask {
 public:
  explicit CountingTask(std::atomic<int>* done) : _done(done) {}
  void finish() override { _done->fetch_add(1); }
  std::atomic<int>* _done;
};

}  // namespace

TEST_F(OnlineTest, EventsPostedFromOtherThreadsAreAllDeliveredOnce) {
  lfNetworkEventDispatcher dispatcher;
  nhReference<CountingHandler> handler(nhNew<CountingHandler>());
  dispatcher.addHandler(handler.get());
  constexpr int kThreads = 4;
  constexpr int kEach = 500;
  std::atomic<int> running{kThreads};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        auto* event = nhNew<lfLoamfastEvent>();
        // Gives each event its own code from 0 to 1999, so the sum exposes a lost event even where
        // a repeated one would make the count right again.
        event->_code = t * kEach + i;
        // The thread keeps no reference to the event it has posted.
        dispatcher.postEvent(event, nullptr);
      }
      // Comes after the last post, so a count of zero means that all events are in the dispatcher.
      running.fetch_sub(1);
    });
  }
  while (running.load() > 0) dispatcher.dispatchEvents();
  for (auto& thread : threads) thread.join();
  // Events posted between the last dispatch and the end of the loop are still waiting and are
  // delivered here.
  dispatcher.flush();
  EXPECT_EQ(handler->_count, kThreads * kEach);
  constexpr long n = kThreads * kEach;
  // For n = 2000 this is 2000 * 1999 / 2 = 1999000.
  EXPECT_EQ(handler->_sum, n * (n - 1) / 2);
}

TEST_F(OnlineTest, TasksQueuedFromOtherThreadsAllRunOnTheUpdatingThread) {
  lfNetworkTaskManager manager;
  std::atomic<int> done{0};
  constexpr int kThreads = 4;
  constexpr int kEach = 200;
  std::atomic<int> running{kThreads};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) {
        // The thread's reference ends with each round, while the updating thread may already be
        // done with the task, so either side can be the one to drop the last reference.
        nhReference<lfNetworkTask> task(nhNew<CountingTask>(&done));
        manager.addTask(task.get());
      }
      running.fetch_sub(1);
    });
  }
  while (running.load() > 0 || manager.getQueuedCount() > 0 || !manager.isIdle()) manager.update();
  for (auto& thread : threads) thread.join();
  // Finishes whatever the loop above left before the total of 800 is checked.
  while (manager.update()) {
  }
  EXPECT_EQ(done.load(), kThreads * kEach);
}

TEST_F(OnlineTest, HandlersAddedAndRemovedFromOtherThreadsTakeEffectAtDispatch) {
  lfNetworkEventDispatcher dispatcher;
  constexpr int kThreads = 4;
  std::vector<nhReference<CountingHandler>> handlers;
  for (int t = 0; t < kThreads; ++t) handlers.push_back(nhReference<CountingHandler>(nhNew<CountingHandler>()));
  std::atomic<int> running{kThreads};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        // Adding, posting and removing overlap with dispatches on the test's thread, so a handler
        // may be gone again before one takes place. The vector keeps the handlers alive
        // throughout.
        dispatcher.addHandler(handlers[size_t(t)].get());
        auto* event = nhNew<lfLoamfastEvent>();
        event->_code = 1;
        dispatcher.postEvent(event, nullptr);
        dispatcher.removeHandler(handlers[size_t(t)].get());
      }
      running.fetch_sub(1);
    });
  }
  while (running.load() > 0) dispatcher.dispatchEvents();
  for (auto& thread : threads) thread.join();
  dispatcher.flush();
  // Additions and removals take effect at a dispatch, so one more pass follows once no thread can
  // change the list.
  dispatcher.dispatchEvents();
  EXPECT_EQ(dispatcher.getHandlerCount(), 0u) << "every add was matched by a removal";
  EXPECT_EQ(dispatcher.getPostedCount(), 0u);
}

TEST_F(OnlineTest, QueuedTasksReadFromAnotherThreadOutliveTheirTurn) {
  // The queue holds the only reference of each task: the updating thread
  // takes them off and lets them go while another thread reads the queue.
  lfNetworkTaskManager manager;
  std::atomic<int> done{0};
  constexpr int kTasks = 3000;
  std::atomic<bool> reading{true};
  std::atomic<bool> sawTask{false};
  // How much is counted depends on the scheduling; the test asks only that it is not zero.
  std::atomic<long> seen{0};
  std::thread reader([&] {
    while (reading.load()) {
      if (manager.allQueuedSucceeded()) seen.fetch_add(1);
      long visited = 0;
      // The updating thread may take this very task off the queue during the visit, so the task
      // has to stay alive until the visitor returns.
      manager.forEachQueued([&](lfNetworkTask* task) {
        ++visited;
        seen.fetch_add(task->_errorCode == 0 ? 1 : 0);
      });
      if (visited > 0) sawTask.store(true);
    }
  });
  std::thread producer([&] {
    for (int i = 0; i < kTasks; ++i) manager.addTask(nhNew<CountingTask>(&done));
  });
  // Nothing leaves the queue before the reader has walked it once with a
  // task in it, so its turn comes whatever the scheduler does; after that it
  // reads on while this thread takes the tasks off.
  while (!sawTask.load()) std::this_thread::yield();
  while (done.load() < kTasks) manager.update();
  producer.join();
  // Cleared only after the last task has run, so the reader overlaps with the whole emptying of
  // the queue.
  reading.store(false);
  reader.join();
  EXPECT_EQ(done.load(), kTasks);
  EXPECT_EQ(manager.getQueuedCount(), 0u);
  EXPECT_GT(seen.load(), 0);
}

TEST_F(OnlineTest, TasksMadeHereAndHeldElsewhereGoOnceTheirLastReferenceDoes) {
  // Tasks made on the updating thread count its references without atomic
  // operations; here other threads hold and drop references too (some the
  // last), while this thread queues, updates and drops its own.
  struct Counted : lfNetworkTask {
    Counted(std::atomic<int>* done, std::atomic<int>* gone) : _done(done), _gone(gone) {}
    ~Counted() override { _gone->fetch_add(1); }
    void finish() override { _done->fetch_add(1); }
    std::atomic<int>* _done;
    std::atomic<int>* _gone;
  };
  // The case depends on this thread being the one that counts without atomic operations; elsewhere
  // it would test something else.
  ASSERT_TRUE(nhRefCounted::isBiasedThread());
  lfNetworkTaskManager manager;
  std::atomic<int> done{0};
  std::atomic<int> gone{0};
  constexpr int kTasks = 2000;
  nhMutex lock;
  std::vector<nhReference<lfNetworkTask>> handed;
  std::atomic<bool> stop{false};
  std::vector<std::thread> holders;
  for (int t = 0; t < 3; ++t) {
    holders.emplace_back([&] {
      for (;;) {
        // Read before looking into the vector. The flag is set after the last task is handed over,
        // so a set flag followed by an empty vector means nothing more can come. Read the other
        // way round, a task handed over in between could be left behind.
        const bool stopping = stop.load();
        nhReference<lfNetworkTask> task;
        {
          nhScopedLock held(lock);
          if (!handed.empty()) {
            task = std::move(handed.back());
            handed.pop_back();
          }
        }
        if (!task) {
          if (stopping) break;
          continue;
        }
        // Copying and then clearing the first reference makes the count go up and down on this
        // thread while the task is still in use below.
        nhReference<lfNetworkTask> copy = task;
        task = nullptr;
        EXPECT_FALSE(copy->_cancelled);
      }
    });
  }
  for (int i = 0; i < kTasks; ++i) {
    nhReference<lfNetworkTask> task(nhNew<Counted>(&done, &gone));
    manager.addTask(task.get());
    // Every second task, 1000 in all, is also held by another thread; the rest are held here and
    // by the queue alone.
    if (i % 2 == 0) {
      nhScopedLock held(lock);
      handed.push_back(task);
    }
    manager.update();
  }
  stop.store(true);
  for (auto& thread : holders) thread.join();
  while (manager.update()) {
  }
  // References dropped on other threads can wait for this thread to settle them. The holders are
  // joined first, so none can be dropped after this and the count of destroyed tasks is final.
  nhRefCounted::mergeQueued();
  EXPECT_EQ(done.load(), kTasks);
  EXPECT_EQ(gone.load(), kTasks);
}
