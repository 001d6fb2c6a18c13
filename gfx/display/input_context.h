#pragma once

#include "core/object/registration/class_registration_macros.h"
#include "core/runtime/result.h"
#include "gfx/display/input_device.h"
#include "math/vec3.h"

// The input context of a window: its input devices and the per-frame update
// that copies each touch device's hardware block into its signals, marks
// the signals that changed and calls the signal callback for every device
// that changed. Creating a kwInputContext through its meta object creates
// the running platform's (kwQuernInputContext), whose devices are one touch
// device. Main thread only.

namespace Display {

class kwWindow;
class kwController;

// A callback with its user pointer.
struct kwInputCallback {
  void (*function)(kwBaseInputDevice* device, void* user) = nullptr;
  void* user = nullptr;
};

#define KW_FIELDS_kwInputContext(F)                                                                      \
  F(_window, kwObjectRefMetaField, kwRefersTo<kwWindow>())                                               \
  F(_devices, kwObjectRefMetaField, kwRefersTo<kwInputDeviceList>(), kwConstruct(), kwReconstruct())     \
  F(_keyboard, kwObjectRefMetaField, kwRefersTo<kwKeyboardInputDevice>())                                \
  F(_mouse, kwObjectRefMetaField, kwRefersTo<kwMouseInputDevice>())                                      \
  F(_connectedCallback, kwStructMetaField, kwStructOf<kwInputCallback>(), kwNotPersistent())             \
  F(_disconnectedCallback, kwStructMetaField, kwStructOf<kwInputCallback>(), kwNotPersistent())          \
  F(_signalCallback, kwStructMetaField, kwStructOf<kwInputCallback>(), kwNotPersistent())

class kwInputContext : public Core::kwObject {
  KW_CLASS(kwInputContext, Core::kwObject, KW_FIELDS_kwInputContext)
  kwInputContext() = default;

  // ---- The operations input contexts add, in slot order ----
  virtual Keel::kwResult createDevices() { return Keel::kFailure; }
  virtual void releaseDevices() {}
  virtual void update() {}
  virtual int getDeviceCount() const { return _devices != nullptr ? _devices->getCount() : 0; }
  // Entry index of `_devices` (not checked).
  virtual kwInputDevice* getDevice(int index) const { return _devices->getAt(index); }
  // The game controllers: none on this platform.
  virtual int getControllerCount() const { return 0; }
  virtual kwController* getController(int /*index*/) const { return nullptr; }

  void setSignalCallback(void (*function)(kwBaseInputDevice*, void*), void* user) {
    _signalCallback.function = function;
    _signalCallback.user = user;
  }
  // The hardware block of device 0 when it is a touch device, else null
  // (what the application shell's view writes into).
  static float* getTouchHardwareSignals(const kwInputContext* context);

  kwWindow* _window = nullptr;              // counted; set by the application shell
  kwInputDeviceList* _devices = nullptr;    // created
  kwKeyboardInputDevice* _keyboard = nullptr;  // not set on this platform
  kwMouseInputDevice* _mouse = nullptr;        // not set on this platform
  kwInputCallback _connectedCallback;       // never called on this platform
  kwInputCallback _disconnectedCallback;
  kwInputCallback _signalCallback;          // called by update for each changed device
};

class kwQuernInputContext : public kwInputContext {
  KW_CLASS(kwQuernInputContext, kwInputContext, KW_NO_FIELDS)
  kwQuernInputContext() = default;
  void userRelease() override;
  // One touch device (id 0) in the context's pool.
  Keel::kwResult createDevices() override;
  // Every entry becomes null; the count stays.
  void releaseDevices() override;
  void update() override;
};

// ---- Controllers (no behaviour on this platform beyond their layout) ----

#define KW_FIELDS_kwController(F)                                                                   \
  F(_device, kwObjectRefMetaField, kwRefersTo<kwBaseInputDevice>())                                 \
  F(_deviceId, kwIntMetaField)                                                                      \
  F(_buttons, kwObjectRefMetaField, kwRefersTo<Core::kwFloatList>(), kwConstruct(), kwReconstruct()) \
  F(_leftStick, Math::kwVec3fMetaField)                                                             \
  F(_rightStick, Math::kwVec3fMetaField)

class kwController : public Core::kwObject {
  KW_CLASS(kwController, Core::kwObject, KW_FIELDS_kwController)
  kwController() = default;
  // Entry index of `_buttons` (not checked).
  float getSignal(int index) const { return (*_buttons)[index]; }
  // Takes another controller's device id, button values and sticks.
  virtual void copyFrom(const kwController* other);
  // Reads the device again (nothing here).
  virtual void refresh() {}

  kwBaseInputDevice* _device = nullptr;  // counted
  int _deviceId = 0;
  Core::kwFloatList* _buttons = nullptr;  // created
  Math::kwVec3f _leftStick;
  Math::kwVec3f _rightStick;
};

class kwQuernController : public kwController {
  KW_CLASS(kwQuernController, kwController, KW_NO_FIELDS)
  kwQuernController() = default;
  // Takes the device (counted) and its id; 14 buttons.
  virtual Keel::kwResult setDevice(kwBaseInputDevice* device);
  virtual void poll() {}
};

}  // namespace Display
