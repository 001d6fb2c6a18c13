// The matchmaking service's SDK calls: kept apart from the lobby headers,
// which name a different session id.
#include "online/sdk/nhCore/nh_singleton.h"
#include "online/sdk/nhNet/nh_game_info.h"
#include "online/sdk/nhNet/nh_lan_discovery_server.h"
#include "online/sdk/nhNet/nh_net.h"
#include "online/services/network/platform_services.h"

namespace loamfast {

nhGameInfo* lfGameInfoCreator::create() { return nhNew<nhGameInfo>(); }

nhLANDiscoveryServer* lfNetworkServiceMatchmaking::createDiscoveryServer() { return nhNew<nhLANDiscoveryServer>(); }

void lfNetworkServiceMatchmaking::destroyDiscoveryServer(nhLANDiscoveryServer* server) {
  if (server) nhDelete(server);
}

void lfNetworkServiceMatchmaking::registerGameInfoCreator() {
  nhGameInfoFactoryImpl* factory = nhSingleton<nhGameInfoFactoryImpl>::getInstance();
  // Registered once per SDK run: a restarted service leaves the first one.
  if (factory && !factory->hasClass()) nhGameInfoFactory::setClass(nhNew<lfGameInfoCreator>());
}

bool lfNetworkServiceMatchmaking::isGameInfoClassRegistered() {
  nhGameInfoFactoryImpl* factory = nhSingleton<nhGameInfoFactoryImpl>::getInstance();
  return factory && factory->hasClass();
}

bool lfNetworkServiceMatchmaking::updateDiscoveryServer(nhLANDiscoveryServer* server) {
  if (!server || !server->isInitialized()) return false;
  nhNetImpl* net = nhSingleton<nhNetImpl>::getInstance();
  if (!net || net->getStatus() != nhNetImpl::kStatusRunning) return false;
  server->update();
  return true;
}

}  // namespace loamfast
