/*
 * Turns an element type code into its enumerator's spelling through a switch generated from the
 * shared list: 8 gives "kElementTypeI4".
 */
#include "script/vm/value_types.h"

namespace DotNet {

const char* elementTypeName(uint32_t elementType) {
  switch (elementType) {
#define KW_DOTNET_ELEMENT_TYPE_NAME(name, value) \
  case value:                                    \
    return #name;
    KW_DOTNET_ELEMENT_TYPES(KW_DOTNET_ELEMENT_TYPE_NAME)
#undef KW_DOTNET_ELEMENT_TYPE_NAME
    default:
      return nullptr;
  }
}

}  // namespace DotNet
