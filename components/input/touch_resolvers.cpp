/*
 * Turns the touch device's signals into named inputs, a two-finger pinch, and on-screen buttons
 * and sticks. TouchInputResolver keeps the current and last positions of five touches and reports
 * the movement between updates. TouchVirtualInputResolver owns no input logic itself: it passes
 * each control a view of the manager, touch device and window in update, and getValue later
 * returns the state the control worked out there. Buttons read the pointer through the manager,
 * while movable sticks follow one touch straight from the device.
 */
#include "components/input/touch_resolvers.h"

#include "devtools/gui/gui_context.h"

#include <cfloat>
#include <cmath>

#include "components/input/input_services.h"

namespace {

struct TouchName {
  const char* name;
  int id;
  int signal;
};

// Signals 0 to 4 tell whether a touch is down, and touch slot k has its x at 11 + 2k and its y at
// 12 + 2k, so "Touch 3" (slot 2) uses 2, 15 and 16. Several names share a signal: "Touch", "Mouse
// Left" and "Touch 1" all read signal 0 under different ids.
constexpr TouchName kTouchNames[] = {
    {"Touch", 134, 0},     {"Touch X", 135, 11},  {"Touch Y", 136, 12},  {"Mouse Left", 137, 0},
    {"Mouse X", 138, 11},  {"Mouse Y", 139, 12},  {"Touch 1", 140, 0},   {"Touch 1X", 141, 11},
    {"Touch 1Y", 142, 12}, {"Touch 2", 143, 1},   {"Touch 2X", 144, 13}, {"Touch 2Y", 145, 14},
    {"Touch 3", 146, 2},   {"Touch 3X", 147, 15}, {"Touch 3Y", 148, 16}, {"Touch 4", 149, 3},
    {"Touch 4X", 150, 17}, {"Touch 4Y", 151, 18}, {"Touch 5", 152, 4},   {"Touch 5X", 153, 19},
    {"Touch 5Y", 154, 20},
};

// Accepts a null device, so callers can pass the view's touch pointer unchecked.
float signalOf(const InputSignals* touch, int index) { return touch != nullptr ? touch->signalOr0(index) : 0.0f; }
bool changedOf(const InputSignals* touch, int index) { return touch != nullptr && touch->changedOrFalse(index); }

// Touch numbers 1 to 5; a number outside 2 to 5 reads touch 1.
int touchSlot(int number) { return number >= 2 && number <= 5 ? number - 1 : 0; }

}  // namespace

// ---- Touch resolver ----

void TouchInputResolver::initialize() {
  _devices = &getInputDevices();
  for (int k = 0; k < 5; ++k) _lastTouchXArray[k] = _lastTouchYArray[k] = 0.0f;
}

void TouchInputResolver::registerInputs(InputManager* manager) {
  // The fifth argument's group comes back as _userdata1 and tells getValue whether the number is a
  // device signal or a gesture.
  for (const TouchName& input : kTouchNames) manager->registerInput(input.name, input.id, input.signal, TIC_Touch, this);
  manager->registerInput("Pinch Active", 155, 155, TIC_Gesture, this);
  manager->registerInput("Pinch Amount", 156, 156, TIC_Gesture, this);
}

void TouchInputResolver::update(float) {
  if (_devices != nullptr) _windowSize = _devices->windowSize();
  const InputSignals* t = touch();
  for (int k = 0; k < 5; ++k) {
    // Save the old position before reading the new one; getValue needs the difference.
    _lastTouchXArray[k] = _currentTouchXArray[k];
    _lastTouchYArray[k] = _currentTouchYArray[k];
    _currentTouchXArray[k] = signalOf(t, 11 + 2 * k);
    _currentTouchYArray[k] = signalOf(t, 12 + 2 * k);
  }
  // A pinch needs exactly the first two slots down among the first five; a third finger ends it.
  const bool active = signalOf(t, 0) != 0.0f && signalOf(t, 1) != 0.0f && signalOf(t, 2) == 0.0f &&
                      signalOf(t, 3) == 0.0f && signalOf(t, 4) == 0.0f;
  const bool wasActive = _pinchActive;
  _lastPinchDistance = _pinchDistance;
  _pinchActive = active;
  if (!active) {
    // Both distances are cleared, so the end of a pinch does not report the whole last distance as
    // one sudden change.
    _pinchDistance = 0.0f;
    _lastPinchDistance = 0.0f;
  } else {
    const float dx = signalOf(t, 13) - signalOf(t, 11);
    const float dy = signalOf(t, 14) - signalOf(t, 12);
    _pinchDistance = std::sqrt(dx * dx + dy * dy);
    // A new pinch starts with equal distances, so its first amount is 0.
    if (!wasActive) _lastPinchDistance = _pinchDistance;
  }
  _pinchActiveChanged = _pinchActive != wasActive;
}

// An unknown group or gesture number leaves value and changed as the caller passed them, so the
// caller has to set them beforehand.
void TouchInputResolver::getValue(const InputLookupEntry& entry, int, float& value, bool& changed) {
  const int n = entry._userdata0;
  if (entry._userdata1 == TIC_Touch) {
    const InputSignals* t = touch();
    changed = changedOf(t, n);
    if (n >= 11 && n <= 20) {
      // Signal 16 gives k 2 and an odd offset of 5, so it is the y of the third touch.
      const std::size_t k = static_cast<std::size_t>((n - 11) / 2);
      // A window without size gives no movement rather than a non-finite one.
      if ((n - 11) % 2 == 0)
        value = _windowSize.x > 0.0f ? (_currentTouchXArray[k] - _lastTouchXArray[k]) / _windowSize.x : 0.0f;
      else
        value = _windowSize.y > 0.0f ? (_currentTouchYArray[k] - _lastTouchYArray[k]) / _windowSize.y : 0.0f;
    } else {
      value = signalOf(t, n);
    }
  } else if (entry._userdata1 == TIC_Gesture) {
    if (n == 156) {
      // Positive when the fingers close and negative when they spread: from 50 to 80 gives -30.
      // Unlike the touch axes, it is not divided by the window size.
      value = _lastPinchDistance - _pinchDistance;
      changed = std::fabs(value) > 5e-7f;
    } else if (n == 155) {
      value = _pinchActive ? 1.0f : 0.0f;
      changed = _pinchActiveChanged;
    }
  }
}

// Takes slots 0 to 4 and returns the raw position the device holds now, without waiting for
// update.
Math::kwVec4f TouchInputResolver::getDevicePosition(int index) {
  if (index < 0 || index > 4) return Math::kwVec4f(0.0f, 0.0f, 0.0f, 0.0f);
  const InputSignals* t = touch();
  return Math::kwVec4f(signalOf(t, 11 + 2 * index), signalOf(t, 12 + 2 * index), 0.0f, 0.0f);
}

// ---- Virtual controls ----

TouchVirtualInputResolver::TouchVirtualInputResolver(Core::kwMemoryPool* pool) : InputResolver(pool) {
  // Without an active object system the list stays null; the other methods allow for that, and
  // addControl tries again to make it.
  if (Core::kwIsObjectSystemActive()) _virtualInputList = TouchVirtualInputList::instantiateFromPool(pool);
}

void TouchVirtualInputResolver::onFileLoaded() {
  InputResolver::onFileLoaded();
  keepInputFieldType(this, _virtualInputList, "_virtualInputList");
}

void TouchVirtualButton::onFileLoaded() {
  TouchVirtualInput::onFileLoaded();
  keepInputFieldType(this, _touchButtonVisual, "_touchButtonVisual");
}

void TouchVirtualStick::onFileLoaded() {
  TouchVirtualInput::onFileLoaded();
  keepInputFieldType(this, _touchStickVisual, "_touchStickVisual");
}

void TouchVirtualInputResolver::addControl(TouchVirtualInput* control) {
  if (_virtualInputList == nullptr) _virtualInputList = TouchVirtualInputList::instantiateFromPool(getMemoryPool());
  if (_virtualInputList != nullptr) _virtualInputList->append(control);
}

void TouchVirtualInputResolver::registerInputs(InputManager* manager) {
  // Kept for update, which passes it on in the view; without a manager a button stays up.
  _manager = manager;
  const int count = _virtualInputList != nullptr ? _virtualInputList->getCount() : 0;
  for (int i = 0; i < count; ++i) {
    TouchVirtualInput* control = _virtualInputList->getAt(i);
    if (control == nullptr || !control->isValid()) continue;
    control->initialize();
    // The index is the control's place in the list, skipped entries included, and getValue uses it
    // to find the control again. Reordering the list after this would send inputs to the wrong
    // control.
    control->registerInputs(manager, this, i);
  }
}

void TouchVirtualInputResolver::getValue(const InputLookupEntry& entry, int, float& value, bool& changed) {
  const int index = entry._userdata0;
  if (_virtualInputList == nullptr || index < 0 || index >= _virtualInputList->getCount()) return;
  TouchVirtualInput* control = _virtualInputList->getAt(index);
  if (control == nullptr) return;
  // _userdata1 picks the axis of a stick; a button registers one input and ignores it.
  control->getValue(value, changed, entry._userdata1);
  control->updateVisual();
}

void TouchVirtualInputResolver::update(float) {
  if (_devices != nullptr) _windowSize = _devices->windowSize();
  // One view serves all controls of this update, so they work from the same window size and touch
  // device.
  TouchView view;
  view.manager = _manager;
  view.touch = _devices != nullptr ? _devices->touch() : nullptr;
  view.windowSize = _windowSize;
  const int count = _virtualInputList != nullptr ? _virtualInputList->getCount() : 0;
  for (int i = 0; i < count; ++i) {
    TouchVirtualInput* control = _virtualInputList->getAt(i);
    if (control == nullptr || !control->isValid()) continue;
    control->update(view);
    control->updateVisual();
  }
}

void TouchVirtualButton::registerInputs(InputManager* manager, InputResolver* resolver, int index) {
  manager->registerInput(_buttonName.c_str(), _touchButton, index, resolver);
}

void TouchVirtualButton::setVisual(TouchButtonVisual* visual) {
  // Take the new reference before dropping the old one: if the same visual is set again, releasing
  // first could destroy it.
  Core::kwObjectAddRef(visual);
  Core::kwObjectRelease(_touchButtonVisual);
  _touchButtonVisual = visual;
}

void TouchVirtualStick::setVisual(TouchStickVisual* visual) {
  // Same order as for the button, so setting the current visual again is harmless.
  Core::kwObjectAddRef(visual);
  Core::kwObjectRelease(_touchStickVisual);
  _touchStickVisual = visual;
}

void TouchVirtualButton::getValue(float& value, bool& changed, int) {
  value = _isButtonDown ? 1.0f : 0.0f;
  changed = _hasButtonChanged;
}

void TouchVirtualButton::update(const TouchView& view) {
  const bool previous = _isButtonDown;
  _isButtonDown = false;
  if (view.manager != nullptr) {
    const Math::kwVec2f p = view.manager->getMousePosition();
    float down = 0.0f;
    bool changed = false;
    // Asked by name and for player -1, so the button follows whatever input the manager holds
    // under "Mouse Left".
    view.manager->getKey("Mouse Left", -1, down, changed);
    const float halfW = _buttonSize.x * 0.5f;
    const float halfH = _buttonSize.y * 0.5f;
    // The position is the button's centre and the edges count: x 100 with width 40 covers 80 to
    // 120. Only the present pointer position matters, so sliding off releases the button and
    // sliding on while held presses it.
    if (down > 0.5f && p.x >= _buttonPosition.x - halfW && p.x <= _buttonPosition.x + halfW &&
        p.y >= _buttonPosition.y - halfH && p.y <= _buttonPosition.y + halfH)
      _isButtonDown = true;
  }
  _hasButtonChanged = _isButtonDown != previous;
}

void TouchVirtualStick::registerInputs(InputManager* manager, InputResolver* resolver, int index) {
  // Both axes carry the same list index; the last number before the resolver tells them apart in
  // getValue.
  manager->registerInput(_XName.c_str(), _XStick, index, VSA_Horizontal, resolver);
  manager->registerInput(_YName.c_str(), _YStick, index, VSA_Vertical, resolver);
}

void TouchVirtualStick::getValue(float& value, bool& changed, int which) {
  if (which == VSA_Horizontal) {
    value = _stickValue.x;
    changed = _stickChanged[0];
  } else if (which == VSA_Vertical) {
    value = _stickValue.y;
    changed = _stickChanged[1];
  }
}

void TouchVirtualStickMovable::update(const TouchView& view) {
  const float w = view.windowSize.x;
  const float h = view.windowSize.y;
  // Worked out anew in each update, so automatic bounds follow a resized window. In a window 800
  // wide the right half is 400 to 800; other modes keep the bounds already set.
  switch (_autoBounds) {
    case VSMAB_FullScreen:
      _touchBoundsMin = Math::kwVec2f(0.0f, 0.0f);
      _touchBoundsMax = Math::kwVec2f(w, h);
      break;
    case VSMAB_HalfScreenRight:
      _touchBoundsMin = Math::kwVec2f(w * 0.5f, 0.0f);
      _touchBoundsMax = Math::kwVec2f(w, h);
      break;
    case VSMAB_HalfScreenLeft:
      _touchBoundsMin = Math::kwVec2f(0.0f, 0.0f);
      _touchBoundsMax = Math::kwVec2f(w * 0.5f, h);
      break;
    default:
      break;
  }
  // Copied before tracking, as the changed flags below compare against the value of the previous
  // update.
  const Math::kwVec2f old = _stickValue;
  trackTouch(view);
  if (_isStickActive)
    updateStickValue(view);
  else
    _stickValue = Math::kwVec2f(0.0f, 0.0f);
  _stickChanged[0] = old.x != _stickValue.x;
  _stickChanged[1] = old.y != _stickValue.y;
}

void TouchVirtualStickMovable::trackTouch(const TouchView& view) {
  // While a touch is followed the others are ignored. When it lifts, the stick goes idle for this
  // update, and a new touch can be taken in the next one at the earliest.
  if (_trackingTouch != -1) {
    if (signalOf(view.touch, touchSlot(_trackingTouch)) >= 0.5f) return;
    _isStickActive = false;
    _trackingTouch = -1;
    return;
  }
  for (int number = 1; number <= 5; ++number) {
    const int slot = touchSlot(number);
    // The touch must have just gone down, so a finger that slides into the bounds while held does
    // not take the stick.
    if (!(signalOf(view.touch, slot) > 0.5f) || !changedOf(view.touch, slot)) continue;
    const float x = signalOf(view.touch, 11 + 2 * slot);
    const float y = signalOf(view.touch, 12 + 2 * slot);
    if (x < _touchBoundsMin.x || x > _touchBoundsMax.x || y < _touchBoundsMin.y || y > _touchBoundsMax.y) continue;
    _isStickActive = true;
    // The centre is wherever the finger landed, so the stick starts at zero deflection.
    _stickCenter = Math::kwVec2f(x, y);
    // Stores the touch number from 1 to 5, not the slot; -1 means no touch is followed.
    _trackingTouch = number;
    return;
  }
}

void TouchVirtualStickMovable::updateStickValue(const TouchView& view) {
  const int slot = touchSlot(_trackingTouch);
  _stickPosition = Math::kwVec2f(signalOf(view.touch, 11 + 2 * slot), signalOf(view.touch, 12 + 2 * slot));
  // A radius of 0 or less gives no deflection rather than a non-finite one.
  if (!(_stickRadius > 0.0f)) {
    _stickPositionClamped = _stickCenter;
    _stickValue = Math::kwVec2f(0.0f, 0.0f);
    return;
  }
  // Offsets become shares of the radius: 30 and -40 with radius 50 give 0.6 and -0.8.
  float dx = (_stickPosition.x - _stickCenter.x) * (1.0f / _stickRadius);
  float dy = (_stickPosition.y - _stickCenter.y) * (1.0f / _stickRadius);
  const float lengthSquared = dx * dx + dy * dy;
  // Beyond the radius the offset is cut back to length 1 with its direction kept: 100 to the right
  // with radius 50 gives 2, which becomes 1.
  if (lengthSquared > 1.0f) {
    const float scale = 1.0f / std::sqrt(lengthSquared + FLT_MIN);
    dx *= scale;
    dy *= scale;
  }
  _stickPositionClamped = Math::kwVec2f(_stickCenter.x + _stickRadius * dx, _stickCenter.y + _stickRadius * dy);
  // y changes sign, so a touch with a smaller y than the centre gives a positive vertical value.
  // The clamped position above keeps the unflipped y because it is a screen position.
  _stickValue = Math::kwVec2f(dx, -dy);
}

void TouchButtonVisualDebug::draw(TouchVirtualButton* button) {
  if (button == nullptr) return;
  const Math::kwVec2f half(button->_buttonSize.x * 0.5f, button->_buttonSize.y * 0.5f);
  const Math::kwVec2f min(button->_buttonPosition.x - half.x, button->_buttonPosition.y - half.y);
  const Math::kwVec2f max(button->_buttonPosition.x + half.x, button->_buttonPosition.y + half.y);
  // Green and blue drop out while the button is down, which turns the white box red.
  const uint8_t other = button->_isButtonDown ? 0 : 255;
  if (Gui::kwGuiContext* gui = Gui::kwGuiContext::findInstance()) {
    gui->drawBox(min, max, Math::kwVec4uc(255, other, other, 255), 0.5f);
  }
}

void TouchStickMovableVisualDebug::draw(TouchVirtualStick* stick) {
  // The centre and clamped position are refreshed only while the stick is active, so an idle one
  // would show old places.
  if (stick == nullptr || !stick->_isStickActive) return;
  Gui::kwGuiContext* context = Gui::kwGuiContext::findInstance();
  if (context == nullptr) return;
  const auto box = [&](const Math::kwVec2f& c, uint8_t red, uint8_t green) {
    context->drawBox(Math::kwVec2f(c.x - 15.0f, c.y - 15.0f), Math::kwVec2f(c.x + 15.0f, c.y + 15.0f),
                     Math::kwVec4uc(red, green, 0, 255), 0.5f);
  };
  // Red marks where the touch began and green the clamped position, which stays within the radius.
  box(stick->_stickCenter, 255, 0);
  box(stick->_stickPositionClamped, 0, 255);
}
