#pragma once

#include <cstdint>

// The device identifiers stand-in: the identifier for vendor and the
// advertising identifier, 16 bytes each, answered with the system's
// statuses: 0 with the bytes, 4 when all zero (not supported), 6 when the
// system gives none. Each is a random identifier made once per install and
// kept in the secret store, so the program always has one; tests may put
// any status and bytes in its place. Main thread only.

namespace PlatformShell {

class DeviceIdentifiers {
 public:
  enum Kind { VENDOR = 0, ADVERTISING = 1 };
  static int32_t read(Kind kind, uint8_t out[16]);
  // Answers status (and, for 0 or 4, the bytes; null: zeros) in place of
  // the install's identifier.
  static void setOverride(Kind kind, int32_t status, const uint8_t* bytes);
  static void clearOverrides();

  // The advertising identifier's class and its tracking permission: the
  // class is present and tracking allowed unless a test says otherwise
  // (clearOverrides brings both back).
  static bool advertisingClassPresent();
  static bool advertisingTrackingAllowed();
  static void setAdvertisingClassPresent(bool present);
  static void setAdvertisingTrackingAllowed(bool allowed);
};

}  // namespace PlatformShell
