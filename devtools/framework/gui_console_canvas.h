#pragma once

#include "framework/report/debug_console.h"

// The debug console's canvas on the debug GUI: its lines are laid out in
// the GUI's font (its height the line height, wrapped by the font) and
// queued as GUI texts over the render window.
//
// The GUI owns one canvas; the framework installs it once the GUI is up
// (DebugConsole::setCanvas) and takes it away before the GUI goes down.

namespace Gui {

class kwGuiConsoleCanvas final : public DebugConsoleCanvas {
 public:
  bool hasFont() override;
  bool hasWindow() override;
  int getWindowWidth() override;
  int getWindowHeight() override;
  float getLineHeight() override;
  int wrapText(const char* text, float width, char* out, size_t size) override;
  void drawText(float x, float y, float width, const char* text, DebugConsoleColor color) override;
};

// The GUI's canvas (lives with the program).
kwGuiConsoleCanvas* getGuiConsoleCanvas();

}  // namespace Gui
