#pragma once

#include <cstdint>

#include "online/sdk/nhContainers/nh_array.h"
#include "online/sdk/nhLobby/nh_lobby_event_handler.h"
#include "online/sdk/nhLobby/nh_lobby_service.h"
#include "online/services/network/credentials.h"
#include "online/services/network/lsg_data.h"
#include "online/services/network/network_event.h"
#include "online/services/tasks/network_task_manager.h"

namespace loamfast {

class lfNetworkLSGConnection;
class lfNetworkTask;
struct lfLSGSettings;

// Turns the lobby's notifications into network events of the connection.
class lfNetworkLSGEventHandler : public nhLobbyEventHandler {
 public:
  explicit lfNetworkLSGEventHandler(lfNetworkLSGConnection* connection) : _connection(connection) {}
  void onRichPresenceUpdate(uint64_t first, const char* text, const void* data, uint32_t length,
                            uint64_t second) override;
  void onInstantMessage(uint64_t first, const char* text, const void* data, uint32_t length, uint64_t second) override;
  // The chat channel message: its two ids arrive the other way round.
  void onUserDataNotification(uint64_t second, uint64_t first, const char* text, uint32_t value, const void* data,
                              uint32_t length) override;
  void onNotificationType2() override { postNotification(1); }
  void onNotificationType3() override { postNotification(2); }
  void onNotificationType1() override { postNotification(3); }
  void onNotificationType18() override { postNotification(4); }
  void onNotificationType29(uint64_t) override { postNotification(5); }

 private:
  void postNotification(int32_t code);
  lfNetworkLSGConnection* _connection;
};

// One player's connection to one lobby: connects through the login
// sequence, retries with doubling waits when the lobby is lost, and runs
// the lobby's tasks. Main thread only.
class lfNetworkLSGConnection : public lfNetworkEventHandler {
 public:
  enum State : int32_t { IDLE = 0, CONNECTING = 1, WAITING_TO_RETRY = 2, CONNECTED = 3 };
  static constexpr uint64_t kStaleCredentialsMicroseconds = 3600ull * 1000000ull;

  explicit lfNetworkLSGConnection(lfNetworkLSGData* lobby);
  ~lfNetworkLSGConnection() override;

  void applySettings(const lfLSGSettings& settings, int32_t userIndex);
  void addTask(lfNetworkTask* task);
  int32_t startConnecting(lfNetworkUserCredentials* credentials, int32_t accountStepFlag);
  void runLoginSequence(bool accountStep);
  void update();
  void disconnect();
  void handleEvent(lfNetworkEvent* event) override;
  void postStatus(int32_t status);
  void postError(int32_t code, int32_t step);

  nhLobbyService& getLobbyService() { return _lobbyService; }
  lfNetworkLSGEventHandler& getEventHandler() { return _eventHandler; }
  lfNetworkTaskManager& getTaskManager() { return _taskManager; }
  bool isLobbyConnected() const { return _lobbyService.getStatus() == 2; }
  const char* getCredentialName() const { return _credentials ? _credentials->_name.getBuffer() : ""; }

  lfNetworkLSGData* _lobby;
  nhReference<lfNetworkUserCredentials> _credentials;
  uint64_t _userId = 0;
  int32_t _userIndex = -1;
  int32_t _state = IDLE;
  float _retryDelay = 1.0f;
  uint32_t _retryCount = 0;
  uint32_t _maxRetries = 0;
  uint64_t _retryTimerStart = 0;  // SDK clock microseconds; 0: long ago
  float _pumpInterval = 0.0f;
  uint64_t _lastPumpTime = 0;
  int32_t _lastLobbyStatus = 0;
  int32_t _accountStepFlag = 0;
  float _settingsRetryDelay = 2.0f;
  bool _destroying = false;  // the tasks' callbacks no longer act

 private:
  static void onLoginSequenceDone(lfNetworkTask* task);
  void setLoggingIn();
  void setOffline();

  nhLobbyService _lobbyService;
  lfNetworkTaskManager _taskManager;
  lfNetworkLSGEventHandler _eventHandler{this};
};

// The connections of one player, one per lobby of the registry's list.
class lfNetworkPlayerLSGConnections : public nhRefCounted {
 public:
  void createConnections();
  void addLobby(lfNetworkLSGData* lobby);
  void removeLobby(lfNetworkLSGData* lobby);
  void connectUser(int32_t index, uint64_t userId, lfNetworkUserCredentials* credentials, int32_t flag);
  void disconnectUser();
  void connectAll();
  void disconnectAll();
  void updateAll();
  void setUserIndex(int32_t index);
  lfNetworkLSGConnection* findConnection(uint32_t titleId, bool connectedOnly) const;
  void destroyConnections();

  nhReference<lfNetworkUserCredentials> _credentials;
  uint64_t _userId = 0;
  int32_t _userIndex = -1;
  nhArray<nhReference<lfNetworkLSGConnection>> _connections;
  int32_t _accountStepFlag = 0;

 private:
  lfNetworkLSGConnection* makeConnection(lfNetworkLSGData* lobby);
};

// Seconds between two SDK clock readings in microseconds (0 when behind).
float secondsBetween(uint64_t start, uint64_t end);
uint64_t nowMicroseconds();

}  // namespace loamfast
