#pragma once

// The Utils library's registration: every Utils class registered with the
// meta registry and the enum "KW_UTILS_PLAY_MODE". Classes also register on
// first use (getClassMetaSafe); this makes sure of all of them at once.

namespace Utils {

// Registers every class; 0 when every registration succeeded.
int kwRegisterUtilsClasses();

}  // namespace Utils
