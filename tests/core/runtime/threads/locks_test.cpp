/*
 * Exercises the semaphore, mutex, signal, spin lock, guard, read-write lock and thread wrappers,
 * mostly from the test's own thread, so waits that could not succeed use a non-blocking or timed
 * form. Most calls answer with a status, 0 for done and 1 for refused, while the try and timed
 * waits answer with a bool. Lock objects go through instantiate, configure, activate, use and
 * release; create folds the first steps together for several of them. The spin count, the thread
 * key and the master thread are process-wide state, so the thread tests leave the key usable and
 * the current-thread slot empty for whatever runs next.
 */
#include <gtest/gtest.h>

#include <sched.h>

#include <sys/single_threaded.h>

#include <cstring>
#include <thread>

#include "core/runtime/platform/os/os_thread.h"
#include "core/runtime/platform/osx_semaphore.h"
#include "core/runtime/threads/mutex.h"
#include "core/runtime/threads/read_write_lock.h"
#include "core/runtime/threads/scoped_lock.h"
#include "core/runtime/threads/semaphore.h"
#include "core/runtime/threads/signal.h"
#include "core/runtime/threads/spin_lock.h"
#include "core/runtime/threads/thread.h"

using namespace Core;

namespace {

TEST(Semaphore, DefaultsMakeALockWithOnePermitAndTryWaitFailsWhenEmpty) {
  kwSemaphore* s = kwSemaphore::instantiate();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->getInitCount(), 1u);
  EXPECT_EQ(s->getMaxCount(), 1u);
  ASSERT_EQ(s->activate(), 0);
  EXPECT_EQ(s->activate(), 1);
  EXPECT_EQ(s->setInitCount(5), 1);  // refused while active
  EXPECT_EQ(s->wait(false), 0);
  EXPECT_EQ(s->getCount(), 0);
  EXPECT_EQ(s->wait(false), 1);
  EXPECT_FALSE(s->tryWait());
  EXPECT_EQ(s->releaseMultipleResources(3), 0);
  EXPECT_EQ(s->getCount(), 3);  // the maximum is not enforced
  // On a semaphore release() gives back a permit, so the object reference has to be dropped
  // through kwObjectRelease instead.
  kwObjectRelease(s);  // deactivated on release
}

// The count reads 4 before and after the refused calls, which shows that a refused wait or release
// changes nothing.
TEST(Semaphore, InactiveSemaphoreRefusesEverythingAndReportsItsInitialCount) {
  kwSemaphore* s = kwSemaphore::instantiate();
  EXPECT_EQ(s->setInitCount(4), 0);
  EXPECT_EQ(s->getCount(), 4);
  EXPECT_EQ(s->wait(false), 1);
  EXPECT_EQ(s->wait(true), 1);
  EXPECT_EQ(s->release(), 1);
  EXPECT_EQ(s->deactivate(), 1);
  EXPECT_EQ(s->getCount(), 4);
  kwObjectRelease(s);
}

TEST(Semaphore, CreateGivesAnActiveSemaphoreWithTheCounts) {
  kwSemaphore* s = kwSemaphore::create(nullptr, 2, 2);
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->isActive());
  EXPECT_TRUE(s->tryWait());
  EXPECT_TRUE(s->tryWait());
  EXPECT_FALSE(s->tryWait());
  // Both permits are out here, so the count goes 0, 1 with this signal, 0 inside the guard and 1
  // again once the guard's scope ends.
  s->signal();
  {
    kwScopedSemaphore guard(s);
    EXPECT_EQ(s->getCount(), 0);
  }
  EXPECT_EQ(s->getCount(), 1);
  // A negative initial count yields no object at all, so there is nothing to release for this
  // call.
  EXPECT_EQ(kwSemaphore::create(nullptr, -1, 1), nullptr);
  kwObjectRelease(s);
}

// Waits and releases take a shortcut while the process has one thread, and
// a holder's releaseHeld gives a one-permit lock back without an atomic
// read-modify-write: the counts come out the same on every path, before and
// after a second thread has made the process multi-threaded for good.
TEST(Semaphore, CountsAreTheSameWithOneThreadAndWithMany) {
  auto run = [] {
    kwSemaphore* lock = kwSemaphore::create(nullptr, 1, 1);
    ASSERT_NE(lock, nullptr);
    for (int round = 0; round < 3; ++round) {
      EXPECT_EQ(lock->wait(true), 0);
      EXPECT_EQ(lock->getCount(), 0);
      EXPECT_EQ(lock->wait(false), 1);
      EXPECT_EQ(lock->releaseHeld(), 0);
      EXPECT_EQ(lock->getCount(), 1);
    }
    // A holder may give the permit back either way.
    EXPECT_EQ(lock->wait(false), 0);
    EXPECT_EQ(lock->release(), 0);
    EXPECT_EQ(lock->getCount(), 1);
    // Beyond one permit releaseHeld is release: it adds one.
    EXPECT_EQ(lock->release(), 0);
    // The count goes 1, 2, 3 over these two calls. If releaseHeld simply stored one permit
    // whatever the maximum, it would pull the count back from 2 to 1.
    EXPECT_EQ(lock->releaseHeld(), 0);
    EXPECT_EQ(lock->getCount(), 3);
    kwObjectRelease(lock);

    kwSemaphore* counting = kwSemaphore::create(nullptr, 2, 3);
    ASSERT_NE(counting, nullptr);
    EXPECT_TRUE(counting->tryWait());
    EXPECT_TRUE(counting->tryWait());
    EXPECT_FALSE(counting->tryWait());
    EXPECT_EQ(counting->releaseHeld(), 0);
    EXPECT_EQ(counting->releaseHeld(), 0);
    EXPECT_EQ(counting->getCount(), 2);
    EXPECT_EQ(counting->deactivate(), 0);
    EXPECT_EQ(counting->releaseHeld(), 1);  // inactive
    kwObjectRelease(counting);
  };
  // Sampled before any std::thread is made, because creating one clears the C library's flag and
  // the first run would then no longer cover the single-threaded path.
  const bool startedAlone = __libc_single_threaded != 0;
  run();
  std::thread([] {}).join();
  EXPECT_FALSE(__libc_single_threaded);
  run();
  // The test program is expected to start with one thread; if it did not,
  // both runs took the multi-threaded path.
  EXPECT_TRUE(startedAlone);
}

TEST(Mutex, IsRecursiveAndRefusesWhenInactive) {
  kwMutex* m = kwMutex::instantiate();
  EXPECT_EQ(m->lock(true), 1);
  EXPECT_EQ(m->unlock(), 1);
  EXPECT_EQ(m->deactivate(), 1);
  ASSERT_EQ(m->activate(), 0);
  EXPECT_EQ(m->activate(), 1);
  EXPECT_EQ(m->lock(true), 0);
  // The same thread gets the lock again without blocking. Each of the two locks needs its own
  // unlock before the mutex is deactivated.
  EXPECT_EQ(m->lock(false), 0);
  EXPECT_EQ(m->unlock(), 0);
  EXPECT_EQ(m->unlock(), 0);
  EXPECT_EQ(m->deactivate(), 0);
  EXPECT_FALSE(m->isActive());
  m->release();
}

TEST(Signal, AutoResetLowersOnWaitAndManualResetStaysRaised) {
  for (bool autoReset : {true, false}) {
    kwSignal* s = kwSignal::create(nullptr, false, autoReset);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->raise(), 0);
    EXPECT_EQ(s->wait(), 0);
    EXPECT_EQ(s->isRaised(), !autoReset) << autoReset;
    s->raise();
    // A zero timeout is a poll: it succeeds at once on a raised signal, and it still lowers an
    // auto-reset one just as wait() does.
    EXPECT_TRUE(s->waitTimeout(0.0f));
    EXPECT_EQ(s->isRaised(), !autoReset) << autoReset;
    s->release();
  }
}

TEST(Signal, TimedWaitOnASignalNeverRaisedReturnsFalse) {
  kwSignal* s = kwSignal::create(nullptr, false, true);
  EXPECT_FALSE(s->waitTimeout(0.05f));
  EXPECT_FALSE(s->waitTimeout(0.0f));
  EXPECT_FALSE(s->waitTimeout(-1.0f));
  s->release();
  kwSignal* inactive = kwSignal::instantiate();
  EXPECT_FALSE(inactive->waitTimeout(0.01f));
  EXPECT_EQ(inactive->wait(), 1);
  EXPECT_EQ(inactive->raise(), 1);
  EXPECT_FALSE(inactive->isRaised());
  inactive->release();
}

// The nanosecond part must carry into the seconds, as an absolute timespec with 1000000000 or more
// nanoseconds is invalid. With the clock at 600000000 ns, a span of 0.5 s has to give one more
// second and 100000000 ns.
TEST(MonotonicDeadline, NanosecondsStayBelowOneSecond) {
  for (double span : {0.0, 0.5, 0.999999, 1.25, 3.999999999}) {
    const timespec now = kwOsMonotonicDeadline(0.0);
    const timespec d = kwOsMonotonicDeadline(span);
    EXPECT_GE(d.tv_nsec, 0);
    EXPECT_LT(d.tv_nsec, 1000000000L);
    // The nanosecond difference may be negative after a carry. From 10 s 900000000 ns to 11 s
    // 400000000 ns it is 1 - 0.5, which is 0.5 s.
    const double later = static_cast<double>(d.tv_sec - now.tv_sec) + (d.tv_nsec - now.tv_nsec) * 1e-9;
    EXPECT_GE(later, span - 1e-3) << span;
  }
}

TEST(SpinLock, NonBlockingLockOnAHeldWordFails) {
  kwSpinLock word;
  EXPECT_EQ(kwSpinLock::lock(&word, false), 0);
  EXPECT_EQ(word._value.load(), 1);
  EXPECT_EQ(kwSpinLock::lock(&word, false), 1);
  // Unlock reports in the opposite sense to a success flag: false means the word was held and is
  // now free, true means there was nothing to unlock.
  EXPECT_FALSE(kwSpinLock::unlock(&word));
  EXPECT_EQ(kwSpinLock::lock(&word, false), 0);
  EXPECT_FALSE(kwSpinLock::unlock(&word));
}

TEST(SpinLock, UnbalancedUnlockIsReportedAndLeavesTheLockUsable) {
  kwSpinLock word;
  EXPECT_TRUE(kwSpinLock::unlock(&word));
  // The word stays at 0 instead of going below it; a value other than 0 would make the next lock
  // attempt meet a word that does not look free.
  EXPECT_EQ(word._value.load(), 0);
  EXPECT_EQ(kwSpinLock::lock(&word, false), 0);
  EXPECT_FALSE(kwSpinLock::unlock(&word));
}

TEST(SpinLock, SpinCountFollowsTheProcessorCount) {
  EXPECT_EQ(kwSpinLock::spinCountForProcessors(1), 1);
  EXPECT_EQ(kwSpinLock::spinCountForProcessors(2), 3000);
  EXPECT_EQ(kwSpinLock::spinCountForProcessors(8), 9000);
}

TEST(ScopedLock, ReleasesEachKindAndIgnoresNull) {
  kwSpinLock word;
  kwSemaphore* s = kwSemaphore::create(nullptr, 1, 1);
  kwMutex* m = kwMutex::create();
  {
    // The second argument tells the guard to take the lock itself. Guards are destroyed in reverse
    // order, so the null one goes first and must do nothing in both its constructor and its
    // destructor.
    kwScopedLock a(&word, true);
    kwScopedLock b(s, true);
    kwScopedLock c(m, true);
    kwScopedLock d(static_cast<kwMutex*>(nullptr), true);
    EXPECT_EQ(word._value.load(), 1);
    EXPECT_EQ(s->getCount(), 0);
  }
  EXPECT_EQ(word._value.load(), 0);
  EXPECT_EQ(s->getCount(), 1);
  EXPECT_EQ(m->lock(false), 0);
  m->unlock();
  {
    // Adopting a lock already held: the guard only releases it.
    kwSpinLock::lock(&word, true);
    kwScopedLock adopt(&word, false);
  }
  EXPECT_EQ(word._value.load(), 0);
  kwObjectRelease(s);
  m->release();
}

TEST(ReadWriteLock, WriterTakesEveryReaderPermit) {
  kwReadWriteLock* l = kwReadWriteLock::create(nullptr, 3);
  ASSERT_EQ(l->activate(), 0);
  EXPECT_EQ(l->lockRead(false), 0);
  EXPECT_EQ(l->lockRead(false), 0);
  EXPECT_EQ(l->unlockRead(), 0);
  // Both readers must be out before lockWrite, which has no non-blocking form: with one permit
  // still taken, this single thread would wait for itself forever.
  EXPECT_EQ(l->unlockRead(), 0);
  EXPECT_EQ(l->lockWrite(), 0);
  EXPECT_EQ(l->lockRead(false), 1);
  EXPECT_EQ(l->unlockWrite(), 0);
  EXPECT_EQ(l->_sema->getCount(), 3);
  l->release();
}

// Priorities below 200 keep the ordinary policy; from 200 up they are scaled over the FIFO range,
// and values above 255 are held at its top. With a FIFO range of 1 to 99, priority 200 gives 1 +
// 200 * 98 / 255 = 77 in integer arithmetic.
TEST(OsLayer, SchedulingRuleAndNameLength) {
  const int fifoMin = sched_get_priority_min(SCHED_FIFO);
  const int fifoMax = sched_get_priority_max(SCHED_FIFO);
  const struct {
    int priority;
    int policy;
    int schedPriority;
  } cases[] = {
      {0, SCHED_OTHER, sched_get_priority_min(SCHED_OTHER)},
      {199, SCHED_OTHER, sched_get_priority_min(SCHED_OTHER)},
      {200, SCHED_FIFO, fifoMin + 200 * (fifoMax - fifoMin) / 255},
      {255, SCHED_FIFO, fifoMax},
      {300, SCHED_FIFO, fifoMax},
  };
  for (const auto& c : cases) {
    const kwOsScheduling s = kwOsSchedulingForPriority(c.priority);
    EXPECT_EQ(s.policy, c.policy) << c.priority;
    EXPECT_EQ(s.priority, c.schedPriority) << c.priority;
  }
  // One byte beyond the name length holds the terminator. The long name is cut to its first 15
  // characters, and a null name becomes an empty string.
  char name[kwOsThreadNameLength + 1];
  kwOsFitThreadName("JQ Worker 2 (Processor 0x1)", name);
  EXPECT_STREQ(name, "JQ Worker 2 (Pr");
  kwOsFitThreadName(nullptr, name);
  EXPECT_STREQ(name, "");
  EXPECT_GE(kwOsClampStackSize(4096), 16384u);
  EXPECT_EQ(kwOsClampStackSize(1u << 24), 1u << 24);
}

TEST(Thread, ConfigurationAndTheThreadSlot) {
  kwThread* t = kwThread::create();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->getPriority(), kwThread::kNormal);
  EXPECT_EQ(t->_stackSize, 4096u);
  EXPECT_EQ(t->_hardwareThread, -1);
  EXPECT_TRUE(t->_name.isEmpty());  // plain construction; the meta gives "kwThread"
  EXPECT_EQ(t->waitForExit(), 1);  // never started: no active done signal
  const int live = kwThread::getThreadCount();
  kwThread::setCurrent(t);
  EXPECT_EQ(kwThread::getCurrentThread(), t);
  // Dropping the key and making a new one empties the slot before t is released, so no later
  // lookup can return a pointer to the dead object.
  kwThread::deleteThreadKey();
  EXPECT_EQ(kwThread::getCurrentThread(), nullptr);
  kwThread::createThreadKey();
  EXPECT_EQ(kwThread::getCurrentThread(), nullptr);  // a new key starts empty
  t->release();
  EXPECT_EQ(kwThread::getThreadCount(), live - 1);
}

TEST(Thread, MasterThreadStandsForTheCallingThread) {
  kwThread* master = kwThread::createMasterThread();
  ASSERT_NE(master, nullptr);
  EXPECT_TRUE(master->isMaster());
  EXPECT_TRUE(master->isActive());
  EXPECT_EQ(kwThread::getCurrentThread(), master);
  EXPECT_TRUE(pthread_equal(master->getThreadHandle(), pthread_self()));
  EXPECT_EQ(kwSpinLock::getSpinCount(), kwSpinLock::spinCountForProcessors(kwGetProcessorCount()));
  // The master stands for a thread that is already running, so it counts as active and cannot be
  // started.
  EXPECT_EQ(master->start(), 1);
  kwThread::releaseMasterThread();
  EXPECT_EQ(kwThread::getMasterThread(), nullptr);
  EXPECT_EQ(kwThread::getCurrentThread(), nullptr);
}

TEST(Thread, HashCoversTheWholeHandle) {
  const pthread_t self = pthread_self();
  unsigned char bytes[sizeof self];
  std::memcpy(bytes, &self, sizeof self);
  uint32_t expected = 0x811c9dc5u;
  // This is 32-bit FNV-1a over the handle's bytes in memory order. Each byte is mixed in before
  // the multiplication, and even a zero byte multiplies, so skipping the upper half of the handle
  // would change the result.
  for (unsigned char b : bytes) expected = (expected ^ b) * 16777619u;
  EXPECT_EQ(kwGetCurrentThreadHash(), expected);
  static_assert(sizeof(pthread_t) == 8);
}

}  // namespace
