#include <gtest/gtest.h>

#include <strings.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/object/containers/string_ref_list.h"
#include "core/runtime/memory/memory_context.h"
#include "core/runtime/memory/stack_memory_pool.h"
#include "framework/app/build_data.h"
#include "framework/app/device_system.h"
#include "tests/support/report_capture.h"
#include "tests/devtools/framework/tools_fixture.h"

// The level loader's menus and the memory report.

// A game that records the loads asked of it (path and whether at once).
class LoadRecordingGame : public Game {
  KW_CLASS(LoadRecordingGame, Game, KW_NO_FIELDS)
 public:
  explicit LoadRecordingGame(Core::kwMemoryPool* pool = nullptr) : Game(pool) {}
  Level* loadLevel(const char* fileName, const char*, const char*, bool load) override {
    loads.emplace_back(fileName, load);
    return nullptr;
  }
  std::vector<std::pair<std::string, bool>> loads;
};
KW_REGISTER_CLASS(LoadRecordingGame, KW_NO_FIELDS)

namespace Tools {
namespace {

class Levels : public ToolsTest {
 protected:
  Game* createGame() override {
    return static_cast<LoadRecordingGame*>(LoadRecordingGame::getClassMetaSafe()->createInstance(nullptr));
  }
  void TearDown() override {
    BuildData::setInstance(nullptr);
    Core::kwObjectRelease(build);
    ToolsTest::TearDown();
  }
  DebugLevelLoader* loaderFor(std::vector<const char*> paths) {
    build = BuildData::instantiateFromPool(nullptr);
    Core::kwStringRefList* levels = Core::kwStringRefList::instantiateFromPool(nullptr);
    for (const char* path : paths) levels->append(Core::kwStringRef(path));
    Core::kwObjectReplaceRef(build->_levels, levels);
    build->_levels = levels;
    Core::kwObjectRelease(levels);
    BuildData::setInstance(build);
    DebugLevelLoader* loader = DebugLevelLoader::getInstance();
    loader->initialize();
    return loader;
  }
  std::vector<std::string> names(const Core::kwStringRefList* list) const {
    std::vector<std::string> out;
    for (int i = 0; list != nullptr && i < list->getCount(); ++i) out.emplace_back((*list)[i].c_str());
    return out;
  }
  int levelCount() const { return game->_levels->getCount(); }

  BuildData* build = nullptr;
};

// Only a level in a folder of its own name is offered, under the folders
// between the media and the file.
TEST_F(Levels, OnlyLevelsInAFolderOfTheirOwnNameAreOffered) {
  struct Case {
    const char* path;
    bool offered;
    const char* name;
    const char* full;
  } cases[] = {
      {"levels:/Castle/Castle.kwz", true, "/Castle", "levels:/Castle/Castle.kwz"},
      {"levels:/Castle/Extra.kwz", false, "", ""},
      {"levels:/Forest/Camp/Camp.kwz", true, "/Forest/Camp", "levels:/Forest/Camp/Camp.kwz"},
      {"levels:\\Forest\\Camp\\Camp.kwz", true, "/Forest/Camp", "levels:/Forest/Camp/Camp.kwz"},
      {"levels://Mine//MINE.kwz", true, "/Mine", "levels:/Mine/MINE.kwz"},
      {"Castle.kwz", false, "", ""},
      {"", false, "", ""},
  };
  for (const Case& c : cases) {
    Core::kwStringRef name;
    Core::kwStringRef full;
    EXPECT_EQ(DebugLevelLoader::describeLevel(c.path, name, full), c.offered) << c.path;
    EXPECT_STREQ(name.isEmpty() ? "" : name.c_str(), c.name) << c.path;
    EXPECT_STREQ(full.isEmpty() ? "" : full.c_str(), c.full) << c.path;
  }
  // The build data's list, and a path too long to be one, reported.
  const std::string tooLong = "levels:/" + std::string(600, 'a') + "/a.kwz";
  Core::kwReportCapture capture;
  DebugLevelLoader* loader =
      loaderFor({"levels:/Castle/Castle.kwz", "levels:/Castle/Extra.kwz", tooLong.c_str(), "levels:/Forest/Camp/Camp.kwz"});
  EXPECT_EQ(names(loader->_levelNameList), (std::vector<std::string>{"/Castle", "/Forest/Camp"}));
  EXPECT_EQ(names(loader->_levelPathList),
            (std::vector<std::string>{"levels:/Castle/Castle.kwz", "levels:/Forest/Camp/Camp.kwz"}));
  EXPECT_EQ(capture.count(Core::kWarning), 1);
  // Without build data nothing is offered.
  BuildData::setInstance(nullptr);
  loader->initialize();
  EXPECT_EQ(loader->_levelPathList->getCount(), 0);
}

// The load entries ask the game for their level, at once or in the
// background; with only "Global" loaded no per-level entry exists and
// "Unload All" does nothing.
TEST_F(Levels, TheLoadEntriesAskForTheirLevelAndGlobalGetsNoEntries) {
  DebugLevelLoader* loader = loaderFor({"levels:/Castle/Castle.kwz"});
  loader->update();
  frame();
  EXPECT_EQ(children("Pyrewell/Levels"),
            (std::vector<std::string>{"Load Level", "Load Level Asynchronously", "Unload All"}));
  EXPECT_EQ(children("Pyrewell/Levels/Load Level"), std::vector<std::string>{"Castle"});
  loader->update();
  choose("Pyrewell/Levels/Load Level/Castle");
  frame();
  loader->update();
  choose("Pyrewell/Levels/Load Level Asynchronously/Castle");
  frame();
  loader->update();
  choose("Pyrewell/Levels/Unload All");
  frame();
  loader->update();
  frame();
  auto* recording = static_cast<LoadRecordingGame*>(game);
  EXPECT_EQ(recording->loads, (std::vector<std::pair<std::string, bool>>{{"levels:/Castle/Castle.kwz", true},
                                                                          {"levels:/Castle/Castle.kwz", false}}));
  EXPECT_EQ(levelCount(), 1);
}

// Every level after the first has its entries; "Unload All" takes the
// last level by its object until one is left (a level without a name
// too).
TEST_F(Levels, UnloadAllLeavesTheFirstLevelOfThree) {
  DebugLevelLoader* loader = loaderFor({});
  ASSERT_NE(game->createLevel("a"), nullptr);
  ASSERT_NE(game->createLevel(""), nullptr);
  ASSERT_EQ(levelCount(), 3);
  loader->update();
  frame();
  EXPECT_EQ(children("Pyrewell/Levels/a"),
            (std::vector<std::string>{"Unload", "Enabled", "Paused", "Time Scale", "Print Entities",
                                      "Print Entities And Components"}));
  EXPECT_NE(widget("Pyrewell/Levels/Unload"), nullptr) << "the nameless level's entries sit at the top";
  EXPECT_EQ(widget("Pyrewell/Levels/Global"), nullptr);
  loader->update();
  choose("Pyrewell/Levels/Unload All");
  frame();
  loader->update();
  ASSERT_EQ(levelCount(), 1);
  EXPECT_STREQ(game->_levels->getAt(0)->_name.c_str(), "Global");
  frame();
}

// A level's entries: unload, the enabled and paused switches and the
// time scale, a slider from 0 to 4 in steps of 0.1.
TEST_F(Levels, ALevelsEntriesSwitchItAndScaleItsTimeWithinZeroToFour) {
  DebugLevelLoader* loader = loaderFor({});
  Level* level = game->createLevel("a");
  ASSERT_NE(level, nullptr);
  loader->update();
  frame();
  auto* slider = widgetAs<Gui::kwGuiMenuSliderWidget>("Pyrewell/Levels/a/Time Scale");
  ASSERT_NE(slider, nullptr);
  EXPECT_FLOAT_EQ(slider->_value, 1.0f);
  EXPECT_FLOAT_EQ(slider->_minValue, 0.0f);
  EXPECT_FLOAT_EQ(slider->_maxValue, 4.0f);
  EXPECT_FLOAT_EQ(slider->_step, 0.1f);
  // Stepped up from the top of the range it stays at 4; down from 0, at 0.
  for (float start : {3.95f, 0.04f}) {
    level->_timeScale = start;
    for (int i = 0; i < 2; ++i) {
      loader->update();
      frame();
    }
    const bool up = start > 2.0f;
    loader->update();
    Gui::kwGuiMenuSliderWidget* s = widgetAs<Gui::kwGuiMenuSliderWidget>("Pyrewell/Levels/a/Time Scale");
    for (Gui::kwGuiWidget* w = s->_parent; w != nullptr; w = w->_parent) {
      if (auto* m = dynamic_cast<Gui::kwGuiMenuWidget*>(w)) m->_open = true;
    }
    frame();  // the open columns placed, the arrows with them
    loader->update();
    const Math::kwVec2f arrowMin = up ? s->_rightArrowMin : s->_leftArrowMin;
    const Math::kwVec2f arrowMax = up ? s->_rightArrowMax : s->_leftArrowMax;
    const Math::kwVec2f at = (arrowMin + arrowMax) * 0.5f;
    touch(at.x, at.y, true);
    frame();
    loader->update();
    touch(at.x, at.y, false);
    frame();
    loader->update();
    EXPECT_FLOAT_EQ(level->_timeScale, up ? 4.0f : 0.0f) << start;
    frame();
  }
  loader->update();
  choose("Pyrewell/Levels/a/Paused");
  frame();
  loader->update();
  EXPECT_TRUE(level->_paused);
  frame();
  loader->update();
  choose("Pyrewell/Levels/a/Enabled");
  frame();
  loader->update();
  EXPECT_FALSE(level->_enabled);
  frame();
  loader->update();
  choose("Pyrewell/Levels/a/Unload");
  frame();
  loader->update();
  EXPECT_EQ(levelCount(), 1);
  frame();
}

// ---- The memory report ----

class MemoryReport : public ToolsTest {
 protected:
  void TearDown() override {
    DeviceSystem::_device = 0;
    ToolsTest::TearDown();
  }
  // The shown texts from the first reading start on.
  std::vector<std::string> rowsFrom(const std::vector<std::string>& texts, const std::string& first) const {
    std::vector<std::string> out;
    bool started = false;
    for (const std::string& t : texts) {
      started = started || t == first;
      if (started) out.push_back(t);
    }
    return out;
  }
};

// The report's toggle, its rows (unnamed pools first, then the named ones
// by name ignoring case, an empty row and the totals), nine columns each,
// as wide as the screen's width asks for; "F:" reads 0 kB for a pool whose
// allocated bytes exceed its size; nothing while the memory context is not
// active.
TEST_F(MemoryReport, RowsListEveryPoolNamedOnesByNameAndFollowTheScreensWidth) {
  DebugMemoryReport* report = DebugMemoryReport::getInstance();
  report->update();
  frame();
  EXPECT_NE(widget("Pyrewell/Memory/Toggle Memory Report"), nullptr);
  EXPECT_FALSE(report->_displayReport);
  report->update();
  choose("Pyrewell/Memory/Toggle Memory Report");
  frame();
  report->update();
  EXPECT_TRUE(report->_displayReport);
  frame();

  Core::kwMemoryPool* defaultPool = Core::kwGetMemoryPool(Core::kwPoolIdDefault);
  Core::kwStackMemoryPool audio;
  ASSERT_EQ(audio.createMemory(defaultPool, 4096, 8), 0);
  audio.setName("audio");
  ASSERT_EQ(audio.activate(), 0);
  Core::kwStackMemoryPool strings;
  ASSERT_EQ(strings.createMemory(defaultPool, 4096, 8), 0);
  strings.setName("STRING");
  ASSERT_EQ(strings.activate(), 0);
  // More allocated than its size: the free column shows none.
  const size_t size = audio._size;
  audio._totalAllocated = size + 8192;
  DeviceSystem::_device = 16;  // a screen 2048 pixels wide: every column twice its base width
  report->drawReport(Math::kwVec2f(10.0f, 500.0f));
  frame();
  const std::vector<std::string> texts = shownTexts();
  std::vector<std::string> firstColumn;
  for (const std::string& t : texts) {
    if (!t.empty() && t.back() == ':' && t != "S:" && t != "A:" && t != "P:" && t != "F:") firstColumn.push_back(t);
  }
  ASSERT_GE(firstColumn.size(), 3u);
  EXPECT_EQ(firstColumn.back(), "Totals:");
  size_t unnamed = 0;
  while (unnamed < firstColumn.size() && firstColumn[unnamed] == "(null):") ++unnamed;
  std::vector<std::string> named(firstColumn.begin() + static_cast<long>(unnamed), firstColumn.end() - 1);
  EXPECT_TRUE(std::is_sorted(named.begin(), named.end(), [](const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
  }));
  const auto at = [&](const char* name) { return std::find(named.begin(), named.end(), name) - named.begin(); };
  EXPECT_LT(at("audio:"), at("Default:"));
  EXPECT_LT(at("Default:"), at("STRING:"));
  // The audio row: its cells in order, the free bytes none; column i
  // starting where the ones before it end, 10 apart.
  const std::vector<std::string> row = rowsFrom(texts, "audio:");
  ASSERT_GE(row.size(), 9u);
  EXPECT_EQ(row[1], "S:");
  EXPECT_EQ(row[2], std::to_string(size >> 10) + " kB");
  EXPECT_EQ(row[4], std::to_string((size + 8192) >> 10) + " kB");
  EXPECT_EQ(row[7], "F:");
  EXPECT_EQ(row[8], "0 kB\n");
  const int first = findText("audio:");
  ASSERT_GE(first, 0);
  EXPECT_FLOAT_EQ(text(first)->_position.x + w("audio:"), 10.0f + 400.0f) << "right-aligned in 200 x 2";
  EXPECT_FLOAT_EQ(text(first + 1)->_position.x, 10.0f + 400.0f + 10.0f) << "S: after the name column";
  EXPECT_FLOAT_EQ(text(first + 3)->_position.x, 10.0f + 400.0f + 10.0f + 70.0f + 10.0f + 200.0f + 10.0f)
      << "A: after the size column";
  // Rows one line apart, the totals one empty line below the last pool.
  const int totals = findText("Totals:");
  ASSERT_GE(totals, 0);
  EXPECT_FLOAT_EQ(text(totals)->_position.y, 500.0f + fh());
  audio._totalAllocated = 0;

  // While the memory context is not active, nothing is drawn.
  Core::kwMemoryContext* context = Core::kwMemoryContext::get();
  context->_active = false;
  report->drawReport(Math::kwVec2f(10.0f, 500.0f));
  context->_active = true;
  frame();
  EXPECT_EQ(findText("Totals:"), -1);
  audio.deactivate();
  strings.deactivate();
}

}  // namespace
}  // namespace Tools
