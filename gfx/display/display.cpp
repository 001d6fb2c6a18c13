// The window, the input devices and the input context of this platform.

#include <cmath>
#include <cstring>

#include "gfx/device/surface.h"
#include "gfx/device/visual_context.h"
#include "gfx/display/input_context.h"
#include "gfx/display/window.h"

namespace Display {

// ---- Window ----

bool kwQuernWindow::open(const Gfx::kwVideoFormat* format) {
  Gfx::kwVideoFormat local;
  if (format != nullptr) {
    local = *format;
    // One -1 is enough to replace both sizes: a format of 1024 x -1 on a 640 x 480 window opens at
    // 640 x 480, not at 1024 x 480.
    if (local._width == -1 || local._height == -1) {
      local._width = _width;
      local._height = _height;
    }
  } else {
    // Clearing the copy also leaves its name null, so the default name is taken below.
    std::memset(static_cast<void*>(&local), 0, sizeof local);
    local._width = _width;
    local._height = _height;
  }
  _width = local._width;
  _height = local._height;
  // This replaces a title given to setTitle before the open; a caller that wants its own title
  // passes it in the format or sets it afterwards.
  _winName = Core::kwStringRef(local._name != nullptr ? local._name : "Kilnworks");
  if (_vc == nullptr) {
    _vc = static_cast<Gfx::kwVisualContext*>(Gfx::kwVisualContext::getClassMetaSafe()->createInstance(getMemoryPool()));
  }
  if (_vc == nullptr) {
    _open = false;
    return false;
  }
  _vc->setNativeWindowHandle(_givenWindowHandle);
  // On failure the context stays in _vc, and the next open tries again with it instead of creating
  // another. The new size and name stay too.
  if (_vc->open(&local) != Keel::kSuccess) {
    _open = false;
    return false;
  }
  _open = true;
  // The surface can differ from what was asked for, so the window takes over its real size;
  // without a surface the requested size stands.
  if (Gfx::kwSurface* surface = _vc->getCurrentColorSurface(static_cast<Gfx::KW_GFX_RENDER_TARGET_INDEX>(0))) {
    _width = surface->_width;
    _height = surface->_height;
  }
  return true;
}

void kwQuernWindow::close() {
  Core::kwObjectReleaseAndClear(_vc);
  _winName = Core::kwStringRef();
  _open = false;
}

void kwQuernWindow::setTitle(const char* text) {
  if (text != nullptr && text[0] != '\0') _winName = Core::kwStringRef(text);
}

void kwQuernWindow::getPosition(int* x, int* y) const {
  if (x != nullptr) *x = 0;
  if (y != nullptr) *y = 0;
}

void kwQuernWindow::setSize(int width, int height) {
  // Only the stored numbers change here and an open context is not told. They count at the next
  // open without a format or with a size of -1.
  _width = width;
  _height = height;
}

void kwQuernWindow::getSize(int* width, int* height) const {
  if (width != nullptr) *width = _width;
  if (height != nullptr) *height = _height;
}

bool kwQuernWindow::setVisualContext(Gfx::kwVisualContext* vc) {
  if (vc == nullptr) return false;
  Core::kwObjectReplaceRef(_vc, vc);
  _vc = vc;
  return true;
}

// ---- Devices ----

void kwBaseInputDevice::sizeSignals(int count) {
  // The entries are cleared only after setCount has returned 0. A list that does not exist yet is
  // skipped, so the userAllocateFields overrides must let their parent run first.
  if (_signals != nullptr && _signals->setCount(count) == 0) {
    for (float& v : *_signals) v = 0.0f;
  }
  if (_signalsChanged != nullptr && _signalsChanged->setCount(count) == 0) {
    for (bool& b : *_signalsChanged) b = false;
  }
}

void kwKeyboardInputDevice::userAllocateFields(bool constructing) {
  kwParent::userAllocateFields(constructing);
  sizeSignals(kSignalCount);
}

void kwMouseInputDevice::userAllocateFields(bool constructing) {
  kwParent::userAllocateFields(constructing);
  sizeSignals(kSignalCount);
}

void kwMouseInputDevice::userInstantiate(bool fromFile) {
  kwParent::userInstantiate(fromFile);
  sCurrent = this;
}

void kwMouseInputDevice::userRelease() {
  // With devices A and then B created, releasing A leaves B current. Releasing B leaves no current
  // device, even if A still lives. The pointer is not counted, so without this reset it would
  // dangle.
  if (sCurrent == this) sCurrent = nullptr;
  kwParent::userRelease();
}

Keel::kwResult kwMouseInputDevice::setSignal(unsigned index, float value) {
  if ((index != 8 && index != 9) || _signals == nullptr || _signals->getCount() <= static_cast<int>(index)) {
    return Keel::kFailure;
  }
  (*_signals)[static_cast<int>(index)] = value;
  return Keel::kSuccess;
}

void kwInputDevice::userAllocateFields(bool constructing) {
  kwParent::userAllocateFields(constructing);
  sizeSignals(kSignalCount);
  for (float& v : _hardwareSignals) v = 0.0f;
}

void kwInputDevice::userInstantiate(bool fromFile) {
  kwParent::userInstantiate(fromFile);
  sCurrent = this;
}

void kwInputDevice::userRelease() {
  if (sCurrent == this) sCurrent = nullptr;
  kwParent::userRelease();
}

namespace {

// The current touch device when it has the signal.
kwInputDevice* touchWith(int index) {
  kwInputDevice* device = kwInputDevice::getCurrent();
  if (device == nullptr || index < 0 || index >= device->getSignalCount()) return nullptr;
  return device;
}

}  // namespace

void kwInputDevice::getTouchPosition(float out[2]) {
  out[0] = 0.0f;
  out[1] = 0.0f;
  if (kwInputDevice* device = touchWith(12)) {
    out[0] = device->getSignal(11);
    out[1] = device->getSignal(12);
  }
}

bool kwInputDevice::wasSignalPressed(int index) {
  kwInputDevice* device = touchWith(index);
  // The null test has to come first. A touch going from 0.0 to 1.0 gives true until the next
  // update or until clearSignalChanged is called for it.
  return device != nullptr && device->getSignal(index) > 0.0f && device->isSetInState(index);
}

bool kwInputDevice::wasSignalReleased(int index) {
  kwInputDevice* device = touchWith(index);
  return device != nullptr && std::fabs(device->getSignal(index)) <= 0.0000005f && device->isSetInState(index);
}

void kwInputDevice::clearSignalChanged(int index) {
  // Ends the press or release for later callers in the same frame; the value and
  // _anySignalsChanged stay as they are.
  if (kwInputDevice* device = touchWith(index)) (*device->_signalsChanged)[index] = false;
}

// ---- Input context ----

float* kwInputContext::getTouchHardwareSignals(const kwInputContext* context) {
  if (context == nullptr || context->getDeviceCount() <= 0) return nullptr;
  kwInputDevice* device = context->getDevice(0);
  return device != nullptr ? device->getHardwareSignals() : nullptr;
}

void kwQuernInputContext::userRelease() {
  releaseDevices();
  kwParent::userRelease();
}

Keel::kwResult kwQuernInputContext::createDevices() {
  if (_devices == nullptr) return Keel::kFailure;
  auto* device = static_cast<kwInputDevice*>(kwInputDevice::getClassMetaSafe()->createInstance(getMemoryPool()));
  if (device == nullptr) return Keel::kFailure;
  device->_id = 0;
  const int appended = _devices->append(device);
  // Gives up the reference from createInstance whether or not the append worked: the list holds
  // the device from here, and after a failed append nothing here keeps it.
  device->release();
  return appended == 0 ? Keel::kSuccess : Keel::kFailure;
}

void kwQuernInputContext::releaseDevices() {
  if (_devices != nullptr) _devices->fill(nullptr);
}

void kwQuernInputContext::update() {
  const int count = getDeviceCount();
  for (int d = 0; d < count; ++d) {
    kwInputDevice* device = _devices->getAt(d);
    // Only touch devices have a hardware block.
    if (device == nullptr || !device->isOfType(kwInputDevice::_classMeta)) continue;
    const int signals = device->getSignalCount();
    if (signals == 0) {
      device->_anySignalsChanged = false;
      continue;
    }
    bool any = false;
    // The second limit keeps the index inside _hardwareSignals, whose 33 entries are fixed while
    // the list's count is not.
    for (int i = 0; i < signals && i < kwInputDevice::kSignalCount; ++i) {
      const float hardware = device->_hardwareSignals[i];
      // A NaN on either side counts as a change.
      const bool changed = !(std::fabs((*device->_signals)[i] - hardware) <= 0.0000005f);
      (*device->_signalsChanged)[i] = changed;
      (*device->_signals)[i] = hardware;
      any = any || changed;
    }
    device->_anySignalsChanged = any;
    // Runs after all of this device's signals and flags are stored, so the callback sees a
    // complete state. Devices later in the list still show the previous update.
    if (any && _signalCallback.function != nullptr) _signalCallback.function(device, _signalCallback.user);
  }
}

void kwController::copyFrom(const kwController* other) {
  if (other == nullptr || other == this) return;
  // Only the id is taken; _device keeps pointing at this controller's own device.
  _deviceId = other->_deviceId;
  const int count = other->_buttons != nullptr ? other->_buttons->getCount() : 0;
  if (_buttons != nullptr) {
    _buttons->setCount(count);
    // The second bound matters when setCount could not grow the list.
    for (int i = 0; i < count && i < _buttons->getCount(); ++i) (*_buttons)[i] = (*other->_buttons)[i];
  }
  _leftStick = other->_leftStick;
  _rightStick = other->_rightStick;
}

Keel::kwResult kwQuernController::setDevice(kwBaseInputDevice* device) {
  Core::kwObjectReplaceRef(_device, device);
  _device = device;
  _deviceId = device != nullptr ? device->_id : 0;
  if (_buttons != nullptr) {
    _buttons->setCount(14);
    for (float& b : *_buttons) b = 0.0f;
  }
  return Keel::kSuccess;
}

}  // namespace Display
