#pragma once

#include <cstdint>

#include "online/sdk/nhContainers/nh_array.h"
#include "online/services/network/network_event.h"

namespace loamfast {

// Kinds of network service; each kind is registered at most once.
enum lfNetworkServiceKind : int32_t {
  LF_SERVICE_PLATFORM_INIT = 0,
  LF_SERVICE_LINK = 1,
  LF_SERVICE_PLAYER_MONITOR = 2,
  LF_SERVICE_LSG = 3,
  LF_SERVICE_MATCHMAKING = 4,
  LF_SERVICE_NONE_5 = 5,  // the factory makes nothing for it
  LF_SERVICE_WEBSITE_INTERACTION = 6,
};

// A network service: an event handler the registry starts, updates every
// online update and stops, in dependency order.
class lfNetworkService : public lfNetworkEventHandler {
 public:
  explicit lfNetworkService(int32_t kind) : _kind(kind) {}
  ~lfNetworkService() override = default;

  void handleEvent(lfNetworkEvent* event) override { (void)event; }
  virtual void setStarted(bool started) { _started = started; }
  // Registers the service with the context's dispatcher.
  virtual void start();
  virtual void update() {}
  // Clears started, then unregisters the service.
  virtual void stop();

  int32_t getKind() const { return _kind; }
  bool isStarted() const { return _started; }
  const nhArray<int32_t>& getDependencies() const { return _dependencies; }

 protected:
  nhArray<int32_t> _dependencies;  // kinds registered before this one; filled by the subclass
  bool _started = false;
  int32_t _kind;
};

}  // namespace loamfast
