#pragma once

#include <cmath>

#include "script/vm/dotnet_data.h"
#include "script/vm/value_types.h"

namespace FrameworkNatives {

// A script value read as a bool argument: any non-zero value is true. The
// whole payload counts (an object or a 64-bit value whose low word is zero
// is still not zero), and a float counts by its value (-0.0 is false, NaN
// true).
inline bool truthOf(const DotNet::DotNetData& slot) {
  if (slot.isSimple() && slot.getElementType() == DotNet::kElementTypeR4) {
    const float value = slot.getFloat();
    return value != 0.0f || std::isnan(value);
  }
  return slot.getBool();
}

}  // namespace FrameworkNatives
