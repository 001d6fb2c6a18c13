#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "math/vec2.h"

// The debug GUI's texts: lines queued at a screen position during a frame
// (at most kMaxDebugTextsPerFrame; further calls do nothing). The GUI
// context's update ends the frame.
//
// First form: the texts are recorded, not drawn; the debug GUI's drawing
// completes it.

namespace Gui {

class kwGuiContext;

inline constexpr int kMaxDebugTextsPerFrame = 1000;

struct kwDebugText {
  Math::kwVec2f position{0.0f, 0.0f};  // window pixels
  std::string text;
  uint8_t color[4] = {0, 0, 0, 0};  // red, green, blue, alpha
  float size = 0.0f;
  float scale = 0.0f;
  int flags = 0;
};

// Queues one text into the context's frame; nothing without a context or a
// text, or once the frame holds kMaxDebugTextsPerFrame texts.
void drawText(kwGuiContext* context, const Math::kwVec2f& position, const char* text, const uint8_t color[4],
              float size, float scale, int flags);
// The texts queued in this frame so far.
const std::vector<kwDebugText>& queuedTexts();
// Ends the frame: the queue starts empty.
void finishTextFrame();

}  // namespace Gui
