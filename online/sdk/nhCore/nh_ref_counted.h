#pragma once

#include <atomic>
#include <cstdint>

#include "online/sdk/nhMemory/nh_memory.h"

// The SDK's counted base. A new object starts at a count of 0; references
// (nhReference) add and drop counts by atomic add with a full barrier, so an
// object may be held from several threads. The last release destroys it
// through the virtual destructor and returns its memory to the SDK hooks:
// counted objects are always made with nhNew.
class nhRefCounted {
 public:
  nhRefCounted() = default;
  nhRefCounted(const nhRefCounted&) : _referenceCount(0) {}
  nhRefCounted& operator=(const nhRefCounted&) { return *this; }
  virtual ~nhRefCounted() = default;

  void addReference() { _referenceCount.fetch_add(1, std::memory_order_seq_cst); }
  // Destroys the object when the count reaches 0. Answers the count left.
  int32_t releaseReference() {
    int32_t left = _referenceCount.fetch_sub(1, std::memory_order_seq_cst) - 1;
    if (left == 0) destroySelf();
    return left;
  }
  int32_t getReferenceCount() const { return _referenceCount.load(std::memory_order_seq_cst); }

 protected:
  // The deleting destructor: the object is torn down and its memory handed
  // back through nhMemory::deallocate.
  virtual void destroySelf() {
    void* block = dynamic_cast<void*>(this);  // the start of the most derived object
    this->~nhRefCounted();
    nhMemory::deallocate(block);
  }

 private:
  std::atomic<int32_t> _referenceCount{0};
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
