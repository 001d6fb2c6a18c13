#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

// The program's debug menu options (--menu-open, --menu-click): what taps
// on the debug menus would do, in a given frame, and the count of menu
// columns the run showed.
//
// Opening a path opens, from the top bar down, each entry on it that has
// children, as a tap on it does (its open sibling menus close, its column
// starts unscrolled); the columns then stay open until a tap elsewhere or
// a choice closes them. Choosing opens the path's columns the same way and
// has its last entry chosen in the coming GUI update: the entry takes the
// focus and the accept button is released on it, which chooses it as the
// release of a tap on it does. The focus is given back after that update.
// Levels of the path that no code has asked for are not there to tap: the
// walk stops at the first one, and the option is one not reached. So is a
// choice whose last entry opens a column, and an option whose frame the run
// never came to: the program reports those at the end and fails the run.

namespace Gui {
class kwGuiContext;
class kwGuiWidget;
}  // namespace Gui

namespace GameProgram {

class MenuDriver {
 public:
  // One option and what became of it.
  struct Option {
    long long frame = 0;
    std::string path;
    bool tried = false;   // its frame came
    std::string missing;  // why the path was not reached (empty: it was)
  };

  // (frame, path) pairs, each in the order given.
  MenuDriver(std::vector<std::pair<long long, std::string>> opens,
             std::vector<std::pair<long long, std::string>> clicks);

  // Just before the GUI updates in frame `frame`.
  void beforeUpdate(Gui::kwGuiContext* gui, long long frame);
  // Right after that update: the focus a choice took goes back, and every
  // entry whose column is shown now and was not in the last shown frame
  // counts as one opening shown.
  void afterUpdate(Gui::kwGuiContext* gui);

  // Column openings drawn in the run.
  int shown() const { return _shown; }
  // One line for every option whose path was not reached in its frame:
  // "--menu-click=10:Pyrewell/Smoke Test/boot: ...", saying why.
  std::vector<std::string> unreached() const;

  // The entries along path that exist (the root's child first); empty when
  // its first level does not.
  static std::vector<Gui::kwGuiWidget*> walk(Gui::kwGuiContext* gui, const std::string& path);
  // Opens the entries with children along path; the number opened.
  static int open(Gui::kwGuiContext* gui, const std::string& path);

 private:
  // Whether the whole path is there (and, for a choice, its last entry is
  // an option to choose); else why not, in option.missing.
  static void check(Gui::kwGuiContext* gui, Option& option, bool choice);

  std::vector<Option> _opens;
  std::vector<Option> _clicks;
  Gui::kwGuiWidget* _chosen = nullptr;  // the entry given the focus for a choice
  std::set<const Gui::kwGuiWidget*> _openShown;  // entries whose columns the last full update showed
  int _shown = 0;
};

}  // namespace GameProgram
