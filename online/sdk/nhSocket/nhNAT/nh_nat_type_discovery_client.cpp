#include "online/sdk/nhSocket/nhNAT/nh_nat_type_discovery_client.h"

#include "online/sdk/nhPlatformLog/nh_log.h"

bool nhNATTypeDiscoveryClient::quit() {
  if (!_initialized) {
    NH_LOG_WARNING("nhSocket/nat", "Cannot quit uninitialized class.");
    return false;
  }
  NH_LOG_INFO("nhSocket/nat", "NAT discovery client quit");
  _state = 0;
  _initialized = false;
  return true;
}
