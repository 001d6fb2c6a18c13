/*
 * Answers the debug console's questions about font, window and text by looking up the GUI context
 * and the render context on each call, so no pointer to either is kept between calls. Without a
 * font or window the measures come back as 0, wrapping reports one line, and drawing without a GUI
 * does nothing.
 */
#include "devtools/framework/gui_console_canvas.h"

#include "devtools/gui/gui_context.h"
#include "gfx/display/window.h"
#include "render/context/render_context.h"
#include "render/scene/font_classes.h"

namespace Gui {

namespace {

Sg::kwFont* font() {
  const kwGuiContext* gui = kwGuiContext::findInstance();
  return gui != nullptr ? gui->_font : nullptr;
}

const Display::kwWindow* window() {
  const Render::kwRenderContext* render = Render::kwRenderContext::findInstance();
  return render != nullptr ? render->getWindow() : nullptr;
}

}  // namespace

bool kwGuiConsoleCanvas::hasFont() { return font() != nullptr; }

bool kwGuiConsoleCanvas::hasWindow() { return window() != nullptr; }

int kwGuiConsoleCanvas::getWindowWidth() {
  int width = 0;
  int height = 0;
  if (const Display::kwWindow* w = window()) w->getSize(&width, &height);
  return width;
}

int kwGuiConsoleCanvas::getWindowHeight() {
  int width = 0;
  int height = 0;
  if (const Display::kwWindow* w = window()) w->getSize(&width, &height);
  return height;
}

float kwGuiConsoleCanvas::getLineHeight() {
  const Sg::kwFont* f = font();
  return f != nullptr ? f->_height : 0.0f;
}

// The buffer is checked before the terminator is written, so a caller without a font still gets an
// empty string. The result is at least 1: a wordWrap count of 0 becomes 1.
int kwGuiConsoleCanvas::wrapText(const char* text, float width, char* out, size_t size) {
  Sg::kwFont* f = font();
  if (out == nullptr || size == 0) return 1;
  out[0] = '\0';
  if (f == nullptr) return 1;
  const int lines = f->wordWrap(out, size, text != nullptr ? text : "", width);
  return lines > 0 ? lines : 1;
}

void kwGuiConsoleCanvas::drawText(float x, float y, float, const char* text, DebugConsoleColor color) {
  // The lines come wrapped already.
  if (kwGuiContext* gui = kwGuiContext::findInstance()) {
    gui->drawText(Math::kwVec2f(x, y), text, Math::kwVec4uc(color.r, color.g, color.b, color.a), 0.5f, 1.0f, 0);
  }
}

kwGuiConsoleCanvas* getGuiConsoleCanvas() {
  // Built on the first call; callers share this one object and must not delete it.
  static kwGuiConsoleCanvas canvas;
  return &canvas;
}

}  // namespace Gui
