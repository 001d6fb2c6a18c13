/*
 * Writes the pressed keys of each frame into the keyboard device of the input context, as a value
 * and a changed flag per signal. The signals held down and those whose flag was raised are
 * remembered from one frame to the next. Comparing them with the new presses decides which signals
 * go up, go down or stay.
 */
#include "game/program/keyboard_feed.h"

#include <algorithm>

#include "components/input/input_resolvers.h"
#include "core/object/containers/typed_data_list.h"
#include "framework/systems/kilnworks_systems.h"
#include "gfx/display/input_context.h"
#include "gfx/display/input_device.h"

namespace GameProgram {

int KeyboardFeed::signalOf(int inputId) {
  for (const InputName& input : kKeyboardInputNames) {
    if (input.id == inputId) return input.signal;
  }
  return -1;
}

Display::kwKeyboardInputDevice* KeyboardFeed::keyboard(bool make) {
  KilnworksSystems* systems = KilnworksSystems::findInstance();
  Display::kwInputContext* context = systems != nullptr ? systems->_inputContext : nullptr;
  if (context == nullptr) return nullptr;
  if (context->_keyboard == nullptr && make) {
    // The context's field holds the one reference.
    context->_keyboard = Display::kwKeyboardInputDevice::instantiateFromPool(context->getMemoryPool());
  }
  return context->_keyboard;
}

void KeyboardFeed::set(Display::kwKeyboardInputDevice* device, int signal, float value, bool changed) {
  if (signal < 0 || signal >= device->getSignalCount() || device->_signalsChanged == nullptr ||
      signal >= device->_signalsChanged->getCount()) {
    return;
  }
  (*device->_signals)[signal] = value;
  (*device->_signalsChanged)[signal] = changed;
  if (changed) {
    device->_anySignalsChanged = true;
    _flagged.push_back(signal);
  }
}

void KeyboardFeed::frame(const std::vector<int>& inputs) {
  std::vector<int> pressed;
  for (int input : inputs) {
    const int signal = signalOf(input);
    if (signal >= 0 && std::find(pressed.begin(), pressed.end(), signal) == pressed.end()) pressed.push_back(signal);
  }
  // A device is made only when something is pressed; with no keys and no device there is nothing
  // to let go.
  Display::kwKeyboardInputDevice* device = keyboard(!pressed.empty());
  if (device == nullptr) return;
  // Last frame's changed flags go down first.
  std::vector<int> flagged;
  // set() appends to _flagged when it raises a flag, so the old list is swapped out first and the
  // new one starts empty.
  flagged.swap(_flagged);
  device->_anySignalsChanged = false;
  for (int signal : flagged) set(device, signal, (*device->_signals)[signal], false);
  for (int signal : _down) {
    if (std::find(pressed.begin(), pressed.end(), signal) == pressed.end()) set(device, signal, 0.0f, true);
  }
  for (int signal : pressed) {
    // A key held over frames 5 and 6 is flagged in 5 only: in 6 it is found in _down and written
    // as 1 without the flag.
    const bool wasDown = std::find(_down.begin(), _down.end(), signal) != _down.end();
    set(device, signal, 1.0f, !wasDown);
  }
  _down = std::move(pressed);
}

}  // namespace GameProgram
