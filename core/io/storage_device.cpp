/*
 * Derives a device's name and native path strings from the path it is given, supplies fallback
 * answers for a few operations, and compares devices for sorting. The strings can depend on
 * another device that the file context finds for the path, so the result reflects the devices
 * present when initialize runs.
 */
#include "core/io/storage_device.h"

#include <cstring>

#include "core/io/file_context.h"
#include "core/io/file_descriptor.h"
#include "core/io/file_path.h"
#include "core/io/file_work_item.h"

namespace Core {

// Returns 1 before any field is changed when no path object can be had. The path object is only a
// scratch parser, released at the end.
int kwStorageDevice::initialize(const char* path, const char* name) {
  const char* given = path != nullptr ? path : "";
  kwFileContext* context = kwFileContext::getExistingInstance();
  kwFilePath* object = context != nullptr ? context->takePath(nullptr) : kwFilePath::instantiate(nullptr);
  if (object == nullptr) return 1;

  // Name: the path's file name with a colon when none is given; a colon is
  // added when missing.
  kwFilePathBuffer deviceName;
  if (name == nullptr || name[0] == '\0') {
    object->set(given);
    deviceName.set(object->getFile());
    deviceName.append(":");
  } else {
    deviceName.set(name);
    if (std::strchr(name, ':') == nullptr) deviceName.append(":");
  }
  _name.assign(deviceName.c_str());
  _path.assign(given);

  kwFilePathBuffer internal;
  if (given[0] != '\0') {
    // Parsing sees "/data" as "/data/", while _path keeps the text as given.
    kwFilePathBuffer withSeparator;
    withSeparator.set(given);
    if (!kwFilePath::isSeparator(given[std::strlen(given) - 1])) withSeparator.append("/");
    object->set(withSeparator.c_str());
    _nativePath.assign(object->getNativePath());
    const int media = kwFindMediaByName(deviceName.c_str());
    kwStorageDevice* match = kwFileContext::findVirtualDevice(object->getMedia(), object->getNativeCaseSensitive());
    // A media known by name supplies its own prefix; otherwise the internal path is built on the
    // matching device's internal path, or on the parsed media when nothing matches.
    if (media >= 0) {
      internal.set(object->getNativeInternalPrefix(media));
    } else {
      object->buildPath(internal, match != nullptr ? match->getInternalNativePath() : object->getMedia());
      kwFoldBackslashes(internal);
    }
    _nativeMedia.assign(match != nullptr ? match->_nativeMedia.c_str() : object->getMedia());
  } else {
    _nativePath.assign("/");
    _nativeMedia.clear();
    internal.set(deviceName.c_str());
  }
  // The empty check also guards the length() - 1 index.
  if (!internal.isEmpty() && !kwFilePath::isSeparator(internal.c_str()[internal.length() - 1])) internal.append("/");
  _internalNativePath.assign(internal.c_str());
  object->release();
  return 0;
}

int kwStorageDevice::getFileListWithSizes(kwFileWorkItem* item) { return item->finish(kFileStatusFailed); }
int kwStorageDevice::processType11(kwFileWorkItem* item) { return item->finish(kFileStatusFailed); }

uint64_t kwStorageDevice::getFileSize(const kwFileDescriptor* file) const { return file != nullptr ? file->_size : 0; }

// Compares only the lengths of the native paths: "/a/" (3) sorts before "/data/" (6), and
// different paths of equal length tie.
int kwDeviceSortByPath(const kwStorageDevice* a, const kwStorageDevice* b) {
  const size_t la = std::strlen(a->getNativePath());
  const size_t lb = std::strlen(b->getNativePath());
  return la < lb ? -1 : (la > lb ? 1 : 0);
}

// Lower numbers sort first. Comparing instead of subtracting keeps extreme priorities from
// overflowing.
int kwDeviceSortByPriority(const kwStorageDevice* a, const kwStorageDevice* b) {
  return a->_priority < b->_priority ? -1 : (a->_priority > b->_priority ? 1 : 0);
}

}  // namespace Core
