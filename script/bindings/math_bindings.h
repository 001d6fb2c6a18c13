#pragma once

#include "core/object/registration/class_registration_macros.h"
#include "script/system/system_object.h"

namespace DotNet {
struct NativeTable;
}  // namespace DotNet

// The engine's scalar math for scripts: a static native class whose
// methods the script library declares without bodies.

namespace DotNet {

class KilnworksMath : public Object {
  KW_CLASS(KilnworksMath, Object, KW_NO_FIELDS)
};

extern const NativeTable kKilnworksMathNatives;

}  // namespace DotNet
