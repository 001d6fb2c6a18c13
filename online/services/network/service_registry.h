#pragma once

#include <cstdint>

#include "online/sdk/nhContainers/nh_array.h"
#include "online/sdk/nhCore/nh_ref_counted.h"
#include "online/services/network/lsg_data.h"
#include "online/services/network/network_service.h"

namespace loamfast {

// The lobby settings: the lobbies every player connects to and the
// connection retry parameters.
struct lfLSGSettings {
  nhArray<nhReference<lfNetworkLSGData>> lobbies;
  float retryDelay = 2.0f;   // seconds before the first reconnect; doubles after each
  uint32_t maxRetries = 5;
  float pumpInterval = 0.0f;  // seconds between two pumps of a connected lobby
  int32_t reserved = 0;
};

// The network services, one per kind, in dependency order: a service's
// dependencies are created and registered before it. Started in list order,
// updated in list order, stopped in reverse. Main thread only.
class lfNetworkServiceRegistry {
 public:
  lfNetworkServiceRegistry() = default;
  lfNetworkServiceRegistry(const lfNetworkServiceRegistry&) = delete;
  lfNetworkServiceRegistry& operator=(const lfNetworkServiceRegistry&) = delete;

  lfNetworkService* getService(int32_t kind) const;
  // Creates the service and registers it after its dependencies; false when
  // the factory makes nothing or the kind is registered already.
  bool addService(int32_t kind);
  static lfNetworkService* createService(int32_t kind);

  void startServices(const lfLSGSettings& settings);
  void stopServices();
  void updateServices();

  uint32_t getServiceCount() const { return _services.getCount(); }
  lfNetworkService* getServiceAt(uint32_t index) const { return _services[index].get(); }
  const lfLSGSettings& getLSGSettings() const { return _settings; }
  lfLSGSettings& getLSGSettings() { return _settings; }
  uint32_t getEnvironment() const { return _environment; }
  void setEnvironment(uint32_t environment) { _environment = environment; }
  bool isStarted() const { return _started; }

 private:
  bool registerService(lfNetworkService* service);

  nhArray<nhReference<lfNetworkService>> _services;
  lfLSGSettings _settings;
  uint32_t _environment = 3;  // 0 development, 1 certification, 2 live; 3 before the context
  bool _started = false;
};

}  // namespace loamfast
