#pragma once

#include <cstdint>

#include "online/sdk/nhContainers/nh_string.h"
#include "online/sdk/nhCore/nh_ref_counted.h"
#include "online/sdk/nhLobby/nh_auth_service.h"
#include "online/sdk/nhLobbyCommon/nh_auth_info.h"
#include "online/sdk/nhNet/nh_get_host_by_name.h"
#include "online/sdk/nhSocket/nh_addr.h"
#include "online/services/network/credentials.h"
#include "online/services/tasks/network_task_manager.h"

namespace loamfast {

class lfNetworkLSGConnection;
class lfNetworkLSGData;

// Results passed between the steps of a lobby login.
class lfNetworkTaskDataUrl : public nhRefCounted {
 public:
  uint8_t _flag = 0;
  nhString _hostName;
};

class lfNetworkTaskDataInAddr : public nhRefCounted {
 public:
  bool _resolved = false;
  nhInAddr _address;
};

class lfNetworkTaskDataAuthInfo : public nhRefCounted {
 public:
  bool _valid = false;
  nhAuthInfo _authInfo;
};

// Looks a host name up on the SDK's lookup thread. A lookup still running
// when its task goes is parked and destroyed by a later update of the
// network context once its thread has ended.
class lfNetworkTaskResolveDNS : public lfNetworkTask {
 public:
  explicit lfNetworkTaskResolveDNS(lfNetworkTaskDataUrl* url);
  ~lfNetworkTaskResolveDNS() override;
  int32_t start() override;
  int32_t update() override;
  bool getCompletedSuccessfully() const override;

  float _lookupTimeout = 10.0f;
  nhGetHostByName* _lookup = nullptr;
  nhReference<lfNetworkTaskDataUrl> _url;
  nhReference<lfNetworkTaskDataInAddr> _address;

  // Destroys the parked lookups whose thread has ended.
  static void collectParkedLookups();
  // Frees the list (the context's shut-down); still running lookups are
  // kept out of it and waited for.
  static void freeParkedLookups();
  static uint32_t getParkedCount();
};

// Authenticates with the lobby's authentication server.
class lfNetworkTaskLSGAuthenticate : public lfNetworkTask {
 public:
  lfNetworkTaskLSGAuthenticate();
  ~lfNetworkTaskLSGAuthenticate() override;
  int32_t start() override;
  int32_t update() override;
  void finish() override;
  bool getCompletedSuccessfully() const override;

  uint32_t _titleId = 0;
  uint16_t _port = 0;
  nhReference<lfNetworkTaskDataInAddr> _authAddress;
  nhReference<lfNetworkTaskDataAuthInfo> _authInfo;
  nhAuthService* _service = nullptr;
  nhAuthTicket _ticket;
};

class lfNetworkTaskLSGAuthenticateYrMobile : public lfNetworkTaskLSGAuthenticate {
 public:
  lfNetworkTaskLSGAuthenticateYrMobile(const char* ticket, const char* clientKey);
  ~lfNetworkTaskLSGAuthenticateYrMobile() override;
  int32_t start() override;

  nhString _ticketText;
  char* _clientKey = nullptr;  // heap copy
};

class lfNetworkTaskLSGConnect : public lfNetworkTask {
 public:
  lfNetworkTaskLSGConnect() { _label = "LSGConnect"; }
  int32_t start() override;
  int32_t update() override;
  virtual bool canConnect() const;

  nhReference<lfNetworkTaskDataInAddr> _lobbyAddress;
  nhReference<lfNetworkTaskDataAuthInfo> _authInfo;
  lfNetworkLSGConnection* _connection = nullptr;
  uint16_t _port = 0;
};

// Resolves the two hosts, authenticates and connects, posting progress and
// failures through the connection.
class lfNetworkTaskLsgAccountLoginSequence : public lfNetworkTaskSequence {
 public:
  lfNetworkTaskLsgAccountLoginSequence(lfNetworkUserCredentials* credentials, bool accountStep);
  ~lfNetworkTaskLsgAccountLoginSequence() override;
  int32_t start() override;

  int32_t _accountStepFlag = 0;
  nhReference<lfNetworkUserCredentials> _credentials;
  uint32_t _titleId = 0;
  uint32_t _port = 0;
  nhReference<lfNetworkTaskDataInAddr> _authAddress;
  nhReference<lfNetworkTaskDataInAddr> _lobbyAddress;
  lfNetworkLSGData* _lobbyData = nullptr;
  lfNetworkLSGConnection* _connection = nullptr;
  bool _accountStep = false;

 private:
  static void onAuthLookup(lfNetworkTask* task);
  static void onLobbyLookup(lfNetworkTask* task);
  static void onAccountStep(lfNetworkTask* task);
  static void onAuthenticated(lfNetworkTask* task);
  static void onConnected(lfNetworkTask* task);
  void stop();
};

}  // namespace loamfast
