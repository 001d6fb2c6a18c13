/*
 * Drives the debug menus from timed path options by editing the widget tree directly and feeding
 * one accept press into the GUI's input. beforeUpdate handles the options whose frame matches: it
 * opens the path, then has check record in the option why it fell short, if it did. A choice also
 * leaves its entry in _chosen, which afterUpdate uses to undo the focus, so the two must bracket
 * the same GUI update. afterUpdate also compares the open entries with the previously shown set to
 * count new columns, and unreached turns the recorded results into report lines.
 */
#include "game/program/menu_driver.h"

#include "devtools/gui/gui_context.h"
#include "devtools/gui/gui_menus.h"
#include "devtools/gui/gui_widget.h"

namespace GameProgram {

namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// Every open menu entry that is on screen: under the root, or under open
// entries all the way up.
void collectShown(Gui::kwGuiWidget* widget, std::set<const Gui::kwGuiWidget*>& out) {
  for (int i = 0; i < widget->getChildCount(); ++i) {
    auto* entry = dynamic_cast<Gui::kwGuiMenuWidget*>(widget->getChild(i));
    // A closed entry ends the descent, so an entry still flagged open beneath it is not collected.
    if (entry == nullptr || !entry->_open) continue;
    out.insert(entry);
    collectShown(entry, out);
  }
}

// The levels of a path, separators of either kind dropped.
std::vector<std::string> levelsOf(const std::string& path) {
  std::vector<std::string> levels;
  size_t at = 0;
  while (at < path.size()) {
    while (at < path.size() && isSeparator(path[at])) ++at;
    size_t end = at;
    while (end < path.size() && !isSeparator(path[end])) ++end;
    // Empty levels are never stored: "/A//B/" gives "A" and "B", the trailing separator leaving
    // end equal to at. walk splits the same way, which lets check compare the two sizes.
    if (end > at) levels.push_back(path.substr(at, end - at));
    at = end;
  }
  return levels;
}

std::vector<MenuDriver::Option> optionsOf(std::vector<std::pair<long long, std::string>> given) {
  std::vector<MenuDriver::Option> options;
  for (auto& [frame, path] : given) {
    MenuDriver::Option option;
    option.frame = frame;
    option.path = std::move(path);
    options.push_back(std::move(option));
  }
  return options;
}

}  // namespace

MenuDriver::MenuDriver(std::vector<std::pair<long long, std::string>> opens,
                       std::vector<std::pair<long long, std::string>> clicks)
    : _opens(optionsOf(std::move(opens))), _clicks(optionsOf(std::move(clicks))) {}

void MenuDriver::check(Gui::kwGuiContext* gui, Option& option, bool choice) {
  // Set even when the path fails, so unreached can tell a failed path from a frame that never
  // came.
  option.tried = true;
  option.missing.clear();
  const std::vector<std::string> levels = levelsOf(option.path);
  const std::vector<Gui::kwGuiWidget*> entries = walk(gui, option.path);
  if (levels.empty()) {
    option.missing = "the path names no entry";
  } else if (entries.size() < levels.size()) {
    // walk returns the matched prefix, so its size is the index of the first level not found. For
    // "A/B/C" with only A present, entries holds one widget, levels[1] is "B", and the message
    // reads: no entry "B" under "A".
    std::string above;
    for (size_t i = 0; i < entries.size(); ++i) above += (i > 0 ? "/" : "") + levels[i];
    option.missing = "no entry \"" + levels[entries.size()] + "\"" +
                     (above.empty() ? std::string(" in the top bar") : " under \"" + above + "\"");
  } else if (choice) {
    auto* leaf = dynamic_cast<Gui::kwGuiMenuWidget*>(entries.back());
    if (leaf == nullptr) {
      option.missing = "its last entry is no menu entry";
    } else if (leaf->hasChildren()) {
      option.missing = "its last entry opens a column; it is no option to choose";
    } else if (gui->_input == nullptr) {
      option.missing = "the debug menus take no input";
    }
  }
  if (!option.missing.empty()) option.missing += " in frame " + std::to_string(option.frame);
}

std::vector<std::string> MenuDriver::unreached() const {
  std::vector<std::string> lines;
  auto add = [&lines](const char* name, const Option& option) {
    if (option.tried && option.missing.empty()) return;
    lines.push_back(std::string(name) + "=" + std::to_string(option.frame) + ":" + option.path + ": " +
                    (option.tried ? option.missing : "the run ended before frame " + std::to_string(option.frame)));
  };
  for (const Option& option : _opens) add("--menu-open", option);
  for (const Option& option : _clicks) add("--menu-click", option);
  return lines;
}

std::vector<Gui::kwGuiWidget*> MenuDriver::walk(Gui::kwGuiContext* gui, const std::string& path) {
  std::vector<Gui::kwGuiWidget*> entries;
  Gui::kwGuiWidget* current = gui != nullptr ? gui->_rootWidget : nullptr;
  size_t at = 0;
  while (current != nullptr && at < path.size()) {
    while (at < path.size() && isSeparator(path[at])) ++at;
    size_t end = at;
    while (end < path.size() && !isSeparator(path[end])) ++end;
    if (end == at) break;
    const std::string token = path.substr(at, end - at);
    at = end;
    Gui::kwGuiWidget* next = nullptr;
    for (int i = 0; i < current->getChildCount() && next == nullptr; ++i) {
      // The match is exact, case included, and the first child with the text wins over later
      // duplicates.
      if (token == current->getChild(i)->_text.c_str()) next = current->getChild(i);
    }
    if (next == nullptr) break;
    entries.push_back(next);
    current = next;
  }
  return entries;
}

int MenuDriver::open(Gui::kwGuiContext* gui, const std::string& path) {
  int opened = 0;
  for (Gui::kwGuiWidget* widget : walk(gui, path)) {
    auto* entry = dynamic_cast<Gui::kwGuiMenuWidget*>(widget);
    if (entry == nullptr) break;
    // An entry without children has no column to open, so it is passed over and its siblings stay
    // as they are.
    if (!entry->hasChildren()) continue;
    // Only entries that were closed count, yet one already open still has its scroll reset and its
    // siblings closed.
    if (!entry->_open) ++opened;
    entry->_open = true;
    entry->_scroll = 0.0f;
    // One open column a level.
    for (int i = 0; entry->_parent != nullptr && i < entry->_parent->getChildCount(); ++i) {
      auto* sibling = dynamic_cast<Gui::kwGuiMenuWidget*>(entry->_parent->getChild(i));
      if (sibling != nullptr && sibling != entry) sibling->_open = false;
    }
  }
  return opened;
}

void MenuDriver::beforeUpdate(Gui::kwGuiContext* gui, long long frame) {
  if (gui == nullptr) return;
  for (Option& option : _opens) {
    if (option.frame != frame) continue;
    // Opening comes before the check, so the part of a path that does exist is opened even when
    // the option is then recorded as not reached.
    open(gui, option.path);
    check(gui, option, false);
  }
  for (Option& option : _clicks) {
    if (option.frame != frame) continue;
    open(gui, option.path);
    check(gui, option, true);
    if (!option.missing.empty()) continue;
    // An empty missing after a choice check means that the path has levels, all were matched, the
    // last is a menu entry and _input is set; back() and the lines below rely on this.
    auto* leaf = dynamic_cast<Gui::kwGuiMenuWidget*>(walk(gui, option.path).back());
    // Accept held until this update: its release is on the leaf.
    gui->_focusWidget = leaf;
    gui->_input->_currentPressState |= Gui::guiButtonBit(Gui::kGuiAccept);
    _chosen = leaf;
  }
}

void MenuDriver::afterUpdate(Gui::kwGuiContext* gui) {
  if (gui == nullptr) return;
  // The focus is cleared only after a choice, so other frames leave it alone.
  if (_chosen != nullptr) {
    gui->_focusWidget = nullptr;
    _chosen = nullptr;
  }
  // Returning here keeps _openShown as it was, so columns open before and after a spell outside
  // full display are not counted twice.
  if (gui->_guiDisplayMode != Gui::kGuiFull || gui->_rootWidget == nullptr) return;
  std::set<const Gui::kwGuiWidget*> now;
  collectShown(gui->_rootWidget, now);
  for (const Gui::kwGuiWidget* entry : now) {
    // With A shown before and A and B now, only B adds one. An entry that closes for a shown frame
    // and reopens counts again.
    if (_openShown.count(entry) == 0) ++_shown;
  }
  _openShown = std::move(now);
}

}  // namespace GameProgram
