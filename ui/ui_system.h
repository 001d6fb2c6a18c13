#pragma once

#include <string>
#include <vector>

#include "core/object/containers/string_ref_list.h"
#include "core/object/registration/class_registration.h"
#include "framework/systems_level/game_system.h"

// The level's UI system.
//
// The domain operations reach the UI instance: each name opened in order,
// or, closing, each domain's menus closed, one update without time passing
// (their Deactivate and Close events run as far as they complete at once)
// and the domain closed. Every request is also recorded, in order.
//
// First form: notifications are only recorded; the framework side of the
// UI completes the notification view, the loading scope around closing,
// the framework's memory pools 44 and 45 and the bindings.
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
