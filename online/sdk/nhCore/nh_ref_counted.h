#pragma once

#include <atomic>
#include <cstdint>

#include "online/sdk/nhMemory/nh_memory.h"

// The SDK's counted base. A new object starts at a count of 0; references
// (nhReference) add and drop counts, so an object may be held from several
// threads. The last release destroys it through the virtual destructor and
// returns its memory to the SDK hooks: counted objects are always made with
// nhNew.
//
// Most objects count every reference by atomic add with a full barrier. An
// object whose class asks for it (biasToThisThread in its constructor) and
// that is made on the biased thread (the thread that started the SDK core,
// which queues and updates the online layer's tasks) is counted in two
// parts, a biased count: that thread's references in a plain counter only it
// touches (no atomic operation), the other threads' in the atomic word,
// which may go below zero when another thread drops a reference the biased
// thread took. Only the two parts together say when the object is free:
// - when the biased counter reaches 0 the biased thread merges it into the
//   atomic word (marks the object merged; from then on every reference is
//   atomic) and the object goes if the atomic count is 0 too;
// - when another thread leaves the atomic count at 0 or below on an unmerged
//   object it cannot see the biased part: it marks the object queued and
//   hands it to the biased thread, which merges the two at its next
//   mergeQueued (lfNetworkTaskManager::update calls it, and so does
//   nhCore::quit) and destroys it if nothing is left. A queued object is not
//   destroyed before that merge.
// The atomic word: [31..2 count of the other threads' references, signed |
// 1 queued for a merge | 0 merged].
class nhRefCounted {
 public:
  nhRefCounted() = default;
  nhRefCounted(const nhRefCounted&) {}
  nhRefCounted& operator=(const nhRefCounted&) { return *this; }
  virtual ~nhRefCounted() = default;

  void addReference() {
    if (tBiasedThread && isBiased()) {
      ++_biased;
      return;
    }
    _shared.fetch_add(kOne, std::memory_order_seq_cst);
  }
  // Destroys the object when the last reference goes. Answers the count
  // left (on another thread than the biased one, of an unmerged object:
  // the other threads' part only, at most 0 when that part is used up).
  int32_t releaseReference() {
    if (tBiasedThread && isBiased()) {
      if (--_biased > 0) return _biased + countOf(_shared.load(std::memory_order_relaxed));
      return mergeBias();
    }
    return releaseShared();
  }
  // Drops one reference of each of count objects, as releaseReference does
  // (their counts are not answered). An object reached twice loses two.
  template <class T>
  static void releaseEach(T* const* objects, uint32_t count) {
    if (!tBiasedThread) {
      for (uint32_t i = 0; i < count; ++i) objects[i]->releaseShared();
      return;
    }
    for (uint32_t i = 0; i < count; ++i) {
      nhRefCounted* object = objects[i];
      if (!object->isBiased()) [[unlikely]] {
        object->releaseShared();
        continue;
      }
      const int32_t left = object->_biased - 1;
      object->_biased = left;
      if (left <= 0) [[unlikely]] object->mergeBias();
    }
  }
  // Exact on the biased thread and for merged objects; on another thread an
  // unmerged object answers the other threads' part only.
  int32_t getReferenceCount() const {
    const int32_t word = _shared.load(std::memory_order_seq_cst);
    if ((word & kMerged) == 0 && tBiasedThread) return _biased + countOf(word);
    return countOf(word);
  }

  // Makes the calling thread the biased one, the first time only (answers
  // false when another thread already is). nhCore::init calls it.
  static bool setBiasedThread();
  static bool isBiasedThread() { return tBiasedThread; }
  // On the biased thread: merges the objects other threads handed over and
  // destroys those no longer held. Elsewhere a no-op.
  static void mergeQueued() {
    if (tBiasedThread && gMergeQueue.load(std::memory_order_relaxed)) mergeQueuedSlow();
  }

 protected:
  // Called by a constructor: on the biased thread, the object's references
  // are counted biased (before any reference is taken).
  void biasToThisThread() {
    if (tBiasedThread) _shared.store(0, std::memory_order_relaxed);
  }

  // The deleting destructor: the object is torn down and its memory handed
  // back through nhMemory::deallocate.
  virtual void destroySelf() {
    void* block = dynamic_cast<void*>(this);  // the start of the most derived object
    this->~nhRefCounted();
    nhMemory::deallocate(block);
  }

 private:
  static constexpr int32_t kMerged = 1;
  static constexpr int32_t kQueued = 2;
  static constexpr int32_t kOne = 4;
  static int32_t countOf(int32_t word) { return word >> 2; }

  // Only the biased thread sets the merged mark, so its relaxed read is
  // exact there.
  bool isBiased() const { return (_shared.load(std::memory_order_relaxed) & kMerged) == 0; }
  int32_t releaseShared();
  int32_t mergeBias();
  static void mergeQueuedSlow();

  static inline thread_local bool tBiasedThread = false;
  static inline std::atomic<nhRefCounted*> gMergeQueue{nullptr};  // handed over, newest first

  std::atomic<int32_t> _shared{kMerged};  // see the class comment
  int32_t _biased = 0;                    // the biased thread's references; only it reads or writes them
  nhRefCounted* _nextQueued = nullptr;    // next in gMergeQueue while queued
};

// A counted reference to a T derived from nhRefCounted, or null.
template <class T>
class nhReference {
 public:
  nhReference() = default;
  nhReference(T* object) : _object(object) {  // NOLINT: implicit like a pointer
    if (_object) _object->addReference();
  }
  nhReference(const nhReference& other) : nhReference(other._object) {}
  template <class U>
  nhReference(const nhReference<U>& other) : nhReference(other.get()) {}
  nhReference(nhReference&& other) noexcept : _object(other._object) { other._object = nullptr; }
  ~nhReference() { release(); }

  nhReference& operator=(const nhReference& other) {
    if (other._object == _object) return *this;  // both hold it: nothing to do
    T* incoming = other._object;
    if (incoming) incoming->addReference();
    release();
    _object = incoming;
    return *this;
  }
  nhReference& operator=(T* object) { return *this = nhReference(object); }
  nhReference& operator=(nhReference&& other) noexcept {
    if (this != &other) {
      release();
      _object = other._object;
      other._object = nullptr;
    }
    return *this;
  }

  // Drops the reference; the object goes when it was the last.
  void release() {
    T* object = _object;
    _object = nullptr;
    if (object) object->releaseReference();
  }

  T* get() const { return _object; }
  T* operator->() const { return _object; }
  T& operator*() const { return *_object; }
  explicit operator bool() const { return _object != nullptr; }
  bool operator==(const nhReference& other) const { return _object == other._object; }
  bool operator==(const T* other) const { return _object == other; }

 private:
  T* _object = nullptr;
};
