/*
 * Exposes two character components to scripts through tables of named native functions. Each entry
 * recovers the component from the call, reads its arguments, and then calls the C++ method or
 * returns a field. Where no component is found, actions do nothing and getters answer zero, false
 * or a null object. The registrations at the end attach the tables to their classes, and
 * installCharacterClasses makes those classes known to the framework by name.
 */
#include "components/physics/bodies/character_bindings.h"

#include "components/physics/bodies/physics_bodies.h"
#include "components/physics/bodies/physics_controller_component.h"
#include "framework/bindings/native_arguments.h"
#include "framework/registration/framework_classes.h"
#include "script/bindings/binding_support.h"

using namespace FrameworkNatives;
using DotNet::NativeEntry;

namespace {

// The result may be null, so each entry tests it before use.
CharacterControllerComponent* character(DotNet::DotNetMethodCall* call) {
  return thisOf<CharacterControllerComponent>(call);
}

// The name must be a string literal, because it is joined to the prefix at compile time: "Gravity"
// becomes "get_Gravity". The body uses call and result, which KW_NATIVE has to provide under those
// names. A missing component reads as 0, which a script cannot tell from a stored 0.
#define KW_CHARACTER_FLOAT(name, field)                                \
  KW_NATIVE("get_" name, {                                             \
    CharacterControllerComponent* c = character(call);                 \
    return returnFloat(result, c != nullptr ? c->field : 0.0f);        \
  })
// The null test comes first in the && so that the field is read only when there is a component.
#define KW_CHARACTER_BOOL(name, field)                                 \
  KW_NATIVE("get_" name, {                                             \
    CharacterControllerComponent* c = character(call);                 \
    return returnBool(result, c != nullptr && c->field);               \
  })

// The strings are the names by which natives are listed, so renaming a C++ method leaves them
// alone, while changing a string changes what scripts must ask for. Script arguments are read from
// index 1 onwards. Entries taking a vector skip the whole call when it cannot be read, so a method
// never receives a half-read argument.
constexpr NativeEntry kCharacterEntries[] = {
    KW_NATIVE("onInitializeWrapped", {
      if (CharacterControllerComponent* c = character(call)) c->onInitialize();
      return returnNone();
    }),
    KW_NATIVE("onDeinitializeWrapped", {
      if (CharacterControllerComponent* c = character(call)) c->onDeinitialize();
      return returnNone();
    }),
    KW_NATIVE("onUpdateWrapped", {
      if (CharacterControllerComponent* c = character(call)) c->onUpdate(durationOf(call, 1));
      return returnNone();
    }),
    KW_NATIVE("setWalkDirectionWrapped", {
      if (Math::kwVec3f v; character(call) != nullptr && vector3Of(call, 1, v)) character(call)->setWalkDirection(v);
      return returnNone();
    }),
    KW_NATIVE("setVelocityForTimeIntervalWrapped", {
      if (Math::kwVec3f v; character(call) != nullptr && vector3Of(call, 1, v)) {
        // The interval follows the vector, at index 2. Only the vector's reading is checked; the
        // float is passed on as floatOf returns it.
        character(call)->setVelocityForTimeInterval(v, floatOf(call, 2));
      }
      return returnNone();
    }),
    KW_NATIVE("jumpWrapped", {
      if (CharacterControllerComponent* c = character(call)) c->jump();
      return returnNone();
    }),
    KW_NATIVE("warpWrapped", {
      if (Math::kwVec3f v; character(call) != nullptr && vector3Of(call, 1, v)) character(call)->warp(v);
      return returnNone();
    }),
    KW_NATIVE("removeFromWorldWrapped", {
      if (CharacterControllerComponent* c = character(call)) c->removeFromWorld();
      return returnNone();
    }),
    KW_CHARACTER_FLOAT("CharacterHeight", _characterHeight),
    KW_CHARACTER_FLOAT("CharacterWidth", _characterWidth),
    KW_CHARACTER_FLOAT("Gravity", _gravity),
    KW_CHARACTER_FLOAT("FallSpeed", _fallSpeed),
    KW_CHARACTER_FLOAT("JumpSpeed", _jumpSpeed),
    KW_CHARACTER_FLOAT("MaxSlope", _maxSlope),
    KW_CHARACTER_FLOAT("StepHeight", _stepHeight),
    KW_CHARACTER_BOOL("AutoOffsetCenter", _autoOffsetCenter),
    KW_CHARACTER_FLOAT("JumpHeight", _jumpHeight),
    KW_CHARACTER_FLOAT("DoubleJumpHeight", _doubleJumpHeight),
    KW_NATIVE("get_Offset", {
      CharacterControllerComponent* c = character(call);
      return c != nullptr ? returnVector3Const(result, c->_offset) : returnObject(result, nullptr);
    }),
    KW_CHARACTER_BOOL("UseAnimationMotion", _useAnimationMotion),
    KW_NATIVE("get_State", {
      CharacterControllerComponent* c = character(call);
      return returnInt(result, c != nullptr ? c->_state : 0);
    }),
};
// The name given here is that of the bindings class, not of the component the entries work on; the
// registration below ties the two together.
KW_BINDING_NATIVE_TABLE(kCharacterNatives, "CharacterControllerComponentBindings", kCharacterEntries);

// The counterpart of character() for the other table; it too may return null.
PhysicsControllerComponent* controller(DotNet::DotNetMethodCall* call) {
  return thisOf<PhysicsControllerComponent>(call);
}

// The physics controller's own natives.
constexpr NativeEntry kPhysicsControllerEntries[] = {
    KW_NATIVE("onUpdateWrapped", {
      if (PhysicsControllerComponent* c = controller(call)) c->onUpdate(durationOf(call, 1));
      return returnNone();
    }),
    KW_NATIVE("applyMotionWrapped", {
      Math::kwVec3f velocity;
      Math::kwVec3f acceleration;
      Math::kwVec3f terminal;
      if (PhysicsControllerComponent* c = controller(call);
          c != nullptr && vector3Of(call, 1, velocity) && vector3Of(call, 2, acceleration) &&
          vector3Of(call, 3, terminal)) {
        // The && chain reads the vectors in order and stops at the first failure, so motion is
        // applied with all three or not at all.
        c->applyMotion(velocity, acceleration, terminal);
      }
      return returnNone();
    }),
    KW_NATIVE("applyMotionWrapped1", {
      Math::kwVec3f acceleration;
      Math::kwVec3f terminal;
      if (PhysicsControllerComponent* c = controller(call);
          c != nullptr && vector3Of(call, 1, acceleration) && vector3Of(call, 2, terminal)) {
        // This is the overload without a velocity, so the acceleration moves up to index 1 and the
        // terminal value to index 2. Swapping the two would still compile, since both are vectors.
        c->applyMotion(acceleration, terminal);
      }
      return returnNone();
    }),
    KW_NATIVE("setPositionWrapped", {
      if (Math::kwVec3f v; controller(call) != nullptr && vector3Of(call, 1, v)) controller(call)->setPosition(v);
      return returnNone();
    }),
    KW_NATIVE("get_Velocity", {
      PhysicsControllerComponent* c = controller(call);
      return c != nullptr ? returnVector3Const(result, c->_velocity) : returnObject(result, nullptr);
    }),
    KW_NATIVE("get_OnGround", {
      PhysicsControllerComponent* c = controller(call);
      return returnBool(result, c != nullptr && c->_isOnGround);
    }),
    KW_NATIVE("get_IsOnGround", {
      PhysicsControllerComponent* c = controller(call);
      return returnBool(result, c != nullptr && c->_isOnGround);
    }),
};
// In this table get_OnGround and get_IsOnGround read the same _isOnGround field, so a change to
// one belongs in the other as well.
KW_BINDING_NATIVE_TABLE(kPhysicsControllerNatives, "PhysicsControllerComponent", kPhysicsControllerEntries);

}  // namespace

// The bindings class has no fields of its own: it carries the natives and is paired with
// CharacterControllerComponent. PhysicsControllerComponent needs no such partner, as its table is
// attached to the component class itself.
KW_REGISTER_CLASS(CharacterControllerComponentBindings, KW_NO_FIELDS, KW_BINDING_META,
                  KW_BINDING_NATIVES(kCharacterNatives),
                  KW_BINDING_BINDS(CharacterControllerComponent, CharacterControllerComponentBindings))

KW_REGISTER_CLASS(PhysicsControllerComponent, KW_FIELDS_PhysicsControllerComponent, KW_BINDING_META,
                  KW_BINDING_NATIVES(kPhysicsControllerNatives))

void installCharacterClasses() {
  // Passes the address of each getter and does not call it, so no class object is fetched at this
  // point. The names are repeated as text and have to be kept in line with the classes by hand.
  installFrameworkClass("PhysicsControllerComponent", &PhysicsControllerComponent::getClassMetaSafe);
  installFrameworkClass("CharacterControllerComponentBindings", &CharacterControllerComponentBindings::getClassMetaSafe);
}
