/*
 * Turns one list of class names into a run of registration calls, one per class. The list macro
 * holds names only and takes another macro as its parameter X, which decides what happens to each
 * name; here that is a call of the class's static getClassMetaSafe. kwRegisterCoreCatalogue drops
 * the meta pointers that come back, since the calls are made for their effect on each class's own
 * static _classMeta cell. The long include block is part of the mechanism: a static member can be
 * called only where the class definition is visible.
 */
#include "core/object/registration/core_catalogue.h"

#include "core/io/kwx/kwx_file.h"
#include "core/io/xml/xml_document.h"
#include "core/object/containers/container.h"
#include "core/object/containers/data_list.h"
#include "core/object/containers/element_pool.h"
#include "core/object/containers/handle_pool.h"
#include "core/object/containers/hash_table.h"
#include "core/object/containers/hash_tables.h"
#include "core/object/containers/object_list.h"
#include "core/object/containers/singleton.h"
#include "core/object/containers/string_ref_list.h"
#include "core/object/containers/typed_data_list.h"
#include "core/object/containers/typed_object_lists.h"
#include "core/object/fields/memory_ref_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/fields/vector_kind.h"
#include "core/object/meta/attributes.h"
#include "core/object/meta/context.h"
#include "core/object/meta/dynamic_object.h"
#include "core/object/meta/meta_enum.h"
#include "core/object/meta/meta_field.h"
#include "core/object/meta/meta_function.h"
#include "core/object/meta/meta_object.h"
#include "core/object/meta/named_object.h"
#include "core/runtime/memory/alias_memory_pool.h"
#include "core/runtime/memory/bidirectional_heap_memory_pool.h"
#include "core/runtime/memory/bidirectional_memory_pool.h"
#include "core/runtime/memory/bin_memory_pool.h"
#include "core/runtime/memory/block_memory_pool.h"
#include "core/runtime/memory/fixed_memory_pool.h"
#include "core/runtime/memory/heap_memory_pool.h"
#include "core/runtime/memory/memory_context.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/memory_pool_frame.h"
#include "core/runtime/memory/ptr_memory_pool.h"
#include "core/runtime/memory/stack_memory_pool.h"
#include "core/runtime/memory/stream.h"
#include "core/runtime/memory/system_memory_pool.h"
#include "core/runtime/platform/binary_encoder.h"
#include "core/runtime/platform/blocking_queue.h"
#include "core/runtime/platform/exception_context.h"
#include "core/runtime/platform/osx_system_memory_pool.h"
#include "core/runtime/platform/program_symbol_context.h"
#include "core/runtime/platform/sample_profiler.h"
#include "core/runtime/platform/statistics.h"
#include "core/runtime/platform/system_time.h"
#include "core/runtime/platform/timer.h"
#include "core/runtime/settings/registry.h"
#include "core/runtime/text/log_handler.h"
#include "core/runtime/text/regular_expression.h"
#include "core/runtime/text/report_context.h"

// The catalogue classes of the core library, in catalogue order. Classes
// register lazily; this forces every one of them (and with them their parents,
// field kinds and referenced classes). The storage classes follow in
// kwRegisterStorageCatalogue (storage library).

namespace Core {

// An entry must be the plain name of a class in namespace Core that has a static getClassMetaSafe,
// with its header included above; otherwise the expansion in kwRegisterCoreCatalogue does not
// compile. The calls run from top to bottom, kwBaseMeta first and kwDataList last, though a class
// may already be registered by then through an earlier entry that needed it. The entries have no
// separators, and each line but the last ends in a backslash, so a class added after kwDataList
// also needs a backslash on the kwDataList line. A line comment inside the list would swallow the
// entries after it.
#define KW_CORE_CATALOGUE_CLASSES(X) \
  X(kwBaseMeta) \
  X(kwMetaObject) \
  X(kwDynamicMetaObject) \
  X(kwDynamicObject) \
  X(kwMetaEnum) \
  X(kwMetaFunction) \
  X(kwMetaField) \
  X(kwNamedObject) \
  X(kwContext) \
  X(kwSingleton) \
  X(kwContainer) \
  X(kwRuntimeAttribute) \
  X(kwDataInheritanceAttribute) \
  X(kwCapacityAttribute) \
  X(kwObjectList) \
  X(kwPool) \
  X(kwIntPool) \
  X(kwObjectPool) \
  X(kwIndexPool) \
  X(kwPoolBucket) \
  X(kwHandlePool) \
  X(kwUnsignedIntHandlePool) \
  X(kwRefMetaField) \
  X(kwBoolMetaField) \
  X(kwCharMetaField) \
  X(kwIntMetaField) \
  X(kwIntPtrMetaField) \
  X(kwLongMetaField) \
  X(kwFloatMetaField) \
  X(kwEnumMetaField) \
  X(kwBoolArrayMetaField) \
  X(kwCharArrayMetaField) \
  X(kwIntArrayMetaField) \
  X(kwFloatArrayMetaField) \
  X(kwEnumArrayMetaField) \
  X(kwShortMetaField) \
  X(kwUnsignedShortMetaField) \
  X(kwUnsignedCharMetaField) \
  X(kwUnsignedIntMetaField) \
  X(kwStructMetaField) \
  X(kwCustomKWZSaverMetaField) \
  X(kwMemoryRefMetaField) \
  X(kwObjectRefMetaField) \
  X(kwRawRefMetaField) \
  X(kwObjectRefArrayMetaField) \
  X(kwRawRefArrayMetaField) \
  X(kwStringMetaField) \
  X(kwVectorMetaField) \
  X(kwMemoryPool) \
  X(kwHeapMemoryPool) \
  X(kwBinMemoryPool) \
  X(kwBidirectionalMemoryPool) \
  X(kwBidirectionalHeapMemoryPool) \
  X(kwBlockMemoryPool) \
  X(kwAliasMemoryPool) \
  X(kwFixedMemoryPool) \
  X(kwStackMemoryPool) \
  X(kwSystemMemoryPool) \
  X(kwOsxSystemMemoryPool) \
  X(kwPtrMemoryPool) \
  X(kwMemoryContext) \
  X(kwMemoryPoolFrame) \
  X(kwMemoryPoolFrameManager) \
  X(kwLogHandler) \
  X(kwMemoStack) \
  X(kwRegistry) \
  X(kwXmlDocument) \
  X(kwSystemTime) \
  X(kwTimer) \
  X(kwRegularExpression) \
  X(kwBinaryEncoder) \
  X(kwQueue) \
  X(kwStream) \
  X(kwSampleProfiler) \
  X(kwOsxSampleProfiler) \
  X(kwSampleProfilerWorkData) \
  X(kwSampleProfilerNode) \
  X(kwStatisticContext) \
  X(kwProgramSymbolContext) \
  X(kwExceptionContext) \
  X(kwOsxSymbolContext) \
  X(kwOsxExceptionContext) \
  X(kwKWXFile) \
  X(kwBoolList) \
  X(kwCharList) \
  X(kwIntList) \
  X(kwUnsignedIntList) \
  X(kwUnsignedShortList) \
  X(kwShortList) \
  X(kwUnsignedCharList) \
  X(kwFloatList) \
  X(kwRawRefList) \
  X(kwMemoryList) \
  X(kwStringRefList) \
  X(kwNonRefCountedObjectList) \
  X(kwShortListList) \
  X(kwRawRefListList) \
  X(kwBaseMetaList) \
  X(kwMetaFieldList) \
  X(kwNamedObjectList) \
  X(kwHashTable) \
  X(kwIntIntHashTable) \
  X(kwIntIntPassThroughHashTable) \
  X(kwUnsignedIntStringHashTable) \
  X(kwStringIntHashTable) \
  X(kwStringObjectHashTable) \
  X(kwStringStringHashTable) \
  X(kwNonRefStringObjectHashTable) \
  X(kwStringInsensitiveNonRefObjectHashTable) \
  X(kwStringInsensitiveIntHashTable) \
  X(kwReferenceResolverSet) \
  X(kwObjectLoaderTable) \
  X(kwDataList)

// Runs the whole list on the calling thread before it returns. It has no result and looks at none
// of the returned metas, so a caller that must know whether a certain class has its meta has to
// ask that class, for example with getClassMetaBase, which only reads the cell and does not
// register.
void kwRegisterCoreCatalogue() {
// The semicolon belongs to the macro because the list puts nothing between its entries: X(kwTimer)
// becomes the full statement kwTimer::getClassMetaSafe();. The parameter X here is separate from
// the X of the list macro, so the shared letter causes no clash.
#define KW_FORCE_REGISTRATION(X) X::getClassMetaSafe();
  // The macro is passed by name, without arguments, and is applied only when the list is rescanned
  // after substitution. It must therefore still be defined at this line, and the #undef can come
  // only after it. All the calls expand onto this one line, so a compiler message about any entry
  // points here as well as at the list.
  KW_CORE_CATALOGUE_CLASSES(KW_FORCE_REGISTRATION)
#undef KW_FORCE_REGISTRATION
}

}  // namespace Core
