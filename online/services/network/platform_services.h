#pragma once

#include "online/services/network/network_service.h"

namespace loamfast {

// Kind 0: the platform's network initialisation.
//
// First form: declared with its (empty) dependency list and the base
// behaviour; the link and platform services complete it with the platform
// readiness event.
class lfIOSNetworkServiceInit : public lfNetworkService {
 public:
  lfIOSNetworkServiceInit() : lfNetworkService(LF_SERVICE_PLATFORM_INIT) {}
};

// The network link: whether the network is reachable.
//
// First form: reports the network reachable and polls nothing; the link
// service completes it with the reachability stand-in and its events.
class lfNetworkServiceLink : public lfNetworkService {
 public:
  lfNetworkServiceLink() : lfNetworkService(LF_SERVICE_LINK) { _dependencies.pushBack(LF_SERVICE_PLATFORM_INIT); }
  virtual bool isNetworkReachable() const { return true; }
};

// Kind 1.
class lfIOSNetworkServiceLink : public lfNetworkServiceLink {};

// Kind 4: matchmaking, depending on kind 5, which the factory never makes.
//
// First form: declared with its dependencies; the matchmaking service
// completes its session operations.
class lfNetworkServiceMatchmaking : public lfNetworkService {
 public:
  lfNetworkServiceMatchmaking() : lfNetworkService(LF_SERVICE_MATCHMAKING) { _dependencies.pushBack(LF_SERVICE_NONE_5); }
};

}  // namespace loamfast
