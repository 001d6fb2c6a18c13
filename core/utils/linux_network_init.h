#pragma once

#include "core/utils/network_init.h"

// The platform side of network activation on this host: nothing to start or
// stop; local addresses come from the interface list.

namespace Utils {

class kwLinuxNetworkInit : public kwNetworkInit {
  KW_CLASS(kwLinuxNetworkInit, kwNetworkInit, KW_NO_FIELDS)

  // Meta functions "activate", "deactivate", "getReady", "getLocalAddresses".
  static int platformActivate() { return 0; }
  static int platformDeactivate() { return 0; }
  static int platformGetReady() { return 1; }
  // Every AF_INET address of an interface not named exactly "lo" (entries
  // without an address are skipped); 1 for a null list, a list whose
  // elements are not 4 bytes, an unreadable interface list or no address.
  static int platformGetLocalAddresses(Core::kwDataList* list);
};

}  // namespace Utils
