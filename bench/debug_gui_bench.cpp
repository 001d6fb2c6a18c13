// The debug GUI's frame: 795 texts queued directly and 200 menu entries
// asked for by path (five open columns of 40, one in the other), then the
// GUI's update, which lays the entries out and queues their boxes and
// labels (1,000 texts in all, the pool's size). The peer is a plain loop
// that writes the positions, strings, colours and depths the GUI wrote
// into the same pooled kwText and kwSprite records, without the GUI
// between. GuiFrame and PlainLoop time each side on its own; ByTurns runs
// them by turns in one process and prints both times and their ratio
// (goal: at most 2).
//
// GuiFrameWithFrameworkMenus is the same frame with the framework's debug
// menus in it, on a game with its level "Global": before the GUI's update
// the menus walk the debug settings' 21 fields (each categorised one asks
// for its entries under "Pyrewell", the settings are applied) and the
// level loader asks for its own, with "Pyrewell" and its Performance column
// open as a tap opens them. The direct texts give way to the framework's
// labels, so the frame still queues the pool's 1,000 texts and none is
// dropped; its counters give the texts, boxes and direct texts. It runs
// last: the game and the menus start in its first call, and the rows before
// it see the GUI alone. Set it beside PlainLoop.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/best_of_turns.h"
#include "core/io/core_storage_services.h"
#include "core/runtime/memory/core_startup.h"
#include "core/utils/frame_time.h"
#include "devtools/framework/debug_menu.h"
#include "devtools/gui/gui_bindings.h"
#include "devtools/gui/gui_context.h"
#include "devtools/gui/gui_menus.h"
#include "framework/game/game.h"
#include "gfx/device/gl/gl_recording.h"
#include "gfx/device/visual_context.h"
#include "gfx/display/window.h"
#include "render/context/render_context.h"
#include "render/sprite/sprite_manager.h"
#include "render/text/text_manager.h"

namespace {

constexpr int kDirectTexts = 795;
constexpr int kColumns = 5;
constexpr int kEntries = 40;

// What one text or box of the frame was given.
struct TextRecord {
  Render::kwText* text;
  Math::kwVec2f position;
  std::string string;
  Math::kwVec4uc color;
  float depth;
};
struct BoxRecord {
  Render::kwSprite* sprite;
  Math::kwVec2f min, max;
  Math::kwVec4uc color;
  float depth;
};

struct Fixture {
  Fixture() {
    Core::kwInstallCoreStorageServices();
    Core::kwCoreInit(Core::kwCoreHeaderVersion);
    gl.install();
    device = static_cast<Gfx::kwVisualContext*>(Gfx::kwPlatformVisualContext::getClassMetaSafe()->createInstance(nullptr));
    device->_maxTextureUnits = 8;
    device->setDefaultState();
    device->setViewport(0, 0, 1024, 768, 0.0f, 1.0f);
    auto* window = static_cast<Display::kwQuernWindow*>(Display::kwQuernWindow::getClassMetaSafe()->createInstance(nullptr));
    window->_width = 1024;
    window->_height = 768;
    Core::kwObjectReplaceRef(window->_vc, device);
    window->_vc = device;
    window->_open = true;
    render = Render::kwRenderContext::getInstance();
    render->setWindow(window);
    window->release();
    render->setup();
    Gui::kwRegisterGuiClasses();
    clock = static_cast<Utils::kwFrameTime*>(Utils::kwFrameTime::getClassMetaSafe()->createInstance(nullptr));
    clock->_secondsDelta = 1.0f / 30.0f;
    gui = Gui::kwGuiContext::getInstance();
    gui->init(nullptr);
    // Five columns of 40, each opened from the first entry of the one
    // before: "Bench/L0-00/L1-00/.../L4-39".
    std::string prefix = "Bench";
    for (int c = 0; c < kColumns; ++c) {
      for (int e = 0; e < kEntries; ++e) {
        char entry[32];
        std::snprintf(entry, sizeof entry, "/L%d-%02d", c, e);
        paths.push_back(prefix + entry);
      }
      char first[32];
      std::snprintf(first, sizeof first, "/L%d-00", c);
      prefix += first;
    }
    for (int i = 0; i < kDirectTexts; ++i) lines.push_back("statistic " + std::to_string(i) + ": 12.5 ms");
    for (int i = 0; i < 4; ++i) guiFrame();
    // Open the chain, let the columns fade in.
    for (Gui::kwGuiWidget* w = gui->menu(paths.back().c_str())->_parent; w != nullptr; w = w->_parent) {
      if (auto* menu = dynamic_cast<Gui::kwGuiMenuWidget*>(w)) menu->_open = true;
    }
    for (int i = 0; i < 10; ++i) guiFrame();
    record();
  }

  void guiFrame() {
    for (int i = 0; i < kDirectTexts; ++i) {
      gui->drawText(Math::kwVec2f(700.0f, static_cast<float>(i % 40) * 18.0f), lines[i].c_str(),
                    Math::kwVec4uc(255, 255, 0, 255), 0.5f, 1.0f, 0);
    }
    for (const std::string& path : paths) gui->menu(path.c_str());
    gui->update(clock);
  }

  // What the last frame wrote into the pooled items.
  void record() {
    for (int i = 0; i < gui->_previousTextCount; ++i) {
      Render::kwText* t = gui->_textList->getAt(i);
      texts.push_back({t, t->_position, t->_string.c_str(), t->_color, t->_depth});
    }
    for (int i = 0; i < gui->_previousSpriteCount; ++i) {
      Render::kwSprite* s = gui->_spriteList->getAt(i);
      boxes.push_back({s, s->_positions[0], s->_positions[3], s->_colors[0], s->_depth});
    }
  }

  // The peer: the same records written without the GUI.
  void plainLoop() {
    for (const TextRecord& r : texts) {
      Render::kwText* t = r.text;
      t->_hidden = false;
      t->_position = r.position;
      t->setString(r.string.c_str());
      t->_color = r.color;
      t->_scale = Math::kwVec2f(1.0f, 1.0f);
      t->_horizontalAlignment = 0;
      t->_shadow = true;
      t->_shadowColor = Math::kwVec4uc(0, 0, 0, r.color.a);
      t->_depth = r.depth;
      t->setWordWrap(true);
      t->setClip(false);
      t->_modelClass = gui->_modelClass;
    }
    for (const BoxRecord& r : boxes) {
      Render::kwSprite* s = r.sprite;
      s->_hidden = false;
      s->_visibilityDirty = true;
      s->setRect(r.min, r.max);
      s->setColor(r.color);
      s->_depth = r.depth;
      s->_image.release();
      s->_modelClass = gui->_modelClass;
    }
  }

  // The game, its level "Global" and the framework's menus, started once;
  // then "Pyrewell" and its Performance column opened and faded in, and
  // the direct texts cut to what the pool has left beside the menus.
  void startFrameworkMenus() {
    if (menus != nullptr) return;
    Game* game = Game::getInstance();
    game->initialize();
    game->createLevel("Global");
    menus = DebugMenu::getInstance();
    menus->initialize();
    frameworkDirectTexts = kDirectTexts;
    for (int i = 0; i < 4; ++i) frameworkFrame();
    for (const char* path : {"Pyrewell", "Pyrewell/Performance"}) {
      if (auto* entry = dynamic_cast<Gui::kwGuiMenuWidget*>(find(path))) entry->_open = true;
    }
    for (int i = 0; i < 10; ++i) frameworkFrame();
    // A frame without direct texts counts the menus' own.
    frameworkDirectTexts = 0;
    frameworkFrame();
    frameworkDirectTexts = Gui::kGuiMaxTexts - gui->_previousTextCount;
    if (frameworkDirectTexts < 0) frameworkDirectTexts = 0;
    if (frameworkDirectTexts > kDirectTexts) frameworkDirectTexts = kDirectTexts;
    for (int i = 0; i < 4; ++i) frameworkFrame();
  }

  // The widget at a path (parts split at '/'), or null.
  Gui::kwGuiWidget* find(const std::string& path) const {
    Gui::kwGuiWidget* at = gui->_rootWidget;
    size_t from = 0;
    while (at != nullptr && from <= path.size()) {
      const size_t slash = std::min(path.find('/', from), path.size());
      const std::string part = path.substr(from, slash - from);
      Gui::kwGuiWidget* next = nullptr;
      for (int i = 0; i < at->getChildCount() && next == nullptr; ++i) {
        Gui::kwGuiWidget* child = at->getChild(i);
        if (child != nullptr && !child->_text.isEmpty() && part == child->_text.c_str()) next = child;
      }
      at = next;
      from = slash + 1;
    }
    return at;
  }

  // The GUI frame with the framework's menus asked for before the GUI's
  // update.
  void frameworkFrame() {
    for (int i = 0; i < frameworkDirectTexts; ++i) {
      gui->drawText(Math::kwVec2f(700.0f, static_cast<float>(i % 40) * 18.0f), lines[i].c_str(),
                    Math::kwVec4uc(255, 255, 0, 255), 0.5f, 1.0f, 0);
    }
    for (const std::string& path : paths) gui->menu(path.c_str());
    menus->update();
    gui->update(clock);
  }

  Gfx::kwGlRecorder gl;
  Gfx::kwVisualContext* device = nullptr;
  Render::kwRenderContext* render = nullptr;
  Utils::kwFrameTime* clock = nullptr;
  Gui::kwGuiContext* gui = nullptr;
  DebugMenu* menus = nullptr;
  int frameworkDirectTexts = kDirectTexts;
  std::vector<std::string> paths;
  std::vector<std::string> lines;
  std::vector<TextRecord> texts;
  std::vector<BoxRecord> boxes;
};

Fixture& fixture() {
  static Fixture* f = new Fixture();
  return *f;
}

void GuiFrame(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) f.guiFrame();
  state.counters["texts"] = static_cast<double>(f.texts.size());
  state.counters["boxes"] = static_cast<double>(f.boxes.size());
}

void PlainLoop(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) f.plainLoop();
}

// Each iteration is the best of nine runs of each side by turns; the
// counters keep the best over the iterations and their ratio.
void ByTurns(benchmark::State& state) {
  Fixture& f = fixture();
  double oursBest = 1e30;
  double peerBest = 1e30;
  for (auto _ : state) {
    double ours = 0.0;
    double peer = 0.0;
    KwBench::bestOfTurns([&] { f.guiFrame(); }, [&] { f.plainLoop(); }, ours, peer);
    if (ours < oursBest) oursBest = ours;
    if (peer < peerBest) peerBest = peer;
  }
  state.counters["ours_us"] = oursBest * 1e6;
  state.counters["peer_us"] = peerBest * 1e6;
  state.counters["ratio"] = peerBest > 0.0 ? oursBest / peerBest : 0.0;
}

void GuiFrameWithFrameworkMenus(benchmark::State& state) {
  Fixture& f = fixture();
  f.startFrameworkMenus();
  for (auto _ : state) f.frameworkFrame();
  state.counters["texts"] = static_cast<double>(f.gui->_previousTextCount);
  state.counters["boxes"] = static_cast<double>(f.gui->_previousSpriteCount);
  state.counters["direct"] = static_cast<double>(f.frameworkDirectTexts);
}

BENCHMARK(GuiFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(ByTurns)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(GuiFrameWithFrameworkMenus)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
