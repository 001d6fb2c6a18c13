#include "core/runtime/memory/core_startup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/object/containers/hash_tables.h"
#include "core/object/containers/singleton.h"
#include "core/object/containers/typed_data_list.h"
#include "core/object/fields/compound_kind.h"
#include "core/object/fields/property_kind.h"
#include "core/object/fields/static_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/fields/vector_kind.h"
#include "core/object/containers/string_ref_list.h"
#include "core/object/handles/memory_handle_context.h"
#include "core/object/handles/object_handle_manager.h"
#include "core/object/meta/meta_enum.h"
#include "core/object/meta/meta_registry.h"
#include "core/object/registration/core_enums.h"
#include "core/runtime/memory/memory_context.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/memory/pool_object.h"
#include "core/runtime/platform/device_kind.h"
#include "core/runtime/platform/system_time.h"
#include "core/runtime/settings/registry.h"
#include "core/runtime/text/report.h"
#include "core/runtime/text/report_context.h"
#include "core/runtime/text/string_buf.h"
#include "core/runtime/text/string_pool.h"
#include "core/runtime/threads/job_queue.h"
#include "core/runtime/threads/thread.h"

namespace Core {

namespace {

kwCoreStartupValues gStartupValues;
kwCoreStorageServices gStorage{};
bool gHaveStorage = false;

// Start and stop run on the start-up thread only.
long long gStartCount = 0;
// Set by the last kwCoreShutdown. The classes' meta cells and the enum and
// field caches still point at what that shut-down released, so the Core
// never starts a second time in one process.
bool gStopped = false;

struct CoreState {
  kwRegistry* registry = nullptr;
  kwRegistry* previousRegistry = nullptr;
  kwObjectHandleManager* handleManager = nullptr;  // one reference held
  bool failOnDllVersionMismatch = false;
  int stringPoolStatisticsLevel = 0;
};
CoreState gCore;

using kwClassMetaFunction = kwMetaObject* (*)();
constexpr kwClassMetaFunction kFirstClasses[] = {
    &kwMetaEnum::getClassMetaSafe,
    &kwCharList::getClassMetaSafe,
    &kwIntList::getClassMetaSafe,
    &kwUnsignedIntList::getClassMetaSafe,
    &kwSystemTime::getClassMetaSafe,
    &kwFloatMetaField::getClassMetaSafe,
    &kwLongMetaField::getClassMetaSafe,
    &kwUnsignedCharMetaField::getClassMetaSafe,
    &kwShortMetaField::getClassMetaSafe,
    &kwPropertyFieldMetaField::getClassMetaSafe,
    &kwVectorArrayMetaField::getClassMetaSafe,
    &kwStaticMetaField::getClassMetaSafe,
    &kwCompoundMetaField::getClassMetaSafe,
    &kwStringObjectHashTable::getClassMetaSafe,
    &kwMemoryContext::getClassMetaSafe,
    &kwMemoStack::getClassMetaSafe,
};

constexpr const char kBanner[] = "Kilnworks Core 7.7.0 (build 1, Linux x86_64, g++) built " __DATE__;

void initializeMemory() {
  kwMemoryContext* context = kwMemoryContext::create();
  if (context == nullptr) return;
  context->createInitialPools();

  // The default string pool, sized by the start-up values (a pool made on
  // first use would be initialised with the defaults already).
  if (kwStringPool::getExistingDefaultPool() == nullptr) {
    if (kwStringPool* strings = kwStringPool::create(kwGetMemoryPool(kwPoolIdString))) {
      strings->setSizes(gStartupValues.stringBlockSize, gStartupValues.stringBucketCount);
      if (strings->initialize() == 0) kwStringPool::setDefaultPool(strings);
      strings->release();  // the default pool reference holds it
    }
  }

  // The handle start-up values, before the first singleton exists (the
  // memory-handle context is made when kwSingleton registers).
  kwObjectHandleManager::_handleTableSize = gStartupValues.handleTableSize;
  kwMemoryHandleContext::_memoryHandleCapacity = gStartupValues.memoryHandleCapacity;
  kwMemoryHandleContext::_lockableMemoryHandles = gStartupValues.lockableMemoryHandles;

  // The registration lists, the meta class and the object system's switch.
  kwMetaRegistry::init();
  if (gStartupValues.preRegistrationHook != nullptr) gStartupValues.preRegistrationHook();

  context->activateFrames();
  kwThread::createMasterThread();
  context->createDefaultFramePools();

  // The Core's first classes, in this order; each brings its parents, the
  // kinds of its fields and the classes they refer to. Classes reached by
  // none of them register on first use.
  for (kwClassMetaFunction registerClass : kFirstClasses) registerClass();
  if (kwMetaRegistry* registry = kwMetaRegistry::get()) registry->buildNameTables();
}

void loadConfiguration(kwRegistry* registry) {
  const kwCoreStartupValues& values = gStartupValues;
  if (!values.readConfiguration) return;
  if (values.builtInConfiguration != nullptr) {
    const size_t length = std::strlen(values.builtInConfiguration);
    if (gHaveStorage && gStorage.loadBuiltInConfiguration != nullptr) {
      gStorage.loadBuiltInConfiguration(values.builtInConfiguration, length, registry);
    } else {
      registry->load(values.builtInConfiguration, static_cast<long long>(length));
    }
  }
  if (values.configurationFiles != nullptr && gHaveStorage && gStorage.loadConfigurationFile != nullptr) {
    // Split at ";"; empty pieces are dropped.
    const char* start = values.configurationFiles;
    while (*start != '\0') {
      const char* end = std::strchr(start, ';');
      const size_t n = end != nullptr ? static_cast<size_t>(end - start) : std::strlen(start);
      if (n > 0) {
        kwStackStringBuf<1024> path;
        path.format("%.*s", static_cast<int>(n), start);
        gStorage.loadConfigurationFile(path.c_str(), registry);
      }
      if (end == nullptr) break;
      start = end + 1;
    }
  }
  if (values.configurationProfile != nullptr) registry->applyProfile(values.configurationProfile);
}

void mountVirtualDevices(kwRegistry* registry) {
  if (!gHaveStorage || gStorage.addVirtualDevice == nullptr) return;
  kwStringRefList names(kwGetMemoryPool(kwPoolIdTemporary));
  if (registry->getAttributeNames("Core/VirtualDevices", &names) <= 0) return;
  for (int i = 0; i < names.getCount(); ++i) {
    kwStringRef path;
    if (registry->getString("Core/VirtualDevices", names[i].c_str(), path) == 0) {
      gStorage.addVirtualDevice(names[i].c_str(), path.c_str());
    }
  }
}

void initializeSystems() {
  kwMemoryPool* bootstrap = kwGetMemoryPool(kwPoolIdBootstrap);
  kwRegistry* registry = kwCreateInPool<kwRegistry>(bootstrap, bootstrap);
  gCore.registry = registry;
  gCore.previousRegistry = kwRegistry::getCurrent();
  if (registry != nullptr) {
    kwRegistry::setCurrent(registry);
    loadConfiguration(registry);
  }

  // The handle manager, made here with the handle start-up values.
  kwSingleton::getClassMetaSafe();
  gCore.handleManager = kwObjectHandleManager::getInstance();
  if (gCore.handleManager != nullptr) {
    kwObjectAddRef(gCore.handleManager);
  } else {
    KW_REPORT_BREAK(kwReportError("Core start-up: the object handle manager could not be made."));
  }

  kwReadReportSettings();
  KW_REPORT_BREAK(kwReportInfo("\n%s", kBanner));

  const KW_CORE_DEVICE device = kwDetectDevice();
  kwStringRef deviceName;
  if (kwMetaEnum* devices = getCoreDeviceMetaEnum()) devices->getNameForValue(deviceName, static_cast<int32_t>(device));
  KW_REPORT_BREAK(kwReportInfo("Running on %s.", deviceName.isEmpty() ? "(null)" : deviceName.c_str()));

  if (registry != nullptr) mountVirtualDevices(registry);
  if (kwMemoryContext* context = kwMemoryContext::get()) context->setDefaultFramesFromCurrentThread();

  if (gHaveStorage && gStorage.registerObjectLoaders != nullptr) gStorage.registerObjectLoaders();
  if (gHaveStorage && gStorage.createResourceCollection != nullptr) gStorage.createResourceCollection();

  gCore.failOnDllVersionMismatch = true;
  gCore.stringPoolStatisticsLevel = 0;
  jqSettings jobs;
  if (registry != nullptr) {
    registry->getBool("Core/@failOnDllVersionMismatch", gCore.failOnDllVersionMismatch);
    registry->getInt("Core/@stringPoolStatisticsLevel", gCore.stringPoolStatisticsLevel);
    registry->getInt("Core/@jobqueueProcessorMask", jobs.processorMask);
    registry->getInt("Core/@jobqueueBatchDataHeapSize", jobs.batchDataHeapSize);
    registry->getInt("Core/@jobqueueProfileEventCount", jobs.profileEventCount);
  }
  jqSetMemoryPool(kwGetMemoryPool(kwPoolIdStatic));
  jqInit(&jobs);
  jqStart();

  if (kwStringPool* strings = kwStringPool::getDefaultPool()) strings->setLockMode(gStartupValues.threadSafeStringPool);
}

void shutdownSystems() {
  jqStop();
  jqShutdown();
  if (gHaveStorage && gStorage.releaseResourceDirectories != nullptr) gStorage.releaseResourceDirectories();
  if (gHaveStorage && gStorage.removeAllStorageDevices != nullptr) gStorage.removeAllStorageDevices();
  if (kwStringPool* strings = kwStringPool::getDefaultPool()) strings->setLockMode(false);
  kwThread::releaseMasterThread();
  kwMetaRegistry::runShutdownCallbacks();
  if (gCore.handleManager != nullptr) {
    kwObjectRelease(gCore.handleManager);
    gCore.handleManager = nullptr;
  }
  if (gHaveStorage && gStorage.destroyResourceCollection != nullptr) gStorage.destroyResourceCollection();
  if (gCore.registry != nullptr) {
    if (kwRegistry::getCurrent() == gCore.registry) kwRegistry::setCurrent(gCore.previousRegistry);
    kwObjectRelease(gCore.registry);
    gCore.registry = nullptr;
  }
  // From here on pool lookups fall back to the four initial pools; the
  // pools' locks go while the object system still runs.
  if (kwMemoryContext* context = kwMemoryContext::get()) context->deactivate();
}

void shutdownMemory() {
  // Every meta object, newest first; the object system switches off.
  kwMetaRegistry::shutdown();
  kwStringPool::setDefaultPool(nullptr);
  kwMemoryContext* context = kwMemoryContext::get();
  if (context == nullptr) return;
  context->destroyInitialPools();
  kwMemoryContext::destroyContext();
}

}  // namespace

kwCoreStartupValues& kwGetCoreStartupValues() { return gStartupValues; }

void kwSetCoreStorageServices(const kwCoreStorageServices* services) {
  gHaveStorage = services != nullptr;
  gStorage = services != nullptr ? *services : kwCoreStorageServices{};
}

namespace {
size_t readFromStdioFile(void* file, void* buffer, size_t size) { return std::fread(buffer, 1, size, static_cast<FILE*>(file)); }
}  // namespace

int kwCoreReadFile(const char* path, kwFileConsumer consume, void* user) {
  if (path == nullptr || path[0] == '\0' || consume == nullptr) return 1;
  if (gHaveStorage && gStorage.readFile != nullptr) return gStorage.readFile(path, consume, user);
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return 1;
  const int result = consume(&readFromStdioFile, file, user);
  std::fclose(file);
  return result;
}

long long kwGetCoreStartCount() { return gStartCount; }

kwRegistry* kwGetCoreRegistry() { return gCore.registry; }

kwObjectHandleManager* kwGetCoreHandleManager() { return gCore.handleManager; }

void kwCoreInit(int headerVersion) {
  if (gStartCount == 0 && gStopped) {
    // No pool or report target exists any more: the message goes straight
    // to the standard error, and the process stops before anything reads a
    // released meta.
    std::fputs("kwCoreInit: the Core starts once per process and cannot start again after its last "
               "kwCoreShutdown.\n",
               stderr);
    std::abort();
  }
  if (gStartCount == 0 && (kwMemoryContext::get() != nullptr || kwMetaRegistry::get() != nullptr)) {
    // The Core makes its memory context and object system itself. Over ones
    // made before it, it would start without its pools and first classes,
    // and its shut-down would stop them under their owner: every object of
    // the owner's pools would then be freed, by the stopped context's fixed
    // rule, into the Bootstrap heap, corrupting it. Such a start is refused
    // before anything is touched.
    std::fputs("kwCoreInit: a memory context or object system made outside the Core is running; the Core "
               "starts only in a process where it makes both itself.\n",
               stderr);
    std::abort();
  }
  if (gStartCount++ == 0) {
    if (gHaveStorage && gStorage.setDefaultMedia != nullptr) gStorage.setDefaultMedia();
    initializeMemory();
    initializeSystems();
  }
  if (headerVersion != kwCoreHeaderVersion && gCore.failOnDllVersionMismatch) {
    KW_REPORT_BREAK(kwReportError(
        "The headers used to build the Kilnworks Core (version %d) do not match the currently registering dll or "
        "application (version %d).\nThis usually means some API changed and you are likely to get unexpected "
        "behavior.\nTo try and load the dll or application anyways, try putting failOnDllVersionMismatch = false "
        "in the Core section of your kilnworks.xml",
        kwCoreHeaderVersion, headerVersion));
  }
}

void kwCoreShutdown() {
  // A stop without a matching start is refused: the count never goes
  // negative, so a later start still starts.
  if (gStartCount <= 0) {
    KW_REPORT_BREAK(kwReportError("kwCoreShutdown called without a matching kwCoreInit."));
    return;
  }
  if (--gStartCount != 0) return;
  shutdownSystems();
  shutdownMemory();
  gStopped = true;
}

}  // namespace Core
