/*
 * Ties the platform service classes to the object system by pairing each class with its field list
 * and, where needed, an extra setting. The field lists come from the KW_FIELDS macros, while
 * KW_NO_FIELDS marks classes that register none of their own. The script callback is a static
 * member rather than an object field, so it gets a separate storage function built from its
 * address and its class's metadata.
 */
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/object/containers/hash_tables.h"
#include "core/object/containers/typed_data_list.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/core_struct_kinds.h"
#include "core/object/fields/static_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/runtime/platform/binary_encoder.h"
#include "core/runtime/platform/bit_mask.h"
#include "core/runtime/platform/blocking_queue.h"
#include "core/runtime/platform/exception_context.h"
#include "core/runtime/platform/program_symbol_context.h"
#include "core/runtime/platform/sample_profiler.h"
#include "core/runtime/platform/statistics.h"
#include "core/runtime/platform/system_time.h"
#include "core/runtime/platform/timer.h"
#include "core/runtime/threads/mutex.h"
#include "core/runtime/threads/semaphore.h"
#include "core/runtime/threads/thread_list.h"
#include "core/runtime/text/string_pool.h"

// Registration of the platform services: time, encoders, queues, the
// profiler and the symbol and exception contexts. The portable classes whose
// work depends on the platform are created as their platform class.

namespace Core {

// The script runtime installs and clears the callback itself, so its
// storage field constructs nothing.
void (*const kwScriptSymbolicateCallbackStorage)(kwStaticMetaField*) =
    &kwStaticStorage<&kwProgramSymbolContext::_scriptSymbolicateCallback, &kwProgramSymbolContext::_classMeta,
                     kwRawRefMetaField>;

// The third argument carries what a plain registration lacks. kwPostRegistration names
// buildDecodeTable as a step for after the encoder's registration. kwInstantiateAs makes a request
// for the portable class produce the platform one, as with kwTimer's neighbour kwExceptionContext
// and kwOsxExceptionContext; the platform class still has a registration of its own. kwHolds names
// the element type of a pool or list, such as kwStatistic for kwStatisticPool.
KW_REGISTER_CLASS(kwBinaryEncoder, KW_FIELDS_kwBinaryEncoder, kwPostRegistration{&kwBinaryEncoder::buildDecodeTable})
KW_REGISTER_CLASS(kwBitMask, KW_FIELDS_kwBitMask)
KW_REGISTER_CLASS(kwQueue, KW_FIELDS_kwQueue)
KW_REGISTER_CLASS(kwSystemTime, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwTimer, KW_FIELDS_kwTimer)
KW_REGISTER_CLASS(kwExceptionContext, KW_FIELDS_kwExceptionContext, kwInstantiateAs<kwOsxExceptionContext>{})
KW_REGISTER_CLASS(kwOsxExceptionContext, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwProgramSymbolContext, KW_FIELDS_kwProgramSymbolContext, kwInstantiateAs<kwOsxSymbolContext>{})
KW_REGISTER_CLASS(kwOsxSymbolContext, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwSampleProfiler, KW_FIELDS_kwSampleProfiler, kwInstantiateAs<kwOsxSampleProfiler>{})
KW_REGISTER_CLASS(kwOsxSampleProfiler, KW_FIELDS_kwOsxSampleProfiler)
KW_REGISTER_CLASS(kwSampleProfilerNode, KW_FIELDS_kwSampleProfilerNode)
KW_REGISTER_CLASS(kwSampleProfilerNodePool, KW_NO_FIELDS, kwHolds<kwSampleProfilerNode>{})
KW_REGISTER_CLASS(kwSampleProfilerNodeList, KW_NO_FIELDS, kwHolds<kwSampleProfilerNode>{})
KW_REGISTER_CLASS(kwSampleProfilerWorkData, KW_FIELDS_kwSampleProfilerWorkData)
KW_REGISTER_CLASS(kwStatisticContext, KW_FIELDS_kwStatisticContext)
KW_REGISTER_CLASS(kwStatistic, KW_FIELDS_kwStatistic)
KW_REGISTER_CLASS(kwStatisticPool, KW_NO_FIELDS, kwHolds<kwStatistic>{})
KW_REGISTER_CLASS(kwStatisticThreadContext, KW_FIELDS_kwStatisticThreadContext)
KW_REGISTER_CLASS(kwStatisticThreadContextList, KW_NO_FIELDS, kwHolds<kwStatisticThreadContext>{})

}  // namespace Core
