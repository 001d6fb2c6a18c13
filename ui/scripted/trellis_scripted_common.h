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
// The common base gives scripts the placement of the widget's visual, the
// animations of the scene that holds it, its menu and the depth order; it
// has no input behaviour of its own. Its natives (the script methods of the
// script class bind to them by name) are registered on its meta object.
// Scripts are outside input: every native checks its object and
// arguments, and does nothing (a getter answers 0, false or null) when they
// are unfit.

class TrellisMenu;
class TrellisScene;
class TrellisVisual;

namespace DotNet {
class kwDotNetMetaObject;
kwDotNetMetaObject* asScriptMeta(Core::kwBaseMeta* meta);
}  // namespace DotNet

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
  // Plays the animation named by namespace and name (or by its name among
  // the UI's animations) on the nearest scene at or above the visual.
  virtual void playAnimation(const char* nameSpace, const char* name);
  virtual void playAnimation(const char* name);
  // Holds the animation at percent of its length (start and end there,
  // speed 0).
  virtual void holdAnimationByPercentage(const char* nameSpace, const char* name, float percent);
  virtual void holdAnimationByPercentage(const char* name, float percent);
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
  // This widget's depth is below the other's (strict); false when the
  // other is null.
  bool zCompare(const TrellisScriptedCommon* other) const {
    return other != nullptr && getAbsolutePositionZ() < other->getAbsolutePositionZ();
  }
  // The first visual that is a scene, from the widget's visual up through
  // the parent handles (the visual itself included); null without one.
  TrellisScene* getParentScene() const;
  // The object registered under "<namespace>.<name>", or null.
  static Core::kwObject* findAnimation(const char* nameSpace, const char* name);
  bool isAnimationPlaying() const;
  // The name part of the menu's handle (the interned text of the handle
  // record); null without a menu.
  const char* getParentMenuName() const;
  // What the menu's external object handle resolves to; null without a
  // menu.
  Core::kwObject* getExternalObject() const;

  // This widget's class as a script class meta (null when it is none), for
  // the hooks: worked out again only when `_meta` is another meta than the
  // one it was worked out from.
  DotNet::kwDotNetMetaObject* getScriptClass() const {
    if (_meta != _scriptClassOf) [[unlikely]] return workOutScriptClass();
    return _scriptClass;
  }

  bool _activated = false;
  bool _clicksCanPierce = false;
  TrellisMenu* _parentMenu = nullptr;  // not counted; kept after the menu closes

 private:
  // getScriptClass past its check (out of line, so the hooks' quick path
  // calls nothing).
  [[gnu::noinline]] DotNet::kwDotNetMetaObject* workOutScriptClass() const;
  // Not fields: what getScriptClass worked out, and from which meta.
  mutable DotNet::kwDotNetMetaObject* _scriptClass = nullptr;
  mutable const Core::kwMetaObject* _scriptClassOf = nullptr;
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
