/*
 * Runs four registration steps in a fixed order behind one call; it keeps no state itself.
 */
#include "script/values/register_all_types.h"

#include "script/bindings/binding_registration.h"
#include "script/vm/runtime_enums.h"
#include "script/vm/runtime_registration.h"

namespace DotNet {

void registerAllTypes() {
  registerRuntimeTypes();
  registerRuntimeEnums();
  registerBindingTypes();
  registerBindingEnums();
}

}  // namespace DotNet
