#pragma once

#include "core/object/containers/singleton.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "framework/game/live_edit_state.h"
#include "framework/registration/framework_enums.h"
#include "script/system/system_object.h"

// Whether the game is being edited (components get their edit-time update)
// or runs (their normal update), and the switch between the two.
//
// The frame loop calls update at the start of every frame: in run state
// "Pyrewell/State(Run)/Change To Edit" or F5 returns to edit state; in edit
// state "Pyrewell/State(Edit)/Change to Run" or F5 without LeftShift held
// enters run state, and "Pyrewell/State(Edit)/Reset Entities" or F5 with
// LeftShift held resets the entities. Only the current state's entries are
// asked for, so the menus show one state's group. Scripts reach the manager
// through LiveEditStateManagerBindings; the developer tool over the debug
// link through the functions "mirabelSetEditState", "mirabelSetRunState",
// "mirabelResetEntities" and "mirabelGetLiveEditState" (the last two do
// nothing). A request for the state already current changes nothing and
// calls nothing; each switch tells every loaded level once, holding the
// render context. Main thread only.

#define KW_FIELDS_LiveEditStateManager(F)                                                   \
  F(_currentState, Core::kwEnumMetaField, Core::kwEnumOf{&getELiveEditStateMetaEnum},       \
    Core::kwNotPersistent())

class LiveEditStateManager : public Core::kwTSingleton<LiveEditStateManager> {
  KW_CLASS_VIA(LiveEditStateManager, Core::kwSingleton, Core::kwTSingleton<LiveEditStateManager>,
               KW_FIELDS_LiveEditStateManager)
 public:
  // The keyboard inputs the manager reads (ids of the Inputs enum).
  static constexpr int kInputF5 = 103;
  static constexpr int kInputLeftShift = 117;

  explicit LiveEditStateManager(Core::kwMemoryPool* pool = nullptr) : kwTSingleton(pool) {}
  // Publishes the manager as the singleton; the published manager again
  // (a script's call) changes nothing: it would be listed twice among the
  // live singletons and released twice at shut-down.
  void userInstantiate(bool fromFile) override {
    if (findInstance() == this) return;
    kwTSingleton::userInstantiate(fromFile);
  }

  // Edit to run (the argument changes nothing); nothing in run state.
  virtual void setRunState(bool request);
  // Run to edit (the argument changes nothing); nothing in edit state.
  virtual void setEditState(bool request);
  // Every loaded level's entities back to their loaded data, in either
  // state.
  virtual void resetEntities();
  // This frame's menu entries and keys.
  virtual void update();

  int getState() const { return _currentState; }
  // LES_Run: setRunState, anything else: setEditState.
  void setState(int state) {
    if (state == LES_Run) {
      setRunState(true);
    } else {
      setEditState(true);
    }
  }

  int32_t _currentState = LES_Edit;  // ELiveEditState
};

// The scripts' reach of the manager.
class LiveEditStateManagerBindings : public DotNet::Object {
  KW_CLASS_MEMBERS(LiveEditStateManagerBindings, DotNet::Object, DotNet::Object, KW_NO_FIELDS)
};
