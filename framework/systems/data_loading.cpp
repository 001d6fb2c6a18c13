/*
 * Loads, unloads and finds object directories by path through the object stream manager, and
 * counts nested takers of the render context. The optional load asks for the file first and then
 * goes through the plain load. Directory pointers leave here without a reference: the counted load
 * keeps them valid, so a caller must not release one, nor use it after the matching unload.
 */
#include "framework/systems/data_loading.h"

#include <cstdio>

#include "core/io/file_context.h"
#include "core/io/objects/object_directory.h"
#include "core/io/objects/object_load_parameters.h"
#include "core/io/objects/object_stream_manager.h"
#include "core/runtime/memory/core_startup.h"
#include "core/runtime/platform/time_of_day.h"
#include "core/runtime/text/report.h"
#include "framework/memory/memory_system.h"
#include "framework/systems/engine_services.h"
#include "framework/systems/kilnworks_systems.h"

using namespace Core;

namespace {

const char* pathText(const char* path) { return path != nullptr ? path : "(null)"; }

}  // namespace

FileLoadTracker::FileLoadTracker(const char* fileName)
    : _fileName(fileName), _memo("Loading file '%s'.", pathText(fileName)) {
  if (MemorySystem* memory = MemorySystem::findInstance()) memory->beginFileLoad(fileName);
}

FileLoadTracker::~FileLoadTracker() {
  // The members are destroyed after this body, so a report raised by the memory system here still
  // names the file.
  if (MemorySystem* memory = MemorySystem::findInstance()) memory->endFileLoad(_fileName.c_str());
}

FileUnloadTracker::FileUnloadTracker(const char* fileName)
    : _fileName(fileName), _memo("Unloading file '%s'.", pathText(fileName)) {}

FileUnloadTracker::~FileUnloadTracker() {
  if (MemorySystem* memory = MemorySystem::findInstance()) memory->endFileUnload(_fileName.c_str());
}

kwObjectDirectory* loadObjectDirectory(const char* path, kwMemoryPool* pool, bool blocking) {
  FileLoadTracker tracker(path);
  kwObjectStreamManager* manager = kwObjectStreamManager::getInstance();
  // The tracker already stands when a null path is turned away; its report line then shows
  // "(null)".
  if (manager == nullptr || path == nullptr) return nullptr;
  kwObjectLoadParameters parameters;
  parameters._targetMemoryPool = pool;
  kwObjectDirectory* directory = manager->load(path, blocking ? kBlocking : kNonBlocking, &parameters);
  // The counted load keeps the directory; the caller holds no reference.
  if (directory != nullptr) directory->release();
  return directory;
}

kwObjectDirectory* loadOptionalObjectDirectory(const char* path, kwMemoryPool* pool, bool blocking) {
  if (path == nullptr) return nullptr;
  // Already loaded (or in an archive) counts as there.
  if (findObjectDirectory(path) == nullptr && !kwFileExists(path)) {
    kwReportNotice("'%s' is not there; the program goes on without it.", path);
    return nullptr;
  }
  // A directory that is already loaded is loaded once more, not returned as found, so this caller
  // has a counted load of its own to unload.
  return loadObjectDirectory(path, pool, blocking);
}

void unloadObjectDirectory(const char* path) {
  // Declared first and so destroyed last: the memory system is told of the end after unloadByPath
  // has returned.
  FileUnloadTracker tracker(path);
  EngineServices& services = getEngineServices();
  // No frame still being drawn may refer to the directory's objects.
  if (services.hasRenderContext()) services.flushRenderFrames();
  if (kwObjectStreamManager* manager = kwObjectStreamManager::findInstance()) manager->unloadByPath(path);
}

kwObjectDirectory* findObjectDirectory(const char* path) {
  kwObjectStreamManager* manager = kwObjectStreamManager::findInstance();
  if (manager == nullptr || path == nullptr) return nullptr;
  kwObjectDirectory* directory = manager->findByPath(path);
  if (directory != nullptr) directory->release();  // the load keeps it
  return directory;
}

void acquireRenderContext() {
  // Only the step from 0 to 1 takes the context, and only while the core runs; the flag records
  // that it was taken, so the release does not give back what was never acquired. Two nested pairs
  // count 1, 2, 1, 0 and touch the context twice.
  if (KilnworksSystems::_graphicsDeviceAcquireCount == 0 && kwGetCoreStartCount() > 0) {
    getEngineServices().acquireVisualContext();
    KilnworksSystems::_didAcquireDevice = true;
  }
  ++KilnworksSystems::_graphicsDeviceAcquireCount;
}

// A release without an acquisition is refused: a negative count would keep
// the next outermost acquisition from taking the context.
void releaseRenderContext() {
  if (KilnworksSystems::_graphicsDeviceAcquireCount == 0) {
    kwReportError("releaseRenderContext: the render context is not acquired.");
    return;
  }
  if (--KilnworksSystems::_graphicsDeviceAcquireCount == 0 && KilnworksSystems::_didAcquireDevice &&
      kwGetCoreStartCount() > 0) {
    getEngineServices().releaseVisualContext();
    KilnworksSystems::_didAcquireDevice = false;
  }
}

kwStringRef makeTimeStampedFileName(const char* name, const char* extension) {
  kwTimeOfDay now;
  now.setToNow();
  // snprintf keeps at most 255 characters, so an overlong result loses its end, extension first.
  // Single digits are padded: hour 9, minute 5, second 7 give "09-05-07".
  char text[256];
  std::snprintf(text, sizeof(text), "%s_%d-%02d-%02d_%02d-%02d-%02d.%s", pathText(name), now.year, now.month, now.day,
                now.hour, now.minute, now.second, pathText(extension));
  return kwStringRef(text);
}
