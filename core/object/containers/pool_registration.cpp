#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/object/containers/element_pool.h"
#include "core/object/containers/handle_pool.h"
#include "core/object/containers/hash_tables.h"

// Registration of the element pools, handle pools and hash tables.
// First form of the named tables: each registers with kwHashTable as its
// parent and the inherited fields as they are; the per-table element kinds of
// `_keys` and `_values` are read from getElementKinds until the tables
// override those fields.

namespace Core {

KW_REGISTER_CLASS(kwPool, KW_NO_FIELDS, kwAbstract{})
KW_REGISTER_CLASS(kwIntPool, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwObjectPool, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwIndexPool, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwPoolBucket, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwHandlePool, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwUnsignedIntHandlePool, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwHashTable, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwIntIntHashTable, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwIntIntPassThroughHashTable, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwUnsignedIntStringHashTable, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwStringIntHashTable, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwStringInsensitiveIntHashTable, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwStringObjectHashTable, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwStringStringHashTable, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwNonRefStringObjectHashTable, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwStringInsensitiveNonRefObjectHashTable, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwObjectLoaderTable, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwReferenceResolverSet, KW_NO_FIELDS)

}  // namespace Core
