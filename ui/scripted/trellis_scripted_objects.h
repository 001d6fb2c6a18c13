#pragma once

#include "core/object/fields/ref_kinds.h"
#include "core/object/registration/class_registration_macros.h"
#include "ui/action/trellis_action.h"
#include "ui/action/trellis_event.h"
#include "ui/visual/trellis_visual.h"

// The UI classes whose behaviour the scripts write: a visual whose update,
// event handling, scene building and box placement, two actions whose act
// and validate, and a functional event whose validate is a script.
//
// Each is abstract: its objects are instances of script classes derived
// from it, whose meta each object holds in `_meta` and answers from
// getMeta. Each operation runs the script's override when there is one
// (the hook dispatch) and its native default otherwise, so a class that
// overrides nothing behaves as its parent, except that the scripted
// actions and event validate (true) where their parents do not.

#define KW_TRELLIS_SCRIPT_META_FIELD(F)                                                                 \
  F(_meta, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwMetaObject>(), Core::kwNotCounted(),    \
    Core::kwNotPersistent(), Core::kwShallowCopy{Core::kwCopySkip}, Core::kwDeepCopy{Core::kwCopySkip})

#define KW_TRELLIS_SCRIPT_META_MEMBERS                                                        \
  ::Core::kwMetaObject* getMeta() const override { return _meta != nullptr ? _meta : _classMeta; } \
  ::Core::kwMetaObject* _meta = nullptr;  // not counted: the script class

class TrellisScriptedVisual : public TrellisVisual {
  KW_CLASS_MEMBERS(TrellisScriptedVisual, TrellisVisual, TrellisVisual, KW_TRELLIS_SCRIPT_META_FIELD)
  KW_TRELLIS_SCRIPT_META_MEMBERS
  TrellisScriptedVisual() = default;

  void update() override;
  void handleEvents() override;
  void clearScene() override;
  void buildSceneInternal(Core::kwObject* parent) override;
  void buildScene(Core::kwObject* parent) override;
  void updateBox(TrellisBox* parentBox) override;

  // The native defaults.
  void baseHandleEvents() { TrellisVisual::handleEvents(); }
  void baseBuildScene(Core::kwObject* parent) { TrellisVisual::buildScene(parent); }
  // The children only: each built and its dirty bit cleared; this visual's
  // own stays.
  void buildChildrenOnly(Core::kwObject* parent) { buildChildren(parent); }
};

class TrellisScriptedFunctionalAction : public TrellisFunctionalAction {
  KW_CLASS_MEMBERS(TrellisScriptedFunctionalAction, TrellisFunctionalAction, TrellisFunctionalAction,
                   KW_TRELLIS_SCRIPT_META_FIELD)
  KW_TRELLIS_SCRIPT_META_MEMBERS
  TrellisScriptedFunctionalAction() = default;
  void act() override;
  bool validate() override;
};

class TrellisScriptedVisualAction : public TrellisVisualAction {
  KW_CLASS_MEMBERS(TrellisScriptedVisualAction, TrellisVisualAction, TrellisVisualAction,
                   KW_TRELLIS_SCRIPT_META_FIELD)
  KW_TRELLIS_SCRIPT_META_MEMBERS
  TrellisScriptedVisualAction() = default;
  void act() override;
  bool validate() override;
};

class TrellisScriptedFunctionalEvent : public TrellisFunctionalEvent {
  KW_CLASS_MEMBERS(TrellisScriptedFunctionalEvent, TrellisFunctionalEvent, TrellisFunctionalEvent,
                   KW_TRELLIS_SCRIPT_META_FIELD)
  KW_TRELLIS_SCRIPT_META_MEMBERS
  TrellisScriptedFunctionalEvent() = default;
  // The script's validate with the polling functional; true without one.
  bool validate(TrellisFunctional* owner) override;
};
