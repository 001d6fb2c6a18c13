#pragma once

#include <cstdint>

#include "online/sdk/nhContainers/nh_string.h"
#include "online/sdk/nhCore/nh_ref_counted.h"

namespace loamfast {

// The description of one lobby the players connect to.
//
// First form: the lobby's title id, port and hosts per environment are
// kept; the lobby connections read them when they are built.
class lfNetworkLSGData : public nhRefCounted {
 public:
  uint32_t _titleId = 0;
  uint32_t _port = 0;
  nhString _authHost[3];   // by environment: development, certification, live
  nhString _lobbyHost[3];
};

}  // namespace loamfast
