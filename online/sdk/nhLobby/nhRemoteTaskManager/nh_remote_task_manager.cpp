#include "online/sdk/nhLobby/nhRemoteTaskManager/nh_remote_task_manager.h"

#include "online/sdk/nhContainers/nh_array.h"
#include "online/sdk/nhLobby/nh_lobby_connection.h"
#include "online/sdk/nhPlatformLog/nh_log.h"

namespace {
constexpr char kRemoteTaskManagerChannel[] = "lobby/remotetaskmanager";
}

nhRemoteTaskManager::nhRemoteTaskManager(const nhReference<nhLobbyConnection>& connection, bool enciphered)
    : _connection(connection), _enciphered(enciphered) {}

nhRemoteTaskManager::~nhRemoteTaskManager() {
  for (Node* n = _startedHead; n; n = n->next) {
    n->task->setErrorCode(NH_TASK_MANAGER_DESTROYED);
    n->task->setStatus(NH_TASK_FAILED);
  }
  while (_startedHead) removeHead();
  while (_spareNodes) {
    Node* next = _spareNodes->next;
    nhDelete(_spareNodes);
    _spareNodes = next;
  }
  _asyncTasks.clear();
  _storedResults.clear();
  _lastTask.release();
  _connection.release();
}

void nhRemoteTaskManager::append(const nhReference<nhRemoteTask>& task) {
  Node* node = _spareNodes;
  if (node) {
    _spareNodes = node->next;
    --_spareCount;
    node->next = nullptr;
  } else {
    node = nhNew<Node>();
    if (!node) return;
  }
  node->task = task;
  node->previous = _startedTail;
  if (_startedTail) _startedTail->next = node;
  else _startedHead = node;
  _startedTail = node;
  ++_startedCount;
}

void nhRemoteTaskManager::removeHead() {
  Node* node = _startedHead;
  if (!node) return;
  _startedHead = node->next;
  if (_startedHead) _startedHead->previous = nullptr;
  else _startedTail = nullptr;
  --_startedCount;
  if (_spareCount < kSpareNodes) {
    node->task.release();
    node->previous = nullptr;
    node->next = _spareNodes;
    _spareNodes = node;
    ++_spareCount;
    return;
  }
  nhDelete(node);
}

uint32_t nhRemoteTaskManager::startTask(nhReference<nhRemoteTask>* outTask,
                                        const nhReference<nhTaskByteBuffer>& request) {
  // Held by the manager alone, the last task has no owner, list or map
  // left and starts over as the new task.
  if (_lastTask && _lastTask->getReferenceCount() == 1) *_lastTask = nhRemoteTask();
  else _lastTask = nhNew<nhRemoteTask>();
  nhReference<nhRemoteTask> task = _lastTask;
  *outTask = task;
  if (!task) return NH_TASK_NOT_SENT;
  if (!request || !request->writeNoType() || !_connection ||
      !_connection->sendTask(request, request->getDataSize(), _enciphered)) {
    task->setStatus(NH_TASK_FAILED);
    task->setErrorCode(NH_TASK_NOT_SENT);
    return NH_TASK_NOT_SENT;
  }
  append(task);
  task->start(0.0f);
  return 0;
}

void nhRemoteTaskManager::handleTaskReply(const nhReference<nhByteBuffer>& buffer) {
  if (!_startedHead) return;  // nobody waits for a reply: dropped
  // The node's reference keeps the task until removeHead, the last use.
  nhRemoteTask* task = _startedHead->task.get();
  if (task->getStatus() == NH_PENDING) {
    task->handleTaskReply(buffer);
    if (task->getStatus() == NH_PENDING) {
      // The reply said 200: the results come (or came) in a push message.
      uint64_t id = task->getTransactionID();
      nhReference<nhByteBuffer> stored;
      if (_storedResults.remove(id, stored)) {
        task->handleAsyncTaskReply(stored);
      } else if (!_asyncTasks.put(id, task)) {
        NH_LOG_WARNING(kRemoteTaskManagerChannel, "A task with transaction ID %llu is already waiting for its asynchronous result.",
                       static_cast<unsigned long long>(id));
        task->setErrorCode(NH_TASK_BAD_REPLY);
        task->setStatus(NH_TASK_FAILED);
      }
    }
  }
  removeHead();  // a task that is no longer pending loses its reply
}

void nhRemoteTaskManager::handleLSGTaskReply(const nhReference<nhByteBuffer>& buffer) {
  if (!_startedHead) return;
  nhReference<nhRemoteTask> task = _startedHead->task;
  if (task->getStatus() == NH_PENDING) {
    uint8_t raw[8];
    if (buffer->read(raw, sizeof(raw))) {
      uint64_t id = 0;
      for (int i = 0; i < 8; ++i) id |= uint64_t(raw[i]) << (8 * i);
      task->setTransactionID(id);
      task->setReplyBuffer(buffer);
      task->setStatus(NH_TASK_DONE);
      NH_LOG_INFO(kRemoteTaskManagerChannel, "Received reply on\nconnection ID : %llu\ntransaction ID: %llu",
                  static_cast<unsigned long long>(_connectionId), static_cast<unsigned long long>(id));
    } else {
      NH_LOG_WARNING(kRemoteTaskManagerChannel, "Failed to retrieve transaction ID");
    }
  }
  removeHead();
}

void nhRemoteTaskManager::handleAsyncResult(const nhReference<nhByteBuffer>& buffer) {
  uint64_t id = 0;
  if (!buffer->readUInt64(&id)) {
    NH_LOG_ERROR(kRemoteTaskManagerChannel, "Failed to deserialize asynchronous task result!");
    return;
  }
  unsigned long long printed = id;
  nhReference<nhRemoteTask> task;
  if (_asyncTasks.get(id, task)) {
    uint32_t status = task->getStatus();
    if (status == NH_PENDING) {
      task->handleAsyncTaskReply(buffer);
      if (task->getStatus() != NH_PENDING) _asyncTasks.remove(id);
    } else {
      NH_LOG_INFO(kRemoteTaskManagerChannel, "Discarding asynchronous result for nhRemoteTask that is no longer in NH_PENDING (status: %i).",
                  int(status));
    }
    return;
  }
  if (_startedHead) {
    // Its task reply may still be on its way. Stored results are bounded by
    // the started tasks that could claim them.
    if (_storedResults.getSize() >= _startedCount) {
      NH_LOG_WARNING(kRemoteTaskManagerChannel, "Discarding asynchronous result (transaction ID: %llu): as many are stored as tasks wait.",
                     printed);
      return;
    }
    NH_LOG_WARNING(kRemoteTaskManagerChannel,
                   "Received asynchronous result for task that might not be complete yet.  Storing for later "
                   "(transaction ID: %llu)",
                   printed);
    _storedResults.put(id, buffer);  // an id stored before keeps its first buffer
    return;
  }
  NH_LOG_WARNING(kRemoteTaskManagerChannel, "Received asynchronous result for unknown task (transactionID: %llu)", printed);
}

void nhRemoteTaskManager::cleanUpAsyncState() {
  if (_asyncTasks.getSize() == 0 && _storedResults.getSize() == 0) return;  // the usual case: nothing to look at
  nhArray<uint64_t> ended;
  for (auto it = _asyncTasks.begin(); it.isValid(); it.next()) {
    if (it.getValue()->getStatus() != NH_PENDING) ended.pushBack(it.getKey());
  }
  for (uint32_t i = 0; i < ended.getCount(); ++i) {
    NH_LOG_INFO(kRemoteTaskManagerChannel, "Removing asynchronous task that is no longer NH_PENDING (transaction ID: %llu).",
                static_cast<unsigned long long>(ended[i]));
    _asyncTasks.remove(ended[i]);
  }
  if (!_startedHead && _asyncTasks.getSize() == 0 && _storedResults.getSize() != 0) {
    for (auto it = _storedResults.begin(); it.isValid(); it.next()) {
      NH_LOG_INFO(kRemoteTaskManagerChannel, "Detected orphaned asynchronous result (transaction ID: %llu).  Discarding.",
                  static_cast<unsigned long long>(it.getKey()));
    }
    _storedResults.clear();
  }
}
