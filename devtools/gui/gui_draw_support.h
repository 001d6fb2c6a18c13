#pragma once

#include "devtools/gui/gui_context.h"

// The context, input and drawing calls the widget kinds share: each asks
// the context instance there is, and does nothing (or answers the neutral
// value) without one.

namespace Gui {

inline kwGuiContext* context() { return kwGuiContext::findInstance(); }
inline kwGuiInput* input() {
  kwGuiContext* gui = context();
  return gui != nullptr ? gui->_input : nullptr;
}
inline bool pressed(bool consume) {
  kwGuiInput* in = input();
  return in != nullptr && in->wasPressed(consume);
}
inline bool releasedPointer(bool consume) {
  kwGuiInput* in = input();
  return in != nullptr && in->wasReleased(consume);
}
inline Math::kwVec2f pointer() {
  kwGuiInput* in = input();
  return in != nullptr ? in->getPointerPosition() : Math::kwVec2f(0.0f, 0.0f);
}
inline Math::kwVec4uc fade(const Math::kwVec4uc& current, const Math::kwVec4uc& target) {
  kwGuiContext* gui = context();
  return gui != nullptr ? gui->fadeColor(current, target) : target;
}
inline void box(const Math::kwVec2f& min, const Math::kwVec2f& max, const Math::kwVec4uc& color, float depth) {
  if (kwGuiContext* gui = context()) gui->drawBox(min, max, color, depth);
}
inline void text(const Math::kwVec2f& at, const char* string, const Math::kwVec4uc& color, float depth) {
  if (kwGuiContext* gui = context()) gui->drawText(at, string, color, depth, 1.0f, 0);
}

}  // namespace Gui
