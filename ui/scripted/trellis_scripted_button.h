#pragma once

#include "core/object/fields/value_kinds.h"
#include "ui/instance/trellis_enums.h"
#include "ui/scripted/trellis_scripted_common.h"

class TrellisVisual;

// The touch button of the scripts: it watches the pointer over its visual,
// keeps a press state, shows its pressed visual while a direct press lasts
// and reports press, release and click to the script's overrides of its
// hooks (the native hooks do nothing).
//
// A click needs a press that began on the button in a frame where it was
// clickable and a release with the pointer still over it while it is still
// clickable; sliding off ends the press without a click; a press that slid
// on (indirect) never clicks. Each click hook run counts as a click of the
// UI instance.

#define KW_FIELDS_TrellisScriptedButton(F)                                                                  \
  F(_visual, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisVisual>())                                 \
  F(_enabled, Core::kwBoolMetaField, Core::kwDefault(true))                                                 \
  F(_pressedVisual, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisVisual>())                          \
  F(_pressState, Core::kwEnumMetaField, Core::kwEnumOf{&Trellis::getTrellisScriptedButtonPressStateMetaEnum}, \
    Core::kwNotPersistent())

class TrellisScriptedButton : public TrellisScriptedCommon {
  KW_CLASS_MEMBERS(TrellisScriptedButton, TrellisScriptedCommon, TrellisScriptedCommon, KW_FIELDS_TrellisScriptedButton)


  void activate() override;
  void deactivate() override;
  // The press handling of one frame.
  void update() override;
  void translateVisualToScene(TrellisScene* scene) override;
  TrellisVisual* getVisual() const override { return _visual; }
  // The pointer is over the visual or a visual below it (hidden and nearly
  // transparent ones not counting), whether it is down or not.
  bool isMouseInside() override;

  // ---- Hooks: the script's override runs, else nothing ----
  virtual void onClick();
  virtual void onInitialize();
  virtual void onDeinitialize();
  virtual void onUpdate();
  virtual void onPress(bool direct);
  virtual void onRelease(bool released);

  // The first visual of the subtree (the visual itself first, then its
  // children depth first) whose name equals name ignoring case.
  static TrellisVisual* findVisualByName(TrellisVisual* visual, const char* name);
  // The setters on a subtree (recursive: children too, depth first).
  static void setTextOn(TrellisVisual* visual, const char* text, bool recursive);
  static void setTextColorOn(TrellisVisual* visual, float r, float g, float b, bool recursive);
  static void setColorOn(TrellisVisual* visual, float r, float g, float b, bool recursive);
  static void setMaterialOn(TrellisVisual* visual, Core::kwObject* material, bool recursive);
  static void setHiddenOn(TrellisVisual* visual, bool hidden, bool recursive);
  void setPressedVisual(TrellisVisual* visual);

  TrellisVisual* _visual = nullptr;  // counted
  bool _enabled = true;
  TrellisVisual* _pressedVisual = nullptr;  // counted
  int _pressState = Trellis::kPressNone;
};
