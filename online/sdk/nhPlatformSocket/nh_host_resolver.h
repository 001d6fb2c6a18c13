#pragma once

#include <cstdint>

#include "online/sdk/nhCore/nh_ref_counted.h"
#include "online/sdk/nhSocket/nh_addr.h"

// Name resolution behind a small interface, so that tests can script it. A
// resolver may be called from lookup threads and must be safe for that.
class nhHostResolver : public nhRefCounted {
 public:
  // Resolves an IPv4 host name into at most max addresses, in the order the
  // resolver gives them; 0 on success (with *found set), else the resolver's
  // error code.
  virtual int32_t resolve(const char* hostName, nhInAddr* out, uint32_t max, uint32_t* found) = 0;
};

class nhPlatformSocket {
 public:
  // The resolver the SDK uses; null brings back the system's (getaddrinfo).
  // A lookup keeps the resolver it started with.
  static void setHostResolver(nhHostResolver* resolver);
  static nhReference<nhHostResolver> getHostResolver();
  // Resolves through the current resolver; a failure is the warning
  // "nhPlatformSocket::getHostByName failed: error=%i".
  static bool getHostByName(nhHostResolver* resolver, const char* hostName, nhInAddr* out, uint32_t max,
                            uint32_t* found);
};
