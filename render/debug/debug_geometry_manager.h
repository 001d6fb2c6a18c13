#pragma once

#include <vector>

#include "render/debug/debug_records.h"

// The render context's per-frame debug geometry.
//
// First form: boxes are recorded as they are queued, and the frame's list
// is emptied when the frame is rendered; nothing is drawn. The render
// context completes it with the primitives, their lifetimes and the drawing
// of every debug shape.

namespace Render {

class kwDebugGeometryManager {
 public:
  // Queues the twelve edges of the box for this frame (params: null).
  void addAABox(const kwDebugAABox& box, const void* params = nullptr);
  // The boxes queued this frame, in order.
  const std::vector<kwDebugAABox>& getBoxes() const { return _boxes; }
  void clearFrame() { _boxes.clear(); }

 private:
  std::vector<kwDebugAABox> _boxes;
};

}  // namespace Render
