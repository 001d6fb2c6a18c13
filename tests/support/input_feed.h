#pragma once

#include <algorithm>
#include <map>
#include <vector>

#include "components/input/input_resolvers.h"

// Input devices for tests: keys by code, the mouse's signals, controllers by
// slot and touches by slot. A set signal's changed flag is on when the value
// differs; settle() starts the next device update.

class InputFeedSignals : public InputSignals {
 public:
  explicit InputFeedSignals(int n) : values(static_cast<std::size_t>(n), 0.0f), flags(static_cast<std::size_t>(n), false) {}
  int count() const override { return static_cast<int>(values.size()); }
  float signal(int i) const override { return values[static_cast<std::size_t>(i)]; }
  bool changed(int i) const override { return flags[static_cast<std::size_t>(i)]; }
  void set(int i, float v) {
    if (values[static_cast<std::size_t>(i)] != v) flags[static_cast<std::size_t>(i)] = true;
    values[static_cast<std::size_t>(i)] = v;
  }
  void settle() { std::fill(flags.begin(), flags.end(), false); }
  std::vector<float> values;
  std::vector<bool> flags;
};

class InputFeed : public InputDevices {
 public:
  const InputSignals* keyboard() const override { return &keys; }
  const InputSignals* mouse() const override { return &pointer; }
  bool mouseInClientArea() const override { return inside; }
  const InputSignals* controller(int i) const override { return pads.count(i) ? &pads.at(i) : nullptr; }
  const InputSignals* controllerDevice(int i) const override { return pads.count(i) ? &pads.at(i) : nullptr; }
  const InputSignals* touch() const override { return &screen; }
  Math::kwVec2f windowSize() const override { return size; }

  // Touch slot t down at (x, y), or up.
  void touchDown(int t, float x, float y) {
    screen.set(t, 1.0f);
    screen.set(11 + 2 * t, x);
    screen.set(12 + 2 * t, y);
  }
  void touchUp(int t) { screen.set(t, 0.0f); }
  // A new device update: every changed flag clears before the next sets.
  void settle() {
    keys.settle();
    pointer.settle();
    screen.settle();
    for (auto& pad : pads) pad.second.settle();
  }

  InputFeedSignals keys{209};
  InputFeedSignals pointer{10};
  InputFeedSignals screen{33};
  bool inside = true;
  std::map<int, InputFeedSignals> pads;
  Math::kwVec2f size{1024.0f, 768.0f};
};

