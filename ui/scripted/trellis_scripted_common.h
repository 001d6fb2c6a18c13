#pragma once

#include "core/object/containers/object_list.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration_macros.h"
#include "script/system/system_object.h"

// The native base of the widgets whose behaviour is written in the scripts:
// the script library's class of the same name extends it. A widget belongs
// to a menu; while the menu is open the widget is registered with the UI
// instance, which asks it every frame whether the pointer is over it,
// orders the widgets under the pointer by depth and then updates each.
//
// First form: the fields, activation, the depth key (the translation z of
// the visual's placed transform), piercing and the depth order; the widget
// has no visual and the pointer is never inside it here. The issue of
// scripted widgets (115) adds the button with its visual and hit test, the
// animations, the natives and the script dispatch.

class TrellisMenu;
class TrellisScene;
class TrellisVisual;

#define KW_FIELDS_TrellisScriptedCommon(F)                                                                   \
  F(_activated, Core::kwBoolMetaField, Core::kwNotPersistent())                                              \
  F(_clicksCanPierce, Core::kwBoolMetaField)                                                                 \
  F(_parentMenu, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisMenu>(), Core::kwNotCounted(),          \
    Core::kwNotPersistent())

class TrellisScriptedCommon : public DotNet::Object {
  KW_CLASS_MEMBERS(TrellisScriptedCommon, DotNet::Object, DotNet::Object, KW_FIELDS_TrellisScriptedCommon)

  // Leaves the UI instance's widget lists (they hold plain pointers).
  void userRelease() override;

  // ---- Virtual operations, in slot order ----
  virtual void activate() { _activated = true; }
  virtual void deactivate() { _activated = false; }
  virtual void update() {}
  virtual void playAnimation(const char* /*nameSpace*/, const char* /*name*/) {}
  virtual void playAnimation(const char* /*name*/) {}
  virtual void holdAnimationByPercentage(const char* /*nameSpace*/, const char* /*name*/, float /*percent*/) {}
  virtual void holdAnimationByPercentage(const char* /*name*/, float /*percent*/) {}
  // The depth key: the translation z of the placed transform of the
  // widget's visual, 0 without a visual.
  virtual float getAbsolutePositionZ() const;
  virtual void translateVisualToScene(TrellisScene* /*scene*/) {}
  virtual TrellisVisual* getVisual() const { return nullptr; }
  virtual bool isMouseInside() { return false; }

  // A touch on this widget goes on to the widgets behind it: when
  // _clicksCanPierce is set, or when its visual hangs in no tree (its parent
  // handle is empty or does not resolve).
  bool getClicksCanPierce() const;
  // This widget's depth is below the other's (strict).
  bool zCompare(const TrellisScriptedCommon* other) const { return getAbsolutePositionZ() < other->getAbsolutePositionZ(); }

  bool _activated = false;
  bool _clicksCanPierce = false;
  TrellisMenu* _parentMenu = nullptr;  // not counted; kept after the menu closes
};

class TrellisScriptedCommonList : public Core::kwTObjectList<TrellisScriptedCommon> {
  KW_CLASS_VIA(TrellisScriptedCommonList, Core::kwObjectList, Core::kwTObjectList<TrellisScriptedCommon>, KW_NO_FIELDS)
  explicit TrellisScriptedCommonList(Core::kwMemoryPool* pool = nullptr)
      : Core::kwTObjectList<TrellisScriptedCommon>(pool) {}
};

class TrellisNonRefCountedScriptedCommonList : public Core::kwTNonRefCountedObjectList<TrellisScriptedCommon> {
  KW_CLASS_VIA(TrellisNonRefCountedScriptedCommonList, Core::kwNonRefCountedObjectList,
               Core::kwTNonRefCountedObjectList<TrellisScriptedCommon>, KW_NO_FIELDS)
  explicit TrellisNonRefCountedScriptedCommonList(Core::kwMemoryPool* pool = nullptr)
      : Core::kwTNonRefCountedObjectList<TrellisScriptedCommon>(pool) {}
};
