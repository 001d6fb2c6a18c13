#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/eagl/eagl_input_view.h"

// A scripted sequence of touches for the program's --input option: a text
// file, one event a line, "FRAME began|moved|ended ID X Y" (X and Y in
// window pixels; '#' starts a comment, blank lines are skipped). The events
// of a frame are delivered before that frame's engine systems run.
//
// The whole file is checked before the first frame: frames must not go
// back, a touch begins once before it moves or ends, at most 11 touches are
// down at a time, and coordinates are finite and inside the window.

struct InputSequenceEvent {
  enum Kind { Began, Moved, Ended };
  long long frame = 0;
  Kind kind = Began;
  unsigned long long id = 0;
  float x = 0.0f;
  float y = 0.0f;
};

class InputSequence {
 public:
  static constexpr int kMaxTouchesDown = 11;

  // Reads the text; on a refusal returns false with a message naming the
  // line ("line 3: ...").
  bool parse(std::string_view text, float windowWidth, float windowHeight, std::string& error);
  // Reads a file; an unreadable file is refused with its path.
  bool load(const std::string& path, float windowWidth, float windowHeight, std::string& error);

  // Sends the events of the frame (frames count from 1) to the source, in
  // file order, each as its own event.
  void deliver(long long frame, PlatformView::ScriptedTouchSource& source);

  const std::vector<InputSequenceEvent>& events() const { return _events; }

 private:
  std::vector<InputSequenceEvent> _events;
  std::size_t _next = 0;
};
