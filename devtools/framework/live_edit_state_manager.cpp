/*
 * Switches the game between edit and run state, with three routes leading to the same two methods:
 * the menu and key polling in update, the functions offered to the debug link, and the script
 * natives at the end. setRunState and setEditState test the current state first, so the routes
 * need no check of their own. Registering the class also attaches the link functions to its meta
 * object and lists that object with the debug link's message handler.
 */
#include "devtools/framework/live_edit_state_manager.h"

#include <cstdint>

#include "components/input/input_services.h"
#include "core/object/containers/typed_object_lists.h"
#include "core/object/meta/meta_object.h"
#include "core/runtime/text/string_ref.h"
#include "devtools/gui/gui_context.h"
#include "devtools/gui/gui_menus.h"
#include "framework/game/game.h"
#include "framework/systems/data_loading.h"
#include "framework/timers/script_args.h"
#include "script/bindings/binding_support.h"
#include "script/debugger/live_edit/message_handler.h"

namespace {

// The debug link's functions: (object or null, argument count, argument
// texts). Each acts on the manager it names, else on the singleton.
LiveEditStateManager* managerOf(Core::kwObject* object) {
  // The type test comes before the cast, so an object of another class falls back to the singleton
  // just as null does. The singleton may be null too, which is why the callers test the result.
  return object != nullptr && object->isOfType(LiveEditStateManager::getClassMetaSafe())
             ? static_cast<LiveEditStateManager*>(object)
             : LiveEditStateManager::getInstance();
}

void linkSetEditState(Core::kwObject* object, int, const Core::kwStringRef*) {
  if (LiveEditStateManager* manager = managerOf(object)) manager->setEditState(true);
}
void linkSetRunState(Core::kwObject* object, int, const Core::kwStringRef*) {
  if (LiveEditStateManager* manager = managerOf(object)) manager->setRunState(true);
}
void linkDoNothing(Core::kwObject*, int, const Core::kwStringRef*) {}

uintptr_t functionWord(void (*f)(Core::kwObject*, int, const Core::kwStringRef*)) { return reinterpret_cast<uintptr_t>(f); }

void addLinkFunctions(Core::kwMetaObject* meta) {
  // Row i belongs to names[i], so both lists must keep the same order and length, apart from the
  // null that ends the names. Each row gives only its first word; the language sets the other
  // three to zero.
  static const uintptr_t records[][4] = {{functionWord(&linkSetEditState)},
                                         {functionWord(&linkSetRunState)},
                                         {functionWord(&linkDoNothing)},
                                         {functionWord(&linkDoNothing)}};
  static const char* const names[] = {"mirabelSetEditState", "mirabelSetRunState", "mirabelResetEntities",
                                      "mirabelGetLiveEditState", nullptr};
  meta->addMetaFunctions(records, names);
}

// The developer tool finds the functions among the debug link's providers
// of class-wide functions (called without an object: the singleton).
void offerToTheDebugLink() {
  // The result is dropped: the call is made for its effect, before the handler's provider list is
  // read.
  DotNet::kwDotNetMessageHandler::getClassMetaSafe();
  Core::kwMetaObjectList* providers = DotNet::kwDotNetMessageHandler::getStaticMetaFunctionProviders();
  Core::kwMetaObject* meta = LiveEditStateManager::_classMeta;
  // The find keeps the meta object from being listed twice should this step run again.
  if (providers != nullptr && meta != nullptr && providers->find(meta) < 0) providers->append(meta);
}

// A switch tells every loaded level, holding the render context.
struct RenderContextScope {
  // The destructor releases on each way out of the enclosing block. Copying is deleted because a
  // copy would release a second time for one acquire.
  RenderContextScope() { acquireRenderContext(); }
  ~RenderContextScope() { releaseRenderContext(); }
  RenderContextScope(const RenderContextScope&) = delete;
  RenderContextScope& operator=(const RenderContextScope&) = delete;
};

bool menuOptionClicked(Gui::kwGuiContext* gui, const char* path) {
  // Without a GUI or a widget this counts as not clicked, so the keys in update still work alone.
  Gui::kwGuiMenuOptionWidget* option = gui != nullptr ? gui->menu(path) : nullptr;
  return option != nullptr && option->get_Clicked(true);
}

}  // namespace

KW_REGISTER_CLASS(LiveEditStateManager, KW_FIELDS_LiveEditStateManager, ::Core::kwClassStep{&addLinkFunctions},
                  ::Core::kwPostRegistration{&offerToTheDebugLink})

void LiveEditStateManager::setRunState(bool) {
  // The state is set before the game is told, so a call back into setRunState from within onRun
  // returns here instead of notifying again. Without a game the state still changes.
  if (_currentState != LES_Edit) return;
  _currentState = LES_Run;
  RenderContextScope scope;
  if (Game* game = Game::findInstance()) game->onRun();
}

void LiveEditStateManager::setEditState(bool) {
  // Called twice from run state, the first call sets LES_Edit and calls onEdit; the second finds
  // LES_Edit here and returns.
  if (_currentState != LES_Run) return;
  _currentState = LES_Edit;
  RenderContextScope scope;
  if (Game* game = Game::findInstance()) game->onEdit();
}

void LiveEditStateManager::resetEntities() {
  if (Game* game = Game::findInstance()) game->reset();
}

void LiveEditStateManager::update() {
  Gui::kwGuiContext* gui = Gui::kwGuiContext::findInstance();
  const bool f5 = Input::getInputDown(kInputF5, -1);
  if (_currentState == LES_Run) {
    // The menu test stands left of the || so that the entry is asked for even in a frame where F5
    // is down; the other order would skip it. The return below keeps one F5 press from also
    // reaching the edit branch, which would switch straight back to run.
    if (menuOptionClicked(gui, "Pyrewell/State(Run)/Change To Edit") || f5) setEditState(true);
    return;
  }
  const bool shift = Input::getInput(kInputLeftShift, -1);
  // With F5 and LeftShift both down, this key test is false and the one for the reset is true, so
  // a key press leads to one action, not both.
  if (menuOptionClicked(gui, "Pyrewell/State(Edit)/Change to Run") || (f5 && !shift)) setRunState(true);
  // Asked for even when the game has just switched: the group goes with
  // the next frame.
  if (menuOptionClicked(gui, "Pyrewell/State(Edit)/Reset Entities") || (f5 && shift)) resetEntities();
}

// ---- LiveEditStateManagerBindings ----

namespace {

using namespace DotNet;
using FrameworkNatives::kVoid;

// Argument 0 is the object the script calls on, so a method's own first parameter is argument 1.
// The natives test for null and then do nothing.
LiveEditStateManager* manager(DotNetMethodCall* call) { return FrameworkNatives::objectOf<LiveEditStateManager>(call, 0); }

int getLiveEditInstance(DotNetMethodCall*, DotNetThread*, DotNetData* result) {
  return FrameworkNatives::returnObject(result, LiveEditStateManager::getInstance());
}
int userInstantiate(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (LiveEditStateManager* m = manager(call)) m->userInstantiate(argument(call, 1).getBool());
  return kVoid;
}
int setEditState(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (LiveEditStateManager* m = manager(call)) m->setEditState(true);
  return kVoid;
}
int setEditState1(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (LiveEditStateManager* m = manager(call)) m->setEditState(argument(call, 1).getBool());
  return kVoid;
}
int setRunState(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (LiveEditStateManager* m = manager(call)) m->setRunState(true);
  return kVoid;
}
int setRunState1(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  // The flag is passed on but not read: setRunState(false) in edit state still enters run state.
  if (LiveEditStateManager* m = manager(call)) m->setRunState(argument(call, 1).getBool());
  return kVoid;
}
int resetEntities(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (LiveEditStateManager* m = manager(call)) m->resetEntities();
  return kVoid;
}
int updateLiveEdit(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (LiveEditStateManager* m = manager(call)) m->update();
  return kVoid;
}
int getCurrentState(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  const LiveEditStateManager* m = manager(call);
  // A null object reads as LES_Edit, the state a new manager starts in.
  return returnInt(result, m != nullptr ? m->_currentState : LES_Edit);
}

// Each row ties a native name to its function, then gives the method's name and parameter types.
// The last column tells overloads apart: setEditState appears once with "" and once with "bool".
constexpr NativeEntry kLiveEditEntries[] = {
    {"get_Instance_Internal", &getLiveEditInstance, "get_Instance", ""},
    {"userInstantiateWrapped_Internal", &userInstantiate, "userInstantiate", "bool"},
    {"setEditStateWrapped_Internal", &setEditState, "setEditState", ""},
    {"setEditStateWrapped1_Internal", &setEditState1, "setEditState", "bool"},
    {"setRunStateWrapped_Internal", &setRunState, "setRunState", ""},
    {"setRunStateWrapped1_Internal", &setRunState1, "setRunState", "bool"},
    {"resetEntitiesWrapped_Internal", &resetEntities, "resetEntities", ""},
    {"updateWrapped_Internal", &updateLiveEdit, "update", ""},
    {"get_CurrentState_Internal", &getCurrentState, "get_CurrentState", ""},
};

}  // namespace

KW_NATIVE_TABLE(kLiveEditStateManagerBindingsNatives, "LiveEditStateManagerBindings", kLiveEditEntries);
KW_REGISTER_CLASS(LiveEditStateManagerBindings, KW_NO_FIELDS, KW_BINDING_META,
                  KW_BINDING_NATIVES(kLiveEditStateManagerBindingsNatives),
                  KW_BINDING_BINDS(LiveEditStateManager, LiveEditStateManagerBindings))
