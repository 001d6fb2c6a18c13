/*
 * Runs the chain of lobby tasks behind a log-on: handleEvent starts a read, onRead keeps the value
 * and starts the write, onWritten decides on the reward, and finish closes the log-on. The task
 * callbacks are static and find the module again through gRewards. _currentTask ties a callback to
 * the log-on that started it; once it is cleared, a late callback frees its entry and does nothing
 * else. Generic event 2 supplies the key number both tasks use, so it has to come before the read.
 */
#include "online/content/rewards.h"

#include <cstring>

#include "online/content/analytics.h"
#include "online/content/web.h"
#include "online/content/website_interaction.h"
#include "online/sdk/nhMemory/nh_memory.h"
#include "online/services/config/title_config.h"
#include "online/services/network/credentials.h"
#include "online/services/network/lsg_connection.h"
#include "online/services/network/lsg_manager.h"
#include "online/services/network/network_context.h"
#include "online/services/network/player_monitor.h"
#include "online/services/platform/lf_device.h"
#include "online/services/tasks/lobby_tasks.h"

namespace loamfast {

namespace {

// Holds the reference taken in create. It is null before create and after destroy, which the task
// callbacks check for.
lfRewards* gRewards = nullptr;
const lfRewards::Analytics kFlatAnalytics{&lfAnalyticsSetCustomUserInformation, &lfAnalyticsLogEvent};
const lfRewards::Analytics* gAnalytics = &kFlatAnalytics;

// Without a player monitor the answer is -1, so the comparisons with 0 below treat the user as not
// being player 0.
int32_t playerIndexOf(uint64_t userId) {
  lfNetworkServicePlayerMonitor* monitor = getPlayerMonitorService();
  return monitor ? monitor->getPlayerIndexByUserId(userId) : -1;
}

lfNetworkLSGConnection* primaryConnectionOf(uint64_t userId) {
  lfLSGManager* lobbies = lfLSGManager::getInstance();
  return lobbies ? lobbies->getUserLsgConnection(userId, 0) : nullptr;
}

}  // namespace

void lfRewards::setAnalytics(const Analytics* analytics) { gAnalytics = analytics ? analytics : &kFlatAnalytics; }

// A second call returns the same object and takes no further reference, so one destroy balances
// any number of calls.
lfRewards* lfRewards::create() {
  if (!gRewards) {
    gRewards = nhNew<lfRewards>();
    if (gRewards) gRewards->addReference();
  }
  return gRewards;
}

lfRewards* lfRewards::getInstance() { return gRewards; }

// The pointer is cleared before the reference is released, so code reached from the release
// already gets null from getInstance.
void lfRewards::destroy() {
  lfRewards* rewards = gRewards;
  gRewards = nullptr;
  if (rewards) rewards->releaseReference();
}

void lfRewards::initialize() {
  _currentTask = nullptr;
  _valueRead = kUnset;
  if (lfNetworkContext* context = lfNetworkContext::get()) context->getDispatcher().addHandler(this);
}

void lfRewards::deinitialize() {
  if (lfNetworkContext* context = lfNetworkContext::get()) context->getDispatcher().removeHandler(this);
  _currentTask = nullptr;
  _valueRead = kUnset;
}

void lfRewards::setRewardText(const char* text) {
  if (!text) return;
  std::memset(_rewardText, 0, sizeof(_rewardText));
  std::strncpy(_rewardText, text, sizeof(_rewardText) - 1);
}

int32_t lfRewards::getFirstLogOnState(uint64_t userId, bool* out) const {
  if (!out) return 3;
  // _valueRead keeps what was read, not what was written afterwards: after a read of 0 the output
  // stays true even once the 1 is stored, until the value is unset again.
  if (playerIndexOf(userId) != 0 || _valueRead == kUnset) return 2;
  *out = _valueRead == 0;
  return 0;
}

void lfRewards::handleEvent(lfNetworkEvent* event) {
  if (!event) return;
  if (event->_type == LF_EVENT_LOAMFAST) {
    auto* loamfast = static_cast<lfLoamfastEvent*>(event);
    if (loamfast->_code == 3) {
      if (playerIndexOf(loamfast->_userId) == 0) {
        // Forgetting the task as well as the value matters: a read still under way no longer
        // matches in onRead, so it cannot bring an old value back.
        _valueRead = kUnset;
        _currentTask = nullptr;
      }
    } else if (loamfast->_code == 1) {
      lfLSGManager* lobbies = lfLSGManager::getInstance();
      if (lobbies && lobbies->isUserConnectedToAllLsgs(loamfast->_userId)) startRead(loamfast->_userId);
    }
  } else if (event->_type == LF_EVENT_GENERIC && static_cast<lfNetworkEventGeneric*>(event)->_code == 2) {
    if (const auto* config = static_cast<const lfTitleConfig*>(event->_data)) {
      // The key is 16 bits wide, so a larger id is cut: 70000 becomes 4464.
      _keyNumber = uint16_t(config->_loamfastId);
    }
  }
}

void lfRewards::startRead(uint64_t userId) {
  if (playerIndexOf(userId) != 0) return;
  lfNetworkLSGConnection* connection = primaryConnectionOf(userId);
  if (!connection) return;
  auto* entry = nhNew<nhKeyValuePair>();
  auto* task = nhNew<lfNetworkTaskReadKeyArchive>();
  if (!entry || !task) {
    nhDelete(entry);
    if (task) nhReference<lfNetworkTask> released(task);
    return;
  }
  entry->key = _keyNumber;
  task->_entityId = userId;
  task->_pairs = entry;
  task->_count = 1;
  task->_completionCallback = &onRead;
  // Set before the task is queued, so that the callback finds a match however soon it runs.
  _currentTask = task;
  connection->addTask(task);
}

// The entry is freed on every path, including a stale task or a destroyed module, because the
// task's callback is where its ownership ends. A failed read goes straight to finish: the log-on
// completes without a write or a reward.
void lfRewards::onRead(lfNetworkTask* task) {
  auto* read = static_cast<lfNetworkTaskKeyArchive*>(task);
  lfRewards* self = gRewards;
  const uint64_t userId = read->_entityId;
  if (self && playerIndexOf(userId) == 0 && self->_currentTask == read) {
    if (read->getCompletedSuccessfully()) {
      self->_valueRead = uint64_t(read->_pairs->value);
      self->startWrite(userId);
    } else {
      self->finish(userId);
    }
  }
  nhDelete(read->_pairs);
  read->_pairs = nullptr;
}

// The allocations are chained so that a missing connection, entry or task all end in the one
// failure branch. That branch still calls finish, so the log-on is not held up by a write that
// cannot be made.
void lfRewards::startWrite(uint64_t userId) {
  lfNetworkLSGConnection* connection = primaryConnectionOf(userId);
  auto* entry = connection ? nhNew<nhKeyValuePair>() : nullptr;
  auto* task = entry ? nhNew<lfNetworkTaskWriteKeyArchive>() : nullptr;
  if (!task) {
    nhDelete(entry);
    finish(userId);
    return;
  }
  entry->writeOperation = 1;
  entry->key = _keyNumber;
  // Written whatever was read. A flag of 0 leads to a reward and a stored 1; the next log-on reads
  // 1, writes 1 again and grants nothing.
  entry->value = 1;
  task->_entityId = userId;
  task->_pairs = entry;
  task->_count = 1;
  task->_completionCallback = &onWritten;
  _currentTask = task;
  connection->addTask(task);
}

void lfRewards::onWritten(lfNetworkTask* task) {
  auto* write = static_cast<lfNetworkTaskKeyArchive*>(task);
  lfRewards* self = gRewards;
  const uint64_t userId = write->_entityId;
  if (self && playerIndexOf(userId) == 0 && self->_currentTask == write) {
    lfNetworkServicePlayerMonitor* monitor = getPlayerMonitorService();
    // The reward waits for the write to succeed: granting it after a failed write would leave the
    // flag at 0 and grant it again at the next log-on.
    if (write->getCompletedSuccessfully() && monitor && monitor->isSignedIn(0, true) && self->_valueRead == 0) {
      self->grantReward();
    }
    self->finish(userId);
  }
  nhDelete(write->_pairs);
  write->_pairs = nullptr;
}

void lfRewards::grantReward() {
  if (lfServiceWebsiteInteraction* web = getWebsiteInteractionService()) {
    web->writeFirstLogOnReward(_rewardText);
  }
  postLoamfastEvent(24, this, 0);
  lfNetworkServicePlayerMonitor* monitor = getPlayerMonitorService();
  const lfYrTokenCredentials* credentials = monitor ? monitor->getTokenCredentials(0) : nullptr;
  if (!credentials) return;
  // The second pair points into the credentials' own buffer, so the array is good for these two
  // calls and must not be kept.
  const char* const pairs[2][2] = {{"Loamfast.RegisteredLogin", "1"},
                                   {"Loamfast.RegisteredLoginPath", credentials->_loginPath.getBuffer()}};
  gAnalytics->setUserInformation(pairs, 2);
  gAnalytics->logEvent("Loamfast.RegisteredLogin", pairs, 2, 0);
}

void lfRewards::finish(uint64_t userId) {
  if (playerIndexOf(userId) != 0) return;
  _currentTask = nullptr;
  lfLSGManager* lobbies = lfLSGManager::getInstance();
  // The lobbies are asked again because a connection may have dropped while the tasks ran; in that
  // case neither the event nor the status change follows.
  if (!lobbies || !lobbies->isUserConnectedToAllLsgs(userId)) return;
  postLoamfastEvent(2, this, userId);
  if (lfNetworkServicePlayerMonitor* monitor = getPlayerMonitorService()) {
    monitor->setStatus(0, monitor->isAnonymous(0) ? LF_LOGGED_IN_ANONYMOUSLY_ONLINE : LF_LOGGED_IN_REGISTERED_ONLINE);
  }
}

}  // namespace loamfast
