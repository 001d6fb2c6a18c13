#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "components/input/input_resolvers.h"
#include "math/vec2.h"

// The screen as game input: the touch resolver (touches, their movement,
// the two-finger pinch, and the first touch standing in for the mouse), and
// the resolver of on-screen virtual buttons and movable sticks.
//
// A control with a visual object queues its outline through the debug GUI's
// boxes each time it is updated or one of its inputs is read.
//
// First form: the controls and their visuals are plain classes that come
// from addControl rather than from the input manager file; their reflected
// forms complete them.

enum TouchInputCategory { TIC_Touch = 0, TIC_Gesture = 1 };
enum EVirtualStickAxis { VSA_Horizontal = 0, VSA_Vertical = 1, VSA_Num = 2 };
enum EVirtualStickMovableAutoBounds {
  VSMAB_No = 0,
  VSMAB_FullScreen = 1,
  VSMAB_HalfScreenRight = 2,
  VSMAB_HalfScreenLeft = 3
};

class TouchInputResolver : public InputResolver {
 public:
  TouchInputResolver() { _resolverName = "Touch"; }
  void initialize() override;
  void deinitialize() override { _devices = nullptr; }
  void registerInputs(InputManager* manager) override;
  void getValue(const InputLookupEntry& entry, int player, float& value, bool& changed) override;
  Math::kwVec4f getDevicePosition(int index) override;
  void update(float dt) override;

  std::array<float, 5> _currentTouchXArray{};
  std::array<float, 5> _currentTouchYArray{};
  std::array<float, 5> _lastTouchXArray{};
  std::array<float, 5> _lastTouchYArray{};
  Math::kwVec2f _windowSize{0.0f, 0.0f};
  bool _pinchActive = false;
  bool _pinchActiveChanged = false;
  float _pinchDistance = 0.0f;
  float _lastPinchDistance = 0.0f;

 private:
  const InputSignals* touch() const { return _devices != nullptr ? _devices->touch() : nullptr; }
  const InputDevices* _devices = nullptr;
};

// What the controls read each update.
struct TouchView {
  InputManager* manager = nullptr;
  const InputSignals* touch = nullptr;
  Math::kwVec2f windowSize{0.0f, 0.0f};
};

class TouchVirtualButton;
class TouchVirtualStickMovable;

class TouchButtonVisual {
 public:
  virtual ~TouchButtonVisual() = default;
  virtual void draw(TouchVirtualButton* button) = 0;
};
// The button's rectangle, opaque white, or opaque red while it is down.
class TouchButtonVisualDebug : public TouchButtonVisual {
 public:
  void draw(TouchVirtualButton* button) override;
};

class TouchStickVisual {
 public:
  virtual ~TouchStickVisual() = default;
  virtual void draw(TouchVirtualStickMovable* stick) = 0;
};
// While the stick is held: a red 30 x 30 box on its centre, then a green
// one on the clamped finger position.
class TouchStickMovableVisualDebug : public TouchStickVisual {
 public:
  void draw(TouchVirtualStickMovable* stick) override;
};

class TouchVirtualInput {
 public:
  virtual ~TouchVirtualInput() = default;
  virtual void registerInputs(InputManager* manager, InputResolver* resolver, int index) = 0;
  virtual void getValue(float& value, bool& changed, int which) = 0;
  virtual void update(const TouchView& view) = 0;
  virtual void updateVisual() {}
  virtual bool isValid() const = 0;
};

class TouchVirtualButton : public TouchVirtualInput {
 public:
  void registerInputs(InputManager* manager, InputResolver* resolver, int index) override;
  void getValue(float& value, bool& changed, int which) override;
  void update(const TouchView& view) override;
  bool isValid() const override { return !_buttonName.empty(); }
  void updateVisual() override {
    if (_touchButtonVisual != nullptr) _touchButtonVisual->draw(this);
  }

  std::string _buttonName;
  int _touchButton = 157;
  Math::kwVec2f _buttonPosition{0.0f, 0.0f};
  Math::kwVec2f _buttonSize{0.0f, 0.0f};
  bool _isButtonDown = false;
  bool _hasButtonChanged = true;
  std::shared_ptr<TouchButtonVisual> _touchButtonVisual;
};

class TouchVirtualStickMovable : public TouchVirtualInput {
 public:
  void registerInputs(InputManager* manager, InputResolver* resolver, int index) override;
  void getValue(float& value, bool& changed, int which) override;
  void update(const TouchView& view) override;
  bool isValid() const override { return !_XName.empty() && !_YName.empty(); }
  void updateVisual() override {
    if (_touchStickVisual != nullptr) _touchStickVisual->draw(this);
  }
  void trackTouch(const TouchView& view);
  void updateStickValue(const TouchView& view);

  std::string _XName;
  int _XStick = 167;
  std::string _YName;
  int _YStick = 168;
  float _stickRadius = 100.0f;
  Math::kwVec2f _stickValue{0.0f, 0.0f};
  std::array<bool, 2> _stickChanged{};
  bool _isStickActive = false;
  Math::kwVec2f _stickPosition{0.0f, 0.0f};
  Math::kwVec2f _stickPositionClamped{0.0f, 0.0f};
  Math::kwVec2f _stickCenter{0.0f, 0.0f};
  int _trackingTouch = -1;
  int _autoBounds = VSMAB_No;
  Math::kwVec2f _touchBoundsMin{0.0f, 0.0f};
  Math::kwVec2f _touchBoundsMax{0.0f, 0.0f};
  std::shared_ptr<TouchStickVisual> _touchStickVisual;
};

class TouchVirtualInputResolver : public InputResolver {
 public:
  void initialize() override { _devices = &getInputDevices(); }
  void deinitialize() override { _devices = nullptr; }
  void registerInputs(InputManager* manager) override;
  void getValue(const InputLookupEntry& entry, int player, float& value, bool& changed) override;
  void update(float dt) override;

  // Appends a control; its index in the list is its inputs' first number.
  void addControl(std::unique_ptr<TouchVirtualInput> control) { _virtualInputList.push_back(std::move(control)); }

  std::vector<std::unique_ptr<TouchVirtualInput>> _virtualInputList;
  Math::kwVec2f _windowSize{0.0f, 0.0f};

 private:
  const InputDevices* _devices = nullptr;
  InputManager* _manager = nullptr;
};
