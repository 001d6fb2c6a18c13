#include "online/services/platform/lf_device.h"

#include <fcntl.h>
#include <sys/time.h>
#include <tomcrypt.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "online/sdk/nhCrypto/nh_sha1.h"
#include "online/services/network/network_context.h"
#include "online/services/network/player_monitor.h"
#include "platform/bundle/strings_table.h"
#include "platform/shell/alert_view.h"
#include "platform/shell/application.h"
#include "platform/shell/device_facts.h"
#include "platform/shell/url_schemes.h"

namespace loamfast {

namespace {

lfWallClock* gWallClock = nullptr;

// Machine names by device model index; the index of a name not listed is
// the table's length (22).
constexpr const char* kDeviceModels[] = {
    "iPhone1,1", "iPhone1,2", "iPhone2,1", "iPhone3,1", "iPhone3,3", "iPhone4,1", "iPhone5,1", "iPod1,1",
    "iPod2,1",   "iPod3,1",   "iPod4,1",   "iPod5,1",   "iPad1,1",   "iPad2,1",   "iPad2,2",   "iPad2,3",
    "iPad2,4",   "iPad3,1",   "iPad3,2",   "iPad3,3",   "i386",      "x86_64",
};
constexpr int32_t kDeviceModelCount = int32_t(sizeof(kDeviceModels) / sizeof(kDeviceModels[0]));

// Hardware classes of model indexes 0 to 12; every other model is class 3.
constexpr int32_t kHardwareClasses[] = {0, 1, 1, 3, 3, 3, 3, 0, 0, 1, 1, 3, 2};

// URL schemes of the publisher's applications by application value.
constexpr const char* kApplicationSchemes[LF_NUM_APPLICATIONS] = {
    nullptr,           "wyldmoorquest://", "wyldmoorrun://",       "wyldmoortales://",     "wyldmoorarena://",
    "wyldmoorcards://", "wyldmoorpuzzle://", nullptr, "wyldmoorfraymarch://", nullptr,
};

char gResourceDirectory[256] = "Loamfast.framework/Resources";

}  // namespace

void lfWallClock::set(lfWallClock* clock) { gWallClock = clock; }

uint64_t lfGetTimeMilliseconds() {
  if (gWallClock) return gWallClock->getMilliseconds();
  struct timeval now;
  gettimeofday(&now, nullptr);
  return uint64_t(now.tv_sec) * 1000u + uint64_t(now.tv_usec) / 1000u;
}

void formatUtcTime(char* buffer, uint32_t size) {
  if (!buffer || size == 0) return;
  time_t seconds = time_t(lfGetTimeMilliseconds() / 1000u);
  struct tm utc;
  gmtime_r(&seconds, &utc);
  if (std::strftime(buffer, size, "%m/%d/%Y %H:%M:%S", &utc) == 0) buffer[0] = '\0';
}

void getCarrierName(nhString& out) { out = ""; }

void getMachineName(nhString& out) {
  std::string machine = PlatformShell::DeviceFacts::hardwareModel();
  if (machine.size() > 19) machine.resize(19);
  out = machine.c_str();
}

int32_t getDeviceModelIndexOf(const char* machineName) {
  if (!machineName) return kDeviceModelCount;
  for (int32_t i = 0; i < kDeviceModelCount; ++i) {
    if (std::strcmp(kDeviceModels[i], machineName) == 0) return i;
  }
  return kDeviceModelCount;
}

int32_t getDeviceModelIndex() {
  nhString machine;
  getMachineName(machine);
  if (machine.getLength() == 0) return kDeviceModelCount;
  return getDeviceModelIndexOf(machine);
}

int32_t getHardwareClassOfIndex(int32_t index) {
  if (index < 0 || index >= int32_t(sizeof(kHardwareClasses) / sizeof(kHardwareClasses[0]))) return 3;
  return kHardwareClasses[index];
}

int32_t getHardwareClass() { return getHardwareClassOfIndex(getDeviceModelIndex()); }

nhString getPreferredLanguage() { return nhString(PlatformShell::DeviceFacts::preferredLanguage().c_str()); }

void splitVersion(const char* text, int32_t* major, int32_t* minor, int32_t* patch) {
  int32_t parts[3] = {0, 0, 0};
  const char* p = text;
  for (int i = 0; i < 3 && p && *p; ++i) {
    int64_t value = 0;
    while (*p >= '0' && *p <= '9') {
      if (value < INT32_MAX / 10) value = value * 10 + (*p - '0');
      ++p;
    }
    parts[i] = int32_t(value);
    p = std::strchr(p, '.');
    if (p) ++p;
  }
  if (major) *major = parts[0];
  if (minor) *minor = parts[1];
  if (patch) *patch = parts[2];
}

void getOsVersionString(nhString& out) { out = PlatformShell::DeviceFacts::systemVersion().c_str(); }

void getOsVersionNumbers(int32_t* major, int32_t* minor, int32_t* patch) {
  nhString version;
  getOsVersionString(version);
  splitVersion(version, major, minor, patch);
}

float getOsVersion() {
  int32_t major = 0;
  int32_t minor = 0;
  getOsVersionNumbers(&major, &minor, nullptr);
  char text[32];
  std::snprintf(text, sizeof(text), "%d.%d", major, minor);
  return std::strtof(text, nullptr);
}

float getMinimumOsVersion() { return 5.1f; }
nhString getMinimumOsVersionString() { return nhString("5.1"); }

const char* getResourceDirectory() { return gResourceDirectory; }

int32_t setResourceDirectory(const char* path) {
  if (!path || std::strlen(path) >= sizeof(gResourceDirectory)) return 3;
  std::strcpy(gResourceDirectory, path);
  return 0;
}

nhString getLocalizedString(const char* key, ...) {
  if (!key) return nhString();
  std::string translation;
  std::string main = PlatformBundle::StringsTable::mainBundlePath();
  bool found = PlatformBundle::StringsTable::lookup(main, "Loamfast", key, &translation) && translation != key;
  if (!found) {
    found = PlatformBundle::StringsTable::lookup(main + "/" + gResourceDirectory, "Loamfast", key, &translation) &&
            translation != key;
  }
  if (!found) return nhString(key);
  va_list arguments;
  va_start(arguments, key);
  va_list copy;
  va_copy(copy, arguments);
  int n = std::vsnprintf(nullptr, 0, translation.c_str(), copy);
  va_end(copy);
  std::vector<char> text(n > 0 ? size_t(n) + 1 : 1, '\0');
  if (n > 0) std::vsnprintf(text.data(), text.size(), translation.c_str(), arguments);
  va_end(arguments);
  return nhString(text.data());
}

void showAlert(const char* title, const char* message) {
  if (!PlatformShell::Application::shared().mainScreen()) return;
  PlatformShell::AlertCenter::shared().show(title, message, "OK", nullptr);
}

const char* getApplicationUrlScheme(int32_t application) {
  if (application < 0 || application >= LF_NUM_APPLICATIONS) return nullptr;
  return kApplicationSchemes[application];
}

bool isApplicationInstalled(int32_t application) {
  const char* scheme = getApplicationUrlScheme(application);
  return scheme && PlatformShell::UrlSchemes::canOpenUrl(scheme);
}

bool lfIsApplicationInstalled(int32_t application) { return isApplicationInstalled(application); }

uint32_t hashBytes(const void* data, uint32_t length) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  uint32_t h = 0;
  for (uint32_t i = 0; bytes && i < length; ++i) {
    h += bytes[i];
    h += h << 10;
    h ^= h >> 6;
  }
  h += h << 3;
  h ^= h >> 11;
  h += h << 15;
  return h;
}

int32_t hashFile(const char* hashName, const char* path, uint8_t* digest, uint32_t* size) {
  if (!hashName || !path || !digest || !size) return 6;
  nhRegisterSha1();
  register_hash(&md5_desc);
  register_hash(&sha256_desc);
  int index = find_hash(hashName);
  if (index < 0) return 6;
  uint32_t needed = uint32_t(hash_descriptor[index].hashsize);
  if (*size < needed) {
    *size = needed;
    return 5;
  }
  // The file is read in large blocks, each handed to the hash whole.
  const int file = open(path, O_RDONLY | O_CLOEXEC);
  if (file < 0) return 6;
  constexpr size_t kBlock = 64 << 10;
  std::unique_ptr<unsigned char[]> block(new (std::nothrow) unsigned char[kBlock]);
  hash_state state;
  bool ok = block != nullptr && hash_descriptor[index].init(&state) == CRYPT_OK;
  while (ok) {
    const ssize_t n = read(file, block.get(), kBlock);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    ok = hash_descriptor[index].process(&state, block.get(), static_cast<unsigned long>(n)) == CRYPT_OK;
  }
  close(file);
  if (!ok || hash_descriptor[index].done(&state, digest) != CRYPT_OK) return 6;
  *size = needed;
  return 0;
}

void postLoamfastEvent(int32_t code, void* data, uint64_t userId) {
  lfNetworkContext* context = lfNetworkContext::get();
  if (!context) return;
  if (userId == 0) {
    if (lfNetworkServicePlayerMonitor* monitor = getPlayerMonitorService()) userId = monitor->getUserId(0);
  }
  lfLoamfastEvent* event = nhNew<lfLoamfastEvent>();
  if (!event) return;
  event->_code = code;
  event->_userId = userId;
  context->getDispatcher().postEvent(event, data);
}

}  // namespace loamfast
