#pragma once

#include <gtest/gtest.h>

#include <list>
#include <set>
#include <string>
#include <vector>

#include "core/io/core_storage_services.h"
#include "core/io/file_context.h"
#include "core/io/objects/object_directory.h"
#include "core/io/objects/object_saver.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/runtime/memory/core_startup.h"
#include "core/runtime/memory/pool_ids.h"
// Each case starts and stops the Core, which starts once per process: run
// as a whole program, the cases run in processes of their own.
#include "tests/support/cases_apart.h"
#include "ui/action/trellis_action.h"
#include "ui/action/trellis_event.h"
#include "ui/functional/trellis_domain.h"
#include "ui/functional/trellis_menu.h"
#include "ui/instance/trellis_instance.h"
#include "ui/instance/trellis_module.h"
#include "ui/scripted/trellis_scripted_common.h"
#include "ui/visual/trellis_scene.h"
#include "ui/visual/trellis_visual_system.h"

// The UI tests run on the Core alone (each case in a process of its own):
// the UI module registered, a UI instance made through its meta object,
// files as memory files. The test classes below record what the UI asks
// of them into one log, in order.

std::vector<std::string>& uiLog();

// The input: buttons held and the activator's answer set by the test.
class TestInput : public TrellisInput {
  KW_CLASS(TestInput, TrellisInput, KW_NO_FIELDS)
  TestInput() = default;
  bool isButtonActive(int reason, int button, int player) override;
  bool isButtonActiveWithRepeat(int reason, int button, int player, float& /*hold*/,
                                TrellisKeyRepeatInfo* /*info*/) override {
    return isButtonActive(reason, button, player);
  }
  int getActivator(int reason, int button) override;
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
  // The (button, player) pairs that are active; the activator answer.
  static std::set<std::pair<int, int>>& buttons();
  static int& activator();
  static Math::kwVec2f& pointer();
  static bool& down();
};

// A functional object that records its update, its input and its completed
// events as "<tag> update", "<tag> keys 1", "<tag> done TrellisFunctionalEventOpen".
class RecordingFunctional : public TrellisFunctional {
  KW_CLASS(RecordingFunctional, TrellisFunctional, KW_NO_FIELDS)
  RecordingFunctional() = default;
  void update() override;
  bool handleEvents(bool keyInput) override;
  void eventComplete(const Core::kwMetaObject* type) override;
  std::string tag;
  bool handles = false;  // the answer of handleEvents after the events'
};

class RecordingMenu : public TrellisMenu {
  KW_CLASS(RecordingMenu, TrellisMenu, KW_NO_FIELDS)
  RecordingMenu() = default;
  void update() override;
  bool handleEvents(bool keyInput) override;
  void eventComplete(const Core::kwMetaObject* type) override;
  std::string tag;
  bool handles = false;
};

class RecordingDomain : public TrellisDomain {
  KW_CLASS(RecordingDomain, TrellisDomain, KW_NO_FIELDS)
  RecordingDomain() = default;
  void update() override;
  bool handleEvents(bool keyInput) override;
  std::string tag;
};

// A menu and a domain that record their life cycle under their handle
// names (the tag when set): "<name> activate", "<name> deactivate",
// "<name> fire Activate" (the functional event kinds without their
// TrellisFunctionalEvent prefix) and "<name> done Activate".
class LifeCycleMenu : public TrellisMenu {
  KW_CLASS(LifeCycleMenu, TrellisMenu, KW_NO_FIELDS)
  LifeCycleMenu() = default;
  void activate() override;
  void deactivate() override;
  void onEvent(const Core::kwMetaObject* type) override;
  void eventComplete(const Core::kwMetaObject* type) override;
  std::string tag;
};

class LifeCycleDomain : public TrellisDomain {
  KW_CLASS(LifeCycleDomain, TrellisDomain, KW_NO_FIELDS)
  LifeCycleDomain() = default;
  void onEvent(const Core::kwMetaObject* type) override;
  void eventComplete(const Core::kwMetaObject* type) override;
};

// A visual that records its completed events.
class RecordingVisual : public TrellisVisual {
  KW_CLASS(RecordingVisual, TrellisVisual, KW_NO_FIELDS)
  RecordingVisual() = default;
  void eventComplete(const Core::kwMetaObject* type) override;
  std::string tag;
};

// A widget with a visual of the test's choice and a pointer answer.
class TestWidget : public TrellisScriptedCommon {
  KW_CLASS_MEMBERS(TestWidget, TrellisScriptedCommon, TrellisScriptedCommon, KW_NO_FIELDS)
  TrellisVisual* getVisual() const override { return visual; }
  bool isMouseInside() override { return inside; }
  TrellisVisual* visual = nullptr;  // not counted
  bool inside = true;
};

// A functional event that triggers whenever it is polled.
class AlwaysEvent : public TrellisFunctionalEvent {
  KW_CLASS(AlwaysEvent, TrellisFunctionalEvent, KW_NO_FIELDS)
  AlwaysEvent() = default;
  bool validate(TrellisFunctional*) override { return true; }
};

// A visual action that records "<tag> prepare" and "<tag> act".
class RecordingVisualAction : public TrellisVisualAction {
  KW_CLASS(RecordingVisualAction, TrellisVisualAction, KW_NO_FIELDS)
  RecordingVisualAction() = default;
  void prepare(Core::kwSmartPointer<Core::kwObject>&) override;
  void act() override;
  bool validate() override { return true; }
  std::string tag;
};

// A functional action that records "<tag> act" and validates as told.
class RecordingAction : public TrellisFunctionalAction {
  KW_CLASS(RecordingAction, TrellisFunctionalAction, KW_NO_FIELDS)
  RecordingAction() = default;
  void act() override;
  bool validate() override { return valid; }
  std::string tag;
  bool valid = true;
};

// A visual whose update takes its parent out of the grandparent's
// children (the last reference to both) after pinning the walk, as an
// update that changes trees does; it counts its releases.
class DroppingVisual : public TrellisVisual {
  KW_CLASS(DroppingVisual, TrellisVisual, KW_NO_FIELDS)
  DroppingVisual() = default;
  void update() override;
  void userRelease() override;
  static int& released();
};

// Counts its releases.
class ReapProbe : public Core::kwObject {
  KW_CLASS(ReapProbe, Core::kwObject, KW_NO_FIELDS)
  ReapProbe() = default;
  void userRelease() override;
  static int& released();
};

template <class T>
T* make(Core::kwMemoryPool* pool = nullptr) {
  return static_cast<T*>(T::getClassMetaSafe()->createInstance(pool));
}

class UITest : public ::testing::Test {
 protected:
  void SetUp() override {
    Core::kwInstallCoreStorageServices();
    Core::kwCoreInit(Core::kwCoreHeaderVersion);
    uiLog().clear();
    TestInput::buttons().clear();
    TestInput::activator() = Trellis::kNone;
    TrellisModule::registerClasses();
    if (useTestInput) TrellisInput::getClassMetaSafe()->setInstantiateFunction(&TestInput::getClassMetaSafe);
    files = Core::kwFileContext::getInstance();
    ui = make<TrellisInstance>();
    ASSERT_NE(ui, nullptr);
  }
  void TearDown() override {
    if (ui != nullptr) {
      ui->shutdown();
      Core::kwObjectRelease(ui);
    }
    Core::kwCoreShutdown();
  }

  // A memory file holding the text.
  void addFile(const std::string& path, const std::string& text) {
    texts.push_back(text);
    std::string& data = texts.back();
    ASSERT_EQ(files->addMemoryFile(path.c_str(), data.data(), static_cast<uint32_t>(data.size()), true), 0) << path;
  }
  // A KWZ object file made from object-file text.
  void addObjectFile(const std::string& path, const std::string& objects) {
    const std::string source = "ram:/source" + std::to_string(texts.size()) + ".kwx";
    addFile(source, "<kwx>\n" + objects + "</kwx>\n");
    Core::kwObjectDirectory* directory = make<Core::kwObjectDirectory>();
    ASSERT_EQ(directory->load(source.c_str(), Core::kBlocking, nullptr), 0);
    Core::kwObjectSaver* saver = Core::kwObjectSaver::findSaverByExtension("kwz");
    ASSERT_NE(saver, nullptr);
    ASSERT_EQ(saver->write(directory, path.c_str(), nullptr), 0) << path;
    Core::kwObjectRelease(directory);
  }
  // The screen the visual system reports (no visual context in these tests).
  void screen(float width, float height) {
    ui->_visualSystem->_screenWidthMain = width;
    ui->_visualSystem->_screenHeightMain = height;
  }
  // Advances the UI by the step.
  void frame(float step = 1.0f / 30.0f) { ui->update(step); }

  bool useTestInput = true;
  TrellisInstance* ui = nullptr;
  Core::kwFileContext* files = nullptr;
  std::list<std::string> texts;
};
