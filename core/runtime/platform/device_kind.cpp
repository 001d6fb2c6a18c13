/*
 * Maps a hardware model name to a device kind. kwDetectDevice takes the name from the override if
 * one is set, else from uname, and hands it to kwDeviceFromModelName, which tries the exact table
 * before the prefixes. The override is plain global state without a lock, so set it while no other
 * thread is detecting.
 */
#include "core/runtime/platform/device_kind.h"

#include <sys/utsname.h>

#include <cstring>

namespace Core {

namespace {

struct kwModelRow {
  const char* name;
  KW_CORE_DEVICE device;
};

// Exact hardware model names, searched in order.
constexpr kwModelRow kExactModels[] = {
    {"i386", KW_CORE_DEVICE_QUERNSIMULATOR},  {"x86_64", KW_CORE_DEVICE_QUERNSIMULATOR},
    {"iPod1,1", KW_CORE_DEVICE_IPODTOUCH},    {"iPod2,1", KW_CORE_DEVICE_IPODTOUCH2},
    {"iPod3,1", KW_CORE_DEVICE_IPODTOUCH3},   {"iPod4,1", KW_CORE_DEVICE_IPODTOUCH4},
    {"iPhone1,1", KW_CORE_DEVICE_IPHONE},     {"iPhone1,2", KW_CORE_DEVICE_IPHONE3G},
    {"iPhone2,1", KW_CORE_DEVICE_IPHONE3GS},  {"iPhone3,1", KW_CORE_DEVICE_IPHONE4},
    {"iPhone4,1", KW_CORE_DEVICE_IPHONE4S},   {"iPhone5,1", KW_CORE_DEVICE_IPHONE5},
    {"iPad1,1", KW_CORE_DEVICE_IPAD},         {"iPad2,1", KW_CORE_DEVICE_IPAD2},
    {"iPad2,2", KW_CORE_DEVICE_IPAD2},        {"iPad2,3", KW_CORE_DEVICE_IPAD2},
    {"iPad2,4", KW_CORE_DEVICE_IPAD2},        {"iPad3,1", KW_CORE_DEVICE_IPAD3},
    {"iPad3,2", KW_CORE_DEVICE_IPAD3},        {"iPad3,3", KW_CORE_DEVICE_IPAD3},
};

// Model name prefixes, searched in order after the exact names. A plain text
// prefix: "iPhone1" also takes "iPhone10,1". Unknown first-generation phones
// read as the second model.
constexpr kwModelRow kPrefixModels[] = {
    {"iPod1", KW_CORE_DEVICE_IPODTOUCH},   {"iPod2", KW_CORE_DEVICE_IPODTOUCH2}, {"iPod3", KW_CORE_DEVICE_IPODTOUCH3},
    {"iPod4", KW_CORE_DEVICE_IPODTOUCH4},  {"iPhone1", KW_CORE_DEVICE_IPHONE3G}, {"iPhone2", KW_CORE_DEVICE_IPHONE3GS},
    {"iPhone3", KW_CORE_DEVICE_IPHONE4},   {"iPhone4", KW_CORE_DEVICE_IPHONE4S}, {"iPhone5", KW_CORE_DEVICE_IPHONE5},
    {"iPad1", KW_CORE_DEVICE_IPAD},        {"iPad2", KW_CORE_DEVICE_IPAD2},      {"iPad3", KW_CORE_DEVICE_IPAD3},
};

// The row counts are pinned, so adding or dropping a row has to change the number here as well.
static_assert(sizeof(kExactModels) / sizeof(kExactModels[0]) == 20);
static_assert(sizeof(kPrefixModels) / sizeof(kPrefixModels[0]) == 12);

// Leaves 255 characters and a terminator for the copied override.
constexpr size_t kModelCapacity = 256;
char gModelOverride[kModelCapacity];
bool gHasModelOverride = false;

}  // namespace

KW_CORE_DEVICE kwDeviceFromModelName(const char* model) {
  if (model == nullptr) return KW_CORE_DEVICE_UNKNOWN;
  for (const kwModelRow& row : kExactModels) {
    if (std::strcmp(model, row.name) == 0) return row.device;
  }
  // Reached only when no exact name fits: "iPad3,4" is not listed above but starts with "iPad3"
  // and gives KW_CORE_DEVICE_IPAD3. As the first hit wins, a longer prefix must stand before a
  // shorter one that it begins with.
  for (const kwModelRow& row : kPrefixModels) {
    if (std::strncmp(model, row.name, std::strlen(row.name)) == 0) return row.device;
  }
  return KW_CORE_DEVICE_UNKNOWN;
}

KW_CORE_DEVICE kwDetectDevice() {
  if (gHasModelOverride) return kwDeviceFromModelName(gModelOverride);
  utsname names{};
  if (uname(&names) != 0) return KW_CORE_DEVICE_UNKNOWN;
  return kwDeviceFromModelName(names.machine);
}

void kwSetHardwareModelOverride(const char* model) {
  // The flag alone decides whether the override counts; null leaves the old text in the buffer,
  // where it is no longer read.
  gHasModelOverride = model != nullptr;
  if (model == nullptr) return;
  std::strncpy(gModelOverride, model, kModelCapacity - 1);
  // strncpy writes no terminator when the model has 255 characters or more.
  gModelOverride[kModelCapacity - 1] = '\0';
}

}  // namespace Core
