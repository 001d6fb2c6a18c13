#pragma once

// The math step of the framework's module registration (after the graphics
// and GUI steps): registers the volume list class, whose registration
// registers the volume base class and with it the eight volume function
// lists, then the eight math enums. Every other math class registers on
// first demand. A second call registers nothing.

namespace Math {

void kwRegisterMathModule();

}  // namespace Math
