#pragma once

#include <cstdint>

// The host's list of network interface addresses, behind a small interface
// so that tests can give a fixed list.

namespace Utils {

// One entry of the interface list.
struct kwInterfaceAddress {
  const char* name;  // interface name ("lo", "eth0", ...)
  bool hasAddress;   // false: the entry carries no address
  int family;        // address family (AF_INET, AF_INET6, ...) when it has one
  uint32_t ipv4;     // AF_INET only: the address in network byte order, as the socket address holds it
};

class kwInterfaceAddressSource {
 public:
  using Visitor = void (*)(const kwInterfaceAddress& entry, void* user);
  virtual ~kwInterfaceAddressSource() = default;
  // Calls visit for every entry; 0 on success, 1 when the list cannot be read.
  virtual int forEachAddress(Visitor visit, void* user) = 0;
};

// The host list (getifaddrs).
kwInterfaceAddressSource* kwGetSystemInterfaceAddressSource();
// The source in use; the host list unless a test set another.
kwInterfaceAddressSource* kwGetInterfaceAddressSource();
// Null restores the host list. Main thread only.
void kwSetInterfaceAddressSource(kwInterfaceAddressSource* source);

}  // namespace Utils
