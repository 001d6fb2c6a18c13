#pragma once

#include <cstdint>

#include "components/component/component.h"
#include "framework/bindings/native_arguments.h"

namespace FrameworkNatives {

// The transform evaluation space in slot i; a value outside the three reads
// as world space.
inline TransformEvaluationSpace spaceOf(DotNetMethodCall* call, int i) {
  const int32_t space = intOf(call, i);
  return space >= TES_WORLD && space <= TES_LOCAL ? static_cast<TransformEvaluationSpace>(space) : TES_WORLD;
}

}  // namespace FrameworkNatives
