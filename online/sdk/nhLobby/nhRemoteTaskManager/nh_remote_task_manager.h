#pragma once

#include <cstdint>

#include "online/sdk/nhContainers/nh_hash_map.h"
#include "online/sdk/nhCore/nh_task_byte_buffer.h"
#include "online/sdk/nhLobby/nhRemoteTaskManager/nh_remote_task.h"

class nhLobbyConnection;

// Sends remote tasks over a lobby connection and matches the replies to
// them. Replies come back in the order of the requests, so a reply belongs
// to the oldest started task. A reply may instead say 200: the results then
// follow in a push message keyed by the task's transaction id, which may
// even arrive before that reply; such early results are stored (at most one
// per started task) and applied when the reply comes. What nobody claims is
// discarded by cleanUpAsyncState.
//
// Request payload (the data area of a typed task buffer):
//   [service id | 03 task id (UInt8) | typed arguments | 00 (NoType)]
// the last byte written by startTask.
//
// Everything runs on the thread that pumps the lobby service; nothing locks.
class nhRemoteTaskManager {
 public:
  nhRemoteTaskManager(const nhReference<nhLobbyConnection>& connection, bool enciphered);
  // Every task still waiting for its reply ends with status 3 and error 5.
  virtual ~nhRemoteTaskManager();
  nhRemoteTaskManager(const nhRemoteTaskManager&) = delete;
  nhRemoteTaskManager& operator=(const nhRemoteTaskManager&) = delete;

  // Makes a new task (into *outTask), finishes the request and sends it.
  // 0 when sent; 3 (the task failed with error 3) when it could not be.
  uint32_t startTask(nhReference<nhRemoteTask>* outTask, const nhReference<nhTaskByteBuffer>& request);

  void handleTaskReply(const nhReference<nhByteBuffer>& buffer);     // lobby message type 1
  void handleLSGTaskReply(const nhReference<nhByteBuffer>& buffer);  // lobby message type 5
  // Push type 20; the buffer's read position stands after the push type.
  void handleAsyncResult(const nhReference<nhByteBuffer>& buffer);
  // After every lobby pump: drops asynchronous tasks that ended and orphaned
  // results.
  void cleanUpAsyncState();

  void setConnectionID(uint64_t id) { _connectionId = id; }
  uint64_t getConnectionID() const { return _connectionId; }
  const nhReference<nhLobbyConnection>& getConnection() const { return _connection; }
  bool isEnciphered() const { return _enciphered; }

  uint32_t getNumStartedTasks() const { return _startedCount; }
  uint32_t getNumAsyncTasks() const { return _asyncTasks.getSize(); }
  uint32_t getNumStoredResults() const { return _storedResults.getSize(); }

 private:
  struct Node {
    nhReference<nhRemoteTask> task;
    Node* next = nullptr;
    Node* previous = nullptr;
  };
  void append(const nhReference<nhRemoteTask>& task);
  void removeHead();
  // A few unlinked nodes are kept for the next tasks.
  static constexpr uint32_t kSpareNodes = 4;

  Node* _startedHead = nullptr;
  Node* _startedTail = nullptr;
  uint32_t _startedCount = 0;
  Node* _spareNodes = nullptr;  // linked through next
  // The task made last: started over as a new task for the next request
  // once no one else holds it, saving an allocation per task.
  nhReference<nhRemoteTask> _lastTask;
  uint32_t _spareCount = 0;
  nhHashMap<uint64_t, nhReference<nhRemoteTask>> _asyncTasks{4, 0.75f};
  nhHashMap<uint64_t, nhReference<nhByteBuffer>> _storedResults{4, 0.75f};
  nhReference<nhLobbyConnection> _connection;
  bool _enciphered;
  uint64_t _connectionId = 0;
};
