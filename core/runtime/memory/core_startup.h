#pragma once

#include <cstddef>
#include <cstdint>

// Counted start-up and shut-down of the Core.
//
// The first kwCoreInit builds, in a fixed order, what the rest of the engine
// stands on: the memory context and its initial pools, the default string
// pool, the registration lists and the first Core classes, the pool frames,
// the master thread, the settings registry (built-in text, configuration
// files, profile), the report settings, the storage mounts, the default
// frames of new threads and the job queue. Start-up holds a reference on
// the object handle manager from the settings on; the last stop drops it
// after the shut-down callbacks, so handles stay usable in those. Later calls only count. The last
// kwCoreShutdown tears the same things down again, shut-down callbacks newest
// first. The Core starts once per process: a start after the last stop is
// not supported. It makes the memory context and the object system itself:
// a first start in a process where either runs already (a test's own
// context or registry) ends the process with a message on the standard
// error, before anything is touched.
//
// The storage steps (the built-in text read as "ram:/kilnworks.xml", the
// configuration files, the virtual devices, removing the devices at the end)
// belong to the storage library, which sits above this one. It hands them in
// through kwSetCoreStorageServices (core/io/core_storage_services.h installs
// them); without them the built-in text is loaded straight into the registry
// and files and mounts are skipped.

namespace Core {

class kwObjectHandleManager;
class kwRegistry;

// The Core header version callers were built against (7.7.0).
constexpr int kwCoreHeaderVersion = 0x70700;

// Set by the application before the first kwCoreInit.
struct kwCoreStartupValues {
  const char* builtInConfiguration = nullptr;  // settings-registry XML text
  const char* configurationFiles = nullptr;    // paths separated by ";"
  const char* configurationProfile = nullptr;
  bool readConfiguration = true;
  bool threadSafeStringPool = false;
  void (*preRegistrationHook)() = nullptr;
  unsigned stringBlockSize = 16384;  // the default string pool's sizes
  unsigned stringBucketCount = 1024;
  // Handles: the first size of the handle manager's tables and record pool,
  // the memory-handle record capacity, and whether memory handles can be
  // locked (lockable records).
  unsigned handleTableSize = 128;
  int memoryHandleCapacity = 1024;
  bool lockableMemoryHandles = true;
};

kwCoreStartupValues& kwGetCoreStartupValues();

// Reads up to size bytes of an open file into buffer; the count read (0 at
// the end).
using kwFileReadFunction = size_t (*)(void* file, void* buffer, size_t size);
// Given the read function and the open file, reads what it needs.
using kwFileConsumer = int (*)(kwFileReadFunction read, void* file, void* user);

// The storage steps of start-up and shut-down (see above).
struct kwCoreStorageServices {
  // Replaces an unset default media by "host:".
  void (*setDefaultMedia)();
  // Stores the text as "ram:/kilnworks.xml", reads it into the registry
  // through a file object and removes the memory file again.
  int (*loadBuiltInConfiguration)(const char* text, size_t length, kwRegistry* registry);
  // Opens the path and, when it opens, loads it into the registry; 1 when it
  // does not open (skipped without a message).
  int (*loadConfigurationFile)(const char* path, kwRegistry* registry);
  // A virtual storage device that maps "media:" to the path.
  int (*addVirtualDevice)(const char* media, const char* path);
  // Removes every storage device.
  void (*removeAllStorageDevices)();
  // The object-file loaders (and the directory services the field kinds
  // call), after the default frames of new threads are set.
  void (*registerObjectLoaders)() = nullptr;
  // The resource collection with its "system" directory.
  void (*createResourceCollection)() = nullptr;
  // Shut-down, after the job queue stops: every directory of the resource
  // collection drops one load reference.
  void (*releaseResourceDirectories)() = nullptr;
  // Shut-down, after the shut-down callbacks: the collection is emptied and
  // released.
  void (*destroyResourceCollection)() = nullptr;
  // Opens the path with a file object for reading, hands the file's read
  // function to consume and closes the file; consume's result, or 1 when the
  // file does not open. Readers of this library (the linker map) go through
  // it.
  int (*readFile)(const char* path, kwFileConsumer consume, void* user) = nullptr;
};

void kwSetCoreStorageServices(const kwCoreStorageServices* services);
// Reads a file as kwCoreStorageServices::readFile does; without the storage
// services the path is a host path read with stdio.
int kwCoreReadFile(const char* path, kwFileConsumer consume, void* user);

void kwCoreInit(int headerVersion);
void kwCoreShutdown();

// Calls of kwCoreInit not yet matched by kwCoreShutdown.
long long kwGetCoreStartCount();
// The Core's settings registry while the Core runs, else null.
kwRegistry* kwGetCoreRegistry();
// The object handle manager on which the running Core holds a reference
// (taken at start-up, released at the last stop), else null.
kwObjectHandleManager* kwGetCoreHandleManager();

}  // namespace Core
