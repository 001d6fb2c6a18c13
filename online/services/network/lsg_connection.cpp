/*
 * Keeps a player's lobby connections alive and reports what happens on them as network events.
 * Each connection is a small state machine: startConnecting queues a login sequence, its
 * completion callback moves the state to connected or to waiting for a retry, and update pumps the
 * lobby service, notices drops and starts the retries. Nothing advances unless update is called
 * regularly. The player's list owns the connections and hands credentials, user index and account
 * flag to them. Connections also listen on the context's dispatcher, where they react to the
 * account-step error and to a disconnect notification.
 */
#include "online/services/network/lsg_connection.h"

#include "online/sdk/nhUtilities/nh_platform_timing.h"
#include "online/services/network/login_sequence.h"
#include "online/services/network/network_context.h"
#include "online/services/network/network_error.h"
#include "online/services/network/player_monitor.h"
#include "online/services/tasks/lobby_tasks.h"

namespace loamfast {

uint64_t nowMicroseconds() { return nhPlatformTiming::getHiResTimeStamp(); }

float secondsBetween(uint64_t start, uint64_t end) { return nhPlatformTiming::getElapsedTime(start, end); }

// ---- Event handler ----------------------------------------------------------------

namespace {

// A template, so that each event type with these three fields can be filled without a common base.
// The title id is 0 when the connection has no lobby.
template <class Event>
void fillLobbyEvent(Event* event, lfNetworkLSGConnection* connection) {
  event->_userId = connection->_userId;
  event->_userName = connection->getCredentialName();
  event->_titleId = connection->_lobby ? connection->_lobby->_titleId : 0;
}

// The event type must offer _firstId, _text, setData and _secondId. If the event cannot be
// allocated, the message is dropped.
template <class Event>
void postForUser(lfNetworkLSGConnection* connection, uint64_t first, const char* text, const void* data,
                 uint32_t length, uint64_t second) {
  Event* event = nhNew<Event>();
  if (!event) return;
  fillLobbyEvent(event, connection);
  event->_firstId = first;
  event->_text = text ? text : "";
  event->setData(data, length);
  event->_secondId = second;
  postNetworkEvent(event, connection);
}

}  // namespace

void lfNetworkLSGEventHandler::onRichPresenceUpdate(uint64_t first, const char* text, const void* data,
                                                    uint32_t length, uint64_t second) {
  postForUser<lfNetworkEventRichPresenceUpdate>(_connection, first, text, data, length, second);
}

void lfNetworkLSGEventHandler::onInstantMessage(uint64_t first, const char* text, const void* data, uint32_t length,
                                                uint64_t second) {
  postForUser<lfNetworkEventInstantMessage>(_connection, first, text, data, length, second);
}

void lfNetworkLSGEventHandler::onUserDataNotification(uint64_t second, uint64_t first, const char* text, uint32_t,
                                                      const void* data, uint32_t length) {
  // The notification's first value is the event's second id.
  postForUser<lfNetworkEventChatChannelMessage>(_connection, first, text, data, length, second);
}

// Two codes have an effect beyond the event itself: 5 makes handleEvent disconnect the user's
// connections, and 4 reaches the application through lfEventProxy as kind 8.
void lfNetworkLSGEventHandler::postNotification(int32_t code) {
  auto* event = nhNew<lfNetworkEventLSGGeneric>();
  if (!event) return;
  fillLobbyEvent(event, _connection);
  event->_code = code;
  postNetworkEvent(event, _connection);
}

// ---- Connection -------------------------------------------------------------------

lfNetworkLSGConnection::lfNetworkLSGConnection(lfNetworkLSGData* lobby) : _lobby(lobby) {
  _lobbyService.setEventHandler(&_eventHandler);
  if (lfNetworkContext* context = lfNetworkContext::get()) context->getDispatcher().addHandler(this);
}

lfNetworkLSGConnection::~lfNetworkLSGConnection() {
  // Undoes both registrations of the constructor first, so neither the dispatcher nor the lobby
  // service calls into a connection that is being taken apart.
  if (lfNetworkContext* context = lfNetworkContext::get()) context->getDispatcher().removeHandler(this);
  _lobbyService.setEventHandler(nullptr);
  // The tasks go before the lobby service they use; their callbacks see a
  // connection that is going and do nothing.
  _destroying = true;
  _taskManager.cancelAllTasks();
  // Cancelled tasks still need updates to finish. The limit of 64 keeps a stuck task from blocking
  // the destructor.
  for (int i = 0; i < 64 && _taskManager.update(); ++i) {
  }
}

void lfNetworkLSGConnection::applySettings(const lfLSGSettings& settings, int32_t userIndex) {
  // Kept apart from _retryDelay, which doubles with each retry and is set back to this value
  // later.
  _settingsRetryDelay = settings.retryDelay;
  _retryDelay = settings.retryDelay;
  _maxRetries = settings.maxRetries;
  _pumpInterval = settings.pumpInterval;
  _userIndex = userIndex;
}

void lfNetworkLSGConnection::addTask(lfNetworkTask* task) {
  if (!task) return;
  // Lobby tasks must know their connection before they are queued; other tasks are queued as they
  // are.
  if (auto* lobbyTask = dynamic_cast<lfNetworkTaskNetherhall*>(task)) lobbyTask->setLsgConnection(this);
  _taskManager.addTask(task);
}

int32_t lfNetworkLSGConnection::startConnecting(lfNetworkUserCredentials* credentials, int32_t accountStepFlag) {
  // The id stays 0 until onAuthenticated stores the one from the ticket.
  _userId = 0;
  _credentials = credentials;
  if (_credentials) _credentials->print("LSG Start Connecting");
  _accountStepFlag = accountStepFlag;
  _retryDelay = _settingsRetryDelay;
  _retryCount = 0;
  _retryTimerStart = 0;
  runLoginSequence(false);
  // Differs from the connected status 2, so the first pump after the login sees a change and posts
  // status 7.
  _lastLobbyStatus = 1;
  return 1;
}

void lfNetworkLSGConnection::setLoggingIn() {
  // Only the player at index 0 is shown in the player monitor; other indices, including the -1 set
  // by disconnectUser, change nothing there.
  if (_userIndex != 0) return;
  if (lfNetworkServicePlayerMonitor* monitor = getPlayerMonitorService()) {
    monitor->setStatus(0, monitor->isAnonymous(0) ? LF_LOGGING_IN_ANONYMOUSLY : LF_LOGGING_IN_REGISTERED);
  }
}

void lfNetworkLSGConnection::setOffline() {
  if (_userIndex != 0) return;
  if (lfNetworkServicePlayerMonitor* monitor = getPlayerMonitorService()) {
    monitor->setStatus(0, monitor->isAnonymous(0) ? LF_LOGGED_IN_ANONYMOUSLY_OFFLINE : LF_LOGGED_IN_REGISTERED_OFFLINE);
  }
}

void lfNetworkLSGConnection::runLoginSequence(bool accountStep) {
  auto* sequence = nhNew<lfNetworkTaskLsgAccountLoginSequence>(_credentials.get(), accountStep);
  if (sequence) {
    sequence->_titleId = _lobby ? _lobby->_titleId : 0;
    sequence->_port = _lobby ? _lobby->_port : 0;
    sequence->_lobbyData = _lobby;
    // A plain pointer without a reference. It holds because the destructor cancels and runs the
    // tasks before the connection goes.
    sequence->_connection = this;
    // Only a flag of exactly 1 lets the sequence answer code 704 with the account step.
    sequence->_accountStepFlag = _accountStepFlag == 1 ? 1 : 0;
    sequence->_completionCallback = &onLoginSequenceDone;
    sequence->_callbackUserData = this;
    _taskManager.addTask(sequence);
  }
  setLoggingIn();
  _state = CONNECTING;
}

void lfNetworkLSGConnection::onLoginSequenceDone(lfNetworkTask* task) {
  auto* self = static_cast<lfNetworkLSGConnection*>(task->_callbackUserData);
  if (self->_destroying) return;
  // The lobby service's own status decides, not the result of the task.
  if (self->_lobbyService.getStatus() == 2) {
    self->_state = CONNECTED;
    return;
  }
  if (task->_errorCode == 0) {
    self->postError(LF_ERROR_CONNECT, 7);
    return;
  }
  if (self->_userIndex == 0) {
    self->_retryTimerStart = nowMicroseconds();
    // Makes status 2 count as a change after a successful retry, so that it is posted.
    self->_lastLobbyStatus = 4;
    self->setLoggingIn();
    self->_state = WAITING_TO_RETRY;
  }
}

void lfNetworkLSGConnection::update() {
  // Runs in every state, so tasks cancelled by disconnect can still finish while the connection is
  // idle.
  _taskManager.update();
  const uint64_t now = nowMicroseconds();
  if (_state == CONNECTED) {
    if (secondsBetween(_lastPumpTime, now) > _pumpInterval) {
      _lastPumpTime = now;
      _lobbyService.pump();
      const int32_t status = int32_t(_lobbyService.getStatus());
      // Only a change is acted on, so a drop or a connect is reported once and not at every pump.
      if (status != _lastLobbyStatus) {
        if (status == 0 || status == 3 || status == 4) {
          lfNetworkServicePlayerMonitor* monitor = getPlayerMonitorService();
          // Error 110 or stale credentials end the connection without a retry; other drops go on
          // to the retry wait.
          if (_lobbyService.getLSGError() == 110 || (monitor && monitor->areLsgCredentialsStale())) {
            disconnect();
            postError(LF_ERROR_LOBBY_DROPPED, 7);
          } else {
            postStatus(1);
            _retryTimerStart = now;
            setLoggingIn();
            _state = WAITING_TO_RETRY;
          }
        } else if (status == 2) {
          postStatus(7);
          // A successful connect restores the full number of retries and the first delay for the
          // next drop.
          _retryDelay = _settingsRetryDelay;
          _retryCount = 0;
          _retryTimerStart = 0;
        }
        _lastLobbyStatus = status;
      }
    }
  } else if (_state == WAITING_TO_RETRY) {
    // With a delay of 2 and 3 retries, the waits are longer than 2, 4 and 8. When the third retry
    // fails too, the count has reached 3 and the branch below gives up.
    if (_retryCount < _maxRetries) {
      if (secondsBetween(_retryTimerStart, now) > _retryDelay) {
        _retryDelay *= 2.0f;
        ++_retryCount;
        // Must come before runLoginSequence, or the new sequence would be cancelled along with the
        // old tasks.
        _taskManager.cancelAllTasks();
        runLoginSequence(false);
      }
    } else {
      auto* event = nhNew<lfNetworkEventGeneric>();
      if (event) {
        event->_code = 5;
        postNetworkEvent(event, this);
      }
      setOffline();
      _lastLobbyStatus = 4;
      _state = IDLE;
    }
  }
}

void lfNetworkLSGConnection::disconnect() {
  setOffline();
  _lastLobbyStatus = 4;
  // Idle stops update from pumping the lobby or starting a retry.
  _state = IDLE;
  _taskManager.cancelAllTasks();
  _lobbyService.disconnect();
}

void lfNetworkLSGConnection::handleEvent(lfNetworkEvent* event) {
  if (!event) return;
  if (event->_type == LF_EVENT_ERROR) {
    lfNetworkError* error = static_cast<lfNetworkEventError*>(event)->_error;
    if (!error || error->_kind != lfNetworkError::kPlayerSpecific || error->_code != LF_ERROR_ACCOUNT_STEP) return;
    auto* lobbyError = dynamic_cast<lfNetherhallLSGNetworkError*>(error);
    // Each connection hears the errors of all others through the dispatcher, so title and user id
    // must both match before the login runs again with the account step.
    if (lobbyError && _lobby && lobbyError->_titleId == _lobby->_titleId && lobbyError->_userId == _userId) {
      runLoginSequence(true);
    }
  } else if (event->_type == LF_EVENT_LSG_GENERIC) {
    auto* notification = static_cast<lfNetworkEventLSGGeneric*>(event);
    // Only the user id is compared, so the notification ends each of this user's connections,
    // whatever its title.
    if (notification->_code == 5 && notification->_userId == _userId) disconnect();
  }
}

void lfNetworkLSGConnection::postStatus(int32_t status) {
  auto* event = nhNew<lfNetworkEventLSGStatusUpdate>();
  if (!event) return;
  fillLobbyEvent(event, this);
  event->_status = status;
  postNetworkEvent(event, this);
}

// The step uses the same numbers as postStatus: 2 and 3 for the look-ups, 6 for authentication, 7
// for the connection. The account step has 5, which is posted only as an error.
void lfNetworkLSGConnection::postError(int32_t code, int32_t step) {
  auto* error = nhNew<lfNetherhallLSGNetworkError>(code, _lobby ? _lobby->_titleId : 0, step);
  if (!error) return;
  // handleEvent compares this id with the connection's own to find out whom an account-step error
  // belongs to.
  error->_userId = _userId;
  error->_userName = getCredentialName();
  postNetworkError(error);
}

// ---- One player's connections ----------------------------------------------------------

lfNetworkLSGConnection* lfNetworkPlayerLSGConnections::makeConnection(lfNetworkLSGData* lobby) {
  lfNetworkContext* context = lfNetworkContext::get();
  auto* connection = nhNew<lfNetworkLSGConnection>(lobby);
  if (!connection) return nullptr;
  if (context) connection->applySettings(context->getRegistry().getLSGSettings(), _userIndex);
  // The list's reference keeps the connection alive; the pointer returned below is only borrowed.
  _connections.pushBack(nhReference<lfNetworkLSGConnection>(connection));
  return connection;
}

// Makes one connection for each registered lobby but starts none; connectAll does that.
void lfNetworkPlayerLSGConnections::createConnections() {
  lfNetworkContext* context = lfNetworkContext::get();
  if (!context) return;
  const auto& lobbies = context->getRegistry().getLSGSettings().lobbies;
  for (uint32_t i = 0; i < lobbies.getCount(); ++i) makeConnection(lobbies[i].get());
}

void lfNetworkPlayerLSGConnections::addLobby(lfNetworkLSGData* lobby) {
  if (!lobby) return;
  for (uint32_t i = 0; i < _connections.getCount(); ++i) {
    lfNetworkLSGConnection* c = _connections[i].get();
    // An entry is null while the list is being cleared (a going
    // connection's last task callbacks may look the others up).
    if (c && c->_lobby && c->_lobby->_titleId == lobby->_titleId && c->isLobbyConnected()) return;
  }
  lfNetworkServicePlayerMonitor* monitor = getPlayerMonitorService();
  if (!monitor) return;
  lfNetworkLSGConnection* connection = makeConnection(lobby);
  if (!connection || !_credentials) return;
  lfNetworkUserCredentials* held = monitor->getLsgCredentials(0);
  // Starts at once only if player 0 is signed in under the same credential name as this player.
  // Otherwise the connection waits in the list for connectAll.
  if (monitor->isSignedIn(0, false) && held && held->_name == _credentials->_name) {
    connection->startConnecting(_credentials.get(), _accountStepFlag);
  }
}

// Matches by pointer, not by title id. The connection is only disconnected and stays in the list,
// so connectAll would start it again.
void lfNetworkPlayerLSGConnections::removeLobby(lfNetworkLSGData* lobby) {
  if (!lobby || !getPlayerMonitorService()) return;
  for (uint32_t i = 0; i < _connections.getCount(); ++i) {
    lfNetworkLSGConnection* c = _connections[i].get();
    if (c && c->_lobby == lobby && c->_state != lfNetworkLSGConnection::IDLE) c->disconnect();
  }
}

void lfNetworkPlayerLSGConnections::connectUser(int32_t index, uint64_t userId, lfNetworkUserCredentials* credentials,
                                                int32_t flag) {
  // Index and credentials must be set before connectAll, since starting a connection reads the
  // index to decide whether to update the player monitor.
  setUserIndex(index);
  _userId = userId;
  _credentials = credentials;
  _accountStepFlag = flag;
  connectAll();
}

void lfNetworkPlayerLSGConnections::disconnectUser() {
  // Must run while the index is still set: with -1, setOffline would return early and the monitor
  // would not show player 0 as offline.
  disconnectAll();
  _userId = 0;
  _credentials = nullptr;
  _accountStepFlag = 0;
  setUserIndex(-1);
}

void lfNetworkPlayerLSGConnections::connectAll() {
  for (uint32_t i = 0; i < _connections.getCount(); ++i) {
    if (_connections[i]) _connections[i]->startConnecting(_credentials.get(), _accountStepFlag);
  }
}

void lfNetworkPlayerLSGConnections::disconnectAll() {
  for (uint32_t i = 0; i < _connections.getCount(); ++i) {
    if (_connections[i]) _connections[i]->disconnect();
  }
}

void lfNetworkPlayerLSGConnections::updateAll() {
  for (uint32_t i = 0; i < _connections.getCount(); ++i) {
    if (_connections[i]) _connections[i]->update();
  }
}

void lfNetworkPlayerLSGConnections::setUserIndex(int32_t index) {
  // Stored here as well as in the connections, because makeConnection passes it to those added
  // later.
  _userIndex = index;
  for (uint32_t i = 0; i < _connections.getCount(); ++i) {
    if (_connections[i]) _connections[i]->_userIndex = index;
  }
}

// Returns the first match in list order, or null. With connectedOnly set, a match that is not
// connected is passed over and the search goes on.
lfNetworkLSGConnection* lfNetworkPlayerLSGConnections::findConnection(uint32_t titleId, bool connectedOnly) const {
  for (uint32_t i = 0; i < _connections.getCount(); ++i) {
    lfNetworkLSGConnection* c = _connections[i].get();
    // An entry is null while the list is being cleared (a going
    // connection's last task callbacks may look the others up).
    if (c && c->_lobby && c->_lobby->_titleId == titleId && (!connectedOnly || c->isLobbyConnected())) return c;
  }
  return nullptr;
}

void lfNetworkPlayerLSGConnections::destroyConnections() {
  // Disconnects all of them while the list is still complete; clearing it then releases the list's
  // references.
  disconnectAll();
  _connections.clear();
}

}  // namespace loamfast
