#pragma once

#include "core/object/containers/string_ref_list.h"
#include "core/object/registration/class_registration.h"
#include "framework/systems_level/game_system.h"

// The level's UI system: no state and nothing per frame (the framework
// drives the UI's frame itself); its static operations open and close UI
// domains by name list and show a notification built in code.
//
// Opening hands each name in order to the UI instance, in the framework's
// persistent pool. Closing, inside a loading scope, closes each domain's
// menus, runs one update without time passing (their Deactivate and Close
// events run as far as they complete at once, so menus that need no time
// leave their collections) and closes the domain. Without a UI instance
// (or, closing, before it is initialised) nothing happens.
class UISystem : public GameSystem {
  KW_CLASS(UISystem, GameSystem, KW_NO_FIELDS)
 public:
  explicit UISystem(Core::kwMemoryPool* pool = nullptr) : GameSystem(pool) {}

  // A panel of 400 x 200 at (880, 520) with "X" in its four corners and the
  // message centred (bound from the notification's info), opened as a
  // notification shown for displayTime seconds.
  static void createNotification(const char* message, float displayTime);
  static void openDomains(const Core::kwStringRefList* names);
  static void closeDomains(const Core::kwStringRefList* names);
};
