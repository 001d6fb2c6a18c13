#pragma once

#include "core/object/containers/object_list.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/memory_pool_frame.h"

// The reflected lists of the memory system: counted pool lists and frame
// lists, and the uncounted pool list. The memory context and its frames
// hold their tables in these lists; they are built by plain construction
// before the object system runs and work without their metas.

namespace Core {

KW_TYPED_OBJECT_LIST(kwMemoryPoolList, kwMemoryPool)
KW_TYPED_OBJECT_LIST(kwMemoryPoolFrameList, kwMemoryPoolFrame)

// The pools of a pool frame indexed by pool id (a null entry is an unbound
// id); its "_data" is re-registered so that the elements are counted object
// references.
class kwPoolHandleTable : public kwMemoryPoolList {
  KW_CLASS(kwPoolHandleTable, kwMemoryPoolList, KW_NO_FIELDS)
  explicit kwPoolHandleTable(kwMemoryPool* pool = nullptr) : kwMemoryPoolList(pool) {}
  inline static ::Core::kwMetaField* _dataMetaField = nullptr;
};

class kwNonRefCountedMemoryPoolList : public kwTNonRefCountedObjectList<kwMemoryPool> {
  KW_CLASS_VIA(kwNonRefCountedMemoryPoolList, kwNonRefCountedObjectList, kwTNonRefCountedObjectList<kwMemoryPool>,
               KW_NO_FIELDS)
  explicit kwNonRefCountedMemoryPoolList(kwMemoryPool* pool = nullptr)
      : kwTNonRefCountedObjectList<kwMemoryPool>(pool) {}
};

}  // namespace Core
