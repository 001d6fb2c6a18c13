/*
 * Takes and frees a one-word lock by atomic operations, with no queue of waiters. lock repeats
 * spinRound, sleeping between rounds, and unlock wakes nobody, so a sleeping waiter sees a freed
 * word only after its delay ends.
 */
#include "core/runtime/threads/spin_lock.h"

#include <algorithm>

#include "core/runtime/platform/os/os_thread.h"
#include "core/runtime/text/report.h"

namespace Core {

namespace {
std::atomic<int> gSpinCount{1};

// One round: true when the word was taken.
bool spinRound(kwSpinLock* word) {
  const int tries = gSpinCount.load(std::memory_order_relaxed);
  for (int n = 0; n < tries;) {
    // Reset on each try because a failed exchange overwrites it with the word's value.
    int32_t expected = 0;
    if (word->_value.compare_exchange_weak(expected, 1, std::memory_order_acquire, std::memory_order_relaxed)) {
      return true;
    }
    if (expected == 0) continue;  // spurious failure: retry at once
    // A value other than 0 or 1 ends the round early, without using up the tries.
    if (expected != 1) return false;
    ++n;
  }
  return false;
}
}  // namespace

int kwSpinLock::getSpinCount() { return gSpinCount.load(std::memory_order_relaxed); }

void kwSpinLock::setSpinCount(int count) { gSpinCount.store(count < 1 ? 1 : count, std::memory_order_relaxed); }

int kwSpinLock::spinCountForProcessors(int processors) { return processors <= 1 ? 1 : processors * 1000 + 1000; }

int kwSpinLock::lock(kwSpinLock* word, bool blocking) {
  if (word == nullptr) return 1;
  double delay = 0.0;
  for (;;) {
    if (spinRound(word)) return 0;
    if (!blocking) return 1;
    kwOsSleep(delay);
    // After 0.511 the doubling gives 1.023, which is cut to 1.0.
    delay = std::min(2.0 * delay + 0.001, 1.0);
  }
}

bool kwSpinLock::unlock(kwSpinLock* word) {
  if (word == nullptr) return false;
  // Release order pairs with the acquire in spinRound, so the next holder sees this holder's
  // writes.
  const int32_t before = word->_value.exchange(0, std::memory_order_release);
  if (before != 1) {
    kwReportError("Spin lock %p released while not held (word was %d).", static_cast<void*>(word),
                  static_cast<int>(before));
    return true;
  }
  return false;
}

}  // namespace Core
