#pragma once

// Device kinds and the detection of the device this program runs on.
//
// The numeric values are stored in settings and data files and must not
// change. Kinds for hardware outside this engine's own platform family carry
// neutral names of our own. Registration of the enum with the meta registry
// (as "KW_CORE_DEVICE") joins it with the Core enums.

namespace Core {

enum KW_CORE_DEVICE : int {
  KW_CORE_DEVICE_UNKNOWN = 0,
  KW_CORE_DEVICE_DESKTOP = 1,
  KW_CORE_DEVICE_CONSOLE_A = 2,
  KW_CORE_DEVICE_QUERNSIMULATOR = 3,
  KW_CORE_DEVICE_IPODTOUCH = 4,
  KW_CORE_DEVICE_IPODTOUCH2 = 5,
  KW_CORE_DEVICE_IPODTOUCH3 = 6,
  KW_CORE_DEVICE_IPODTOUCH4 = 7,
  KW_CORE_DEVICE_IPHONE = 8,
  KW_CORE_DEVICE_IPHONE3G = 9,
  KW_CORE_DEVICE_IPHONE3GS = 10,
  KW_CORE_DEVICE_IPHONE4 = 11,
  KW_CORE_DEVICE_IPHONE4S = 12,
  KW_CORE_DEVICE_IPHONE5 = 13,
  KW_CORE_DEVICE_IPAD = 14,
  KW_CORE_DEVICE_IPAD2 = 15,
  KW_CORE_DEVICE_IPAD3 = 16,
  KW_CORE_DEVICE_CONSOLE_B = 17,
  KW_CORE_DEVICE_CONSOLE_C = 18,
  KW_CORE_DEVICE_MAC = 19,
  KW_CORE_DEVICE_CONSOLE_D = 20,
  KW_CORE_DEVICE_BOARD = 21,
  KW_CORE_DEVICE_MOBILE = 22,
  KW_CORE_DEVICE_MOBILE_SDK = 23,
  KW_CORE_DEVICE_CONSOLE_E = 24,
  KW_CORE_DEVICE_MAX = 25,
};

// The device kind of a hardware model name: the exact-name table first, then
// the prefix table, each in order; the first match wins; no match (or null)
// gives KW_CORE_DEVICE_UNKNOWN.
KW_CORE_DEVICE kwDeviceFromModelName(const char* model);

// The kind of this machine, from its hardware model name (the kernel's
// machine name, e.g. "x86_64"), or from the override when one is set.
KW_CORE_DEVICE kwDetectDevice();

// Replaces the machine name that kwDetectDevice reads (tests; null restores
// the kernel's). The text is copied (at most 255 characters).
void kwSetHardwareModelOverride(const char* model);

}  // namespace Core
