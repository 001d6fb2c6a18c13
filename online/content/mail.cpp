/*
 * Starts mail reads and sends as lobby tasks on the user's connection and returns the handle that
 * addUserLsgTask gives. Both calls hold a reference across that hand-over and drop it on return,
 * so a task that was not taken up is freed. A failed allocation gives -1.
 */
#include "online/content/mail.h"

#include "online/sdk/nhCore/nh_ref_counted.h"
#include "online/sdk/nhMemory/nh_memory.h"
#include "online/services/front/flat_interface.h"
#include "online/services/tasks/lobby_tasks.h"

namespace loamfast {

lfMailManager::~lfMailManager() { nhMemory::deallocate(_slot); }

int16_t lfMailManager::getMails(uint32_t lobbyIndex, uint64_t userId, lfMailRecord* records, uint32_t* count,
                                uint32_t wanted, uint32_t startValue, uint8_t flag) {
  // Cleared before anything can fail, so a return of -1 for want of a task leaves 0.
  if (count) *count = 0;
  auto* task = nhNew<lfNetworkTaskGetMailsSequence>(records, count, wanted, startValue, flag);
  if (!task) return -1;
  // The handle table keeps its own reference; without a handle this one
  // frees the task.
  nhReference<lfNetworkTask> held(task);
  return addUserLsgTask(lobbyIndex, userId, task, nullptr);
}

int16_t lfMailManager::sendMail(uint32_t lobbyIndex, uint64_t userId, const lfOutgoingMail& message,
                                const uint64_t* recipients, uint32_t recipientCount) {
  auto* task = nhNew<lfNetworkTaskSendMail>(recipients, recipientCount, message.data, message.length);
  if (!task) return -1;
  nhReference<lfNetworkTask> held(task);
  return addUserLsgTask(lobbyIndex, userId, task, nullptr);
}

}  // namespace loamfast
