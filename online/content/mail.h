#pragma once

// Mail: short messages between players through the lobby's messaging
// service. The mail module turns the flat interface's two mail calls into
// lobby tasks on the user's connection and answers the task handle the
// game follows them by. No event handling; main thread only.

#include <cstdint>

#include "online/content/module_instance.h"

namespace loamfast {

struct lfMailRecord;

// A message to send: its bytes and their length (the caller's).
struct lfOutgoingMail {
  const void* data;
  uint32_t length;
};

class lfMailManager : public lfModuleInstance<lfMailManager> {
 public:
  ~lfMailManager();
  // Reads the user's mail headers and then the mails into the records
  // (`count` is set to 0 first, then to the mails found): the task handle,
  // or -1 when the task cannot be attached to the user's connection to
  // that lobby (the task is then freed).
  int16_t getMails(uint32_t lobbyIndex, uint64_t userId, lfMailRecord* records, uint32_t* count, uint32_t wanted,
                   uint32_t startValue, uint8_t flag);
  // Sends one message to the recipients; the task keeps its own copies of
  // the ids and the bytes, so the caller may free its arrays at once.
  int16_t sendMail(uint32_t lobbyIndex, uint64_t userId, const lfOutgoingMail& message, const uint64_t* recipients,
                   uint32_t recipientCount);

 private:
  void* _slot = nullptr;  // unused; freed with the module
};

}  // namespace loamfast
