#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/object/containers/element_pool.h"
#include "core/object/containers/handle_pool.h"

// Registration of the element pools and handle pools (the hash tables are
// in hash_table_registration.cpp).

namespace Core {

KW_REGISTER_CLASS(kwPool, KW_NO_FIELDS, kwAbstract{})
KW_REGISTER_CLASS(kwIntPool, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwObjectPool, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwIndexPool, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwPoolBucket, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwHandlePool, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwUnsignedIntHandlePool, KW_NO_FIELDS)

}  // namespace Core
