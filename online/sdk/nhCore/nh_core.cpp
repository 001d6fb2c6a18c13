/*
 * Switches the SDK core on and off around one flag, g_initialized, which makes a repeated init or
 * quit warn and change nothing. Start installs memory hooks before anything else; stop tears down
 * in the reverse sense, with objects going first and the hooks last.
 */
#include "online/sdk/nhCore/nh_core.h"

#include "online/sdk/nhCore/nh_ref_counted.h"
#include "online/sdk/nhCore/nh_singleton.h"
#include "online/sdk/nhMemory/nh_malloc_memory.h"
#include "online/sdk/nhMemory/nh_memory.h"
#include "online/sdk/nhPlatformLog/nh_log.h"

namespace {
bool g_initialized = false;
}

void nhCore::init(bool useDefaultAllocator) {
  if (g_initialized) {
    NH_LOG_WARNING("core", "init() has been called twice without an intermediate quit()");
    return;
  }
  if (useDefaultAllocator) {
    nhMemory::setAllocateFunction(&nhMallocMemory::allocate);
    nhMemory::setAlignedAllocateFunction(&nhMallocMemory::alignedAllocate);
    nhMemory::setDeallocateFunction(&nhMallocMemory::deallocate);
    nhMemory::setAlignedDeallocateFunction(&nhMallocMemory::alignedDeallocate);
    nhMemory::setReallocateFunction(&nhMallocMemory::reallocate);
    nhMemory::setAlignedReallocateFunction(&nhMallocMemory::alignedReallocate);
  }
  // The first thread to get here stays the biased one; a later init on another thread does not
  // move it.
  nhRefCounted::setBiasedThread();
  g_initialized = true;
}

void nhCore::quit() {
  if (!g_initialized) {
    NH_LOG_WARNING("core", "quit() has been called twice without an intermediate init()");
    return;
  }
  // Objects handed over by other threads are destroyed while the deallocate hook is still
  // installed, and before the leak report could count them.
  nhRefCounted::mergeQueued();
  nhSingletonRegistryImpl* registry = nhSingleton<nhSingletonRegistryImpl>::getInstance();
  if (registry) registry->destroyAll();
  nhMallocMemory::reportLeaks();
  nhMemory::clearAllFunctions();
  g_initialized = false;
}

bool nhCore::isInitialized() { return g_initialized; }
