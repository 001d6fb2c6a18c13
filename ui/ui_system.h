#pragma once

#include <string>
#include <vector>

#include "core/object/containers/string_ref_list.h"
#include "core/object/registration/class_registration.h"
#include "framework/systems_level/game_system.h"

// The level's UI system.
//
// First form: notifications and domain openings are recorded, in order, and
// nothing is shown or loaded; the UI framework completes them with its
// notification view and its domains.
class UISystem : public GameSystem {
  KW_CLASS(UISystem, GameSystem, KW_NO_FIELDS)
 public:
  explicit UISystem(Core::kwMemoryPool* pool = nullptr) : GameSystem(pool) {}

  // Shows a notification with the text and its data object.
  void createNotification(const char* text, Core::kwObject* data);
  // Opens (closes) each named UI domain; null: nothing.
  static void openDomains(const Core::kwStringRefList* names);
  static void closeDomains(const Core::kwStringRefList* names);

  // What was asked so far: "notify:<text>", "open:<name>", "close:<name>".
  static std::vector<std::string>& calls();
};
