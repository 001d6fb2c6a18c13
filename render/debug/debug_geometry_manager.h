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
  // Queues a line for that many frames after this one (0: this frame only).
  void addLine(const kwDebugLine& line, int frames) { _lines.push_back({line, frames < 0 ? 0 : frames}); }
  // The lines queued this frame and still alive, in order.
  struct QueuedLine {
    kwDebugLine line;
    int framesLeft;  // frames it stays after this one
  };
  const std::vector<QueuedLine>& getLines() const { return _lines; }
  // Ends the frame: the boxes go, and the lines whose frames are used up.
  void clearFrame() {
    _boxes.clear();
    std::vector<QueuedLine> kept;
    for (QueuedLine& queued : _lines) {
      if (queued.framesLeft > 0) kept.push_back({queued.line, queued.framesLeft - 1});
    }
    _lines.swap(kept);
  }

 private:
  std::vector<kwDebugAABox> _boxes;
  std::vector<QueuedLine> _lines;
};

}  // namespace Render
