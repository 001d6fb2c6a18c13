#pragma once

#include "components/component/component.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "math/meta/math_meta_fields.h"
#include "math/vec3.h"

class btPairCachingGhostObject;

#define KW_FIELDS_PhysicsControllerComponent(F)                                                             \
  F(_characterHeight, Core::kwFloatMetaField, Core::kwDefault(40.0f))                                        \
  F(_characterWidth, Core::kwFloatMetaField, Core::kwDefault(20.0f))                                         \
  F(_autoOffsetCenter, Core::kwBoolMetaField, Core::kwDefault(true))                                         \
  F(_offset, Math::kwVec3fMetaField)                                                                         \
  F(_gravity, Math::kwVec3fMetaField, Core::kwDefault(Math::kwVec3f(0.0f, 0.0f, -400.0f)))                   \
  F(_terminalFallVelocity, Math::kwVec3fMetaField, Core::kwDefault(Math::kwVec3f(0.0f, 0.0f, -500.0f)))      \
  F(_groundHeight, Core::kwFloatMetaField)                                                                   \
  F(_ghostObject, Core::kwUnsignedIntPtrMetaField, Core::kwNotPersistent())                                  \
  F(_velocity, Math::kwVec3fMetaField, Core::kwNotPersistent())                                              \
  F(_acceleration, Math::kwVec3fMetaField, Core::kwNotPersistent())                                          \
  F(_terminalVelocity, Math::kwVec3fMetaField, Core::kwNotPersistent())                                      \
  F(_internalZOffset, Core::kwFloatMetaField, Core::kwNotPersistent())                                       \
  F(_isOnGround, Core::kwBoolMetaField, Core::kwDefault(true), Core::kwNotPersistent())

// Moves its entity with its own velocity, acceleration and terminal
// velocity, and keeps it above a fixed ground height: a Z-up cylinder ghost
// follows the entity through the physics world (for the others to find; it
// raises no collision messages). While a probe straight down finds nothing
// the entity falls with `_gravity` towards `_terminalFallVelocity` (only
// their third components count). The probe runs between the heights 1 and
// -1 at the entity's x and y, whatever the entity's height. Engine units;
// velocities per second. The natives live on the class itself.
class PhysicsControllerComponent : public Component {
  KW_CLASS(PhysicsControllerComponent, Component, KW_FIELDS_PhysicsControllerComponent)
 public:
  explicit PhysicsControllerComponent(Core::kwMemoryPool* pool = nullptr) : Component(pool) {}

  void onInitialize() override;
  void onDeinitialize() override;
  void onUpdate(float step) override;

  // Values that are not finite numbers are ignored (each operation does
  // nothing then).
  // Sets the motion; each acceleration component that would drive the
  // velocity away from its terminal value changes sign.
  void applyMotion(const Math::kwVec3f& velocity, const Math::kwVec3f& acceleration,
                   const Math::kwVec3f& terminalVelocity);
  // The same against the current velocity.
  void applyMotion(const Math::kwVec3f& acceleration, const Math::kwVec3f& terminalVelocity);
  // The entity's position in its parent space, and the ghost with it.
  void setPosition(const Math::kwVec3f& position);

  float _characterHeight = 40.0f;
  float _characterWidth = 20.0f;
  bool _autoOffsetCenter = true;
  Math::kwVec3f _offset{0.0f, 0.0f, 0.0f};
  Math::kwVec3f _gravity{0.0f, 0.0f, -400.0f};               // only z counts
  Math::kwVec3f _terminalFallVelocity{0.0f, 0.0f, -500.0f};  // only z counts
  float _groundHeight = 0.0f;
  btPairCachingGhostObject* _ghostObject = nullptr;  // owned with its cylinder, run-time only
  Math::kwVec3f _velocity{0.0f, 0.0f, 0.0f};
  Math::kwVec3f _acceleration{0.0f, 0.0f, 0.0f};
  Math::kwVec3f _terminalVelocity{0.0f, 0.0f, 0.0f};
  float _internalZOffset = 0.0f;
  bool _isOnGround = true;

 private:
  void correctAccelerationSigns();
  void destroyGhost();
};

// Gives the framework's class list the character classes and their
// bindings (the physics module calls it).
void installCharacterClasses();
