#pragma once

#include <vector>

// The program's keys (--key) as the signals of a keyboard device in the
// engine's input context, so that every reader of key state (the input
// manager's keyboard inputs, the scripts' Input queries, the UI's buttons)
// sees them through one path. The platform's context carries no keyboard:
// the feed adds one on its first press and the context releases it.
//
// A key pressed in frame N reads 1 with its changed flag in frame N (went
// down), 0 with its changed flag in frame N + 1 (went up) and 0 unflagged
// after. Main thread only.

namespace Display {
class kwKeyboardInputDevice;
}

namespace GameProgram {

class KeyboardFeed {
 public:
  // The keyboard signal an input id of the keyboard stands for; -1 for an
  // id of no key.
  static int signalOf(int inputId);

  // At the start of a frame, before the engine's input is read: lets go of
  // the keys of the last frame and presses the given inputs (keyboard input
  // ids; others are ignored). Nothing without an input context.
  void frame(const std::vector<int>& inputs);

 private:
  Display::kwKeyboardInputDevice* keyboard(bool make);
  void set(Display::kwKeyboardInputDevice* device, int signal, float value, bool changed);

  std::vector<int> _down;     // signals pressed in the last frame
  std::vector<int> _flagged;  // signals whose changed flag the last frame set
};

}  // namespace GameProgram
