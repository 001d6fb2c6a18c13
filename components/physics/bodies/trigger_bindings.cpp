/*
 * Exposes triggers to script code: one native table for TriggerComponent and one for each of the
 * two entity messages. The component's table goes on a separate bindings class, while the messages
 * carry theirs on their own classes. Lifecycle entries forward straight to the component, and
 * message entries read or replace the entity a message holds. installTriggerClasses then makes the
 * classes known to the framework.
 */
#include "components/physics/bodies/trigger_bindings.h"

#include "components/physics/bodies/trigger_component.h"
#include "components/physics/colliders/collider_components.h"
#include "framework/bindings/native_arguments.h"
#include "framework/registration/framework_classes.h"
#include "script/bindings/binding_support.h"

using namespace FrameworkNatives;
using DotNet::NativeEntry;

namespace {

// May return null, so the entries test the result before using it.
TriggerComponent* trigger(DotNet::DotNetMethodCall* call) { return thisOf<TriggerComponent>(call); }

// For natives that make one call and return nothing. The argument is pasted in as text, so it can
// use `c`, which the macro declares, and `call`, which the native body supplies.
#define KW_TRIGGER_CALL(name, ...)               \
  KW_NATIVE(name, {                              \
    if (TriggerComponent* c = trigger(call)) {   \
      __VA_ARGS__;                               \
    }                                            \
    return returnNone();                         \
  })

// The collider message entry accepts a null message and passes a null collider on;
// setColliderShape then looks up the entity's own collider. _allowCollision has a getter and no
// setter in this table.
constexpr NativeEntry kTriggerEntries[] = {
    KW_TRIGGER_CALL("onCreateWrapped", c->onCreate()),
    KW_TRIGGER_CALL("onDestroyWrapped", c->onDestroy()),
    KW_TRIGGER_CALL("onInitializeWrapped", c->onInitialize()),
    KW_TRIGGER_CALL("onDeinitializeWrapped", c->onDeinitialize()),
    KW_TRIGGER_CALL("onEnabledWrapped", c->onEnabled()),
    KW_TRIGGER_CALL("onDisabledWrapped", c->onDisabled()),
    KW_TRIGGER_CALL("onUpdateWrapped", c->onUpdate(durationOf(call, 1))),
    KW_TRIGGER_CALL("onSystemUpdateWrapped", c->onSystemUpdate(durationOf(call, 1))),
    KW_TRIGGER_CALL("onComponentAddedWrapped", c->onComponentAdded(objectOf<Component>(call, 1))),
    KW_TRIGGER_CALL("onComponentRemovedWrapped", c->onComponentRemoved(objectOf<Component>(call, 1))),
    KW_NATIVE("onMessageColliderUpdatedWrapped", {
      auto* message = objectOf<MessageColliderUpdated>(call, 1);
      if (TriggerComponent* c = trigger(call)) c->setColliderShape(message != nullptr ? message->_collider : nullptr);
      return returnNone();
    }),
    KW_NATIVE("get_AllowCollision", {
      TriggerComponent* c = trigger(call);
      return returnBool(result, c != nullptr && c->_allowCollision);
    }),
};
KW_BINDING_NATIVE_TABLE(kTriggerNatives, "TriggerComponentBindings", kTriggerEntries);

// The setter goes through setEnterEntity and not the field, because the message holds a counted
// reference that has to be exchanged.
constexpr NativeEntry kEnterEntries[] = {
    KW_NATIVE("get_EnterEntity", {
      auto* m = thisOf<EntityEnterTriggerMessage>(call);
      return returnObject(result, m != nullptr ? m->_enterEntity : nullptr);
    }),
    KW_NATIVE("set_EnterEntity", {
      if (auto* m = thisOf<EntityEnterTriggerMessage>(call)) m->setEnterEntity(objectOf<Entity>(call, 1));
      return returnNone();
    }),
};
KW_BINDING_NATIVE_TABLE(kEnterNatives, "EntityEnterTriggerMessage", kEnterEntries);

// Mirrors the enter table, with setExitEntity doing the reference counting.
constexpr NativeEntry kExitEntries[] = {
    KW_NATIVE("get_ExitEntity", {
      auto* m = thisOf<EntityExitTriggerMessage>(call);
      return returnObject(result, m != nullptr ? m->_exitEntity : nullptr);
    }),
    KW_NATIVE("set_ExitEntity", {
      if (auto* m = thisOf<EntityExitTriggerMessage>(call)) m->setExitEntity(objectOf<Entity>(call, 1));
      return returnNone();
    }),
};
KW_BINDING_NATIVE_TABLE(kExitNatives, "EntityExitTriggerMessage", kExitEntries);

}  // namespace

// The trigger's registration (with its collider-message meta function) is
// in trigger_component.cpp; the messages carry their natives here.
KW_REGISTER_CLASS(EnterTriggerMessage, KW_NO_FIELDS)
KW_REGISTER_CLASS(ExitTriggerMessage, KW_NO_FIELDS)
KW_REGISTER_CLASS(EntityEnterTriggerMessage, KW_FIELDS_EntityEnterTriggerMessage, KW_BINDING_NATIVES(kEnterNatives))
KW_REGISTER_CLASS(EntityExitTriggerMessage, KW_FIELDS_EntityExitTriggerMessage, KW_BINDING_NATIVES(kExitNatives))

KW_REGISTER_CLASS(TriggerComponentBindings, KW_NO_FIELDS, KW_BINDING_META, KW_BINDING_NATIVES(kTriggerNatives),
                  KW_BINDING_BINDS(TriggerComponent, TriggerComponentBindings))

void installTriggerClasses() {
  // Registered in trigger_component.cpp but installed here, as is CollisionObjectList below.
  installFrameworkClass("TriggerComponent", &TriggerComponent::getClassMetaSafe);
  installFrameworkClass("CollisionObjectList", &CollisionObjectList::getClassMetaSafe);
  installFrameworkClass("EntityExitTriggerMessage", &EntityExitTriggerMessage::getClassMetaSafe);
  installFrameworkClass("ExitTriggerMessage", &ExitTriggerMessage::getClassMetaSafe);
  installFrameworkClass("EntityEnterTriggerMessage", &EntityEnterTriggerMessage::getClassMetaSafe);
  installFrameworkClass("EnterTriggerMessage", &EnterTriggerMessage::getClassMetaSafe);
  // The class that carries kTriggerNatives; without it scripts could not reach the component's
  // natives.
  installFrameworkClass("TriggerComponentBindings", &TriggerComponentBindings::getClassMetaSafe);
}
