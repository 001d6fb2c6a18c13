#include "online/sdk/nhLobby/nhMessaging/nh_messaging.h"

#include "online/sdk/nhLobby/nhRemoteTaskManager/nh_remote_task_request.h"

namespace {
constexpr char kMessagingChannel[] = "messaging";
}

bool nhMailHeader::deserialize(const nhReference<nhByteBuffer>& buffer) {
  return buffer->readUInt64(&senderId) && buffer->readString(senderName, kNameSize) && buffer->readUInt64(&mailId) &&
         buffer->readUInt32(&mailSize) && buffer->readUInt32(&value);
}

void nhMessaging::getMailHeaders(nhReference<nhRemoteTask>* outTask, uint32_t firstValue, uint32_t maximum, bool flag,
                                 nhMailHeader* results) {
  NH_LOG_INFO(kMessagingChannel, "nhMessaging::getMailHeaders is deprecated, use nhMail::getMailInfo instead.");
  bool started = nhStartRemoteTask(_manager, kMessagingChannel, kServiceId, 1, outTask, [&](nhByteBuffer& b) {
    return b.writeUInt32(firstValue) && b.writeUInt32(maximum) && b.writeBool(flag);
  });
  if (started) (*outTask)->setTaskResult(results, maximum);
}

void nhMessaging::getMails(nhReference<nhRemoteTask>* outTask, bool flag, const uint64_t* mailIds, uint32_t count,
                           nhMailData* results) {
  NH_LOG_INFO(kMessagingChannel, "nhMessaging::getMails is deprecated, use nhMail::getMail instead.");
  bool started = nhStartRemoteTask(_manager, kMessagingChannel, kServiceId, 9, outTask, [&](nhByteBuffer& b) {
    if (!b.writeBool(flag)) return false;
    for (uint32_t i = 0; i < count; ++i) {
      if (!b.writeUInt64(mailIds[i])) return false;
    }
    return true;
  });
  if (started) (*outTask)->setTaskResult(results, count);
}

void nhMessaging::sendMail(nhReference<nhRemoteTask>* outTask, const void* data, uint32_t length,
                           const uint64_t* recipients, uint32_t count) {
  NH_LOG_INFO(kMessagingChannel, "nhMessaging::sendMail is deprecated, use nhMail::sendMail instead.");
  if (length > kMaxMailSize) {
    NH_LOG_ERROR(kMessagingChannel, "Exceeded maximum mail size, data will be truncated.");
    length = kMaxMailSize;
  }
  nhStartRemoteTask(_manager, kMessagingChannel, kServiceId, 4, outTask, [&](nhByteBuffer& b) {
    if (!b.writeBlob(data, length)) return false;
    for (uint32_t i = 0; i < count; ++i) {
      if (!b.writeUInt64(recipients[i])) return false;
    }
    return true;
  });
}
