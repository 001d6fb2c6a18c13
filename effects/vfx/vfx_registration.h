#pragma once

// The effect module's registration, the Vfx step of start-up: the enums,
// the value and record kinds, the data classes, the runtime classes with
// their lists and pools, the decal attribute and the manager's classes.
// Each class registers once; a second call finds them registered.

namespace Vfx {

void kwRegisterVfxClasses();

}  // namespace Vfx
