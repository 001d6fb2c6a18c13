/*
 * Lets scripts drive an effect component through a table of native functions. Each entry takes the
 * component from the call, does nothing or answers false when there is none, and otherwise
 * forwards to the method of the same purpose. The lifecycle, message and kill entries return
 * nothing, while the queries return a bool. The table is then attached to the binding class, which
 * is registered as the binding of EffectComponent.
 */
#include "components/effect/effect_component_bindings.h"

#include "components/effect/effect_component.h"
#include "framework/bindings/native_arguments.h"
#include "script/bindings/binding_support.h"

using namespace FrameworkNatives;
using DotNet::NativeEntry;

namespace {

EffectComponent* effect(DotNet::DotNetMethodCall* call) { return thisOf<EffectComponent>(call); }

// Each query has two entries: the plain one passes -1 for the items as a whole, and the one ending
// in 1 passes the script's index, so isDoneWrapped1 with -1 answers the same as isDoneWrapped.
// onAnyMessageWrapped drops a null message, because onAnyMessage would take its null class as an
// order to kill every item at once and spawn those without a start message.
constexpr NativeEntry kEffectEntries[] = {
    KW_NATIVE("onInitializeWrapped", {
      if (EffectComponent* c = effect(call)) c->onInitialize();
      return returnNone();
    }),
    KW_NATIVE("onStartWrapped", {
      if (EffectComponent* c = effect(call)) c->onStart();
      return returnNone();
    }),
    KW_NATIVE("onDeinitializeWrapped", {
      if (EffectComponent* c = effect(call)) c->onDeinitialize();
      return returnNone();
    }),
    KW_NATIVE("onEnabledWrapped", {
      if (EffectComponent* c = effect(call)) c->onEnabled();
      return returnNone();
    }),
    KW_NATIVE("onDisabledWrapped", {
      if (EffectComponent* c = effect(call)) c->onDisabled();
      return returnNone();
    }),
    KW_NATIVE("onAnyMessageWrapped", {
      Core::kwObject* message = objectOf(call, 1);
      if (EffectComponent* c = effect(call); c != nullptr && message != nullptr) c->onAnyMessage(message);
      return returnNone();
    }),
    KW_NATIVE("killEffectsWrapped", {
      if (EffectComponent* c = effect(call)) c->killEffects();
      return returnNone();
    }),
    KW_NATIVE("onUpdateWrapped", {
      if (EffectComponent* c = effect(call)) c->onUpdate(durationOf(call, 1));
      return returnNone();
    }),
    KW_NATIVE("onSystemUpdateWrapped", {
      if (EffectComponent* c = effect(call)) c->onSystemUpdate(durationOf(call, 1));
      return returnNone();
    }),
    KW_NATIVE("isActiveWrapped", {
      EffectComponent* c = effect(call);
      return returnBool(result, c != nullptr && c->isActive(-1));
    }),
    KW_NATIVE("isActiveWrapped1", {
      EffectComponent* c = effect(call);
      return returnBool(result, c != nullptr && c->isActive(intOf(call, 1)));
    }),
    KW_NATIVE("isDoneWrapped", {
      EffectComponent* c = effect(call);
      return returnBool(result, c != nullptr && c->isDone(-1));
    }),
    KW_NATIVE("isDoneWrapped1", {
      EffectComponent* c = effect(call);
      return returnBool(result, c != nullptr && c->isDone(intOf(call, 1)));
    }),
    KW_NATIVE("isSpawnedWrapped", {
      EffectComponent* c = effect(call);
      return returnBool(result, c != nullptr && c->isSpawned(-1));
    }),
    KW_NATIVE("isSpawnedWrapped1", {
      EffectComponent* c = effect(call);
      return returnBool(result, c != nullptr && c->isSpawned(intOf(call, 1)));
    }),
};
KW_BINDING_NATIVE_TABLE(kEffectNatives, "EffectComponentBindings", kEffectEntries);

}  // namespace

// Uses the table by name, so it must stay below the table's definition.
KW_REGISTER_CLASS(EffectComponentBindings, KW_NO_FIELDS, KW_BINDING_META, KW_BINDING_NATIVES(kEffectNatives),
                  KW_BINDING_BINDS(EffectComponent, EffectComponentBindings))
