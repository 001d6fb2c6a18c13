#pragma once

#include <sched.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "core/runtime/platform/os/os_thread.h"

// The job queue's FIFO: a linked list with a dummy head node, guarded by
// three independent recursive spin locks (pop end, push end, node free
// list), so that a push and a pop never wait for each other.
//
// Nodes come in chunks of N: one allocation (alignment 16) holds the N nodes,
// threaded into the free list, followed by a two-word chunk record (the
// chunk's address, the next record) that links the chunk into the chunk
// list. Chunks are freed only by Shutdown. With the chunks in place a push
// allocates nothing.
//
// A pop keeps the node it gives up on a list of its own under the pop lock
// it already holds, and a push that finds the free list empty takes that
// whole list at once: a pushing and a popping thread then meet on the free
// list's lock once per many nodes rather than on every batch.
//
// A push of a value whose tail is zero may copy only its front
// (PushFront): the rest of the node's value is cleared word by word, and
// only the words that do not read zero already are written. A small batch
// so writes one or two of the node's lines; the lines of its tail, which
// stay zero from batch to batch, are only read and stay in both threads'
// caches, where writing the whole node would move all three lines between
// the pushing and the popping thread on every batch.

namespace Core {

inline void kwCpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// A spin lock that its owner may take again: a 64-bit owner word (the
// owning thread's id, 0 when free) claimed by compare-and-swap from 0, plus
// the recursion depth, which only the owner touches.
struct jqRecursiveSpinLock {
  std::atomic<uint64_t> owner{0};
  uint32_t recursion = 0;

  void lock() {
    const uint64_t self = kwOsCurrentThreadId();
    if (owner.load(std::memory_order_relaxed) == self) {
      ++recursion;
      return;
    }
    for (unsigned spins = 0;; ++spins) {
      uint64_t expected = 0;
      if (owner.compare_exchange_weak(expected, self, std::memory_order_acquire, std::memory_order_relaxed)) break;
      // Wait for the word to read free before the next compare-and-swap;
      // give the processor away only when the holder seems descheduled.
      while (owner.load(std::memory_order_relaxed) != 0) {
        kwCpuRelax();
        if ((++spins & 1023) == 0) sched_yield();
      }
    }
    recursion = 1;
  }
  void unlock() {
    if (--recursion == 0) owner.store(0, std::memory_order_release);
  }
};

// Allocator: a type with static void* Alloc(size, alignment) and
// static void Free(void*).
template <class T, int N, class Allocator>
class jqAtomicQueueMutex {
  static_assert(std::is_trivially_copyable_v<T>, "values are copied and cleared as bytes");

 public:
  struct Node {
    std::atomic<Node*> next{nullptr};
    T value;
  };
  struct ChunkRecord {
    void* chunk;
    ChunkRecord* next;
  };
  static constexpr size_t kChunkBytes = N * sizeof(Node) + sizeof(ChunkRecord);

  // Takes the dummy head from a fresh chunk; 1 when no chunk can be had.
  int Init() {
    if (_head.load(std::memory_order_relaxed) != nullptr) return 0;
    Node* dummy = takeNode();
    if (dummy == nullptr) return 1;
    dummy->next.store(nullptr, std::memory_order_relaxed);
    _head.store(dummy, std::memory_order_relaxed);
    _tail = dummy;
    return 0;
  }

  // Frees every chunk; the queue must be idle.
  void Shutdown() {
    ChunkRecord* record = _chunks;
    while (record != nullptr) {
      ChunkRecord* next = record->next;
      Allocator::Free(record->chunk);
      record = next;
    }
    _chunks = nullptr;
    _freeList = nullptr;
    _popped = nullptr;
    _head.store(nullptr, std::memory_order_relaxed);
    _tail = nullptr;
  }

  bool IsInitialised() const { return _head.load(std::memory_order_relaxed) != nullptr; }

  // A hint taken without the lock: true when a value seemed queued (its
  // loads are sequentially consistent, as the link a push makes is). The
  // dummy read may be one a pop has just given up (chunks live until
  // Shutdown, so the read is safe); a pop tells for sure. Reading the
  // dummy's link costs no write to a shared word, where a queued count
  // kept beside the list would cost one on each push and each pop.
  bool LooksNonEmpty() const {
    const Node* dummy = _head.load(std::memory_order_seq_cst);
    return dummy != nullptr && dummy->next.load(std::memory_order_seq_cst) != nullptr;
  }

  // Appends a copy; false when no node could be had (the heap is full).
  bool Push(const T& value) { return PushFront(value, sizeof(T)); }
  // The same for a value whose bytes from `bytes` on are all zero: only its
  // first `bytes` bytes are copied (see above).
  bool PushFront(const T& value, size_t bytes) {
    Node* node = takeNode();
    if (node == nullptr) return false;
    const size_t front = bytes < sizeof(T) ? bytes : sizeof(T);
    auto* target = reinterpret_cast<unsigned char*>(&node->value);
    std::memcpy(target, &value, front);
    clearTail(target, front);
    node->next.store(nullptr, std::memory_order_relaxed);
    _pushLock.lock();
    // Sequentially consistent, so that a pusher's later reads (the job
    // queue's idle count) are ordered after it.
    _tail->next.store(node, std::memory_order_seq_cst);
    _tail = node;
    _pushLock.unlock();
    return true;
  }

  // Copies the oldest value out; false when empty.
  bool Pop(T* out) { return pop(out, 0); }
  // The same, but only when at least `followers` newer values follow the
  // oldest: a thread that takes values while another keeps pushing then
  // reads nodes the pusher has left, rather than the last ones, which it is
  // still writing and linking.
  bool PopFollowed(T* out, int followers) { return pop(out, followers); }

  // Workers that serve this queue (bit 0 record 0, bit 1 record 1).
  uint32_t _workerMask = 0;

 private:
  bool pop(T* out, int followers) {
    _popLock.lock();
    Node* dummy = _head.load(std::memory_order_relaxed);
    Node* first = dummy != nullptr ? dummy->next.load(std::memory_order_acquire) : nullptr;
    Node* follower = first;
    for (int i = 0; i < followers && follower != nullptr; ++i)
      follower = follower->next.load(std::memory_order_acquire);
    if (first == nullptr || follower == nullptr) {
      _popLock.unlock();
      return false;
    }
    *out = first->value;
    _head.store(first, std::memory_order_release);  // the popped node becomes the dummy
    dummy->next.store(_popped, std::memory_order_relaxed);
    _popped = dummy;
    _popLock.unlock();
    return true;
  }

  // Zeroes the value's bytes from `from` on, writing only those that are
  // not zero already.
  static void clearTail(unsigned char* value, size_t from) {
    size_t at = from;
    for (; at < sizeof(T) && at % sizeof(uint64_t) != 0; ++at)
      if (value[at] != 0) value[at] = 0;
    for (; at + sizeof(uint64_t) <= sizeof(T); at += sizeof(uint64_t)) {
      uint64_t word;
      std::memcpy(&word, value + at, sizeof word);
      if (word != 0) std::memset(value + at, 0, sizeof word);
    }
    for (; at < sizeof(T); ++at)
      if (value[at] != 0) value[at] = 0;
  }

  Node* takeNode() {
    _nodeLock.lock();
    if (_freeList == nullptr) {
      // Lock order: the node lock, then the pop lock.
      _popLock.lock();
      _freeList = _popped;
      _popped = nullptr;
      _popLock.unlock();
    }
    if (_freeList == nullptr && !addChunk()) {
      _nodeLock.unlock();
      return nullptr;
    }
    Node* node = _freeList;
    Node* following = node->next.load(std::memory_order_relaxed);
    _freeList = following;
    _nodeLock.unlock();
    // The next push reads and writes the front of the following node, which
    // the thread that popped it wrote last: ask for its line now, for
    // writing, so that the transfer overlaps this push.
    if (following != nullptr) __builtin_prefetch(following, 1, 3);
    return node;
  }

  // Called under the node lock.
  bool addChunk() {
    void* chunk = Allocator::Alloc(kChunkBytes, 16);
    if (chunk == nullptr) return false;
    auto* nodes = static_cast<Node*>(chunk);
    for (int i = 0; i < N; ++i) {
      Node* node = new (&nodes[i]) Node();
      node->next.store(i + 1 < N ? &nodes[i + 1] : _freeList, std::memory_order_relaxed);
    }
    _freeList = &nodes[0];
    auto* record = new (&nodes[N]) ChunkRecord{chunk, _chunks};
    _chunks = record;
    return true;
  }

  // Each end on a cache line of its own, with the lock that guards it, so
  // that a pushing and a popping thread do not take each other's lines.
  alignas(64) jqRecursiveSpinLock _popLock;
  std::atomic<Node*> _head{nullptr};  // the dummy; its successor holds the oldest value
  Node* _popped = nullptr;  // nodes given up by pops, for the next push that runs out
  alignas(64) jqRecursiveSpinLock _pushLock;
  Node* _tail = nullptr;
  alignas(64) jqRecursiveSpinLock _nodeLock;
  Node* _freeList = nullptr;
  ChunkRecord* _chunks = nullptr;
};

}  // namespace Core
