/*
 * Presents the keyboard, mouse and first device of the engine's input context as signal sources,
 * and answers questions about the window. Each call looks the context up afresh, so devices answer
 * null while the systems or their context do not exist. A view per device keeps one wrapper, so
 * repeated calls give the same pointer.
 */
#include "components/input/engine_input_devices.h"

#include "framework/systems/kilnworks_systems.h"
#include "gfx/display/input_context.h"
#include "framework/systems/render_layer.h"

namespace {

// One engine device's signals and changed flags.
class DeviceSignals : public InputSignals {
 public:
  explicit DeviceSignals(const Display::kwBaseInputDevice* device) : _device(device) {}
  int count() const override { return _device != nullptr ? _device->getSignalCount() : 0; }
  float signal(int index) const override { return _device->getSignal(index); }
  bool changed(int index) const override {
    // The changed list may be absent or shorter than the signals: with 8 entries, index 8 answers
    // false without asking the device.
    return _device->_signalsChanged != nullptr && index < _device->_signalsChanged->getCount() &&
           _device->isSetInState(index);
  }

 private:
  const Display::kwBaseInputDevice* _device;
};

const Display::kwInputContext* context() {
  const KilnworksSystems* systems = KilnworksSystems::findInstance();
  return systems != nullptr ? systems->_inputContext : nullptr;
}

}  // namespace

const InputSignals* EngineInputDevices::View::of(const Display::kwBaseInputDevice* device) {
  if (device == nullptr) return nullptr;
  // The wrapper is replaced only for a different device, which ends the pointer given out before.
  // A null device leaves it in place, so the same device coming back gets the same pointer.
  if (device != _device || _signals == nullptr) {
    _signals = std::make_unique<DeviceSignals>(device);
    _device = device;
  }
  return _signals.get();
}

const InputSignals* EngineInputDevices::keyboard() const {
  const Display::kwInputContext* c = context();
  return c != nullptr ? _keyboard.of(c->_keyboard) : nullptr;
}

const InputSignals* EngineInputDevices::mouse() const {
  const Display::kwInputContext* c = context();
  return c != nullptr ? _mouse.of(c->_mouse) : nullptr;
}

bool EngineInputDevices::mouseInClientArea() const {
  const Display::kwInputContext* c = context();
  return getRenderLayer().isMouseInClientArea(c);
}

const InputSignals* EngineInputDevices::touch() const {
  const Display::kwInputContext* c = context();
  // Checked first because the touch source is the device at index 0.
  if (c == nullptr || c->getDeviceCount() < 1) return nullptr;
  return _touch.of(c->getDevice(0));
}

Math::kwVec2f EngineInputDevices::windowSize() const {
  int width = 0;
  int height = 0;
  if (!getRenderLayer().getWindowSize(context(), &width, &height)) return Math::kwVec2f(kDefaultWidth, kDefaultHeight);
  return Math::kwVec2f(static_cast<float>(width), static_cast<float>(height));
}
