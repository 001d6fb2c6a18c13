/*
 * Serves keyboard, mouse and controller inputs to the input manager. A resolver takes the current
 * device view in initialize and hands the manager names, ids and signal numbers in registerInputs.
 * The signal number comes back as the lookup entry's _userdata0, which getValue uses as the index
 * into the device's signals. The mouse also depends on a regular update, because its two axes
 * report the movement between updates, not a position.
 */
#include "components/input/input_resolvers.h"

#include <algorithm>

#include "components/input/engine_input_devices.h"
#include "components/input/input_services.h"

namespace {

// Borrowed, not owned: whoever sets a view must keep it alive while a resolver may still read
// through it.
const InputDevices* sDevices = nullptr;

}  // namespace

// Resolvers copy the view's address in initialize, so a change made here reaches a running
// resolver only when it is initialized again.
void setInputDevices(const InputDevices* devices) { sDevices = devices; }
const InputDevices& getInputDevices() {
  // Built on the first call and kept until the program ends, so the address the resolvers store
  // stays valid.
  static const EngineInputDevices engine;
  return sDevices != nullptr ? *sDevices : engine;
}

// Ids run without a gap from 20 to 123, which gives the 104 entries; the signal numbers do have
// gaps, for example from 93 to 128. The size is fixed, so dropping a row without lowering it would
// leave a last entry with a null name that registerInputs would still pass on.
const InputName kKeyboardInputNames[104] = {
    {"Backspace", 20, 8},
    {"Tab", 21, 9},
    {"Enter", 22, 13},
    {"Caps Lock", 23, 20},
    {"Escape", 24, 27},
    {"Space", 25, 32},
    {"'", 26, 39},
    {"~", 27, 96},
    {",", 28, 44},
    {"-", 29, 45},
    {".", 30, 46},
    {"/", 31, 47},
    {";", 32, 59},
    {"=", 33, 61},
    {"[", 34, 91},
    {"\\", 35, 92},
    {"]", 36, 93},
    {"0", 37, 48},
    {"1", 38, 49},
    {"2", 39, 50},
    {"3", 40, 51},
    {"4", 41, 52},
    {"5", 42, 53},
    {"6", 43, 54},
    {"7", 44, 55},
    {"8", 45, 56},
    {"9", 46, 57},
    {"A", 47, 65},
    {"B", 48, 66},
    {"C", 49, 67},
    {"D", 50, 68},
    {"E", 51, 69},
    {"F", 52, 70},
    {"G", 53, 71},
    {"H", 54, 72},
    {"I", 55, 73},
    {"J", 56, 74},
    {"K", 57, 75},
    {"L", 58, 76},
    {"M", 59, 77},
    {"N", 60, 78},
    {"O", 61, 79},
    {"P", 62, 80},
    {"Q", 63, 81},
    {"R", 64, 82},
    {"S", 65, 83},
    {"T", 66, 84},
    {"U", 67, 85},
    {"V", 68, 86},
    {"W", 69, 87},
    {"X", 70, 88},
    {"Y", 71, 89},
    {"Z", 72, 90},
    {"Left Arrow", 73, 128},
    {"Up Arrow", 74, 129},
    {"Right Arrow", 75, 130},
    {"Down Arrow", 76, 131},
    {"Insert", 77, 132},
    {"Delete", 78, 133},
    {"Home", 79, 134},
    {"End", 80, 135},
    {"Page Up", 81, 136},
    {"Page Down", 82, 137},
    {"Keypad 0", 83, 144},
    {"Keypad 1", 84, 145},
    {"Keypad 2", 85, 146},
    {"Keypad 3", 86, 147},
    {"Keypad 4", 87, 148},
    {"Keypad 5", 88, 149},
    {"Keypad 6", 89, 150},
    {"Keypad 7", 90, 151},
    {"Keypad 8", 91, 152},
    {"Keypad 9", 92, 153},
    {"Keypad .", 93, 154},
    {"Keypad Enter", 94, 155},
    {"Keypad +", 95, 156},
    {"Keypad -", 96, 157},
    {"Keypad *", 97, 158},
    {"Keypad /", 98, 159},
    {"F1", 99, 172},
    {"F2", 100, 173},
    {"F3", 101, 174},
    {"F4", 102, 175},
    {"F5", 103, 176},
    {"F6", 104, 177},
    {"F7", 105, 178},
    {"F8", 106, 179},
    {"F9", 107, 180},
    {"F10", 108, 181},
    {"F11", 109, 182},
    {"F12", 110, 183},
    {"Num Lock", 111, 184},
    {"Print Screen", 112, 185},
    {"Scroll Lock", 113, 186},
    {"Break", 114, 187},
    {"Left Alt", 115, 200},
    {"Right Alt", 116, 201},
    {"Left Shift", 117, 202},
    {"Right Shift", 118, 203},
    {"Left Ctrl", 119, 204},
    {"Right Ctrl", 120, 205},
    {"Left Windows", 121, 206},
    {"Right Windows", 122, 207},
    {"Context Menu", 123, 208},
};

// Ids carry on from the keyboard's, 124 to 133. Signals 8 and 9 are the pointer axes, and update,
// getValue and getDevicePosition name them by number, so a change here must be made there too.
const InputName kMouseInputNames[10] = {
    {"Mouse Left", 124, 0},         {"Mouse Middle", 125, 1},        {"Mouse Right", 126, 2},
    {"Mouse Left Double", 127, 3},  {"Mouse Middle Double", 128, 4}, {"Mouse Right Double", 129, 5},
    {"Mouse Wheel Up", 130, 6},     {"Mouse Wheel Down", 131, 7},    {"Mouse X", 132, 8},
    {"Mouse Y", 133, 9},
};

// Id and signal are equal up to 13; from "Left Thumb X" on the signal is one ahead of the id (14
// reads 15), so the two can't be swapped for each other.
const InputName kControllerInputNames[20] = {
    {"DPad Up", 0, 0},         {"DPad Down", 1, 1},       {"DPad Left", 2, 2},      {"DPad Right", 3, 3},
    {"Y Button", 4, 4},        {"A Button", 5, 5},        {"X Button", 6, 6},       {"B Button", 7, 7},
    {"LB", 8, 8},              {"RB", 9, 9},              {"LT", 10, 10},           {"RT", 11, 11},
    {"Start", 12, 12},         {"Select", 13, 13},        {"Left Thumb X", 14, 15}, {"Left Thumb Y", 15, 16},
    {"Left Thumb Z", 16, 17},  {"Right Thumb X", 17, 18}, {"Right Thumb Y", 18, 19}, {"Right Thumb Z", 19, 20},
};

// ---- Keyboard ----

void KeyboardInputResolver::initialize() { _devices = &getInputDevices(); }

void KeyboardInputResolver::registerInputs(InputManager* manager) {
  for (const InputName& input : kKeyboardInputNames) manager->registerInput(input.name, input.id, input.signal, this);
}

void KeyboardInputResolver::getValue(const InputLookupEntry& entry, int, float& value, bool& changed) {
  // Set before the early return, so a missing keyboard reads as released and unchanged.
  value = 0.0f;
  changed = false;
  // The view is null before initialize and after deinitialize.
  const InputSignals* keyboard = _devices != nullptr ? _devices->keyboard() : nullptr;
  if (keyboard == nullptr) return;
  value = keyboard->signalOr0(entry._userdata0);
  changed = keyboard->changedOrFalse(entry._userdata0);
}

// ---- Mouse ----

void MouseInputResolver::initialize() { _devices = &getInputDevices(); }

void MouseInputResolver::registerInputs(InputManager* manager) {
  for (const InputName& input : kMouseInputNames) manager->registerInput(input.name, input.id, input.signal, this);
}

void MouseInputResolver::update(float) {
  if (_devices == nullptr) return;
  _windowSize = _devices->windowSize();
  // The old position must be saved before the new one is read, or the difference in getValue would
  // always be 0.
  _lastMouseX = _currentMouseX;
  _lastMouseY = _currentMouseY;
  const InputSignals* mouse = _devices->mouse();
  _currentMouseX = mouse != nullptr ? mouse->signalOr0(8) : 0.0f;
  _currentMouseY = mouse != nullptr ? mouse->signalOr0(9) : 0.0f;
}

void MouseInputResolver::getValue(const InputLookupEntry& entry, int, float& value, bool& changed) {
  value = 0.0f;
  changed = false;
  const InputSignals* mouse = _devices != nullptr ? _devices->mouse() : nullptr;
  // Outside the client area buttons and axes alike read 0. update goes on tracking there, so the
  // first movement after the pointer returns covers one update, not the whole time away.
  if (mouse == nullptr || !_devices->mouseInClientArea()) return;
  const int n = entry._userdata0;
  changed = mouse->changedOrFalse(n);
  // A window without size gives no movement rather than a non-finite one.
  if (n == 8) {
    // Movement as a share of the window: from x 100 to 130 in a window 1000 wide gives 0.03.
    value = _windowSize.x > 0.0f ? (_currentMouseX - _lastMouseX) / _windowSize.x : 0.0f;
  } else if (n == 9) {
    value = _windowSize.y > 0.0f ? (_currentMouseY - _lastMouseY) / _windowSize.y : 0.0f;
  } else {
    value = mouse->signalOr0(n);
  }
}

// Reads the device directly, so the result is the raw position, neither scaled by the window nor
// dependent on update or the client area.
Math::kwVec4f MouseInputResolver::getDevicePosition(int) {
  const InputSignals* mouse = _devices != nullptr ? _devices->mouse() : nullptr;
  if (mouse == nullptr) return Math::kwVec4f(0.0f, 0.0f, 0.0f, 0.0f);
  return Math::kwVec4f(mouse->signalOr0(8), mouse->signalOr0(9), 0.0f, 0.0f);
}

// ---- Controllers ----

void ControllerInputResolver::initialize() {
  _devices = &getInputDevices();
  // Presence is recorded once: a controller that appears later stays unread until the next
  // initialize. deinitialize clears these flags but leaves the view set, so it is the flags that
  // stop getValue from reading.
  for (int i = 0; i < 4; ++i) _controllers[static_cast<std::size_t>(i)] = _devices->controller(i) != nullptr;
}

void ControllerInputResolver::registerInputs(InputManager* manager) {
  for (const InputName& input : kControllerInputNames)
    manager->registerInput(input.name, input.id, input.signal, this);
}

// Players 0 to 3 read their own slot; any other number, such as -1, combines all four.
void ControllerInputResolver::getValue(const InputLookupEntry& entry, int player, float& value, bool& changed) {
  value = 0.0f;
  changed = false;
  const int n = entry._userdata0;
  if (n > 13) return;  // the thumb axes are not served
  if (_devices == nullptr) return;
  // The value comes from the controller but the changed flag from the device it is attached to,
  // under the same signal number.
  auto changedIn = [this, n](int slot) {
    const InputSignals* device = _devices->controllerDevice(slot);
    return device != nullptr && device->changedOrFalse(n);
  };
  // The view may still return null for a slot that was present at initialize, so callers test the
  // result.
  auto controllerOf = [this](int slot) {
    return _controllers[static_cast<std::size_t>(slot)] ? _devices->controller(slot) : nullptr;
  };
  if (player >= 0 && player <= 3) {
    const InputSignals* controller = controllerOf(player);
    if (controller == nullptr) return;
    value = controller->signalOr0(n);
    changed = changedIn(player);
    return;
  }
  for (int slot = 0; slot < 4; ++slot) {
    const InputSignals* controller = controllerOf(slot);
    if (controller == nullptr) continue;
    // The strongest slot wins: 0.2 and 0.7 give 0.7. As value starts at 0, the combined result is
    // never negative.
    value = std::max(value, controller->signalOr0(n));
    // One changed slot is enough, so the remaining ones are no longer asked.
    if (!changed) changed = changedIn(slot);
  }
}
