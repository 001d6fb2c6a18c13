#pragma once

#include <cstdint>

#include "online/sdk/nhContainers/nh_array.h"
#include "online/sdk/nhCore/nh_creator.h"
#include "online/sdk/nhCore/nh_ref_counted.h"
#include "online/services/network/network_service.h"

// The SDK's game-info and lobby headers both name a session id, so the
// matchmaking's SDK calls live in their own file (matchmaking_discovery.cpp)
// and this header only names the classes.
class nhGameInfo;
class nhLANDiscoveryServer;

namespace loamfast {

// Kind 0: announces that the platform's network layer is ready (a generic
// event, code 1, when the services start).
class lfIOSNetworkServiceInit : public lfNetworkService {
 public:
  lfIOSNetworkServiceInit() : lfNetworkService(LF_SERVICE_PLATFORM_INIT) {}

  void setStarted(bool started) override;
  void start() override;
  void stop() override;
};

// Kind 1: whether the device can reach the internet. The first known state
// is taken silently; afterwards `update` announces each change with a cable
// status event (1 reachable, 2 not), so the state is observed at most once
// per online update and a quick down-and-up between two updates goes
// unannounced.
class lfNetworkServiceLink : public lfNetworkService {
 public:
  lfNetworkServiceLink() : lfNetworkService(LF_SERVICE_LINK) { _dependencies.pushBack(LF_SERVICE_PLATFORM_INIT); }

  void setReachable(bool reachable);
  void start() override;
  void update() override;
  // Refreshes the state on platforms that poll.
  virtual void poll() = 0;

  bool isNetworkReachable() const { return _reachable; }
  bool getLastReported() const { return _lastReported; }
  bool isInitialised() const { return _initialised; }
  bool isOnCellular() const { return _onCellular; }

 protected:
  bool _reachable = false;
  bool _lastReported = false;
  bool _initialised = false;
  bool _onCellular = false;
};

// The link over the device's reachability service, asked about the zero
// address (0.0.0.0, port 0). This host has no reachability callbacks: `poll`
// reads the flags at start and at every update. Reachable means the
// reachable flag set and the connection-required flag clear; flags that
// cannot be read count as not reachable.
class lfIOSNetworkServiceLink : public lfNetworkServiceLink {
 public:
  struct ZeroAddress {
    uint8_t length = 16;
    uint8_t family = 2;  // IPv4
    uint16_t port = 0;
    uint32_t address = 0;
    uint8_t zero[8] = {};
  };

  void poll() override;
  const ZeroAddress& getZeroAddress() const { return _zeroAddress; }

 private:
  ZeroAddress _zeroAddress;
};

// What matchmaking registers with the SDK's game-info factory.
class lfGameInfoCreator : public nhCreator<nhGameInfo> {
 public:
  static constexpr uint32_t kGameInfoSize = 40;  // one game info in the SDK's layout
  nhGameInfo* create() override;
  uint32_t getSizeOf() const { return kGameInfoSize; }
};

// Kind 4: registers the game-info creator; its session operations do
// nothing, and it pumps LAN discovery only beside a kind-5 service, which
// the factory never makes.
class lfNetworkServiceMatchmaking : public lfNetworkService {
 public:
  lfNetworkServiceMatchmaking();
  ~lfNetworkServiceMatchmaking() override;
  lfNetworkServiceMatchmaking(const lfNetworkServiceMatchmaking&) = delete;
  lfNetworkServiceMatchmaking& operator=(const lfNetworkServiceMatchmaking&) = delete;

  void start() override;
  void update() override;
  void stop() override;

  virtual void advertisePublicSession() {}
  virtual void unadvertisePublicSession() {}
  virtual void findPublicSessions() {}

  // How many times update pumped LAN discovery.
  uint32_t getDiscoveryUpdates() const { return _discoveryUpdates; }
  // Whether the SDK's game-info factory has a creator.
  static bool isGameInfoClassRegistered();

 private:
  nhArray<nhReference<nhRefCounted>> _sessions;  // nothing fills it
  nhLANDiscoveryServer* _discoveryServer = nullptr;  // owned

  // The SDK side (matchmaking_discovery.cpp).
  static nhLANDiscoveryServer* createDiscoveryServer();
  static void destroyDiscoveryServer(nhLANDiscoveryServer* server);
  static void registerGameInfoCreator();
  // Pumps the server when the SDK network runs and the server is up.
  static bool updateDiscoveryServer(nhLANDiscoveryServer* server);
  uint32_t _discoveryUpdates = 0;
};

}  // namespace loamfast
