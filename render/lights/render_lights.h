#pragma once

#include <cstdint>

#include "core/object/containers/object_list.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/named_object.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "math/meta/math_meta_fields.h"
#include "math/vec2.h"
#include "math/vec3.h"
#include "math/vec4.h"

// The lights the render passes light the scene with: a colour, an
// intensity, a place and the flag bits, with the point, spot, directional
// and environment kinds adding their own settings. The light components
// fill them every frame; the render context hands them to its passes.
//
// The deferred passes draw point and spot lights as volumes and the latest
// directional light over the screen (position, colour, intensity,
// attenuation, falloff, direction); the forward-lit pass takes its sun.
//
// `_radius`, `_linearAttenuation` and `_angularAttenuation` are carried
// with their defaults for the shaders and tools that read them; the scene
// passes light with the fields above.

namespace Render {

// Bits of kwRenderLight::_flags.
enum kwRenderLightFlags : uint32_t { kRenderLightOn = 1u, kRenderLightCastsShadows = 2u };

#define KW_FIELDS_kwRenderLight(F)                                                  \
  F(_color, Math::kwVec4fMetaField, Core::kwDefault(Math::kwVec4f(1, 1, 1, 1)))     \
  F(_position, Math::kwVec3fMetaField)                                              \
  F(_intensity, Core::kwFloatMetaField, Core::kwDefault(1.0f))                      \
  F(_flags, Core::kwUnsignedIntMetaField, Core::kwDefault(1u))

class kwRenderLight : public Core::kwNamedObject {
  KW_CLASS(kwRenderLight, Core::kwNamedObject, KW_FIELDS_kwRenderLight)
 public:
  kwRenderLight() = default;
  bool isOn() const { return (_flags & kRenderLightOn) != 0; }
  bool getCastsShadows() const { return (_flags & kRenderLightCastsShadows) != 0; }
  void setCastsShadows(bool on) { _flags = on ? (_flags | kRenderLightCastsShadows) : (_flags & ~kRenderLightCastsShadows); }

  Math::kwVec4f _color{1.0f, 1.0f, 1.0f, 1.0f};
  Math::kwVec3f _position{0.0f, 0.0f, 0.0f};
  float _intensity = 1.0f;
  uint32_t _flags = kRenderLightOn;  // [1 casts shadows | 0 on]
};

inline constexpr Math::kwVec4f kLightLinearAttenuation{1.0f, 10000.0f, 0.0f, 1.0f};

#define KW_FIELDS_kwRenderPointLight(F)                                                                   \
  F(_attenuation, Math::kwVec2fMetaField, Core::kwDefault(Math::kwVec2f(0.0f, 200.0f)))                   \
  F(_linearAttenuation, Math::kwVec4fMetaField, Core::kwDefault(::Render::kLightLinearAttenuation))       \
  F(_radius, Core::kwFloatMetaField, Core::kwDefault(200.0f))

class kwRenderPointLight : public kwRenderLight {
  KW_CLASS(kwRenderPointLight, kwRenderLight, KW_FIELDS_kwRenderPointLight)
 public:
  kwRenderPointLight() = default;
  Math::kwVec2f _attenuation{0.0f, 200.0f};  // start and end distance
  Math::kwVec4f _linearAttenuation = kLightLinearAttenuation;
  float _radius = 200.0f;
};

inline constexpr Math::kwVec4f kLightAngularAttenuation{1.0f, 0.92388f, 13.1199f, 1.0f};

#define KW_FIELDS_kwRenderSpotLight(F)                                                                    \
  F(_direction, Math::kwVec4fMetaField, Core::kwDefault(Math::kwVec4f(1, 0, 0, 0)))                       \
  F(_attenuation, Math::kwVec2fMetaField, Core::kwDefault(Math::kwVec2f(0.0f, 200.0f)))                   \
  F(_falloff, Math::kwVec2fMetaField, Core::kwDefault(Math::kwVec2f(0.0f, 45.0f)))                        \
  F(_linearAttenuation, Math::kwVec4fMetaField, Core::kwDefault(::Render::kLightLinearAttenuation))       \
  F(_angularAttenuation, Math::kwVec4fMetaField, Core::kwDefault(::Render::kLightAngularAttenuation))     \
  F(_radius, Core::kwFloatMetaField, Core::kwDefault(200.0f))

class kwRenderSpotLight : public kwRenderLight {
  KW_CLASS(kwRenderSpotLight, kwRenderLight, KW_FIELDS_kwRenderSpotLight)
 public:
  kwRenderSpotLight() = default;
  Math::kwVec4f _direction{1.0f, 0.0f, 0.0f, 0.0f};
  Math::kwVec2f _attenuation{0.0f, 200.0f};  // start and end distance
  Math::kwVec2f _falloff{0.0f, 45.0f};       // start and end angle, degrees
  Math::kwVec4f _linearAttenuation = kLightLinearAttenuation;
  Math::kwVec4f _angularAttenuation = kLightAngularAttenuation;
  float _radius = 200.0f;
};

#define KW_FIELDS_kwRenderDirectionalLight(F) F(_direction, Math::kwVec4fMetaField)

class kwRenderDirectionalLight : public kwRenderLight {
  KW_CLASS(kwRenderDirectionalLight, kwRenderLight, KW_FIELDS_kwRenderDirectionalLight)
 public:
  kwRenderDirectionalLight() = default;
  Math::kwVec4f _direction{0.0f, 0.0f, 0.0f, 0.0f};
};

// No fields of its own; its class describes the inherited `_position` with
// a copy of its own (same kind, place and default).
class kwRenderEnvironmentLight : public kwRenderLight {
  KW_CLASS(kwRenderEnvironmentLight, kwRenderLight, KW_NO_FIELDS)
 public:
  kwRenderEnvironmentLight() = default;
};

class kwRenderLightList : public Core::kwTObjectList<kwRenderLight> {
  KW_CLASS_VIA(kwRenderLightList, ::Core::kwObjectList, ::Core::kwTObjectList<kwRenderLight>, KW_NO_FIELDS)
  explicit kwRenderLightList(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<kwRenderLight>(pool) {}
};

class kwRenderPointLightList : public Core::kwTObjectList<kwRenderPointLight> {
  KW_CLASS_VIA(kwRenderPointLightList, ::Core::kwObjectList, ::Core::kwTObjectList<kwRenderPointLight>, KW_NO_FIELDS)
  explicit kwRenderPointLightList(Core::kwMemoryPool* pool = nullptr)
      : Core::kwTObjectList<kwRenderPointLight>(pool) {}
};

}  // namespace Render
