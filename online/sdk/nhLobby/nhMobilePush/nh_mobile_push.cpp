#include "online/sdk/nhLobby/nhMobilePush/nh_mobile_push.h"

#include "online/sdk/nhLobby/nhRemoteTaskManager/nh_remote_task_request.h"
#include "online/sdk/nhMemory/nh_memory.h"
#include "online/sdk/nhUtilities/nh_base64.h"

namespace {
constexpr char kMobilePushChannel[] = "mobilepush";
}

void nhMobilePush::legacyIosSetDeviceToken(nhReference<nhRemoteTask>* outTask, const void* token, uint32_t length) {
  outTask->release();
  uint64_t size = nhBase64::getEncodedSize(length);
  char* text = static_cast<char*>(nhMemory::allocate(size));
  if (!text || !nhBase64::encode(token, text, length, size)) {
    nhMemory::deallocate(text);
    NH_LOG_WARNING(kMobilePushChannel, "Failed to write param into buffer");
    return;
  }
  nhStartRemoteTask(_manager, kMobilePushChannel, kServiceId, 1, outTask, [&](nhByteBuffer& b) {
    return b.writeString(text, kMaxTokenText) && b.writeUInt64(0);
  });
  nhMemory::deallocate(text);
}

void nhApplePushNotification::registerDeviceToken(nhReference<nhRemoteTask>* outTask, const void* token,
                                                  uint32_t length, uint32_t, uint32_t) {
  if (!_mobilePush) {
    outTask->release();
    return;
  }
  _mobilePush->legacyIosSetDeviceToken(outTask, token, length);
}
