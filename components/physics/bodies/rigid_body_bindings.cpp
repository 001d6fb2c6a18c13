/*
 * Lets script code drive a RigidBodyComponent: a table pairs native names with short bodies that
 * unpack the call, act on the component and pack an answer. Entries that need the component get it
 * through self, read their arguments from index 1 on, and do nothing or answer with a neutral
 * value when it is null. The table is wrapped for the binding system, attached to the bindings
 * class by its registration, and reaches the framework when installRigidBodyBindingClasses runs.
 * No state is kept here; it lives in the component and its Bullet body.
 */
#include "components/physics/bodies/rigid_body_bindings.h"

#include "components/physics/bodies/physics_bodies.h"
#include "framework/bindings/native_arguments.h"
#include "framework/registration/framework_classes.h"
#include "script/bindings/binding_support.h"

using namespace FrameworkNatives;
using DotNet::NativeEntry;

namespace {

// The result can be null, so an entry has to test it before touching the component. Some entries
// call this twice, once in the condition and once for the action, instead of keeping a local,
// because their condition already declares the vector or quaternion to be filled.
RigidBodyComponent* self(DotNet::DotNetMethodCall* call) { return thisOf<RigidBodyComponent>(call); }

// Getters without a component answer false, 0, 0.0f or, for vectors, a null object; a script
// therefore cannot tell a missing component from a mass of 0 through get_Mass. Entries with vector
// arguments read them all before acting: if the second vector of applyForceWrapped cannot be read,
// no force is applied. onMessageColliderUpdatedWrapped ignores its message, since updateBody looks
// up the collider itself. Simple setters such as set_Mass store the field and leave the Bullet
// body alone; the mass reaches the body when updateBody next runs.
constexpr NativeEntry kRigidBodyEntries[] = {
    KW_NATIVE("onInitializeWrapped", {
      if (RigidBodyComponent* c = self(call)) c->onInitialize();
      return returnNone();
    }),
    KW_NATIVE("onPostInitializeWrapped", {
      if (RigidBodyComponent* c = self(call)) c->onPostInitialize();
      return returnNone();
    }),
    KW_NATIVE("onDeinitializeWrapped", {
      if (RigidBodyComponent* c = self(call)) c->onDeinitialize();
      return returnNone();
    }),
    KW_NATIVE("onEnabledWrapped", {
      if (RigidBodyComponent* c = self(call)) c->onEnabled();
      return returnNone();
    }),
    KW_NATIVE("onDisabledWrapped", {
      if (RigidBodyComponent* c = self(call)) c->onDisabled();
      return returnNone();
    }),
    KW_NATIVE("onUpdateWrapped", {
      if (RigidBodyComponent* c = self(call)) c->onUpdate(durationOf(call, 1));
      return returnNone();
    }),
    KW_NATIVE("onComponentAddedWrapped", {
      if (RigidBodyComponent* c = self(call)) c->onComponentAdded(objectOf<Component>(call, 1));
      return returnNone();
    }),
    KW_NATIVE("onComponentRemovedWrapped", {
      if (RigidBodyComponent* c = self(call)) c->onComponentRemoved(objectOf<Component>(call, 1));
      return returnNone();
    }),
    KW_NATIVE("printWrapped", {
      (void)call;
      return returnNone();  // prints nothing
    }),
    KW_NATIVE("applyForceWrapped", {
      Math::kwVec3f a;
      Math::kwVec3f b;
      if (RigidBodyComponent* c = self(call); c != nullptr && vector3Of(call, 1, a) && vector3Of(call, 2, b)) c->applyForce(a, b);
      return returnNone();
    }),
    KW_NATIVE("applyCentralImpulseWrapped", {
      if (Math::kwVec3f v; self(call) != nullptr && vector3Of(call, 1, v)) self(call)->applyCentralImpulse(v);
      return returnNone();
    }),
    KW_NATIVE("applyImpulseWrapped", {
      Math::kwVec3f a;
      Math::kwVec3f b;
      if (RigidBodyComponent* c = self(call); c != nullptr && vector3Of(call, 1, a) && vector3Of(call, 2, b)) c->applyImpulse(a, b);
      return returnNone();
    }),
    KW_NATIVE("applyTorqueWrapped", {
      if (Math::kwVec3f v; self(call) != nullptr && vector3Of(call, 1, v)) self(call)->applyTorque(v);
      return returnNone();
    }),
    KW_NATIVE("forceEntityPositionWrapped", {
      if (Math::kwVec3f v; self(call) != nullptr && vector3Of(call, 1, v)) self(call)->forceEntityPosition(v);
      return returnNone();
    }),
    KW_NATIVE("forceEntityOrientationWrapped", {
      if (Math::kwQuaternionf q; self(call) != nullptr && quaternionOf(call, 1, q)) self(call)->forceEntityOrientation(q);
      return returnNone();
    }),
    KW_NATIVE("setLinearVelocityWrapped", {
      if (Math::kwVec3f v; self(call) != nullptr && vector3Of(call, 1, v)) self(call)->setLinearVelocity(v);
      return returnNone();
    }),
    KW_NATIVE("setDampingWrapped", {
      if (RigidBodyComponent* c = self(call)) c->setDamping(floatOf(call, 1), floatOf(call, 2));
      return returnNone();
    }),
    KW_NATIVE("warpWrapped", {
      if (Math::kwVec3f v; self(call) != nullptr && vector3Of(call, 1, v)) self(call)->warp(v);
      return returnNone();
    }),
    KW_NATIVE("activateWrapped", {
      if (RigidBodyComponent* c = self(call)) c->activate();
      return returnNone();
    }),
    KW_NATIVE("onMessageColliderUpdatedWrapped", {
      if (RigidBodyComponent* c = self(call)) c->updateBody();
      return returnNone();
    }),
    KW_NATIVE("getLinearVelocityWrapped", {
      RigidBodyComponent* c = self(call);
      return c != nullptr ? returnVector3Const(result, c->getLinearVelocity()) : returnObject(result, nullptr);
    }),
    KW_NATIVE("get_CanSleep", {
      RigidBodyComponent* c = self(call);
      return returnBool(result, c != nullptr && c->_canSleep);
    }),
    KW_NATIVE("set_CanSleep", {
      if (RigidBodyComponent* c = self(call)) c->_canSleep = boolOf(call, 1);
      return returnNone();
    }),
    KW_NATIVE("get_ApplyOrientation", {
      RigidBodyComponent* c = self(call);
      return returnBool(result, c != nullptr && c->_applyOrientation);
    }),
    KW_NATIVE("set_ApplyOrientation", {
      if (RigidBodyComponent* c = self(call)) c->_applyOrientation = boolOf(call, 1);
      return returnNone();
    }),
    KW_NATIVE("get_CollisionType", {
      RigidBodyComponent* c = self(call);
      return returnInt(result, c != nullptr ? c->_collisionType : 0);
    }),
    KW_NATIVE("get_Mass", {
      RigidBodyComponent* c = self(call);
      return returnFloat(result, c != nullptr ? c->_mass : 0.0f);
    }),
    KW_NATIVE("set_Mass", {
      if (RigidBodyComponent* c = self(call)) c->_mass = floatOf(call, 1);
      return returnNone();
    }),
    KW_NATIVE("get_Friction", {
      RigidBodyComponent* c = self(call);
      return returnFloat(result, c != nullptr ? c->_friction : 0.0f);
    }),
    KW_NATIVE("set_Friction", {
      if (RigidBodyComponent* c = self(call)) c->_friction = floatOf(call, 1);
      return returnNone();
    }),
    KW_NATIVE("get_Restitution", {
      RigidBodyComponent* c = self(call);
      return returnFloat(result, c != nullptr ? c->_restitution : 0.0f);
    }),
    KW_NATIVE("set_Restitution", {
      if (RigidBodyComponent* c = self(call)) c->_restitution = floatOf(call, 1);
      return returnNone();
    }),
    KW_NATIVE("get_LinearSleepingThreshold", {
      RigidBodyComponent* c = self(call);
      return returnFloat(result, c != nullptr ? c->_linearSleepingThreshold : 0.0f);
    }),
    KW_NATIVE("set_LinearSleepingThreshold", {
      if (RigidBodyComponent* c = self(call)) c->_linearSleepingThreshold = floatOf(call, 1);
      return returnNone();
    }),
    KW_NATIVE("get_AngularSleepingThreshold", {
      RigidBodyComponent* c = self(call);
      return returnFloat(result, c != nullptr ? c->_angularSleepingThreshold : 0.0f);
    }),
    KW_NATIVE("set_AngularSleepingThreshold", {
      if (RigidBodyComponent* c = self(call)) c->_angularSleepingThreshold = floatOf(call, 1);
      return returnNone();
    }),
    KW_NATIVE("get_LinearFactor", {
      RigidBodyComponent* c = self(call);
      return c != nullptr ? returnVector3Const(result, c->_linearFactor) : returnObject(result, nullptr);
    }),
    KW_NATIVE("set_LinearFactor", {
      if (Math::kwVec3f v; self(call) != nullptr && vector3Of(call, 1, v)) self(call)->_linearFactor = v;
      return returnNone();
    }),
    KW_NATIVE("get_AngularFactor", {
      RigidBodyComponent* c = self(call);
      return c != nullptr ? returnVector3Const(result, c->_angularFactor) : returnObject(result, nullptr);
    }),
    KW_NATIVE("set_AngularFactor", {
      if (Math::kwVec3f v; self(call) != nullptr && vector3Of(call, 1, v)) self(call)->_angularFactor = v;
      return returnNone();
    }),
    KW_NATIVE("get_IsInPhysicsWorld", {
      RigidBodyComponent* c = self(call);
      return returnBool(result, c != nullptr && c->_isInPhysicsWorld);
    }),
    KW_NATIVE("get_WorldGravityEnabled", {
      RigidBodyComponent* c = self(call);
      return returnBool(result, c != nullptr && c->_worldGravityEnabled);
    }),
    KW_NATIVE("set_WorldGravityEnabled", {
      if (RigidBodyComponent* c = self(call)) {
        // Stored before applyGravity, which reads this field to choose between the world's gravity
        // and the local one.
        c->_worldGravityEnabled = boolOf(call, 1);
        // A direct write to the field does not reach the Bullet body, so the change is pushed
        // here. Without a body the call does nothing, and the stored value is picked up when
        // onPostInitialize applies gravity.
        c->applyGravity();
      }
      return returnNone();
    }),
    KW_NATIVE("get_LocalGravity", {
      RigidBodyComponent* c = self(call);
      return c != nullptr ? returnVector3Const(result, c->_localGravity) : returnObject(result, nullptr);
    }),
    KW_NATIVE("set_LocalGravity", {
      if (Math::kwVec3f v; self(call) != nullptr && vector3Of(call, 1, v)) {
        // The vector is in engine units; applyGravity converts it to physics units when it hands
        // it to the body.
        self(call)->_localGravity = v;
        // While _worldGravityEnabled is set this installs the world's gravity again and the new
        // vector just waits in its field. Once world gravity is switched off,
        // set_WorldGravityEnabled calls applyGravity and the stored vector takes effect.
        self(call)->applyGravity();
      }
      return returnNone();
    }),
};
// Gives the entry array the form that the registration below takes. The array has to be declared
// before this line, and a new native needs nothing more than another entry in it.
KW_BINDING_NATIVE_TABLE(kRigidBodyNatives, "RigidBodyComponentBindings", kRigidBodyEntries);

}  // namespace

// Ties the native table to the bindings class and binds that class to RigidBodyComponent, the type
// that self expects behind the script's `this`. The bindings class has no fields of its own.
KW_REGISTER_CLASS(RigidBodyComponentBindings, KW_NO_FIELDS, KW_BINDING_META, KW_BINDING_NATIVES(kRigidBodyNatives),
                  KW_BINDING_BINDS(RigidBodyComponent, RigidBodyComponentBindings))

void installRigidBodyBindingClasses() {
  // Hands over the address of getClassMetaSafe and does not call it here. RigidBodyComponent
  // itself is registered beside its implementation, so this installs the bindings class alone.
  installFrameworkClass("RigidBodyComponentBindings", &RigidBodyComponentBindings::getClassMetaSafe);
}
