#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/component/component.h"
#include "components/input/input_services.h"
#include "core/object/meta/meta_function.h"
#include "core/object/meta/meta_object.h"
#include "core/object/containers/singleton.h"
#include "framework/entity/entity.h"
#include "framework/entity_list/entity_list.h"
#include "framework/level/sub_level.h"
#include "script/debugger/live_edit/message_handler.h"
#include "tests/devtools/framework/tools_fixture.h"
#include "tests/framework/bindings/native_call.h"

// The run/edit state: switched from the menus, F5 (with LeftShift for a
// reset), the scripts and the debug link; each switch tells the game once.

namespace {

std::vector<std::string>& switchLog() {
  static std::vector<std::string> log;
  return log;
}

}  // namespace

// A component that logs the game's run and edit notifications.
class SwitchComponent : public Component {
  KW_CLASS(SwitchComponent, Component, KW_NO_FIELDS)
 public:
  explicit SwitchComponent(Core::kwMemoryPool* pool = nullptr) : Component(pool) {}
  void onRun() override { switchLog().push_back("run"); }
  void onEdit() override { switchLog().push_back("edit"); }
};
KW_REGISTER_CLASS(SwitchComponent, KW_NO_FIELDS)

namespace Tools {
namespace {

class LiveEdit : public ToolsTest {
 protected:
  void SetUp() override {
    ToolsTest::SetUp();
    level = game->createLevel("edited");
    ASSERT_NE(level, nullptr);
    sub = level->getSubLevel("edited");
    ASSERT_NE(sub, nullptr);
    Entity* entity = Entity::instantiateFromPool(nullptr);
    SwitchComponent* component = SwitchComponent::instantiateFromPool(nullptr);
    entity->addComponent(component);
    Core::kwObjectRelease(component);
    EXPECT_EQ(sub->addEntity(entity), 0);
    Core::kwObjectRelease(entity);
    game->update(0.0f, LES_Edit);  // the component joins its entity
    manager = LiveEditStateManager::getInstance();
    ASSERT_NE(manager, nullptr);
    switchLog().clear();
  }

  // One frame as the frame loop runs it: the manager first, the GUI's
  // update last; keys pressed for this frame only.
  void frameWith(std::vector<int> keys = {}) {
    for (int key : keys) Input::press(key);
    manager->update();
    Input::releaseAll();
    frame();
  }
  int entities() const {
    EntityList* all = level->getAllEntities();
    const int count = all != nullptr ? all->getCount() : -1;
    Core::kwObjectRelease(all);
    return count;
  }
  // A second entity, not loaded with the level: a reset takes it away.
  void addLoose() {
    Entity* loose = Entity::instantiateFromPool(nullptr);
    EXPECT_EQ(sub->addEntity(loose), 0);
    Core::kwObjectRelease(loose);
  }
  std::vector<std::string> takeLog() {
    std::vector<std::string> taken;
    taken.swap(switchLog());
    return taken;
  }
  NativeAnswer native(const char* name, std::vector<DotNet::DotNetData> arguments = {}) {
    arguments.insert(arguments.begin(), objectSlot(manager));
    return callNative(LiveEditStateManagerBindings::getClassMetaSafe(), name, std::move(arguments));
  }

  Level* level = nullptr;
  SubLevel* sub = nullptr;
  LiveEditStateManager* manager = nullptr;
};

// F5 switches to run state and, pressed again the next frame, back; each
// switch reaches the level once.
TEST_F(LiveEdit, FiveSwitchesToRunAndBackInTheNextFrame) {
  EXPECT_EQ(manager->_currentState, LES_Edit);
  frameWith({LiveEditStateManager::kInputF5});
  EXPECT_EQ(manager->_currentState, LES_Run);
  EXPECT_EQ(takeLog(), std::vector<std::string>{"run"});
  frameWith({LiveEditStateManager::kInputF5});
  EXPECT_EQ(manager->_currentState, LES_Edit);
  EXPECT_EQ(takeLog(), std::vector<std::string>{"edit"});
  frameWith();
  EXPECT_TRUE(takeLog().empty());
}

// LeftShift held with F5: in edit state the entities are reset and the
// state stays; in run state the same keys only switch back to edit.
TEST_F(LiveEdit, LeftShiftWithFiveResetsInEditStateAndOnlySwitchesInRunState) {
  addLoose();
  EXPECT_EQ(entities(), 2);
  frameWith({LiveEditStateManager::kInputLeftShift, LiveEditStateManager::kInputF5});
  EXPECT_EQ(manager->_currentState, LES_Edit);
  EXPECT_EQ(entities(), 0) << "entities not loaded with the level (all of them here) go";
  EXPECT_TRUE(takeLog().empty());
  manager->setRunState(true);
  EXPECT_EQ(manager->_currentState, LES_Run);
  addLoose();
  frameWith({LiveEditStateManager::kInputLeftShift, LiveEditStateManager::kInputF5});
  EXPECT_EQ(manager->_currentState, LES_Edit);
  EXPECT_EQ(entities(), 1) << "no reset in run state";
}

// Each state asks only for its own group of entries; the menu options
// switch the state as the keys do.
TEST_F(LiveEdit, EachStateShowsItsOwnMenuGroupAndItsOptionsSwitch) {
  frameWith();
  EXPECT_NE(widget("Pyrewell/State(Edit)/Change to Run"), nullptr);
  EXPECT_NE(widget("Pyrewell/State(Edit)/Reset Entities"), nullptr);
  EXPECT_EQ(widget("Pyrewell/State(Run)"), nullptr);
  manager->update();
  choose("Pyrewell/State(Edit)/Change to Run");
  frame();
  frameWith();
  EXPECT_EQ(manager->_currentState, LES_Run);
  EXPECT_EQ(takeLog(), std::vector<std::string>{"run"});
  frameWith();  // the edit group, not asked for in the frame before, is gone
  EXPECT_EQ(widget("Pyrewell/State(Edit)"), nullptr);
  EXPECT_NE(widget("Pyrewell/State(Run)/Change To Edit"), nullptr);
  manager->update();
  choose("Pyrewell/State(Run)/Change To Edit");
  frame();
  frameWith();
  EXPECT_EQ(manager->_currentState, LES_Edit);
  EXPECT_EQ(takeLog(), std::vector<std::string>{"edit"});
  // Reset Entities from the menu.
  addLoose();
  frameWith();
  manager->update();
  choose("Pyrewell/State(Edit)/Reset Entities");
  frame();
  frameWith();
  EXPECT_EQ(entities(), 0);
  EXPECT_EQ(manager->_currentState, LES_Edit);
}

// The scripts' natives: the argument of setRunState does not matter, a
// request for the current state calls nothing, the state reads back as a
// 32-bit integer.
TEST_F(LiveEdit, TheScriptsSwitchTheStateThroughTheBindings) {
  EXPECT_EQ(nativeNames(LiveEditStateManagerBindings::getClassMetaSafe()),
            (std::vector<std::string>{"get_Instance_Internal", "userInstantiateWrapped_Internal",
                                      "setEditStateWrapped_Internal", "setEditStateWrapped1_Internal",
                                      "setRunStateWrapped_Internal", "setRunStateWrapped1_Internal",
                                      "resetEntitiesWrapped_Internal", "updateWrapped_Internal",
                                      "get_CurrentState_Internal"}));
  NativeAnswer instance = native("get_Instance_Internal");
  EXPECT_EQ(instance.code, 2);
  EXPECT_EQ(instance.object(), manager);
  NativeAnswer state = native("get_CurrentState_Internal");
  EXPECT_EQ(state.code, 2);
  EXPECT_EQ(state.typeWord(), 0x40000008u);
  EXPECT_EQ(state.result.getInt(), 0);
  EXPECT_EQ(native("setEditStateWrapped_Internal").code, 3);
  EXPECT_TRUE(takeLog().empty()) << "already editing: nothing called";
  EXPECT_EQ(native("setRunStateWrapped1_Internal", {boolSlot(false)}).code, 3);
  EXPECT_EQ(manager->_currentState, LES_Run) << "false switches as true does";
  EXPECT_EQ(native("get_CurrentState_Internal").result.getInt(), 1);
  EXPECT_EQ(native("setRunStateWrapped_Internal").code, 3);
  EXPECT_EQ(native("setRunStateWrapped1_Internal", {boolSlot(true)}).code, 3);
  EXPECT_EQ(takeLog(), std::vector<std::string>{"run"}) << "running already: the game is not told again";
  EXPECT_EQ(native("setEditStateWrapped1_Internal", {boolSlot(false)}).code, 3);
  EXPECT_EQ(takeLog(), std::vector<std::string>{"edit"});
  addLoose();
  EXPECT_EQ(native("resetEntitiesWrapped_Internal").code, 3);
  EXPECT_EQ(entities(), 0);
  Input::press(LiveEditStateManager::kInputF5);
  EXPECT_EQ(native("updateWrapped_Internal").code, 3);
  Input::releaseAll();
  EXPECT_EQ(manager->_currentState, LES_Run);
  // A `this` of another class does nothing; the instantiate hook called
  // again on the published manager leaves it listed once among the live
  // singletons (Core shut-down releases each listed one).
  NativeAnswer foreign = callNative(LiveEditStateManagerBindings::getClassMetaSafe(), "setEditStateWrapped_Internal",
                                    {objectSlot(game)});
  EXPECT_EQ(foreign.code, 3);
  EXPECT_EQ(manager->_currentState, LES_Run);
  EXPECT_EQ(native("userInstantiateWrapped_Internal", {boolSlot(true)}).code, 3);
  EXPECT_EQ(native("userInstantiateWrapped_Internal", {boolSlot(false)}).code, 3);
  int listed = 0;
  Core::kwNonRefCountedObjectList* live = Core::kwSingleton::getLiveInstances();
  for (int i = 0; live != nullptr && i < live->getCount(); ++i) listed += live->getAt(i) == manager ? 1 : 0;
  EXPECT_EQ(listed, 1);
  EXPECT_EQ(LiveEditStateManager::findInstance(), manager);
}

// The debug link's functions, found among the class-wide providers: the
// two switches act on the singleton, the other two are accepted and do
// nothing.
TEST_F(LiveEdit, TheDebugLinkSwitchesTheStateByName) {
  Core::kwMetaObjectList* providers = DotNet::kwDotNetMessageHandler::getStaticMetaFunctionProviders();
  ASSERT_NE(providers, nullptr);
  EXPECT_GE(providers->find(LiveEditStateManager::getClassMetaSafe()), 0);
  using LinkFunction = void (*)(Core::kwObject*, int, const Core::kwStringRef*);
  auto call = [&](const char* name) {
    Core::kwMetaFunction* function = LiveEditStateManager::getClassMetaSafe()->getMetaFunction(name);
    ASSERT_NE(function, nullptr) << name;
    reinterpret_cast<LinkFunction>(function->_functionPointer.words[0])(nullptr, 0, nullptr);
  };
  call("mirabelSetRunState");
  EXPECT_EQ(manager->_currentState, LES_Run);
  call("mirabelSetRunState");
  EXPECT_EQ(takeLog(), std::vector<std::string>{"run"});
  addLoose();
  call("mirabelResetEntities");
  call("mirabelGetLiveEditState");
  EXPECT_EQ(entities(), 2) << "no reset";
  EXPECT_EQ(manager->_currentState, LES_Run);
  call("mirabelSetEditState");
  EXPECT_EQ(manager->_currentState, LES_Edit);
  EXPECT_EQ(takeLog(), std::vector<std::string>{"edit"});
}

}  // namespace
}  // namespace Tools
