/*
 * Checks what the UI module registers with the reflection system and what freshly made objects
 * look like. It covers enum names and values, the module's class table, the classes pulled in by
 * the instance's fields, and which fields are written to object files. The tests run from three
 * starting points: the full UI fixture, the core alone with no UI class registered, and the UI
 * fixture without its test input. What is registered beforehand decides each result, so a test
 * must sit on the fixture that fits it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/io/file.h"
#include "core/object/meta/meta_enum.h"
#include "core/object/meta/meta_field.h"
#include "core/object/meta/meta_object.h"
#include "tests/ui/ui_fixture.h"
#include "ui/action/trellis_animation.h"
#include "ui/functional/trellis_debug_menu.h"
#include "ui/instance/trellis_enums.h"
#include "ui/instance/trellis_preview.h"
#include "ui/framework/ui_input.h"
#include "ui/visual/trellis_kw_visual.h"
#include "ui/visual/trellis_loader.h"

namespace {

// Each row checks one enumerator, so an enum with two rows is looked up twice and must give the
// same meta enum both times.
TEST_F(UITest, EnumsAreRegisteredOnceUnderTheirNamesWithTheirValues) {
  struct Row {
    Core::kwMetaEnum* (*getter)();
    const char* name;
    int count;
    const char* enumerator;
    int value;
  };
  // The count is the number of named entries, not the range of values: Controller has 7 entries,
  // kControllerMax is 4 and kController4 is 8. Names must match exactly, including those that
  // begin with a small letter.
  const Row rows[] = {
      {&Trellis::getSignalMetaEnum, "Signal", 16, "kSignalMax", 31},
      {&Trellis::getSignalMetaEnum, "Signal", 16, "kSignalUserBegin", 14},
      {&Trellis::getControllerMetaEnum, "Controller", 7, "kControllerMax", 4},
      {&Trellis::getControllerMetaEnum, "Controller", 7, "kController4", 8},
      {&Trellis::getPriorityMetaEnum, "Priority", 3, "kPriorityHigh", 2},
      {&Trellis::getTrellisPlayerInputTypeMetaEnum, "TrellisPlayerInputType", 8, "kNone", -1},
      {&Trellis::getTrellisPlayerInputTypeMetaEnum, "TrellisPlayerInputType", 8, "kInherit", 7},
      {&Trellis::getTrellisCycleDirectionMetaEnum, "TrellisCycleDirection", 2, "kCyclePrev", -1},
      {&Trellis::getTrellisDeviceAutoScaleModeMetaEnum, "trellisDeviceAutoScaleMode", 5, "kAutoScaleY", 4},
      {&Trellis::getTrellisAnchorTargetXMetaEnum, "trellisAnchorTargetX", 4, "kXAnchorCenter", 3},
      {&Trellis::getTrellisAnchorTargetYMetaEnum, "trellisAnchorTargetY", 4, "kYAnchorBottom", 2},
      {&Trellis::getTrellisScriptedButtonPressStateMetaEnum, "trellisScriptedButtonPressState", 3, "kPressIndirect", 2},
      {&Trellis::getTrellisButtonTypeMetaEnum, "TrellisButtonType", 20, "kKeyRightStick", 19},
      {&Trellis::getTrellisKeyReasonMetaEnum, "TrellisKeyReason", 4, "kHoldRepeat", 3},
      {&Trellis::getMenuTypeMetaEnum, "MenuType", 3, "eMT_System", 2},
      {&Trellis::getMenuPriorityMetaEnum, "MenuPriority", 3, "eMP_High", 2},
      {&Trellis::getPreviewModeMetaEnum, "PreviewMode", 3, "AutoKeyframe", 2},
      {&Trellis::getTrellis2DFilmStripLoopModeMetaEnum, "Trellis2DFilmStripLoopMode", 4, "kTrellisLoopReverse", 3},
      {&Trellis::getWrapTypeMetaEnum, "WrapType", 2, "kWrap", 1},
  };
  for (const Row& row : rows) {
    Core::kwMetaEnum* first = row.getter();
    ASSERT_NE(first, nullptr) << row.name;
    EXPECT_EQ(row.getter(), first) << row.name;  // asked twice: one meta enum
    EXPECT_STREQ(first->_name.c_str(), row.name);
    EXPECT_EQ(first->getCount(), row.count) << row.name;
    // No row expects -100, so a lookup that leaves the value unwritten fails the comparison.
    int32_t value = -100;
    EXPECT_EQ(first->getValueForName(row.enumerator, &value), 0) << row.enumerator;
    EXPECT_EQ(value, row.value) << row.enumerator;
  }
}

// The order of the table is part of what is tested: its first and last entries are fixed by name.
TEST_F(UITest, TheModuleMakesSureOfTheUIClassesInItsOrder) {
  // Fatal on purpose, since index 183 is read below and is valid only with 184 entries.
  ASSERT_EQ(TrellisModule::getClassCount(), 184);
  EXPECT_STREQ(TrellisModule::getClassName(0), "TrellisSceneBinding");
  EXPECT_TRUE(TrellisModule::isClassBuilt(0));
  EXPECT_STREQ(TrellisModule::getClassName(183), "TrellisBehavior");
  int built = 0;
  for (int i = 0; i < TrellisModule::getClassCount(); ++i) {
    // Skipping an entry avoids asking for the meta of a class that is not built. It cannot hide a
    // gap, because the total after the loop must still be 184.
    if (!TrellisModule::isClassBuilt(i)) continue;
    ++built;
    Core::kwMetaObject* meta = TrellisModule::getClassMeta(i);
    ASSERT_NE(meta, nullptr) << TrellisModule::getClassName(i);
    // Ties each table entry to its class: the name in the table has to equal the name the class
    // registered.
    EXPECT_STREQ(meta->getName().c_str(), TrellisModule::getClassName(i));
  }
  EXPECT_EQ(built, 184);
  // The abstract bases make nothing; the visual system and the visual make
  // their engine classes.
  EXPECT_EQ(make<TrellisAction>(), nullptr);
  EXPECT_EQ(make<TrellisEvent>(), nullptr);
  // make() may return an object of another class than the one asked for. Here the class is
  // compared through its meta, which is the engine's and not the base's.
  Core::kwObject* system = make<TrellisVisualSystem>();
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(system->getMeta(), TrellisKwVisualSystem::getClassMetaSafe());
  system->release();
  Core::kwObject* visual = make<TrellisVisual>();
  ASSERT_NE(visual, nullptr);
  EXPECT_EQ(visual->getMeta(), TrellisKwVisual::getClassMetaSafe());
  visual->release();
}

// Only the instance registered: the classes its fields refer to come with it.
class UIRegistrationAlone : public ::testing::Test {
 protected:
  // Starts the core and nothing of the UI, so that the test itself triggers the first registration
  // of a UI class.
  void SetUp() override {
    Core::kwInstallCoreStorageServices();
    Core::kwCoreInit(Core::kwCoreHeaderVersion);
  }
  void TearDown() override { Core::kwCoreShutdown(); }
};

TEST_F(UIRegistrationAlone, RegisteringTheInstanceRegistersTheClassesItsFieldsReferTo) {
  // getClassMetaBase() only reads the meta and gives null while the class is unregistered;
  // getClassMetaSafe() registers it when needed. The checks below must use the first, because the
  // second would create what they look for.
  EXPECT_EQ(TrellisRoot::getClassMetaBase(), nullptr);
  ASSERT_NE(TrellisInstance::getClassMetaSafe(), nullptr);
  for (Core::kwMetaObject* meta :
       {TrellisRoot::getClassMetaBase(), TrellisMenuList::getClassMetaBase(), TrellisSceneList::getClassMetaBase(),
        TrellisDomainList::getClassMetaBase(), TrellisEventList::getClassMetaBase(), TrellisLoader::getClassMetaBase(),
        TrellisVisualSystem::getClassMetaBase(), TrellisFieldValuePool::getClassMetaBase(),
        TrellisDebugMenu::getClassMetaBase(), TrellisPreview::getClassMetaBase()}) {
    EXPECT_NE(meta, nullptr);
  }
  // A class no field names waits for the module.
  EXPECT_EQ(TrellisSceneTemplate::getClassMetaBase(), nullptr);
}

// Frame is a view on _time that is computed in both directions, not a value of its own, so reading
// and writing it go through the meta field.
TEST_F(UITest, APreviewIsWrittenWithoutItsRuntimeFieldsAndItsFrameReadsThirtyPerSecond) {
  TrellisPreview* preview = make<TrellisPreview>();
  ASSERT_NE(preview, nullptr);
  EXPECT_TRUE(preview->_controlAnim);
  EXPECT_EQ(preview->Mode, Trellis::AutoKeyframe);
  EXPECT_TRUE(preview->_updateDataBindings);
  preview->_time = 1.0f;
  Core::kwMetaField* frame = TrellisPreview::getClassMetaSafe()->getMetaFieldByName("Frame");
  ASSERT_NE(frame, nullptr);
  int frames = 0;
  frame->getValue(preview, &frames);
  // 1.0 second times 30 gives frame 30; writing 45 back gives 45 / 30 = 1.5 seconds.
  EXPECT_EQ(frames, 30);
  const int written = 45;
  frame->setValue(preview, &written);
  EXPECT_FLOAT_EQ(preview->_time, 1.5f);
  Core::kwObjectDirectory* out = make<Core::kwObjectDirectory>();
  out->addObject(preview, nullptr, "preview");
  // The directory holds the preview from here on, so the test's own reference can go before the
  // file is written.
  preview->release();
  // The saver is chosen by extension. This one writes field names as readable text, which the
  // searches below depend on.
  ASSERT_EQ(Core::kwObjectSaver::findSaverByExtension("kwx")->write(out, "ram:/preview.kwx", nullptr), 0);
  Core::kwObjectRelease(out);
  Core::kwFile in;
  ASSERT_EQ(in.open("ram:/preview.kwx", Core::kwFile::kModeRead), 0);
  // The string gets its full size first, because read() fills the buffer it is given and does not
  // grow it.
  std::string text(static_cast<size_t>(in.getSize()), '\0');
  in.read(text.data(), text.size());
  // The quotes make the search match the whole field name, not the start of a longer one. The
  // runtime names below are searched without quotes, so that they fail the test in whatever form
  // they appear.
  EXPECT_NE(text.find("\"_time\""), std::string::npos);
  EXPECT_NE(text.find("\"_selection\""), std::string::npos);
  for (const char* runtime : {"_prevSelection", "_updatingTrajectory", "_previousTopScene"}) {
    EXPECT_EQ(text.find(runtime), std::string::npos) << runtime;
  }
}

// With the framework's UI input installed (its registration makes it the
// abstract input's class).
class UIRegistrationWithFramework : public UITest {
 protected:
  // The flag has to be set before the base SetUp runs, as the fixture is built there.
  void SetUp() override {
    useTestInput = false;
    UITest::SetUp();
  }
};

TEST_F(UIRegistrationWithFramework, AnInstantiatedInstanceHasItsMembersMadeAndItsDefaults) {
  // The order matters: the fixture's instance goes first, then the framework's input class is
  // registered, and only then is a new instance made, so that its input is of that class. The new
  // one is stored in ui again, which would otherwise point to a released object.
  Core::kwObjectRelease(ui);
  UIInput::getClassMetaSafe();
  ui = make<TrellisInstance>();
  ASSERT_NE(ui, nullptr);
  // The lookup must find the new instance and not the one just released.
  EXPECT_EQ(TrellisInstance::findInstance(), ui);
  // The casts give the members one common type, which a braced list in a range loop needs.
  for (const Core::kwObject* member :
       {static_cast<const Core::kwObject*>(ui->_openDomains), static_cast<const Core::kwObject*>(ui->_systemMenuQueue),
        static_cast<const Core::kwObject*>(ui->_notificationQueue),
        static_cast<const Core::kwObject*>(ui->_standardMenuList),
        static_cast<const Core::kwObject*>(ui->_activeSceneList),
        static_cast<const Core::kwObject*>(ui->_toRemoveSceneList), static_cast<const Core::kwObject*>(ui->_eventQueue),
        static_cast<const Core::kwObject*>(ui->_scriptedObjects), static_cast<const Core::kwObject*>(ui->_animations),
        static_cast<const Core::kwObject*>(ui->_formatList), static_cast<const Core::kwObject*>(ui->_trajectory),
        static_cast<const Core::kwObject*>(ui->_loader), static_cast<const Core::kwObject*>(ui->_fieldValuePool),
        static_cast<const Core::kwObject*>(ui->_reaperList1), static_cast<const Core::kwObject*>(ui->_reaperList2),
        static_cast<const Core::kwObject*>(ui->_clickableObjects)}) {
    EXPECT_NE(member, nullptr);
  }
  ASSERT_NE(ui->_visualSystem, nullptr);
  // The instance holds these members through general types, so the exact class is checked: each
  // must be the engine's or the framework's own.
  EXPECT_EQ(ui->_visualSystem->getMeta(), TrellisKwVisualSystem::getClassMetaSafe());
  ASSERT_NE(ui->_input, nullptr);
  EXPECT_EQ(ui->_input->getMeta(), UIInput::getClassMetaSafe());
  ASSERT_NE(ui->_sceneRoot, nullptr);
  EXPECT_EQ(ui->_sceneRoot->getMeta(), TrellisKwVisual::getClassMetaSafe());
  // The root's drawable exists although initialize() was not called on this instance, so models
  // and visuals can be built into it straight away.
  EXPECT_NE(static_cast<TrellisKwVisual*>(ui->_sceneRoot)->_drawable, nullptr);
  EXPECT_EQ(ui->_up.x, 0.0f);
  EXPECT_EQ(ui->_up.y, 0.0f);
  EXPECT_EQ(ui->_up.z, 1.0f);
  EXPECT_EQ(ui->_root, nullptr);
  // Instantiation makes the members but does not initialise the instance; that remains a separate
  // call.
  EXPECT_FALSE(ui->_initialized);
  EXPECT_FALSE(ui->_threadedRender);
  // Runtime fields are not stored in object files.
  Core::kwMetaObject* meta = TrellisInstance::getClassMetaSafe();
  for (const char* runtime : {"_rootDir", "_eventQueue", "_sceneRoot", "_frameDelta", "_debugMenu", "_renderer",
                              "_expectedResolutionX", "_saffrelIsRunning", "_clickableObjects"}) {
    // A runtime field is still known to the reflection and can be found by name; only its
    // persistent flag differs.
    Core::kwMetaField* field = meta->getMetaFieldByName(runtime);
    ASSERT_NE(field, nullptr) << runtime;
    EXPECT_FALSE(field->isPersistent()) << runtime;
  }
  // Being a working list does not make a field a runtime one: _reaperList1 is stored, while
  // _eventQueue above is not.
  for (const char* stored : {"_root", "_openDomains", "_up", "_threadedRender", "_reaperList1"}) {
    Core::kwMetaField* field = meta->getMetaFieldByName(stored);
    ASSERT_NE(field, nullptr) << stored;
    EXPECT_TRUE(field->isPersistent()) << stored;
  }
  // The total includes the inherited fields, so the base's count is taken off to leave the
  // instance's own 39. Adding or removing a field of the instance means changing this number.
  EXPECT_EQ(meta->getMetaFieldCount() - Core::kwSingleton::getClassMetaSafe()->getMetaFieldCount(), 39);
}

}  // namespace
