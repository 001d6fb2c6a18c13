/*
 * Lets script classes override UI virtuals while keeping the native behaviour within their reach.
 * A C++ call enters a virtual near the end, which passes the object, a constant hook and any
 * arguments to TrellisScript::dispatch; a false result means no override ran, and the virtual
 * falls back to its default. Calls from scripts come in through the native tables, whose functions
 * find the receiver and run the parent's code directly. A hook and its table entry name the same
 * function, so both must change together.
 */
#include "ui/scripted/trellis_scripted_objects.h"

#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "script/bindings/binding_support.h"
#include "ui/functional/trellis_functional.h"
#include "ui/scripted/trellis_script_dispatch.h"
#include "ui/scripted/trellis_scripted_natives.h"

using namespace DotNet;
using TrellisNatives::objectOf;
using TrellisNatives::self;
using TrellisScript::Arg;
using TrellisScript::Hook;
using TrellisScript::Param;

namespace {

// ---- Natives of TrellisScriptedVisual ----

TrellisScriptedVisual* visual(DotNetMethodCall* call) { return self<TrellisScriptedVisual>(call); }

// The qualified call skips virtual lookup. A plain v->update() would enter
// TrellisScriptedVisual::update and dispatch to the script again, so an override that calls its
// base would recurse without end.
int nUpdate(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (TrellisScriptedVisual* v = visual(call)) v->TrellisVisual::update();
  return kDotNetExitReturnVoid;
}
int nHandleEvents(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (TrellisScriptedVisual* v = visual(call)) v->baseHandleEvents();
  return kDotNetExitReturnVoid;
}
// These two scene steps have no native work, so a script that calls its base gets a no-op; the
// matching virtuals below likewise ignore a false dispatch.
int nClearScene(DotNetMethodCall*, DotNetThread*, DotNetData*) { return kDotNetExitReturnVoid; }
int nBuildSceneInternal(DotNetMethodCall*, DotNetThread*, DotNetData*) { return kDotNetExitReturnVoid; }
// Argument 0 is the receiver, as nGetMeta reads it, so the first declared parameter is argument 1.
int nBuildScene(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (TrellisScriptedVisual* v = visual(call)) v->baseBuildScene(TrellisNatives::objectArg(call, 1));
  return kDotNetExitReturnVoid;
}
// This one has a table entry but no hook: scripts can call it, yet no virtual here dispatches to
// it. An override of buildScene can use it to build the children without the parent's whole
// buildScene.
int nBuildChildren(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (TrellisScriptedVisual* v = visual(call)) v->buildChildrenOnly(TrellisNatives::objectArg(call, 1));
  return kDotNetExitReturnVoid;
}
int nUpdateBox(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (TrellisScriptedVisual* v = visual(call)) v->TrellisVisual::updateBox(objectOf<TrellisBox>(call, 1));
  return kDotNetExitReturnVoid;
}
// A receiver that does not resolve reads as alpha 0, and in the two getters below as not hidden
// and not in the active scene.
int nGetAlpha(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  TrellisScriptedVisual* v = visual(call);
  return returnFloat(result, v != nullptr ? v->_cachedAlpha : 0.0f);
}
int nGetHidden(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  TrellisScriptedVisual* v = visual(call);
  return returnBool(result, v != nullptr && v->isCachedHidden());
}
int nGetInActiveScene(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  TrellisScriptedVisual* v = visual(call);
  return returnBool(result, v != nullptr && v->isInActiveScene());
}
// getMeta of the object (the script class), with a reference.
int nGetMeta(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  // The receiver is taken as a plain kwObject, so all four tables can share this function; the
  // virtual getMeta then answers the script class once _meta is set.
  Core::kwObject* object = TrellisNatives::objectArg(call, 0);
  return returnObject(result, object != nullptr ? object->getMeta() : nullptr);
}
// Sets the abstract bit and keeps the others. It serves both as a registration step and in
// setupDynamic; setting the bit twice changes nothing.
void markAbstract(Core::kwMetaObject* meta) {
  if (meta != nullptr) meta->_properties = static_cast<uint16_t>(meta->_properties | Core::kwMetaAbstract);
}
template <class T>
int nSetupDynamic(DotNetMethodCall*, DotNetThread*, DotNetData*) {
  markAbstract(T::getClassMetaSafe());
  return kDotNetExitReturnVoid;
}

// The last string gives the script parameters and must agree with the hook: "object" goes with
// {Param::kObject} below, an empty string with a hook that lists none.
constexpr NativeEntry kVisualEntries[] = {
    {"update_Internal", &nUpdate, "update", ""},
    {"handleEvents_Internal", &nHandleEvents, "handleEvents", ""},
    {"clearScene_Internal", &nClearScene, "clearScene", ""},
    {"buildSceneInternal_Internal", &nBuildSceneInternal, "buildSceneInternal", "object"},
    {"buildScene_Internal", &nBuildScene, "buildScene", "object"},
    {"buildChildren_Internal", &nBuildChildren, "buildChildren", "object"},
    {"updateBox_Internal", &nUpdateBox, "updateBox", "object"},
    {"get_Alpha_Internal", &nGetAlpha, "get_Alpha", ""},
    {"get_Hidden_Internal", &nGetHidden, "get_Hidden", ""},
    {"get_InActiveScene_Internal", &nGetInActiveScene, "get_InActiveScene", ""},
    {"getMeta_Internal", &nGetMeta, "getMeta", ""},
    {"setupDynamic_Internal", &nSetupDynamic<TrellisScriptedVisual>, "setupDynamic", ""},
};
KW_BINDING_NATIVE_TABLE(kVisualNatives, "TrellisScriptedVisual", kVisualEntries);

// ---- Actions and the event ----

template <class T>
int nAct(DotNetMethodCall*, DotNetThread*, DotNetData*) {
  return kDotNetExitReturnVoid;
}
// The default answer is true whenever the receiver resolves to a T. The event shares this body,
// since its owner argument has no influence on the default.
template <class T>
int nValidate(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return returnBool(result, self<T>(call) != nullptr);
}

constexpr NativeEntry kFunctionalActionEntries[] = {
    {"act_Internal", &nAct<TrellisScriptedFunctionalAction>, "act", ""},
    {"validate_Internal", &nValidate<TrellisScriptedFunctionalAction>, "validate", ""},
    {"getMeta_Internal", &nGetMeta, "getMeta", ""},
    {"setupDynamic_Internal", &nSetupDynamic<TrellisScriptedFunctionalAction>, "setupDynamic", ""},
};
KW_BINDING_NATIVE_TABLE(kFunctionalActionNatives, "TrellisScriptedFunctionalAction", kFunctionalActionEntries);

constexpr NativeEntry kVisualActionEntries[] = {
    {"act_Internal", &nAct<TrellisScriptedVisualAction>, "act", ""},
    {"validate_Internal", &nValidate<TrellisScriptedVisualAction>, "validate", ""},
    {"getMeta_Internal", &nGetMeta, "getMeta", ""},
    {"setupDynamic_Internal", &nSetupDynamic<TrellisScriptedVisualAction>, "setupDynamic", ""},
};
KW_BINDING_NATIVE_TABLE(kVisualActionNatives, "TrellisScriptedVisualAction", kVisualActionEntries);

constexpr NativeEntry kEventEntries[] = {
    {"validate_Internal", &nValidate<TrellisScriptedFunctionalEvent>, "validate", "object"},
    {"getMeta_Internal", &nGetMeta, "getMeta", ""},
    {"setupDynamic_Internal", &nSetupDynamic<TrellisScriptedFunctionalEvent>, "setupDynamic", ""},
};
KW_BINDING_NATIVE_TABLE(kEventNatives, "TrellisScriptedFunctionalEvent", kEventEntries);

// The hooks.
const Hook& hookUpdate() {
  // constinit makes the compiler reject a hook that is not constant-initialised, so it is ready
  // before any call can reach it. The other hooks rely on the same.
  static constinit const Hook hook("update", &nUpdate);
  return hook;
}
const Hook& hookHandleEvents() {
  static constinit const Hook hook("handleEvents", &nHandleEvents);
  return hook;
}
const Hook& hookClearScene() {
  static constinit const Hook hook("clearScene", &nClearScene);
  return hook;
}
const Hook& hookBuildSceneInternal() {
  static constinit const Hook hook("buildSceneInternal", &nBuildSceneInternal, {Param::kObject});
  return hook;
}
const Hook& hookBuildScene() {
  static constinit const Hook hook("buildScene", &nBuildScene, {Param::kObject});
  return hook;
}
const Hook& hookUpdateBox() {
  static constinit const Hook hook("updateBox", &nUpdateBox, {Param::kObject});
  return hook;
}
template <class T>
const Hook& hookAct() {
  // Each T has its own hook, because its native is a separate instantiation of nAct.
  static constinit const Hook hook("act", &nAct<T>);
  return hook;
}
template <class T>
const Hook& hookValidate() {
  static constinit const Hook hook("validate", &nValidate<T>);
  return hook;
}
const Hook& hookEventValidate() {
  static constinit const Hook hook("validate", &nValidate<TrellisScriptedFunctionalEvent>, {Param::kObject});
  return hook;
}

// The answer counts only when dispatch returns true. An override returning false gives dispatch
// true and answer false, hence false; without an override dispatch returns false and the result is
// true.
template <class T>
bool validateOf(T* self) {
  bool answer = false;
  return TrellisScript::dispatch(self, hookValidate<T>(), nullptr, &answer) ? answer : true;
}

}  // namespace

void TrellisScriptedVisual::update() {
  if (!TrellisScript::dispatch(this, hookUpdate())) TrellisVisual::update();
}
void TrellisScriptedVisual::handleEvents() {
  if (!TrellisScript::dispatch(this, hookHandleEvents())) TrellisVisual::handleEvents();
}
void TrellisScriptedVisual::clearScene() { TrellisScript::dispatch(this, hookClearScene()); }
void TrellisScriptedVisual::buildSceneInternal(Core::kwObject* parent) {
  const Arg arg = Arg::object(parent);
  TrellisScript::dispatch(this, hookBuildSceneInternal(), &arg);
}
void TrellisScriptedVisual::buildScene(Core::kwObject* parent) {
  const Arg arg = Arg::object(parent);
  if (!TrellisScript::dispatch(this, hookBuildScene(), &arg)) TrellisVisual::buildScene(parent);
}
void TrellisScriptedVisual::updateBox(TrellisBox* parentBox) {
  const Arg arg = Arg::object(parentBox);
  if (!TrellisScript::dispatch(this, hookUpdateBox(), &arg)) TrellisVisual::updateBox(parentBox);
}

void TrellisScriptedFunctionalAction::act() {
  TrellisScript::dispatch(this, hookAct<TrellisScriptedFunctionalAction>());
}
bool TrellisScriptedFunctionalAction::validate() { return validateOf(this); }
void TrellisScriptedVisualAction::act() { TrellisScript::dispatch(this, hookAct<TrellisScriptedVisualAction>()); }
bool TrellisScriptedVisualAction::validate() { return validateOf(this); }

// validateOf passes no arguments, so the event dispatches by itself to hand the owner to the
// script.
bool TrellisScriptedFunctionalEvent::validate(TrellisFunctional* owner) {
  const Arg arg = Arg::object(owner);
  bool answer = false;
  return TrellisScript::dispatch(this, hookEventValidate(), &arg, &answer) ? answer : true;
}

// The four registrations differ only in class and native table. Each table carries its class's
// name and a setupDynamic instantiated for that class, so the pairs must not be mixed.
KW_REGISTER_CLASS(TrellisScriptedVisual, KW_TRELLIS_SCRIPT_META_FIELD, KW_BINDING_META, Core::kwOwnMetaField{},
                  KW_BINDING_NATIVES(kVisualNatives), Core::kwClassStep{&markAbstract})
KW_REGISTER_CLASS(TrellisScriptedFunctionalAction, KW_TRELLIS_SCRIPT_META_FIELD, KW_BINDING_META,
                  Core::kwOwnMetaField{}, KW_BINDING_NATIVES(kFunctionalActionNatives),
                  Core::kwClassStep{&markAbstract})
KW_REGISTER_CLASS(TrellisScriptedVisualAction, KW_TRELLIS_SCRIPT_META_FIELD, KW_BINDING_META,
                  Core::kwOwnMetaField{}, KW_BINDING_NATIVES(kVisualActionNatives), Core::kwClassStep{&markAbstract})
KW_REGISTER_CLASS(TrellisScriptedFunctionalEvent, KW_TRELLIS_SCRIPT_META_FIELD, KW_BINDING_META,
                  Core::kwOwnMetaField{}, KW_BINDING_NATIVES(kEventNatives), Core::kwClassStep{&markAbstract})
