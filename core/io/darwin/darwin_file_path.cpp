/*
 * Maps a media number to the text its paths start with and to the factory of its device, without
 * keeping state; unlisted media get an empty prefix or null.
 */
#include "core/io/darwin/darwin_file_path.h"

#include "core/io/darwin/darwin_storage_device.h"
#include "core/io/darwin/platform_paths.h"
#include "core/io/memory_storage_device.h"

namespace Core {

const char* kwOsxFilePath::getNativePrefix(int media) const {
  switch (media) {
    case KW_MEDIA_HOST:
    case KW_MEDIA_DISC:
    case KW_MEDIA_NONE: return kwGetProgramFolder();
    case KW_MEDIA_MEM: return kwGetDocumentsFolder();
    case KW_MEDIA_RAM: return "ram:";
    default: return "";
  }
}

// Differs from getNativePrefix only for the hdd and mem media, which keep their media names here.
const char* kwOsxFilePath::getNativeInternalPrefix(int media) const {
  switch (media) {
    case KW_MEDIA_HOST:
    case KW_MEDIA_DISC:
    case KW_MEDIA_NONE: return kwGetProgramFolder();
    case KW_MEDIA_HDD: return "hdd:";
    case KW_MEDIA_MEM: return "mem:";
    case KW_MEDIA_RAM: return "ram:";
    default: return "";
  }
}

kwStorageDeviceFactory kwOsxFilePath::getNativeStorageDeviceType(int media) const {
  switch (media) {
    case KW_MEDIA_HOST:
    case KW_MEDIA_DISC:
    case KW_MEDIA_HDD:
    case KW_MEDIA_MEM: return &kwOsxStorageDevice::instantiate;
    case KW_MEDIA_RAM: return &kwMemoryStorageDevice::instantiate;
    // KW_MEDIA_NONE ends here although it has a prefix, so having a prefix does not imply a
    // device.
    default: return nullptr;
  }
}

}  // namespace Core
