/*
 * Keeps two function-local lists, both empty at first: drawBox fills the queue, and finishBoxFrame
 * makes it the list that frameBoxes returns. References from queuedBoxes and frameBoxes stay valid
 * across frames, but their contents change at that swap.
 */
#include "devtools/debug/debug_boxes.h"

namespace Gui {

namespace {

// Main thread only, as the GUI is.
std::vector<kwDebugBox>& queue() {
  static std::vector<kwDebugBox> boxes;
  return boxes;
}
std::vector<kwDebugBox>& frame() {
  static std::vector<kwDebugBox> boxes;
  return boxes;
}

}  // namespace

void drawBox(kwGuiContext* context, const Math::kwVec2f& min, const Math::kwVec2f& max, uint8_t red,
             uint8_t green, uint8_t blue, uint8_t alpha, float value) {
  if (context == nullptr) return;
  std::vector<kwDebugBox>& boxes = queue();
  if (static_cast<int>(boxes.size()) >= kMaxDebugBoxesPerFrame) return;
  if (boxes.capacity() == 0) boxes.reserve(kMaxDebugBoxesPerFrame);
  kwDebugBox box;
  box.min = min;
  box.max = max;
  box.color[0] = red;
  box.color[1] = green;
  box.color[2] = blue;
  box.color[3] = alpha;
  box.value = value;
  boxes.push_back(box);
}

const std::vector<kwDebugBox>& queuedBoxes() { return queue(); }
const std::vector<kwDebugBox>& frameBoxes() { return frame(); }

void finishBoxFrame() {
  // The queue receives the older frame's boxes here, so it must be cleared next; clearing keeps
  // its capacity for reuse.
  frame().swap(queue());
  queue().clear();
}

}  // namespace Gui
