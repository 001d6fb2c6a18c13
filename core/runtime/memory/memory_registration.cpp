#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/core_enums.h"
#include "core/runtime/threads/semaphore.h"
#include "core/runtime/threads/thread.h"
#include "core/runtime/memory/alias_memory_pool.h"
#include "core/runtime/memory/bidirectional_heap_memory_pool.h"
#include "core/runtime/memory/block_memory_pool.h"
#include "core/runtime/memory/fixed_memory_pool.h"
#include "core/runtime/memory/heap_memory_pool.h"
#include "core/runtime/memory/memory_context.h"
#include "core/runtime/memory/memory_pool_frame.h"
#include "core/runtime/memory/memory_pool_lists.h"
#include "core/runtime/memory/stack_memory_pool.h"
#include "core/runtime/memory/system_memory_pool.h"
#include "core/runtime/platform/osx_system_memory_pool.h"

// Registration of the memory system's classes: the pool kinds, the memory
// context and the pool frames. Pools built in place before the object system
// is active (the initial pools) keep their plain constructors; later pools of
// the concrete kinds are created through these metas.

namespace Core {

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
KW_REGISTER_CLASS(kwMemoryContext, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwMemoryPoolFrame, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwMemoryPoolFrameManager, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwMemoryPoolList, KW_NO_FIELDS, kwHolds<kwMemoryPool>{})
KW_REGISTER_CLASS(kwNonRefCountedMemoryPoolList, KW_NO_FIELDS, kwHolds<kwMemoryPool>{})
KW_REGISTER_CLASS(kwMemoryPoolFrameList, KW_NO_FIELDS, kwHolds<kwMemoryPoolFrame>{})

}  // namespace Core
