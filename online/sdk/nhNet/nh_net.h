#pragma once

#include <cstdint>

#include "online/sdk/nhContainers/nh_array.h"
#include "online/sdk/nhNet/nh_get_host_by_name.h"
#include "online/sdk/nhSocket/nh_addr.h"
#include "online/sdk/nhSocket/nhNAT/nh_nat_type_discovery_client.h"

// Start parameters of the network object.
struct nhNetStartParams {
  static constexpr uint32_t kStunServerCount = 4;
  uint16_t port = 3074;
  float hostLookupTimeout = 10.0f;
  // Placeholders: nothing in this system starts the network object, so no
  // STUN server is ever asked.
  const char* stunServers[kStunServerCount] = {"stun1.nat-discovery.invalid", "stun2.nat-discovery.invalid",
                                               "stun3.nat-discovery.invalid", "stun4.nat-discovery.invalid"};
};

// The SDK's network object (a singleton). The online services layer asks its
// status (2 while the network layer runs) and destroys it; nothing starts it,
// so its status stays 0.
class nhNetImpl {
 public:
  static constexpr uint32_t kStatusRunning = 2;

  nhNetImpl();
  virtual ~nhNetImpl();
  nhNetImpl(const nhNetImpl&) = delete;
  nhNetImpl& operator=(const nhNetImpl&) = delete;

  uint32_t getStatus() const { return _status; }
  const nhNetStartParams& getStartParams() const { return _startParams; }

 private:
  nhNetStartParams _startParams;
  nhGetHostByName* _hostLookup;
  nhNATTypeDiscoveryClient* _natClient;
  nhArray<nhAddr>* _localAddresses;
  uint32_t _status = 0;
};
