/*
 * Answers the vendor and advertising identifiers, each with a status. A read tries the missing
 * advertising class first, then an override, then the secret store, and makes and stores a new
 * identifier when the store has no readable one. Later reads therefore return the same bytes as
 * long as the stored value remains.
 */
#include "platform/shell/device_identifiers.h"

#include <sys/random.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/keychain/secret_store.h"

namespace PlatformShell {

namespace {

struct Override {
  bool active = false;
  int32_t status = 0;
  uint8_t bytes[16] = {};
};
Override gOverrides[2];
bool gClassPresent = true;
bool gTrackingAllowed = true;

bool decodeHex(const std::string& text, uint8_t out[16]) {
  // Two digits for each of the 16 bytes. A failure further on may leave out partly filled; read
  // then overwrites all 16 bytes with random ones.
  if (text.size() != 32) return false;
  for (int i = 0; i < 16; ++i) {
    unsigned value = 0;
    if (std::sscanf(text.c_str() + 2 * i, "%2x", &value) != 1) return false;
    out[i] = uint8_t(value);
  }
  return true;
}

}  // namespace

int32_t DeviceIdentifiers::read(Kind kind, uint8_t out[16]) {
  if (!out) return 6;
  // Checked before the overrides, so an advertising override has no effect while the class is
  // absent.
  if (kind == ADVERTISING && !gClassPresent) {
    std::memset(out, 0, 16);
    return 4;
  }
  const Override& o = gOverrides[kind == ADVERTISING ? 1 : 0];
  if (o.active) {
    // Status 6 leaves out untouched; every other override status copies the bytes.
    if (o.status == 6) return 6;
    std::memcpy(out, o.bytes, 16);
    return o.status;
  }
  const char* name = kind == ADVERTISING ? "AdvertisingIdentifier" : "VendorIdentifier";
  std::string value;
  if (!(PlatformKeychain::SecretStore::read(name, "", nullptr, &value) && decodeHex(value, out))) {
    if (getrandom(out, 16, 0) != 16) return 6;
    // The high half of byte 6 becomes the version and the top two bits of byte 8 the variant: 0xB7
    // turns into 0x47, and 0xFF into 0xBF.
    out[6] = uint8_t((out[6] & 0x0F) | 0x40);  // a version-4 UUID
    out[8] = uint8_t((out[8] & 0x3F) | 0x80);
    // 32 digits and the terminator. Each snprintf writes two digits and a terminator, which the
    // next one overwrites.
    char hex[33];
    for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02X", out[i]);
    // An identifier that could not be stored is not reported as valid, since the next read would
    // make a different one.
    if (!PlatformKeychain::SecretStore::write(name, "", "", hex)) return 6;
  }
  for (int i = 0; i < 16; ++i) {
    if (out[i]) return 0;
  }
  return 4;
}

void DeviceIdentifiers::setOverride(Kind kind, int32_t status, const uint8_t* bytes) {
  Override& o = gOverrides[kind == ADVERTISING ? 1 : 0];
  o.active = true;
  o.status = status;
  if (bytes) {
    std::memcpy(o.bytes, bytes, 16);
  } else {
    std::memset(o.bytes, 0, 16);
  }
}

// Restores the class and tracking switches too, not just the two identifier overrides; the stored
// identifiers are left alone.
void DeviceIdentifiers::clearOverrides() {
  gOverrides[0] = Override{};
  gOverrides[1] = Override{};
  gClassPresent = true;
  gTrackingAllowed = true;
}

bool DeviceIdentifiers::advertisingClassPresent() { return gClassPresent; }
bool DeviceIdentifiers::advertisingTrackingAllowed() { return gTrackingAllowed; }
void DeviceIdentifiers::setAdvertisingClassPresent(bool present) { gClassPresent = present; }
void DeviceIdentifiers::setAdvertisingTrackingAllowed(bool allowed) { gTrackingAllowed = allowed; }

}  // namespace PlatformShell
