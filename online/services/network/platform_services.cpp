/*
 * Announces that the platform layer is ready, turns reachability readings into cable events and
 * keeps the matchmaking service's SDK objects. The link service reads the state in poll, and its
 * update compares the result with the last reported one. Its events and the readiness event go
 * through the context's dispatcher.
 */
#include "online/services/network/platform_services.h"

#include "online/services/network/network_context.h"
#include "platform/reachability/reachability.h"

namespace loamfast {

void lfIOSNetworkServiceInit::setStarted(bool started) {
  _started = started;
  // Stop passes through here as well, but only the switch to started posts the event.
  if (started) {
    auto* event = nhNew<lfNetworkEventGeneric>();
    if (event) {
      event->_code = 1;
      postNetworkEvent(event, this);
    }
  }
}

void lfIOSNetworkServiceInit::start() {
  lfNetworkService::start();
  setStarted(true);
}

void lfIOSNetworkServiceInit::stop() {
  setStarted(false);
  lfNetworkService::stop();
}

void lfNetworkServiceLink::setReachable(bool reachable) {
  _reachable = reachable;
  // The first reading is the baseline: if it is reachable, both flags become true and update posts
  // nothing until a later reading differs.
  if (!_initialised) {
    _lastReported = reachable;
    _initialised = true;
  }
}

void lfNetworkServiceLink::start() {
  lfNetworkService::start();
  poll();
}

void lfNetworkServiceLink::update() {
  poll();
  if (_reachable == _lastReported) return;
  auto* event = nhNew<lfNetworkEventCableStatusUpdate>();
  if (event) {
    event->_status = _reachable ? 1 : 2;
    postNetworkEvent(event, this);
  }
  // The change counts as reported whether or not an event could be made.
  _lastReported = _reachable;
}

void lfIOSNetworkServiceLink::poll() {
  uint32_t flags = 0;
  if (!PlatformReachability::getFlags(&flags)) {
    setReachable(false);
    return;
  }
  _onCellular = (flags & PlatformReachability::kFlagIsCellular) != 0;
  // Comparing both masked bits with one tests two conditions at once: reachable alone passes,
  // reachable with connection-required fails, and other bits have no influence.
  const uint32_t mask = PlatformReachability::kFlagReachable | PlatformReachability::kFlagConnectionRequired;
  setReachable((flags & mask) == PlatformReachability::kFlagReachable);
}

lfNetworkServiceMatchmaking::lfNetworkServiceMatchmaking()
    : lfNetworkService(LF_SERVICE_MATCHMAKING), _discoveryServer(createDiscoveryServer()) {
  _dependencies.pushBack(LF_SERVICE_NONE_5);
}

lfNetworkServiceMatchmaking::~lfNetworkServiceMatchmaking() {
  destroyDiscoveryServer(_discoveryServer);
  _sessions.clear();
}

void lfNetworkServiceMatchmaking::start() {
  lfNetworkService::start();
  registerGameInfoCreator();
}

void lfNetworkServiceMatchmaking::update() {
  lfNetworkContext* context = lfNetworkContext::get();
  if (!context || !context->getRegistry().getService(LF_SERVICE_NONE_5)) return;
  if (updateDiscoveryServer(_discoveryServer)) ++_discoveryUpdates;
}

void lfNetworkServiceMatchmaking::stop() {
  _sessions.clear();
  lfNetworkService::stop();
}

}  // namespace loamfast
