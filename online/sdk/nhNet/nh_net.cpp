#include "online/sdk/nhNet/nh_net.h"

nhNetImpl::nhNetImpl()
    : _hostLookup(nhNew<nhGetHostByName>()),
      _natClient(nhNew<nhNATTypeDiscoveryClient>()),
      _localAddresses(nhNew<nhArray<nhAddr>>()) {}

nhNetImpl::~nhNetImpl() {
  // The host lookup first, then the NAT type discovery client.
  if (_hostLookup) _hostLookup->quit();
  nhDelete(_hostLookup);
  if (_natClient && _natClient->isInitialized()) _natClient->quit();
  nhDelete(_natClient);
  nhDelete(_localAddresses);
  _status = 0;
}
