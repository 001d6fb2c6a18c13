#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/io/core_storage_services.h"
#include "core/object/containers/object_list.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/runtime/memory/core_startup.h"
#include "game/module/small_components.h"
#include "game/module/wyl3_module.h"
#include "game/ui/wyl3_trellis_scripted_list.h"
#include "script/values/register_all_types.h"
#include "ui/action/trellis_event.h"
#include "ui/functional/trellis_list.h"
#include "ui/functional/trellis_list_scene.h"
#include "ui/functional/trellis_menu.h"
#include "ui/instance/trellis_instance.h"
#include "ui/instance/trellis_module.h"
#include "ui/visual/trellis_scene.h"
#include "ui/visual/trellis_visual_system.h"

// The scripted list in a menu of a UI instance on the Core alone: a 2048 x
// 1536 screen over the 1024 x 768 design (auto-scale 2 in both axes), the
// pointer set by the test, a template item scene of 100 x 50 design units
// in a frame of the menu's scene, and a data list of the test's length.

// The pointer the UI's input reports.
class ListTestInput : public TrellisInput {
  KW_CLASS(ListTestInput, TrellisInput, KW_NO_FIELDS)
  ListTestInput() = default;
  bool isButtonActive(int, int, int) override { return false; }
  bool isButtonActiveWithRepeat(int, int, int, float&, TrellisKeyRepeatInfo*) override { return false; }
  bool getPointerOnPress(Math::kwVec2f& position) override { return getPointer(position); }
  bool getPointer(Math::kwVec2f& position) override {
    position = pointer();
    return down();
  }
  void getPointerState(Math::kwVec2f& position, bool& isDown, bool& pressed) override {
    position = pointer();
    isDown = down();
    pressed = down();
  }
  static Math::kwVec2f& pointer() {
    static Math::kwVec2f at{0.0f, 0.0f};
    return at;
  }
  static bool& down() {
    static bool on = false;
    return on;
  }
};

// A list whose callbacks are logged ("down 2", "held -1", "click 2",
// "release", "drag", "init", "uninit").
class RecordingList : public Wyl3TrellisScriptedList {
  KW_CLASS_MEMBERS(RecordingList, Wyl3TrellisScriptedList, Wyl3TrellisScriptedList, KW_NO_FIELDS)
 public:
  void onInitialize() override { log.push_back("init"); }
  void onUninitialize() override { log.push_back("uninit"); }
  void onClickDown(int index) override { log.push_back("down " + std::to_string(index)); }
  void onClickDownUpdate(int index) override { log.push_back("held " + std::to_string(index)); }
  void onClick(int index) override { log.push_back("click " + std::to_string(index)); }
  void onRelease() override { log.push_back("release"); }
  void onDrag() override { log.push_back("drag"); }
  std::vector<std::string> take() {
    std::vector<std::string> out;
    out.swap(log);
    return out;
  }
  std::vector<std::string> log;
};

template <class T>
T* makeUi() {
  return static_cast<T*>(T::getClassMetaSafe()->createInstance(nullptr));
}

class ScriptedListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Core::kwInstallCoreStorageServices();
    Core::kwCoreInit(Core::kwCoreHeaderVersion);
    DotNet::registerAllTypes();
    TrellisModule::registerClasses();
    registerGameModule();
    TrellisInput::getClassMetaSafe()->setInstantiateFunction(&ListTestInput::getClassMetaSafe);
    ListTestInput::pointer() = Math::kwVec2f(0.0f, 0.0f);
    ListTestInput::down() = false;
    ui = makeUi<TrellisInstance>();
    ASSERT_NE(ui, nullptr);
    ui->initialize(nullptr);
    ui->setExpectedResolution(1024.0f, 768.0f);
    TrellisVisual::_minAutoscaleAspectRatio = 1.333333f;
    TrellisVisual::_maxAutoscaleAspectRatio = 1.5f;
    ui->_visualSystem->_screenWidthMain = 2048.0f;
    ui->_visualSystem->_screenHeightMain = 1536.0f;
    ui->_sceneRoot->_box->_width = 2048.0f;
    ui->_sceneRoot->_box->_height = 1536.0f;
    ui->_frameDelta = 0.1f;

    menuScene = own(makeUi<TrellisScene>());
    menuScene->_deviceAutoScaleMode = Trellis::kAutoScaleAll;
    frame = own(makeUi<TrellisVisual>());
    frame->_x = 30.0f;
    frame->_y = 40.0f;
    frame->_width = 500.0f;
    frame->_height = 60.0f;
    item = own(makeUi<TrellisScene>());
    item->_width = 100.0f;
    item->_height = 50.0f;
    item->_z = 0.25f;
    menuScene->_children->append(frame);
    frame->_children->append(item);
    menuScene->linkChildren();
    frame->linkChildren();
    menu = own(makeUi<TrellisMenu>());
    Core::kwObjectAddRef(menuScene);
    menu->_associatedScene = menuScene;
    data = own(Core::kwObjectList::instantiateFromPool(nullptr));
    list = own(RecordingList::instantiateFromPool(nullptr));
    list->_parentMenu = menu;
    Core::kwObjectAddRef(item);
    list->_templateScene = item;
  }
  void TearDown() override {
    list->_parentMenu = nullptr;
    for (auto it = made.rbegin(); it != made.rend(); ++it) Core::kwObjectRelease(*it);
    made.clear();
    ui->shutdown();
    Core::kwObjectRelease(ui);
    Core::kwCoreShutdown();
  }

  template <class T>
  T* own(T* object) {
    made.push_back(object);
    return object;
  }
  // A data list of n items.
  void items(int n) {
    data->removeAll();
    for (int i = 0; i < n; ++i) {
      ShaderDependencyObject* entry = ShaderDependencyObject::instantiateFromPool(nullptr);
      entry->_path = Core::kwStringRef(std::to_string(i).c_str());
      data->append(entry);
      Core::kwObjectRelease(entry);
    }
  }
  // The list activated, laid out in a row of `visible` items with the gap,
  // and its menu's scene placed once.
  void layOut(int n, int visible = 3, float gap = 10.0f, int orientation = 0) {
    items(n);
    list->activate();
    list->setListContents(data);
    list->createLayout(orientation, gap, visible);
    menuScene->update();
  }
  // The list is among the widgets under the pointer this frame.
  void clickable(bool on) {
    const int at = ui->_clickableObjects->find(list);
    if (on && at < 0) ui->_clickableObjects->append(list);
    if (!on && at >= 0) ui->_clickableObjects->remove(at);
  }
  // The centre of item scene i on the screen.
  Math::kwVec2f centreOf(int i) const {
    const TrellisVisual* scene = list->_listScene->_children->getAt(i);
    const Math::kwVec3f at = scene->_box->_fullTransform.getTranslationVector();
    return Math::kwVec2f(at.x + scene->_box->_width * 0.5f, at.y + scene->_box->_height * 0.5f);
  }
  // One frame of the list with the pointer.
  void frameWith(const Math::kwVec2f& at, bool down) {
    ListTestInput::pointer() = at;
    ListTestInput::down() = down;
    list->update();
    menuScene->update();
  }
  int sceneCount() const { return list->_listScene->_children->getCount(); }

  TrellisInstance* ui = nullptr;
  TrellisScene* menuScene = nullptr;
  TrellisVisual* frame = nullptr;
  TrellisScene* item = nullptr;
  TrellisMenu* menu = nullptr;
  Core::kwObjectList* data = nullptr;
  RecordingList* list = nullptr;
  std::vector<Core::kwObject*> made;
};
