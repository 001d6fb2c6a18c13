#pragma once

#include "core/object/containers/typed_data_list.h"
#include "core/runtime/memory/block_memory_pool.h"

// The reflected lists of block-pool descriptors: plain structure elements
// (an allocation record, a free range), described to the object model as a
// structure element kind of the record's host size.
// A block pool keeps its bookkeeping in one list of each kind, shared with
// its partner by counted references.

namespace Core {

class kwBlockMemoryDescriptorList : public kwTDataList<kwBlockMemoryDescriptor> {
  KW_CLASS_VIA(kwBlockMemoryDescriptorList, kwDataList, kwTDataList<kwBlockMemoryDescriptor>, KW_NO_FIELDS)
  explicit kwBlockMemoryDescriptorList(kwMemoryPool* pool = nullptr) : kwTDataList<kwBlockMemoryDescriptor>(pool) {}
  inline static ::Core::kwMetaField* _dataMetaField = nullptr;
};

class kwFreeBlockMemoryDescriptorList : public kwTDataList<kwFreeBlockMemoryDescriptor> {
  KW_CLASS_VIA(kwFreeBlockMemoryDescriptorList, kwDataList, kwTDataList<kwFreeBlockMemoryDescriptor>, KW_NO_FIELDS)
  explicit kwFreeBlockMemoryDescriptorList(kwMemoryPool* pool = nullptr)
      : kwTDataList<kwFreeBlockMemoryDescriptor>(pool) {}
  inline static ::Core::kwMetaField* _dataMetaField = nullptr;
};

}  // namespace Core
