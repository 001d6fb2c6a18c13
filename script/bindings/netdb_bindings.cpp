#include "script/bindings/netdb_bindings.h"

#include "script/bindings/binding_support.h"

namespace DotNet {

KW_BINDING_EMPTY_NATIVE_TABLE(kNetDatabaseNatives, "NetDatabase");

KW_REGISTER_CLASS(NetDatabase, KW_NO_FIELDS, KW_BINDING_META, KW_BINDING_NATIVES(kNetDatabaseNatives))

}  // namespace DotNet
