/*
 * Runs the lock and thread wrappers across real threads and checks counts, flags and results once
 * the threads are joined. Where a test needs a thread to be still running, a manual-reset signal
 * acts as a gate that the thread waits on until the test raises it. Short sleeps only give a wrong
 * wake-up time to show; a slow machine can hide such an error but cannot make correct code fail.
 * Data shared with a thread must outlive its join, and plain fields are read only after that join.
 */
#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/runtime/platform/os/os_thread.h"
#include "core/runtime/threads/mutex.h"
#include "core/runtime/threads/read_write_lock.h"
#include "core/runtime/threads/scoped_lock.h"
#include "core/runtime/threads/semaphore.h"
#include "core/runtime/threads/signal.h"
#include "core/runtime/threads/spin_lock.h"
#include "core/runtime/threads/thread.h"

using namespace Core;

namespace {

// Spins (with short sleeps) until the condition holds; the tests assert on
// outcomes, never on how long they took.
template <class F>
void waitUntil(F condition) {
  while (!condition()) kwOsSleep(0.001);
}

TEST(SignalThreads, AutoResetRaiseReleasesExactlyOneWaiter) {
  kwSignal* s = kwSignal::create(nullptr, false, true);
  std::atomic<int> passed{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) waiters.emplace_back([&] {
    s->wait();
    passed.fetch_add(1);
  });
  for (int raises = 1; raises <= 3; ++raises) {
    s->raise();
    waitUntil([&] { return passed.load() >= raises; });
    kwOsSleep(0.02);  // give a wrongly released second waiter time to show
    EXPECT_EQ(passed.load(), raises);
    // The next round starts only when the signal is down again, so that each raise is matched with
    // one waiter.
    waitUntil([&] { return !s->isRaised(); });
  }
  for (auto& t : waiters) t.join();
  s->release();
}

TEST(SignalThreads, ManualResetRaiseReleasesEveryWaiterAndStaysRaised) {
  kwSignal* s = kwSignal::create(nullptr, false, false);
  std::atomic<int> passed{0};
  std::vector<std::thread> waiters;
  // A waiter that starts after the raise still passes, since the signal stays up, so no start-up
  // handshake is needed. The long timeout turns a missed wake-up into a failed count instead of a
  // hang.
  for (int i = 0; i < 4; ++i) waiters.emplace_back([&] {
    if (s->waitTimeout(30.0f)) passed.fetch_add(1);
  });
  s->raise();
  for (auto& t : waiters) t.join();
  EXPECT_EQ(passed.load(), 4);
  EXPECT_TRUE(s->isRaised());
  s->release();
}

TEST(SemaphoreThreads, BlockingWaitReturnsOnRelease) {
  kwSemaphore* s = kwSemaphore::create(nullptr, 0, 1);
  std::atomic<bool> through{false};
  std::thread waiter([&] {
    EXPECT_EQ(s->wait(true), 0);
    through = true;
  });
  // With no permit to begin with, the waiter cannot be through yet, whether or not it has started,
  // so this check does not depend on timing.
  EXPECT_FALSE(through.load());
  s->release();
  waiter.join();
  EXPECT_TRUE(through.load());
  EXPECT_EQ(s->getCount(), 0);
  kwObjectRelease(s);
}

// A lock of one permit under contention by four threads, held long enough
// now and then for the others to sleep: waits that find it taken spin, then
// sleep and are woken by a give-back; every increment of the plain counter
// happens under the lock, none is lost, and the permit is back at the end.
// Given back with release(), or with releaseHeld() by most holders and
// release() by one (both kinds meet on one lock): the holder's store and the
// sleeper's count-in must never miss each other.
TEST(SemaphoreThreads, OnePermitSerialisesFourThreadsThroughSleepsAndWakeUps) {
  struct Case {
    const char* name;
    int yieldEvery;
    bool releaseHeld;
  };
  const Case cases[] = {{"release", 512, false}, {"releaseHeld and release", 256, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kwSemaphore* s = kwSemaphore::create(nullptr, 1, 1);
    ASSERT_NE(s, nullptr);
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < 20000; ++i) {
          ASSERT_EQ(s->wait(true), 0);
          ++counter;
          // Adding t staggers the yields across the threads: with 512, thread 0 yields while
          // holding the lock at i = 0 and thread 3 at i = 509.
          if ((i + t) % c.yieldEvery == 0) std::this_thread::yield();
          // In the mixed case threads 0 to 2 use releaseHeld throughout, while thread 3 uses
          // release on even rounds and releaseHeld on odd ones.
          const bool held = c.releaseHeld && !(t == 3 && i % 2 == 0);
          ASSERT_EQ(held ? s->releaseHeld() : s->release(), 0);
        }
      });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 4 * 20000);
    EXPECT_EQ(s->getCount(), 1);
    EXPECT_TRUE(s->tryWait());
    EXPECT_FALSE(s->tryWait());
    EXPECT_EQ(c.releaseHeld ? s->releaseHeld() : s->release(), 0);
    EXPECT_EQ(s->getCount(), 1);
    kwObjectRelease(s);
  }
}

TEST(MutexThreads, TryLockFromAnotherThreadFailsWhileHeld) {
  kwMutex* m = kwMutex::create();
  ASSERT_EQ(m->lock(true), 0);
  // The mutex is recursive, so only another thread can see it as taken. Starting at -1 keeps an
  // unwritten result apart from both 0 and 1.
  int other = -1;
  std::thread([&] { other = m->lock(false); }).join();
  EXPECT_EQ(other, 1);
  m->unlock();
  std::thread([&] {
    other = m->lock(false);
    m->unlock();
  }).join();
  EXPECT_EQ(other, 0);
  m->release();
}

TEST(ReadWriteLockThreads, WriterWaitsForEveryReader) {
  kwReadWriteLock* l = kwReadWriteLock::create(nullptr, 2);
  ASSERT_EQ(l->activate(), 0);
  ASSERT_EQ(l->lockRead(true), 0);
  ASSERT_EQ(l->lockRead(true), 0);
  std::atomic<bool> writing{false};
  std::thread writer([&] {
    EXPECT_EQ(l->lockWrite(), 0);
    writing = true;
    l->unlockWrite();
  });
  kwOsSleep(0.02);
  EXPECT_FALSE(writing.load());
  // One of the two permits comes back here. The writer needs both, so it must still be waiting
  // after the pause.
  l->unlockRead();
  kwOsSleep(0.02);
  EXPECT_FALSE(writing.load());
  l->unlockRead();
  writer.join();
  EXPECT_TRUE(writing.load());
  EXPECT_EQ(l->_sema->getCount(), 2);
  l->release();
}

TEST(SpinLockThreads, BlockingLocksSerialiseFourThreads) {
  kwSpinLock word;
  long total = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) threads.emplace_back([&] {
    for (int i = 0; i < 20000; ++i) {
      kwScopedLock guard(&word, true);
      ++total;
    }
  });
  for (auto& t : threads) t.join();
  EXPECT_EQ(total, 80000);
  EXPECT_EQ(word._value.load(), 0);
}

// Only the run count is atomic; seenSelf is a plain pointer and may be read only once the thread
// has been joined.
struct RunRecord {
  std::atomic<int> runs{0};
  kwThread* seenSelf = nullptr;
  kwSignal* gate = nullptr;  // when set, the function waits for it
};

void* recordRun(void* argument) {
  auto* r = static_cast<RunRecord*>(argument);
  r->seenSelf = kwThread::getCurrentThread();
  // The wait comes before the count, so runs does not move while the gate is closed, and a
  // finished run proves that the gate was opened.
  if (r->gate != nullptr) r->gate->wait();
  r->runs.fetch_add(1);
  return r;
}

void* otherFunction(void*) { return nullptr; }

TEST(ThreadThreads, RunsItsFunctionOnceAndCanBeStartedAgain) {
  kwThread* t = kwThread::create();
  RunRecord record;
  ASSERT_EQ(t->setFunction(&recordRun), 0);
  ASSERT_EQ(t->setUserData(&record), 0);
  ASSERT_EQ(t->start(), 0);
  ASSERT_EQ(t->join(), 0);
  EXPECT_FALSE(t->isActive());
  EXPECT_EQ(record.runs.load(), 1);
  EXPECT_EQ(record.seenSelf, t);
  EXPECT_EQ(t->getResult(), &record);
  // After the join the thread is inactive and keeps its function and user data, so it can start
  // again without being configured; the same record then counts a second run.
  ASSERT_EQ(t->start(), 0);
  ASSERT_EQ(t->join(), 0);
  EXPECT_EQ(record.runs.load(), 2);
  t->release();
}

TEST(ThreadThreads, ConfigurationIsRefusedWhileRunning) {
  kwThread* t = kwThread::create();
  RunRecord record;
  record.gate = kwSignal::create(nullptr, false, false);
  t->setFunction(&recordRun);
  t->setUserData(&record);
  ASSERT_EQ(t->start(), 0);
  EXPECT_TRUE(t->isActive());
  EXPECT_EQ(t->setFunction(&otherFunction), 1);
  EXPECT_EQ(t->setUserData(nullptr), 1);
  EXPECT_EQ(t->setStackSize(1 << 20), 1);
  EXPECT_EQ(t->start(), 1);
  // The refusals above need a thread that is certain to be running, so the gate opens only after
  // the last of them.
  record.gate->raise();
  t->join();
  EXPECT_EQ(t->_function, &recordRun);
  EXPECT_EQ(record.runs.load(), 1);
  t->release();
  record.gate->release();
}

TEST(ThreadThreads, ReleasingTheLastReferenceWaitsForTheThread) {
  kwThread* t = kwThread::create();
  RunRecord record;
  record.gate = kwSignal::create(nullptr, false, false);
  t->setFunction(&recordRun);
  t->setUserData(&record);
  ASSERT_EQ(t->start(), 0);
  // The release below blocks until the thread function returns, so the gate has to be raised from
  // another thread; raising it after the release would deadlock.
  std::thread opener([&] {
    kwOsSleep(0.02);
    record.gate->raise();
  });
  t->release();
  EXPECT_EQ(record.runs.load(), 1);
  opener.join();
  record.gate->release();
}

TEST(ThreadThreads, ThreadLocalObjectsAreReleasedWhenTheThreadEnds) {
  static kwObject object;  // our reference keeps it alive
  kwThread* t = kwThread::create();
  t->setFunction([](void*) -> void* {
    // The static object can be used without a capture, which lets the lambda convert to a plain
    // function pointer. Its count goes from 1 to 2 here and back to 1 when the thread ends; the
    // returned address tells the test that the 2 was seen.
    kwThread::getCurrentThread()->setThreadLocalObject(1, &object);
    return object.getRefCount() == 2 ? &object : nullptr;
  });
  ASSERT_EQ(t->start(), 0);
  t->join();
  EXPECT_EQ(t->getResult(), &object);
  EXPECT_EQ(t->getThreadLocalObject(1), nullptr);
  EXPECT_EQ(object.getRefCount(), 1u);  // the thread's reference is gone
  t->release();
}

TEST(ThreadThreads, UrgentPriorityStartsWithTheRealTimePolicyOrFallsBack) {
  struct Seen {
    int policy = -1;
  };
  static Seen seen;
  kwThread* t = kwThread::create();
  t->setPriority(kwThread::kUrgent);
  t->setFunction([](void*) -> void* {
    sched_param param;
    pthread_getschedparam(pthread_self(), &seen.policy, &param);
    return nullptr;
  });
  ASSERT_EQ(t->start(), 0);  // refused privileges do not stop the thread
  t->join();
  EXPECT_TRUE(seen.policy == SCHED_FIFO || seen.policy == SCHED_OTHER) << seen.policy;
  t->release();
}

TEST(ThreadThreads, SetPriorityChangesTheTargetThreadNotTheCaller) {
  int callerPolicy;
  sched_param callerParam;
  pthread_getschedparam(pthread_self(), &callerPolicy, &callerParam);

  kwThread* t = kwThread::create();
  RunRecord record;
  record.gate = kwSignal::create(nullptr, false, false);
  t->setFunction(&recordRun);
  t->setUserData(&record);
  ASSERT_EQ(t->start(), 0);
  const int applied = t->setPriority(kwThread::kUrgent);
  int targetPolicy;
  sched_param targetParam;
  // The closed gate keeps the target alive, so its handle is still valid for this query.
  pthread_getschedparam(t->getThreadHandle(), &targetPolicy, &targetParam);
  int afterPolicy;
  sched_param afterParam;
  pthread_getschedparam(pthread_self(), &afterPolicy, &afterParam);
  record.gate->raise();
  t->join();
  t->release();
  record.gate->release();

  EXPECT_EQ(afterPolicy, callerPolicy);
  EXPECT_EQ(afterParam.sched_priority, callerParam.sched_priority);
  // The caller's policy is checked first because that must hold even without real-time privileges.
  // The skip returns from the test, so it also has to come after the join and the releases.
  if (applied != 0 || targetPolicy != SCHED_FIFO) GTEST_SKIP() << "real-time scheduling not permitted here";
  EXPECT_EQ(targetParam.sched_priority, sched_get_priority_max(SCHED_FIFO));
}

}  // namespace
