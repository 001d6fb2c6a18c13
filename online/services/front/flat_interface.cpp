#include "online/services/front/flat_interface.h"

#include <cstring>

#include "online/content/web.h"
#include "online/services/front/log_subscriber.h"
#include "online/services/network/lsg_connection.h"
#include "online/services/platform/lf_device.h"
#include "online/services/tasks/lobby_tasks.h"
#include "online/services/network/lsg_manager.h"
#include "online/services/network/network_context.h"
#include "online/services/store/key_value_store.h"
#include "online/services/tasks/task_handle_table.h"

namespace loamfast {

namespace {

constexpr int32_t kNotStarted = 1;
constexpr int32_t kWrongState = 2;
constexpr int32_t kBadArgument = 3;
constexpr int32_t kTooSmall = 5;
constexpr uint32_t kUserNameBytes = 64;

lfTaskHandleTable* handles() {
  lfNetworkContext* context = lfNetworkContext::get();
  return context ? &context->getTaskHandleTable() : nullptr;
}

// The server-time task keeps the caller's out pointer in its creator word.
void onServerTime(lfNetworkTask* task) {
  auto* time = static_cast<lfNetworkTaskGetServerTime*>(task);
  auto* out = static_cast<uint32_t*>(time->_creatorWord);
  if (out && time->getCompletedSuccessfully()) *out = time->getServerTime().serverTime;
}

}  // namespace

int32_t lfCheckSharedCredentials() {
  if (!lfIsStarted()) return kNotStarted;
  return checkSharedCredentials();
}

int32_t lfRegisterLsgData(const lfLSGDataRegistration::Record* record) {
  if (!lfIsStarted()) return kNotStarted;
  if (lfLSGDataRegistration* registration = getLsgDataRegistration()) registration->registerLobby(record);
  return 0;
}

int16_t addUserLsgTask(uint32_t tier, uint64_t userId, lfNetworkTask* task, lfTaskCallback completion) {
  if (!lfIsStarted() || !task || userId == 0) return -1;
  lfLSGManager* manager = lfLSGManager::getInstance();
  lfNetworkLSGConnection* connection = manager ? manager->getUserLsgConnection(userId, tier) : nullptr;
  if (!connection) return -1;
  static_cast<lfNetworkTaskNetherhall*>(task)->setLsgConnection(connection);
  return handles()->addTask(task, &connection->getTaskManager(), completion);
}

int16_t lfBeginGetServerTime(uint32_t tier, uint32_t* out) {
  const uint64_t userId = lfGetUserId();
  if (!lfIsStarted() || userId == 0 || !out) return -1;
  auto* task = nhNew<lfNetworkTaskGetServerTime>();
  if (!task) return -1;
  task->_creatorWord = out;
  nhReference<lfNetworkTask> held(task);
  return addUserLsgTask(tier, userId, task, &onServerTime);
}

int32_t lfRegisterDeviceToken(const uint8_t* token, uint32_t length) {
  if (!lfIsStarted()) return kNotStarted;
  if (!token && length != 0) return kBadArgument;
  const uint64_t userId = lfGetUserId();
  if (userId == 0) return kWrongState;
  lfLSGManager* manager = lfLSGManager::getInstance();
  lfNetworkLSGConnection* connection = manager ? manager->getUserLsgConnection(userId, 2) : nullptr;
  if (!connection) return 6;
  auto* task = nhNew<lfNetworkTaskSendDeviceToken>();
  if (!task) return 6;
  nhReference<lfNetworkTask> held(task);
  if (!task->setToken(token, length)) return kBadArgument;
  connection->addTask(task);
  return 0;
}

int32_t lfSetEventCallback(lfApplicationEventCallback callback, void* userData) {
  if (!lfIsStarted()) return kNotStarted;
  lfEventProxy::getInstance().setCallback(callback, userData);
  return 0;
}

void lfSetLogLevel(int32_t threshold) { lfLogSubscriber::setThreshold(threshold); }

int32_t lfGetEnvironment(uint32_t* out) {
  if (!out) return kBadArgument;
  if (!lfIsStarted()) return kNotStarted;
  *out = lfNetworkContext::get()->getRegistry().getEnvironment();
  return 0;
}

int32_t lfResumeLogin() {
  if (!lfIsStarted()) return kNotStarted;
  if (lfNetworkServicePlayerMonitor* monitor = getPlayerMonitorService()) monitor->resumeLogin(0);
  return 0;
}

int32_t lfReconnect() { return lfResumeLogin(); }

int32_t lfLogOn(const char* userName, const char* password) {
  if (!lfIsStarted()) return kNotStarted;
  if (!userName || !password) return kBadArgument;
  if (lfNetworkServicePlayerMonitor* monitor = getPlayerMonitorService()) monitor->logOnRegistered(userName, password);
  return 0;
}

int32_t lfLogOff() {
  if (!lfIsStarted()) return kNotStarted;
  lfNetworkServicePlayerMonitor* monitor = getPlayerMonitorService();
  if (!monitor) return kWrongState;
  const int32_t index = monitor->getPlayerIndexByUserId(monitor->getUserId(0));
  if (index == -1) return kWrongState;
  monitor->endRegisteredLogin(index);
  return 0;
}

uint64_t lfGetUserId() {
  lfNetworkServicePlayerMonitor* monitor = lfIsStarted() ? getPlayerMonitorService() : nullptr;
  return monitor ? monitor->getUserId(0) : 0;
}

bool lfIsFullyConnected() {
  if (!lfIsStarted()) return false;
  lfLSGManager* manager = lfLSGManager::getInstance();
  return manager && manager->isUserConnectedToAllLsgs(lfGetUserId());
}

int32_t lfGetUsername(char* buffer, uint32_t size) {
  if (!lfIsStarted()) return kNotStarted;
  if (!buffer) return kBadArgument;
  if (size < kUserNameBytes) return kTooSmall;
  std::memset(buffer, 0, size);
  lfNetworkServicePlayerMonitor* monitor = getPlayerMonitorService();
  const char* name = monitor ? monitor->getUserName(0, false) : nullptr;
  if (name) std::strncpy(buffer, name, size - 1);
  return 0;
}

lfUserConnectionStatus lfGetUserConnectionStatus() {
  lfNetworkServicePlayerMonitor* monitor = lfIsStarted() ? getPlayerMonitorService() : nullptr;
  return monitor ? monitor->getStatus(0) : LF_LOGGED_OUT;
}

uint64_t lfGetAnonymousUserId() {
  if (!lfIsStarted()) return 0;
  lfKeyValueStore* store = lfKeyValueStore::getInstance();
  uint64_t id = 0;
  if (!store || store->getUInt64("AnonOnlineIdCache", &id, LF_STORAGE_ANALYTICS) != 0) return 0;
  return id;
}

bool lfIsAnonymous() {
  lfNetworkServicePlayerMonitor* monitor = lfIsStarted() ? getPlayerMonitorService() : nullptr;
  return monitor && monitor->isAnonymous(0);
}

int32_t lfStartTask(int16_t handle) {
  if (!lfIsStarted()) return kNotStarted;
  return handles()->startTask(handle);
}

int32_t lfEndTask(int16_t* handle) {
  if (!lfIsStarted()) return kNotStarted;
  if (!handle) return kBadArgument;
  const int32_t result = handles()->endTask(*handle);
  if (result == 0) *handle = -1;
  return result;
}

int32_t lfGetTaskStatus(int16_t handle, lfTaskStatus* status) {
  if (!lfIsStarted()) return kNotStarted;
  if (!status) return kBadArgument;
  return handles()->getTaskStatus(handle, status);
}

int32_t lfGetTaskErrorCode(int16_t handle, int32_t* code) {
  if (!lfIsStarted()) return kNotStarted;
  if (!code || handle == -1) return kBadArgument;
  return handles()->getTaskErrorCode(handle, code);
}

bool lfIsTaskComplete(int16_t handle) {
  if (!lfIsStarted()) return true;
  return handles()->isTaskComplete(handle);
}

}  // namespace loamfast
