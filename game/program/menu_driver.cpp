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
    if (entry == nullptr || !entry->_open) continue;
    out.insert(entry);
    collectShown(entry, out);
  }
}

}  // namespace

MenuDriver::MenuDriver(std::vector<std::pair<long long, std::string>> opens,
                       std::vector<std::pair<long long, std::string>> clicks)
    : _opens(std::move(opens)), _clicks(std::move(clicks)) {}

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
    if (!entry->hasChildren()) continue;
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
  for (const auto& [when, path] : _opens) {
    if (when == frame) open(gui, path);
  }
  for (const auto& [when, path] : _clicks) {
    if (when != frame) continue;
    open(gui, path);
    const std::vector<Gui::kwGuiWidget*> entries = walk(gui, path);
    auto* leaf = entries.empty() ? nullptr : dynamic_cast<Gui::kwGuiMenuWidget*>(entries.back());
    if (leaf == nullptr || leaf->hasChildren() || gui->_input == nullptr) continue;
    // Accept held until this update: its release is on the leaf.
    gui->_focusWidget = leaf;
    gui->_input->_currentPressState |= Gui::guiButtonBit(Gui::kGuiAccept);
    _chosen = leaf;
  }
}

void MenuDriver::afterUpdate(Gui::kwGuiContext* gui) {
  if (gui == nullptr) return;
  if (_chosen != nullptr) {
    gui->_focusWidget = nullptr;
    _chosen = nullptr;
  }
  if (gui->_guiDisplayMode != Gui::kGuiFull || gui->_rootWidget == nullptr) return;
  std::set<const Gui::kwGuiWidget*> now;
  collectShown(gui->_rootWidget, now);
  for (const Gui::kwGuiWidget* entry : now) {
    if (_openShown.count(entry) == 0) ++_shown;
  }
  _openShown = std::move(now);
}

}  // namespace GameProgram
