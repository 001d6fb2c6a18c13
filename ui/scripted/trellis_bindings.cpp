/*
 * Lets scripts call native actions, visuals, 2D texts and scenes. Each native fetches its object
 * with self, falls back to doing nothing or to a neutral answer when there is none, and otherwise
 * reads or changes the object directly. Natives that change a field of a visual or text mark it
 * dirty afterwards. The entry tables pair script method names and parameter lists with these
 * functions, and the registrations at the end attach each table to its binding class and that
 * class to the native one.
 */
#include "ui/scripted/trellis_bindings.h"

#include <cmath>

#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "script/bindings/binding_support.h"
#include "ui/action/trellis_action.h"
#include "ui/scripted/trellis_scripted_natives.h"
#include "ui/visual/trellis_2d_visuals.h"
#include "ui/visual/trellis_scene.h"
#include "ui/visual/trellis_visual.h"

using namespace DotNet;
using TrellisNatives::boolArg;
using TrellisNatives::floatArg;
using TrellisNatives::intArg;
using TrellisNatives::objectArg;
using TrellisNatives::objectOf;
using TrellisNatives::self;

// Rounds to the nearest byte by adding a half before the cast cuts off the fraction: 0.5 gives
// 127.5 + 0.5 = 128. Both limits are tested while the value is still a float, because casting a
// float that does not fit the integer type is undefined.
uint8_t TrellisBindings::colorByte(float v) {
  const float scaled = v * 255.0f + 0.5f;
  // Written as a negated comparison so that NaN, which fails every ordered comparison, ends here
  // as 0 as well.
  if (!(scaled > 0.0f)) return 0;
  // 1.0 scales to 255.5 and stops here, as do larger values and positive infinity.
  if (scaled >= 255.0f) return 255;
  return static_cast<uint8_t>(static_cast<int>(scaled));
}

namespace BindingNatives {

namespace {

// ---- TrellisActionBinding ----

int nAct(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (TrellisAction* a = self<TrellisAction>(call)) a->act();
  return kDotNetExitReturnVoid;
}
int nValidate(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  // A missing action counts as not valid, so the script gets false.
  TrellisAction* a = self<TrellisAction>(call);
  return returnBool(result, a != nullptr && a->validate());
}

// Each row gives the native's name, its function, the script method's name and its parameter
// types. The types do not list the object itself, so the first one listed is argument 1 in the
// natives.
constexpr NativeEntry kActionEntries[] = {
    {"act_Internal", &nAct, "act", ""},
    {"validate_Internal", &nValidate, "validate", ""},
};
KW_BINDING_NATIVE_TABLE(kActionNatives, "TrellisActionBinding", kActionEntries);

// ---- TrellisVisualBinding ----

TrellisVisual* visual(DotNetMethodCall* call) { return self<TrellisVisual>(call); }

int nUpdate(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (TrellisVisual* v = visual(call)) v->update();
  return kDotNetExitReturnVoid;
}
int nHandleEvents(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (TrellisVisual* v = visual(call)) v->handleEvents();
  return kDotNetExitReturnVoid;
}
int nClearScene(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (TrellisVisual* v = visual(call)) v->clearScene();
  return kDotNetExitReturnVoid;
}
int nBuildScene(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (TrellisVisual* v = visual(call)) v->buildScene(objectArg(call, 1));
  return kDotNetExitReturnVoid;
}
int nUpdateBox(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  // Unlike nBuildScene, which hands on an object of any class, this asks for a TrellisBox.
  if (TrellisVisual* v = visual(call)) v->updateBox(objectOf<TrellisBox>(call, 1));
  return kDotNetExitReturnVoid;
}
int nGetAlpha(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  TrellisVisual* v = visual(call);
  // Reads the cached alpha, while set_Alpha writes _alpha. A script that sets the alpha and reads
  // it back at once may still see the old value.
  return returnFloat(result, v != nullptr ? v->_cachedAlpha : 0.0f);
}
int nGetHidden(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  TrellisVisual* v = visual(call);
  // The cached state again, not the _hidden flag that set_Hidden writes, so the two may differ
  // right after a set.
  return returnBool(result, v != nullptr && v->isCachedHidden());
}
int nGetForceHidden(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  TrellisVisual* v = visual(call);
  // Reads the very bit that nSetForceHidden writes; no cached value stands between them.
  return returnBool(result, v != nullptr && v->hasBit(Trellis::kForceHiddenBit));
}
// The field is a template argument, so each instance is an ordinary function with its own address,
// as the entry table needs, and no field has to be looked up at run time.
template <float TrellisVisual::*Field>
int nGet(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  TrellisVisual* v = visual(call);
  return returnFloat(result, v != nullptr ? v->*Field : 0.0f);
}
template <float TrellisVisual::*Field>
int nSet(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  TrellisVisual* v = visual(call);
  const float value = floatArg(call, 1);
  // NaN or an infinity leaves the old value standing and does not mark the visual dirty.
  if (v != nullptr && std::isfinite(value)) {
    v->*Field = value;
    v->markDirty();
  }
  return kDotNetExitReturnVoid;
}
int nGetAbsoluteX(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  TrellisVisual* v = visual(call);
  // Row 3 of the box's full transform holds the translation: column 0 is x and column 1, used by
  // nGetAbsoluteY, is y. A visual without a box answers 0, which a script cannot tell from a real
  // position of 0.
  return returnFloat(result, v != nullptr && v->_box != nullptr ? v->_box->_fullTransform.m[3][0] : 0.0f);
}
int nGetAbsoluteY(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  TrellisVisual* v = visual(call);
  return returnFloat(result, v != nullptr && v->_box != nullptr ? v->_box->_fullTransform.m[3][1] : 0.0f);
}
int nGetAbsoluteWidth(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  TrellisVisual* v = visual(call);
  // The size comes from the box, not from the visual's own _width that getWidth returns.
  return returnFloat(result, v != nullptr && v->_box != nullptr ? v->_box->_width : 0.0f);
}
int nGetAbsoluteHeight(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  TrellisVisual* v = visual(call);
  return returnFloat(result, v != nullptr && v->_box != nullptr ? v->_box->_height : 0.0f);
}
int nSetHidden(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (TrellisVisual* v = visual(call)) {
    // Only the visual's own flag changes here; children are not visited.
    v->_hidden = boolArg(call, 1);
    v->markDirty();
  }
  return kDotNetExitReturnVoid;
}
int nSetForceHidden(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (TrellisVisual* v = visual(call)) {
    v->setBit(Trellis::kForceHiddenBit, boolArg(call, 1));
    v->markDirty();
  }
  return kDotNetExitReturnVoid;
}
int nGetInActiveScene(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  TrellisVisual* v = visual(call);
  return returnBool(result, v != nullptr && v->isInActiveScene());
}
int nGetParent(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  TrellisVisual* v = visual(call);
  // Answers null both for a visual without a parent and for a call without a visual.
  return returnObject(result, v != nullptr ? v->_parent.getObject() : nullptr);
}
int nSetParent(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  TrellisVisual* v = visual(call);
  if (v == nullptr) return kDotNetExitReturnVoid;
  Core::kwObject* parent = objectArg(call, 1);
  // Null passes this test and clears the parent. An object of another class is refused and the
  // present parent stays, so that code reading _parent can rely on finding a visual there.
  if (parent != nullptr && !parent->isOfType(TrellisVisual::getClassMetaSafe())) return kDotNetExitReturnVoid;
  // Only this visual's link to its parent is set here; the child lists of the old and the new
  // parent are not touched.
  v->_parent.assignObject(parent);
  v->markDirty();
  return kDotNetExitReturnVoid;
}

// Shortens the member pointers in the table below and is undefined right after it.
#define KW_V(name) &TrellisVisual::name
// The plain position and size getters return the visual's own fields, which the setters write; the
// getAbsolute ones read its box. After setWidth, getWidth therefore gives the new value at once,
// while getAbsoluteWidth gives whatever the box holds.
constexpr NativeEntry kVisualEntries[] = {
    {"update_Internal", &nUpdate, "update", ""},
    {"handleEvents_Internal", &nHandleEvents, "handleEvents", ""},
    {"clearScene_Internal", &nClearScene, "clearScene", ""},
    {"buildSceneInternal_Internal", &nClearScene, "buildSceneInternal", ""},
    {"buildScene_Internal", &nBuildScene, "buildScene", "object"},
    {"updateBox_Internal", &nUpdateBox, "updateBox", "object"},
    {"get_Alpha_Internal", &nGetAlpha, "get_Alpha", ""},
    {"get_Hidden_Internal", &nGetHidden, "get_Hidden", ""},
    {"get_ForceHidden_Internal", &nGetForceHidden, "get_ForceHidden", ""},
    {"getX_Internal", &nGet<KW_V(_x)>, "getX", ""},
    {"getY_Internal", &nGet<KW_V(_y)>, "getY", ""},
    {"getZ_Internal", &nGet<KW_V(_z)>, "getZ", ""},
    {"getZOffset_Internal", &nGet<KW_V(_zOffset)>, "getZOffset", ""},
    {"getAbsoluteX_Internal", &nGetAbsoluteX, "getAbsoluteX", ""},
    {"getAbsoluteY_Internal", &nGetAbsoluteY, "getAbsoluteY", ""},
    {"getAbsoluteWidth_Internal", &nGetAbsoluteWidth, "getAbsoluteWidth", ""},
    {"getAbsoluteHeight_Internal", &nGetAbsoluteHeight, "getAbsoluteHeight", ""},
    {"getWidth_Internal", &nGet<KW_V(_width)>, "getWidth", ""},
    {"getHeight_Internal", &nGet<KW_V(_height)>, "getHeight", ""},
    {"setX_Internal", &nSet<KW_V(_x)>, "setX", "float"},
    {"setY_Internal", &nSet<KW_V(_y)>, "setY", "float"},
    {"setZ_Internal", &nSet<KW_V(_z)>, "setZ", "float"},
    {"setZOffset_Internal", &nSet<KW_V(_zOffset)>, "setZOffset", "float"},
    {"setWidth_Internal", &nSet<KW_V(_width)>, "setWidth", "float"},
    {"setHeight_Internal", &nSet<KW_V(_height)>, "setHeight", "float"},
    {"set_Alpha_Internal", &nSet<KW_V(_alpha)>, "set_Alpha", "float"},
    {"set_Hidden_Internal", &nSetHidden, "set_Hidden", "bool"},
    {"set_ForceHidden_Internal", &nSetForceHidden, "set_ForceHidden", "bool"},
    {"get_InActiveScene_Internal", &nGetInActiveScene, "get_InActiveScene", ""},
    {"get_Parent_Internal", &nGetParent, "get_Parent", ""},
    {"set_Parent_Internal", &nSetParent, "set_Parent", "object"},
};
#undef KW_V
KW_BINDING_NATIVE_TABLE(kVisualNatives, "TrellisVisualBinding", kVisualEntries);

// ---- Trellis2DTextBinding ----

Trellis2DText* text(DotNetMethodCall* call) { return self<Trellis2DText>(call); }

int nGetTextWidth(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  Trellis2DText* t = text(call);
  // The text works out its own extent; this is separate from the _width field that every visual
  // has.
  return returnFloat(result, t != nullptr ? t->getTextWidth() : 0.0f);
}
int nGetTextHeight(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  Trellis2DText* t = text(call);
  return returnFloat(result, t != nullptr ? t->getTextHeight() : 0.0f);
}
int nSetText(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (Trellis2DText* t = text(call)) {
    // The new string is stored before the mark, so that whatever rebuilds the dirty text finds it
    // in place.
    t->_text = Core::kwStringRef(stringArgument(call, 1));
    t->markDirty();
  }
  return kDotNetExitReturnVoid;
}
// Serves _r, _g and _b, which stay floats and are not clamped: 1.5 is stored as 1.5. As in nSet, a
// value that is not finite changes nothing.
template <float Trellis2DText::*Field>
int nSetComponent(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  Trellis2DText* t = text(call);
  const float value = floatArg(call, 1);
  if (t != nullptr && std::isfinite(value)) {
    t->*Field = value;
    t->markDirty();
  }
  return kDotNetExitReturnVoid;
}
// Serves the colours kept as four bytes. The components go through colorByte, so out-of-range
// values are clamped and NaN becomes 0 instead of the call being ignored: the arguments 1, 0, 0,
// 0.5 are stored as 255, 0, 0, 128.
template <Math::kwVec4uc Trellis2DText::*Field>
int nSetColor(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (Trellis2DText* t = text(call)) {
    using TrellisBindings::colorByte;
    t->*Field = Math::kwVec4uc(colorByte(floatArg(call, 1)), colorByte(floatArg(call, 2)),
                               colorByte(floatArg(call, 3)), colorByte(floatArg(call, 4)));
    t->markDirty();
  }
  return kDotNetExitReturnVoid;
}
int nSetColorMode(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  Trellis2DText* t = text(call);
  const int32_t mode = intArg(call, 1);
  // Only the two modes there are.
  if (t != nullptr && (mode == 0 || mode == 1)) {
    t->_colorMode = mode;
    t->markDirty();
  }
  return kDotNetExitReturnVoid;
}
int nSetShadow(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (Trellis2DText* t = text(call)) {
    t->_shadow = boolArg(call, 1);
    t->markDirty();
  }
  return kDotNetExitReturnVoid;
}

// The two modifier colours and the shadow colour share nSetColor and take four floats, while setR,
// setG and setB each set one float component through nSetComponent.
constexpr NativeEntry kTextEntries[] = {
    {"getTextWidth_Internal", &nGetTextWidth, "getTextWidth", ""},
    {"getTextHeight_Internal", &nGetTextHeight, "getTextHeight", ""},
    {"setText_Internal", &nSetText, "setText", "string"},
    {"setR_Internal", &nSetComponent<&Trellis2DText::_r>, "setR", "float"},
    {"setG_Internal", &nSetComponent<&Trellis2DText::_g>, "setG", "float"},
    {"setB_Internal", &nSetComponent<&Trellis2DText::_b>, "setB", "float"},
    {"setModifierColorA_Internal", &nSetColor<&Trellis2DText::_modifierColorA>, "setModifierColorA",
     "float,float,float,float"},
    {"setModifierColorB_Internal", &nSetColor<&Trellis2DText::_modifierColorB>, "setModifierColorB",
     "float,float,float,float"},
    {"setColorMode_Internal", &nSetColorMode, "setColorMode", "int"},
    {"setShadow_Internal", &nSetShadow, "setShadow", "bool"},
    {"setShadowColor_Internal", &nSetColor<&Trellis2DText::_shadowColor>, "setShadowColor",
     "float,float,float,float"},
};
KW_BINDING_NATIVE_TABLE(kTextNatives, "Trellis2DTextBinding", kTextEntries);

// ---- TrellisSceneBinding ----

int nLookupInstanceChild(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  TrellisScene* scene = self<TrellisScene>(call);
  // The argument must be a visual too. The scene is asked for the matching child only when both
  // objects are there; otherwise the script gets null.
  TrellisVisual* templateVisual = objectOf<TrellisVisual>(call, 1);
  return returnObject(result,
                      scene != nullptr && templateVisual != nullptr ? scene->lookupInstanceChild(templateVisual) : nullptr);
}

constexpr NativeEntry kSceneEntries[] = {
    {"lookupInstanceChild_Internal", &nLookupInstanceChild, "lookupInstanceChild", "object"},
};
KW_BINDING_NATIVE_TABLE(kSceneNatives, "TrellisSceneBinding", kSceneEntries);

}  // namespace

}  // namespace BindingNatives

// Each registration names the native table of its class and, in KW_BINDING_BINDS, the native class
// first and the binding class second. The binding classes have no data, hence no field list. A new
// binding class needs its own table and its own registration here.
KW_REGISTER_CLASS(TrellisActionBinding, KW_NO_FIELDS, KW_BINDING_META, KW_BINDING_NATIVES(BindingNatives::kActionNatives),
                  KW_BINDING_BINDS(TrellisAction, TrellisActionBinding))
KW_REGISTER_CLASS(TrellisVisualBinding, KW_NO_FIELDS, KW_BINDING_META, KW_BINDING_NATIVES(BindingNatives::kVisualNatives),
                  KW_BINDING_BINDS(TrellisVisual, TrellisVisualBinding))
KW_REGISTER_CLASS(Trellis2DTextBinding, KW_NO_FIELDS, KW_BINDING_META, KW_BINDING_NATIVES(BindingNatives::kTextNatives),
                  KW_BINDING_BINDS(Trellis2DText, Trellis2DTextBinding))
KW_REGISTER_CLASS(TrellisSceneBinding, KW_NO_FIELDS, KW_BINDING_META, KW_BINDING_NATIVES(BindingNatives::kSceneNatives),
                  KW_BINDING_BINDS(TrellisScene, TrellisSceneBinding))
