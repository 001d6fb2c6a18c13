#include "online/sdk/nhPlatformSocket/nh_host_resolver.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <cstring>

#include "online/sdk/nhPlatformLog/nh_log.h"

namespace {

class SystemResolver : public nhHostResolver {
 public:
  // A static object: it holds a permanent count so that it is never freed.
  SystemResolver() { addReference(); }
  int32_t resolve(const char* hostName, nhInAddr* out, uint32_t max, uint32_t* found) override {
    *found = 0;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* list = nullptr;
    int error = getaddrinfo(hostName, nullptr, &hints, &list);
    if (error != 0) return error;
    for (addrinfo* a = list; a && *found < max; a = a->ai_next) {
      if (a->ai_family != AF_INET || !a->ai_addr) continue;
      sockaddr_in s;
      std::memcpy(&s, a->ai_addr, sizeof(s));
      out[(*found)++] = nhInAddr(s.sin_addr.s_addr);
    }
    freeaddrinfo(list);
    return 0;
  }
};

SystemResolver g_system;
std::atomic<nhHostResolver*> g_resolver{nullptr};

}  // namespace

void nhPlatformSocket::setHostResolver(nhHostResolver* resolver) {
  if (resolver) resolver->addReference();
  nhHostResolver* old = g_resolver.exchange(resolver);
  if (old) old->releaseReference();
}

nhReference<nhHostResolver> nhPlatformSocket::getHostResolver() {
  nhHostResolver* r = g_resolver.load();
  return nhReference<nhHostResolver>(r ? r : &g_system);
}

bool nhPlatformSocket::getHostByName(nhHostResolver* resolver, const char* hostName, nhInAddr* out, uint32_t max,
                                     uint32_t* found) {
  *found = 0;
  int32_t error = resolver ? resolver->resolve(hostName, out, max, found) : -1;
  if (error != 0) {
    *found = 0;
    NH_LOG_WARNING("platform/socket", "nhPlatformSocket::getHostByName failed: error=%i", error);
    return false;
  }
  if (*found > max) *found = max;
  return true;
}
