#include "core/io/core_storage_services.h"

#include "core/io/file.h"
#include "core/io/file_context.h"
#include "core/io/media.h"
#include "core/io/objects/object_file_services.h"
#include "core/io/storage_object.h"
#include "core/runtime/memory/core_startup.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/settings/registry.h"

namespace Core {

namespace {

constexpr const char kBuiltInConfigurationPath[] = "ram:/kilnworks.xml";

void setDefaultMedia() {
  kwStorageStartParameters& parameters = kwGetStorageStartParameters();
  if (parameters.defaultMedia == KW_MEDIA_NONE) parameters.defaultMedia = KW_MEDIA_HOST;
}

size_t readFromFile(void* user, void* buffer, size_t size) {
  return static_cast<size_t>(static_cast<kwFile*>(user)->read(buffer, size));
}

// Opens the path with a file object of the Temporary pool and, when it
// opens, loads it into the registry; the file is closed either way.
int loadFile(const char* path, kwRegistry* registry) {
  kwFile* file = kwNewStorageObject<kwFile>(kwGetMemoryPool(kwPoolIdTemporary));
  if (file == nullptr) return 1;
  int result = 1;
  if (file->open(path, kwFile::kModeRead) == 0) {
    result = registry->load(&readFromFile, file);
    file->close();
  }
  kwObjectRelease(file);
  return result;
}

// The storage form of kwCoreReadFile: the path opens with a file object.
int readFileThrough(const char* path, kwFileConsumer consume, void* user) {
  kwFile* file = kwNewStorageObject<kwFile>(kwGetMemoryPool(kwPoolIdTemporary));
  if (file == nullptr) return 1;
  int result = 1;
  if (file->open(path, kwFile::kModeRead) == 0) {
    result = consume(&readFromFile, file, user);
    file->close();
  }
  kwObjectRelease(file);
  return result;
}

int loadBuiltInConfiguration(const char* text, size_t length, kwRegistry* registry) {
  kwFileContext* context = kwFileContext::getInstance();
  if (context == nullptr) return registry->load(text, static_cast<long long>(length));
  if (context->addMemoryFile(kBuiltInConfigurationPath, const_cast<char*>(text), static_cast<uint32_t>(length), true) !=
      0) {
    return 1;
  }
  const int result = loadFile(kBuiltInConfigurationPath, registry);
  context->removeMemoryFile(kBuiltInConfigurationPath);
  return result;
}

int addVirtualDevice(const char* media, const char* path) {
  kwFileContext* context = kwFileContext::getInstance();
  return context != nullptr ? context->addVirtualDevice(path, media) : 1;
}

// Detaches every device. The context itself goes with the other singletons
// a little later in the stop, before the memory context's pools, where its
// lists and pools live, are taken down.
void removeAllStorageDevices() {
  if (kwFileContext* context = kwFileContext::getExistingInstance()) context->detachAllStorageDevices();
}

}  // namespace

void kwInstallCoreStorageServices() {
  static const kwCoreStorageServices services{&setDefaultMedia,
                                              &loadBuiltInConfiguration,
                                              &loadFile,
                                              &addVirtualDevice,
                                              &removeAllStorageDevices,
                                              &kwRegisterObjectLoaders,
                                              &kwCreateResourceCollection,
                                              &kwReleaseResourceDirectories,
                                              &kwDestroyResourceCollection,
                                              &readFileThrough};
  kwSetCoreStorageServices(&services);
}

}  // namespace Core
