#pragma once

#include "online/services/network/network_service.h"

namespace loamfast {

// Kind 3: the lobby service, depending on the player monitor.
//
// First form: declared with its dependencies and the base behaviour; the
// lobby connections complete it (a connection per player and lobby, their
// retries and tasks).
class lfNetworkServiceLSG : public lfNetworkService {
 public:
  lfNetworkServiceLSG() : lfNetworkService(LF_SERVICE_LSG) { _dependencies.pushBack(LF_SERVICE_PLAYER_MONITOR); }
};

}  // namespace loamfast
