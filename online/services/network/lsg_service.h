#pragma once

#include <cstdint>

#include "online/sdk/nhContainers/nh_array.h"
#include "online/services/network/lsg_connection.h"
#include "online/services/network/network_service.h"

namespace loamfast {

// Kind 3: the lobby service, depending on the player monitor. It keeps
// player 0 connected to every lobby of the registry's list and connects or
// disconnects them as the player's status changes. Main thread only.
class lfNetworkServiceLSG : public lfNetworkService {
 public:
  lfNetworkServiceLSG() : lfNetworkService(LF_SERVICE_LSG) { _dependencies.pushBack(LF_SERVICE_PLAYER_MONITOR); }
  ~lfNetworkServiceLSG() override;

  void start() override;
  void update() override;
  void stop() override;
  void handleEvent(lfNetworkEvent* event) override;

  void addLsgData(lfNetworkLSGData* lobby);
  void removeLsgData(lfNetworkLSGData* lobby);
  lfNetworkLSGConnection* getUserLsgConnection(uint64_t userId, uint32_t titleId, bool connectedOnly) const;
  void setAccountStepFlag(int32_t value, int32_t index) {
    if (index == 0) _accountStepFlag = value;
  }
  void connectPlayer(int32_t index);
  void disconnectPlayer(int32_t index);
  void resetPlayer(int32_t index);
  void setPlayerCredentials(int32_t index, lfNetworkUserCredentials* credentials);

  lfNetworkPlayerLSGConnections* getPlayerConnections(int32_t index) const {
    return index == 0 && _players.getCount() ? _players[0].get() : nullptr;
  }

 private:
  bool boundToPlayer0() const;
  nhArray<nhReference<lfNetworkPlayerLSGConnections>> _players;
  int32_t _accountStepFlag = 0;
};

// The extra lobby the application may register.
class lfLSGDataRegistration {
 public:
  // The extra-lobby record of the flat interface.
  struct Record {
    uint32_t titleId;
    uint32_t port;
    char lobbyHosts[3][255];
    char authHosts[3][255];
  };
  // The built-in console lobby's hosts (a deployment setting).
  struct ConsoleHosts {
    // Texts that outlive the setting (literals or the deployment's own).
    const char* lobby[3] = {"lsg-dev.console.loamfast.invalid", "lsg-cert.console.loamfast.invalid",
                            "lsg.console.loamfast.invalid"};
    const char* auth[3] = {"auth-dev.console.loamfast.invalid", "auth-cert.console.loamfast.invalid",
                           "auth.console.loamfast.invalid"};
  };
  // The console lobby's hosts are a setting of the deployment.
  static void setConsoleHosts(const ConsoleHosts& hosts);
  static const ConsoleHosts& getConsoleHosts();
  ~lfLSGDataRegistration();
  void registerLobby(const Record* record);
  void reapply();
  void unregister();

  bool _registered = false;
  nhReference<lfNetworkLSGData> _lobby;
};

}  // namespace loamfast
