#pragma once

#include "components/component/component.h"
#include "core/object/meta/attributes.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/static_kind.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/string_ref.h"
#include "core/utils/random_state.h"
#include "framework/localization/localization.h"
#include "framework/registration/framework_enums.h"
#include "framework/systems_level/light_mapped_model.h"
#include "math/meta/math_meta_fields.h"
#include "math/vec2.h"
#include "math/vec4.h"
#include "render/lights/render_lights.h"

// Light components put render lights into a level. Each concrete component
// owns one render light, made at its first initialisation and kept for its
// life; the light is with the renderer exactly while the component is
// initialised and enabled, and every update copies the component's settings
// and its entity's placement into it. A light is taken away from the
// renderer only after all drawing has finished (the draw thread may be
// using it).
//
// A named directional light also publishes its render light under the
// handle name "<namespace>.<name>" (namespace "lights" by default) while it
// is initialised and enabled; the sun is one named "sun" whose colour can
// follow its height through the atmosphere.
//
// Light animators on the same entity change the render light after its
// owner updated it (the flicker light animates the intensity).
//
// The fields a baked light map depends on carry a LightMappedFieldAttribute
// (the light-map hash reads them). Main thread only.

#define KW_FIELDS_LightComponent(F)                                                                    \
  F(_color, Math::kwVec4fMetaField, Core::kwDefault(Math::kwVec4f(1, 1, 1, 1)), Core::kwFieldAttribute<LightMappedFieldAttribute>{})                        \
  F(_intensity, Core::kwFloatMetaField, Core::kwDefault(1.0f), Core::kwFieldAttribute<LightMappedFieldAttribute>{})                                         \
  F(_light, Core::kwObjectRefMetaField, Core::kwRefersTo<Render::kwRenderLight>(), Core::kwNotPersistent()) \
  F(_addedToRenderer, Core::kwBoolMetaField, Core::kwNotPersistent())

class LightComponent : public Component {
  KW_CLASS(LightComponent, Component, KW_FIELDS_LightComponent)
 public:
  explicit LightComponent(Core::kwMemoryPool* pool = nullptr) : Component(pool) {}
  void userRelease() override;
  void onInitialize() override;
  void onDeinitialize() override;
  void onEnabled() override;
  void onDisabled() override;
  void onUpdate(float seconds) override;
  void onSystemUpdate(float seconds) override;

  // Makes the render light of the concrete class in the component's pool
  // (the previous one released) and keeps it in _light.
  virtual void createLight() {}
  // Copies the settings into the render light: colour and intensity here.
  virtual void updateLight();

  void addToRenderer();
  // After finishing all drawing.
  void removeFromRenderer();

  Math::kwVec4f _color{1.0f, 1.0f, 1.0f, 1.0f};
  float _intensity = 1.0f;
  Render::kwRenderLight* _light = nullptr;  // counted
  bool _addedToRenderer = false;

 protected:
  // _light becomes a new light of the class (null when it cannot be made).
  void replaceLight(Core::kwMetaObject* lightClass);
};

#define KW_FIELDS_DirectionalLightComponent(F)                             \
  F(_castsShadows, Core::kwBoolMetaField, Core::kwDefault(true), Core::kwFieldAttribute<LightMappedFieldAttribute>{},           \
    Core::kwFieldStep<Core::kwBoolMetaField>{&DirectionalLightComponent::castsShadowsField})

class DirectionalLightComponent : public LightComponent {
  KW_CLASS(DirectionalLightComponent, LightComponent, KW_FIELDS_DirectionalLightComponent)
 public:
  explicit DirectionalLightComponent(Core::kwMemoryPool* pool = nullptr) : LightComponent(pool) {}
  void onPostInitialize() override;
  void createLight() override;
  // Direction (the entity's +Y in world space), position and the shadow
  // bit after the base copy.
  void updateLight() override;
  // Stores the flag and, when the component is valid, updates the light.
  void setCastsShadows(bool on);
  static void castsShadowsField(Core::kwBoolMetaField* field);

  bool _castsShadows = true;
};

class EnvironmentLightComponent : public LightComponent {
  KW_CLASS(EnvironmentLightComponent, LightComponent, KW_NO_FIELDS)
 public:
  explicit EnvironmentLightComponent(Core::kwMemoryPool* pool = nullptr) : LightComponent(pool) {}
  void createLight() override;
};

#define KW_FIELDS_PointLightComponent(F)                                                 \
  F(_attenuation, Math::kwVec2fMetaField, Core::kwDefault(Math::kwVec2f(0.0f, 100.0f)), Core::kwFieldAttribute<LightMappedFieldAttribute>{})  \
  F(_radius, Core::kwFloatMetaField, Core::kwDefault(100.0f), Core::kwFieldAttribute<LightMappedFieldAttribute>{})

class PointLightComponent : public LightComponent {
  KW_CLASS(PointLightComponent, LightComponent, KW_FIELDS_PointLightComponent)
 public:
  explicit PointLightComponent(Core::kwMemoryPool* pool = nullptr) : LightComponent(pool) {}
  void createLight() override;
  void updateLight() override;

  Math::kwVec2f _attenuation{0.0f, 100.0f};
  float _radius = 100.0f;  // stored, not handed on
};

#define KW_FIELDS_SpotLightComponent(F)                                                  \
  F(_attenuation, Math::kwVec2fMetaField, Core::kwDefault(Math::kwVec2f(0.0f, 100.0f)), Core::kwFieldAttribute<LightMappedFieldAttribute>{})  \
  F(_falloff, Math::kwVec2fMetaField, Core::kwDefault(Math::kwVec2f(15.0f, 20.0f)), Core::kwFieldAttribute<LightMappedFieldAttribute>{})      \
  F(_radius, Core::kwFloatMetaField, Core::kwDefault(100.0f))                            \
  F(_angularAttenuation, Math::kwVec2fMetaField, Core::kwDefault(Math::kwVec2f(15.0f, 20.0f)))

class SpotLightComponent : public LightComponent {
  KW_CLASS(SpotLightComponent, LightComponent, KW_FIELDS_SpotLightComponent)
 public:
  explicit SpotLightComponent(Core::kwMemoryPool* pool = nullptr) : LightComponent(pool) {}
  void createLight() override;
  void updateLight() override;

  Math::kwVec2f _attenuation{0.0f, 100.0f};
  Math::kwVec2f _falloff{15.0f, 20.0f};
  float _radius = 100.0f;                          // stored, not handed on
  Math::kwVec2f _angularAttenuation{15.0f, 20.0f};  // stored, not handed on
};

#define KW_FIELDS_NamedDirectionalLightComponent(F)                         \
  F(_namespace, Core::kwStringMetaField, Core::kwDefault("lights"),        \
    Core::kwFieldAttribute<LocalizeAttribute>{[](LocalizeAttribute* a) { a->_value = false; }}) \
  F(_name, Core::kwStringMetaField,                                        \
    Core::kwFieldAttribute<LocalizeAttribute>{[](LocalizeAttribute* a) { a->_value = false; }})

class NamedDirectionalLightComponent : public DirectionalLightComponent {
  KW_CLASS(NamedDirectionalLightComponent, DirectionalLightComponent, KW_FIELDS_NamedDirectionalLightComponent)
 public:
  explicit NamedDirectionalLightComponent(Core::kwMemoryPool* pool = nullptr) : DirectionalLightComponent(pool) {}
  void userRelease() override;
  void onInitialize() override;
  void onDeinitialize() override;
  void onEnabled() override;
  void onDisabled() override;
  void setName(const char* name);
  void setNamespace(const char* nameSpace);
  // Binds "<namespace>.<name>" to the render light (nothing without a
  // light or with an empty part); unpublish drops the current pair.
  void publish();
  void unpublish();
  // Lights published now, for the program's report ("ns.name" each).
  static int getPublishedCount();
  static const char* getPublishedName(int index);

  Core::kwStringRef _namespace{"lights"};
  Core::kwStringRef _name;
};

#define KW_FIELDS_SunComponent(F)                                       \
  F(_enableColorScattering, Core::kwBoolMetaField, Core::kwDefault(true)) \
  F(_scatteringTurbitity, Core::kwFloatMetaField, Core::kwDefault(0.8f))

class SunComponent : public NamedDirectionalLightComponent {
  KW_CLASS(SunComponent, NamedDirectionalLightComponent, KW_FIELDS_SunComponent)
 public:
  explicit SunComponent(Core::kwMemoryPool* pool = nullptr);
  // The directional update, then the scattered colour when enabled.
  void updateLight() override;
  // The colour of a white-lit sun seen along direction d through an
  // atmosphere of turbidity T (alpha 1), times the given colour.
  static Math::kwVec4f scatteredColor(const Math::kwVec4f& color, const Math::kwVec3f& direction, float turbidity);

  bool _enableColorScattering = true;
  float _scatteringTurbitity = 0.8f;
};

// Changes the render light of the light component on the same entity after
// that component's own update.
class LightAnimatorComponent : public Component {
  KW_CLASS(LightAnimatorComponent, Component, KW_NO_FIELDS)
 public:
  explicit LightAnimatorComponent(Core::kwMemoryPool* pool = nullptr) : Component(pool) {}
  virtual void animateLight(LightComponent* /*owner*/, Render::kwRenderLight* /*light*/, float /*seconds*/) {}
};

enum PulseType : int { kSinusoidalPulse = 0, kFlickerPulse = 1 };

#define KW_FIELDS_FlickerLightComponent(F)                                                                 \
  F(_pulseAmount, Core::kwFloatMetaField, Core::kwDefault(0.5f))                                           \
  F(_pulsePeriod, Core::kwFloatMetaField, Core::kwDefault(0.5f))                                           \
  F(_pulsetype, Core::kwEnumMetaField, Core::kwEnumOf{&getPulseTypeMetaEnum}, Core::kwDefault<int>(kSinusoidalPulse)) \
  F(_t, Core::kwFloatMetaField, Core::kwNotPersistent())                                                   \
  F(_rng, Core::kwStaticMetaField,                                                                         \
    Core::kwFieldStep<Core::kwStaticMetaField>{&Core::kwStaticStorage<&FlickerLightComponent::_rng,        \
                                                                      &FlickerLightComponent::_classMeta,  \
                                                                      Utils::kwRandomMetaField, Core::kwNotPersistent>})

// The intensity swings by +/- _pulseAmount around the owner's, with a half
// period of _pulsePeriod seconds; the flicker pulse jumps back to full at
// random moments drawn from one generator shared by every flicker light.
class FlickerLightComponent : public LightAnimatorComponent {
  KW_CLASS(FlickerLightComponent, LightAnimatorComponent, KW_FIELDS_FlickerLightComponent)
 public:
  explicit FlickerLightComponent(Core::kwMemoryPool* pool = nullptr) : LightAnimatorComponent(pool) {}
  void animateLight(LightComponent* owner, Render::kwRenderLight* light, float seconds) override;

  float _pulseAmount = 0.5f;
  float _pulsePeriod = 0.5f;
  int _pulsetype = kSinusoidalPulse;
  float _t = 0.0f;
  static inline Utils::kwRandomState _rng;  // every flicker light's generator
};
