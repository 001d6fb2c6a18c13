#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

#include "core/object/containers/memory_block.h"
#include "core/object/meta/meta_object.h"
#include "core/object/meta/object.h"
#include "core/object/registration/class_registration_macros.h"

// Element pools: fixed-size elements handed out from storage the pool owns
// and taken back without freeing memory.
//
// Storage is a chain of buckets, each one block of `_count` elements that
// are constructed when the bucket is made and destructed when the pool
// ends; allocation and deallocation only flip a bit of the allocation
// bitmap. Elements are numbered across the chain in bucket order (the
// pool-wide index): element i lies in the first bucket whose running count
// passes i, at byte offset (i - earlier counts) x element size.
//
// Invariants: allocated count <= `_capacity` = sum of the buckets' counts;
// the bitmap has at least (`_capacity` + 31) / 32 words once there is
// storage; every element of every bucket is constructed from its bucket's
// creation to its destruction.
//
// Growth: a pool without storage starts with a bucket of 4; each further
// bucket holds as many elements as the pool already has (doubling) up to
// buckets of 1024, then 1024 at a time. Buckets are never freed while the
// pool lives, so element addresses are stable.
//
// Object pools (kwTPool<X> of a reflected class X) build one object of the
// class in every slot, in place (not pooled: its destruction never frees
// the slot). The object starts with one reference, the pool's; an element
// whose count is back to 1 is referenced by nobody else and may be
// reclaimed (`_autoRefCount`).
//
// Locking: a pool made thread-safe takes its semaphore in allocateElement
// and deallocateElement; growth and reclaiming happen inside
// allocateElement's hold. Set-up, tear-down and the queries take no lock.
//
// Reflected fields: every object reference below is counted. A pool's
// storage is dropped by userDeallocateFields (the elements need the typed
// pool's destructElement, so the field pass cannot do it alone); the field
// pass then finds the chain, the bitmap and the data pool cleared and
// releases the lock and the type override. Pools made before the object
// system runs (the start-up record pools) are destroyed without field
// passes: their destructors release the same references, and find them
// null when the field pass has run.
//
// Handles: an object element that is reset or reclaimed loses its handle
// (the handle manager unbinds it), so the next user of the slot does not
// inherit the old name. While the handle manager exists, reclaiming also
// takes an element that only the pool and its handle hold.

namespace Core {

class kwMemoryPool;
class kwSemaphore;

// One run of constructed elements.
#define KW_FIELDS_kwPoolBucket(F)                                                        \
  F(_data, kwMemoryRefMetaField, kwElementsOf<kwUnsignedCharMetaField>(), kwDestruct()) \
  F(_count, kwUnsignedIntMetaField)                                                     \
  F(_next, kwObjectRefMetaField, kwRefersTo<kwPoolBucket>())

class kwPoolBucket : public kwObject {
  KW_CLASS(kwPoolBucket, kwObject, KW_FIELDS_kwPoolBucket)
 public:
  explicit kwPoolBucket(kwMemoryPool* pool = nullptr);
  ~kwPoolBucket() override;

  unsigned char* elementAt(unsigned local, unsigned elementSize) const {
    return static_cast<unsigned char*>(_data.getData()) + static_cast<size_t>(local) * elementSize;
  }

  kwMemory _data;                  // _count x element size bytes
  unsigned _count = 0;             // elements in this bucket
  kwPoolBucket* _next = nullptr;   // counted: releasing a bucket releases the rest of the chain
};

// The allocation bitmap: bit (i & 31) of word (i >> 5) is element i.
#define KW_FIELDS_kwIndexPool(F)                                                        \
  F(_data, kwMemoryRefMetaField, kwElementsOf<kwUnsignedIntMetaField>(), kwDestruct()) \
  F(_allocatedCount, kwUnsignedIntMetaField)

class kwIndexPool : public kwObject {
  KW_CLASS(kwIndexPool, kwObject, KW_FIELDS_kwIndexPool)
 public:
  explicit kwIndexPool(kwMemoryPool* pool = nullptr);
  ~kwIndexPool() override;

  // Marks and returns a free index: bit `_allocatedCount` when it is clear
  // (so stack-order use never scans), else the lowest clear bit of the
  // nearest word below that has one at or below `_allocatedCount`. Grows
  // the bitmap when it has no word for `_allocatedCount`. ~0u when the
  // bitmap could not grow.
  unsigned allocateIndex();
  // Bit index (no bounds check).
  bool isAllocated(unsigned index) const { return (words()[index >> 5] >> (index & 31)) & 1u; }
  // Clears the bit and counts it; false (nothing changed) when it was clear.
  bool freeIndex(unsigned index);
  void clearAll();

  unsigned getWordCount() const { return static_cast<unsigned>(_data.getSize() / sizeof(uint32_t)); }
  // Resizes the bitmap to `count` words in pool (the bitmap's own pool when
  // it has one), zeroing new words; 1 when the pool gave nothing.
  int resizeWords(unsigned count, kwMemoryPool* pool);
  uint32_t* words() const { return static_cast<uint32_t*>(_data.getData()); }

  kwMemory _data;                 // the bitmap words
  unsigned _allocatedCount = 0;   // set bits
};

// The data pool and the lock are process state and stay out of files: a
// pool read from a file takes its buckets from its own memory pool and is
// made thread-safe again by its owner.
#define KW_FIELDS_kwPool(F)                                                          \
  F(_fixed, kwBoolMetaField)                                                         \
  F(_resetMode, kwBoolMetaField)                                                     \
  F(_autoRefCount, kwBoolMetaField)                                                  \
  F(_lastAutoDeallocated, kwUnsignedIntMetaField)                                    \
  F(_capacity, kwUnsignedIntMetaField)                                               \
  F(_peakAllocatedCount, kwUnsignedIntMetaField)                                     \
  F(_bucket, kwObjectRefMetaField, kwRefersTo<kwPoolBucket>())                       \
  F(_indices, kwObjectRefMetaField, kwRefersTo<kwIndexPool>())                       \
  F(_dataPool, kwObjectRefMetaField, kwRefersTo<kwMemoryPool>(), kwNotPersistent()) \
  F(_elementSize, kwUnsignedShortMetaField)                                          \
  F(_elementAlignment, kwUnsignedShortMetaField)                                     \
  F(_lock, kwObjectRefMetaField, kwRefersTo<kwSemaphore>(), kwNotPersistent())       \
  F(_typeOverride, kwObjectRefMetaField, kwRefersTo<kwMetaObject>())

class kwPool : public kwObject {
  KW_CLASS(kwPool, kwObject, KW_FIELDS_kwPool)
 public:
  explicit kwPool(kwMemoryPool* pool = nullptr);
  ~kwPool() override;

  // Operations after the sixteen of kwObject, in slot order. The untyped
  // pool has plain elements and reclaims nothing.
  virtual void constructElement(unsigned char* /*element*/, kwMemoryPool* /*pool*/) const {}
  virtual void destructElement(unsigned char* /*element*/) const {}
  virtual void resetElement(unsigned char* /*element*/) const {}
  // Frees the first element that nobody but the pool references; 0 when one
  // was reclaimed, 1 when none could be.
  virtual int deallocateFirstAvailable(bool /*includeHandled*/) { return 1; }
  virtual bool isObjectPool() const { return false; }

  // Destruction: every element is destructed, then the storage goes.
  void userDeallocateFields() override;

  // Builds the storage as one bucket of `capacity` constructed elements in
  // pool (null: the pool that holds the pool object). The elements of the
  // old chain are destructed first and the old chain dropped; no element
  // may be handed out at that time, and the bitmap starts clear. Capacity 0
  // leaves the pool without storage. 1 (reported) when the storage could not
  // be had; the pool is then without storage.
  int setCapacity(unsigned elementSize, unsigned alignment, int capacity, kwMemoryPool* pool);
  // Adds a bucket of n elements (n 0: the growth rule above); the first
  // bucket when there is none. Null when the memory pool gave nothing.
  kwPoolBucket* grow(unsigned elementSize, unsigned alignment, int n);
  // An element, constructed and not reset; null when the pool is full and
  // fixed, or cannot grow. Object elements still hold just the pool's
  // reference: the caller takes its own. `allocatedCount`, when given,
  // receives the allocated count right after, read under the pool's lock.
  void* allocateElement(unsigned elementSize, unsigned alignment, unsigned* allocatedCount = nullptr);
  // Returns an element (not reset, not destructed). Addresses outside every
  // bucket and elements not handed out are ignored.
  void deallocateElement(void* element, unsigned elementSize);
  // Frees every element (resetting each one in `_resetMode`).
  void deallocateAll(unsigned elementSize);

  bool contains(const void* pointer) const;
  // Pool-wide index of the element holding the address; -1 outside.
  int getIndexOfElement(const void* element, unsigned elementSize) const;
  // Null past the end.
  unsigned char* getElement(int index, unsigned elementSize) const;
  unsigned getAllocatedCount() const { return _indices != nullptr ? _indices->_allocatedCount : 0; }
  bool isElementAllocated(int index) const;

  // Creates (one permit, active) or drops `_lock`. 1 when no semaphore
  // could be made.
  int setThreadSafe(bool on);

  // A pool read from a file (userInstantiate(true), once the element layout
  // is set): the storage fields came from outside. They are kept when they
  // agree with each other: a chain without loops whose blocks hold their
  // `_count` elements at the element alignment, `_capacity` = the sum of the
  // counts, a bitmap with a word for every element, no bit set beyond the
  // capacity and `_allocatedCount` = the set bits. Otherwise (reported), and
  // whenever the element bytes cannot stand for elements (keepElements
  // false: objects, records that need construction), the pool starts without
  // storage; the loaded elements are dropped without being destructed, as
  // they were never constructed. 0 when the storage was kept or there was
  // none, 1 when it was dropped.
  int acceptLoadedStorage(bool keepElements);

  // Registered fields, in order.
  bool _fixed = false;
  bool _resetMode = false;
  bool _autoRefCount = false;
  unsigned _lastAutoDeallocated = 0;
  unsigned _capacity = 0;
  unsigned _peakAllocatedCount = 0;
  kwPoolBucket* _bucket = nullptr;       // counted, first of the chain
  kwIndexPool* _indices = nullptr;       // counted
  kwMemoryPool* _dataPool = nullptr;     // counted
  unsigned short _elementSize = 0;
  unsigned short _elementAlignment = 0;
  kwSemaphore* _lock = nullptr;          // counted; only for thread-safe pools
  kwMetaObject* _typeOverride = nullptr; // counted; object pools: the class built instead

 protected:
  // Destructs every element and drops the chain and the bitmap.
  void destroyStorage();
  // Cuts a loop of the bucket chain (the bucket that leads back drops its
  // `_next`); true when there was one.
  bool cutBucketLoop();
  void deallocateUnlocked(void* element, unsigned elementSize);
  kwPoolBucket* makeBucket(unsigned elementSize, unsigned alignment, unsigned count);
  int resizeBitmap();
  kwMemoryPool* getOwnPool() const;
};

// Element size of objects of instance size `size` in slots of alignment
// `alignment`: size rounded up to the alignment.
inline unsigned kwPoolElementSize(unsigned size, unsigned alignment) {
  return alignment <= 1 ? size : (size + alignment - 1) / alignment * alignment;
}

// The class a meta object's instantiate functions lead to.
kwMetaObject* kwPoolResolveClass(kwMetaObject* meta);
// Unbinds the object's handle through the handle manager when it has one
// (and the manager exists).
void kwPoolDetachHandle(kwObject* object);
// True while the handle manager singleton exists.
bool kwPoolHandleManagerExists();

// Typed pools. Plain elements (int, records) are constructed with T's value
// initialisation only when T needs construction; object elements are
// objects of T's class (or of the type override).
template <class T>
class kwTPool : public kwPool {
  static constexpr bool kObjects = std::is_base_of_v<kwObject, T>;

 public:
  explicit kwTPool(kwMemoryPool* pool = nullptr) : kwPool(pool) { userInstantiate(false); }
  explicit kwTPool(kwNoInit tag) : kwPool(tag) {}
  ~kwTPool() override { destroyStorage(); }

  void userInstantiate(bool fromFile) override {
    if constexpr (kObjects) {
      setLayoutFrom(_typeOverride != nullptr ? _typeOverride : T::getClassMetaSafe());
    } else {
      _elementSize = static_cast<unsigned short>(sizeof(T));
      _elementAlignment = static_cast<unsigned short>(alignof(T) > 4 ? alignof(T) : 4);
    }
    // Only plain values survive a file as bytes.
    if (fromFile) acceptLoadedStorage(!kObjects && std::is_trivially_copyable_v<T>);
  }

  void constructElement(unsigned char* element, kwMemoryPool* pool) const override {
    if constexpr (kObjects) {
      kwMetaObject* meta = kwPoolResolveClass(_typeOverride != nullptr ? _typeOverride : T::getClassMetaSafe());
      if (meta != nullptr) meta->constructInPlace(element, pool);
    } else if constexpr (!std::is_trivially_default_constructible_v<T>) {
      ::new (element) T();
    }
  }
  void destructElement(unsigned char* element) const override {
    if constexpr (kObjects) {
      kwObjectRelease(reinterpret_cast<kwObject*>(element));
    } else if constexpr (!std::is_trivially_destructible_v<T>) {
      reinterpret_cast<T*>(element)->~T();
    }
  }
  void resetElement(unsigned char* element) const override {
    if constexpr (kObjects) {
      auto* object = reinterpret_cast<kwObject*>(element);
      object->reconstructFields();
      kwPoolDetachHandle(object);
    } else {
      destructElement(element);
      constructElement(element, _dataPool);
    }
  }
  int deallocateFirstAvailable(bool includeHandled) override {
    if constexpr (kObjects) {
      return reclaim(includeHandled);
    } else {
      return 1;
    }
  }
  bool isObjectPool() const override { return kObjects; }

  // The element layout follows the class (counted; the previous override
  // released): alignment = its required alignment, size = its instance size
  // rounded up to that. No element may exist when it changes.
  void setTypeOverride(kwMetaObject* meta)
    requires kObjects
  {
    kwObjectReplaceRef(_typeOverride, meta);
    _typeOverride = meta;
    setLayoutFrom(meta != nullptr ? meta : T::getClassMetaSafe());
  }

  int setCapacity(int capacity, kwMemoryPool* pool = nullptr) {
    return kwPool::setCapacity(_elementSize, _elementAlignment, capacity, pool);
  }
  T* allocate() { return reinterpret_cast<T*>(allocateElement(_elementSize, _elementAlignment)); }
  void deallocate(T* element) { deallocateElement(element, _elementSize); }
  void deallocateAll() { kwPool::deallocateAll(_elementSize); }
  T* get(int index) const { return reinterpret_cast<T*>(getElement(index, _elementSize)); }
  int indexOf(const T* element) const { return getIndexOfElement(element, _elementSize); }

 private:
  void setLayoutFrom(kwMetaObject* meta) {
    meta = kwPoolResolveClass(meta);
    if (meta == nullptr || meta->getInstanceSize() <= 0) {
      // No class to build: the pool refuses storage until it has one.
      _elementSize = 0;
      _elementAlignment = 0;
      return;
    }
    const unsigned alignment = meta->_requiredAlignment;
    _elementAlignment = static_cast<unsigned short>(alignment);
    _elementSize = static_cast<unsigned short>(kwPoolElementSize(static_cast<unsigned>(meta->getInstanceSize()), alignment));
  }

  // Looks at every element handed out once, starting after the last one
  // reclaimed. An element held by nobody but the pool (count 1) is reclaimed; with
  // includeHandled also one held by the pool and its handle (count 2 and a
  // handle).
  int reclaim(bool includeHandled) {
    if (_indices == nullptr) return 1;
    unsigned position = _lastAutoDeallocated;
    if (position >= _capacity && _capacity > 0) position %= _capacity;
    for (unsigned i = 1; i <= _capacity; ++i) {
      // The position after the previous one, wrapping at the capacity.
      position = position + 1 < _capacity ? position + 1 : 0;
      // Slots not handed out hold no element to free.
      if ((position >> 5) >= _indices->getWordCount() || !_indices->isAllocated(position)) continue;
      // Elements of the first bucket are found without walking the chain.
      auto* object = reinterpret_cast<kwObject*>(
          _bucket != nullptr && position < _bucket->_count ? _bucket->elementAt(position, _elementSize)
                                                            : getElement(static_cast<int>(position), _elementSize));
      if (object == nullptr) continue;
      const uint32_t count = object->getRefCount();
      if (count != 1 && !(includeHandled && count == 2 && object->hasHandle())) continue;
      if (_resetMode) object->reconstructFields();
      if (object->hasHandle()) kwPoolDetachHandle(object);
      // The element at `position` is the one at that pool-wide index, its
      // bit set (freeIndex's work without its checks, made above).
      _indices->words()[position >> 5] &= ~(1u << (position & 31));
      --_indices->_allocatedCount;
      _lastAutoDeallocated = position;
      return 0;
    }
    return 1;
  }
};

// The registered pool classes of the object model (no fields of their own).
// The handle-record, redirect and memory-handle record pools join with
// their records.
class kwIntPool : public kwTPool<int> {
  KW_CLASS_VIA(kwIntPool, kwPool, kwTPool<int>, KW_NO_FIELDS)
 public:
  explicit kwIntPool(kwMemoryPool* pool = nullptr) : kwTPool<int>(pool) {}
};
class kwObjectPool : public kwTPool<kwObject> {
  KW_CLASS_VIA(kwObjectPool, kwPool, kwTPool<kwObject>, KW_NO_FIELDS)
 public:
  explicit kwObjectPool(kwMemoryPool* pool = nullptr) : kwTPool<kwObject>(pool) {}
};

}  // namespace Core
