#include "online/services/network/service_registry.h"

#include "online/content/website_interaction.h"
#include "online/services/network/lsg_service.h"
#include "online/services/network/network_context.h"
#include "online/services/network/platform_services.h"
#include "online/services/network/player_monitor.h"

namespace loamfast {

void lfNetworkService::start() {
  if (lfNetworkContext* context = lfNetworkContext::get()) context->getDispatcher().addHandler(this);
}

void lfNetworkService::stop() {
  setStarted(false);
  if (lfNetworkContext* context = lfNetworkContext::get()) context->getDispatcher().removeHandler(this);
}

lfNetworkService* lfNetworkServiceRegistry::getService(int32_t kind) const {
  for (uint32_t i = 0; i < _services.getCount(); ++i) {
    if (_services[i]->getKind() == kind) return _services[i].get();
  }
  return nullptr;
}

lfNetworkService* lfNetworkServiceRegistry::createService(int32_t kind) {
  switch (kind) {
    case LF_SERVICE_PLATFORM_INIT:
      return nhNew<lfIOSNetworkServiceInit>();
    case LF_SERVICE_LINK:
      return nhNew<lfIOSNetworkServiceLink>();
    case LF_SERVICE_PLAYER_MONITOR:
      return nhNew<lfNetworkServicePlayerMonitor>();
    case LF_SERVICE_LSG:
      return nhNew<lfNetworkServiceLSG>();
    case LF_SERVICE_MATCHMAKING:
      return nhNew<lfNetworkServiceMatchmaking>();
    case LF_SERVICE_WEBSITE_INTERACTION:
      return nhNew<lfServiceWebsiteInteraction>();
    default:
      return nullptr;
  }
}

bool lfNetworkServiceRegistry::registerService(lfNetworkService* service) {
  if (!service) return false;
  nhReference<lfNetworkService> held(service);  // a refused service goes with it
  if (getService(service->getKind())) return false;
  const nhArray<int32_t>& dependencies = service->getDependencies();
  for (uint32_t i = 0; i < dependencies.getCount(); ++i) registerService(createService(dependencies[i]));
  return _services.pushBack(held);
}

bool lfNetworkServiceRegistry::addService(int32_t kind) { return registerService(createService(kind)); }

void lfNetworkServiceRegistry::startServices(const lfLSGSettings& settings) {
  if (_started) return;
  _settings.lobbies = settings.lobbies;
  _settings.retryDelay = settings.retryDelay;
  _settings.maxRetries = settings.maxRetries;
  _settings.pumpInterval = settings.pumpInterval;
  _settings.reserved = settings.reserved;
  for (uint32_t i = 0; i < _services.getCount(); ++i) _services[i]->start();
  _started = true;
}

void lfNetworkServiceRegistry::stopServices() {
  if (!_started) return;
  for (uint32_t i = _services.getCount(); i-- > 0;) _services[i]->stop();
  _started = false;
}

void lfNetworkServiceRegistry::updateServices() {
  if (!_started) return;
  for (uint32_t i = 0; i < _services.getCount(); ++i) _services[i]->update();
}

}  // namespace loamfast
