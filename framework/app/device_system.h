#pragma once

#include "core/object/containers/singleton.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/string_ref.h"

// The device's kind, its supported orientations and its language.
//
// First form: the kind comes from the hardware model name (or a forced
// kind), the language from the preferred language; there are no screen
// tables, device archives or low-memory rules, and mounting the downloaded
// content archives does nothing. The device system part completes it.

#define KW_FIELDS_DeviceSystem(F)                                         \
  F(_language, Core::kwStringMetaField, Core::kwNotPersistent())          \
  F(_initialized, Core::kwBoolMetaField, Core::kwNotPersistent())

class DeviceSystem : public Core::kwTSingleton<DeviceSystem> {
  KW_CLASS_VIA(DeviceSystem, Core::kwSingleton, Core::kwTSingleton<DeviceSystem>, KW_FIELDS_DeviceSystem)
 public:
  explicit DeviceSystem(Core::kwMemoryPool* pool = nullptr) : kwTSingleton(pool) {}

  // Finds the device kind: the forced kind when it names one (a
  // KW_CORE_DEVICE name or number), else the hardware model's. Runs before
  // the Core starts.
  static int detectDevice(const char* forcedKind = nullptr);
  static int getDeviceKind() { return _deviceKind; }
  // The KW_CORE_DEVICE value of a name ("KW_CORE_DEVICE_IPAD2") or number,
  // or -1.
  static int parseDeviceKind(const char* text);

  // Bit (o - 1) for interface orientation o.
  static int getOrientationMask() { return _orientationMask; }
  static void setOrientationMask(int mask) { _orientationMask = mask; }

  virtual void initializeLanguage();
  virtual void shutdown() { _initialized = false; }
  // The downloaded content archives, after the online manager started.
  virtual void mountDownloadedArchives() {}

  static inline int _deviceKind = 0;
  static inline int _orientationMask = 0;
  Core::kwStringRef _language;
  bool _initialized = false;
};
