/*
 * Publishes the C++ scripted list to the scripts as a constant table of natives. A script call
 * arrives as a DotNetMethodCall; an entry resolves the list from it, reads its arguments by slot,
 * calls the list and stores any answer in `result`. The entries keep no state of their own, so
 * whatever lasts between calls lives in the list. The callback entries share one default function,
 * and the macro at the end turns the array into the table that the bindings header declares.
 */
#include "framework/bindings/native_arguments.h"
#include "game/bindings/game_bindings.h"
#include "game/ui/wyl3_trellis_scripted_list.h"
#include "script/bindings/binding_support.h"
#include "ui/action/trellis_animation.h"
#include "ui/visual/trellis_scene.h"

// The natives of the scripted list. The operations the scripts may
// override (activate, deactivate, update) run the list's own behaviour;
// the callbacks' natives are the empty defaults a script class overrides.

using namespace FrameworkNatives;
using DotNet::NativeEntry;

namespace {

// Every KW_NATIVE body here goes through this and tests the pointer before using it, because a
// null or foreign `this` comes back as null. A new entry has to keep that test, even for a static
// function such as isPointInside.
Wyl3TrellisScriptedList* listOf(DotNet::DotNetMethodCall* call) { return thisOf<Wyl3TrellisScriptedList>(call); }

// `name` must be a string literal, since it is joined to the suffix at compile time: "onClick"
// gives an entry called "onClick_Internal" and keeps "onClick" as its plain name. All these
// entries point at the same function, so a callback added this way needs no body of its own.
#define KW_GAME_LIST_DEFAULT(name) \
  NativeEntry { name "_Internal", &wyl3ListCallbackDefault, name, "" }

// Slots after `this` follow the order of the arguments: scrollToItem reads an integer from slot 1
// and a float from slot 2. activate, deactivate, update and the text forms of playAnimation are
// called with the class name spelled out, which bypasses virtual dispatch; a script override that
// calls its base could otherwise come back to itself. Overloads differ in what they read:
// playAnimation takes two texts, playAnimation1 one text and playAnimation2 an object, so an
// entry's suffix and its reads must change together. createLayout reads slot 2 as an integer and
// only then converts it to float.
constexpr NativeEntry kListEntries[] = {
    KW_NATIVE("getAbsolutePositionZ", {
      auto* l = listOf(call);
      return returnFloat(result, l != nullptr ? l->getAbsolutePositionZ() : 0.0f);
    }),
    KW_NATIVE("getDeviceAutoScaleRatioY", {
      auto* l = listOf(call);
      return returnFloat(result, l != nullptr ? l->getDeviceAutoScaleRatioY() : 0.0f);
    }),
    KW_NATIVE("getVisual", {
      auto* l = listOf(call);
      return returnObject(result, l != nullptr ? l->getVisual() : nullptr);
    }),
    KW_NATIVE("getVisual1", {
      auto* l = listOf(call);
      return returnObject(result, l != nullptr ? l->getVisual(textOf(call, 1), intOf(call, 2)) : nullptr);
    }),
    KW_NATIVE("translateVisualToScene", {
      if (auto* l = listOf(call)) l->translateVisualToScene(objectOf<TrellisScene>(call, 1));
      return returnNone();
    }),
    KW_NATIVE("activate", {
      if (auto* l = listOf(call)) l->Wyl3TrellisScriptedList::activate();
      return returnNone();
    }),
    KW_NATIVE("deactivate", {
      if (auto* l = listOf(call)) l->Wyl3TrellisScriptedList::deactivate();
      return returnNone();
    }),
    KW_NATIVE("update", {
      if (auto* l = listOf(call)) l->Wyl3TrellisScriptedList::update();
      return returnNone();
    }),
    KW_NATIVE("playAnimation", {
      if (auto* l = listOf(call)) l->Wyl3TrellisScriptedList::playAnimation(textOf(call, 1), textOf(call, 2));
      return returnNone();
    }),
    KW_NATIVE("playAnimation1", {
      if (auto* l = listOf(call)) l->Wyl3TrellisScriptedList::playAnimation(textOf(call, 1));
      return returnNone();
    }),
    KW_NATIVE("playAnimation2", {
      if (auto* l = listOf(call)) l->playItemAnimation(objectOf<TrellisAnimation>(call, 1));
      return returnNone();
    }),
    KW_NATIVE("setListContents", {
      if (auto* l = listOf(call)) l->setListContents(objectOf<Core::kwObject>(call, 1));
      return returnNone();
    }),
    KW_NATIVE("setDataBinding", {
      if (auto* l = listOf(call)) l->createDataBinding(textOf(call, 1), textOf(call, 2), textOf(call, 3), nullptr);
      return returnNone();
    }),
    KW_NATIVE("createDataBinding", {
      if (auto* l = listOf(call)) l->createDataBinding(textOf(call, 1), textOf(call, 2), textOf(call, 3), nullptr);
      return returnNone();
    }),
    KW_NATIVE("createDataBinding1", {
      if (auto* l = listOf(call)) {
        // Only this overload reads a fourth text. setDataBinding and createDataBinding both pass
        // null in its place and so do the same work; a change to the three-text form has to be
        // made in both.
        l->createDataBinding(textOf(call, 1), textOf(call, 2), textOf(call, 3), textOf(call, 4));
      }
      return returnNone();
    }),
    KW_NATIVE("createLayout", {
      if (auto* l = listOf(call)) l->createLayout(intOf(call, 1), static_cast<float>(intOf(call, 2)), intOf(call, 3));
      return returnNone();
    }),
    KW_GAME_LIST_DEFAULT("onInitialize"),
    KW_GAME_LIST_DEFAULT("onUninitialize"),
    KW_GAME_LIST_DEFAULT("onUpdate"),
    KW_GAME_LIST_DEFAULT("onClickDown"),
    KW_GAME_LIST_DEFAULT("onClickDownUpdate"),
    KW_GAME_LIST_DEFAULT("onClick"),
    KW_GAME_LIST_DEFAULT("onRelease"),
    KW_GAME_LIST_DEFAULT("onDrag"),
    KW_GAME_LIST_DEFAULT("onFocus"),
    KW_NATIVE("isClickInsideList", {
      auto* l = listOf(call);
      return returnBool(result, l != nullptr && l->isMouseInside());
    }),
    KW_NATIVE("isClickInside", {
      auto* l = listOf(call);
      return returnBool(result, l != nullptr && l->isClickInside(textOf(call, 1)));
    }),
    KW_NATIVE("isPointInside", {
      auto* l = listOf(call);
      return returnBool(result, l != nullptr && Wyl3TrellisScriptedList::isPointInside(objectOf<TrellisVisual>(call, 1),
                                                                                      floatOf(call, 2), floatOf(call, 3)));
    }),
    KW_NATIVE("isMouseInside", {
      auto* l = listOf(call);
      return returnBool(result, l != nullptr && l->isMouseInside());
    }),
    KW_NATIVE("getTemplateScene", {
      auto* l = listOf(call);
      return returnObject(result, l != nullptr ? l->getTemplateScene() : nullptr);
    }),
    KW_NATIVE("getSpacing", {
      auto* l = listOf(call);
      return returnFloat(result, l != nullptr ? l->getSpacing() : 0.0f);
    }),
    KW_NATIVE("setSpacing", {
      if (auto* l = listOf(call)) l->setSpacing(floatOf(call, 1));
      return returnNone();
    }),
    KW_NATIVE("getScrollBarPosition", {
      auto* l = listOf(call);
      return returnFloat(result, l != nullptr ? l->getScrollBarPosition() : 0.0f);
    }),
    KW_NATIVE("setScrollBarPosition", {
      if (auto* l = listOf(call)) l->setScrollBarPosition(floatOf(call, 1));
      return returnNone();
    }),
    KW_NATIVE("setLeftMostItem", {
      if (auto* l = listOf(call)) l->setLeftMostItem(intOf(call, 1));
      return returnNone();
    }),
    KW_NATIVE("setScrollSpeed", {
      if (auto* l = listOf(call)) l->setScrollSpeed(floatOf(call, 1));
      return returnNone();
    }),
    KW_NATIVE("scrollToItem", {
      if (auto* l = listOf(call)) l->scrollToItem(intOf(call, 1), floatOf(call, 2));
      return returnNone();
    }),
};

}  // namespace

// The array is local to this source file, and this gives it the external name other code links to.
// That name must match the extern declaration in the bindings header. The array is passed whole,
// so a new entry needs no further step here.
KW_BINDING_NATIVE_TABLE(kWyl3TrellisScriptedListNatives, "Wyl3TrellisScriptedList", kListEntries);
