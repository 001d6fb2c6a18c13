#pragma once

// The math step of the framework's module registration (after the graphics
// and GUI steps): registers the volume list class, whose registration
// registers the volume base class and with it the eight volume function
// lists, then the eight math enums, then the math library's other classes:
// the ray, the lists, pools and hash tables of math values and the box pool.
// Those are registered here rather than on first use, so that an object file
// naming one finds its class and the class listings show them, as with the
// Core's own classes. A second call registers nothing.

namespace Math {

void kwRegisterMathModule();

}  // namespace Math
