#pragma once

#include <cstdint>

#include "core/object/containers/data_list.h"
#include "core/object/containers/typed_data_list.h"
#include "core/object/registration/class_registration_macros.h"

// kwHandlePool: a list whose slots are addressed by small integer handles,
// with a free chain through a parallel list of 16-bit entries.
//
//   _data[h]        the value of handle h (element size set by the owner);
//   _handleList[h]  h while handle h is in use, else the next free handle;
//   _freeHandle     the first free handle; 0xFFFF ends the chain and, here,
//                   means no handle is free.
// Handles are below 0xFFFF, so a pool holds at most 0xFFFF handles. The
// list's `_count` is not used by handle pools.
//
// Owners take and give handles through takeHandle / giveHandle (or on the
// fields directly with the same discipline), and grow the pool with
// setCapacity before taking a handle when none is free.
//
// Reflected fields: the list part, then `_handleList` (a counted reference,
// created with the pool when the pool is made through its class and
// re-created when it is cleared; a pool built directly makes it on its
// first setCapacity) and `_freeHandle`.

namespace Core {

constexpr int kwHandlePoolEnd = 0xFFFF;

#define KW_FIELDS_kwHandlePool(F)                                                                       \
  F(_handleList, kwObjectRefMetaField, kwRefersTo<kwUnsignedShortList>(), kwConstruct(), kwReconstruct()) \
  F(_freeHandle, kwIntMetaField, kwDefault(kwHandlePoolEnd))

class kwHandlePool : public kwDataList {
  KW_CLASS(kwHandlePool, kwDataList, KW_FIELDS_kwHandlePool)
 public:
  explicit kwHandlePool(kwMemoryPool* pool = nullptr);
  ~kwHandlePool() override;

  // Grows the pool to `capacity` handles: the new values are zero and the
  // new handles old .. capacity-1 are linked in increasing order in front of
  // the handles that were free already. 1 (reported, nothing changed) for a
  // capacity below the present one or above 0xFFFF, or when a block could
  // not grow.
  int setCapacity(int capacity, int elementSize);

  // The first free handle, now in use; -1 when none is free.
  int takeHandle();
  // Puts a handle in use back at the front of the chain; others are ignored.
  void giveHandle(int handle);
  bool isInUse(int handle) const;

  // A pool read from a file: its fields came from outside and are checked.
  void userInstantiate(bool fromFile) override;
  // The checks of a loaded pool. A capacity beyond 0xFFFF or beyond the
  // value block or the handle list leaves the pool empty; a free chain that
  // loops, leaves the pool or misses free handles is linked again through
  // every handle not in use, in increasing order (handles in use stay in
  // use). Both are reported; 0 when the fields were sound.
  int checkLoadedHandles();

  // Registered fields after the list part, in order.
  kwUnsignedShortList* _handleList = nullptr;  // counted, made in the pool's pool
  int _freeHandle = kwHandlePoolEnd;
};

template <class T>
class kwTHandlePool : public kwHandlePool {
 public:
  explicit kwTHandlePool(kwMemoryPool* pool = nullptr) : kwHandlePool(pool) { _data.setAlignment(4); }
  explicit kwTHandlePool(kwNoInit tag) : kwHandlePool(tag) {}
  int getElementSize() const override { return static_cast<int>(sizeof(T)); }
  int setCapacity(int capacity) { return kwHandlePool::setCapacity(capacity, static_cast<int>(sizeof(T))); }
  T& operator[](int handle) { return static_cast<T*>(_data.getData())[handle]; }
  const T& operator[](int handle) const { return static_cast<const T*>(_data.getData())[handle]; }
};

class kwUnsignedIntHandlePool : public kwTHandlePool<unsigned int> {
  KW_CLASS_VIA(kwUnsignedIntHandlePool, kwHandlePool, kwTHandlePool<unsigned int>, KW_NO_FIELDS)
 public:
  explicit kwUnsignedIntHandlePool(kwMemoryPool* pool = nullptr) : kwTHandlePool<unsigned int>(pool) {}
  // The class's own "_data": a block of unsigned int values.
  inline static ::Core::kwMetaField* _dataMetaField = nullptr;
};

}  // namespace Core
