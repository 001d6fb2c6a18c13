/*
 * Applies the debug settings to the component update balancer and switches the live-edit state.
 * DebugMenu applies the settings once at initialize and afterwards from update while they are
 * dirty. Four exposed functions, added to LiveEditStateManager's meta object by a registration
 * step, reach the manager through liveEditManager and set, count or report there.
 */
#include "devtools/debug/debug_tools.h"

#include "components/input/input_services.h"

#include <cstdint>

#include "core/object/meta/meta_object.h"
#include "core/runtime/text/report.h"
#include "framework/game/game.h"

KW_REGISTER_CLASS(DebugMenu, KW_FIELDS_DebugMenu)
KW_REGISTER_CLASS(DebugSettings, KW_FIELDS_DebugSettings)

void DebugSettings::apply() {
  ComponentUpdateBalancer::getInstance()->_enabled = _enableComponentUpdateBalancer;
  _dirty = false;
}

void DebugMenu::initialize() {
  _initialized = true;
  // Applied whatever _dirty says, so the balancer matches the settings from the start.
  DebugSettings::getInstance()->apply();
}

void DebugMenu::update() {
  ++_updateCount;
  DebugSettings* settings = DebugSettings::getInstance();
  if (settings->_dirty) settings->apply();
}
KW_REGISTER_CLASS(DebugMemoryReport, KW_FIELDS_DebugMemoryReport)
namespace {

LiveEditStateManager* liveEditManager(Core::kwObject* object) {
  // An object of another type is treated like none: the singleton stands in for it.
  return object != nullptr && object->isOfType(LiveEditStateManager::getClassMetaSafe())
             ? static_cast<LiveEditStateManager*>(object)
             : LiveEditStateManager::getInstance();
}

void setEditState(Core::kwObject* object, int, const Core::kwStringRef*) {
  if (LiveEditStateManager* manager = liveEditManager(object)) manager->setState(0);
}
void setRunState(Core::kwObject* object, int, const Core::kwStringRef*) {
  if (LiveEditStateManager* manager = liveEditManager(object)) manager->setState(1);
}
void resetEntities(Core::kwObject* object, int, const Core::kwStringRef*) {
  if (LiveEditStateManager* manager = liveEditManager(object)) ++manager->_resetCount;
}
void getLiveEditState(Core::kwObject* object, int, const Core::kwStringRef*) {
  if (LiveEditStateManager* manager = liveEditManager(object)) {
    Core::kwReportNotice("Live edit: the game is in %s state.", manager->getState() == 0 ? "edit" : "run");
  }
}

uintptr_t functionWord(void (*f)(Core::kwObject*, int, const Core::kwStringRef*)) {
  return reinterpret_cast<uintptr_t>(f);
}

void addLiveEditFunctions(Core::kwMetaObject* meta) {
  // Record i holds the function that names[i] exposes, so both arrays must keep the same order;
  // the other three words of a record are zero.
  static const uintptr_t records[][4] = {{functionWord(&setEditState)},
                                         {functionWord(&setRunState)},
                                         {functionWord(&resetEntities)},
                                         {functionWord(&getLiveEditState)}};
  static const char* const names[] = {"mirabelSetEditState", "mirabelSetRunState", "mirabelResetEntities",
                                      "mirabelGetLiveEditState", nullptr};
  meta->addMetaFunctions(records, names);
}

}  // namespace

KW_REGISTER_CLASS(LiveEditStateManager, KW_FIELDS_LiveEditStateManager, ::Core::kwClassStep{&addLiveEditFunctions})

void LiveEditStateManager::setState(int state) {
  // Worked out before _state is overwritten: going from 0 to 1 calls onRun, setting 1 again does
  // not. onRun finds _state already at 1.
  const bool entersRun = state == 1 && _state != 1;
  _state = state;
  if (entersRun) Game::getInstance()->onRun();
}
