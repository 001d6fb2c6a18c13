/*
 * Holds the reachability flags and a read-failure switch as process-wide atomics, which getFlags
 * reads and the setters and reset change.
 */
#include "platform/reachability/reachability.h"

#include <atomic>

namespace PlatformReachability {

namespace {
// The two values are independent atomics; reset changes them in two separate steps.
std::atomic<uint32_t> gFlags{kFlagReachable};
std::atomic<bool> gUnreadable{false};
}  // namespace

bool getFlags(uint32_t* flags) {
  if (!flags || gUnreadable.load()) return false;
  *flags = gFlags.load();
  return true;
}

void setFlags(uint32_t flags) { gFlags.store(flags); }

void setUnreadable(bool unreadable) { gUnreadable.store(unreadable); }

void reset() {
  gFlags.store(kFlagReachable);
  gUnreadable.store(false);
}

}  // namespace PlatformReachability
