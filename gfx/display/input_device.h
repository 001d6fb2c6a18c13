#pragma once

#include <cstdint>

#include "core/object/containers/object_list.h"
#include "core/object/containers/typed_data_list.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/runtime/result.h"

// Input devices: a fixed number of float signals, each with a changed flag
// that the input context's update sets. On this platform the one device is
// the touch device (kwInputDevice): the application shell's view writes raw
// touch values into its hardware block as touches arrive, and the update
// copies them into the signals once per frame.
//
// Touch signals (33): signal t (0 to 10) is 1.0 while touch slot t is down,
// 0.0 otherwise; signals 11 + 2t and 12 + 2t are the x and y position of
// slot t in pixels (view position times content scale), kept after the
// touch ends.
//
// The latest touch (and mouse) device created is the current one until it
// is released; the touch helpers work on it. Main thread only.

namespace Display {

#define KW_FIELDS_kwBaseInputDevice(F)                                                               \
  F(_id, kwIntMetaField, kwDefault(-1))                                                              \
  F(_anySignalsChanged, kwBoolMetaField)                                                             \
  F(_signals, kwObjectRefMetaField, kwRefersTo<Core::kwFloatList>(), kwConstruct(), kwReconstruct()) \
  F(_signalsChanged, kwObjectRefMetaField, kwRefersTo<Core::kwBoolList>(), kwConstruct(), kwReconstruct())

class kwBaseInputDevice : public Core::kwObject {
  KW_CLASS(kwBaseInputDevice, Core::kwObject, KW_FIELDS_kwBaseInputDevice)
  kwBaseInputDevice() = default;

  int getSignalCount() const { return _signals != nullptr ? _signals->getCount() : 0; }
  // Indices are not checked.
  float getSignal(int index) const { return (*_signals)[index]; }
  bool isSetInState(int index) const { return (*_signalsChanged)[index]; }

  int _id = -1;
  bool _anySignalsChanged = false;
  Core::kwFloatList* _signals = nullptr;        // created; the current values
  Core::kwBoolList* _signalsChanged = nullptr;  // created; changed in the last update

 protected:
  // Both lists with `count` entries, values 0, flags false.
  void sizeSignals(int count);
};

class kwKeyboardInputDevice : public kwBaseInputDevice {
  KW_CLASS(kwKeyboardInputDevice, kwBaseInputDevice, KW_NO_FIELDS)
  kwKeyboardInputDevice() = default;
  static constexpr int kSignalCount = 209;
  void userAllocateFields(bool constructing) override;
  virtual int pollHardware() { return 0; }
};

#define KW_FIELDS_kwMouseInputDevice(F) F(_mouseInClientArea, kwBoolMetaField)

class kwMouseInputDevice : public kwBaseInputDevice {
  KW_CLASS(kwMouseInputDevice, kwBaseInputDevice, KW_FIELDS_kwMouseInputDevice)
  kwMouseInputDevice() = default;
  static constexpr int kSignalCount = 10;
  void userAllocateFields(bool constructing) override;
  void userInstantiate(bool fromFile) override;
  void userRelease() override;
  // Stores signals 8 and 9 (the wheel); kFailure for any other index.
  virtual Keel::kwResult setSignal(unsigned index, float value);
  virtual int pollHardware() { return 0; }

  bool _mouseInClientArea = false;
  static kwMouseInputDevice* getCurrent() { return sCurrent; }

 private:
  static inline kwMouseInputDevice* sCurrent = nullptr;  // not counted
};

#define KW_FIELDS_kwInputDevice(F) F(_hardwareSignals, kwFloatArrayMetaField, kwNum(33), kwNotPersistent())

class kwInputDevice : public kwBaseInputDevice {
  KW_CLASS(kwInputDevice, kwBaseInputDevice, KW_FIELDS_kwInputDevice)
  kwInputDevice() = default;
  static constexpr int kSignalCount = 33;
  static constexpr int kTouchSlots = 11;
  void userAllocateFields(bool constructing) override;
  void userInstantiate(bool fromFile) override;
  void userRelease() override;

  // The raw block the view writes into.
  float* getHardwareSignals() { return _hardwareSignals; }

  // ---- Helpers on the current touch device (nothing, false or zero
  // without one) ----
  static kwInputDevice* getCurrent() { return sCurrent; }
  // Signals 11 and 12: the position of touch slot 0.
  static void getTouchPosition(float out[2]);
  // The signal is above 0 and changed in the last update.
  static bool wasSignalPressed(int index);
  // The signal is at most 0.0000005 from 0 and changed in the last update.
  static bool wasSignalReleased(int index);
  static void clearSignalChanged(int index);
  static bool hasTouchInput() { return true; }

  float _hardwareSignals[kSignalCount] = {};

 private:
  static inline kwInputDevice* sCurrent = nullptr;  // not counted
};

class kwInputDeviceList : public Core::kwTObjectList<kwInputDevice> {
  KW_CLASS_VIA(kwInputDeviceList, Core::kwObjectList, Core::kwTObjectList<kwInputDevice>, KW_NO_FIELDS)
  explicit kwInputDeviceList(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<kwInputDevice>(pool) {}
};

}  // namespace Display
