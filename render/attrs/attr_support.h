#pragma once

#include "core/object/meta/meta_enum.h"
#include "core/runtime/text/report.h"
#include "gfx/device/capability_manager.h"

// Small helpers the attribute kinds share.

namespace Attrs {

// getStaticHandleParameters of a kind whose static handles are a..b-1.
inline bool kwStaticHandleRange(int* first, int* end, int a, int b) {
  *first = a;
  *end = b;
  return true;
}

// The device's texture units (1 without a capability manager).
inline int kwTextureUnitCount(Gfx::kwCapabilityManager* capabilities) {
  return capabilities != nullptr ? capabilities->getCapability(Gfx::KW_GFX_CAPABILITY_TEXTURE_UNITS) : 1;
}

// A loaded enumerated field outside its enumeration is reported (naming
// the owner's class and the field) and set back to the default.
inline void kwCheckEnumField(const char* owner, const char* field, int* value, Core::kwMetaEnum* (*metaEnum)(),
                             int fallback) {
  Core::kwMetaEnum* e = metaEnum();
  if (e == nullptr || e->getIndexForValue(*value) >= 0) return;
  Core::kwReportError("%s: %s %d is no value of its enumeration; %d is used.", owner, field, *value, fallback);
  *value = fallback;
}

}  // namespace Attrs
