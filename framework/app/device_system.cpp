#include "framework/app/device_system.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/runtime/platform/device_kind.h"
#include "platform/shell/device_facts.h"

KW_REGISTER_CLASS(DeviceSystem, KW_FIELDS_DeviceSystem)

namespace {

// The names of the device kinds, by value.
constexpr const char* kDeviceNames[] = {
    "KW_CORE_DEVICE_UNKNOWN",     "KW_CORE_DEVICE_DESKTOP",    "KW_CORE_DEVICE_CONSOLE_A",
    "KW_CORE_DEVICE_QUERNSIMULATOR", "KW_CORE_DEVICE_IPODTOUCH", "KW_CORE_DEVICE_IPODTOUCH2",
    "KW_CORE_DEVICE_IPODTOUCH3",  "KW_CORE_DEVICE_IPODTOUCH4", "KW_CORE_DEVICE_IPHONE",
    "KW_CORE_DEVICE_IPHONE3G",    "KW_CORE_DEVICE_IPHONE3GS",  "KW_CORE_DEVICE_IPHONE4",
    "KW_CORE_DEVICE_IPHONE4S",    "KW_CORE_DEVICE_IPHONE5",    "KW_CORE_DEVICE_IPAD",
    "KW_CORE_DEVICE_IPAD2",       "KW_CORE_DEVICE_IPAD3",      "KW_CORE_DEVICE_CONSOLE_B",
    "KW_CORE_DEVICE_CONSOLE_C",   "KW_CORE_DEVICE_MAC",        "KW_CORE_DEVICE_CONSOLE_D",
    "KW_CORE_DEVICE_BOARD",       "KW_CORE_DEVICE_MOBILE",     "KW_CORE_DEVICE_MOBILE_SDK",
    "KW_CORE_DEVICE_CONSOLE_E",
};
static_assert(sizeof(kDeviceNames) / sizeof(kDeviceNames[0]) == Core::KW_CORE_DEVICE_MAX);

}  // namespace

int DeviceSystem::parseDeviceKind(const char* text) {
  if (text == nullptr || text[0] == '\0') return -1;
  char* end = nullptr;
  errno = 0;
  const long number = std::strtol(text, &end, 10);
  if (errno == 0 && end != text && *end == '\0') {
    return number >= 0 && number < Core::KW_CORE_DEVICE_MAX ? static_cast<int>(number) : -1;
  }
  for (int kind = 0; kind < Core::KW_CORE_DEVICE_MAX; ++kind) {
    if (std::strcmp(kDeviceNames[kind], text) == 0) return kind;
  }
  return -1;
}

int DeviceSystem::detectDevice(const char* forcedKind) {
  const int forced = parseDeviceKind(forcedKind);
  if (forced >= 0) {
    _deviceKind = forced;
  } else {
    const std::string model = PlatformShell::DeviceFacts::hardwareModel();
    _deviceKind = Core::kwDeviceFromModelName(model.c_str());
  }
  return _deviceKind;
}

void DeviceSystem::initializeLanguage() {
  _language = Core::kwStringRef(PlatformShell::DeviceFacts::preferredLanguage().c_str());
  _initialized = true;
}
