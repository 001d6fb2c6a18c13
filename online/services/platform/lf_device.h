#pragma once

#include <cstdint>

#include "online/sdk/nhContainers/nh_string.h"

namespace loamfast {

// Time, device and system queries, localized texts, the alert, the
// installed-application probe, hashes and Loamfast events. Main thread
// only.

// The wall clock of dates (milliseconds since 1970); tests install a fake.
class lfWallClock {
 public:
  virtual ~lfWallClock() = default;
  virtual uint64_t getMilliseconds() = 0;
  // Null brings back the system clock.
  static void set(lfWallClock* clock);
};

uint64_t lfGetTimeMilliseconds();
// The current UTC time as "%m/%d/%Y %H:%M:%S".
void formatUtcTime(char* buffer, uint32_t size);

void getCarrierName(nhString& out);
// "hw.machine": the device stand-in's machine name, at most 19 characters.
void getMachineName(nhString& out);
int32_t getDeviceModelIndex();
int32_t getDeviceModelIndexOf(const char* machineName);
int32_t getHardwareClass();
int32_t getHardwareClassOfIndex(int32_t index);
nhString getPreferredLanguage();
float getOsVersion();
void getOsVersionString(nhString& out);
void getOsVersionNumbers(int32_t* major, int32_t* minor, int32_t* patch);
// Splits a version text at '.': missing or unreadable parts are 0.
void splitVersion(const char* text, int32_t* major, int32_t* minor, int32_t* patch);
float getMinimumOsVersion();
nhString getMinimumOsVersionString();

// The resource bundle path below the main bundle, at most 255 characters.
const char* getResourceDirectory();
// 3 when 256 characters or longer (or null), else 0 with the path replaced.
int32_t setResourceDirectory(const char* path);
// The "Loamfast" table's translation of the key (the main bundle first,
// then the resource bundle) used as a format with the arguments; the key
// itself without one.
nhString getLocalizedString(const char* key, ...);

// An alert with the title, the message and one "OK" button when the
// application has a screen to show it on.
void showAlert(const char* title, const char* message);

// The applications of the publisher.
enum lfLoamfastApplications : int32_t {
  LF_APPLICATION_INVALID = 0,
  LF_APPLICATION_FRAYMARCH = 8,
  LF_NUM_APPLICATIONS = 10,
};
// The application's URL scheme ("...://"), null for values without one.
const char* getApplicationUrlScheme(int32_t application);
bool isApplicationInstalled(int32_t application);
bool lfIsApplicationInstalled(int32_t application);

// Jenkins one-at-a-time.
uint32_t hashBytes(const void* data, uint32_t length);
// 0 with the digest of the file by the LibTomCrypt hash name ("sha1"); 5
// when the buffer is too small (the needed size written back); 6 otherwise.
int32_t hashFile(const char* hashName, const char* path, uint8_t* digest, uint32_t* size);

// Posts a Loamfast event; a user id of 0 becomes player 0's.
void postLoamfastEvent(int32_t code, void* data, uint64_t userId);

}  // namespace loamfast
