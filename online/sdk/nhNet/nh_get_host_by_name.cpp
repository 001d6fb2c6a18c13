/*
 * Resolves a host name on a worker thread while the owner polls for the outcome. The worker gets a
 * counted result block and the name; the owner applies the time-out by pumping. Worker, time-out
 * and cancel each leave the pending state by compare-and-swap, so the first to act decides the
 * outcome. Once the status has left 0, quit has to run before start is accepted again.
 */
#include "online/sdk/nhNet/nh_get_host_by_name.h"

#include <cstring>

#include "online/sdk/nhPlatformLog/nh_log.h"

namespace {

constexpr char kGetHostByNameChannel[] = "gethostbyname";

// The worker's run. It touches nothing of the lookup object, only the shared
// block whose pointer leads the argument bytes (followed by the host name and
// its terminator), so that it may outlive the lookup. It owns one count of
// the block and drops it when done.
class LookupRunnable : public nhRunnable {
 public:
  void run(void* argument) override {
    nhGetHostByName::Shared* shared;
    std::memcpy(&shared, argument, sizeof(shared));
    const char* hostName = static_cast<const char*>(argument) + sizeof(shared);
    // A cancel or a time-out can come before the worker gets to run; the name is then not resolved
    // at all.
    if (shared->status.load(std::memory_order_acquire) != NH_LOOKUP_PENDING) {
      NH_LOG_WARNING(kGetHostByNameChannel, "Host name lookup thread cannot be started unless a request is pending.");
    } else {
      nhInAddr found[nhGetHostByName::kMaxAddresses];
      uint32_t count = 0;
      nhPlatformSocket::getHostByName(shared->resolver.get(), hostName, found, nhGetHostByName::kMaxAddresses,
                                      &count);
      for (uint32_t i = 0; i < count; ++i) shared->addresses[i] = found[i];
      shared->count = count;
      int32_t expected = NH_LOOKUP_PENDING;
      // Publishes the addresses and count written above to a reader that loads status 2 with
      // acquire. If the exchange fails, they stay in the block unread, since getNumAddresses
      // answers 0 for any other status.
      shared->status.compare_exchange_strong(expected, count ? NH_LOOKUP_SUCCEEDED : NH_LOOKUP_FAILED,
                                             std::memory_order_acq_rel);
    }
    // May free the block when quit has already dropped the lookup's count, so nothing may touch
    // shared after this.
    shared->releaseReference();
  }
};

// Stateless and never destroyed: detached workers may still be using it.
LookupRunnable& lookupRunnable() {
  static LookupRunnable* runnable = new LookupRunnable();
  return *runnable;
}

}  // namespace

nhGetHostByName::nhGetHostByName() = default;

nhGetHostByName::~nhGetHostByName() { quit(); }

int32_t nhGetHostByName::getStatus() const {
  return _shared ? _shared->status.load(std::memory_order_acquire) : int32_t(NH_LOOKUP_UNINITIALISED);
}

bool nhGetHostByName::start(const char* hostName, float timeoutSeconds) {
  if (getStatus() != NH_LOOKUP_UNINITIALISED) {
    NH_LOG_WARNING(kGetHostByNameChannel, "Cannot start a host name lookup unless class is in the uninitialized state.");
    return false;
  }
  const char* name = hostName ? hostName : "";
  Shared* shared = nhNew<Shared>();
  _thread = nhNew<nhThread>(&lookupRunnable(), 0, _stackSize);
  if (!shared || !_thread) {
    nhDelete(shared);
    nhDelete(_thread);
    _thread = nullptr;
    return false;
  }
  // From here getStatus reads the block, so a later failure shows as status 6 and needs quit. The
  // allocation failure above leaves status 0, and start may simply be called again.
  _shared = shared;
  shared->resolver = nhPlatformSocket::getHostResolver();
  _timeoutSeconds = timeoutSeconds;
  _stopwatch.start();
  if (timeoutSeconds > 40.0f || timeoutSeconds < 1.0f) {
    NH_LOG_WARNING("getHostByNameConfig",
                   "Lookup timeout set to %f seconds. This is outside the normal recommended range",
                   double(timeoutSeconds));
  }
  // Has to precede the thread's start: a worker that finds any other status skips the lookup.
  shared->status.store(NH_LOOKUP_PENDING, std::memory_order_release);

  uint64_t nameLength = std::strlen(name) + 1;
  // With 8-byte pointers the name "host" gives 8 + 5 = 13 bytes.
  uint64_t length = sizeof(Shared*) + nameLength;
  bool started = false;
  if (length <= UINT32_MAX) {
    auto* argument = static_cast<uint8_t*>(nhMemory::allocate(length));
    if (argument) {
      std::memcpy(argument, &shared, sizeof(shared));
      std::memcpy(argument + sizeof(shared), name, nameLength);
      // Taken before the thread starts, because a quick worker may drop its count before start
      // returns.
      shared->addReference();  // the worker's count
      started = _thread->start(argument, uint32_t(length));
      if (!started) shared->releaseReference();
      // Freed while the worker may still be running, so the thread has to work from its own copy
      // of these bytes.
      nhMemory::deallocate(argument);
    }
  }
  if (!started) {
    shared->status.store(NH_LOOKUP_THREAD_FAILED, std::memory_order_release);
    NH_LOG_ERROR(kGetHostByNameChannel, "Failed to start host name lookup thread for %s.", name);
    return false;
  }
  NH_LOG_INFO(kGetHostByNameChannel, "Lookup started for %s.", name);
  return true;
}

void nhGetHostByName::pump() {
  if (getStatus() != NH_LOOKUP_PENDING) {
    NH_LOG_INFO(kGetHostByNameChannel, "Pumping class while no active lookup. This is perfectly safe but not necessary.");
    return;
  }
  // The time-out is noticed only here: without pumping, a lookup stays pending until the worker
  // answers. If the worker finishes just before the exchange, its result stands and nothing is
  // logged.
  if (_stopwatch.getElapsedTimeInSeconds() > _timeoutSeconds) {
    int32_t expected = NH_LOOKUP_PENDING;
    if (_shared->status.compare_exchange_strong(expected, NH_LOOKUP_TIMED_OUT, std::memory_order_acq_rel)) {
      NH_LOG_ERROR(kGetHostByNameChannel, "Lookup has timed out after %f seconds, cancelling thread.", double(_timeoutSeconds));
    }
  }
}

void nhGetHostByName::cancelLookup() {
  int32_t expected = NH_LOOKUP_PENDING;
  if (!_shared ||
      !_shared->status.compare_exchange_strong(expected, NH_LOOKUP_CANCELLED, std::memory_order_acq_rel)) {
    NH_LOG_WARNING(kGetHostByNameChannel, "No pending lookup to cancel");
  }
}

void nhGetHostByName::quit() {
  if (getStatus() == NH_LOOKUP_UNINITIALISED) return;
  if (getStatus() == NH_LOOKUP_PENDING) cancelLookup();
  if (_thread) {
    // Cancelling only changed the status, so the worker may still be inside the resolver, and a
    // join would block until it came back.
    if (_thread->isRunning()) _thread->detach();  // it keeps its own share of the result
    else _thread->join();
    nhDelete(_thread);
    _thread = nullptr;
  } else {
    NH_LOG_ERROR(kGetHostByNameChannel, "Thread pointer already null during quit, this is unexpected.");
  }
  _shared.release();
}

uint32_t nhGetHostByName::getNumAddresses() const {
  if (getStatus() != NH_LOOKUP_SUCCEEDED) return 0;
  return _shared->count;
}

nhInAddr nhGetHostByName::getAddressAt(uint32_t index) const {
  if (index >= kMaxAddresses) {
    NH_LOG_WARNING(kGetHostByNameChannel, "Address at index %u is outside the array , blank nhInAddr returned", index);
    return nhInAddr();
  }
  if (index >= getNumAddresses()) {
    NH_LOG_WARNING(kGetHostByNameChannel, "No address at index %u , blank nhInAddr returned", index);
    return nhInAddr();
  }
  return _shared->addresses[index];
}

// Also true after quit has detached a worker that is still resolving, since the thread object is
// gone by then.
bool nhGetHostByName::isThreadDone() const { return !_thread || !_thread->isRunning(); }
