#pragma once

#include "components/component/component.h"
#include "core/object/meta/attributes.h"
#include "core/object/fields/handle_kind.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/string_ref.h"
#include "framework/localization/localization.h"
#include "framework/registration/framework_enums.h"
#include "math/meta/math_meta_fields.h"
#include "math/vec3.h"

class Entity;

// Four components that move their entity every update, each from one
// source: the controls (fly), another entity (follow, through a damped
// spring or by snapping), a target to turn to (look-at) and the point under
// the pointer (snap-to-mouse). They change the entity only through its
// transform operations and, for the follower, its rigid body. Main thread
// only.

enum FlyMode : int { FM_CAMERA = 0, FM_PLANE = 1 };

// The input ids the fly component reads.
enum FlyInputs : int {
  kFlyControllerLShoulderButton = 8,
  kFlyControllerRShoulderButton = 9,
  kFlyKeyboardE = 51,
  kFlyKeyboardQ = 63,
  kFlyKeyboardLeftShift = 117,
  kFlyMouseRightButton = 126,
};

#define KW_FIELDS_FlyComponent(F)                                      \
  F(_moveSpeed, Core::kwFloatMetaField, Core::kwDefault(200.0f))       \
  F(_lookSpeed, Core::kwFloatMetaField, Core::kwDefault(200.0f))       \
  F(_invertY, Core::kwBoolMetaField)                                   \
  F(_flyMode, Core::kwEnumMetaField, Core::kwEnumOf{&getFlyModeMetaEnum}, Core::kwDefault<int>(FM_CAMERA))

class FlyComponent : public Component {
  KW_CLASS(FlyComponent, Component, KW_FIELDS_FlyComponent)
 public:
  explicit FlyComponent(Core::kwMemoryPool* pool = nullptr) : Component(pool) {}
  void onUpdate(float seconds) override { updateEntity(seconds); }
  void onSystemUpdate(float seconds) override { updateEntity(seconds); }
  void updateEntity(float dt);

  float _moveSpeed = 200.0f;
  float _lookSpeed = 200.0f;
  bool _invertY = false;
  int _flyMode = FM_CAMERA;
};

#define KW_FIELDS_FollowComponent(F)                                                                  \
  F(_entityToFollow, Core::kwHandleMetaField, Core::kwRefersTo<Entity>(), Core::kwDeepCopy{Core::kwCopyShared}) \
  F(_useSpring, Core::kwBoolMetaField, Core::kwDefault(true))                                         \
  F(_offset, Math::kwVec3fMetaField)                                                                  \
  F(_stiffness, Core::kwFloatMetaField, Core::kwDefault(1000.0f))                                     \
  F(_damping, Core::kwFloatMetaField, Core::kwDefault(500.0f))                                        \
  F(_mass, Core::kwFloatMetaField, Core::kwDefault(50.0f))                                            \
  F(_useEntityOrientation, Core::kwBoolMetaField)                                                     \
  F(_maxVelocity, Core::kwFloatMetaField, Core::kwDefault(1500.0f))                                   \
  F(_velocity, Math::kwVec3fMetaField, Core::kwNotPersistent())

// A mass of 0 or less moves nothing (the spring would divide by it).
class FollowComponent : public Component {
  KW_CLASS(FollowComponent, Component, KW_FIELDS_FollowComponent)
 public:
  explicit FollowComponent(Core::kwMemoryPool* pool = nullptr) : Component(pool) {}
  void onUpdate(float seconds) override;
  // The fixed spring step in seconds.
  static constexpr float kSpringStep = 0.033f;

  Core::kwHandle _entityToFollow;
  bool _useSpring = true;
  Math::kwVec3f _offset{0.0f, 0.0f, 0.0f};
  float _stiffness = 1000.0f;
  float _damping = 500.0f;
  float _mass = 50.0f;
  bool _useEntityOrientation = false;
  float _maxVelocity = 1500.0f;
  Math::kwVec3f _velocity{0.0f, 0.0f, 0.0f};
};

#define KW_FIELDS_LookAtComponent(F)                                  \
  F(_vertical, Core::kwBoolMetaField, Core::kwDefault(true))          \
  F(_preserveUp, Core::kwBoolMetaField, Core::kwDefault(true))        \
  F(_turnSpeed, Core::kwFloatMetaField, Core::kwDefault(180.0f))      \
  F(_target, Core::kwHandleMetaField, Core::kwRefersTo<Entity>())

class LookAtComponent : public Component {
  KW_CLASS(LookAtComponent, Component, KW_FIELDS_LookAtComponent)
 public:
  explicit LookAtComponent(Core::kwMemoryPool* pool = nullptr) : Component(pool) {}
  void onUpdate(float seconds) override;
  void onSystemUpdate(float seconds) override { onUpdate(seconds); }
  // The restriction the flags ask for.
  LookAtRestriction getRestriction() const;

  bool _vertical = true;
  bool _preserveUp = true;
  float _turnSpeed = 180.0f;
  Core::kwHandle _target;
};

#define KW_FIELDS_SnapToMouseComponent(F)                                                             \
  F(_usePrimaryAxis, Core::kwBoolMetaField)                                                           \
  F(_primaryAxis, Core::kwStringMetaField, Core::kwDefault("Fire1"),                                  \
    Core::kwFieldAttribute<LocalizeAttribute>{[](LocalizeAttribute* a) { a->_value = false; }})       \
  F(_useSecondaryAxis, Core::kwBoolMetaField)                                                         \
  F(_secondaryAxis, Core::kwStringMetaField, Core::kwDefault("Fire2"),                                \
    Core::kwFieldAttribute<LocalizeAttribute>{[](LocalizeAttribute* a) { a->_value = false; }})       \
  F(_useHitOrientation, Core::kwBoolMetaField)                                                        \
  F(_normalOffset, Core::kwFloatMetaField, Core::kwDefault(20.0f))                                    \
  F(_lastPrimaryAxisVal, Core::kwFloatMetaField)                                                      \
  F(_lastSecondaryAxisVal, Core::kwFloatMetaField)

// Snaps on a rising edge of the axes through 0.1 (every update with
// neither axis in use) to where the ray under the pointer hits the world,
// _normalOffset along the hit normal.
class SnapToMouseComponent : public Component {
  KW_CLASS(SnapToMouseComponent, Component, KW_FIELDS_SnapToMouseComponent)
 public:
  explicit SnapToMouseComponent(Core::kwMemoryPool* pool = nullptr) : Component(pool) {}
  void onUpdate(float seconds) override;
  // The edge rules of the two axes over their values now (each read only
  // when in use); true when this update snaps.
  bool fires(float primary, float secondary);
  // Places the entity at the hit (nothing without a hit).
  void snapTo(const Math::kwVec3f& hit, const Math::kwVec3f& normal);

  bool _usePrimaryAxis = false;
  Core::kwStringRef _primaryAxis{"Fire1"};
  bool _useSecondaryAxis = false;
  Core::kwStringRef _secondaryAxis{"Fire2"};
  bool _useHitOrientation = false;  // stored only
  float _normalOffset = 20.0f;
  float _lastPrimaryAxisVal = 0.0f;
  float _lastSecondaryAxisVal = 0.0f;
};
