/*
 * Holds the one cloud storage manager and turns calls on it into work for its
 * lfCloudStorageRequests member, which keeps the slots and makes the tasks. setUp comes first: it
 * configures the slots, lists the user folders and loads the local records. Push, pull and copy
 * calls return task handles, while getFileInfo answers at once from a slot. After start has
 * registered the manager with the dispatcher, Loamfast events reach the same member through
 * handleEvent.
 */
#include "online/content/cloud_storage_manager.h"

#include <cstring>

#include "online/services/network/network_context.h"

namespace loamfast {

namespace {
lfCloudStorageManager* gInstance = nullptr;
}

lfCloudStorageManager::lfCloudStorageManager() { _requests.followPlayer(); }

lfCloudStorageManager::~lfCloudStorageManager() { _requests.detachTasks(); }

lfCloudStorageManager* lfCloudStorageManager::create(lfCloudStorageManager* given) {
  if (gInstance) return gInstance;
  gInstance = given ? given : nhNew<lfCloudStorageManager>();
  if (gInstance) gInstance->addReference();
  return gInstance;
}

lfCloudStorageManager* lfCloudStorageManager::getInstance() { return gInstance; }

void lfCloudStorageManager::destroy() {
  lfCloudStorageManager* instance = gInstance;
  // Cleared before the tasks are detached, so code that runs during the teardown gets null from
  // getInstance.
  gInstance = nullptr;
  if (!instance) return;
  // Whoever else still holds the manager, its tasks end here.
  instance->_requests.detachTasks();
  instance->releaseReference();
}

void lfCloudStorageManager::start() {
  if (lfNetworkContext* context = lfNetworkContext::get()) context->getDispatcher().addHandler(this);
}

void lfCloudStorageManager::stop() {
  if (lfNetworkContext* context = lfNetworkContext::get()) context->getDispatcher().removeHandler(this);
}

int32_t lfCloudStorageManager::setUp(const lfCloudStorageSettings& settings) {
  if (_setUp) return 6;
  // A refused configuration leaves _setUp false, so setUp may be tried again; past this point a
  // second call returns 6 even when the folder scan failed.
  if (!_requests.slots().configure(settings.fileCount, settings.flags)) return 6;
  _setUp = true;
  // Without the user folders the slots stay unloaded until a user is
  // selected (which lists them again).
  if (_requests.slots().scanUserFolders() != 0) return 6;
  _requests.loadLocalSlots();
  return 0;
}

int32_t lfCloudStorageManager::getConnectionStatus() {
  if (_requests.getConnectionStatus() == LF_CLOUDSTORAGE_CONNECTION_UNINITIALIZED) _requests.loadLocalSlots();
  return _requests.getConnectionStatus();
}

int32_t lfCloudStorageManager::getFileInfo(const char* name, lfCloudFileInfo* info) {
  if (!name || !info) return 3;
  const lfCloudStorageFileInfo* slot = nullptr;
  const int32_t result = _requests.getFileInfo(name, &slot);
  if (result != 0) return result;
  *info = lfCloudFileInfo{};
  info->fileSize = slot->fileSize;
  // The game metadata the game reads back: the cloud copy's once there is
  // one, else the local one; within the record's field either way.
  const bool cloud = slot->cloudMetadataSize != 0;
  // With 200 cloud bytes and 300 local ones, both under the cap, the 200 cloud bytes are copied;
  // with 0 cloud bytes the 300 local ones are. The struct was zeroed above, so metadata past the
  // copied length reads as 0.
  uint32_t length = cloud ? slot->cloudMetadataSize : slot->localMetadataSize;
  if (length > kCloudGameMetadataSize) length = kCloudGameMetadataSize;
  std::memcpy(info->metadata, cloud ? slot->cloudMetadata : slot->localMetadata, length);
  const uint32_t larger =
      slot->cloudMetadataSize > slot->localMetadataSize ? slot->cloudMetadataSize : slot->localMetadataSize;
  info->metadataSize = larger < kCloudGameMetadataSize ? larger : kCloudGameMetadataSize;
  info->gameMetadataSize = length;
  info->conflictStatus = slot->fileConflictStatus;
  std::memcpy(info->deviceName, slot->lastPushedDeviceName, sizeof(info->deviceName));
  // A name that fills all 64 bytes loses its last one to the terminator.
  info->deviceName[sizeof(info->deviceName) - 1] = 0;
  return 0;
}

int16_t lfCloudStorageManager::push(const char* name, const uint8_t* data, uint32_t size, const char* metadata,
                                    uint32_t metadataSize, uint32_t flags) {
  return _requests.pushFile(name, data, size, metadata, metadataSize, flags);
}

int16_t lfCloudStorageManager::pull(const char* name, uint8_t* buffer, uint32_t size, char* metadataBuffer,
                                    uint32_t metadataSize, uint32_t flags) {
  return _requests.pullFile(name, buffer, size, metadataBuffer, metadataSize, flags);
}

int16_t lfCloudStorageManager::copyFromOtherUser(uint64_t userId, const char* sourceName, const char* targetName) {
  return _requests.copyOtherUserFile(userId, sourceName, targetName);
}

int16_t lfCloudStorageManager::transitionAnonymousToUser() { return _requests.transitionAnonymousToLoggedInUser(); }

int16_t lfCloudStorageManager::getFriendMetadata(void* record, lfCloudFileInfo* info, const char* name, uint32_t size,
                                                 uint64_t friendUserId) {
  void* buffer = record;
  if (!buffer && info) {
    // The returned handle's task is not yet started, so info must outlive it. Its metadata field
    // alone is handed over, with the size cut to fit: 2000 becomes 1024.
    buffer = info->metadata;
    if (size > sizeof(info->metadata)) size = sizeof(info->metadata);
  }
  return _requests.getOtherUserFileMetadata(friendUserId, name, buffer, size);
}

void lfCloudStorageManager::handleEvent(lfNetworkEvent* event) {
  if (!event || event->_type != LF_EVENT_LOAMFAST) return;
  auto* loamfast = static_cast<lfLoamfastEvent*>(event);
  _requests.handleLoamfastEvent(loamfast->_code, loamfast->_userId);
}

}  // namespace loamfast
