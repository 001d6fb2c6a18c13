#include "online/content/deployment.h"

#include <cstring>

#include "online/services/platform/lf_text.h"

namespace loamfast {

int32_t lfContentDeploymentManager::queryFiles(uint64_t, const uint32_t*, lfManifestEntry* entries, uint32_t maximum,
                                                uint32_t, uint32_t* count) {
  if (!entries || maximum == 0 || !count) return 3;
  *count = 0;
  return 6;
}

int32_t lfEmergencyMessageManager::getMessage(const char* language, char* buffer, uint32_t* size) const {
  if (!buffer || !size) return 3;
  const Message* found = nullptr;
  for (const char* wanted : {language, "en"}) {
    for (uint32_t i = 0; wanted && !found && i < _messages.getCount(); ++i) {
      if (_messages[i].language == wanted) found = &_messages[i];
    }
  }
  if (!found) return 6;
  uint32_t needed = found->text.getLength() + 1;
  uint32_t given = *size;
  lfStrCpy(found->text, buffer, given);
  if (given < needed) {
    *size = needed;
    return 5;
  }
  return 0;
}

void lfEmergencyMessageManager::setMessage(const char* language, const char* text) {
  if (!language || !text) return;
  for (uint32_t i = 0; i < _messages.getCount(); ++i) {
    if (_messages[i].language == language) {
      _messages[i].text = text;
      return;
    }
  }
  _messages.pushBack(Message{nhString(language), nhString(text)});
  _hasMessage = true;
}

int32_t lfNotifications::scheduleLocalNotification(const lfLocalNotification* record, int32_t, int32_t) {
  if (!record) return 1;
  if (!_localEnabled) return 0;
  ++_scheduled;
  return 0;
}

void lfNotifications::fillDefaultLocalNotification(lfLocalNotification* record) const {
  if (!record) return;
  std::memset(record, 0, sizeof(*record));
  lfStrCpy("OK", record->action, sizeof(record->action));
}

}  // namespace loamfast
