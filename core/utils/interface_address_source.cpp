#include "core/utils/interface_address_source.h"

#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace Utils {

namespace {

class kwSystemInterfaceAddressSource final : public kwInterfaceAddressSource {
 public:
  int forEachAddress(Visitor visit, void* user) override {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return 1;
    for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
      kwInterfaceAddress address{entry->ifa_name != nullptr ? entry->ifa_name : "", entry->ifa_addr != nullptr, 0, 0};
      if (address.hasAddress) {
        address.family = entry->ifa_addr->sa_family;
        if (address.family == AF_INET) address.ipv4 = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr;
      }
      visit(address, user);
    }
    freeifaddrs(list);
    return 0;
  }
};

kwSystemInterfaceAddressSource gSystemSource;
kwInterfaceAddressSource* gSource = nullptr;

}  // namespace

kwInterfaceAddressSource* kwGetSystemInterfaceAddressSource() { return &gSystemSource; }

kwInterfaceAddressSource* kwGetInterfaceAddressSource() { return gSource != nullptr ? gSource : &gSystemSource; }

void kwSetInterfaceAddressSource(kwInterfaceAddressSource* source) { gSource = source; }

}  // namespace Utils
