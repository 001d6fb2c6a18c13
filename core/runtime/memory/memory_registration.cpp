#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/core_enums.h"
#include "core/object/containers/string_ref_list.h"
#include "core/runtime/threads/read_write_lock.h"
#include "core/runtime/threads/semaphore.h"
#include "core/runtime/threads/thread.h"
#include "core/runtime/memory/alias_memory_pool.h"
#include "core/runtime/memory/bidirectional_heap_memory_pool.h"
#include "core/runtime/memory/block_memory_descriptor_lists.h"
#include "core/runtime/memory/block_memory_pool.h"
#include "core/object/fields/memory_ref_kind.h"
#include "core/runtime/memory/fixed_memory_pool.h"
#include "core/runtime/memory/heap_memory_pool.h"
#include "core/runtime/memory/memory_context.h"
#include "core/runtime/memory/memory_pool_frame.h"
#include "core/runtime/memory/memory_pool_handle_pool.h"
#include "core/runtime/memory/memory_pool_lists.h"
#include "core/runtime/memory/stack_memory_pool.h"
#include "core/runtime/memory/system_memory_pool.h"
#include "core/runtime/platform/osx_system_memory_pool.h"

// Registration of the memory system's classes: the pool kinds, the memory
// context and the pool frames. Pools built in place before the object system
// is active (the initial pools) keep their plain constructors; later pools of
// the concrete kinds are created through these metas. The context's pool
// table and lists and the frames are built by plain construction when they
// are made before the object system runs, and through these metas after;
// their fields describe them for copying, dumps and the release pass either
// way. The context itself is made with malloc.

namespace Core {

namespace {

// A descriptor list's "_data" holds structures of the record's host size:
// the inherited field is replaced by a memory-reference field whose element
// kind is a structure field of that size (made here, released at shut-down;
// the element kind is not counted by the field).
template <class X, class Record>
struct DescriptorElements {
  inline static kwStructMetaField* element = nullptr;

  static void overrideData(kwMetaObject* meta) {
    if (meta->getMetaFieldByName("_data") == nullptr) return;
    if (element == nullptr) {
      element = kwStructMetaField::instantiateFromPool(kwGetMemoryPool(kwPoolIdMetaData));
      if (element == nullptr) return;
      element->_typeSize = static_cast<uint16_t>(sizeof(Record));
      element->setTypeAlignment(static_cast<int>(alignof(Record)));
    }
    // The field's counting stays at its default (the records hold no
    // references).
    kwReplaceElementField(meta, "_data", element, true, &X::_dataMetaField);
  }
  static void releaseElement() {
    kwObjectRelease(element);
    element = nullptr;
  }
};

// A pool list's "_data" re-registered as object references to pools: a
// memory-reference field with the inherited one's name, offset and
// properties, element kind the object-reference kind, destructed with the
// list, counted or not as the list keeps its pools.
template <class X, bool kCounted>
void overridePoolElements(kwMetaObject* meta) {
  kwReplaceElementField(meta, "_data", kwObjectRefMetaField::getGenericMetaFieldSafe(), kCounted, &X::_dataMetaField);
}

}  // namespace

KW_REGISTER_CLASS(kwMemoryPool, KW_FIELDS_kwMemoryPool, kwAbstract{})
KW_REGISTER_CLASS(kwHeapMemoryPool, KW_FIELDS_kwHeapMemoryPool)
KW_REGISTER_CLASS(kwAliasMemoryPool, KW_FIELDS_kwAliasMemoryPool)
KW_REGISTER_CLASS(kwFixedMemoryPool, KW_FIELDS_kwFixedMemoryPool)
KW_REGISTER_CLASS(kwStackMemoryPool, KW_FIELDS_kwStackMemoryPool)
KW_REGISTER_CLASS(kwSystemMemoryPool, KW_NO_FIELDS, kwAbstract{}, kwInstantiateAs<kwOsxSystemMemoryPool>{})
KW_REGISTER_CLASS(kwOsxSystemMemoryPool, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwBinMemoryPool, KW_FIELDS_kwBinMemoryPool, kwAbstract{})
KW_REGISTER_CLASS(kwBidirectionalMemoryPool, KW_FIELDS_kwBidirectionalMemoryPool, kwAbstract{})
KW_REGISTER_CLASS(kwBidirectionalHeapMemoryPool, KW_FIELDS_kwBidirectionalHeapMemoryPool)
KW_REGISTER_CLASS(kwBlockMemoryPool, KW_FIELDS_kwBlockMemoryPool)
KW_REGISTER_CLASS(kwMemoryContext, KW_FIELDS_kwMemoryContext)
KW_REGISTER_CLASS(kwMemoryPoolFrame, KW_FIELDS_kwMemoryPoolFrame)
KW_REGISTER_CLASS(kwMemoryPoolFrameManager, KW_FIELDS_kwMemoryPoolFrameManager)
KW_REGISTER_CLASS(kwBlockMemoryDescriptorList, KW_NO_FIELDS,
                  kwClassStep{&DescriptorElements<kwBlockMemoryDescriptorList, kwBlockMemoryDescriptor>::overrideData},
                  kwShutdownCallback{&DescriptorElements<kwBlockMemoryDescriptorList, kwBlockMemoryDescriptor>::releaseElement})
KW_REGISTER_CLASS(kwFreeBlockMemoryDescriptorList, KW_NO_FIELDS,
                  kwClassStep{&DescriptorElements<kwFreeBlockMemoryDescriptorList, kwFreeBlockMemoryDescriptor>::overrideData},
                  kwShutdownCallback{
                      &DescriptorElements<kwFreeBlockMemoryDescriptorList, kwFreeBlockMemoryDescriptor>::releaseElement})
KW_REGISTER_CLASS(kwMemoryPoolList, KW_NO_FIELDS, kwHolds<kwMemoryPool>{})
KW_REGISTER_CLASS(kwNonRefCountedMemoryPoolList, KW_NO_FIELDS, kwHolds<kwMemoryPool>{})
KW_REGISTER_CLASS(kwMemoryPoolFrameList, KW_NO_FIELDS, kwHolds<kwMemoryPoolFrame>{})
KW_REGISTER_CLASS(kwPoolHandleTable, KW_NO_FIELDS, kwHolds<kwMemoryPool>{},
                  kwClassStep{&overridePoolElements<kwPoolHandleTable, true>})
KW_REGISTER_CLASS(kwMemoryPoolHandlePool, KW_NO_FIELDS, kwHolds<kwMemoryPool>{},
                  kwClassStep{&overridePoolElements<kwMemoryPoolHandlePool, false>})

}  // namespace Core
