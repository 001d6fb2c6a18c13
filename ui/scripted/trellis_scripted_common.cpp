/*
 * Gives script widgets their shared behaviour: finding the scene they hang in, playing or holding
 * animations on it, reading menu data and leaving the UI instance on release. The methods work on
 * the visual that getVisual() returns, and playback first climbs from that visual to its scene.
 * The second half exposes this to scripts: each native turns the call into a widget or its visual,
 * falls back to null, false, zero or no action when there is none, and forwards the rest. A
 * constant table ties the natives to script method names and is attached when the class is
 * registered at the end.
 */
#include "ui/scripted/trellis_scripted_common.h"

#include <cmath>
#include <cstdio>

#include "core/object/handles/handle.h"
#include "core/object/handles/handle_name.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "script/bindings/binding_support.h"
#include "script/vm/script_meta_object.h"
#include "ui/action/trellis_animation.h"
#include "ui/functional/trellis_domain.h"
#include "ui/functional/trellis_menu.h"
#include "ui/instance/trellis_instance.h"
#include "ui/scripted/trellis_scripted_natives.h"
#include "ui/visual/trellis_scene.h"
#include "ui/visual/trellis_visual.h"

using namespace DotNet;

// Takes the widget out of the UI instance's lists before the base class goes on with the release,
// so those lists are not left pointing at it. Without a UI instance just the base step runs.
void TrellisScriptedCommon::userRelease() {
  if (TrellisInstance* ui = TrellisInstance::findInstance()) {
    ui->removeScriptedObject(this);
    if (ui->_clickableObjects != nullptr) {
      // The list may hold this widget more than once. Each removal can shift the later indices, so
      // the search starts again until find returns a negative index.
      for (int i = ui->_clickableObjects->find(this); i >= 0; i = ui->_clickableObjects->find(this)) {
        ui->_clickableObjects->remove(i);
      }
    }
  }
  DotNet::Object::userRelease();
}

float TrellisScriptedCommon::getAbsolutePositionZ() const {
  const TrellisVisual* visual = getVisual();
  // Element [3][2] of the box's full transform. A visual without a box gives 0, which a caller
  // cannot tell from a real depth of 0.
  return visual != nullptr && visual->_box != nullptr ? visual->_box->_fullTransform.m[3][2] : 0.0f;
}

// The stored flag can force a yes but not a no: with _clicksCanPierce false the result is still
// true when the visual has no living parent. A script that sets false may therefore read back
// true. A widget without a visual answers false.
bool TrellisScriptedCommon::getClicksCanPierce() const {
  if (_clicksCanPierce) return true;
  const TrellisVisual* visual = getVisual();
  if (visual == nullptr) return false;
  // A visual that hangs in no tree stops nothing.
  return visual->_parent.isNull() || visual->_parent.getObject() == nullptr;
}

TrellisScene* TrellisScriptedCommon::getParentScene() const {
  // Bounded walk: a ring of parent handles ends it.
  int steps = 0;
  // The walk starts at the widget's own visual, so a visual that is itself a scene is its own
  // result. At most 4096 visuals are looked at; a scene higher up than that counts as not found.
  for (TrellisVisual* visual = getVisual(); visual != nullptr && steps < 4096; visual = visual->getParent(), ++steps) {
    if (visual->isOfType(TrellisScene::getClassMetaSafe())) return static_cast<TrellisScene*>(visual);
  }
  return nullptr;
}

// Looks the object up by its handle name, built as "nameSpace.name": "Menus" and "Open" give
// "Menus.Open". The type of what is found is not checked here, so the result may be something
// other than an animation; playOn makes that check before it casts.
Core::kwObject* TrellisScriptedCommon::findAnimation(const char* nameSpace, const char* name) {
  char text[600];
  // A null part becomes the text "(null)", since passing null to %s is undefined. Names longer
  // than 599 characters in total are cut by the buffer size and would then look up the shortened
  // name.
  std::snprintf(text, sizeof(text), "%s.%s", nameSpace != nullptr ? nameSpace : "(null)",
                name != nullptr ? name : "(null)");
  Core::kwHandleName handleName;
  // A non-zero result means the text did not become a handle name, and the lookup ends with null.
  if (handleName.setFromText(Core::kwStringRef(text)) != 0) return nullptr;
  Core::kwHandle handle(handleName);
  return handle.getObject();
}

bool TrellisScriptedCommon::isAnimationPlaying() const {
  // The answer belongs to the whole scene, not to this widget: widgets under the same scene get
  // the same result, whichever of them started the animation.
  const TrellisScene* scene = getParentScene();
  return scene != nullptr && scene->isAnimating();
}

// Keeps two cases apart: null means there is no parent menu, an empty string means there is a menu
// but no name was found for it.
const char* TrellisScriptedCommon::getParentMenuName() const {
  if (_parentMenu == nullptr) return nullptr;
  const char* name = Trellis::handleNameOf(_parentMenu);
  return name != nullptr ? name : "";
}

Core::kwObject* TrellisScriptedCommon::getExternalObject() const {
  return _parentMenu != nullptr ? _parentMenu->_externalObject.getObject() : nullptr;
}

namespace {

// Common end of the play and hold calls. It accepts null for scene and object, so callers can pass
// on failed lookups unchecked, and the type test must come before the static_cast because a lookup
// by handle can return any kind of object.
void playOn(TrellisScene* scene, Core::kwObject* found, bool hold, float percent) {
  if (scene == nullptr || found == nullptr || !found->isOfType(TrellisAnimation::getClassMetaSafe())) return;
  auto* animation = static_cast<TrellisAnimation*>(found);
  if (!hold) {
    // percent is not used on this path; the play callers pass 0 for it.
    scene->playAnimation(animation, 0.0f, -1.0f, 1.0f);
    return;
  }
  // A NaN or infinite percentage from a script stops here, before it can become a time for the
  // scene.
  if (!std::isfinite(percent)) return;
  // Percent to animation time: 25 on an animation of length 2 gives t = 0.5. The value is not
  // clamped, so 150 gives 3, beyond the end. The same t goes in twice, with 0 as the last argument
  // where normal play passes 1.
  const float t = percent / 100.0f * animation->_lengthFloat;
  scene->playAnimation(animation, t, t, 0.0f);
}

// Lookup by bare name through the UI instance, unlike findAnimation above, which goes through a
// handle name. A null name or a missing instance gives null, which playOn ignores.
TrellisAnimation* uiAnimation(const char* name) {
  TrellisInstance* ui = TrellisInstance::findInstance();
  return ui != nullptr && name != nullptr ? ui->findAnimation(name) : nullptr;
}

}  // namespace

void TrellisScriptedCommon::playAnimation(const char* nameSpace, const char* name) {
  TrellisScene* scene = getParentScene();
  // The scene is tested first so that a widget outside any scene skips the handle lookup.
  if (scene != nullptr) playOn(scene, findAnimation(nameSpace, name), false, 0.0f);
}

void TrellisScriptedCommon::playAnimation(const char* name) { playOn(getParentScene(), uiAnimation(name), false, 0.0f); }

void TrellisScriptedCommon::holdAnimationByPercentage(const char* nameSpace, const char* name, float percent) {
  TrellisScene* scene = getParentScene();
  if (scene != nullptr) playOn(scene, findAnimation(nameSpace, name), true, percent);
}

void TrellisScriptedCommon::holdAnimationByPercentage(const char* name, float percent) {
  playOn(getParentScene(), uiAnimation(name), true, percent);
}

// ---- Natives ----

namespace CommonNatives {

namespace {

using TrellisNatives::boolArg;
using TrellisNatives::floatArg;
using TrellisNatives::self;

// The widget the script call was made on. It can be null, so each native tests it, directly or
// through visualOf, before use.
TrellisScriptedCommon* widget(DotNetMethodCall* call) { return self<TrellisScriptedCommon>(call); }
// Null both when there is no widget and when the widget has no visual; natives built on it treat
// the two alike.
TrellisVisual* visualOf(DotNetMethodCall* call) {
  TrellisScriptedCommon* w = widget(call);
  return w != nullptr ? w->getVisual() : nullptr;
}

int nGetParentScene(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  TrellisScriptedCommon* w = widget(call);
  return returnObject(result, w != nullptr ? w->getParentScene() : nullptr);
}
int nFindAnimation(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  TrellisScriptedCommon* w = widget(call);
  // Script arguments are read from index 1 upwards in these natives, as the object of the call is
  // fetched separately through self.
  return returnObject(result, w != nullptr ? TrellisScriptedCommon::findAnimation(stringArgument(call, 1),
                                                                                  stringArgument(call, 2))
                                           : nullptr);
}
int nActivate(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  // activate, deactivate and update are virtual, so a call on a TrellisScriptedButton runs the
  // button's own version.
  if (TrellisScriptedCommon* w = widget(call)) w->activate();
  return kDotNetExitReturnVoid;
}
int nDeactivate(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (TrellisScriptedCommon* w = widget(call)) w->deactivate();
  return kDotNetExitReturnVoid;
}
int nUpdate(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (TrellisScriptedCommon* w = widget(call)) w->update();
  return kDotNetExitReturnVoid;
}
int nPlayAnimation(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (TrellisScriptedCommon* w = widget(call)) w->playAnimation(stringArgument(call, 1), stringArgument(call, 2));
  return kDotNetExitReturnVoid;
}
int nPlayAnimation1(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (TrellisScriptedCommon* w = widget(call)) w->playAnimation(stringArgument(call, 1));
  return kDotNetExitReturnVoid;
}
int nHold(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (TrellisScriptedCommon* w = widget(call)) {
    w->holdAnimationByPercentage(stringArgument(call, 1), stringArgument(call, 2), floatArg(call, 3));
  }
  return kDotNetExitReturnVoid;
}
int nHold1(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (TrellisScriptedCommon* w = widget(call)) w->holdAnimationByPercentage(stringArgument(call, 1), floatArg(call, 2));
  return kDotNetExitReturnVoid;
}
int nIsAnimationPlaying(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  TrellisScriptedCommon* w = widget(call);
  return returnBool(result, w != nullptr && w->isAnimationPlaying());
}

// Visual field setters: write, then mark dirty. Non-finite values are not
// written.
template <float TrellisVisual::*Field>
int nSetField(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  TrellisVisual* v = visualOf(call);
  // The field is a template argument, so each instance is a plain function with the signature the
  // table needs and no per-field code. The value is read even when there is no visual; the test
  // below decides whether it is written.
  const float value = floatArg(call, 1);
  if (v != nullptr && std::isfinite(value)) {
    v->*Field = value;
    v->markDirty();
  }
  return kDotNetExitReturnVoid;
}
template <float TrellisVisual::*First, float TrellisVisual::*Second>
int nSetPair(DotNetMethodCall* call, DotNetThread* thread, DotNetData* result) {
  // The two values are checked and written one by one: setPosition(NaN, 5) leaves _x as it was and
  // still sets _y to 5. When both are finite the visual is marked dirty twice.
  nSetField<First>(call, thread, result);
  TrellisVisual* v = visualOf(call);
  const float value = floatArg(call, 2);
  if (v != nullptr && std::isfinite(value)) {
    v->*Second = value;
    v->markDirty();
  }
  return kDotNetExitReturnVoid;
}
template <float TrellisVisual::*Field>
int nGetField(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  TrellisVisual* v = visualOf(call);
  // Returns the stored field as it is; 0 also stands for a missing visual, even for scales.
  return returnFloat(result, v != nullptr ? v->*Field : 0.0f);
}
template <float (TrellisVisual::*Getter)() const>
int nGetAbsolute(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  TrellisVisual* v = visualOf(call);
  return returnFloat(result, v != nullptr ? (v->*Getter)() : 0.0f);
}
int nGetAbsoluteZ(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  TrellisScriptedCommon* w = widget(call);
  // Depth goes through the widget, not the nGetAbsolute template, because its value is worked out
  // by TrellisScriptedCommon from the visual's box.
  return returnFloat(result, w != nullptr ? w->getAbsolutePositionZ() : 0.0f);
}
int nSetHiddenFlag(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (TrellisVisual* v = visualOf(call)) {
    v->_hidden = boolArg(call, 1);
    v->markDirty();
  }
  return kDotNetExitReturnVoid;
}
template <uint16_t Bit>
int nSetBit(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (TrellisVisual* v = visualOf(call)) {
    // Passes on just its own Bit, so setting the force-shown flag here makes no call to clear the
    // force-hidden one, or the reverse.
    v->setBit(Bit, boolArg(call, 1));
    v->markDirty();
  }
  return kDotNetExitReturnVoid;
}
int nGetExternalObject(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  TrellisScriptedCommon* w = widget(call);
  return returnObject(result, w != nullptr ? w->getExternalObject() : nullptr);
}
int nTranslate(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  TrellisScriptedCommon* w = widget(call);
  Core::kwObject* scene = TrellisNatives::objectArg(call, 1);
  // The script can pass any object, so null and foreign types are dropped here;
  // translateVisualToScene then receives a real scene.
  if (w != nullptr && scene != nullptr && scene->isOfType(TrellisScene::getClassMetaSafe())) {
    w->translateVisualToScene(static_cast<TrellisScene*>(scene));
  }
  return kDotNetExitReturnVoid;
}
int nGetVisual(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  return returnObject(result, visualOf(call));
}
int nGetParentMenuName(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  TrellisScriptedCommon* w = widget(call);
  const char* name = w != nullptr ? w->getParentMenuName() : nullptr;
  // A null name is handed to returnText as null, which keeps "no menu" distinct from an unnamed
  // menu up to that point.
  return returnText(result, name);
}
int nGetClicksCanPierce(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  TrellisScriptedCommon* w = widget(call);
  // Reports the worked-out answer, while the setter below writes the raw flag, so the two need not
  // agree.
  return returnBool(result, w != nullptr && w->getClicksCanPierce());
}
int nSetClicksCanPierce(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (TrellisScriptedCommon* w = widget(call)) w->_clicksCanPierce = boolArg(call, 1);
  return kDotNetExitReturnVoid;
}
int nZCompare(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  TrellisScriptedCommon* w = widget(call);
  Core::kwObject* other = TrellisNatives::objectArg(call, 1);
  const bool fits = other != nullptr && other->isOfType(TrellisScriptedCommon::getClassMetaSafe());
  // The order of the tests matters: fits must hold before the cast is evaluated. Null or an object
  // of another type compares as false.
  return returnBool(result, w != nullptr && fits && w->zCompare(static_cast<TrellisScriptedCommon*>(other)));
}
int nIsMouseInside(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  TrellisScriptedCommon* w = widget(call);
  return returnBool(result, w != nullptr && w->isMouseInside());
}

// Shortens the member pointers used as template arguments in the table; it is undefined again
// right after it.
#define KW_V(name) &TrellisVisual::name
// Each row holds the internal name, the native, the script method's name and its parameter types.
// Overloads share the method name and differ in internal name and parameters, as playAnimation and
// playAnimation1 do. The parameter text must match the argument indices the native reads:
// "string,string,float" goes with indices 1, 2 and 3 in nHold.
constexpr NativeEntry kCommonEntries[] = {
    {"getParentScene_Internal", &nGetParentScene, "getParentScene", ""},
    {"findAnimation_Internal", &nFindAnimation, "findAnimation", "string,string"},
    {"activate_Internal", &nActivate, "activate", ""},
    {"deactivate_Internal", &nDeactivate, "deactivate", ""},
    {"update_Internal", &nUpdate, "update", ""},
    {"playAnimation_Internal", &nPlayAnimation, "playAnimation", "string,string"},
    {"playAnimation1_Internal", &nPlayAnimation1, "playAnimation", "string"},
    {"holdAnimationByPercentage_Internal", &nHold, "holdAnimationByPercentage", "string,string,float"},
    {"holdAnimationByPercentage1_Internal", &nHold1, "holdAnimationByPercentage", "string,float"},
    {"isAnimationPlaying_Internal", &nIsAnimationPlaying, "isAnimationPlaying", ""},
    {"setPosition_Internal", &nSetPair<KW_V(_x), KW_V(_y)>, "setPosition", "float,float"},
    {"setPositionX_Internal", &nSetField<KW_V(_x)>, "setPositionX", "float"},
    {"setPositionY_Internal", &nSetField<KW_V(_y)>, "setPositionY", "float"},
    {"setPositionZ_Internal", &nSetField<KW_V(_z)>, "setPositionZ", "float"},
    {"setZOffset_Internal", &nSetField<KW_V(_zOffset)>, "setZOffset", "float"},
    {"getPositionX_Internal", &nGetField<KW_V(_x)>, "getPositionX", ""},
    {"getPositionY_Internal", &nGetField<KW_V(_y)>, "getPositionY", ""},
    {"getPositionZ_Internal", &nGetField<KW_V(_z)>, "getPositionZ", ""},
    {"getZOffset_Internal", &nGetField<KW_V(_zOffset)>, "getZOffset", ""},
    {"getAbsolutePositionX_Internal", &nGetAbsolute<&TrellisVisual::getAbsoluteX>, "getAbsolutePositionX", ""},
    {"getAbsolutePositionY_Internal", &nGetAbsolute<&TrellisVisual::getAbsoluteY>, "getAbsolutePositionY", ""},
    {"getAbsolutePositionZ_Internal", &nGetAbsoluteZ, "getAbsolutePositionZ", ""},
    {"getAbsoluteWidth_Internal", &nGetAbsolute<&TrellisVisual::getAbsoluteWidth>, "getAbsoluteWidth", ""},
    {"getAbsoluteHeight_Internal", &nGetAbsolute<&TrellisVisual::getAbsoluteHeight>, "getAbsoluteHeight", ""},
    {"setScale_Internal", &nSetPair<KW_V(_xScale), KW_V(_yScale)>, "setScale", "float,float"},
    {"setScaleX_Internal", &nSetField<KW_V(_xScale)>, "setScaleX", "float"},
    {"setScaleY_Internal", &nSetField<KW_V(_yScale)>, "setScaleY", "float"},
    {"getScaleX_Internal", &nGetField<KW_V(_xScale)>, "getScaleX", ""},
    {"getScaleY_Internal", &nGetField<KW_V(_yScale)>, "getScaleY", ""},
    {"setRotationX_Internal", &nSetField<KW_V(_xRotation)>, "setRotationX", "float"},
    {"setRotationY_Internal", &nSetField<KW_V(_yRotation)>, "setRotationY", "float"},
    {"setRotationZ_Internal", &nSetField<KW_V(_zRotation)>, "setRotationZ", "float"},
    {"getRotationX_Internal", &nGetField<KW_V(_xRotation)>, "getRotationX", ""},
    {"getRotationY_Internal", &nGetField<KW_V(_yRotation)>, "getRotationY", ""},
    {"getRotationZ_Internal", &nGetField<KW_V(_zRotation)>, "getRotationZ", ""},
    {"setPivotX_Internal", &nSetField<KW_V(_xPivot)>, "setPivotX", "float"},
    {"setPivotY_Internal", &nSetField<KW_V(_yPivot)>, "setPivotY", "float"},
    {"getPivotX_Internal", &nGetField<KW_V(_xPivot)>, "getPivotX", ""},
    {"getPivotY_Internal", &nGetField<KW_V(_yPivot)>, "getPivotY", ""},
    {"setWidth_Internal", &nSetField<KW_V(_width)>, "setWidth", "float"},
    {"setHeight_Internal", &nSetField<KW_V(_height)>, "setHeight", "float"},
    {"getWidth_Internal", &nGetField<KW_V(_width)>, "getWidth", ""},
    {"getHeight_Internal", &nGetField<KW_V(_height)>, "getHeight", ""},
    {"setAlpha_Internal", &nSetField<KW_V(_alpha)>, "setAlpha", "float"},
    {"setHiddenFlag_Internal", &nSetHiddenFlag, "setHiddenFlag", "bool"},
    {"setForceHiddenFlag_Internal", &nSetBit<Trellis::kForceHiddenBit>, "setForceHiddenFlag", "bool"},
    {"setForceShownFlag_Internal", &nSetBit<Trellis::kForceShownBit>, "setForceShownFlag", "bool"},
    {"getExternalObject_Internal", &nGetExternalObject, "getExternalObject", ""},
    {"translateVisualToScene_Internal", &nTranslate, "translateVisualToScene", "object"},
    {"getVisual_Internal", &nGetVisual, "getVisual", ""},
    {"getParentMenuName_Internal", &nGetParentMenuName, "getParentMenuName", ""},
    {"getClicksCanPierce_Internal", &nGetClicksCanPierce, "getClicksCanPierce", ""},
    {"setClicksCanPierce_Internal", &nSetClicksCanPierce, "setClicksCanPierce", "bool"},
    {"zCompare_Internal", &nZCompare, "zCompare", "object"},
    {"isMouseInside_Internal", &nIsMouseInside, "isMouseInside", ""},
};
#undef KW_V
// Fails the build when a row is added or lost without this number being changed along with it.
static_assert(sizeof(kCommonEntries) / sizeof(kCommonEntries[0]) == 55);
KW_BINDING_NATIVE_TABLE(kCommonNatives, "TrellisScriptedCommon", kCommonEntries);

}  // namespace

}  // namespace CommonNatives

// Hooks the native table to the class at registration. The two list classes below add no fields
// and are registered as holding TrellisScriptedCommon elements.
KW_REGISTER_CLASS(TrellisScriptedCommon, KW_FIELDS_TrellisScriptedCommon, Core::kwMetaMeta<DotNet::kwDotNetMetaObject>{},
                  Core::kwOwnMetaField{}, KW_BINDING_NATIVES(CommonNatives::kCommonNatives))
KW_REGISTER_CLASS(TrellisScriptedCommonList, KW_NO_FIELDS, Core::kwHolds<TrellisScriptedCommon>{})
KW_REGISTER_CLASS(TrellisNonRefCountedScriptedCommonList, KW_NO_FIELDS, Core::kwHolds<TrellisScriptedCommon>{})

DotNet::kwDotNetMetaObject* TrellisScriptedCommon::workOutScriptClass() const {
  // Fills a cache from a const method, so the result is stored on the object as well as returned.
  _scriptClass = DotNet::asScriptMeta(getMeta());
  // Notes which _meta the cached class belongs to; comparing it with the current _meta shows
  // whether the cache still fits. The two fields must be written together.
  _scriptClassOf = _meta;
  return _scriptClass;
}
