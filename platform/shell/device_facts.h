#pragma once

#include <string>

// What the device tells about itself, standing in for the platform's
// queries: the hardware model name (the kernel's machine name unless
// overridden), the system version (the kernel release), the preferred
// language (two letters from LC_ALL, LC_MESSAGES or LANG, the first one
// set; "en" otherwise), the output volume (1.0), the bundle's short version
// and the processor count (overridable, 0: the host's). Main thread only.

namespace PlatformShell {

class DeviceFacts {
 public:
  static constexpr size_t kMaxLocaleLength = 255;

  static std::string hardwareModel();
  // null restores the kernel's machine name.
  static void setHardwareModelOverride(const char* model);
  // The system version: the setting when one is made, else the kernel's.
  static std::string systemVersion();
  // null restores the kernel's release.
  static void setSystemVersionOverride(const char* version);
  static std::string preferredLanguage();
  // The language of one locale value: its first two letters, lower-cased,
  // when they are letters and the value is not "C" or "POSIX"; empty
  // otherwise (also for values longer than kMaxLocaleLength).
  static std::string languageOfLocale(const char* value);
  static float outputVolume() { return 1.0f; }
  static std::string bundleShortVersion() { return "1.00"; }
  static int processorCountOverride();
  static void setProcessorCountOverride(int count);
};

}  // namespace PlatformShell
