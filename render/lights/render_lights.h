#pragma once

#include <cstdint>

#include "core/object/fields/value_kinds.h"
#include "core/object/meta/named_object.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "math/meta/math_meta_fields.h"
#include "math/vec2.h"
#include "math/vec3.h"
#include "math/vec4.h"

// The lights the render passes light the scene with: a colour, an
// intensity, a place and the flag bits (bit 1: the light casts shadows),
// with the point, spot, directional and environment kinds adding their own
// settings. The light components fill them every frame; the render context
// hands them to its passes.
//
// The deferred passes draw point and spot lights as volumes and the latest
// directional light over the screen (position, colour, intensity,
// attenuation, falloff, direction); the forward-lit pass takes its sun.
//
// First form: what the scene passes do with `_radius`, `_linearAttenuation`
// and `_angularAttenuation` completes them.

namespace Render {

// Bits of kwRenderLight::_flags.
enum kwRenderLightFlags : uint32_t { kRenderLightCastsShadows = 2u };

#define KW_FIELDS_kwRenderLight(F)                                                  \
  F(_color, Math::kwVec4fMetaField, Core::kwDefault(Math::kwVec4f(1, 1, 1, 1)))     \
  F(_position, Math::kwVec3fMetaField)                                              \
  F(_intensity, Core::kwFloatMetaField, Core::kwDefault(1.0f))                      \
  F(_flags, Core::kwUnsignedIntMetaField)

class kwRenderLight : public Core::kwNamedObject {
  KW_CLASS(kwRenderLight, Core::kwNamedObject, KW_FIELDS_kwRenderLight)
 public:
  kwRenderLight() = default;
  bool getCastsShadows() const { return (_flags & kRenderLightCastsShadows) != 0; }
  void setCastsShadows(bool on) { _flags = on ? (_flags | kRenderLightCastsShadows) : (_flags & ~kRenderLightCastsShadows); }

  Math::kwVec4f _color{1.0f, 1.0f, 1.0f, 1.0f};
  Math::kwVec3f _position{0.0f, 0.0f, 0.0f};
  float _intensity = 1.0f;
  uint32_t _flags = 0;
};

#define KW_FIELDS_kwRenderPointLight(F)                                                 \
  F(_attenuation, Math::kwVec2fMetaField, Core::kwDefault(Math::kwVec2f(0.0f, 100.0f))) \
  F(_linearAttenuation, Core::kwBoolMetaField)                                          \
  F(_radius, Core::kwFloatMetaField, Core::kwDefault(100.0f))

class kwRenderPointLight : public kwRenderLight {
  KW_CLASS(kwRenderPointLight, kwRenderLight, KW_FIELDS_kwRenderPointLight)
 public:
  kwRenderPointLight() = default;
  Math::kwVec2f _attenuation{0.0f, 100.0f};
  bool _linearAttenuation = false;
  float _radius = 100.0f;
};

#define KW_FIELDS_kwRenderSpotLight(F)                                                  \
  F(_direction, Math::kwVec4fMetaField, Core::kwDefault(Math::kwVec4f(0, 1, 0, 0)))      \
  F(_attenuation, Math::kwVec2fMetaField, Core::kwDefault(Math::kwVec2f(0.0f, 100.0f))) \
  F(_falloff, Math::kwVec2fMetaField, Core::kwDefault(Math::kwVec2f(15.0f, 20.0f)))     \
  F(_linearAttenuation, Core::kwBoolMetaField)                                          \
  F(_angularAttenuation, Math::kwVec2fMetaField, Core::kwDefault(Math::kwVec2f(15.0f, 20.0f))) \
  F(_radius, Core::kwFloatMetaField, Core::kwDefault(100.0f))

class kwRenderSpotLight : public kwRenderLight {
  KW_CLASS(kwRenderSpotLight, kwRenderLight, KW_FIELDS_kwRenderSpotLight)
 public:
  kwRenderSpotLight() = default;
  Math::kwVec4f _direction{0.0f, 1.0f, 0.0f, 0.0f};
  Math::kwVec2f _attenuation{0.0f, 100.0f};
  Math::kwVec2f _falloff{15.0f, 20.0f};
  bool _linearAttenuation = false;
  Math::kwVec2f _angularAttenuation{15.0f, 20.0f};
  float _radius = 100.0f;
};

#define KW_FIELDS_kwRenderDirectionalLight(F) \
  F(_direction, Math::kwVec4fMetaField, Core::kwDefault(Math::kwVec4f(0, 1, 0, 0)))

class kwRenderDirectionalLight : public kwRenderLight {
  KW_CLASS(kwRenderDirectionalLight, kwRenderLight, KW_FIELDS_kwRenderDirectionalLight)
 public:
  kwRenderDirectionalLight() = default;
  Math::kwVec4f _direction{0.0f, 1.0f, 0.0f, 0.0f};
};

class kwRenderEnvironmentLight : public kwRenderLight {
  KW_CLASS(kwRenderEnvironmentLight, kwRenderLight, KW_NO_FIELDS)
 public:
  kwRenderEnvironmentLight() = default;
};

}  // namespace Render
