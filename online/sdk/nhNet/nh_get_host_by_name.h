#pragma once

#include <atomic>
#include <cstdint>

#include "online/sdk/nhCore/nh_ref_counted.h"
#include "online/sdk/nhPlatformSocket/nh_host_resolver.h"
#include "online/sdk/nhSocket/nh_addr.h"
#include "online/sdk/nhUtilities/nh_platform_timing.h"
#include "online/sdk/nhUtilities/nh_thread.h"

enum nhLookupStatus : int32_t {
  NH_LOOKUP_UNINITIALISED = 0,
  NH_LOOKUP_PENDING = 1,
  NH_LOOKUP_SUCCEEDED = 2,
  NH_LOOKUP_FAILED = 3,
  NH_LOOKUP_CANCELLED = 4,
  NH_LOOKUP_TIMED_OUT = 5,
  NH_LOOKUP_THREAD_FAILED = 6,
};

// A host-name lookup on a thread of its own, with a time-out, pumped from the
// thread that drives the SDK. Status 0 -> 1 at start, then 2 or 3 from the
// worker, or 4 or 5 from the pumping thread; only quit brings it back to 0.
//
// The worker's result (status, addresses, their number) lives in a counted
// block that the lookup and its worker share. The status word is the
// hand-over: the worker stores its result only while the status is still 1
// (compare-and-swap), so a cancel or a time-out stays; the addresses are read
// only after status 2 was seen.
//
// A worker cannot be interrupted inside the resolver, and cancelling a thread
// there could leave the resolver's locks held. So quit never cancels: a
// worker still resolving is detached with its own share of the block, and
// quit returns to status 0 at once.
class nhGetHostByName {
 public:
  static constexpr uint32_t kMaxAddresses = 4;
  static constexpr float kDefaultTimeout = 10.0f;

  nhGetHostByName();
  nhGetHostByName(const nhGetHostByName&) = delete;
  nhGetHostByName& operator=(const nhGetHostByName&) = delete;
  ~nhGetHostByName();

  bool start(const char* hostName, float timeoutSeconds);
  void pump();
  void cancelLookup();
  void quit();

  int32_t getStatus() const;
  // The number of addresses found; 0 unless the lookup succeeded.
  uint32_t getNumAddresses() const;
  // The address at an index below the number found, else a blank one (with a
  // warning).
  nhInAddr getAddressAt(uint32_t index) const;
  // True when there is no worker or its run has returned.
  bool isThreadDone() const;

  void setStackSize(uint32_t stackSize) { _stackSize = stackSize; }
  float getTimeout() const { return _timeoutSeconds; }

  // The block shared with the worker.
  struct Shared : nhRefCounted {
    std::atomic<int32_t> status{NH_LOOKUP_UNINITIALISED};
    nhInAddr addresses[kMaxAddresses];
    uint32_t count = 0;  // written before the status turns 2
    nhReference<nhHostResolver> resolver;
  };

 private:
  nhStopwatch _stopwatch;
  nhReference<Shared> _shared;  // null while idle
  nhThread* _thread = nullptr;  // owned
  float _timeoutSeconds = kDefaultTimeout;
  uint32_t _stackSize = 0;
};
