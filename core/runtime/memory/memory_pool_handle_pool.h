#pragma once

#include "core/object/containers/handle_pool.h"

// kwMemoryPoolHandlePool: the reflected handle pool of memory-pool handles.
// Each handle's value is a pool reference; the 16-bit links of kwHandlePool
// chain the free handles. The references are not counted: a pool is owned by
// the list that created it, and a handle given back keeps its old pointer
// (as the memory context's own table, kwPoolIndexTable, does).

namespace Core {

class kwMemoryPoolHandlePool : public kwTHandlePool<kwMemoryPool*> {
  KW_CLASS_VIA(kwMemoryPoolHandlePool, kwHandlePool, kwTHandlePool<kwMemoryPool*>, KW_NO_FIELDS)
 public:
  explicit kwMemoryPoolHandlePool(kwMemoryPool* pool = nullptr) : kwTHandlePool<kwMemoryPool*>(pool) {
    _data.setAlignment(static_cast<int>(alignof(kwMemoryPool*)));
  }
  inline static ::Core::kwMetaField* _dataMetaField = nullptr;
};

}  // namespace Core
