#include "core/object/containers/hash_tables.h"
#include "core/object/containers/typed_data_list.h"
#include "core/object/fields/core_struct_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/log_handler.h"
#include "core/runtime/text/regular_expression.h"
#include "core/runtime/text/report_context.h"
#include "core/runtime/text/string_pool.h"
#include "core/runtime/threads/semaphore.h"
#include "core/runtime/threads/spin_lock.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"

// Registration of the text services: the log channels, the report-context
// stack, compiled regular expressions and the string pool. String pools made
// before the object system runs (the default one) are built by
// kwStringPool::create; later ones may come from the meta object.

namespace Core {

KW_REGISTER_CLASS(kwLogHandler, KW_FIELDS_kwLogHandler, kwShutdownCallback{&kwLogHandler::onRegistryShutdown})
KW_REGISTER_CLASS(kwMemoStack, KW_FIELDS_kwMemoStack)
KW_REGISTER_CLASS(kwRegularExpression, KW_FIELDS_kwRegularExpression,
                  kwPostRegistration{&kwRegularExpression::onClassRegistered})
// The pool's lock word is described by the spin-lock kind.
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(kwSpinLock) && alignof(std::atomic<uint32_t>) == alignof(kwSpinLock));
KW_REGISTER_CLASS(kwStringPool, KW_FIELDS_kwStringPool)

}  // namespace Core
