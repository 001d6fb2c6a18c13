#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <list>
#include <string>
#include <vector>

#include "components/input/input_services.h"
#include "core/io/file_context.h"
#include "core/io/objects/object_directory.h"
#include "devtools/debug/debug_tools.h"
#include "framework/game/game.h"
#include "framework/level/level.h"
#include "framework/systems/data_loading.h"
#include "tests/devtools/gui/gui_fixture.h"

// The framework's developer tools over the debug GUI of the GUI tests (a
// render context on the recording fake of OpenGL ES), with the game and its
// level "Global". Menu entries are asked for by the tools every frame and
// exist from the GUI's update after; choose() picks one as the accept
// button released on it does.

namespace Tools {

class ToolsTest : public Gui::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    game = createGame();
    ASSERT_NE(game, nullptr);
    game->initialize();
    ASSERT_NE(game->createLevel("Global"), nullptr);
    menu = DebugMenu::getInstance();
    ASSERT_NE(menu, nullptr);
  }
  void TearDown() override {
    Input::releaseAll();
    if (menu != nullptr) menu->deinitialize();
    for (const std::string& path : loaded) unloadObjectDirectory(path.c_str());
    loaded.clear();
    if (game != nullptr) game->deinitialize();
    GuiTest::TearDown();
  }

  // The game singleton (a test may make one of a class of its own).
  virtual Game* createGame() { return Game::getInstance(); }

  // The menus of one frame, then the GUI's update.
  void step() {
    menu->update();
    frame();
  }

  // The widget at a path (parts split at '/'), without asking for it; null
  // when there is none.
  Gui::kwGuiWidget* widget(const char* path) const {
    Gui::kwGuiWidget* at = gui->_rootWidget;
    std::string rest = path;
    while (at != nullptr && !rest.empty()) {
      const size_t slash = rest.find('/');
      const std::string part = rest.substr(0, slash);
      rest = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
      Gui::kwGuiWidget* next = nullptr;
      for (int i = 0; i < at->getChildCount(); ++i) {
        Gui::kwGuiWidget* child = at->getChild(i);
        if (child != nullptr && part == (child->_text.isEmpty() ? "" : child->_text.c_str())) next = child;
      }
      at = next;
    }
    return at;
  }
  template <class W>
  W* widgetAs(const char* path) const {
    return dynamic_cast<W*>(widget(path));
  }
  // The names of a widget's children, in order.
  std::vector<std::string> children(const char* path) const {
    std::vector<std::string> names;
    const Gui::kwGuiWidget* parent = widget(path);
    for (int i = 0; parent != nullptr && i < parent->getChildCount(); ++i) {
      names.emplace_back(parent->getChild(i)->_text.c_str());
    }
    return names;
  }

  // Chooses the entry at the path in the coming GUI update (its columns
  // open, the focus on it, the accept button let go).
  void choose(const char* path) {
    Gui::kwGuiWidget* entry = widget(path);
    ASSERT_NE(entry, nullptr) << path;
    for (Gui::kwGuiWidget* w = entry->_parent; w != nullptr; w = w->_parent) {
      if (auto* m = dynamic_cast<Gui::kwGuiMenuWidget*>(w)) m->_open = true;
    }
    gui->_focusWidget = entry;
    gui->_input->_currentPressState |= Gui::guiButtonBit(Gui::kGuiAccept);
  }

  // An object file of KWX text in memory, loaded (unloaded with the test).
  Core::kwObjectDirectory* loadText(const char* path, const std::string& text) {
    texts.push_back(text);
    std::string& kept = texts.back();  // a list: the text stays where it is
    Core::kwFileContext* files = Core::kwFileContext::getInstance();
    files->removeMemoryFile(path);  // the text of an earlier load
    EXPECT_EQ(files->addMemoryFile(path, kept.data(), static_cast<uint32_t>(kept.size()), true), 0);
    Core::kwObjectDirectory* directory = loadObjectDirectory(path, nullptr, true);
    if (directory != nullptr) loaded.emplace_back(path);
    return directory;
  }

  Game* game = nullptr;
  DebugMenu* menu = nullptr;
  std::vector<std::string> loaded;
  std::list<std::string> texts;
};

}  // namespace Tools
