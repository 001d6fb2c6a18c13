#pragma once

#include <cstdint>
#include <vector>

#include "math/vec2.h"

// The debug GUI's boxes: coloured screen rectangles queued during a frame
// (at most kMaxDebugBoxesPerFrame; further calls do nothing). The GUI
// context's update hands the frame's queue to its sprite list and starts
// an empty one.
//
// First form: the sprite list is kept, not drawn; the debug GUI's drawing
// completes it.

namespace Gui {

class kwGuiContext;

inline constexpr int kMaxDebugBoxesPerFrame = 1000;

struct kwDebugBox {
  Math::kwVec2f min{0.0f, 0.0f};  // window pixels
  Math::kwVec2f max{0.0f, 0.0f};
  uint8_t color[4] = {0, 0, 0, 0};  // red, green, blue, alpha
  float value = 0.0f;
};

// Queues one box into the context's frame; nothing without a context or
// once the frame holds kMaxDebugBoxesPerFrame boxes.
void drawBox(kwGuiContext* context, const Math::kwVec2f& min, const Math::kwVec2f& max, uint8_t red,
             uint8_t green, uint8_t blue, uint8_t alpha, float value);
// The boxes queued in this frame so far.
const std::vector<kwDebugBox>& queuedBoxes();
// The boxes of the last finished frame (the sprite list).
const std::vector<kwDebugBox>& frameBoxes();
// Ends the frame: its boxes become the sprite list, the queue starts empty.
void finishBoxFrame();

}  // namespace Gui
