#pragma once

#include "core/object/fields/value_kinds.h"
#include "core/object/meta/object.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/object/registration/field_settings.h"

// The run/edit state manager of live editing: the tool switches the game
// between running and editing, resets the entities and asks for the state,
// through the exposed functions "mirabelSetEditState", "mirabelSetRunState",
// "mirabelResetEntities" and "mirabelGetLiveEditState" (called by name
// through the live-edit call-function message; each takes the object and
// its argument texts).
//
// First form: the developer tools complete this: pausing the game's update
// in edit state, resetting the entities to their loaded state and answering
// the state query to the tool. Until then it records the state and counts
// the resets, and answers the query with a notice.

namespace DevTools {

enum kwLiveEditState : int { kLiveEditRun = 0, kLiveEditEdit = 1 };

#define KW_FIELDS_LiveEditStateManager(F)   \
  F(_state, ::Core::kwIntMetaField)         \
  F(_resetCount, ::Core::kwIntMetaField)

class LiveEditStateManager : public Core::kwObject {
  KW_CLASS(LiveEditStateManager, Core::kwObject, KW_FIELDS_LiveEditStateManager)
  LiveEditStateManager() = default;

  // The one instance, made on first use; released at Core shut-down.
  static LiveEditStateManager* getInstance();

  int32_t _state = kLiveEditRun;  // kwLiveEditState
  int32_t _resetCount = 0;        // resets asked for so far
};

}  // namespace DevTools
