#pragma once

// The framework's registration of the script runtime, run once at start-up
// before the script manager loads any script library.

namespace DotNet {

// The runtime's classes and enums, then the binding classes and enums, in
// this order.
void registerAllTypes();

}  // namespace DotNet
