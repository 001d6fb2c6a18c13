#pragma once

#include "components/component/component.h"
#include "core/object/fields/property_kind.h"
#include "core/object/fields/static_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/object/registration/field_settings.h"
#include "core/utils/random_state.h"
#include "math/meta/math_meta_fields.h"
#include "math/vec2.h"
#include "math/vec3.h"

// The wind direction's property accessors (the field has no storage: it
// reads and writes `_directionInternal`).
void windDirectionGet(const Core::kwObject* owner, void* value);
void windDirectionSet(Core::kwObject* owner, const void* value);

struct WindDirectionProperty {
  void apply(Core::kwPropertyFieldMetaField* field) const {
    field->_innerMetaField = Math::kwVec3fMetaField::getGenericMetaFieldSafe();
    field->_getCallbackFunction = &windDirectionGet;
    field->_setCallbackFunction = &windDirectionSet;
  }
};

#define KW_FIELDS_WindManagerComponent(F)                                                                    \
  F(_direction, ::Core::kwPropertyFieldMetaField, WindDirectionProperty{})                                   \
  F(_minimumSpeed, ::Core::kwFloatMetaField)                                                                 \
  F(_speed, ::Core::kwFloatMetaField, ::Core::kwNotPersistent())                                             \
  F(_wind, ::Math::kwVec3fMetaField, ::Core::kwNotPersistent())                                              \
  F(_enableGusts, ::Core::kwBoolMetaField)                                                                   \
  F(_gustSpeedRange, ::Math::kwVec2fMetaField, ::Core::kwDefault(::Math::kwVec2f(0.0f, 2000.0f)))            \
  F(_gustDurationRange, ::Math::kwVec2fMetaField, ::Core::kwDefault(::Math::kwVec2f(2.0f, 10.0f)))           \
  F(_gustFrequency, ::Core::kwFloatMetaField, ::Core::kwDefault(1.0f))                                       \
  F(_gustMaxSpeed, ::Core::kwFloatMetaField, ::Core::kwNotPersistent())                                      \
  F(_gustDuration, ::Core::kwFloatMetaField, ::Core::kwNotPersistent())                                      \
  F(_gustTimer, ::Core::kwFloatMetaField, ::Core::kwNotPersistent())                                         \
  F(_inGust, ::Core::kwBoolMetaField, ::Core::kwNotPersistent())                                             \
  F(_directionInternal, ::Math::kwVec3fMetaField)                                                            \
  F(_rng, ::Core::kwStaticMetaField,                                                                         \
    ::Core::kwFieldStep<::Core::kwStaticMetaField>{                                                          \
        &::Core::kwStaticStorage<&WindManagerComponent::_rng, &WindManagerComponent::_classMeta,             \
                                 ::Utils::kwRandomMetaField, ::Core::kwNotPersistent>},                      \
    ::Core::kwNotPersistent())

// A level's wind: a direction and a speed that rises and falls in random
// gusts. Every update computes the wind vector and hands it to the level's
// world and screen effect systems.
//
// Gusts and calms alternate while `_enableGusts` is set: a gust's peak
// extra speed is drawn from `_gustSpeedRange` and its length from
// `_gustDurationRange`; the calm after it lasts the duration range divided
// by `_gustFrequency`. During a gust the extra speed follows a parabola, 0
// at its start and end and the peak half-way. Turning gusts off lets a
// running gust finish. A gust or calm whose drawn length is not above 0 or
// not finite (a frequency of 0, ranges from a damaged file) ends at the next
// update and adds no speed.
//
// All wind managers draw from one generator (`_rng`, seed 1 at start-up);
// main thread only, nothing is locked.
class WindManagerComponent : public Component {
  KW_CLASS(WindManagerComponent, Component, KW_FIELDS_WindManagerComponent)
 public:
  explicit WindManagerComponent(Core::kwMemoryPool* pool = nullptr) : Component(pool) {}

  // Fields that are not finite (a damaged level file) are reported and take
  // their defaults.
  void onInitialize() override;
  void onUpdate(float seconds) override;
  // Starts a gust at once unless one runs (the timer is left as it is).
  void startGust();

  // The direction normalised: v / sqrt(|v|^2 + the smallest normal float),
  // so the zero vector stays zero. A direction that is not finite is
  // reported and leaves the direction as it was.
  void setDirection(const Math::kwVec3f& direction);
  const Math::kwVec3f& getDirection() const { return _directionInternal; }

  // One draw of the shared generator: a value in [0, 1).
  static float draw();
  // The shared generator back to its start-up state (seed 1, next value 1).
  static void resetRandom() { _rng = Utils::kwRandomState{}; }

  static constexpr int _direction = 0;  // the property (no storage)
  float _minimumSpeed = 0.0f;
  float _speed = 0.0f;
  Math::kwVec3f _wind{0.0f, 0.0f, 0.0f};
  bool _enableGusts = false;
  Math::kwVec2f _gustSpeedRange{0.0f, 2000.0f};
  Math::kwVec2f _gustDurationRange{2.0f, 10.0f};
  float _gustFrequency = 1.0f;
  float _gustMaxSpeed = 0.0f;
  float _gustDuration = 0.0f;
  float _gustTimer = 0.0f;
  bool _inGust = false;
  Math::kwVec3f _directionInternal{0.0f, 0.0f, 0.0f};
  static inline Utils::kwRandomState _rng;  // every wind manager's generator

 private:
  // A drawn length that can run: above 0 and finite.
  static bool isRunnable(float length);
};
