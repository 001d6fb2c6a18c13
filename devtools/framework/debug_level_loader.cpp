/*
 * Turns the build data's level list into debug menu entries and draws a table of memory pool
 * sizes. The loader's initialize filters the paths through describeLevel into two parallel lists,
 * which update reads each frame to build the load entries before it handles the levels already
 * loaded. The memory report's update handles its check box, then drawReport gathers the pools and
 * passes each row to drawReportLine. Both updates do nothing without a GUI context, and both ask
 * for their entries again on every call.
 */
#include "devtools/framework/debug_level_loader.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <strings.h>
#include <vector>

#include "core/io/file_path.h"
#include "core/runtime/memory/memory_context.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_index_table.h"
#include "core/runtime/text/report.h"
#include "core/runtime/text/string_buf.h"
#include "core/runtime/text/string_utils.h"
#include "devtools/gui/gui_context.h"
#include "devtools/gui/gui_menus.h"
#include "devtools/gui/gui_widget.h"
#include "framework/app/build_data.h"
#include "framework/app/device_system.h"
#include "framework/game/game.h"
#include "framework/level/level.h"

using namespace Core;

KW_REGISTER_CLASS(DebugLevelLoader, KW_FIELDS_DebugLevelLoader, ::Core::kwInstancePool{"PyrewellDebug"})
KW_REGISTER_CLASS(DebugMemoryReport, KW_FIELDS_DebugMemoryReport, ::Core::kwInstancePool{"PyrewellDebug"})

namespace {

// Gives a pointer that is not null, as the "%s" formats and loadLevel calls below need.
const char* orEmpty(const kwStringRef& text) { return text.isEmpty() || text.c_str() == nullptr ? "" : text.c_str(); }

// A path object of the platform, released with the holder.
struct PathObject {
  // The path may come back null, so users test it before calling set.
  PathObject() : path(kwFilePath::instantiate(nullptr)) {}
  ~PathObject() { kwObjectRelease(path); }
  PathObject(const PathObject&) = delete;
  PathObject& operator=(const PathObject&) = delete;
  kwFilePath* path;
};

bool isSeparator(char c) { return c == '/' || c == '\\'; }

Gui::kwGuiMenuOptionWidget* option(Gui::kwGuiContext* gui, const char* path) { return gui->menu(path); }

// Asks for the entry and tests it in one step, so a call also requests the entry for this frame;
// no entry counts as not clicked.
bool clicked(Gui::kwGuiContext* gui, const char* path) {
  Gui::kwGuiMenuOptionWidget* entry = option(gui, path);
  return entry != nullptr && entry->get_Clicked(true);
}

}  // namespace

// ---- DebugLevelLoader ----

bool DebugLevelLoader::describeLevel(const char* text, kwStringRef& menuName, kwStringRef& enginePath) {
  // Cleared before any test, so a false result leaves both outputs empty.
  menuName = kwStringRef();
  enginePath = kwStringRef();
  if (text == nullptr || text[0] == '\0') return false;
  PathObject path;
  if (path.path == nullptr || path.path->set(text) != 0) return false;
  // The pieces between separators, empty ones dropped.
  struct Piece {
    const char* start;
    size_t length;
  };
  // "levels:/Castle/Castle.kwz" splits into "levels:", "Castle" and "Castle.kwz". The pieces point
  // into text and are not null-terminated, so their lengths must be used.
  std::vector<Piece> pieces;
  for (const char* p = text; *p != '\0';) {
    while (*p != '\0' && isSeparator(*p)) ++p;
    const char* start = p;
    while (*p != '\0' && !isSeparator(*p)) ++p;
    if (p > start) pieces.push_back({start, static_cast<size_t>(p - start)});
  }
  // A folder and a file are the least that can be compared.
  if (pieces.size() < 2) return false;
  const Piece& folder = pieces[pieces.size() - 2];
  const char* file = path.path->getFile();
  // The lengths are compared first because strncasecmp stops at the folder's length: folder
  // "Castle" would otherwise match a file named "Castle2". Case is ignored.
  if (file == nullptr || std::strlen(file) != folder.length || strncasecmp(folder.start, file, folder.length) != 0) {
    return false;
  }
  kwStackStringBuf<kPathBuffer> name;
  // The first piece (the root) and the last (the file) are left out: "levels:", "Forest", "Camp",
  // "Camp.kwz" uses indices 1 and 2 and gives "/Forest/Camp".
  for (size_t i = 1; i + 1 < pieces.size(); ++i) {
    name.appendChar('/');
    name.appendBytes(pieces[i].start, static_cast<int>(pieces[i].length));
  }
  // With '/' separators, one between two parts.
  kwStackStringBuf<kPathBuffer> full;
  for (const char* c = path.path->getPath(); c != nullptr && *c != '\0'; ++c) {
    const bool separator = isSeparator(*c);
    // A separator after a '/' is dropped, so "levels:\Castle//Castle.kwz" becomes
    // "levels:/Castle/Castle.kwz".
    if (separator && full.length() > 0 && full.c_str()[full.length() - 1] == '/') continue;
    full.appendChar(separator ? '/' : *c);
  }
  menuName = kwStringRef(name.c_str());
  enginePath = kwStringRef(full.c_str());
  return true;
}

void DebugLevelLoader::initialize() {
  if (_levelPathList == nullptr || _levelNameList == nullptr) return;
  _levelPathList->removeAll();
  _levelNameList->removeAll();
  const BuildData* build = BuildData::getInstance();
  const kwStringRefList* levels = build != nullptr ? build->_levels : nullptr;
  for (int i = 0; levels != nullptr && i < levels->getCount(); ++i) {
    const char* text = orEmpty((*levels)[i]);
    kwStringRef name;
    kwStringRef full;
    // describeLevel returns false both for text that is no path and for a level outside a folder
    // of its own name. Setting the path here first tells them apart: the former is reported, the
    // latter skipped silently.
    PathObject check;
    if (check.path == nullptr || check.path->set(text) != 0) {
      kwReportWarning("DebugLevelLoader: the build data's level \"%.300s\" is no file path; it is not offered.", text);
      continue;
    }
    if (!describeLevel(text, name, full)) continue;
    // Both lists grow together, after the last test that can skip a level, so an index means the
    // same level in each.
    _levelPathList->append(full);
    _levelNameList->append(name);
  }
}

void DebugLevelLoader::update() {
  Gui::kwGuiContext* gui = Gui::kwGuiContext::findInstance();
  Game* game = Game::findInstance();
  if (gui == nullptr) return;
  // The smaller count keeps the index valid in both lists.
  const int offered = _levelPathList != nullptr && _levelNameList != nullptr
                          ? std::min(_levelPathList->getCount(), _levelNameList->getCount())
                          : 0;
  for (int i = 0; i < offered; ++i) {
    const char* name = orEmpty((*_levelNameList)[i]);
    kwStackStringBuf<kPathBuffer> now("Pyrewell/Levels/Load Level/%s", name);
    // The click is tested before the game, so the entry is requested even when there is no game to
    // load into.
    if (clicked(gui, now.c_str()) && game != nullptr) game->loadLevel(orEmpty((*_levelPathList)[i]), true);
    kwStackStringBuf<kPathBuffer> background("Pyrewell/Levels/Load Level Asynchronously/%s", name);
    if (clicked(gui, background.c_str()) && game != nullptr) game->loadLevel(orEmpty((*_levelPathList)[i]), false);
  }
  LevelList* levels = game != nullptr ? game->_levels : nullptr;
  for (int i = 1; levels != nullptr && i < levels->getCount(); ++i) {
    Level* level = levels->getAt(i);
    if (level == nullptr) continue;
    kwStackStringBuf<kPathBuffer> base("Pyrewell/Levels/%s", orEmpty(level->_name));
    kwStackStringBuf<kPathBuffer> path("%s/Unload", base.c_str());
    if (clicked(gui, path.c_str())) {
      // The level may be gone now; the next one took its index.
      game->unloadLevel(level);
      // Unloading index 2 sets i to 1, and the loop's increment brings it back to 2, where the
      // following level now is. The count is read again on each pass for the same reason.
      --i;
      continue;
    }
    path.format("%s/Enabled", base.c_str());
    if (Gui::kwGuiMenuCheckboxWidget* box = gui->menuCheckbox(path.c_str(), level->_enabled)) {
      bool state = level->_enabled;
      if (box->getClicked(state)) {
        // A changed enabled state must also be applied to the level; pause and time scale below
        // are just stored.
        level->_enabled = state;
        level->applyEnabled();
      }
    }
    path.format("%s/Paused", base.c_str());
    if (Gui::kwGuiMenuCheckboxWidget* box = gui->menuCheckbox(path.c_str(), level->_paused)) {
      bool state = level->_paused;
      if (box->getClicked(state)) level->_paused = state;
    }
    path.format("%s/Time Scale", base.c_str());
    if (Gui::kwGuiMenuSliderWidget* slider = gui->menuSlider(path.c_str(), level->_timeScale, 0.1f, 0.0f, 4.0f)) {
      float value = level->_timeScale;
      if (slider->getClicked(value)) level->_timeScale = value;
    }
    path.format("%s/%s", base.c_str(), "Print Entities");
    if (clicked(gui, path.c_str())) level->printEntities(false);
    path.format("%s/%s", base.c_str(), "Print Entities And Components");
    if (clicked(gui, path.c_str())) level->printEntities(true);
  }
  // The game needs no test of its own here: levels is null whenever the game is.
  if (clicked(gui, "Pyrewell/Levels/Unload All") && levels != nullptr) {
    // By the last level's object: a level without a name is unloaded too,
    // and a step that changes nothing ends the loop.
    while (levels->getCount() > 1) {
      const int before = levels->getCount();
      // Works from the end: with three levels, index 2 goes first, then index 1, and index 0
      // stays.
      game->unloadLevel(levels->getAt(before - 1));
      if (levels->getCount() >= before) break;
    }
  }
}

// ---- DebugMemoryReport ----

namespace {

struct Column {
  float baseWidth;
  bool rightAligned;
};
// Even columns hold the name and the numbers and end at their right edge; odd ones hold the short
// labels and start at their left edge. The order must match the cells filled in drawReportLine.
constexpr Column kColumns[DebugMemoryReport::kColumnCount] = {
    {200.0f, true}, {35.0f, false}, {100.0f, true}, {85.0f, false}, {100.0f, true},
    {35.0f, false}, {100.0f, true}, {35.0f, false}, {100.0f, true},
};

const Math::kwVec4uc kReportColor(255, 255, 255, 255);

}  // namespace

float DebugMemoryReport::columnWidth(int column) {
  if (column < 0 || column >= kColumnCount) return 0.0f;
  const int screenWidth = DeviceSystem::getScreenWidth(DeviceSystem::getDeviceKind());
  // On a screen 1280 wide, a base width of 100 becomes 125.
  return kColumns[column].baseWidth * static_cast<float>(screenWidth) / 1024.0f;
}

void DebugMemoryReport::update() {
  Gui::kwGuiContext* gui = Gui::kwGuiContext::findInstance();
  if (gui == nullptr) return;
  if (Gui::kwGuiMenuCheckboxWidget* box = gui->menuCheckbox("Pyrewell/Memory/Toggle Memory Report", _displayReport)) {
    bool state = _displayReport;
    if (box->getClicked(state)) _displayReport = state;
  }
  // Tested after the check box, so the report can be switched on while it is hidden. The root
  // widget's bounds are needed to place the table.
  if (!_displayReport || gui->_rootWidget == nullptr) return;
  const Gui::kwGuiWidget* root = gui->_rootWidget;
  drawReport(Math::kwVec2f(root->_min.x + 10.0f, root->_max.y - 3.0f * gui->getFontHeight()));
}

void DebugMemoryReport::drawReport(Math::kwVec2f position) {
  Gui::kwGuiContext* gui = Gui::kwGuiContext::findInstance();
  kwMemoryContext* context = kwMemoryContext::get();
  if (gui == nullptr || context == nullptr || !context->isActive()) return;
  const float h = gui->getFontHeight();
  const kwPoolIndexTable& table = context->getPoolTable();
  std::vector<const kwMemoryPool*> unnamed;
  std::vector<const kwMemoryPool*> named;
  uint64_t size = 0;
  uint64_t allocated = 0;
  uint64_t peak = 0;
  uint64_t available = 0;
  // A slot's pool is fetched only when the slot is in use.
  for (int i = 0; i < table.size(); ++i) {
    const kwMemoryPool* pool = table.inUse(i) ? table.get(i) : nullptr;
    if (pool == nullptr) continue;
    (pool->getName()[0] == '\0' ? unnamed : named).push_back(pool);
    size += pool->_size;
    allocated += pool->_totalAllocated;
    peak += pool->_peakTotalAllocated;
    available += pool->getAvailableBytes();
    // Moves the start down one row per pool, so that the rows can be drawn upward again. With
    // three pools, a start of 100 and a font height of 10, y falls to 70; the rows go to 70, 80
    // and 90.
    position.y -= h;
  }
  // Stable, so pools whose names are equal ignoring case keep their table order.
  std::stable_sort(named.begin(), named.end(),
                   [](const kwMemoryPool* a, const kwMemoryPool* b) { return kwStricmp(a->getName(), b->getName()) < 0; });
  for (const std::vector<const kwMemoryPool*>* group : {&unnamed, &named}) {
    for (const kwMemoryPool* pool : *group) {
      drawReportLine(position, group == &unnamed ? "(null)" : pool->getName(), pool->_size, pool->_totalAllocated,
                     pool->_peakTotalAllocated, pool->getAvailableBytes());
      position.y += h;
    }
  }
  // Leaves one row empty: in the example above y is back at 100, and the totals go to 110.
  position.y += h;
  drawReportLine(position, "Totals", size, allocated, peak, available);
}

void DebugMemoryReport::drawReportLine(Math::kwVec2f position, const char* name, uint64_t size, uint64_t allocated,
                                       uint64_t peak, uint64_t available) {
  Gui::kwGuiContext* gui = Gui::kwGuiContext::findInstance();
  if (gui == nullptr) return;
  char cells[kColumnCount][128];
  // Longer names are cut to fit the 128-byte cell.
  std::snprintf(cells[0], sizeof cells[0], "%s:", name != nullptr ? name : "(null)");
  std::snprintf(cells[1], sizeof cells[1], "S:");
  // The shift rounds down, and the totals are summed in bytes first: two pools of 1536 bytes show
  // 1 kB each, but 3 kB in the totals row.
  std::snprintf(cells[2], sizeof cells[2], "%" PRIu64 " kB", size >> 10);
  std::snprintf(cells[3], sizeof cells[3], "A:");
  std::snprintf(cells[4], sizeof cells[4], "%" PRIu64 " kB", allocated >> 10);
  std::snprintf(cells[5], sizeof cells[5], "P:");
  std::snprintf(cells[6], sizeof cells[6], "%" PRIu64 " kB", peak >> 10);
  std::snprintf(cells[7], sizeof cells[7], "F:");
  std::snprintf(cells[8], sizeof cells[8], "%" PRIu64 " kB\n", available >> 10);
  float x = position.x;
  for (int c = 0; c < kColumnCount; ++c) {
    const float width = columnWidth(c);
    // With x at 10, a width of 100 and text 40 wide, right-aligned text starts at 70 and ends at
    // 110. Text wider than its column reaches left of x.
    const float textX = kColumns[c].rightAligned ? x + width - gui->getStringWidth(cells[c]) : x;
    gui->drawText(Math::kwVec2f(textX, position.y), cells[c], kReportColor, 0.5f, 1.0f, 0);
    // The gap is added as it is; the widths alone follow the screen size.
    x += width + kColumnGap;
  }
}
