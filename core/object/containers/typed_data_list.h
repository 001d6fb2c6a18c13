#pragma once

#include <cstring>
#include <new>
#include <type_traits>

#include "core/object/containers/data_list.h"

// kwTDataList<T>: the typed list over kwDataList. Elements are copied and
// destroyed with T's own copy and destruction, so lists of counted things
// add and drop references. For counted element types (any T that is not
// trivially copyable, and memory blocks) the slots _count .. _capacity-1
// hold zero bytes, the empty element; plain elements beyond the count hold
// whatever the block held.
//
// Index arguments are not checked: callers keep them within 0 .. count
// (insert) or 0 .. count-1. A change that needs a larger block which the pool
// cannot give (the pool reports it) changes nothing and returns 1.

namespace Core {

template <class T>
class kwTDataList : public kwDataList {
  static constexpr bool kPlain = std::is_trivially_copyable_v<T>;
  static constexpr int kSize = static_cast<int>(sizeof(T));

 public:
  explicit kwTDataList(kwMemoryPool* pool = nullptr) : kwDataList(pool) {
    if (alignof(T) > 4) _data.setAlignment(alignof(T));
  }
  // Instances made by a meta object: the "_data" field binds the block.
  explicit kwTDataList(kwNoInit tag) : kwDataList(tag) {}
  ~kwTDataList() override {
    if (_count > 0) setCount(0);
  }

  int getElementSize() const override { return kSize; }
  const kwElementKind* getElementKind() const override { return kwElementKindOf<T>::get(); }

  T* getData() const { return static_cast<T*>(_data.getData()); }
  T& operator[](int i) { return getData()[i]; }
  const T& operator[](int i) const { return getData()[i]; }
  T* begin() const { return getData(); }
  T* end() const { return getData() + _count; }

  int setCapacity(int capacity) { return kwDataList::setCapacity(capacity, kSize); }

  // Grows like setCountUntyped when n does not fit, else just sets the
  // count. Counted elements old count .. n-1 start empty; when shrinking,
  // elements n .. old count-1 are destroyed and nulled in ascending order.
  int setCount(int n) {
    if (n < 0) return 1;
    const int old = _count;
    if (n > _capacity) {
      if (setCountUntyped(n, kSize) != 0) return 1;
    } else if (n < old) {
      destroyRange(n, old);
    }
    if (n > old && counted()) std::memset(static_cast<void*>(getData() + old), 0, static_cast<size_t>(n - old) * kSize);
    _count = n;
    return 0;
  }

  // Appends n copies of items.
  int append(int n, const T* items) {
    if (n <= 0) return 0;
    if (_count + n > _capacity) return insert(_count, n, items);
    for (int i = 0; i < n; ++i) construct(getData() + _count + i, items[i]);
    _count += n;
    return 0;
  }
  int append(const T& item) { return append(1, &item); }

  // Inserts copies of the n items at index, keeping their order.
  int insert(int index, int n, const T* items) {
    if (n <= 0) return 0;
    if (aliases(items, n)) {
      // The items live in this block, which moves: copy them out first.
      kwTDataList<T> copy(getListPool());
      if (copy.append(n, items) != 0) return 1;
      return insert(index, n, copy.getData());
    }
    auto* slot = static_cast<T*>(insertSpace(index, n, kSize));
    if (slot == nullptr) return 1;
    if constexpr (kPlain) {
      std::memcpy(static_cast<void*>(slot), static_cast<const void*>(items), static_cast<size_t>(n) * kSize);
    } else {
      // The slots hold stale byte copies of moved elements: construct over them.
      for (int i = 0; i < n; ++i) new (slot + i) T(items[i]);
    }
    return 0;
  }
  int insert(int index, const T& item) { return insert(index, 1, &item); }

  // Destroys the n elements from index on, then closes the gap.
  void remove(int index, int n = 1) {
    if (n <= 0) return;
    destroyRange(index, index + n);
    removeSpace(index, n, kSize);
    if (counted()) std::memset(static_cast<void*>(getData() + _count), 0, static_cast<size_t>(n) * kSize);
  }

  void swap(int i, int j) {
    if (i == j) return;
    alignas(T) unsigned char t[sizeof(T)];
    std::memcpy(t, static_cast<const void*>(getData() + i), kSize);
    std::memcpy(static_cast<void*>(getData() + i), static_cast<const void*>(getData() + j), kSize);
    std::memcpy(static_cast<void*>(getData() + j), t, kSize);
  }

  // Destruction: the count drops to 0 the typed way; the block is freed
  // afterwards with the _data field.
  void userDeallocateFields() override {
    setCount(0);
    kwDataList::userDeallocateFields();
  }
  // Before a write the block is cut to exactly its count.
  void preWrite() override {
    if (_count < _capacity) setCapacity(_count);
    kwDataList::preWrite();
  }
  // Unused slots are zero-filled.
  void clean() override {
    if (_data.hasData() && _capacity > _count) {
      std::memset(static_cast<void*>(getData() + _count), 0, static_cast<size_t>(_capacity - _count) * kSize);
    }
    kwDataList::clean();
  }

 protected:
  static bool counted() { return kwElementKindOf<T>::get()->destroy != nullptr; }

  // Elements beyond the capacity (a count kept by setCapacity(0)) have no
  // storage and are skipped.
  void destroyRange(int from, int to) {
    const kwElementKind* kind = kwElementKindOf<T>::get();
    if (kind->destroy == nullptr || getData() == nullptr) return;
    if (to > _capacity) to = _capacity;
    for (int i = from; i < to; ++i) kind->destroy(getData() + i);
  }
  static void construct(T* slot, const T& value) {
    if constexpr (kPlain) {
      std::memcpy(static_cast<void*>(slot), static_cast<const void*>(&value), kSize);
    } else {
      // The slot is empty (zero), so assignment and construction agree.
      new (slot) T(value);
    }
  }
  bool aliases(const T* items, int n) const {
    const T* d = getData();
    return d != nullptr && items + n > d && items < d + _capacity;
  }
};

// The typed list classes, registered under their own names with parent
// kwDataList and no fields of their own; each replaces the inherited "_data"
// field by one naming its element kind (container_registration.cpp). The
// `_dataMetaField` cell holds that field.
#define KW_TYPED_DATA_LIST(Name, Type)                                       \
  class Name : public kwTDataList<Type> {                                    \
    KW_CLASS_VIA(Name, kwDataList, kwTDataList<Type>, KW_NO_FIELDS)          \
    explicit Name(kwMemoryPool* pool = nullptr) : kwTDataList<Type>(pool) {} \
    inline static ::Core::kwMetaField* _dataMetaField = nullptr;             \
  };

KW_TYPED_DATA_LIST(kwBoolList, bool)
KW_TYPED_DATA_LIST(kwCharList, char)
KW_TYPED_DATA_LIST(kwUnsignedCharList, unsigned char)
KW_TYPED_DATA_LIST(kwShortList, short)
KW_TYPED_DATA_LIST(kwUnsignedShortList, unsigned short)
KW_TYPED_DATA_LIST(kwIntList, int)
KW_TYPED_DATA_LIST(kwUnsignedIntList, unsigned int)
KW_TYPED_DATA_LIST(kwFloatList, float)
KW_TYPED_DATA_LIST(kwRawRefList, void*)
KW_TYPED_DATA_LIST(kwMemoryList, kwMemory)
// kwNameList, kwHandleList and the struct pair lists are declared the same
// way with their element types (names and handles, meta-field and
// meta-object records).

}  // namespace Core
