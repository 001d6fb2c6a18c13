#include "online/content/cloud_storage_manager.h"

#include "online/services/network/network_context.h"

namespace loamfast {

namespace {
lfCloudStorageManager* gInstance = nullptr;
}

lfCloudStorageManager* lfCloudStorageManager::create(lfCloudStorageManager* given) {
  if (gInstance) return gInstance;
  gInstance = given ? given : nhNew<lfCloudStorageManager>();
  if (gInstance) gInstance->addReference();
  return gInstance;
}

lfCloudStorageManager* lfCloudStorageManager::getInstance() { return gInstance; }

void lfCloudStorageManager::destroy() {
  lfCloudStorageManager* instance = gInstance;
  gInstance = nullptr;
  if (instance) instance->releaseReference();
}

void lfCloudStorageManager::start() {
  if (lfNetworkContext* context = lfNetworkContext::get()) context->getDispatcher().addHandler(this);
}

void lfCloudStorageManager::stop() {
  if (lfNetworkContext* context = lfNetworkContext::get()) context->getDispatcher().removeHandler(this);
}

int32_t lfCloudStorageManager::setUp(const lfCloudStorageSettings& settings) {
  (void)settings;
  if (_setUp) return 6;
  _setUp = true;
  return 0;
}

int16_t lfCloudStorageManager::push(const char*, const uint8_t*, uint32_t, const char*, uint32_t, uint32_t) {
  return -1;
}

int16_t lfCloudStorageManager::pull(const char*, uint8_t*, uint32_t, char*, uint32_t, uint32_t) { return -1; }

int16_t lfCloudStorageManager::copyFromOtherUser(uint64_t, const char*, const char*) { return -1; }

}  // namespace loamfast
