/*
 * Keeps one run/edit state for live editing and exposes four functions, called by name, that
 * change or query it. Each function gets its target from self() and then works directly on that
 * object's fields. The shared instance is made on first demand, and making it also books its
 * release at shut-down.
 */
#include "devtools/liveedit/live_edit_state_manager.h"

#include "core/object/meta/meta_object.h"
#include "core/object/meta/meta_registry.h"
#include "core/object/registration/class_registration.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/text/report.h"
#include "core/runtime/text/string_ref.h"

namespace DevTools {

namespace {

LiveEditStateManager* gInstance = nullptr;

// The pointer is cleared before release(), so code that runs during the release cannot pick up the
// dying object.
void releaseInstance() {
  LiveEditStateManager* instance = gInstance;
  gInstance = nullptr;
  if (instance != nullptr) instance->release();
}

// Null or an object of another type falls back to the shared instance. That can be null too if it
// could not be made, so callers test the result.
LiveEditStateManager* self(Core::kwObject* object) {
  return object != nullptr && object->isOfType(LiveEditStateManager::getClassMetaSafe())
             ? static_cast<LiveEditStateManager*>(object)
             : LiveEditStateManager::getInstance();
}

void setEditState(Core::kwObject* object, int, const Core::kwStringRef*) {
  if (LiveEditStateManager* manager = self(object)) manager->_state = kLiveEditEdit;
}
void setRunState(Core::kwObject* object, int, const Core::kwStringRef*) {
  if (LiveEditStateManager* manager = self(object)) manager->_state = kLiveEditRun;
}
void resetEntities(Core::kwObject* object, int, const Core::kwStringRef*) {
  if (LiveEditStateManager* manager = self(object)) ++manager->_resetCount;
}
void getLiveEditState(Core::kwObject* object, int, const Core::kwStringRef*) {
  if (LiveEditStateManager* manager = self(object)) {
    Core::kwReportNotice("Live edit: the game is in %s state.", manager->_state == kLiveEditEdit ? "edit" : "run");
  }
}

uintptr_t word(void (*f)(Core::kwObject*, int, const Core::kwStringRef*)) { return reinterpret_cast<uintptr_t>(f); }

void addFunctions(Core::kwMetaObject* meta) {
  static const uintptr_t records[][4] = {
      {word(&setEditState)}, {word(&setRunState)}, {word(&resetEntities)}, {word(&getLiveEditState)}};
  // Paired with records by position: a new function needs its entry at the same index in both,
  // before the closing nullptr.
  static const char* const names[] = {"mirabelSetEditState", "mirabelSetRunState", "mirabelResetEntities",
                                      "mirabelGetLiveEditState", nullptr};
  meta->addMetaFunctions(records, names);
}

}  // namespace

LiveEditStateManager* LiveEditStateManager::getInstance() {
  if (gInstance == nullptr) {
    gInstance = instantiateFromPool(Core::kwGetMemoryPool(Core::kwPoolIdStatic));
    // A failed creation books nothing and leaves gInstance null, so the next call tries again.
    if (gInstance != nullptr) Core::kwAddShutdownCallback(&releaseInstance);
  }
  return gInstance;
}

KW_REGISTER_CLASS(LiveEditStateManager, KW_FIELDS_LiveEditStateManager, ::Core::kwClassStep{&addFunctions})

}  // namespace DevTools
