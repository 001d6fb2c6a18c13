/*
 * Turns raw touch signals into named game inputs through two InputResolver subclasses, one for the
 * touches themselves and one for on-screen controls. Both follow the same cycle: take the input
 * devices on initialize, register inputs with the manager, refresh their state in update, answer
 * getValue, and let go of the devices on deinitialize. For the on-screen controls, the state an
 * update needs travels in a TouchView, and a control passes itself to its visual for drawing.
 * Reflected field lists sit beside the classes and have to agree with the members declared there.
 */
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "components/input/input_resolvers.h"
#include "core/object/fields/ref_kinds.h"
#include "math/vec2.h"

// The screen as game input: the touch resolver (touches, their movement,
// the two-finger pinch, and the first touch standing in for the mouse), and
// the resolver of on-screen virtual buttons and movable sticks.
//
// A control with a visual object queues its outline through the debug GUI's
// boxes each time it is updated or one of its inputs is read.
//
// Every class here is reflected: the virtual-input resolver and its controls
// come with the input manager's `_inputResolverList` from the input manager
// file.

enum TouchInputCategory { TIC_Touch = 0, TIC_Gesture = 1 };
// VSA_Num is the count of axes, not an axis. It equals the length of _stickChanged, so another
// axis would need that array and its field entry to grow too.
enum EVirtualStickAxis { VSA_Horizontal = 0, VSA_Vertical = 1, VSA_Num = 2 };
enum EVirtualStickMovableAutoBounds {
  VSMAB_No = 0,
  VSMAB_FullScreen = 1,
  VSMAB_HalfScreenRight = 2,
  VSMAB_HalfScreenLeft = 3
};

// Marks fields that hold running state, such as touch positions or pressed flags, so they stay out
// of saved data. Set-up fields such as names, sizes and bounds go without it and are persisted.
#define KW_NOT_STORED ::Core::kwNotPersistent()

// Each entry pairs a member with the meta field type that describes it. The kwNum(5) must equal
// the length of the C++ array, since reflection would otherwise reach past its end or miss slots.
#define KW_FIELDS_TouchInputResolver(F)                                                  \
  F(_currentTouchXArray, ::Core::kwFloatArrayMetaField, ::Core::kwNum(5), KW_NOT_STORED) \
  F(_currentTouchYArray, ::Core::kwFloatArrayMetaField, ::Core::kwNum(5), KW_NOT_STORED) \
  F(_lastTouchXArray, ::Core::kwFloatArrayMetaField, ::Core::kwNum(5), KW_NOT_STORED)    \
  F(_lastTouchYArray, ::Core::kwFloatArrayMetaField, ::Core::kwNum(5), KW_NOT_STORED)    \
  F(_windowSize, ::Math::kwVec2fMetaField, KW_NOT_STORED)                                \
  F(_pinchActive, ::Core::kwBoolMetaField, KW_NOT_STORED)                                \
  F(_pinchActiveChanged, ::Core::kwBoolMetaField, KW_NOT_STORED)                         \
  F(_pinchDistance, ::Core::kwFloatMetaField, KW_NOT_STORED)                             \
  F(_lastPinchDistance, ::Core::kwFloatMetaField, KW_NOT_STORED)

class TouchInputResolver : public InputResolver {
  KW_CLASS(TouchInputResolver, InputResolver, KW_FIELDS_TouchInputResolver)
 public:
  explicit TouchInputResolver(Core::kwMemoryPool* pool = nullptr) : InputResolver(pool) {
    // Set in the constructor, so a new instance carries its name before initialize or
    // registerInputs runs.
    _resolverName = Core::kwStringRef("Touch");
  }
  void initialize() override;
  void deinitialize() override { _devices = nullptr; }
  void registerInputs(InputManager* manager) override;
  // The answer comes back through value and changed, both references owned by the caller, and the
  // method returns nothing itself.
  void getValue(const InputLookupEntry& entry, int player, float& value, bool& changed) override;
  Math::kwVec4f getDevicePosition(int index) override;
  void update(float dt) override;

  // Slot i of the four arrays belongs to the same touch. Keeping the last position beside the
  // current one lets movement be taken as a difference, so the current values have to be copied
  // across before new ones overwrite them.
  float _currentTouchXArray[5] = {0, 0, 0, 0, 0};
  float _currentTouchYArray[5] = {0, 0, 0, 0, 0};
  float _lastTouchXArray[5] = {0, 0, 0, 0, 0};
  float _lastTouchYArray[5] = {0, 0, 0, 0, 0};
  Math::kwVec2f _windowSize{0.0f, 0.0f};
  bool _pinchActive = false;
  bool _pinchActiveChanged = false;
  // The distance is kept in a current and a last copy, like the touch positions, so a change in
  // spread can be told from the spread itself.
  float _pinchDistance = 0.0f;
  float _lastPinchDistance = 0.0f;

 private:
  // Gives null before the devices are taken and after deinitialize has cleared them, so callers
  // have to test the result before reading signals.
  const InputSignals* touch() const { return _devices != nullptr ? _devices->touch() : nullptr; }
  const InputDevices* _devices = nullptr;
};

// What the controls read each update.
struct TouchView {
  // Both pointers start null and are plain, uncounted ones. They are borrowed from the resolver's
  // side, so the view does not keep either object alive.
  InputManager* manager = nullptr;
  const InputSignals* touch = nullptr;
  Math::kwVec2f windowSize{0.0f, 0.0f};
};

// Visuals draw controls and controls hold visuals, so each side needs the other's name. With only
// these declarations in sight, a draw body that reads a control has to stand after the full class.
class TouchVirtualButton;
class TouchVirtualStick;

class TouchButtonVisual : public Core::kwObject {
  KW_CLASS(TouchButtonVisual, Core::kwObject, KW_NO_FIELDS)
 public:
  explicit TouchButtonVisual(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  // The empty body makes a plain TouchButtonVisual legal: it can be attached to a button and
  // simply draws nothing.
  virtual void draw(TouchVirtualButton*) {}
};
// The button's rectangle, opaque white, or opaque red while it is down.
class TouchButtonVisualDebug : public TouchButtonVisual {
  KW_CLASS(TouchButtonVisualDebug, TouchButtonVisual, KW_NO_FIELDS)
 public:
  explicit TouchButtonVisualDebug(Core::kwMemoryPool* pool = nullptr) : TouchButtonVisual(pool) {}
  void draw(TouchVirtualButton* button) override;
};

class TouchStickVisual : public Core::kwObject {
  KW_CLASS(TouchStickVisual, Core::kwObject, KW_NO_FIELDS)
 public:
  explicit TouchStickVisual(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  virtual void draw(TouchVirtualStick*) {}
};
// While the stick is held: a red 30 x 30 box on its centre, then a green
// one on the clamped finger position.
class TouchStickMovableVisualDebug : public TouchStickVisual {
  KW_CLASS(TouchStickMovableVisualDebug, TouchStickVisual, KW_NO_FIELDS)
 public:
  explicit TouchStickMovableVisualDebug(Core::kwMemoryPool* pool = nullptr) : TouchStickVisual(pool) {}
  void draw(TouchVirtualStick* stick) override;
};

// An on-screen control. Abstract: its subclasses are made.
class TouchVirtualInput : public Core::kwObject {
  KW_CLASS(TouchVirtualInput, Core::kwObject, KW_NO_FIELDS)
 public:
  explicit TouchVirtualInput(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  virtual void initialize() {}
  virtual void registerInputs(InputManager*, InputResolver*, int) {}
  // This default leaves value and changed as they were, so a caller that may meet a control
  // without an override has to give them starting values first.
  virtual void getValue(float&, bool&, int) {}
  virtual void update(const TouchView&) {}
  virtual void updateVisual() {}
  // A control counts as invalid until its subclass says otherwise. A new kind of control that
  // forgets this override is reported as unusable even when fully set up.
  virtual bool isValid() const { return false; }
};

class TouchVirtualInputList : public Core::kwTObjectList<TouchVirtualInput> {
  // The reflected parent is kwObjectList while the C++ base is the typed template over it, so the
  // two are named separately here.
  KW_CLASS_VIA(TouchVirtualInputList, Core::kwObjectList, Core::kwTObjectList<TouchVirtualInput>, KW_NO_FIELDS)
  explicit TouchVirtualInputList(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<TouchVirtualInput>(pool) {}
};

// Defaults stand twice, here and in the member initialisers: 157 for _touchButton and true for
// _hasButtonChanged. Change both together, or a new button will differ from its reflected default.
#define KW_FIELDS_TouchVirtualButton(F)                                                                        \
  F(_buttonName, ::Core::kwStringMetaField)                                                                    \
  F(_touchButton, ::Core::kwEnumMetaField, ::Core::kwEnumOf{&getETouchButtonMetaEnum}, ::Core::kwDefault(157)) \
  F(_buttonPosition, ::Math::kwVec2fMetaField)                                                                 \
  F(_buttonSize, ::Math::kwVec2fMetaField)                                                                     \
  F(_touchButtonVisual, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<TouchButtonVisual>())                \
  F(_isButtonDown, ::Core::kwBoolMetaField, KW_NOT_STORED)                                                     \
  F(_hasButtonChanged, ::Core::kwBoolMetaField, ::Core::kwDefault(true), KW_NOT_STORED)

class TouchVirtualButton : public TouchVirtualInput {
  KW_CLASS(TouchVirtualButton, TouchVirtualInput, KW_FIELDS_TouchVirtualButton)
 public:
  explicit TouchVirtualButton(Core::kwMemoryPool* pool = nullptr) : TouchVirtualInput(pool) {}
  // The visual is counted, so the button gives its reference back here. Assign through setVisual
  // to keep the count right; writing the pointer directly would unbalance this release.
  ~TouchVirtualButton() override { Core::kwObjectReleaseAndClear(_touchButtonVisual); }
  void registerInputs(InputManager* manager, InputResolver* resolver, int index) override;
  void getValue(float& value, bool& changed, int which) override;
  void update(const TouchView& view) override;
  // The name alone decides. A button of zero size still counts as valid, since position and size
  // are not looked at.
  bool isValid() const override { return !_buttonName.isEmpty(); }
  void updateVisual() override {
    if (_touchButtonVisual != nullptr) _touchButtonVisual->draw(this);
  }
  // A visual of another class is left out.
  void onFileLoaded() override;
  // Holds the visual (a reference; null clears it).
  void setVisual(TouchButtonVisual* visual);

  Core::kwStringRef _buttonName;
  int32_t _touchButton = 157;
  Math::kwVec2f _buttonPosition{0.0f, 0.0f};
  Math::kwVec2f _buttonSize{0.0f, 0.0f};
  TouchButtonVisual* _touchButtonVisual = nullptr;  // counted
  bool _isButtonDown = false;
  // Starts true while _isButtonDown starts false, so a fresh button begins with a change pending,
  // in the released state.
  bool _hasButtonChanged = true;
};

// As with the button, the defaults 167, 168, 100 and -1 are repeated in the member initialisers
// and have to match them. _stickChanged is declared with kwNum(2), one flag for each axis.
#define KW_FIELDS_TouchVirtualStick(F)                                                                        \
  F(_XName, ::Core::kwStringMetaField)                                                                        \
  F(_XStick, ::Core::kwEnumMetaField, ::Core::kwEnumOf{&getETouchStickMetaEnum}, ::Core::kwDefault(167))      \
  F(_YName, ::Core::kwStringMetaField)                                                                        \
  F(_YStick, ::Core::kwEnumMetaField, ::Core::kwEnumOf{&getETouchStickMetaEnum}, ::Core::kwDefault(168))      \
  F(_stickRadius, ::Core::kwFloatMetaField, ::Core::kwDefault(100.0f))                                        \
  F(_touchStickVisual, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<TouchStickVisual>())                 \
  F(_stickValue, ::Math::kwVec2fMetaField, KW_NOT_STORED)                                                     \
  F(_stickChanged, ::Core::kwBoolArrayMetaField, ::Core::kwNum(2), KW_NOT_STORED)                             \
  F(_isStickActive, ::Core::kwBoolMetaField, KW_NOT_STORED)                                                   \
  F(_stickPosition, ::Math::kwVec2fMetaField, KW_NOT_STORED)                                                  \
  F(_stickPositionClamped, ::Math::kwVec2fMetaField, KW_NOT_STORED)                                           \
  F(_stickCenter, ::Math::kwVec2fMetaField, KW_NOT_STORED)                                                    \
  F(_trackingTouch, ::Core::kwIntMetaField, ::Core::kwDefault(-1), KW_NOT_STORED)

// A stick of two axis inputs. Abstract: the movable stick is the one made.
class TouchVirtualStick : public TouchVirtualInput {
  KW_CLASS(TouchVirtualStick, TouchVirtualInput, KW_FIELDS_TouchVirtualStick)
 public:
  explicit TouchVirtualStick(Core::kwMemoryPool* pool = nullptr) : TouchVirtualInput(pool) {}
  ~TouchVirtualStick() override { Core::kwObjectReleaseAndClear(_touchStickVisual); }
  void registerInputs(InputManager* manager, InputResolver* resolver, int index) override;
  void getValue(float& value, bool& changed, int which) override;
  // Both axes need a name. A stick with _XName filled and _YName empty is invalid as a whole; it
  // does not fall back to a single axis.
  bool isValid() const override { return !_XName.isEmpty() && !_YName.isEmpty(); }
  void updateVisual() override {
    if (_touchStickVisual != nullptr) _touchStickVisual->draw(this);
  }
  // A visual of another class is left out.
  void onFileLoaded() override;
  // These two hooks are empty, and this class gives no update of its own. A new stick class
  // therefore has to override update as well and call them from there, or the empty update of
  // TouchVirtualInput runs.
  virtual void trackTouch(const TouchView&) {}
  virtual void updateStickValue(const TouchView&) {}
  // Holds the visual (a reference; null clears it).
  void setVisual(TouchStickVisual* visual);

  Core::kwStringRef _XName;
  int32_t _XStick = 167;
  Core::kwStringRef _YName;
  int32_t _YStick = 168;
  float _stickRadius = 100.0f;
  TouchStickVisual* _touchStickVisual = nullptr;  // counted
  Math::kwVec2f _stickValue{0.0f, 0.0f};
  bool _stickChanged[2] = {false, false};
  bool _isStickActive = false;
  Math::kwVec2f _stickPosition{0.0f, 0.0f};
  // Held apart from _stickPosition, so limiting the stick's travel does not lose where the finger
  // really is.
  Math::kwVec2f _stickPositionClamped{0.0f, 0.0f};
  Math::kwVec2f _stickCenter{0.0f, 0.0f};
  // The -1 means no touch is being followed. Zero could not serve, because 0 is the first slot of
  // a touch array.
  int32_t _trackingTouch = -1;
};

#define KW_FIELDS_TouchVirtualStickMovable(F)                                                         \
  F(_autoBounds, ::Core::kwEnumMetaField, ::Core::kwEnumOf{&getEVirtualStickMovableAutoBoundsMetaEnum}) \
  F(_touchBoundsMin, ::Math::kwVec2fMetaField)                                                         \
  F(_touchBoundsMax, ::Math::kwVec2fMetaField)

// The movable stick supplies the three overrides its base leaves empty, and adds the region in
// which a touch may take hold of it.
class TouchVirtualStickMovable : public TouchVirtualStick {
  KW_CLASS(TouchVirtualStickMovable, TouchVirtualStick, KW_FIELDS_TouchVirtualStickMovable)
 public:
  explicit TouchVirtualStickMovable(Core::kwMemoryPool* pool = nullptr) : TouchVirtualStick(pool) {}
  void update(const TouchView& view) override;
  void trackTouch(const TouchView& view) override;
  void updateStickValue(const TouchView& view) override;

  int32_t _autoBounds = VSMAB_No;
  // With _autoBounds at VSMAB_No and both corners at zero, the region is an empty rectangle, so a
  // stick made in code needs either an automatic mode or explicit corners.
  Math::kwVec2f _touchBoundsMin{0.0f, 0.0f};
  Math::kwVec2f _touchBoundsMax{0.0f, 0.0f};
};

// The list is stored and is constructed along with its owner, while the window size is running
// state and is left out of saved data.
#define KW_FIELDS_TouchVirtualInputResolver(F)                                                             \
  F(_virtualInputList, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<TouchVirtualInputList>(),          \
    ::Core::kwConstruct(), ::Core::kwReconstruct())                                                        \
  F(_windowSize, ::Math::kwVec2fMetaField, KW_NOT_STORED)

class TouchVirtualInputResolver : public InputResolver {
  KW_CLASS(TouchVirtualInputResolver, InputResolver, KW_FIELDS_TouchVirtualInputResolver)
 public:
  explicit TouchVirtualInputResolver(Core::kwMemoryPool* pool = nullptr);
  ~TouchVirtualInputResolver() override { Core::kwObjectReleaseAndClear(_virtualInputList); }
  // Keeps the address of the shared devices object without owning it, which is why deinitialize
  // merely clears the pointer.
  void initialize() override { _devices = &getInputDevices(); }
  void deinitialize() override { _devices = nullptr; }
  void registerInputs(InputManager* manager) override;
  void getValue(const InputLookupEntry& entry, int player, float& value, bool& changed) override;
  void update(float dt) override;
  // A control list of another class is left out.
  void onFileLoaded() override;

  // Appends a control (the list takes a reference); its index in the list
  // is its inputs' first number.
  void addControl(TouchVirtualInput* control);

  // Controls are numbered by their place here, so removing or reordering one shifts the numbers of
  // those behind it and no longer fits inputs registered earlier.
  TouchVirtualInputList* _virtualInputList = nullptr;  // counted; made with the resolver
  Math::kwVec2f _windowSize{0.0f, 0.0f};

 private:
  const InputDevices* _devices = nullptr;
  InputManager* _manager = nullptr;
};
