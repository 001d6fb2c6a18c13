#pragma once

#include "core/object/containers/vector.h"
#include "core/object/meta/object.h"

// A vector of counted object references: every stored pointer holds one
// reference, every overwrite or removal drops one. The element block is a
// kwVector<T*> (count, then the memory block), so the layout is that of the
// registered vector fields (`_metaFields`, `_metaFunctions`, the registry's
// lists).

namespace Core {

template <class T>
class kwObjectRefVector {
 public:
  kwObjectRefVector() = default;
  kwObjectRefVector(const kwObjectRefVector&) = delete;
  kwObjectRefVector& operator=(const kwObjectRefVector&) = delete;
  // The elements' references are the owner's to drop (releaseAll); the
  // destructor only frees the block (kwVector's).
  ~kwObjectRefVector() = default;
  kwVector<T*>& getVector() { return _vector; }

  int getCount() const { return _vector.getCount(); }
  T* get(int index) const { return _vector[index]; }
  T* operator[](int index) const { return _vector[index]; }

  // Binds the empty block to a pool (where later growth allocates).
  void bindPool(kwMemoryPool* pool) { _vector.getMemory().setMemoryPool(pool); }
  // Makes room for `extra` more elements without changing the count.
  void reserveExtra(int extra) { _vector.reserve(_vector.getCount() + extra); }
  void setCapacity(int capacity) { _vector.setCapacity(capacity); }

  void append(T* object) {
    kwObjectAddRef(object);
    _vector.append(object);
  }
  void insert(int index, T* object) {
    kwObjectAddRef(object);
    _vector.insert(index, object);
  }
  // New reference added before the old one is dropped.
  void replace(int index, T* object) {
    kwObjectAddRef(object);
    T* old = _vector[index];
    _vector[index] = object;
    kwObjectRelease(old);
  }
  void remove(int index) {
    T* old = _vector[index];
    _vector.remove(index);
    kwObjectRelease(old);
  }
  int indexOf(const T* object) const { return _vector.find(const_cast<T*>(object)); }
  // Drops every reference (last first) and frees the block.
  void releaseAll() {
    while (getCount() > 0) remove(getCount() - 1);
    _vector.setCapacity(0);
  }
  // Frees the block without touching the elements.
  void freeBlock() {
    _vector.setCount(0);
    _vector.setCapacity(0);
  }

 private:
  kwVector<T*> _vector;
};

}  // namespace Core
