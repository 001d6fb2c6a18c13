/*
 * Supplies the reflected object and short helpers shared by the handle tests: make an object,
 * reach the manager, bind under a name. Objects come with one reference, which the caller
 * releases.
 */
#pragma once

#include "core/object/handles/object_handle_manager.h"
#include "core/object/meta/meta_object.h"
#include "core/object/registration/class_registration_macros.h"
#include "tests/support/object_system_environment.h"

// A reflected object that counts its destructions.
class HandleTestThing : public Core::kwObject {
  KW_CLASS(HandleTestThing, Core::kwObject, KW_NO_FIELDS)
  void userRelease() override { ++destroyed; }
  // Runs on across tests, so compare it with a value read beforehand.
  static inline int destroyed = 0;
};

inline HandleTestThing* makeThing() {
  return static_cast<HandleTestThing*>(
      HandleTestThing::getClassMetaSafe()->createInstance(ObjectSystemEnvironment::pool));
}

inline Core::kwObjectHandleManager* manager() { return Core::kwObjectHandleManager::getInstance(); }

// add() marks the object itself (its has-handle bit).
inline Core::kwHandle addNamed(Core::kwObject* obj, const char* text) {
  // Stays null when the name is refused.
  Core::kwHandle out;
  manager()->add(out, obj, Core::kwHandleName(text), false);
  return out;
}
