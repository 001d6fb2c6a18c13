// libFuzzer target: the framework's debug menus on stored settings and
// graph data from the bytes. The input holds two object files and then
// operations:
//
//   byte 0          bit 0: the settings file is binary (KWB), else text
//                   (KWX); bit 1: the same for the graphs file
//   2 bytes, bytes  the length and the bytes of the settings file, loaded
//                   as "game_debug_settings" (its object "debug_settings",
//                   a channel table, anything else)
//   2 bytes, bytes  the same for the graphs file, "pyrewell_debug_graphs"
//                   (its "cpuGraph", "gpuGraph" and their segments)
//   operations      each a byte (its kind) and the bytes it reads: a frame
//                   (the menus, the memory report, the performance display
//                   and the GUI's update, every 25th frame rendered on the
//                   recording fake of OpenGL ES), a click on any entry of
//                   the menus (chosen by index), a reflective write of a
//                   settings field (its text form), a performance switch
//
// The menus start on the loaded settings (or their defaults) and apply
// them every frame; at most 200 frames run. At the end the menus let the
// settings go, the files are unloaded and the GUI's tree emptied.
//
// Built and run by scripts/fuzz.sh (fuzz/CMakeLists.txt).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/object/meta/meta_field.h"
#include "core/object/meta/meta_object.h"
#include "core/runtime/text/report.h"
#include "core/utils/frame_time.h"
#include "devtools/debug/debug_tools.h"
#include "devtools/gui/gui_bindings.h"
#include "devtools/gui/gui_context.h"
#include "devtools/gui/gui_menus.h"
#include "fuzz/framework_files_fuzz.h"
#include "fuzz/render_fuzz_engine.h"
#include "framework/app/framework.h"
#include "framework/game/game.h"
#include "framework/systems_level/query_system.h"

namespace {

// The project folder of the data roots (the files' names give their
// namespaces).
constexpr const char* kSettingsFolder = "ram:/data/project/";

struct Engine {
  kwfuzz::RenderEngine render;
  Gui::kwGuiContext* gui = nullptr;
  Utils::kwFrameTime* clock = nullptr;
};

Engine& engine() {
  static Engine e = [] {
    Engine made;
    kwfuzz::startFramework();
    Gfx::kwRegisterStartupGraphicsClasses();
    made.render = kwfuzz::makeRenderEngine(640, 480);
    if (made.render.context == nullptr) return made;
    made.render.context->setup();
    Gui::kwRegisterGuiClasses();
    made.clock = static_cast<Utils::kwFrameTime*>(Utils::kwFrameTime::getClassMetaSafe()->createInstance(nullptr));
    Framework::frameTime = made.clock;
    made.gui = Gui::kwGuiContext::getInstance();
    if (made.gui != nullptr) made.gui->init(nullptr);
    if (Game* game = Game::getInstance()) {
      game->initialize();
      game->createLevel("Global");
    }
    return made;
  }();
  return e;
}

// Reads the input front to back; past its end every read gives zeros.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : _data(data), _size(size) {}
  bool done() const { return _at >= _size; }
  uint8_t byte() { return _at < _size ? _data[_at++] : 0; }
  size_t length() {
    size_t n = byte();
    return n | static_cast<size_t>(byte()) << 8;
  }
  // n bytes (fewer at the end of the input).
  std::string bytes(size_t n) {
    const size_t take = _at + n <= _size ? n : _size - _at;
    std::string out(reinterpret_cast<const char*>(_data + _at), take);
    _at += take;
    return out;
  }
  std::string text() {
    std::string out = bytes(byte());
    for (char& c : out) {
      if (c == '\0') c = ' ';
    }
    return out;
  }

 private:
  const uint8_t* _data;
  size_t _size;
  size_t _at = 0;
};

// Writes and loads one object file of the input; its path, or "" when it
// did not load.
std::string loadFile(const char* name, bool binary, const std::string& bytes) {
  const std::string path = std::string(kSettingsFolder) + name + (binary ? ".kwb" : ".kwx");
  if (!kwfuzz::writeDataFile(path.c_str(), reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())) return "";
  Core::kwObjectDirectory* directory = loadObjectDirectory(path.c_str(), nullptr, true);
  if (directory == nullptr) return "";
  kwfuzz::useDirectory(directory);
  return path;
}

// Every menu entry of the tree, depth first.
void collect(Gui::kwGuiWidget* widget, std::vector<Gui::kwGuiWidget*>& out) {
  for (int i = 0; widget != nullptr && i < widget->getChildCount(); ++i) {
    Gui::kwGuiWidget* child = widget->getChild(i);
    if (dynamic_cast<Gui::kwGuiMenuWidget*>(child) != nullptr) out.push_back(child);
    collect(child, out);
  }
}

void choose(Gui::kwGuiContext* gui, Gui::kwGuiWidget* entry) {
  for (Gui::kwGuiWidget* w = entry->_parent; w != nullptr; w = w->_parent) {
    if (auto* menu = dynamic_cast<Gui::kwGuiMenuWidget*>(w)) menu->_open = true;
  }
  gui->_focusWidget = entry;
  gui->_input->_currentPressState |= Gui::guiButtonBit(Gui::kGuiAccept);
}

void frame(Engine& e, int frames) {
  DebugMemoryReport::getInstance()->update();
  DebugMenu::getInstance()->update();
  DebugPerformance::getInstance()->update();
  e.clock->_secondsDelta = 1.0f / 30.0f;
  e.gui->update(e.clock);
  if (frames % 25 == 0) e.render.context->renderFrame();
}

void run(Engine& e, Reader& in) {
  DebugMenu* menu = DebugMenu::getInstance();
  menu->initialize();
  int frames = 0;
  while (!in.done() && frames < 200) {
    const uint8_t op = in.byte();
    switch (op % 4) {
      case 0:
        frame(e, ++frames);
        break;
      case 1: {
        std::vector<Gui::kwGuiWidget*> entries;
        collect(e.gui->_rootWidget, entries);
        const size_t pick = in.length();
        if (!entries.empty()) choose(e.gui, entries[pick % entries.size()]);
        break;
      }
      case 2: {
        // A reflective write, as the live-edit link makes it: the field's
        // text form, then its invalidate function.
        DebugSettings* settings = menu->getSettings();
        Core::kwMetaObject* meta = settings != nullptr ? settings->getMeta() : nullptr;
        const uint8_t which = in.byte();
        const std::string value = in.text();
        if (meta == nullptr || meta->getMetaFieldCount() == 0) break;
        Core::kwMetaField* field = meta->getMetaField(which % meta->getMetaFieldCount());
        if (field->isOfType(Core::kwObjectRefMetaField::getClassMetaSafe())) break;
        field->parseValue(field->valueIn(settings), value.c_str(), nullptr);
        if (Core::kwInvalidateFunction invalidate = field->getInvFunction()) invalidate(settings);
        break;
      }
      default: {
        DebugPerformance* performance = DebugPerformance::getInstance();
        const uint8_t bits = in.byte();
        performance->_showFpsScale = (bits & 1) != 0;
        performance->_showMillisecondScale = (bits & 2) != 0;
        performance->_showLegend = (bits & 4) != 0;
        performance->_showLabels = (bits & 8) != 0;
        performance->_showOverdrawCounts = (bits & 16) != 0;
        DebugMemoryReport::getInstance()->_displayReport = (bits & 32) != 0;
        break;
      }
    }
  }
  frame(e, 25);
  menu->deinitialize();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  engine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Engine& e = engine();
  if (e.gui == nullptr || size > (1u << 17)) return 0;
  Reader in(data, size);
  const uint8_t flags = in.byte();
  const std::string settingsBytes = in.bytes(in.length());
  const std::string graphsBytes = in.bytes(in.length());
  const std::string settings = loadFile("game_debug_settings", (flags & 1) != 0, settingsBytes);
  const std::string graphs = loadFile("pyrewell_debug_graphs", (flags & 2) != 0, graphsBytes);
  run(e, in);
  if (!settings.empty()) unloadObjectDirectory(settings.c_str());
  if (!graphs.empty()) unloadObjectDirectory(graphs.c_str());
  // The tree goes for the next input, and the switches the settings set
  // with it.
  e.gui->_focusWidget = nullptr;
  while (e.gui->_rootWidget->getChildCount() > 0) e.gui->_rootWidget->removeChild(e.gui->_rootWidget->getChildCount() - 1);
  e.gui->update(e.clock);
  QuerySystem::setShowWireframes(false);
  Core::kwSetNotifyReportLevel(Core::kNotice);
  return 0;
}
