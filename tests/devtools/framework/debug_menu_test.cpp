#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/framework/sound_system.h"
#include "audio/sound/sound_system.h"
#include "components/input/input_services.h"
#include "core/object/meta/meta_field.h"
#include "core/object/meta/meta_object.h"
#include "core/runtime/text/log_handler.h"
#include "core/runtime/text/report.h"
#include "framework/app/build_data.h"
#include "framework/app/project.h"
#include "framework/report/debug_console.h"
#include "framework/systems_level/query_system.h"
#include "script/debugger/live_edit/message_handler.h"
#include "tests/devtools/framework/tools_fixture.h"
#include "tests/framework/bindings/native_call.h"
#include "tests/support/report_capture.h"

KW_GUI_FIXTURE_CLASSES

// The debug menus made from the debug settings: the entries of each
// categorised field, what a click stores, and what the settings switch in
// the engine and the framework.

namespace Tools {
namespace {

bool reported(const Core::kwReportCapture& capture, const char* text) {
  for (const auto& report : capture.reports()) {
    if (report.text.find(text) != std::string::npos) return true;
  }
  return false;
}

class DebugMenus : public ToolsTest {
 protected:
  void SetUp() override {
    ToolsTest::SetUp();
    console = DebugConsole::getInstance();
    ASSERT_NE(console, nullptr);
  }
  void TearDown() override {
    Core::kwSetNotifyReportLevel(Core::kNotice);
    ToolsTest::TearDown();
  }
  // Started, with one frame of menus in the tree.
  DebugSettings* start() {
    menu->initialize();
    step();
    return menu->getSettings();
  }
  bool checked(const char* path) const {
    auto* box = widgetAs<Gui::kwGuiMenuCheckboxWidget>(path);
    EXPECT_NE(box, nullptr) << path;
    return box != nullptr && box->_state;
  }
  // The settings of a KWX text stored as "game_debug_settings.debug_settings".
  void storeSettings(const std::string& vars) {
    DebugSettings::getClassMetaSafe();
    ASSERT_NE(loadText("ram:/game_debug_settings.kwx",
                       "<kwx><object refname=\"debug_settings\" type=\"DebugSettings\" root=\"true\">" + vars +
                           "</object></kwx>"),
              nullptr);
  }

  DebugConsole* console = nullptr;
};

// Without a stored object the defaults are used; the console starts hidden
// and every categorised field has its entry under its category: check boxes
// for bools, one radio item per enumerator, none for `_dirty`.
TEST_F(DebugMenus, WithoutStoredSettingsTheDefaultsBecomeTheMenusOfTheirCategories) {
  DebugSettings* settings = start();
  ASSERT_NE(settings, nullptr);
  EXPECT_FALSE(console->_consoleEnabled);
  EXPECT_FALSE(settings->_enableConsole);
  EXPECT_FALSE(settings->_dirty);
  EXPECT_EQ(settings->_notifyLevel, Core::kWarning);
  EXPECT_EQ(Core::kwGetNotifyReportLevel(), Core::kWarning);
  EXPECT_TRUE(settings->_showPerformanceGraphs);
  EXPECT_TRUE(settings->_enableComponentUpdateBalancer);
  EXPECT_EQ(children("Pyrewell"),
            (std::vector<std::string>{"Reporting", "Sound", "Performance", "Physics", "Levels"}));
  EXPECT_EQ(children("Pyrewell/Reporting"), (std::vector<std::string>{"_enableConsole", "_notifyLevel"}));
  EXPECT_FALSE(checked("Pyrewell/Reporting/_enableConsole"));
  EXPECT_EQ(children("Pyrewell/Reporting/_notifyLevel"),
            (std::vector<std::string>{"kInternalError", "kError", "kWarning", "kNotice", "kInfo"}));
  EXPECT_EQ(children("Pyrewell/Sound"),
            (std::vector<std::string>{"_printVerboseSoundInformation", "_printSoundPlay", "_printSoundNotFound",
                                      "_printSoundStop", "_printSoundLoad", "_printSoundGroups", "_printPlayingSounds"}));
  EXPECT_EQ(children("Pyrewell/Sound/_printPlayingSounds"),
            (std::vector<std::string>{"kPrintFormatNone", "kPrintFormatSpatial", "kPrintFormatListed",
                                      "kPrintFormatCount"}));
  EXPECT_EQ(children("Pyrewell/Performance"),
            (std::vector<std::string>{"_showPerformanceGraphs", "_showPerformanceFpsScale",
                                      "_showPerformanceMillisecondScale", "_showPerformanceLegend",
                                      "_showPerformanceLabels", "_showOverdrawCounts", "_enableComponentUpdateBalancer",
                                      "_disableAlphaBlending", "_forceSmallTexture"}));
  EXPECT_TRUE(checked("Pyrewell/Performance/_showPerformanceGraphs"));
  EXPECT_EQ(children("Pyrewell/Physics"), std::vector<std::string>{"_showVoxelWireframes"});
  EXPECT_EQ(widget("Pyrewell/Reporting/_logChannelsMuted"), nullptr) << "an empty table shows no entry";
  // The radio item of the stored value is the one selected.
  EXPECT_TRUE(widgetAs<Gui::kwGuiMenuRadioWidget>("Pyrewell/Reporting/_notifyLevel/kWarning")->_state);
  EXPECT_FALSE(widgetAs<Gui::kwGuiMenuRadioWidget>("Pyrewell/Reporting/_notifyLevel/kError")->_state);
  // Each categorised field carries its category and the invalidate
  // function; `_dirty` neither.
  Core::kwMetaObject* meta = DebugSettings::getClassMetaSafe();
  Core::kwMetaField* dirty = meta->getMetaFieldByName("_dirty");
  ASSERT_NE(dirty, nullptr);
  EXPECT_EQ(dirty->getAttribute(DebugMenuCategoryAttribute::getClassMetaSafe()), nullptr);
  EXPECT_FALSE(dirty->isPersistent());
  auto* category = static_cast<DebugMenuCategoryAttribute*>(
      meta->getMetaFieldByName("_showVoxelWireframes")->getAttribute(DebugMenuCategoryAttribute::getClassMetaSafe()));
  ASSERT_NE(category, nullptr);
  EXPECT_STREQ(category->_value.c_str(), "Physics");
  EXPECT_EQ(meta->getMetaFieldByName("_showVoxelWireframes")->getInvFunction(), &DebugSettings::invalidate);
  EXPECT_STREQ(DebugMenu::_reportingMenuString.c_str(), "Reporting");
}

// A stored object is the one used, its console switch still off at the
// start; its channel table is handed to the log handler, one check box per
// channel, and a click reaches the log handler in the frame that reads it.
TEST_F(DebugMenus, StoredSettingsStartWithTheConsoleOffAndTheirChannelsReachTheLogHandler) {
  storeSettings(
      "<var name=\"_enableConsole\" value=\"true\"/><var name=\"_showVoxelWireframes\" value=\"true\"/>"
      "<var name=\"_logChannelsMuted\" ref=\"this.channels\"/></object>"
      "<object refname=\"channels\" type=\"DebugChannelHashTable\" count=\"2\">"
      "<dictitem key=\"\" value=\"true\"/><dictitem key=\"Net\" value=\"true\"/>");
  DebugSettings* settings = start();
  ASSERT_NE(settings, nullptr);
  EXPECT_FALSE(settings->_enableConsole);
  EXPECT_FALSE(checked("Pyrewell/Reporting/_enableConsole"));
  EXPECT_TRUE(QuerySystem::getShowWireframes());
  Core::kwLogHandler* log = Core::kwLogHandler::getInstance();
  EXPECT_TRUE(log->isChannelMuted("Net"));
  EXPECT_EQ(children("Pyrewell/Reporting/_logChannelsMuted"), std::vector<std::string>{"Net"});
  EXPECT_TRUE(checked("Pyrewell/Reporting/_logChannelsMuted/Net"));
  menu->update();
  choose("Pyrewell/Reporting/_logChannelsMuted/Net");
  frame();
  menu->update();
  EXPECT_FALSE(log->isChannelMuted("Net")) << "the click's frame";
  EXPECT_FALSE(settings->_logChannelsMuted->_dirty);
  frame();
  QuerySystem::setShowWireframes(false);
}

// Choosing kInfo stores it and sets the notify level at once; in the next
// frame it is the one radio item selected.
TEST_F(DebugMenus, ARadioItemChosenIsStoredAndSelectedAloneInTheNextFrame) {
  DebugSettings* settings = start();
  menu->update();
  choose("Pyrewell/Reporting/_notifyLevel/kInfo");
  frame();
  menu->update();
  EXPECT_EQ(settings->_notifyLevel, Core::kInfo);
  EXPECT_EQ(Core::kwGetNotifyReportLevel(), Core::kInfo);
  frame();
  step();
  for (const char* name : {"kInternalError", "kError", "kWarning", "kNotice", "kInfo"}) {
    const std::string path = std::string("Pyrewell/Reporting/_notifyLevel/") + name;
    auto* radio = widgetAs<Gui::kwGuiMenuRadioWidget>(path.c_str());
    ASSERT_NE(radio, nullptr) << name;
    EXPECT_EQ(radio->_state, std::string(name) == "kInfo") << name;
  }
  // A check box chosen flips its field.
  menu->update();
  choose("Pyrewell/Physics/_showVoxelWireframes");
  frame();
  menu->update();
  EXPECT_TRUE(settings->_showVoxelWireframes);
  EXPECT_TRUE(QuerySystem::getShowWireframes());
  frame();
  QuerySystem::setShowWireframes(false);
}

// The sound print switches, and the notify level the prints raise while
// the stored level stays.
TEST_F(DebugMenus, TheSoundPrintSwitchesFollowTheirSettings) {
  DebugSettings* settings = start();
  struct Row {
    bool verbose, play, notFound, stop, load, groups;
    int notifyLevel;
    // CSoundSystem print, print play, stop, load, groups; SoundSystem play, not found.
    bool debugPrint, debugPrintPlay, debugPrintStop, debugPrintLoad, debugPrintGroups, printPlay, printNotFound;
    int effectiveLevel;
  };
  const Row rows[] = {
      {false, false, false, false, false, false, Core::kWarning, false, false, false, false, false, false, false, Core::kWarning},
      {false, true, false, false, false, false, Core::kWarning, false, false, false, false, false, true, false, Core::kWarning},
      {true, true, false, false, false, false, Core::kWarning, true, true, false, false, false, false, false, Core::kNotice},
      {true, false, false, true, false, false, Core::kError, true, false, true, false, false, false, false, Core::kNotice},
      {false, false, true, true, false, true, Core::kWarning, false, false, true, false, true, false, true, Core::kWarning},
      {false, false, false, false, true, false, Core::kError, false, false, false, true, false, false, false, Core::kNotice},
      {false, false, false, false, true, false, Core::kInfo, false, false, false, true, false, false, false, Core::kInfo},
      {false, false, false, false, true, false, Core::kInternalError, false, false, false, true, false, false, false, Core::kNotice},
  };
  for (const Row& r : rows) {
    settings->_printVerboseSoundInformation = r.verbose;
    settings->_printSoundPlay = r.play;
    settings->_printSoundNotFound = r.notFound;
    settings->_printSoundStop = r.stop;
    settings->_printSoundLoad = r.load;
    settings->_printSoundGroups = r.groups;
    settings->_notifyLevel = r.notifyLevel;
    DebugSettings::invalidate(settings);
    menu->update();
    const int row = static_cast<int>(&r - rows);
    EXPECT_EQ(CSoundSystem::_debugPrint, r.debugPrint) << row;
    EXPECT_EQ(CSoundSystem::_debugPrintPlay, r.debugPrintPlay) << row;
    EXPECT_EQ(CSoundSystem::_debugPrintStop, r.debugPrintStop) << row;
    EXPECT_EQ(CSoundSystem::_debugPrintLoad, r.debugPrintLoad) << row;
    EXPECT_EQ(CSoundSystem::_debugPrintSoundGroups, r.debugPrintGroups) << row;
    EXPECT_EQ(SoundSystem::_printSoundPlay, r.printPlay) << row;
    EXPECT_EQ(SoundSystem::_printSoundNotFound, r.printNotFound) << row;
    EXPECT_EQ(Core::kwGetNotifyReportLevel(), r.effectiveLevel) << row;
    EXPECT_EQ(settings->_notifyLevel, r.notifyLevel) << row << ": the stored level stays";
    frame();
  }
}

// A write through the live-edit link (reflection) is applied at the next
// update, not before; the performance and balancer switches go with it.
TEST_F(DebugMenus, AReflectiveWriteIsAppliedAtTheNextUpdate) {
  storeSettings("");
  DebugSettings* settings = start();
  DebugPerformance* performance = DebugPerformance::getInstance();
  EXPECT_TRUE(performance->_showGraphs);
  DotNet::kwDotNetMessageHandler* link = DotNet::kwDotNetMessageHandler::instantiateFromPool(nullptr);
  ASSERT_NE(link, nullptr);
  link->handleFieldChange("game_debug_settings", "debug_settings", "_showVoxelWireframes", "true");
  link->handleFieldChange("game_debug_settings", "debug_settings", "_showPerformanceGraphs", "false");
  link->handleFieldChange("game_debug_settings", "debug_settings", "_enableComponentUpdateBalancer", "false");
  Core::kwObjectRelease(link);
  EXPECT_TRUE(settings->_showVoxelWireframes);
  EXPECT_TRUE(settings->_dirty);
  EXPECT_FALSE(QuerySystem::getShowWireframes()) << "not before the next update";
  menu->update();
  EXPECT_TRUE(QuerySystem::getShowWireframes());
  EXPECT_FALSE(performance->_showGraphs);
  EXPECT_FALSE(ComponentUpdateBalancer::getInstance()->_enabled);
  frame();
  QuerySystem::setShowWireframes(false);
}

// Stored settings are outside input: enum values that name nothing take
// their defaults, with a report; an object of another class under the name
// is reported and the defaults are used.
TEST_F(DebugMenus, StoredValuesOutsideTheirEnumsTakeTheirDefaultsWithAReport) {
  Core::kwReportCapture capture;
  storeSettings("<var name=\"_notifyLevel\" value=\"77\"/><var name=\"_printPlayingSounds\" value=\"-4\"/>");
  DebugSettings* settings = start();
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(settings->_notifyLevel, Core::kWarning);
  EXPECT_EQ(settings->_printPlayingSounds, 0);
  EXPECT_TRUE(reported(capture, "_notifyLevel (77) names no value"));
  EXPECT_TRUE(reported(capture, "_printPlayingSounds (-4) names no value"));
}

TEST_F(DebugMenus, AStoredObjectOfAnotherClassIsReportedAndTheDefaultsAreUsed) {
  Core::kwReportCapture capture;
  ASSERT_NE(loadText("ram:/game_debug_settings.kwx",
                     "<kwx><object refname=\"debug_settings\" type=\"DebugMenuCategoryAttribute\" root=\"true\"/></kwx>"),
            nullptr);
  menu->initialize();
  ASSERT_NE(menu->getSettings(), nullptr);
  EXPECT_TRUE(reported(capture, "is a DebugMenuCategoryAttribute, not debug settings"));
  EXPECT_TRUE(menu->getSettings()->_showPerformanceGraphs);
}

// The scripts' question: the build data's switch and the project's, false
// without either.
TEST_F(DebugMenus, TheScriptsAskWhetherTheDebugMenusAreOn) {
  Core::kwMetaObject* bindings = DebugBindings::getClassMetaSafe();
  EXPECT_EQ(nativeNames(bindings), std::vector<std::string>{"debugMenuEnabled_Internal"});
  auto ask = [&] {
    NativeAnswer answer = callNative(bindings, "debugMenuEnabled_Internal", {});
    EXPECT_EQ(answer.code, 2);
    EXPECT_EQ(answer.typeWord(), 0x40000002u);
    return answer.result.getBool();
  };
  EXPECT_FALSE(ask());
  BuildData* build = BuildData::instantiateFromPool(nullptr);
  BuildData::setInstance(build);
  EXPECT_FALSE(ask()) << "no project data";
  Project* project = Project::getInstance();
  ProjectData* data = ProjectData::instantiateFromPool(nullptr);
  PyrewellSettings* pyrewell = PyrewellSettings::instantiateFromPool(nullptr);
  Core::kwObjectReplaceRef(data->_pyrewellSettings, pyrewell);
  data->_pyrewellSettings = pyrewell;
  Core::kwObjectReplaceRef(project->_projectData, data);
  project->_projectData = data;
  EXPECT_TRUE(ask());
  pyrewell->_drawDebugGui = false;
  EXPECT_FALSE(ask());
  pyrewell->_drawDebugGui = true;
  build->_debugMenuEnabled = false;
  EXPECT_FALSE(ask());
  BuildData::setInstance(nullptr);
  Core::kwObjectReleaseAndClear(project->_projectData);
  Core::kwObjectRelease(data);
  Core::kwObjectRelease(pyrewell);
  Core::kwObjectRelease(build);
}

}  // namespace
}  // namespace Tools
