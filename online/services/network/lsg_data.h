#pragma once

#include <cstdint>

#include "online/sdk/nhContainers/nh_string.h"
#include "online/sdk/nhCore/nh_ref_counted.h"

namespace loamfast {

// The description of one lobby the players connect to: its title id, the
// message sizes of its connection, one port for both hosts and the hosts
// by environment (0 development, 1 certification, 2 live).
class lfNetworkLSGData : public nhRefCounted {
 public:
  void setLobbyHost(const char* host, uint32_t environment) {
    if (environment <= 2) _lobbyHost[environment] = host ? host : "";
  }
  void setAuthHost(const char* host, uint32_t environment) {
    if (environment <= 2) _authHost[environment] = host ? host : "";
  }
  // Null above 2; certification without hosts of its own uses development's.
  const char* getLobbyHost(uint32_t environment) const { return pick(_lobbyHost, environment); }
  const char* getAuthHost(uint32_t environment) const { return pick(_authHost, environment); }

  uint32_t _titleId = 0;
  uint32_t _maxSendMessageSize = 65536;
  uint32_t _maxReceiveMessageSize = 65536;
  uint32_t _port = 0;
  nhString _lobbyHost[3];
  nhString _authHost[3];

 private:
  static const char* pick(const nhString* hosts, uint32_t environment) {
    if (environment > 2) return nullptr;
    if (environment == 1 && hosts[1].getLength() == 0) return hosts[0];
    return hosts[environment];
  }
};

}  // namespace loamfast
