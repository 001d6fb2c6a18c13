#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/object/containers/hash_tables.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/string_kind.h"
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

// Registration of the platform services: time, encoders, queues, the
// profiler and the symbol and exception contexts. The portable classes whose
// work depends on the platform are created as their platform class.

namespace Core {

KW_REGISTER_CLASS(kwBinaryEncoder, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwBitMask, KW_FIELDS_kwBitMask)
KW_REGISTER_CLASS(kwQueue, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwSystemTime, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwTimer, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwExceptionContext, KW_NO_FIELDS, kwInstantiateAs<kwOsxExceptionContext>{})
KW_REGISTER_CLASS(kwOsxExceptionContext, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwProgramSymbolContext, KW_NO_FIELDS, kwInstantiateAs<kwOsxSymbolContext>{})
KW_REGISTER_CLASS(kwOsxSymbolContext, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwSampleProfiler, KW_NO_FIELDS, kwInstantiateAs<kwOsxSampleProfiler>{})
KW_REGISTER_CLASS(kwOsxSampleProfiler, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwSampleProfilerNode, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwSampleProfilerNodePool, KW_NO_FIELDS, kwHolds<kwSampleProfilerNode>{})
KW_REGISTER_CLASS(kwSampleProfilerNodeList, KW_NO_FIELDS, kwHolds<kwSampleProfilerNode>{})
KW_REGISTER_CLASS(kwSampleProfilerWorkData, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwStatisticContext, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwStatistic, KW_FIELDS_kwStatistic)
KW_REGISTER_CLASS(kwStatisticPool, KW_NO_FIELDS, kwHolds<kwStatistic>{})
KW_REGISTER_CLASS(kwStatisticThreadContext, KW_FIELDS_kwStatisticThreadContext)
KW_REGISTER_CLASS(kwStatisticThreadContextList, KW_NO_FIELDS, kwHolds<kwStatisticThreadContext>{})

}  // namespace Core
