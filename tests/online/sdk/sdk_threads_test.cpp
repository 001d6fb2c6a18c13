#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "fake_resolver.h"
#include "online/sdk/nhCore/nh_ref_counted.h"
#include "online/sdk/nhMemory/nh_malloc_memory.h"
#include "online/sdk/nhMemory/nh_memory.h"
#include "online/sdk/nhNet/nh_get_host_by_name.h"
#include "online/sdk/nhUtilities/nh_mutex.h"
#include "online/sdk/nhUtilities/nh_semaphore.h"
#include "online/sdk/nhUtilities/nh_thread.h"
#include "sdk_test_support.h"

using sdktest::FakeResolver;
using sdktest::SdkTest;

namespace {

using NhThreads = SdkTest;

struct Shared : nhRefCounted {
  explicit Shared(std::atomic<int>* destroyed) : destroyed(destroyed) {}
  ~Shared() override { destroyed->fetch_add(1); }
  std::atomic<int>* destroyed;
};

TEST_F(NhThreads, ReferencesHeldFromManyThreadsDestroyOnce) {
  std::atomic<int> destroyed{0};
  for (int round = 0; round < 20; ++round) {
    nhReference<Shared> root = nhNew<Shared>(&destroyed);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([copy = root]() mutable {
        for (int i = 0; i < 2000; ++i) {
          nhReference<Shared> more = copy;
          nhReference<Shared> again(more);
          more = nullptr;
        }
      });
    }
    root.release();  // the threads may hold the last references
    for (auto& t : threads) t.join();
  }
  EXPECT_EQ(destroyed.load(), 20);
}

// Counted biased on the thread that started the core (this test's thread).
struct Biased : nhRefCounted {
  explicit Biased(std::atomic<int>* destroyed) : destroyed(destroyed) { biasToThisThread(); }
  ~Biased() override {
    EXPECT_EQ(alive, kAlive) << "destroyed twice";
    alive = 0;
    destroyed->fetch_add(1);
  }
  static constexpr uint32_t kAlive = 0xB1A5ED;
  uint32_t alive = kAlive;
  std::atomic<int>* destroyed;
};

// References of biased objects taken and dropped on the biased thread and
// on four others at once, handed across both ways (the threads drop copies
// the biased thread took, the biased thread drops some the threads took),
// the last reference falling on either side: every object is destroyed
// exactly once, none before its last reference went (each use checks it is
// alive), and those other threads let go of last go at the next merge.
TEST_F(NhThreads, BiasedReferencesCountedAcrossThreadsDestroyOnce) {
  ASSERT_TRUE(nhRefCounted::isBiasedThread());
  std::atomic<int> destroyed{0};
  constexpr int kRounds = 40;
  for (int round = 0; round < kRounds; ++round) {
    nhReference<Biased> root = nhNew<Biased>(&destroyed);
    nhMutex lock;
    std::vector<nhReference<Biased>> handedBack;  // taken on the threads, dropped here
    std::atomic<int> running{4};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([copy = root, &lock, &handedBack, &running, t]() mutable {
        for (int i = 0; i < 1000; ++i) {
          nhReference<Biased> more = copy;
          EXPECT_EQ(more->alive, Biased::kAlive);
          nhReference<Biased> again(more);
          if (i % 100 == t) {
            nhScopedLock held(lock);
            handedBack.push_back(again);
          }
          more = nullptr;
        }
        running.fetch_sub(1);
      });  // the copy the biased thread took is dropped on the thread
    }
    // Meanwhile this thread takes and drops its own references and lets go
    // of what the threads hand back.
    while (running.load() > 0) {
      nhReference<Biased> mine = root;
      EXPECT_EQ(mine->alive, Biased::kAlive);
      std::vector<nhReference<Biased>> back;
      {
        nhScopedLock held(lock);
        back.swap(handedBack);
      }
      back.clear();
      nhRefCounted::mergeQueued();
    }
    if (round % 2 == 0) root.release();  // the threads may hold the last references
    for (auto& t : threads) t.join();
    handedBack.clear();
    root.release();
    nhRefCounted::mergeQueued();
    EXPECT_EQ(destroyed.load(), round + 1) << "round " << round;
  }

  // The last reference dropped on another thread while this one holds none:
  // the object waits for this thread's merge, then goes.
  Biased* object = nhNew<Biased>(&destroyed);
  nhReference<Biased> only(object);
  std::thread([taken = std::move(only)]() mutable { taken.release(); }).join();
  EXPECT_EQ(destroyed.load(), kRounds) << "not before the merge";
  nhRefCounted::mergeQueued();
  EXPECT_EQ(destroyed.load(), kRounds + 1);

  // Made on another thread: counted atomically, held here.
  nhReference<Biased> fromElsewhere;
  std::thread([&] { fromElsewhere = nhNew<Biased>(&destroyed); }).join();
  EXPECT_EQ(fromElsewhere->getReferenceCount(), 1);
  fromElsewhere.release();
  EXPECT_EQ(destroyed.load(), kRounds + 2);
}

// A thread other than the one that started the core is not biased.
TEST_F(NhThreads, OnlyTheCoresThreadIsBiased) {
  EXPECT_TRUE(nhRefCounted::isBiasedThread());
  EXPECT_TRUE(nhRefCounted::setBiasedThread());
  bool other = true;
  std::thread([&] { other = nhRefCounted::setBiasedThread() || nhRefCounted::isBiasedThread(); }).join();
  EXPECT_FALSE(other);
  std::atomic<int> destroyed{0};
  {
    nhReference<Biased> a = nhNew<Biased>(&destroyed);
    nhReference<Biased> b = a;
    EXPECT_EQ(a->getReferenceCount(), 2);
  }
  EXPECT_EQ(destroyed.load(), 1);
}

TEST_F(NhThreads, AllocatorTotalsStayExactUnderConcurrentUse) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      std::vector<void*> blocks;
      for (int i = 0; i < 3000; ++i) {
        blocks.push_back(nhMemory::allocate(uint32_t(1 + (i + t) % 97)));
        if (i % 3 == 0) {
          void* p = blocks.back();
          blocks.back() = nhMemory::reallocate(p, 200);
        }
        if (blocks.size() > 50) {
          nhMemory::deallocate(blocks.front());
          blocks.erase(blocks.begin());
        }
      }
      for (void* p : blocks) nhMemory::deallocate(p);
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(nhMallocMemory::getTotalBytes(), 0u);
  EXPECT_EQ(nhMallocMemory::getBlockCount(), 0u);
}

// Adds its argument to a shared total under the SDK mutex until stopped, so
// a thread running it is still running when the test asks.
class Adder : public nhRunnable {
 public:
  void run(void* argument) override {
    int step = *static_cast<int*>(argument);
    while (!isStopping()) {
      nhScopedLock lock(mutex);
      total += step;
    }
  }
  nhMutex mutex;
  long total = 0;
};

TEST_F(NhThreads, ThreadsRunStopAndJoin) {
  Adder adder;
  nhThread a(&adder, 0, 0), b(&adder, 0, 0);
  int one = 1, two = 2;
  EXPECT_FALSE(nhThread(nullptr, 0, 0).start(&one, sizeof(one)));
  ASSERT_TRUE(a.start(&one, sizeof(one)));
  ASSERT_TRUE(b.start(&two, sizeof(two)));
  EXPECT_TRUE(a.isRunning());
  EXPECT_FALSE(a.start(&one, sizeof(one)));  // a running thread does not start again
  one = 1000;  // the threads have their own copies
  adder.stop();
  a.join();
  b.join();
  EXPECT_FALSE(a.isRunning());
  EXPECT_FALSE(b.isRunning());
  nhScopedLock lock(adder.mutex);
  EXPECT_GE(adder.total, 0);
}

TEST_F(NhThreads, TheSemaphoreHandsOverEveryCount) {
  nhSemaphore work(0, 100);
  nhSemaphore done(0, 100);
  std::atomic<int> handled{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < 3; ++t) {
    workers.emplace_back([&] {
      for (;;) {
        work.wait();
        if (handled.fetch_add(1) >= 299) {
          done.release();
          return;
        }
        done.release();
      }
    });
  }
  for (int i = 0; i < 300; ++i) work.release();
  for (int i = 0; i < 300; ++i) EXPECT_TRUE(done.wait());
  work.release();
  work.release();
  work.release();
  for (auto& w : workers) w.join();
  EXPECT_GE(handled.load(), 300);
}

TEST_F(NhThreads, LookupsResolveCancelAndDetachAcrossThreads) {
  nhReference<FakeResolver> resolver = nhNew<FakeResolver>();
  nhPlatformSocket::setHostResolver(resolver.get());
  resolver->answer("a.test", {0x0100000A});
  for (int round = 0; round < 30; ++round) {
    nhGetHostByName lookup;
    ASSERT_TRUE(lookup.start("a.test", 10.0f));
    if (round % 3 == 1) lookup.cancelLookup();
    if (round % 3 == 2) {
      lookup.quit();  // possibly while the worker still runs
      continue;
    }
    while (!lookup.isThreadDone()) usleep(200);
    int32_t status = lookup.getStatus();
    if (status == NH_LOOKUP_SUCCEEDED) {
      EXPECT_EQ(lookup.getAddressAt(0), nhInAddr(0x0100000A));
    } else {
      EXPECT_EQ(status, NH_LOOKUP_CANCELLED);
    }
  }
  nhPlatformSocket::setHostResolver(nullptr);
  resolver.release();
  while (nhThread::getLiveThreadCount() != 0) usleep(500);
}


// A subscriber that goes away while other threads log: its removal waits for
// the deliveries already inside it, and nothing reaches it afterwards.
TEST_F(NhThreads, ASubscriberRemovedWhileOthersLogIsNeverCalledAfterwards) {
  std::atomic<bool> stop{false};
  std::vector<std::thread> loggers;
  for (int t = 0; t < 3; ++t) {
    loggers.emplace_back([&stop] {
      while (!stop.load()) {
        NH_LOG_INFO("info", "a message from a worker");
        std::this_thread::yield();
      }
    });
  }
  for (int round = 0; round < 100; ++round) {
    sdktest::LogCapture capture;
    while (capture.messages().empty()) std::this_thread::yield();
  }  // each capture is unlinked and destroyed while the workers go on logging
  stop.store(true);
  for (auto& t : loggers) t.join();
}

}  // namespace
