/*
 * Runs a button whose behaviour scripts can override. update turns the pointer state into press,
 * release and click calls, using _pressState to remember a press between calls, and each of those
 * calls runs the script's override when there is one. The static helpers walk a visual and, if
 * asked, its subtree to change text, colour, material or visibility. The natives in the second
 * half expose all this to scripts; the empty hook functions at the top serve both the Hook objects
 * and the entry table.
 */
#include "ui/scripted/trellis_scripted_button.h"

#include <strings.h>

#include <cmath>
#include <cstdio>

#include "core/object/handles/handle.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "script/bindings/binding_support.h"
#include "ui/action/trellis_event.h"
#include "ui/functional/trellis_object.h"
#include "ui/instance/trellis_instance.h"
#include "ui/scripted/trellis_script_dispatch.h"
#include "ui/scripted/trellis_scripted_natives.h"
#include "ui/visual/trellis_2d_visuals.h"
#include "ui/visual/trellis_scene.h"
#include "ui/visual/trellis_visual.h"

using namespace DotNet;
using TrellisScript::Hook;
using TrellisScript::Param;

namespace {

// The native hooks: each its own function, so that the dispatch tells a
// script's inherited native from an override.
int nOnClick(DotNetMethodCall*, DotNetThread*, DotNetData*) { return kDotNetExitReturnVoid; }
int nOnInitialize(DotNetMethodCall*, DotNetThread*, DotNetData*) { return kDotNetExitReturnVoid; }
int nOnDeinitialize(DotNetMethodCall*, DotNetThread*, DotNetData*) { return kDotNetExitReturnVoid; }
int nOnUpdate(DotNetMethodCall*, DotNetThread*, DotNetData*) { return kDotNetExitReturnVoid; }
int nOnPress(DotNetMethodCall*, DotNetThread*, DotNetData*) { return kDotNetExitReturnVoid; }
int nOnRelease(DotNetMethodCall*, DotNetThread*, DotNetData*) { return kDotNetExitReturnVoid; }

// Every call returns the same Hook object. That matters because the object carries its memo slot
// and because its address is part of the key under which unfinished overrides are reported once.
const Hook& hookOnClick() {
  static constinit const Hook hook("onClick", &nOnClick);
  return hook;
}
const Hook& hookOnInitialize() {
  static constinit const Hook hook("onInitialize", &nOnInitialize);
  return hook;
}
const Hook& hookOnDeinitialize() {
  static constinit const Hook hook("onDeinitialize", &nOnDeinitialize);
  return hook;
}
const Hook& hookOnUpdate() {
  static constinit const Hook hook("onUpdate", &nOnUpdate);
  return hook;
}
const Hook& hookOnPress() {
  // The parameter list is part of the match: a script's onPress(bool) overrides this hook, an
  // onPress() without parameters does not.
  static constinit const Hook hook("onPress", &nOnPress, {Param::kBool});
  return hook;
}
const Hook& hookOnRelease() {
  static constinit const Hook hook("onRelease", &nOnRelease, {Param::kBool});
  return hook;
}

// The outputs are cleared before anything can fail, so update may ignore the return value: without
// a UI or an input it simply sees a pointer that is not down.
bool pointerState(Math::kwVec2f& position, bool& down, bool& pressed) {
  position = Math::kwVec2f(0.0f, 0.0f);
  down = pressed = false;
  TrellisInstance* ui = TrellisInstance::findInstance();
  if (ui == nullptr || ui->_input == nullptr) return false;
  ui->_input->getPointerState(position, down, pressed);
  return true;
}

// The pointer has no depth, so the test point lies at z = 0. A null visual is never hit.
bool hits(TrellisVisual* visual, const Math::kwVec2f& p) {
  return visual != nullptr && visual->hitTest(Math::kwVec3f(p.x, p.y, 0.0f), false, true);
}

// Without a UI instance no widget is clickable.
bool clickable(const TrellisScriptedCommon* widget) {
  TrellisInstance* ui = TrellisInstance::findInstance();
  return ui != nullptr && ui->isClickable(widget);
}

// Depth-first walk of a subtree, bounded against rings of children.
template <class F>
void walk(TrellisVisual* visual, bool recursive, F&& effect, int depth = 0) {
  // The starting visual has depth 0, so at most 257 levels are visited and anything deeper is left
  // alone.
  if (visual == nullptr || depth > 256) return;
  // A visual is handled before its children, which gives findVisualByName its order of search.
  effect(visual);
  if (!recursive || visual->_children == nullptr) return;
  for (int i = 0; i < visual->_children->getCount(); ++i) walk(visual->_children->getAt(i), true, effect, depth + 1);
}

// Tests the three components together, so that one bad number rejects the whole colour and none is
// left half changed.
bool finite3(float r, float g, float b) { return std::isfinite(r) && std::isfinite(g) && std::isfinite(b); }

}  // namespace

void TrellisScriptedButton::activate() {
  // The flag is set before the hook runs, so an override of onInitialize already finds the button
  // activated. There is no test for a repeated call: the hook runs each time.
  _activated = true;
  onInitialize();
}

void TrellisScriptedButton::deactivate() {
  // Cleared first as well, so that onDeinitialize runs on a button that already counts as
  // inactive.
  _activated = false;
  onDeinitialize();
}

void TrellisScriptedButton::onClick() {
  // The click is counted before the script runs and whether or not there is an override.
  if (TrellisInstance* ui = TrellisInstance::findInstance()) ui->countClick();
  TrellisScript::dispatch(this, getScriptClass(), hookOnClick());
}
// The result of dispatch is dropped in these methods: without an override nothing is left to do,
// since the hooks' native defaults are empty.
void TrellisScriptedButton::onInitialize() { TrellisScript::dispatch(this, getScriptClass(), hookOnInitialize()); }
void TrellisScriptedButton::onDeinitialize() { TrellisScript::dispatch(this, getScriptClass(), hookOnDeinitialize()); }
void TrellisScriptedButton::onUpdate() { TrellisScript::dispatch(this, getScriptClass(), hookOnUpdate()); }
// direct is true when the input reported pressed along with down, which update also records as
// kPressDirect.
void TrellisScriptedButton::onPress(bool direct) {
  TrellisScript::dispatch(this, getScriptClass(), hookOnPress(), direct);
}
// released is true when the pointer is up, and false when it is still down but no longer over the
// visual.
void TrellisScriptedButton::onRelease(bool released) {
  TrellisScript::dispatch(this, getScriptClass(), hookOnRelease(), released);
}

// Only the position counts, whether or not the pointer is down. Without a UI or an input the
// answer is false, although the cleared position (0, 0) might lie inside the visual.
bool TrellisScriptedButton::isMouseInside() {
  Math::kwVec2f p;
  bool down = false, pressed = false;
  if (!pointerState(p, down, pressed)) return false;
  return hits(getVisual(), p);
}

// Meant to be called repeatedly, as a press spans several calls. Traced for a direct press: down
// and pressed over the visual gives onPress(true) and kPressDirect; while the pointer stays down
// there, no press or release hook runs; once it is up, onRelease(true) runs, then onClick if the
// button is clickable, and the state returns to kPressNone. onUpdate runs last in every call.
void TrellisScriptedButton::update() {
  // A hook may drop the button from its menu: it stays alive to the end.
  Core::kwSmartPointer<TrellisScriptedButton> hold(this);
  Math::kwVec2f p;
  bool down = false, pressed = false;
  pointerState(p, down, pressed);
  bool handled = false;
  if (_enabled && _visual != nullptr && down && hits(_visual, p)) {
    // Set for as long as the pointer is held on the visual, even when no new press starts, because
    // it keeps the release branch below from running.
    handled = true;
    if (_pressState == Trellis::kPressNone && clickable(this)) {
      onPress(pressed);
      // Set after the hook, so the state is still kPressNone while onPress runs. An indirect press
      // gets its release later but never a click.
      _pressState = pressed ? Trellis::kPressDirect : Trellis::kPressIndirect;
    }
  }
  // Reached with the pointer up or off the visual. The tests are made anew here, since onPress may
  // have disabled the button.
  if (!handled && _enabled && _visual != nullptr && _pressState != Trellis::kPressNone) {
    onRelease(!down);
    // clickable is asked again after onRelease, because the hook or the time since the press may
    // have changed the answer.
    if (clickable(this) && _pressState == Trellis::kPressDirect) onClick();
    _pressState = Trellis::kPressNone;
  }
  // Looked up after the hooks, which may have replaced or cleared the pressed visual through
  // setPressedVisual.
  if (_pressedVisual != nullptr) {
    // Shown only during a direct press of an enabled button. _enabled is tested here too because a
    // button disabled in the middle of a press skips the release branch and keeps its press state.
    _pressedVisual->_hidden = !(_pressState == Trellis::kPressDirect && _enabled);
    _pressedVisual->markDirty();
  }
  onUpdate();
}

void TrellisScriptedButton::translateVisualToScene(TrellisScene* scene) {
  if (scene == nullptr) return;
  // The scene maps the present visual to its own instance of it, and replaceRef puts that in its
  // place. _pressedVisual is not translated and has to be set separately.
  Trellis::replaceRef(_visual, scene->lookupInstanceChild(_visual));
}

// Goes through replaceRef, as _visual does, so that the references follow the pointer. Null is
// allowed, and update then leaves out the pressed display.
void TrellisScriptedButton::setPressedVisual(TrellisVisual* visual) { Trellis::replaceRef(_pressedVisual, visual); }

// Searches the visual itself and everything below it, ignoring case. The walk cannot stop early,
// so the test for found keeps the first match: with two visuals of the same name, a parent wins
// over its child and an earlier child over a later one.
TrellisVisual* TrellisScriptedButton::findVisualByName(TrellisVisual* visual, const char* name) {
  if (name == nullptr) return nullptr;
  TrellisVisual* found = nullptr;
  walk(visual, true, [&](TrellisVisual* v) {
    const char* own = v->_name.c_str();
    if (found == nullptr && own != nullptr && strcasecmp(own, name) == 0) found = v;
  });
  return found;
}

// The 2D visuals are marked dirty; the 3D ones (TrellisText, TrellisSprite)
// are not, since they rebuild from their fields every frame.
void TrellisScriptedButton::setTextOn(TrellisVisual* visual, const char* text, bool recursive) {
  // Visuals of other classes are passed over, but their children are still visited, so a text
  // below a plain container is reached.
  walk(visual, recursive, [&](TrellisVisual* v) {
    if (v->isOfType(Trellis2DText::getClassMetaSafe())) {
      static_cast<Trellis2DText*>(v)->_text = Core::kwStringRef(text);
      v->markDirty();
    } else if (v->isOfType(TrellisText::getClassMetaSafe())) {
      static_cast<TrellisText*>(v)->_text = Core::kwStringRef(text);
    }
  });
}

void TrellisScriptedButton::setTextColorOn(TrellisVisual* visual, float r, float g, float b, bool recursive) {
  // Checked once before the walk, so a bad number leaves the whole subtree unchanged.
  if (!finite3(r, g, b)) return;
  walk(visual, recursive, [&](TrellisVisual* v) {
    if (v->isOfType(Trellis2DText::getClassMetaSafe())) {
      auto* t = static_cast<Trellis2DText*>(v);
      t->_r = r, t->_g = g, t->_b = b;
      v->markDirty();
    } else if (v->isOfType(TrellisText::getClassMetaSafe())) {
      auto* t = static_cast<TrellisText*>(v);
      t->_r = r, t->_g = g, t->_b = b;
    }
  });
}

// Colours sprites only. Texts in the same subtree keep their colour and need setTextColorOn.
void TrellisScriptedButton::setColorOn(TrellisVisual* visual, float r, float g, float b, bool recursive) {
  if (!finite3(r, g, b)) return;
  walk(visual, recursive, [&](TrellisVisual* v) {
    if (v->isOfType(Trellis2DSprite::getClassMetaSafe())) {
      auto* s = static_cast<Trellis2DSprite*>(v);
      s->_r = r, s->_g = g, s->_b = b;
      v->markDirty();
    } else if (v->isOfType(TrellisSprite::getClassMetaSafe())) {
      auto* s = static_cast<TrellisSprite*>(v);
      s->_r = r, s->_g = g, s->_b = b;
    }
  });
}

void TrellisScriptedButton::setMaterialOn(TrellisVisual* visual, Core::kwObject* material, bool recursive) {
  walk(visual, recursive, [&](TrellisVisual* v) {
    if (v->isOfType(Trellis2DSprite::getClassMetaSafe())) {
      // Null is assigned like any other object, so passing null takes the material away.
      static_cast<Trellis2DSprite*>(v)->_material.assignObject(material);
      v->markDirty();
    } else if (v->isOfType(TrellisSprite::getClassMetaSafe())) {
      static_cast<TrellisSprite*>(v)->_material.assignObject(material);
    }
  });
}

// Applies to visuals of every class, unlike the helpers above. With recursive set, each descendant
// gets its own flag, so showing the parent again without recursive leaves the children hidden.
void TrellisScriptedButton::setHiddenOn(TrellisVisual* visual, bool hidden, bool recursive) {
  walk(visual, recursive, [&](TrellisVisual* v) {
    v->_hidden = hidden;
    v->markDirty();
  });
}

// ---- Natives ----

namespace ButtonNatives {

namespace {

using TrellisNatives::boolArg;
using TrellisNatives::floatArg;
using TrellisNatives::objectOf;
using TrellisNatives::self;

TrellisScriptedButton* button(DotNetMethodCall* call) { return self<TrellisScriptedButton>(call); }
// Null when the call has no button or the button has no visual. The helpers accept null and do
// nothing, so natives that pass this on need no test of their own.
TrellisVisual* ownVisual(DotNetMethodCall* call) {
  TrellisScriptedButton* b = button(call);
  return b != nullptr ? b->_visual : nullptr;
}

// The visual named "<namespace>.<name>", or null (also for another class).
TrellisVisual* namedVisual(const char* nameSpace, const char* name) {
  // Despite its name, findAnimation serves here for visuals and below for materials, so the class
  // has to be checked before the cast.
  Core::kwObject* found = TrellisScriptedCommon::findAnimation(nameSpace, name);
  return found != nullptr && found->isOfType(TrellisVisual::getClassMetaSafe()) ? static_cast<TrellisVisual*>(found)
                                                                                 : nullptr;
}

int nSetPressedVisual(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (TrellisScriptedButton* b = button(call)) {
    Core::kwObject* v = TrellisNatives::objectArg(call, 1);
    // Null clears the pressed visual, while an object of another class is ignored and leaves the
    // present one in place.
    if (v == nullptr || v->isOfType(TrellisVisual::getClassMetaSafe())) b->setPressedVisual(static_cast<TrellisVisual*>(v));
  }
  return kDotNetExitReturnVoid;
}
int nGetPressedVisual(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  TrellisScriptedButton* b = button(call);
  return returnObject(result, b != nullptr ? b->_pressedVisual : nullptr);
}
int nGetVisual(DotNetMethodCall* call, DotNetThread*, DotNetData* result) { return returnObject(result, ownVisual(call)); }
int nTranslate(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  TrellisScriptedButton* b = button(call);
  if (TrellisScene* scene = objectOf<TrellisScene>(call, 1); b != nullptr && scene != nullptr) b->translateVisualToScene(scene);
  return kDotNetExitReturnVoid;
}
int nGetVisualByName(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  // The search starts at the button's own visual, which can itself be the answer.
  return returnObject(result, TrellisScriptedButton::findVisualByName(ownVisual(call), stringArgument(call, 1)));
}
int nActivate(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  // Runs the onInitialize override, if any, before returning, so the calling script is re-entered
  // from inside its own call.
  if (TrellisScriptedButton* b = button(call)) b->activate();
  return kDotNetExitReturnVoid;
}
int nDeactivate(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (TrellisScriptedButton* b = button(call)) b->deactivate();
  return kDotNetExitReturnVoid;
}
int nUpdate(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  // Runs the whole pointer step, so every hook it leads to may run before this returns.
  if (TrellisScriptedButton* b = button(call)) b->update();
  return kDotNetExitReturnVoid;
}
// (visual, r, g, b, recursive)
int nSetColor(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  // The button is only required to exist. The visual comes from argument 1 and need not belong to
  // it.
  if (button(call) != nullptr) {
    TrellisScriptedButton::setColorOn(objectOf<TrellisVisual>(call, 1), floatArg(call, 2), floatArg(call, 3),
                                      floatArg(call, 4), boolArg(call, 5));
  }
  return kDotNetExitReturnVoid;
}
int nSetText(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (button(call) != nullptr) {
    TrellisScriptedButton::setTextOn(objectOf<TrellisVisual>(call, 1), stringArgument(call, 2), boolArg(call, 3));
  }
  return kDotNetExitReturnVoid;
}
int nSetTextColor(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (button(call) != nullptr) {
    TrellisScriptedButton::setTextColorOn(objectOf<TrellisVisual>(call, 1), floatArg(call, 2), floatArg(call, 3),
                                          floatArg(call, 4), boolArg(call, 5));
  }
  return kDotNetExitReturnVoid;
}
int nSetMaterial(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (button(call) != nullptr) {
    TrellisScriptedButton::setMaterialOn(objectOf<TrellisVisual>(call, 1), TrellisNatives::objectArg(call, 2), boolArg(call, 3));
  }
  return kDotNetExitReturnVoid;
}
int nSetHidden(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (button(call) != nullptr) {
    TrellisScriptedButton::setHiddenOn(objectOf<TrellisVisual>(call, 1), boolArg(call, 2), boolArg(call, 3));
  }
  return kDotNetExitReturnVoid;
}
// One body serves two script methods: true for setText(string), which covers the subtree, and
// false for setTextNonRecursive. Both act on the button's own visual.
template <bool Recursive>
int nSetTextOwn(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  TrellisScriptedButton::setTextOn(ownVisual(call), stringArgument(call, 1), Recursive);
  return kDotNetExitReturnVoid;
}
int nSetText2(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (button(call) != nullptr) {
    // The arguments are namespace, name and text. Only the named visual itself is changed, and a
    // name that finds no visual has no effect.
    TrellisScriptedButton::setTextOn(namedVisual(stringArgument(call, 1), stringArgument(call, 2)),
                                     stringArgument(call, 3), false);
  }
  return kDotNetExitReturnVoid;
}
template <bool Recursive>
int nSetTextColorOwn(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  // The colour is the whole argument list, so it starts at 1, not at 2 as in the form that takes a
  // visual.
  TrellisScriptedButton::setTextColorOn(ownVisual(call), floatArg(call, 1), floatArg(call, 2), floatArg(call, 3),
                                        Recursive);
  return kDotNetExitReturnVoid;
}
template <bool Recursive>
int nSetColorOwn(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  TrellisScriptedButton::setColorOn(ownVisual(call), floatArg(call, 1), floatArg(call, 2), floatArg(call, 3),
                                    Recursive);
  return kDotNetExitReturnVoid;
}
template <bool Recursive>
int nSetMaterialNamed(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  // Tested first, so that a button without a visual does not cost a search by name.
  if (TrellisVisual* v = ownVisual(call)) {
    TrellisScriptedButton::setMaterialOn(
        v, TrellisScriptedCommon::findAnimation(stringArgument(call, 1), stringArgument(call, 2)), Recursive);
  }
  return kDotNetExitReturnVoid;
}
template <bool Recursive>
int nSetMaterialObject(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  // The material is passed as an object, so no search by name is needed; null takes the material
  // away.
  TrellisScriptedButton::setMaterialOn(ownVisual(call), TrellisNatives::objectArg(call, 1), Recursive);
  return kDotNetExitReturnVoid;
}
int nSetMaterial3(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (button(call) != nullptr) {
    // Arguments 1 and 2 name the visual, 3 and 4 the material. Children are not touched.
    TrellisScriptedButton::setMaterialOn(
        namedVisual(stringArgument(call, 1), stringArgument(call, 2)),
        TrellisScriptedCommon::findAnimation(stringArgument(call, 3), stringArgument(call, 4)), false);
  }
  return kDotNetExitReturnVoid;
}
int nSetMaterial4(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (button(call) != nullptr) {
    // As nSetMaterial3, with the material given as an object in argument 3.
    TrellisScriptedButton::setMaterialOn(namedVisual(stringArgument(call, 1), stringArgument(call, 2)),
                                         TrellisNatives::objectArg(call, 3), false);
  }
  return kDotNetExitReturnVoid;
}
int nGetMaterial(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  TrellisVisual* v = ownVisual(call);
  Core::kwObject* material = nullptr;
  // Looks at the button's own visual alone, although setMaterial may have changed sprites below
  // it. A visual that is not a sprite answers null.
  if (v != nullptr && v->isOfType(Trellis2DSprite::getClassMetaSafe())) {
    material = static_cast<Trellis2DSprite*>(v)->_material.getObject();
  } else if (v != nullptr && v->isOfType(TrellisSprite::getClassMetaSafe())) {
    material = static_cast<TrellisSprite*>(v)->_material.getObject();
  }
  return returnObject(result, material);
}
int nIsMouseInside(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  TrellisScriptedButton* b = button(call);
  return returnBool(result, b != nullptr && b->isMouseInside());
}
int nSetEnabled(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  // Only the flag changes here. The next update acts on it: for a disabled button it starts no
  // press, sends no release and hides the pressed visual, but still calls onUpdate.
  if (TrellisScriptedButton* b = button(call)) b->_enabled = boolArg(call, 1);
  return kDotNetExitReturnVoid;
}
int nGetEnabled(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  TrellisScriptedButton* b = button(call);
  return returnBool(result, b != nullptr && b->_enabled);
}

// Script overloads share a method name and differ in the parameter list: setText stands here three
// times, and its native names setText_Internal, setText1_Internal and setText2_Internal keep the
// forms apart. The hook rows must name the same functions as the Hook objects above, because the
// dispatch takes a method that runs any other function for an override.
constexpr NativeEntry kButtonEntries[] = {
    {"setPressedVisual_Internal", &nSetPressedVisual, "setPressedVisual", "object"},
    {"getPressedVisual_Internal", &nGetPressedVisual, "getPressedVisual", ""},
    {"getVisual_Internal", &nGetVisual, "getVisual", ""},
    {"translateVisualToScene_Internal", &nTranslate, "translateVisualToScene", "object"},
    {"getVisualByName_Internal", &nGetVisualByName, "getVisualByName", "string"},
    {"activate_Internal", &nActivate, "activate", ""},
    {"deactivate_Internal", &nDeactivate, "deactivate", ""},
    {"update_Internal", &nUpdate, "update", ""},
    {"setColor_Internal", &nSetColor, "setColor", "object,float,float,float,bool"},
    {"setText_Internal", &nSetText, "setText", "object,string,bool"},
    {"setTextColor_Internal", &nSetTextColor, "setTextColor", "object,float,float,float,bool"},
    {"setMaterial_Internal", &nSetMaterial, "setMaterial", "object,object,bool"},
    {"setHidden_Internal", &nSetHidden, "setHidden", "object,bool,bool"},
    {"setText1_Internal", &nSetTextOwn<true>, "setText", "string"},
    {"setTextNonRecursive_Internal", &nSetTextOwn<false>, "setTextNonRecursive", "string"},
    {"setText2_Internal", &nSetText2, "setText", "string,string,string"},
    {"setTextColor1_Internal", &nSetTextColorOwn<true>, "setTextColor", "float,float,float"},
    {"setTextColorNonRecursive_Internal", &nSetTextColorOwn<false>, "setTextColorNonRecursive", "float,float,float"},
    {"setColor1_Internal", &nSetColorOwn<true>, "setColor", "float,float,float"},
    {"setColorNonRecursive_Internal", &nSetColorOwn<false>, "setColorNonRecursive", "float,float,float"},
    {"setMaterial1_Internal", &nSetMaterialNamed<true>, "setMaterial", "string,string"},
    {"setMaterialNonRecursive_Internal", &nSetMaterialNamed<false>, "setMaterialNonRecursive", "string,string"},
    {"setMaterial2_Internal", &nSetMaterialObject<true>, "setMaterial", "object"},
    {"setMaterialNonRecursive1_Internal", &nSetMaterialObject<false>, "setMaterialNonRecursive", "object"},
    {"setMaterial3_Internal", &nSetMaterial3, "setMaterial", "string,string,string,string"},
    {"setMaterial4_Internal", &nSetMaterial4, "setMaterial", "string,string,object"},
    {"getMaterial_Internal", &nGetMaterial, "getMaterial", ""},
    {"onClick_Internal", &nOnClick, "onClick", ""},
    {"onInitialize_Internal", &nOnInitialize, "onInitialize", ""},
    {"onDeinitialize_Internal", &nOnDeinitialize, "onDeinitialize", ""},
    {"onUpdate_Internal", &nOnUpdate, "onUpdate", ""},
    {"onPress_Internal", &nOnPress, "onPress", "bool"},
    {"onRelease_Internal", &nOnRelease, "onRelease", "bool"},
    {"isMouseInside_Internal", &nIsMouseInside, "isMouseInside", ""},
    {"setEnabled_Internal", &nSetEnabled, "setEnabled", "bool"},
    {"getEnabled_Internal", &nGetEnabled, "getEnabled", ""},
};
// Adding or removing a row stops the build until this number is changed with it.
static_assert(sizeof(kButtonEntries) / sizeof(kButtonEntries[0]) == 36);
KW_BINDING_NATIVE_TABLE(kButtonNatives, "TrellisScriptedButton", kButtonEntries);

}  // namespace

}  // namespace ButtonNatives

// The meta object of this class is a kwDotNetMetaObject, the type whose method chain and memo the
// hook dispatch works on.
KW_REGISTER_CLASS(TrellisScriptedButton, KW_FIELDS_TrellisScriptedButton,
                  Core::kwMetaMeta<DotNet::kwDotNetMetaObject>{}, Core::kwOwnMetaField{},
                  KW_BINDING_NATIVES(ButtonNatives::kButtonNatives))
