#pragma once

#include <cstdint>

#include "math/meta/math_meta_fields.h"
#include "math/vec4.h"
#include "render/attrs/attr.h"

// The viewport and the clear of a pass.
//
// First form: apply only; reading the device's viewport and clear values
// back (synchronizeDefault) and the hierarchical-stencil clear state come
// with the fixed render-state attributes.

namespace Attrs {

#define KW_FIELDS_kwViewportAttr(F)             \
  F(_x, kwIntMetaField)                         \
  F(_y, kwIntMetaField)                         \
  F(_w, kwIntMetaField)                         \
  F(_h, kwIntMetaField)                         \
  F(_nearZ, kwFloatMetaField)                   \
  F(_farZ, kwFloatMetaField, kwDefault(1.0f))

class kwViewportAttr : public kwVisualAttribute {
  KW_CLASS(kwViewportAttr, kwVisualAttribute, KW_FIELDS_kwViewportAttr)
  kwViewportAttr() = default;
  void apply(Gfx::kwVisualContext* vc) override;
  bool getStaticHandleParameters(int* first, int* end) const override;
  int _x = 0;
  int _y = 0;
  int _w = 0;
  int _h = 0;
  float _nearZ = 0.0f;
  float _farZ = 1.0f;
};

#define KW_FIELDS_kwClearAttr(F)                                                  \
  F(_clearMode, kwUnsignedIntMetaField)                                           \
  F(_color, Math::kwVec4fMetaField, kwDefault(Math::kwVec4f(0.0f, 0.0f, 0.0f, 1.0f))) \
  F(_depth, kwFloatMetaField, kwDefault(1.0f))                                    \
  F(_stencil, kwUnsignedIntMetaField)

// Sets the clear values and clears the buffers of `_clearMode` (bit 0
// colour, bit 1 depth, bit 2 stencil; 0 clears nothing).
class kwClearAttr : public kwVisualAttribute {
  KW_CLASS(kwClearAttr, kwVisualAttribute, KW_FIELDS_kwClearAttr)
  kwClearAttr() = default;
  void apply(Gfx::kwVisualContext* vc) override;
  uint32_t _clearMode = 0;
  Math::kwVec4f _color{0.0f, 0.0f, 0.0f, 1.0f};
  float _depth = 1.0f;
  uint32_t _stencil = 0;
};

}  // namespace Attrs
