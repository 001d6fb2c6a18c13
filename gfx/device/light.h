/*
 * Defines the state of one light and the pool type for such records. The field list hands each
 * field's name, kind and, for most, default to the class macro, and the class declares the
 * matching members, so a new field has to be added in both places.
 */
#pragma once

#include "gfx/device/gfx_containers.h"
#include "gfx/device/gfx_enums.h"
#include "math/vec3.h"
#include "math/vec4.h"

// A fixed-function light record (kept in the device's light pool; a light
// handle is its pool index).

namespace Gfx {

// The colours, _direction and _attenuation have their defaults here only, while _glIndex and
// _cutoffAngle repeat theirs in the class and must be changed in both. The default attenuation
// gives 1 / (1 + 0 + 0) = 1, no loss with distance.
#define KW_FIELDS_kwOglInternalLight(F)                                                       \
  F(_type, kwEnumMetaField, kwEnumOf{&KW_GFX_LIGHT_TYPE_getMetaEnum})                         \
  F(_glIndex, kwIntMetaField, kwDefault(-1))                                                  \
  F(_enabled, kwBoolMetaField)                                                                \
  F(_diffuse, Math::kwVec4fMetaField, kwDefault(Math::kwVec4f(1.0f, 1.0f, 1.0f, 1.0f)))             \
  F(_ambient, Math::kwVec4fMetaField, kwDefault(Math::kwVec4f(1.0f, 1.0f, 1.0f, 1.0f)))             \
  F(_specular, Math::kwVec4fMetaField, kwDefault(Math::kwVec4f(1.0f, 1.0f, 1.0f, 1.0f)))            \
  F(_direction, Math::kwVec3fMetaField, kwDefault(Math::kwVec3f(0.0f, 0.0f, -1.0f)))                \
  F(_position, Math::kwVec3fMetaField)                                                              \
  F(_attenuation, Math::kwVec3fMetaField, kwDefault(Math::kwVec3f(1.0f, 0.0f, 0.0f)))               \
  F(_cutoffAngle, kwFloatMetaField, kwDefault(45.0f))                                         \
  F(_falloffRate, kwFloatMetaField)

class kwOglInternalLight : public Core::kwObject {
  KW_CLASS(kwOglInternalLight, Core::kwObject, KW_FIELDS_kwOglInternalLight)
  kwOglInternalLight() = default;
  // The field list names no default for the type; the starting value is set here.
  int _type = KW_GFX_LIGHT_TYPE_DIRECTIONAL;
  int _glIndex = -1;  // light slot, -1 when none
  bool _enabled = false;
  Math::kwVec4f _diffuse;
  Math::kwVec4f _ambient;
  Math::kwVec4f _specular;
  Math::kwVec3f _direction;    // eye space
  Math::kwVec3f _position;     // eye space
  Math::kwVec3f _attenuation;  // constant, linear, quadratic
  float _cutoffAngle = 45.0f;
  float _falloffRate = 0.0f;
};
KW_GFX_OBJECT_POOL(kwOglInternalLightPool, kwOglInternalLight)

}  // namespace Gfx
