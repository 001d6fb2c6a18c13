#pragma once

// The Utils library's registration: every Utils class registered with the
// meta registry and the enum "KW_UTILS_PLAY_MODE". Classes also register on
// first use (getClassMetaSafe); this makes sure of all of them at once.
//
// First form: the network activation classes, the data bindings and
// transforms, and the play-mode enum. The
// frame clock, the spline data, the voxel space with its item pool and
// parameters, the random-state value and the fault handler stay plain until
// their field kinds (float, vector, enum, compound) and the reflected
// containers exist; sockets and network storage devices register
// with their own code.

namespace Utils {

// Registers what exists; 0 when every registration succeeded.
int kwRegisterUtilsClasses();

}  // namespace Utils
