#include "core/object/containers/hash_tables.h"

namespace Core {

// Every member of the instances without a class of their own is compiled
// here once, so that a fault in a rarely used instance shows at build time.
template class kwTUHashTable<void*, unsigned int, kwHashTraits<void*>>;
template class kwTUHashTable<unsigned int, void*, kwHashTraits<unsigned int>>;

}  // namespace Core
