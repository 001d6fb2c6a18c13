#pragma once

#include <cstdint>

// The client that finds this host's NAT type against STUN servers. Only its
// shut-down is used: the network object that would start it never runs.
class nhNATTypeDiscoveryClient {
 public:
  // "Cannot quit uninitialized class." and false when not initialised.
  bool quit();
  bool isInitialized() const { return _initialized; }

 private:
  uint32_t _state = 0;
  bool _initialized = false;
};
