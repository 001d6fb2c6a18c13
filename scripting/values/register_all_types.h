#pragma once

// The framework's registration of the script runtime, run once at start-up
// before any script library loads.
//
// First form: the registration step alone; the script integration
// completes it with the script manager that runs it and loads the
// libraries.

namespace DotNet {

// The runtime's classes and enums, then the binding classes and enums, in
// this order.
void registerAllTypes();

}  // namespace DotNet
