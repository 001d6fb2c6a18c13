#include "online/sdk/nhCore/nh_ref_counted.h"

namespace {
std::atomic<bool> gBiasedThreadTaken{false};
}

bool nhRefCounted::setBiasedThread() {
  if (tBiasedThread) return true;
  bool expected = false;
  if (!gBiasedThreadTaken.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) return false;
  tBiasedThread = true;
  return true;
}

int32_t nhRefCounted::releaseShared() {
  int32_t word = _shared.load(std::memory_order_relaxed);
  if (word & kMerged) {
    // Merged (or never biased): a plain atomic count; the object goes at 0
    // unless it still waits in the merge queue.
    const int32_t left = _shared.fetch_sub(kOne, std::memory_order_seq_cst) - kOne;
    if (left == kMerged) destroySelf();
    return countOf(left);
  }
  // Unmerged: the biased thread's part is unknown here. At 0 or below the
  // object is handed to that thread (once), which decides.
  int32_t next;
  bool hand = false;
  do {
    next = word - kOne;
    hand = (next & (kMerged | kQueued)) == 0 && countOf(next) <= 0;
    if (hand) next |= kQueued;
  } while (!_shared.compare_exchange_weak(word, next, std::memory_order_seq_cst, std::memory_order_relaxed));
  if (next & kMerged) {
    // Merged in the meantime.
    if (next == kMerged) destroySelf();
    return countOf(next);
  }
  if (hand) {
    nhRefCounted* head = gMergeQueue.load(std::memory_order_relaxed);
    do {
      _nextQueued = head;
    } while (!gMergeQueue.compare_exchange_weak(head, this, std::memory_order_release, std::memory_order_relaxed));
  }
  return countOf(next) > 0 ? countOf(next) : 0;
}

// On the biased thread, whose counter just reached 0 (or below: it dropped
// a reference another thread took): the counter is added to the atomic word
// and the object marked merged; it goes when no other thread holds it and it
// is not queued.
int32_t nhRefCounted::mergeBias() {
  const int32_t delta = _biased * kOne + kMerged;
  _biased = 0;
  const int32_t word = _shared.fetch_add(delta, std::memory_order_seq_cst) + delta;
  if (word == kMerged) {
    destroySelf();
    return 0;
  }
  return countOf(word) > 0 ? countOf(word) : 0;
}

void nhRefCounted::mergeQueuedSlow() {
  nhRefCounted* object = gMergeQueue.exchange(nullptr, std::memory_order_acquire);
  while (object) {
    nhRefCounted* next = object->_nextQueued;
    object->_nextQueued = nullptr;
    const int32_t word = object->_shared.load(std::memory_order_relaxed);
    const int32_t biased = (word & kMerged) ? 0 : object->_biased;
    object->_biased = 0;
    // Adds the biased part, sets the merged mark, clears the queued one.
    const int32_t delta = biased * kOne + ((word & kMerged) ? 0 : kMerged) - kQueued;
    const int32_t merged = object->_shared.fetch_add(delta, std::memory_order_seq_cst) + delta;
    if (merged == kMerged) object->destroySelf();
    object = next;
  }
}
