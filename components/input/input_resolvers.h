#pragma once

#include <array>

#include "components/input/input_axes.h"
#include "math/meta/math_meta_fields.h"
#include "math/vec2.h"

// The resolvers over the plain devices (keyboard, mouse, up to four
// controllers) and the view of the devices they read.
//
// The resolvers read their devices through InputDevices: by default the
// engine's input context (EngineInputDevices); tests give their own. The
// resolvers hold no reference of a device: the view answers for them.

// One device's signals as the input context left them this frame.
class InputSignals {
 public:
  virtual ~InputSignals() = default;
  virtual int count() const = 0;
  virtual float signal(int index) const = 0;
  // The signal changed in the device's last update.
  virtual bool changed(int index) const = 0;

  float signalOr0(int index) const { return index >= 0 && index < count() ? signal(index) : 0.0f; }
  bool changedOrFalse(int index) const { return index >= 0 && index < count() && changed(index); }
};

// What the resolvers read; any part may be absent (null or 0).
class InputDevices {
 public:
  virtual ~InputDevices() = default;
  virtual const InputSignals* keyboard() const { return nullptr; }
  virtual const InputSignals* mouse() const { return nullptr; }
  virtual bool mouseInClientArea() const { return false; }
  // The controller of player slot i (0 to 3) and the device it is attached
  // to, whose changed flags the controller's inputs report.
  virtual const InputSignals* controller(int) const { return nullptr; }
  virtual const InputSignals* controllerDevice(int) const { return nullptr; }
  // The touch device's signals (11 slot flags, then x and y per slot).
  virtual const InputSignals* touch() const { return nullptr; }
  // Window width and height in pixels.
  virtual Math::kwVec2f windowSize() const { return Math::kwVec2f(0.0f, 0.0f); }
};

// The devices the built-in resolvers read; null gives the engine's.
void setInputDevices(const InputDevices* devices);
const InputDevices& getInputDevices();

class KeyboardInputResolver : public InputResolver {
  KW_CLASS(KeyboardInputResolver, InputResolver, KW_NO_FIELDS)
 public:
  explicit KeyboardInputResolver(Core::kwMemoryPool* pool = nullptr) : InputResolver(pool) {
    _resolverName = Core::kwStringRef("Keyboard");
  }
  void initialize() override;
  void deinitialize() override { _devices = nullptr; }
  void registerInputs(InputManager* manager) override;
  void getValue(const InputLookupEntry& entry, int player, float& value, bool& changed) override;

 private:
  const InputDevices* _devices = nullptr;
};

#define KW_FIELDS_MouseInputResolver(F)                               \
  F(_currentMouseX, ::Core::kwFloatMetaField, ::Core::kwNotPersistent()) \
  F(_currentMouseY, ::Core::kwFloatMetaField, ::Core::kwNotPersistent()) \
  F(_lastMouseX, ::Core::kwFloatMetaField, ::Core::kwNotPersistent())    \
  F(_lastMouseY, ::Core::kwFloatMetaField, ::Core::kwNotPersistent())    \
  F(_windowSize, ::Math::kwVec2fMetaField)

class MouseInputResolver : public InputResolver {
  KW_CLASS(MouseInputResolver, InputResolver, KW_FIELDS_MouseInputResolver)
 public:
  explicit MouseInputResolver(Core::kwMemoryPool* pool = nullptr) : InputResolver(pool) {
    _resolverName = Core::kwStringRef("Mouse");
  }
  void initialize() override;
  void deinitialize() override { _devices = nullptr; }
  void registerInputs(InputManager* manager) override;
  void getValue(const InputLookupEntry& entry, int player, float& value, bool& changed) override;
  Math::kwVec4f getDevicePosition(int index) override;
  void update(float dt) override;

  float _currentMouseX = 0.0f;
  float _currentMouseY = 0.0f;
  float _lastMouseX = 0.0f;
  float _lastMouseY = 0.0f;
  Math::kwVec2f _windowSize{0.0f, 0.0f};

 private:
  const InputDevices* _devices = nullptr;
};

class ControllerInputResolver : public InputResolver {
  KW_CLASS(ControllerInputResolver, InputResolver, KW_NO_FIELDS)
 public:
  explicit ControllerInputResolver(Core::kwMemoryPool* pool = nullptr) : InputResolver(pool) {
    _resolverName = Core::kwStringRef("Controllers");
  }
  void initialize() override;
  void deinitialize() override { _controllers.fill(false); }
  void registerInputs(InputManager* manager) override;
  void getValue(const InputLookupEntry& entry, int player, float& value, bool& changed) override;

 private:
  // Players 0 to 3 with a controller, fixed at initialize.
  std::array<bool, 4> _controllers{};
  const InputDevices* _devices = nullptr;
};

// The display names of the inputs each built-in resolver registers, with
// their ids and device signal numbers.
struct InputName {
  const char* name;
  int id;
  int signal;
};
extern const InputName kKeyboardInputNames[104];
extern const InputName kMouseInputNames[10];
extern const InputName kControllerInputNames[20];
