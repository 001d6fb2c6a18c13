#include "core/object/containers/element_pool.h"
#include "core/object/containers/handle_pool.h"
#include "core/object/fields/memory_ref_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/meta_object.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/threads/semaphore.h"

// Registration of the element pools and handle pools (the hash tables are
// in hash_table_registration.cpp).

namespace Core {

namespace {

// The handle values of kwUnsignedIntHandlePool are unsigned ints (no
// references to count).
void unsignedIntHandleValues(kwMetaObject* meta) {
  kwReplaceElementField(meta, "_data", kwUnsignedIntMetaField::getGenericMetaFieldSafe(), false,
                        &kwUnsignedIntHandlePool::_dataMetaField);
}

}  // namespace

KW_REGISTER_CLASS(kwPool, KW_FIELDS_kwPool, kwAbstract{})
KW_REGISTER_CLASS(kwIntPool, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwObjectPool, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwIndexPool, KW_FIELDS_kwIndexPool)
KW_REGISTER_CLASS(kwPoolBucket, KW_FIELDS_kwPoolBucket)
KW_REGISTER_CLASS(kwHandlePool, KW_FIELDS_kwHandlePool)
KW_REGISTER_CLASS(kwUnsignedIntHandlePool, KW_NO_FIELDS, kwClassStep{&unsignedIntHandleValues})

}  // namespace Core
