#pragma once

#include <atomic>
#include <cstdint>

// A lock over one 32-bit word: 0 free, 1 held. Not recursive.
//
// lock() runs rounds of up to the spin count of compare-and-swap tries from
// 0 to 1; a blocking lock sleeps between rounds with a growing back-off
// (0, 1 ms, 3 ms, 7 ms, ... doubling plus 1 ms, at most 1 s).
//
// unlock() stores 0 (release order) whatever the word held, so that an
// unbalanced unlock reports itself and leaves the lock usable instead of a
// word that can never be taken again.

namespace Core {

struct kwSpinLock {
  std::atomic<int32_t> _value{0};  // 0 free, 1 held

  // 0 when taken, 1 when not (only without blocking).
  static int lock(kwSpinLock* word, bool blocking);
  // Frees the word; true (with a report) when it was not held.
  static bool unlock(kwSpinLock* word);

  // The process-wide number of tries per round: 1 until the master thread
  // is made, then 1 on one processor, else processors x 1000 + 1000.
  static int getSpinCount();
  static void setSpinCount(int count);
  static int spinCountForProcessors(int processors);
};

}  // namespace Core
