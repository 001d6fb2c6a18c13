#pragma once

#include "core/object/registration/class_registration_macros.h"
#include "script/system/system_object.h"

namespace DotNet {
struct NativeTable;
}  // namespace DotNet

// Named statistics for scripts over the engine's statistics context. The
// natives make sure the context exists and record nothing.

namespace DotNet {

class kwDotNetStatistic : public Object {
  KW_CLASS(kwDotNetStatistic, Object, KW_NO_FIELDS)
};

extern const NativeTable kkwDotNetStatisticNatives;

}  // namespace DotNet
